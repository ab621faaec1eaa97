#pragma once
// VQPayPlatformAdapterVQApi: the payment channel of platform pay. The player
// picks a payment app on the pay channel sheet; the channel asks the pay
// server for a signed order ("/vq/online/app/pay", payType "122" for the
// payment client, "121" for the social payment client), hands it to that
// client, which opens its app, and learns the outcome when the app opens the
// game again with a result URL. It keeps the order state the sheet's status
// box reads: 0 idle, 3 paying, 1 paid, 2 failed.
//
// A result URL counts only while an order is paying, only for the client
// that order went to, and only when it comes from that client's app;
// anything else is logged and changes nothing. The pay server's own
// notification of the order (to the game's callback URL) remains what
// settles it.
// Main loop; the order request blocks it for up to 10 s.

#include "host/payment/SocialPaymentClient.h"
#include "sdk/core/VQPayPlatformAdapter.h"

#include <memory>
#include <optional>
#include <string>

class VQPayPlatformAdapterVQApi : public VQPayPlatformAdapter, public host::payment::SocialPaymentDelegate {
public:
    // Order states.
    static constexpr int kIdle = 0;
    static constexpr int kPaid = 1;
    static constexpr int kFailed = 2;
    static constexpr int kPaying = 3;
    static constexpr double kOrderTimeout = 10;
    static const char* const kServerError;     // "服务器返回错误"
    static const char* const kNoJsonError;     // "服务器返回错误，未获取到json对象"
    static const char* const kCannotPayError;  // "调起支付错误"

    static const VQPayChannelClass& channelClass();

    VQPayPlatformAdapterVQApi() = default;

    void initial() override;
    void payWithProduct(const VQPayParamsPtr& record) override;
    std::optional<int> checkOrder() override { return isPay; }
    std::optional<bool> payResult(const std::string& url, const std::string& sourceApplication) override;

    // The payment client's path.
    void alipay();
    // The social payment client's path: "" when its app was opened, else
    // why not (none when the server refused without saying why).
    std::optional<std::string> WXPay();
    void onSocialResponse(const host::payment::SocialResponse& response) override;

    // The app's own URL scheme: the bundle's first declared scheme; none.
    static std::optional<std::string> appScheme();

    bool isInit = false;
    int isPay = kIdle;
    std::weak_ptr<VQPayParams> product;

private:
    enum class Client { None, Payment, Social };

    // The pay order request for a client's payType; the parsed reply, NONE
    // without an answer (`answered` false) or when it is not JSON.
    e2d::Value payOrder(const char* clientPayType, bool& answered);
    // The order's end: the state, then the report to the payment facade.
    void settle(bool paid);
    // Whether a result may settle the order now: paying, with that client,
    // from that client's app.
    bool expects(Client client, const std::string& sourceApplication, const char* expectedSource) const;

    Client _pendingClient = Client::None;
    // The application that opened the game with the URL being read.
    std::string _returningFrom;
};
