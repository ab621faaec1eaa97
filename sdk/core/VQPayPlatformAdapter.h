#pragma once
// VQPayPlatformAdapter: the base of the payment channels. The payment facade
// (VQPay) creates the channel its channel record names (VQPayChannelClass),
// gives it the app id, version and channel id, and starts it (initial); the
// channel buys (payWithProduct) and reports every outcome to the facade.
//
// Each channel is also the account SDK's delegate: its start gives the
// account SDK the app id, the root controller and itself as delegate, and it
// relays the account's messages to its own delegate (the facade's delegate,
// the SDK facade). Login and Logout drive the account SDK.
//
// The operations not every channel has answer "none" here: restore (in-app
// purchase only), the order state and return URLs (platform pay only).
// Channels are shared objects that live for the process. Main loop.

#include "host/ui/ViewController.h"
#include "sdk/account/VQAccountDelegate.h"
#include "sdk/core/VQPayDelegate.h"
#include "sdk/core/VQPayParams.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class VQPay;
class VQPayPlatformAdapter;

// A channel class, found by its name at run time ("VQPayApple",
// "VQPayPlatformAdapterVQApi"); the other names a channel record may pick
// ("VQPayPlatformAdapterXY", "VQPayPlatformAdapterAs",
// "VQPayPlatformAdapterPP") have no class in this program.
class VQPayChannelClass {
public:
    using Allocator = std::function<std::shared_ptr<VQPayPlatformAdapter>()>;

    VQPayChannelClass(std::string name, Allocator allocate) : _name(std::move(name)), _allocate(std::move(allocate)) {}

    const std::string& name() const { return _name; }
    std::shared_ptr<VQPayPlatformAdapter> allocate() const { return _allocate(); }

    // The class of that name; null when the program has none.
    static const VQPayChannelClass* named(const std::string& className);
    // The class a channel name picks: "XY", "Apple", "AS", "PP", "VQ" name
    // their classes; any other name, or a class the program lacks, null.
    static const VQPayChannelClass* forChannelName(const std::string& channelName);

private:
    std::string _name;
    Allocator _allocate;
};

class VQPayPlatformAdapter : public VQAccountDelegate, public std::enable_shared_from_this<VQPayPlatformAdapter> {
public:
    // Where the floating account button appears after a login.
    static constexpr double kBuoyX = 0;
    static constexpr double kBuoyY = 80;

    ~VQPayPlatformAdapter() override = default;

    // Stores the record, the payment facade and the delegate; answers the channel.
    VQPayPlatformAdapter& initWithPayParam(const std::shared_ptr<VQPayChannelParam>& param, VQPay* vqpay,
                                           const std::shared_ptr<VQPayDelegate>& delegate);

    // Starts the channel; it answers through the facade's PayInitDidFinished
    // or PayInitDidFailed.
    virtual void initial() = 0;
    // Starts a purchase; the outcome goes to the facade.
    virtual void payWithProduct(const VQPayParamsPtr& product) = 0;
    // Restores completed purchases; false when the channel has no restore.
    virtual bool restoreCompleted(const VQPayParamsPtr& product) { return false; }
    // The order state of platform pay; none when the channel keeps none.
    virtual std::optional<int> checkOrder() { return std::nullopt; }
    // A URL another app opened the game with; none when the channel takes
    // no URLs, else whether it handled it.
    virtual std::optional<bool> payResult(const std::string& url, const std::string& sourceApplication)
    {
        return std::nullopt;
    }

    // The account SDK: floating button at (0, 80), the root controller, login.
    void Login();
    // Logs out at the account service and takes the floating button away.
    void Logout();

    // VQAccountDelegate: the relays (RegisterSuccess only where a channel
    // overrides it).
    void LoginSuccessCallBack(const e2d::Value& reply) override;
    void LogOffCallBack() override;
    void CenterDidCloseCallBack() override;
    void CenterDidShowCallBack() override;

    std::shared_ptr<VQPayChannelParam> param;
    VQPay* vqpay = nullptr;
    std::shared_ptr<VQPayDelegate> delegate;
    std::optional<std::string> appid;
    std::optional<std::string> appVersion;
    std::optional<std::string> payType;
    std::optional<std::string> vqChannelId;
    std::optional<std::string> gameOnline;
    std::shared_ptr<host::ui::ViewController> rootVc;

protected:
    VQPayPlatformAdapter() = default;
    // The account SDK's settings from the channel: app id, root controller,
    // the channel as delegate.
    void startAccount();
};
