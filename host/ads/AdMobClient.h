#pragma once
// The stand-in of the "AdMob" network's client library: one shared rewarded
// video, interstitials made per ad unit, banner views of the headless view
// tree, and request objects that can carry test-device identifiers.
//
// Loads (a rewarded-video or interstitial request, a banner request and each
// automatic refresh of a banner) take the network's next scripted answer
// (loads()). A loaded video or interstitial is ready until it is presented;
// presenting it puts the network's screen over the controller's view
// (AdScreen) and calls back at once (opened / will present); the player's
// side (finishPlaying, dismiss, leaveApplication) brings the rest, and the
// screen's own controls are the player's side too: a video that plays to its
// end is finished with the reward, the close control finishes it early
// (no reward) or dismisses the interstitial, and a tap on an interstitial
// leaves the application. A banner that received an ad shows the network's
// face; a tap on it leaves the application.
// Main thread.

#include "host/ads/AdScreen.h"
#include "host/ads/FakeClient.h"
#include "host/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace host {
namespace ui {
class ViewController;
}

namespace ads {
namespace admob {

// The client library's class names, as a look-up by name sees them.
extern const char* const kRewardedVideoClass;
extern const char* const kRequestClass;
extern const char* const kInterstitialClass;
extern const char* const kBannerViewClass;

CallLog& calls();
AnswerScript& loads();
void reset();

class Request {
public:
    static std::shared_ptr<Request> request();
    std::vector<std::string> testDevices;
};

class RewardedVideo;

class RewardedVideoDelegate {
public:
    virtual ~RewardedVideoDelegate() = default;
    virtual void rewardedVideoDidReceiveAd(RewardedVideo& video) {}
    virtual void rewardedVideoDidOpen(RewardedVideo& video) {}
    virtual void rewardedVideoDidStartPlaying(RewardedVideo& video) {}
    virtual void rewardedVideoDidClose(RewardedVideo& video) {}
    virtual void rewardedVideoDidRewardUser(RewardedVideo& video, const std::string& type, double amount) {}
    virtual void rewardedVideoWillLeaveApplication(RewardedVideo& video) {}
    virtual void rewardedVideoDidFailToLoad(RewardedVideo& video, const ClientError& error) {}
};

class RewardedVideo : public DelegateSlot<RewardedVideoDelegate>, public std::enable_shared_from_this<RewardedVideo> {
public:
    // The network's one rewarded video.
    static std::shared_ptr<RewardedVideo> sharedInstance();

    void loadRequest(const Request& request, const std::string& adUnitID);
    bool isReady() const { return _ready; }
    // Plays the loaded video (opened, then started playing); nothing when none is loaded.
    void presentFromRootViewController(ui::ViewController* controller);

    // The player's side: the video ends (the reward first, when earned), or
    // the player leaves the application from it.
    void finishPlaying(bool earned);
    void leaveApplication();
    // The screen of the video playing now, or null.
    AdScreen* screen() const { return _screen.get(); }

private:
    bool _ready = false;
    ShownScreen _screen;
};

class Interstitial;

class InterstitialDelegate {
public:
    virtual ~InterstitialDelegate() = default;
    virtual void interstitialDidReceiveAd(Interstitial& ad) {}
    virtual void interstitialDidFailToReceiveAd(Interstitial& ad, const ClientError& error) {}
    virtual void interstitialWillPresentScreen(Interstitial& ad) {}
    virtual void interstitialWillDismissScreen(Interstitial& ad) {}
    virtual void interstitialDidDismissScreen(Interstitial& ad) {}
    virtual void interstitialWillLeaveApplication(Interstitial& ad) {}
};

class Interstitial : public DelegateSlot<InterstitialDelegate>, public std::enable_shared_from_this<Interstitial> {
public:
    static std::shared_ptr<Interstitial> create(const std::string& adUnitID);

    const std::string& adUnitID() const { return _adUnitID; }
    void loadRequest(const Request& request);
    bool isReady() const { return _ready; }
    // Presents the interstitial whether or not one has loaded (will present).
    void presentFromRootViewController(ui::ViewController* controller);

    // The player's side.
    void dismiss();
    void leaveApplication();
    AdScreen* screen() const { return _screen.get(); }

private:
    std::string _adUnitID;
    bool _ready = false;
    ShownScreen _screen;
};

class BannerView;

class BannerViewDelegate {
public:
    virtual ~BannerViewDelegate() = default;
    virtual void adViewDidReceiveAd(BannerView& view) {}
    virtual void adViewDidFailToReceiveAd(BannerView& view, const ClientError& error) {}
    virtual void adViewWillPresentScreen(BannerView& view) {}
    virtual void adViewWillDismissScreen(BannerView& view) {}
    virtual void adViewDidDismissScreen(BannerView& view) {}
    virtual void adViewWillLeaveApplication(BannerView& view) {}
};

// A banner: loads a request and, with automatic refresh on, loads again
// every refreshInterval seconds after each answer, while it has a delegate.
class BannerView : public ui::View, public DelegateSlot<BannerViewDelegate> {
public:
    static constexpr double kDefaultRefreshInterval = 60.0;

    // A banner of `size` points at `origin`.
    static std::shared_ptr<BannerView> create(ui::Size size, ui::Point origin);
    explicit BannerView(const ui::Rect& frame);
    ~BannerView() override;

    std::string adUnitID;
    std::weak_ptr<ui::ViewController> rootViewController;
    bool autoloadEnabled = false;
    double refreshInterval = kDefaultRefreshInterval;

    void loadRequest(const Request& request);

    // The player's side: a full-screen page opened from the banner and
    // closed again; leaving the application from it.
    void presentScreen();
    void dismissScreen();
    void leaveApplication();

private:
    void load();
    std::shared_ptr<BannerView> self();
    std::vector<std::string> _testDevices;
};

} // namespace admob
} // namespace ads
} // namespace host
