/*
 * Drives the single process-wide rewarded adapter for the AppLovin client. classObject hands out
 * the shared instance, so every creation returns the same object, and _isInit records that its
 * interstitial exists. The first load builds the client SDK object from the record's key and then
 * the interstitial; later loads only preload again. showAdVideo takes back the display and
 * playback delegates before showing. Load, display, hide and reward callbacks pass through the
 * gate, while clicks are always reported.
 */
#include "sdk/ads/VQAdVideoAdapterAppLovin.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

namespace applovin = host::ads::applovin;

const VQAdapterClass& VQAdVideoAdapterAppLovin::classObject()
{
    static const VQAdapterClass cls("VQAdVideoAdapterAppLovin", adNetworkAdapterType(),
                                    [] { return sharedAppLovin(); });
    return cls;
}

void VQAdVideoAdapterAppLovin::load()
{
    VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedVideoRegistry().videoDic());
}

std::shared_ptr<VQAdVideoAdapterAppLovin> VQAdVideoAdapterAppLovin::self()
{
    // shared_from_this needs the object to be owned by a shared_ptr already, which the shared
    // instance provides.
    return std::static_pointer_cast<VQAdVideoAdapterAppLovin>(shared_from_this());
}

void VQAdVideoAdapterAppLovin::takeAsDisplayAndPlaybackDelegate()
{
    _incentivizedInterstitial->display.setDelegate(self());
    _incentivizedInterstitial->playback.setDelegate(self());
}

bool VQAdVideoAdapterAppLovin::loadAdVideo(const Controller&)
{
    if (_isInit) {
        host::sdkLog("== AppLovin video start loading... 2");
        _gate.loadStarted();
        // Reuses the interstitial made on the first load; the record's key is not read again.
        _incentivizedInterstitial->preloadAndNotify(self());
        return true;
    }
    std::shared_ptr<VQAdNetworkConfig> record = netConfig();
    std::shared_ptr<applovin::Sdk> sdk = applovin::Sdk::sharedWithKey(record ? recordText(record->key) : std::string());
    _incentivizedInterstitial = applovin::IncentivizedInterstitial::create(sdk);
    _gate.loadStarted();
    _incentivizedInterstitial->preloadAndNotify(self());
    // Set after the preload request, since the load callbacks go to the adapter passed to
    // preloadAndNotify rather than to these delegates.
    takeAsDisplayAndPlaybackDelegate();
    _isInit = true;
    host::sdkLog("== AppLovin video start loading... 1");
    return true;
}

bool VQAdVideoAdapterAppLovin::showAdVideo(const Controller& controller)
{
    if (isReady()) {
        takeAsDisplayAndPlaybackDelegate();
        _gate.showStarted();
        _incentivizedInterstitial->showAndNotify(self());
    } else {
        // The method answers true even in this case, so the caller sees a show attempt while a
        // preload runs, and the load event comes later.
        loadAdVideo(controller);
    }
    return true;
}

bool VQAdVideoAdapterAppLovin::isReady()
{
    return _incentivizedInterstitial && _incentivizedInterstitial->isReadyForDisplay();
}

void VQAdVideoAdapterAppLovin::adServiceDidLoadAd()
{
    if (_gate.takeLoadResult()) {
        reportEvent(kVideoLoaded);
    }
}

void VQAdVideoAdapterAppLovin::adServiceDidFailToLoadAd(int)
{
    if (_gate.takeLoadResult()) {
        reportEvent(kVideoFailed);
    }
}

void VQAdVideoAdapterAppLovin::adWasDisplayed()
{
    if (_gate.take(VQAdCallbackGate::kShown)) {
        reportEvent(kVideoShown);
    }
}

void VQAdVideoAdapterAppLovin::adWasHidden()
{
    if (_gate.take(VQAdCallbackGate::kClosed)) {
        reportEvent(kVideoClosed);
    }
}

void VQAdVideoAdapterAppLovin::adWasClicked()
{
    reportEvent(kVideoClicked);
}

// Both arguments are ignored, so any end of playback counts: a video stopped at 10 percent still
// rewards.
void VQAdVideoAdapterAppLovin::videoPlaybackEnded(double, bool)
{
    if (_gate.take(VQAdCallbackGate::kRewarded)) {
        reportEvent(kVideoRewarded);
    }
}

void VQAdVideoAdapterAppLovin::rewardValidationSucceeded(const e2d::ValueMap& response)
{
    // Wrapped as a Value so host::member can read the keys. The results are only stored for
    // rewardCurrency and rewardAmount, and no event is reported.
    e2d::Value dictionary(response);
    _currency = host::stringValue(host::member(dictionary, "currency"));
    _amount = host::doubleValue(host::member(dictionary, "amount"));
}
