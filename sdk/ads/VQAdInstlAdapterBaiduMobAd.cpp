/*
 * Keeps one Baidu interstitial for the process, created on the first load with this instance as
 * its delegate and loaded again on later loads unless it is already ready. A load that starts
 * fetching opens the callback gate and arms a 15 s check that reports failure while _isOvertime is
 * still set. Either load callback clears the flag and, through the gate, counts once per load.
 * Shown and dismissed callbacks count once per show, and every click is reported.
 */
#include "sdk/ads/VQAdInstlAdapterBaiduMobAd.h"

#include "host/runtime/Log.h"
#include "host/ui/ViewController.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

namespace baidu = host::ads::baidu;

const VQAdapterClass& VQAdInstlAdapterBaiduMobAd::classObject()
{
    static const VQAdapterClass cls("VQAdInstlAdapterBaiduMobAd", adNetworkAdapterType(),
                                    [] { return sharedBaiduMobAd(); });
    return cls;
}

void VQAdInstlAdapterBaiduMobAd::load()
{
    VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedInstlRegistry().instlDic());
}

std::shared_ptr<VQAdInstlAdapterBaiduMobAd> VQAdInstlAdapterBaiduMobAd::self()
{
    return std::static_pointer_cast<VQAdInstlAdapterBaiduMobAd>(shared_from_this());
}

bool VQAdInstlAdapterBaiduMobAd::loadAdInstl(const Controller&)
{
    _isOvertime = true;
    if (_isInit) {
        host::sdkLog("== BaiduMobAd Instl start loading ... 2");
        // A ready ad is reported at once, the pending check of an earlier load is cancelled and no
        // new one is armed, so no timeout can follow this result.
        if (_interstitial->isReady()) {
            _isOvertime = false;
            _timeout.cancel();
            reportEvent(kInstlLoaded);
            return true;
        }
        _gate.loadStarted();
        _interstitial->load();
    } else {
        std::shared_ptr<VQAdNetworkConfig> record = netConfig();
        _interstitial = baidu::Interstitial::create();
        // Without a record, the tag is empty.
        _interstitial->adUnitTag = record ? recordText(record->InstlID) : std::string();
        _interstitial->setDelegate(self());
        _interstitial->interstitialType = kInterstitialKind;
        _gate.loadStarted();
        _interstitial->load();
        _isInit = true;
        host::sdkLog("== BaiduMobAd Instl start loading ... 1");
    }
    // The check is armed after the load call on both paths, so a result delivered during load()
    // has already cleared the flag and the check then does nothing.
    _timeout.arm<VQAdInstlAdapterBaiduMobAd>(kLoadTimeout, self(), [](VQAdInstlAdapterBaiduMobAd& a) {
        if (a._isOvertime) {
            a._isOvertime = false;
            a.reportEvent(kInstlFailed);
        }
    });
    return true;
}

bool VQAdInstlAdapterBaiduMobAd::showAdInstl(const Controller& controller)
{
    _gate.showStarted();
    if (_interstitial) {
        // Presents even when no load has succeeded, and answers true whether or not a client
        // object exists.
        _interstitial->presentFromRootViewController(controller.get());
    }
    return true;
}

std::string VQAdInstlAdapterBaiduMobAd::publisherId()
{
    std::shared_ptr<VQAdNetworkConfig> record = netConfig();
    return record ? recordText(record->key) : std::string();
}

void VQAdInstlAdapterBaiduMobAd::interstitialSuccessToLoadAd(baidu::Interstitial&)
{
    if (_gate.takeLoadResult()) {
        _isOvertime = false;
        reportEvent(kInstlLoaded);
    }
}

void VQAdInstlAdapterBaiduMobAd::interstitialFailToLoadAd(baidu::Interstitial&)
{
    if (_gate.takeLoadResult()) {
        _isOvertime = false;
        reportEvent(kInstlFailed);
    }
}

void VQAdInstlAdapterBaiduMobAd::interstitialSuccessPresentScreen(baidu::Interstitial&)
{
    if (_gate.take(VQAdCallbackGate::kShown)) {
        reportEvent(kInstlShown);
    }
}

void VQAdInstlAdapterBaiduMobAd::interstitialDidAdClicked(baidu::Interstitial&)
{
    reportEvent(kInstlClicked);
}

void VQAdInstlAdapterBaiduMobAd::interstitialDidDismissScreen(baidu::Interstitial&)
{
    if (_gate.take(VQAdCallbackGate::kClosed)) {
        reportEvent(kInstlDismissed);
    }
}
