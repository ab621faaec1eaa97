/*
 * Wraps the AdMob interstitial client. loadAdInstl creates the client with the record's
 * interstitial id and this adapter as delegate, and showAdInstl presents it from the controller
 * stored at load. The client's callbacks become interstitial event codes. They count only when
 * they come from the interstitial held now, and _gate passes one load result per load and one
 * shown and one dismissed per show. stopBeingDelegate clears the delegate and drops the client and
 * the controller.
 */
#include "sdk/ads/VQAdInstlAdapterAdMob.h"

#include "host/ads/ClientLibraries.h"
#include "host/runtime/Log.h"
#include "host/ui/ViewController.h"
#include "sdk/ads/VQAdInstlManager.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

namespace admob = host::ads::admob;

const VQAdapterClass& VQAdInstlAdapterAdMob::classObject()
{
    static const VQAdapterClass cls("VQAdInstlAdapterAdMob", adNetworkAdapterType(),
                                    [] { return std::make_shared<VQAdInstlAdapterAdMob>(); });
    return cls;
}

void VQAdInstlAdapterAdMob::load()
{
    // Registered only when the client class is linked, so without it this network is absent from
    // the interstitial registry.
    if (host::clients::isLinked(admob::kInterstitialClass)) {
        VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedInstlRegistry().instlDic());
    }
}

bool VQAdInstlAdapterAdMob::loadAdInstl(const Controller& controller)
{
    // Without a controller or either library class, no load starts and no event is reported.
    if (!controller || !host::clients::isLinked(admob::kInterstitialClass) ||
        !host::clients::isLinked(admob::kRequestClass)) {
        return false;
    }
    // Kept weakly for the later show.
    _parent = controller;
    std::shared_ptr<VQAdNetworkConfig> record = netConfig();
    _AdmobInstl = admob::Interstitial::create(record ? recordText(record->InstlID) : std::string());
    _AdmobInstl->setDelegate(std::static_pointer_cast<VQAdInstlAdapterAdMob>(shared_from_this()));
    std::shared_ptr<admob::Request> request = admob::Request::request();
    if (std::shared_ptr<VQAdInstlManagerDelegate> listener = delegate()) {
        std::string device = listener->instltestDevices();
        if (!device.empty()) {
            // Only a non-empty test device id is passed on.
            request->testDevices = {device};
        }
    }
    // Marked before the request, so a result delivered during loadRequest still counts.
    _gate.loadStarted();
    _AdmobInstl->loadRequest(*request);
    host::sdkLog("== Admob Instl start loading ...");
    return true;
}

bool VQAdInstlAdapterAdMob::showAdInstl(const Controller& controller)
{
    // An unusable controller is reported as a failure event as well as answered with false.
    if (!isUsableController(controller)) {
        reportEvent(kInstlFailed);
        return false;
    }
    // Starting a show clears the outcomes taken by the previous show.
    _gate.showStarted();
    if (_AdmobInstl) {
        // Presents from the controller stored at load time, not the one passed here.
        _AdmobInstl->presentFromRootViewController(_parent.lock().get());
    }
    return true;
}

bool VQAdInstlAdapterAdMob::isReady()
{
    return _AdmobInstl && _AdmobInstl->isReady();
}

void VQAdInstlAdapterAdMob::stopBeingDelegate()
{
    if (_AdmobInstl) {
        // Clearing the delegate first stops callbacks from reaching this adapter.
        _AdmobInstl->setDelegate({});
    }
    _AdmobInstl.reset();
    _parent.reset();
}

void VQAdInstlAdapterAdMob::interstitialDidReceiveAd(admob::Interstitial& ad)
{
    // Only the first result of the current load is reported; a duplicate or late result is
    // dropped.
    if (isCurrent(ad) && _gate.takeLoadResult()) {
        reportEvent(kInstlLoaded);
    }
}

void VQAdInstlAdapterAdMob::interstitialDidFailToReceiveAd(admob::Interstitial& ad,
                                                           const host::ads::ClientError& error)
{
    if (isCurrent(ad) && _gate.takeLoadResult()) {
        reportEvent(kInstlFailed, adErrorOf(error));
    }
}

void VQAdInstlAdapterAdMob::interstitialWillPresentScreen(admob::Interstitial& ad)
{
    if (isCurrent(ad) && _gate.take(VQAdCallbackGate::kShown)) {
        reportEvent(kInstlShown);
    }
}

void VQAdInstlAdapterAdMob::interstitialDidDismissScreen(admob::Interstitial& ad)
{
    if (isCurrent(ad) && _gate.take(VQAdCallbackGate::kClosed)) {
        reportEvent(kInstlDismissed);
    }
}

void VQAdInstlAdapterAdMob::interstitialWillLeaveApplication(admob::Interstitial& ad)
{
    // Not gated: each leave callback from the current interstitial is reported.
    if (isCurrent(ad)) {
        reportEvent(kInstlLeavingApp);
    }
}
