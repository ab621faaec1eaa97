/*
 * Runs the platform-pay channel: initial registers the social payment client and reports to the
 * facade, payWithProduct picks a client from payType and asks the pay server for a signed order,
 * and the chosen client opens its app. The outcome comes back as a URL through payResult, or
 * through onSocialResponse, which the social client calls while payResult is running. expects
 * checks each result against the paying order, and settle is the only place that ends the order
 * and reports it. The order state isPay and the pending client are shared by these paths, and
 * settle resets the client to None.
 */
#include "sdk/core/VQPayPlatformAdapterVQApi.h"

#include "host/device/URLOpener.h"
#include "host/payment/PaymentClient.h"
#include "host/runtime/Bundle.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "sdk/core/SdkRequests.h"
#include "sdk/core/VQPay.h"

using e2d::Value;
using e2d::ValueMap;
using host::payment::PaymentClient;
using host::payment::SocialPaymentClient;

const char* const VQPayPlatformAdapterVQApi::kServerError = "服务器返回错误";
const char* const VQPayPlatformAdapterVQApi::kNoJsonError = "服务器返回错误，未获取到json对象";
const char* const VQPayPlatformAdapterVQApi::kCannotPayError = "调起支付错误";

namespace {

const char* const kOrderPath = "/vq/online/app/pay";
const char* const kPaymentClientType = "122";
const char* const kSocialClientType = "121";
const char* const kOrderVersion = "10001";
// What the order request sends for a member it has no value for.
const char* const kUnknown = "unknow";

// Reads a JSON member as text; a missing or non-text member gives "", which callers treat as an
// absent value.
std::string textOf(const Value& value)
{
    return host::optionalString(value).value_or(std::string());
}

} // namespace

const VQPayChannelClass& VQPayPlatformAdapterVQApi::channelClass()
{
    // Built once on first call; each allocate() gives a new channel object.
    static const VQPayChannelClass cls("VQPayPlatformAdapterVQApi",
                                       [] { return std::make_shared<VQPayPlatformAdapterVQApi>(); });
    return cls;
}

std::optional<std::string> VQPayPlatformAdapterVQApi::appScheme()
{
    std::vector<std::string> schemes = host::bundle::info().urlSchemes;
    // An empty scheme list and an empty first scheme both give none; alipay then passes "" to the
    // payment client.
    if (schemes.empty() || schemes.front().empty()) {
        return std::nullopt;
    }
    return schemes.front();
}

void VQPayPlatformAdapterVQApi::initial()
{
    startAccount();
    isPay = kIdle;
    // Without a record or its appId, registration is tried with an empty id.
    std::string socialAppId = param && param->appId ? *param->appId : std::string();
    isInit = SocialPaymentClient::shared().registerApp(socialAppId, host::bundle::info().displayName);
    if (!vqpay) {
        return;
    }
    // On success the registered id goes to the facade; on failure PayInitDidFinished still runs,
    // with no result.
    if (isInit) {
        vqpay->PayInitDidFinished(e2d::ValueVector{Value(socialAppId)});
    } else {
        vqpay->PayInitDidFinished(std::nullopt);
    }
}

void VQPayPlatformAdapterVQApi::payWithProduct(const VQPayParamsPtr& record)
{
    isPay = kPaying;
    product = record;
    // Cleared first so a payType that matches neither row leaves no client pending, and the order
    // stays in kPaying with nothing sent.
    _pendingClient = Client::None;
    if (payType == std::string(VQPay::kAlipayRow)) {
        _pendingClient = Client::Payment;
        alipay();
    } else if (payType == std::string(VQPay::kWechatRow)) {
        _pendingClient = Client::Social;
        std::optional<std::string> answer = WXPay();
        // WXPay's "" means the app was opened and the result comes later by URL; none (a refusal
        // without a message) and any message both end the order at once as failed.
        if (!answer || !answer->empty()) {
            host::sdkLog("== %s", answer.value_or("the pay server refused the order").c_str());
            settle(false);
        }
    }
}

Value VQPayPlatformAdapterVQApi::payOrder(const char* clientPayType, bool& answered)
{
    // The record may already be gone; every member then falls back to kUnknown, and productId to
    // "0".
    VQPayParamsPtr record = product.lock();
    ValueMap body{{"vqChannelId", sdk::textOr(vqChannelId, kUnknown)},
                  {"version", Value(kOrderVersion)},
                  {"productId", Value(std::to_string(record ? record->productId : 0))},
                  {"extension", sdk::textOr(record ? record->extension : std::nullopt, kUnknown)},
                  {"price", sdk::textOr(record ? record->price : std::nullopt, kUnknown)},
                  {"vqAppId", sdk::textOr(appid, kUnknown)},
                  {"userId", sdk::textOr(record ? record->uid : std::nullopt, kUnknown)},
                  {"gameOnline", sdk::textOr(gameOnline, kUnknown)},
                  {"payType", Value(clientPayType)},
                  {"callBackUrl", sdk::textOr(record ? record->callBackUrl : std::nullopt, kUnknown)}};
    host::http::Request request = sdk::jsonPost(sdk::payServerURL(kOrderPath), Value(body), kOrderTimeout);
    // Blocks the main loop until the reply or the kOrderTimeout of 10 s; `answered` tells a silent
    // server apart from a reply that is not JSON.
    sdk::Reply reply = sdk::sendAndRead(request, kOrderPath);
    answered = reply.answered;
    return reply.json;
}

void VQPayPlatformAdapterVQApi::alipay()
{
    bool answered = false;
    Value reply = payOrder(kPaymentClientType, answered);
    // The order is taken from result.payInfo; any missing level gives "".
    std::string order = textOf(host::member(reply, "result", "payInfo"));
    std::string unescaped;
    // Drops every backslash, so an escaped quote such as \" becomes ". No other escape sequence is
    // interpreted.
    for (char c : order) {
        if (c != '\\') {
            unescaped += c;
        }
    }
    if (unescaped.empty()) {
        // No signed order: the payment app would have nothing to pay.
        host::sdkLog("== the pay server gave no order for the payment app");
        settle(false);
        return;
    }
    // The completion callback is left empty: the outcome is read later in payResult, from the URL
    // the payment app opens the game with.
    PaymentClient::defaultService().payOrder(unescaped, appScheme().value_or(std::string()),
                                             [](const e2d::ValueMap&) {});
}

std::optional<std::string> VQPayPlatformAdapterVQApi::WXPay()
{
    bool answered = false;
    Value reply = payOrder(kSocialClientType, answered);
    if (!answered) {
        return std::string(kServerError);
    }
    const Value& result = host::member(reply, "result");
    if (result.getType() == Value::Type::NONE) {
        return std::string(kNoJsonError);
    }
    // A nonzero resultCode returns the server's retmsg. If retmsg is missing, the value is none,
    // and payWithProduct logs its own text for it.
    if (host::intValue(host::member(reply, "resultCode")) != 0) {
        return host::optionalString(host::member(result, "retmsg"));
    }
    host::payment::SocialPayRequest request;
    request.partnerId = textOf(host::member(result, "partnerid"));
    request.prepayId = textOf(host::member(result, "prepayid"));
    request.nonceStr = textOf(host::member(result, "noncestr"));
    // The timestamp is read as a 64-bit integer and cut to 32 bits for the request.
    request.timeStamp = static_cast<uint32_t>(host::longLongValue(host::member(result, "timestamp")));
    request.package = textOf(host::member(result, "package"));
    request.sign = textOf(host::member(result, "sign"));
    SocialPaymentClient& client = SocialPaymentClient::shared();
    const Value& serverAppId = host::member(result, "appid");
    // When start-up registration failed, the appid the server sends gets a second attempt. A
    // success is reported to the facade as a late start, and a failure stops the payment.
    if (serverAppId.getType() != Value::Type::NONE && !isInit) {
        std::string id = textOf(serverAppId);
        if (!client.registerApp(id, host::bundle::info().displayName)) {
            return std::string(kCannotPayError);
        }
        if (vqpay) {
            vqpay->PayInitDidFinished(e2d::ValueVector{Value(id)});
        }
    }
    return client.sendPayRequest(request) ? std::string() : std::string(kCannotPayError);
}

bool VQPayPlatformAdapterVQApi::expects(Client client, const std::string& sourceApplication,
                                        const char* expectedSource) const
{
    // A result counts only while an order is in kPaying and only for the client that order went
    // to. A late or repeated URL after settle finds the client set to None.
    if (isPay != kPaying || _pendingClient != client) {
        host::sdkLog("== a payment result came with no order of that app waiting; ignored");
        return false;
    }
    if (sourceApplication != expectedSource) {
        host::sdkLog("== a payment result came from \"%s\", not from the payment app; ignored",
                     sourceApplication.c_str());
        return false;
    }
    return true;
}

std::optional<bool> VQPayPlatformAdapterVQApi::payResult(const std::string& url, const std::string& sourceApplication)
{
    if (host::urls::hostOf(url) == PaymentClient::kResultHost &&
        expects(Client::Payment, sourceApplication, PaymentClient::kAppIdentifier)) {
        // Paid only when resultStatus is present and equals kPaidStatus; any other status, or none
        // at all, settles the order as failed.
        PaymentClient::defaultService().processOrderWithPaymentResult(url, [this](const e2d::ValueMap& result) {
            auto status = result.find("resultStatus");
            settle(status != result.end() && status->second.asString() == PaymentClient::kPaidStatus);
        });
    }
    // The opener is kept only for the length of handleOpenURL, so a social response delivered
    // within that call can be checked against it. Outside that call onSocialResponse sees "".
    _returningFrom = sourceApplication;
    bool handled = SocialPaymentClient::shared().handleOpenURL(url, this);
    _returningFrom.clear();
    return handled;
}

void VQPayPlatformAdapterVQApi::onSocialResponse(const host::payment::SocialResponse& response)
{
    // Responses of other kinds, such as login or share, reach the same delegate and are ignored
    // here.
    if (response.kind != host::payment::SocialResponse::Kind::Pay) {
        return;
    }
    if (!expects(Client::Social, _returningFrom, SocialPaymentClient::kAppIdentifier)) {
        return;
    }
    settle(response.errCode == 0);
}

void VQPayPlatformAdapterVQApi::settle(bool paid)
{
    // The state changes even when the facade or the record is gone, so checkOrder still reports
    // the end.
    isPay = paid ? kPaid : kFailed;
    _pendingClient = Client::None;
    VQPayParamsPtr record = product.lock();
    if (!vqpay || !record) {
        return;
    }
    if (paid) {
        vqpay->paySuccessWithProduct(record);
    } else {
        vqpay->payFailedWithProduct(record);
    }
}
