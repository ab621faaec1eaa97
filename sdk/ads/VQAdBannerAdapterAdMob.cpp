/*
 * The AdMob banner adapter: classObject defines its class for the process, and load registers that
 * class in the shared banner registry. getAd builds and loads the network banner view. The
 * BannerViewDelegate callbacks turn the view's lifecycle into banner event codes sent through
 * reportEvent. The _pageOpen flag pairs reports of a full-screen page opening and closing.
 */
#include "sdk/ads/VQAdBannerAdapterAdMob.h"

#include "host/ads/ClientLibraries.h"
#include "host/runtime/Log.h"
#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdBannerView.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

namespace admob = host::ads::admob;

// The function-local static is built on the first call and returned by reference after that, so
// every adapter compares against the same class object.
const VQAdapterClass& VQAdBannerAdapterAdMob::classObject()
{
    static const VQAdapterClass cls("VQAdBannerAdapterAdMob", adNetworkAdapterType(),
                                    [] { return std::make_shared<VQAdBannerAdapterAdMob>(); });
    return cls;
}

void VQAdBannerAdapterAdMob::load()
{
    VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedBannerRegistry().bannerDic());
}

void VQAdBannerAdapterAdMob::getAd()
{
    // Both client classes must be linked. If either is missing, getAd returns before any view
    // exists, and no event reaches the banner view.
    if (!host::clients::isLinked(admob::kBannerViewClass)) {
        host::sdkLog("no Admob lib, can not create.");
        return;
    }
    if (!host::clients::isLinked(admob::kRequestClass)) {
        host::sdkLog("no Admob lib, can't create");
        return;
    }
    std::shared_ptr<admob::BannerView> view =
        admob::BannerView::create(host::ui::Size(VQAdBannerView::kWidth, VQAdBannerView::kHeight), host::ui::Point(0, 0));
    if (!view) {
        return;
    }
    // When the weakly held record is gone, the ad unit id is left empty.
    std::shared_ptr<VQAdNetworkConfig> record = networkConfig();
    view->adUnitID = record ? recordText(record->bannerID) : std::string();
    view->setDelegate(std::static_pointer_cast<VQAdBannerAdapterAdMob>(shared_from_this()));
    view->rootViewController = viewController;
    std::shared_ptr<admob::Request> request = admob::Request::request();
    if (std::shared_ptr<VQBannerDelegate> listener = adViewDelegate()) {
        std::string device = listener->bannertestDevices();
        if (!device.empty()) {
            request->testDevices = {device};
        }
    }
    view->autoloadEnabled = true;
    view->loadRequest(*request);
    // Kept here so the view outlives getAd; stopBeingDelegate clears it.
    adNetworkView = view;
    host::sdkLog("== Admob benner start loading ...");
}

void VQAdBannerAdapterAdMob::stopBeingDelegate()
{
    viewController.reset();
    adNetworkView.reset();
}

void VQAdBannerAdapterAdMob::adViewDidReceiveAd(admob::BannerView& view)
{
    adNetworkView = handleOf(view);
    reportEvent(kBannerLoaded, adNetworkView);
}

void VQAdBannerAdapterAdMob::adViewDidFailToReceiveAd(admob::BannerView&, const host::ads::ClientError& error)
{
    reportEvent(kBannerFailed, nullptr, adErrorOf(error));
}

void VQAdBannerAdapterAdMob::adViewWillPresentScreen(admob::BannerView& view)
{
    // kBannerShown is reported for the first opening only, until a dismissal clears the flag.
    if (!_pageOpen) {
        _pageOpen = true;
        reportEvent(kBannerShown, handleOf(view));
    }
}

void VQAdBannerAdapterAdMob::adViewDidDismissScreen(admob::BannerView& view)
{
    if (_pageOpen) {
        _pageOpen = false;
        reportEvent(kBannerPageDismissed, handleOf(view));
    }
}

void VQAdBannerAdapterAdMob::adViewWillLeaveApplication(admob::BannerView& view)
{
    reportEvent(kBannerLeavingApp, handleOf(view));
}
