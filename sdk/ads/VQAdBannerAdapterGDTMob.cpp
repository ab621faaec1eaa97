/*
 * Adapts the GDT network's banner view to the SDK banner. getAd builds that view at the banner's
 * size, makes this adapter its delegate, starts its load and stores it as adNetworkView. report
 * turns each network callback into a banner event code. report forwards only callbacks from the
 * view this adapter holds now, so a view dropped by stopBeingDelegate is ignored. _pageOpen pairs
 * the full-screen page events, so a dismissal is reported only after a reported presentation. A
 * memory warning runs the same stopBeingDelegate that clears the delegate and removes the view.
 */
#include "sdk/ads/VQAdBannerAdapterGDTMob.h"

#include "host/ads/ClientLibraries.h"
#include "host/runtime/Log.h"
#include "sdk/ads/VQAdAdapterSupport.h"
#include "sdk/ads/VQAdBannerView.h"
#include "sdk/ads/VQAdNetworkConfig.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

namespace gdt = host::ads::gdt;

const VQAdapterClass& VQAdBannerAdapterGDTMob::classObject()
{
    // Built once, on the first call; the factory makes a fresh adapter each time the class is
    // allocated.
    static const VQAdapterClass cls("VQAdBannerAdapterGDTMob", adNetworkAdapterType(),
                                    [] { return std::make_shared<VQAdBannerAdapterGDTMob>(); });
    return cls;
}

void VQAdBannerAdapterGDTMob::load()
{
    // Registers without checking for the client library; that check happens on each request in
    // getAd.
    VQAdNetworkRegistry::registerClass(classObject(), VQAdNetworkRegistry::sharedBannerRegistry().bannerDic());
}

void VQAdBannerAdapterGDTMob::getAd()
{
    // Without the library the failure is reported at once, so the banner view can move on to
    // another network.
    if (!host::clients::isLinked(gdt::kBannerViewClass)) {
        host::sdkLog("== no GDTMob lib, can not create.");
        reportEvent(kBannerFailed);
        return;
    }
    // A missing record gives an empty key and an empty placement id.
    std::shared_ptr<VQAdNetworkConfig> record = networkConfig();
    _bannerView = gdt::BannerView::create(host::ui::Rect(0, 0, VQAdBannerView::kWidth, VQAdBannerView::kHeight),
                                          record ? recordText(record->key) : std::string(),
                                          record ? recordText(record->bannerID) : std::string());
    if (!_bannerView) {
        return;
    }
    // The view gets this adapter as its delegate through shared_from_this, so the adapter must
    // already be owned by a shared_ptr when getAd runs.
    _bannerView->setDelegate(std::static_pointer_cast<VQAdBannerAdapterGDTMob>(shared_from_this()));
    _bannerView->currentViewController = viewController;
    _bannerView->interval = kRefreshInterval;
    _bannerView->showCloseBtn = false;
    // Location use is set only while the banner's delegate is alive; otherwise it is left
    // untouched.
    if (std::shared_ptr<VQBannerDelegate> listener = adViewDelegate()) {
        _bannerView->isGpsOn = listener->bannerisGPS();
    }
    _bannerView->loadAdAndShow();
    // Stored after the load starts; report passes it with every event, so the banner view can take
    // it in as a subview on load.
    adNetworkView = _bannerView;
    host::sdkLog("== GDT benner start loading ...");
}

void VQAdBannerAdapterGDTMob::stopBeingDelegate()
{
    if (_bannerView) {
        // The delegate is cleared before the view is dropped, so callbacks after this point no
        // longer reach the adapter.
        _bannerView->setDelegate({});
        _bannerView->currentViewController.reset();
    }
    _bannerView.reset();
    if (adNetworkView) {
        adNetworkView->removeFromSuperview();
    }
    adNetworkView.reset();
    viewController.reset();
}

void VQAdBannerAdapterGDTMob::report(const gdt::BannerView& view, int code, const std::optional<VQAdError>& error)
{
    // Identity is checked by address, so callbacks from any view other than _bannerView are
    // dropped, including a view already released.
    if (isCurrent(view)) {
        reportEvent(code, adNetworkView, error);
    }
}

void VQAdBannerAdapterGDTMob::bannerViewDidReceived(gdt::BannerView& view)
{
    report(view, kBannerLoaded);
}

void VQAdBannerAdapterGDTMob::bannerViewFailToReceived(gdt::BannerView& view, const host::ads::ClientError& error)
{
    report(view, kBannerFailed, adErrorOf(error));
}

void VQAdBannerAdapterGDTMob::bannerViewClicked(gdt::BannerView& view)
{
    report(view, kBannerClicked);
}

void VQAdBannerAdapterGDTMob::bannerViewWillClose(gdt::BannerView& view)
{
    report(view, kBannerClosed);
}

void VQAdBannerAdapterGDTMob::bannerViewWillLeaveApplication(gdt::BannerView& view)
{
    report(view, kBannerLeavingApp);
}

void VQAdBannerAdapterGDTMob::bannerViewWillExposure(gdt::BannerView& view)
{
    report(view, kBannerShown);
}

void VQAdBannerAdapterGDTMob::bannerViewDidPresentFullScreenModal(gdt::BannerView& view)
{
    // Repeated present callbacks while the page is open are reported once, and a dismiss without a
    // reported present is ignored.
    if (isCurrent(view) && !_pageOpen) {
        _pageOpen = true;
        report(view, kBannerPagePresented);
    }
}

void VQAdBannerAdapterGDTMob::bannerViewDidDismissFullScreenModal(gdt::BannerView& view)
{
    if (isCurrent(view) && _pageOpen) {
        _pageOpen = false;
        report(view, kBannerPageDismissed);
    }
}

void VQAdBannerAdapterGDTMob::bannerViewMemoryWarning(gdt::BannerView& view)
{
    if (isCurrent(view)) {
        // Detaches the adapter and takes its view off the banner; no failure is reported.
        stopBeingDelegate();
    }
}
