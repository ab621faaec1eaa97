#pragma once
// The stand-in of the "GDT" network's client library: interstitials made
// with an app key and a placement id, and banner views of the headless view
// tree that load and show themselves and refresh on their own.
//
// Loads (an interstitial load, a banner load and each of its refreshes) take
// the network's next scripted answer (loads()). Presenting an interstitial
// puts the network's screen over the controller's view (AdScreen) and calls
// back at once (will present, did present, will be exposed); the player's
// side (click, dismiss, enterBackground) brings the rest: the screen's close
// control dismisses it, a tap on it clicks. A banner with a refresh interval
// loads again that many seconds after each answer, while it has a delegate;
// a banner that received an ad shows the network's face, and a tap on it
// clicks. The player's side brings exposure, clicks, closing, full-screen
// pages and memory warnings.
// Main thread.

#include "host/ads/AdScreen.h"
#include "host/ads/FakeClient.h"
#include "host/ui/View.h"

#include <memory>
#include <string>

namespace host {
namespace ui {
class ViewController;
}

namespace ads {
namespace gdt {

extern const char* const kInterstitialClass;
extern const char* const kBannerViewClass;

CallLog& calls();
AnswerScript& loads();
void reset();

class Interstitial;

class InterstitialDelegate {
public:
    virtual ~InterstitialDelegate() = default;
    virtual void interstitialSuccessToLoadAd(Interstitial& ad) {}
    virtual void interstitialFailToLoadAd(Interstitial& ad, const ClientError& error) {}
    virtual void interstitialWillPresentScreen(Interstitial& ad) {}
    virtual void interstitialDidPresentScreen(Interstitial& ad) {}
    virtual void interstitialDidDismissScreen(Interstitial& ad) {}
    virtual void interstitialApplicationWillEnterBackground(Interstitial& ad) {}
    virtual void interstitialWillExposure(Interstitial& ad) {}
    virtual void interstitialClicked(Interstitial& ad) {}
};

class Interstitial : public DelegateSlot<InterstitialDelegate>, public std::enable_shared_from_this<Interstitial> {
public:
    static std::shared_ptr<Interstitial> create(const std::string& appKey, const std::string& placementId);

    bool isGpsOn = false;
    void loadAd();
    bool isReady() const { return _ready; }
    void presentFromRootViewController(ui::ViewController* controller);

    // The player's side.
    void click();
    void dismiss();
    void enterBackground();
    AdScreen* screen() const { return _screen.get(); }

private:
    std::string _placementId;
    bool _ready = false;
    ShownScreen _screen;
};

class BannerView;

class BannerViewDelegate {
public:
    virtual ~BannerViewDelegate() = default;
    virtual void bannerViewDidReceived(BannerView& view) {}
    virtual void bannerViewFailToReceived(BannerView& view, const ClientError& error) {}
    virtual void bannerViewClicked(BannerView& view) {}
    virtual void bannerViewWillClose(BannerView& view) {}
    virtual void bannerViewWillLeaveApplication(BannerView& view) {}
    virtual void bannerViewWillExposure(BannerView& view) {}
    virtual void bannerViewWillPresentFullScreenModal(BannerView& view) {}
    virtual void bannerViewDidPresentFullScreenModal(BannerView& view) {}
    virtual void bannerViewWillDismissFullScreenModal(BannerView& view) {}
    virtual void bannerViewDidDismissFullScreenModal(BannerView& view) {}
    virtual void bannerViewMemoryWarning(BannerView& view) {}
};

class BannerView : public ui::View, public DelegateSlot<BannerViewDelegate> {
public:
    static std::shared_ptr<BannerView> create(const ui::Rect& frame, const std::string& appKey,
                                              const std::string& placementId);
    explicit BannerView(const ui::Rect& frame);
    ~BannerView() override;

    std::weak_ptr<ui::ViewController> currentViewController;
    int interval = 0; // seconds between refreshes; 0: none
    bool showCloseBtn = true;
    bool isGpsOn = false;

    void loadAdAndShow();

    // The player's side.
    void expose();
    void click();
    void close();
    void leaveApplication();
    void presentFullScreen();
    void dismissFullScreen();
    void memoryWarning();

private:
    std::shared_ptr<BannerView> self();
    std::string _placementId;
};

} // namespace gdt
} // namespace ads
} // namespace host
