/*
 * Keeps one AppLovin interstitial for the process: the first load builds the client object and
 * makes this instance its load and display delegate, and later loads reuse that object. Each load
 * sets _isOvertime and arms a 15 s check that reports failure if no result has cleared the flag by
 * then. The callback gate passes one load result per awaited load and one shown or closed event
 * per show, while every click is passed on.
 */
#include "sdk/ads/VQAdInstlAdapterAppLovin.h"

#include "host/runtime/Log.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

namespace applovin = host::ads::applovin;

const VQAdapterClass& VQAdInstlAdapterAppLovin::classObject()
{
    static const VQAdapterClass cls("VQAdInstlAdapterAppLovin", adNetworkAdapterType(),
                                    [] { return sharedAppLovin(); });
    return cls;
}

void VQAdInstlAdapterAppLovin::load()
{
    VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedInstlRegistry().instlDic());
}

// Gives the client and the timer a shared pointer to this instance, so the object must already be
// owned by a shared_ptr.
std::shared_ptr<VQAdInstlAdapterAppLovin> VQAdInstlAdapterAppLovin::self()
{
    return std::static_pointer_cast<VQAdInstlAdapterAppLovin>(shared_from_this());
}

bool VQAdInstlAdapterAppLovin::loadAdInstl(const Controller&)
{
    _isOvertime = true;
    auto timeoutCheck = [](VQAdInstlAdapterAppLovin& a) {
        if (a._isOvertime) {
            host::sdkLog("== AppLovin load time out");
            a._isOvertime = false;
            a.reportEvent(kInstlFailed);
        }
    };
    if (_isInit) {
        host::sdkLog("== AppLovin Instl start loading ... 2");
        _timeout.arm<VQAdInstlAdapterAppLovin>(kLoadTimeout, self(), timeoutCheck);
        // A ready ad is reported at once without opening the gate, so no load callback is awaited,
        // and the armed check later finds the flag cleared and does nothing.
        if (_interstitial->isReadyForDisplay()) {
            _isOvertime = false;
            reportEvent(kInstlLoaded);
        } else {
            _gate.loadStarted();
        }
        return true;
    }
    std::shared_ptr<VQAdNetworkConfig> record = netConfig();
    // Without a record, the SDK object is requested with an empty key.
    std::shared_ptr<applovin::Sdk> sdk = applovin::Sdk::sharedWithKey(record ? recordText(record->key) : std::string());
    // The gate is opened before the object is created, because the object starts fetching on its
    // own and its first result must count.
    _gate.loadStarted();
    _interstitial = applovin::Interstitial::create(sdk);
    _interstitial->load.setDelegate(self());
    _interstitial->display.setDelegate(self());
    host::sdkLog("== AppLovin Instl start loading ... 1");
    _timeout.arm<VQAdInstlAdapterAppLovin>(kLoadTimeout, self(), timeoutCheck);
    _isInit = true;
    return true;
}

bool VQAdInstlAdapterAppLovin::showAdInstl(const Controller&)
{
    _gate.showStarted();
    if (_interstitial) {
        _interstitial->show();
    }
    return true;
}

void VQAdInstlAdapterAppLovin::adServiceDidLoadAd()
{
    if (!_gate.takeLoadResult()) {
        return;
    }
    _isOvertime = false;
    host::sdkLog("AppLovin Interstitial Loaded");
    reportEvent(kInstlLoaded);
}

void VQAdInstlAdapterAppLovin::adServiceDidFailToLoadAd(int code)
{
    if (!_gate.takeLoadResult()) {
        return;
    }
    _isOvertime = false;
    host::sdkLog("AppLovin  Interstitial failed to load with error code = %d", code);
    reportEvent(kInstlFailed);
}

void VQAdInstlAdapterAppLovin::adWasDisplayed()
{
    if (_gate.take(VQAdCallbackGate::kShown)) {
        reportEvent(kInstlShown);
    }
}

void VQAdInstlAdapterAppLovin::adWasHidden()
{
    if (_gate.take(VQAdCallbackGate::kClosed)) {
        reportEvent(kInstlDismissed);
    }
}

void VQAdInstlAdapterAppLovin::adWasClicked()
{
    reportEvent(kInstlClicked);
}
