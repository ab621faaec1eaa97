#pragma once
// VQAdBannerAdapterGDTMob: banners of the "GDT" network (type 2). getAd
// makes the network's banner view (320 x 50 at 0, 0; the record's key as app
// key, its banner id as placement id), which loads and shows itself and
// refreshes every 30 s; every callback is reported with that view. Without
// the client library a request fails at once (event 1), so the banner view
// moves on. A memory warning from the network view detaches the adapter and
// takes the view off the banner. Only the adapter's own network view is
// listened to; a full-screen page's dismissal counts once, after it opened.
// Main thread.

#include "host/ads/GDTClient.h"
#include "sdk/ads/VQAdBannerAdapter.h"

class VQAdBannerAdapterGDTMob : public VQAdBannerAdapter, public host::ads::gdt::BannerViewDelegate {
public:
    static constexpr int kRefreshInterval = 30;

    static const VQAdapterClass& classObject();
    static int adNetworkAdapterType() { return 2; }
    static void load();

    const VQAdapterClass& adapterClass() const override { return classObject(); }
    void getAd() override;
    void stopBeingDelegate() override;

    const std::shared_ptr<host::ads::gdt::BannerView>& bannerView() const { return _bannerView; }

    // The network view's callbacks.
    void bannerViewDidReceived(host::ads::gdt::BannerView& view) override;
    void bannerViewFailToReceived(host::ads::gdt::BannerView& view, const host::ads::ClientError& error) override;
    void bannerViewClicked(host::ads::gdt::BannerView& view) override;
    void bannerViewWillClose(host::ads::gdt::BannerView& view) override;
    void bannerViewWillLeaveApplication(host::ads::gdt::BannerView& view) override;
    void bannerViewWillExposure(host::ads::gdt::BannerView& view) override;
    void bannerViewDidPresentFullScreenModal(host::ads::gdt::BannerView& view) override;
    void bannerViewDidDismissFullScreenModal(host::ads::gdt::BannerView& view) override;
    void bannerViewMemoryWarning(host::ads::gdt::BannerView& view) override;

private:
    bool isCurrent(const host::ads::gdt::BannerView& view) const { return &view == _bannerView.get(); }
    // Reports `code` with the network view.
    void report(const host::ads::gdt::BannerView& view, int code,
                const std::optional<VQAdError>& error = std::nullopt);

    std::shared_ptr<host::ads::gdt::BannerView> _bannerView;
    bool _pageOpen = false;
};
