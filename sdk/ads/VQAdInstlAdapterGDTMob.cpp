/*
 * Wraps one GDT interstitial per load: each load replaces _GDTMobInstl with a new client object
 * that has this adapter as its delegate, so callbacks from an older object fail isCurrent and are
 * dropped. The callback gate passes one load result per load and one shown and one dismissed event
 * per show. Clicks and backgrounding are reported every time for the current object.
 * stopBeingDelegate clears the delegate and the object, after which isReady is false and no
 * callback counts.
 */
#include "sdk/ads/VQAdInstlAdapterGDTMob.h"

#include "host/ads/ClientLibraries.h"
#include "host/runtime/Log.h"
#include "host/ui/ViewController.h"
#include "sdk/ads/VQAdInstlManager.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

namespace gdt = host::ads::gdt;

const VQAdapterClass& VQAdInstlAdapterGDTMob::classObject()
{
    static const VQAdapterClass cls("VQAdInstlAdapterGDTMob", adNetworkAdapterType(),
                                    [] { return std::make_shared<VQAdInstlAdapterGDTMob>(); });
    return cls;
}

void VQAdInstlAdapterGDTMob::load()
{
    if (host::clients::isLinked(gdt::kInterstitialClass)) {
        VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedInstlRegistry().instlDic());
    }
}

bool VQAdInstlAdapterGDTMob::loadAdInstl(const Controller&)
{
    if (!host::clients::isLinked(gdt::kInterstitialClass)) {
        return false;
    }
    std::shared_ptr<VQAdNetworkConfig> record = netConfig();
    // A missing record gives an empty app key and an empty placement id.
    _GDTMobInstl = gdt::Interstitial::create(record ? recordText(record->key) : std::string(),
                                             record ? recordText(record->InstlID) : std::string());
    _GDTMobInstl->setDelegate(std::static_pointer_cast<VQAdInstlAdapterGDTMob>(shared_from_this()));
    // Without a live delegate, the location switch is left as the client object sets it.
    if (std::shared_ptr<VQAdInstlManagerDelegate> listener = delegate()) {
        _GDTMobInstl->isGpsOn = listener->instlisGPS();
    }
    // The gate is opened just before loadAd, so a result delivered during that call still counts.
    _gate.loadStarted();
    _GDTMobInstl->loadAd();
    host::sdkLog("== GDT Instl start loading ...");
    return true;
}

bool VQAdInstlAdapterGDTMob::showAdInstl(const Controller& controller)
{
    // An unusable controller is reported as a failure event, while an ad that is not ready only
    // answers false and raises no event.
    if (!isUsableController(controller)) {
        reportEvent(kInstlFailed);
        return false;
    }
    if (!isReady()) {
        return false;
    }
    // The gate is opened only after both checks pass, so shown and dismissed callbacks count only
    // for a show that actually started.
    _gate.showStarted();
    _GDTMobInstl->presentFromRootViewController(controller.get());
    return true;
}

bool VQAdInstlAdapterGDTMob::isReady()
{
    return _GDTMobInstl && _GDTMobInstl->isReady();
}

void VQAdInstlAdapterGDTMob::stopBeingDelegate()
{
    if (_GDTMobInstl) {
        _GDTMobInstl->setDelegate({});
    }
    _GDTMobInstl.reset();
}

void VQAdInstlAdapterGDTMob::interstitialSuccessToLoadAd(gdt::Interstitial& ad)
{
    if (isCurrent(ad) && _gate.takeLoadResult()) {
        reportEvent(kInstlLoaded);
    }
}

void VQAdInstlAdapterGDTMob::interstitialFailToLoadAd(gdt::Interstitial& ad, const host::ads::ClientError& error)
{
    if (isCurrent(ad) && _gate.takeLoadResult()) {
        reportEvent(kInstlFailed, adErrorOf(error));
    }
}

void VQAdInstlAdapterGDTMob::interstitialDidPresentScreen(gdt::Interstitial& ad)
{
    if (isCurrent(ad) && _gate.take(VQAdCallbackGate::kShown)) {
        reportEvent(kInstlShown);
    }
}

void VQAdInstlAdapterGDTMob::interstitialDidDismissScreen(gdt::Interstitial& ad)
{
    if (isCurrent(ad) && _gate.take(VQAdCallbackGate::kClosed)) {
        reportEvent(kInstlDismissed);
    }
}

void VQAdInstlAdapterGDTMob::interstitialApplicationWillEnterBackground(gdt::Interstitial& ad)
{
    if (isCurrent(ad)) {
        reportEvent(kInstlLeavingApp);
    }
}

void VQAdInstlAdapterGDTMob::interstitialClicked(gdt::Interstitial& ad)
{
    if (isCurrent(ad)) {
        reportEvent(kInstlClicked);
    }
}
