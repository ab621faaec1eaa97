#pragma once
// VQAdBannerAdapterAdMob: banners of the "AdMob" network (type 1). getAd
// makes the network's banner view (320 x 50 at 0, 0) for the record's banner
// id, with automatic refresh on, and loads a request carrying the
// delegate's test device, when it names one. Without the client's banner or
// request class it only logs (no event: the banner view waits for its next
// request). Stopping clears the adapter's view and controller; the network
// view keeps the adapter as its delegate (held weakly, so once the banner
// view lets go of the adapter its callbacks reach nobody). A full-screen
// page's dismissal counts once, after it opened.
// Main thread.

#include "host/ads/AdMobClient.h"
#include "sdk/ads/VQAdBannerAdapter.h"

class VQAdBannerAdapterAdMob : public VQAdBannerAdapter, public host::ads::admob::BannerViewDelegate {
public:
    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 1; }
    static void load();

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    void getAd() override;
    void stopBeingDelegate() override;

    // The network view's callbacks.
    void adViewDidReceiveAd(host::ads::admob::BannerView& view) override;
    void adViewDidFailToReceiveAd(host::ads::admob::BannerView& view, const host::ads::ClientError& error) override;
    void adViewWillPresentScreen(host::ads::admob::BannerView& view) override;
    void adViewDidDismissScreen(host::ads::admob::BannerView& view) override;
    void adViewWillLeaveApplication(host::ads::admob::BannerView& view) override;

private:
    std::shared_ptr<host::ui::View> handleOf(host::ads::admob::BannerView& view) { return view.handle(); }
    bool _pageOpen = false;
};
