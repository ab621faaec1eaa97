/*
 * Maps pay-server channel names to channel classes and holds the base behaviour shared by
 * channels. It wires a channel to its facade and delegate. It drives the account SDK singleton for
 * login, logout and the floating buoy, and relays account callbacks to the delegate.
 * forChannelName looks the name up in a fixed table, and named then resolves the class name
 * against the classes listed there.
 */
#include "sdk/core/VQPayPlatformAdapter.h"

#include "sdk/account/VQAccount.h"
#include "sdk/core/VQPayApple.h"
#include "sdk/core/VQPayPlatformAdapterVQApi.h"

namespace {

struct ChannelName {
    const char* channelName;
    const char* className;
};

// Tried in this order.
const ChannelName kChannelNames[] = {
    {"XY", "VQPayPlatformAdapterXY"}, {"Apple", "VQPayApple"},
    {"AS", "VQPayPlatformAdapterAs"}, {"PP", "VQPayPlatformAdapterPP"},
    {"VQ", "VQPayPlatformAdapterVQApi"},
};

} // namespace

const VQPayChannelClass* VQPayChannelClass::named(const std::string& className)
{
    // Only VQPayApple and VQPayPlatformAdapterVQApi are searched; a table row naming any other
    // class resolves to null.
    for (const VQPayChannelClass* cls : {&VQPayApple::channelClass(), &VQPayPlatformAdapterVQApi::channelClass()}) {
        if (cls->name() == className) {
            return cls;
        }
    }
    return nullptr;
}

const VQPayChannelClass* VQPayChannelClass::forChannelName(const std::string& channelName)
{
    // An exact, case-sensitive match; the first matching row wins.
    for (const ChannelName& row : kChannelNames) {
        if (channelName == row.channelName) {
            return named(row.className);
        }
    }
    return nullptr;
}

VQPayPlatformAdapter& VQPayPlatformAdapter::initWithPayParam(const std::shared_ptr<VQPayChannelParam>& channelParam,
                                                             VQPay* payment,
                                                             const std::shared_ptr<VQPayDelegate>& payDelegate)
{
    param = channelParam;
    // Stored as a raw pointer, so the channel does not own the facade; the delegate is shared.
    vqpay = payment;
    delegate = payDelegate;
    return *this;
}

void VQPayPlatformAdapter::startAccount()
{
    VQAccount& account = VQAccount::sharedAccount();
    // A missing appid gives an empty app key. Setting the delegate needs shared ownership, through
    // shared_from_this.
    account.setupWithAppKey(appid.value_or(std::string()));
    account.setRootVc(rootVc);
    account.setDelegate(shared_from_this());
}

void VQPayPlatformAdapter::Login()
{
    VQAccount& account = VQAccount::sharedAccount();
    // The buoy is placed at kBuoyX, kBuoyY, the same spot LoginSuccessCallBack shows it at.
    account.setBuoyPosition(host::ui::Point(kBuoyX, kBuoyY));
    account.setRootVc(rootVc);
    account.login();
}

void VQPayPlatformAdapter::Logout()
{
    VQAccount& account = VQAccount::sharedAccount();
    // Logs out first, then hides the buoy.
    account.logout();
    account.dismissBuoyView();
}

void VQPayPlatformAdapter::LoginSuccessCallBack(const e2d::Value& reply)
{
    // The buoy is shown before the delegate hears of the login.
    VQAccount::sharedAccount().showBuoyView(host::ui::Point(kBuoyX, kBuoyY));
    if (delegate) {
        delegate->LoginSuccessCallBack(reply);
    }
}

void VQPayPlatformAdapter::LogOffCallBack()
{
    if (delegate) {
        // The account SDK's log-off reaches the delegate as Logout.
        delegate->Logout();
    }
}

void VQPayPlatformAdapter::CenterDidCloseCallBack()
{
    if (delegate) {
        delegate->CenterDidCloseCallBack();
    }
}

void VQPayPlatformAdapter::CenterDidShowCallBack()
{
    if (delegate) {
        delegate->CenterDidShowCallBack();
    }
}
