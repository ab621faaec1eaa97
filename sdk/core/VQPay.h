#pragma once
// VQPay: the SDK's payment side, one object per process. The SDK facade
// starts it once with the start parameters, itself as delegate and the pay
// type (200), and hands it every purchase, restore, login, log-out and every
// URL with which another app opens the game.
//
// Start: for pay type 200 it asks the open server whether platform pay is
// on ("vqPlatformPaySwitch"); then it fetches the channel record and the
// product list from the pay server ("/vq/online/app/init"; with platform pay
// on, "/vq/online/init/getWxParam"), saves them in the caches folder
// ("/PayParam.plist", "/ProductIds.plist"), creates the channel the record
// names and starts it. Failed starts are retried: three times after 10 s in
// silence, then reported and retried every 300 s.
//
// Purchase: with platform pay on, the pay channel sheet; otherwise an order
// id from the pay server ("/vq/online/app/pay"), then the channel's
// purchase. At most one in-app purchase starts per 15 s (or until the
// outcome). A purchase made before a start finished starts again and
// resumes, once, when that start finishes. A purchase for which the pay
// server gives no fresh order id fails at once (resultState -1 without an
// answer, -2 when refused) and nothing is paid. Pay-server requests go over
// https only. Outcomes go to the delegate; purchases handed on, successes
// and log-outs are recorded in the SDK event queue.
//
// Everything runs on the main loop: the replies too, once read (bounded,
// sdk::readReply) on the URL-loading queue; the order request blocks it for
// up to 15 s.

#include "engine/core/Value.h"
#include "host/ui/ViewController.h"
#include "sdk/core/VQPayDelegate.h"
#include "sdk/core/VQPayParams.h"
#include "sdk/core/VQPayPlatformAdapter.h"
#include "sdk/core/VQPayPlatformViewController.h"
#include "sdk/core/VQSDKParam.h"

#include <memory>
#include <optional>
#include <string>

namespace host {
class Timer;
namespace ui {
class View;
class Button;
} // namespace ui
} // namespace host

class VQPay : public VQPayViewControllerDelegate {
public:
    static constexpr double kSwitchTimeout = 20;
    static constexpr double kInitTimeout = 10;
    static constexpr double kOrderTimeout = 15;
    static constexpr double kThrottleSeconds = 15;
    static constexpr double kQuietRetryDelay = 10;
    static constexpr double kReportedRetryDelay = 300;
    static constexpr int kQuietRetries = 3;
    // Seconds until the order status box asks for the order state, and until
    // an undecided state is looked at again.
    static constexpr double kForegroundDelay = 10;
    static constexpr double kUnknownOrderDelay = 20;

    static const char* const kPayParamFile;   // "/PayParam.plist"
    static const char* const kProductIdsFile; // "/ProductIds.plist"
    static const char* const kAppleChannel;   // "Apple"
    static const char* const kPlatformChannel; // "VQ"
    static const char* const kAlipayRow;      // "支付宝"
    static const char* const kWechatRow;      // "微信支付"

    static VQPay& sharedPay();
    // Forgets the channel, the flags, the kept start and every scheduled
    // step: the state of a new process (tests).
    static void resetForTesting();

    // --- The facade's operations (main loop) --------------------------------
    void setAppId(const VQSDKParam& param, const std::shared_ptr<VQPayDelegate>& delegate, int payType);
    void payWithProduct(const VQPayParamsPtr& product);
    // To the in-app purchase channel when it is current and the pay type is
    // 200; nothing otherwise.
    void restoreCompleted(const VQPayParamsPtr& product);
    void loginWithVc(const std::shared_ptr<host::ui::ViewController>& controller);
    void logout();
    // The channel's answer; false without a channel or with one that takes
    // no URLs.
    bool payResult(const std::string& url, const std::string& sourceApplication);
    void setDelegate(const std::shared_ptr<VQPayDelegate>& delegate);
    std::shared_ptr<VQPayDelegate> delegate() const { return _delegate; }
    void setJson(const e2d::Value& json) { this->json = json; }
    void setRootVc(const std::shared_ptr<host::ui::ViewController>& controller) { rootVc = controller; }

    // --- The channels' reports -------------------------------------------------
    void PayInitDidFinished(const std::optional<e2d::ValueVector>& result);
    void PayInitDidFailed(const VQError& error);
    void paySuccessWithProduct(const VQPayParamsPtr& product);
    void payFailedWithProduct(const VQPayParamsPtr& product);
    // A channel has finished its start.
    void test() { isInit = true; }

    // --- The pay channel sheet ---------------------------------------------------
    void VQPaySelect(const std::string& name) override;
    void VQPayDismiss() override;
    // The order status box's button becomes the order query.
    void foreground();
    // Asks the channel for the order state and shows it on the box.
    void checkOrder();
    // The second look at an undecided order: paid or failed is reported.
    void checkNnknowOrder();
    void dismissPayVc();

    // --- Tools ---------------------------------------------------------------------
    static std::string getVersionString();
    // {key: dictionary} as the whole file; nothing for NONE; with the key
    // "adConfig" nothing either when dictionary["iosad"]["resultCode"] is -1.
    static void savaConfigWithResustl(const e2d::Value& dictionary, const std::string& path, const std::string& key);
    // Records a pay event ("2" log-out, "3" purchase handed on, "4" success).
    void savaEventWithType(int type);

    // --- State ---------------------------------------------------------------------
    std::shared_ptr<VQPayPlatformAdapter> currePlatform;
    std::shared_ptr<VQPayChannelParam> param;
    std::optional<std::string> vqChannelId;
    std::optional<std::string> appid;
    std::optional<std::string> appVersion;
    int payType = 0;
    bool gameOnline = false;
    VQPayParamsPtr product;
    std::optional<std::string> productId;
    std::optional<std::string> callBackUrl;
    std::optional<std::string> extension;
    std::optional<std::string> uid;
    std::optional<std::string> price;
    std::optional<std::string> orderId;
    std::optional<std::string> pId;
    bool isInit = false;
    bool VQPayApi = false;
    bool isPay = false;
    bool isPayFinished = false;
    bool isPayInitAgain = false;
    int payInitFailCount = 0;
    std::weak_ptr<VQPayPlatformViewController> payVc;
    std::weak_ptr<host::ui::View> shadowView;
    e2d::Value json;
    std::shared_ptr<host::ui::ViewController> rootVc;
    // The channel name of the last start (the channel table's).
    std::string channelName;

private:
    VQPay() = default;
    ~VQPay() override = default;

    // How the order request ended.
    enum class OrderAnswer { Fresh, Refused, None };

    void start(const VQSDKParam& param, const std::shared_ptr<VQPayDelegate>& delegate, int payType);
    // The start again with what the last start kept.
    void startAgain();
    void getPayconfig(int payType);
    void getWXInit();
    // Reads the channel record, creates its channel and starts it.
    void createChannel();
    OrderAnswer getOrderId();
    // Runs `step` on the main loop after `seconds` unless the payment side is
    // reset meanwhile.
    void after(double seconds, std::function<void()> step);
    void showThrottleAlert();
    // Whether the payment side of that number is the one in use.
    static bool isCurrent(uint64_t generation);
    void presentSheet();
    void dismissSheet();
    void removeShade();

    std::shared_ptr<VQPayDelegate> _delegate;
    // The last start's parameters, for restarts.
    VQSDKParam _keptParam;
    std::shared_ptr<VQPayDelegate> _keptDelegate;
    int _keptPayType = 0;
    bool _hasKeptStart = false;
    uint64_t _throttleTask = 0;
    uint64_t _secondLook = 0;
    bool _observingForeground = false;
    uint64_t _generation = 0;
    // The status buttons that already run the order query, and the close.
    std::weak_ptr<host::ui::Button> _queryButton;
    std::weak_ptr<host::ui::Button> _closeButton;
};
