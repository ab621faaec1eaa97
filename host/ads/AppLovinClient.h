#pragma once
// The stand-in of the "AppLovin" network's client library: a shared SDK
// object per key; a rewarded interstitial made with it, which preloads
// (telling a load target), reports whether it is ready for display and shows
// (telling a reward-validation target the outcome); and an interstitial made
// with it, which fetches an ad by itself when made and again after each ad it
// showed is hidden, telling its load delegate.
//
// Every preload and fetch takes the network's next scripted answer
// (loads()); a failure reports the answer's error code. Showing a ready ad
// puts the network's screen over the key window's root controller's view
// (AdScreen; the library shows itself, with no controller of the caller)
// and calls back at once (displayed; for the rewarded one, playback began);
// the player's side brings the end of playback, its validation, clicks and
// hiding. On the screen: a video that plays to its end ends its playback
// fully watched, the close control ends it after the share played (or hides
// the interstitial), and a tap on it clicks.
// Main thread.

#include "engine/core/Value.h"
#include "host/ads/AdScreen.h"
#include "host/ads/FakeClient.h"

#include <memory>
#include <string>

namespace host {
namespace ads {
namespace applovin {

extern const char* const kSdkClass;
extern const char* const kIncentivizedClass;
extern const char* const kInterstitialClass;

CallLog& calls();
AnswerScript& loads();
void reset();

class Sdk {
public:
    // The one SDK object for `key`.
    static std::shared_ptr<Sdk> sharedWithKey(const std::string& key);
    const std::string& key() const { return _key; }

private:
    std::string _key;
};

class AdLoadDelegate {
public:
    virtual ~AdLoadDelegate() = default;
    virtual void adServiceDidLoadAd() {}
    virtual void adServiceDidFailToLoadAd(int code) {}
};

class AdDisplayDelegate {
public:
    virtual ~AdDisplayDelegate() = default;
    virtual void adWasDisplayed() {}
    virtual void adWasHidden() {}
    virtual void adWasClicked() {}
};

class VideoPlaybackDelegate {
public:
    virtual ~VideoPlaybackDelegate() = default;
    virtual void videoPlaybackBegan() {}
    virtual void videoPlaybackEnded(double percentPlayed, bool fullyWatched) {}
};

class RewardDelegate {
public:
    virtual ~RewardDelegate() = default;
    virtual void rewardValidationSucceeded(const e2d::ValueMap& response) {}
    virtual void rewardValidationFailed(int code) {}
    virtual void rewardValidationExceededQuota(const e2d::ValueMap& response) {}
    virtual void rewardValidationRejected(const e2d::ValueMap& response) {}
};

// What the two ad objects share: the display delegate and readiness.
class AdObject {
public:
    DelegateSlot<AdDisplayDelegate> display;
    bool isReadyForDisplay() const { return _ready; }

    // The player's side.
    void click();
    AdScreen* screen() const { return _screen.get(); }

    // An ad has arrived (the client's own step).
    void markReady() { _ready = true; }

protected:
    // Shows the screen of `kind` over the key window's root controller's
    // view: `ended` runs on `self` when it ends, a tap clicks.
    template <class Object>
    void showScreen(const std::shared_ptr<Object>& self, AdScreen::Kind kind, void (*ended)(Object&, double))
    {
        _screen.hold(presentFor<Object>(self, keyRootController(), kAppLovinLook, kind, ended,
                                        [](Object& ad) { ad.click(); }));
    }
    static ui::ViewController* keyRootController();

    bool _ready = false;
    ShownScreen _screen;
};

class IncentivizedInterstitial : public AdObject, public std::enable_shared_from_this<IncentivizedInterstitial> {
public:
    static std::shared_ptr<IncentivizedInterstitial> create(const std::shared_ptr<Sdk>& sdk);

    DelegateSlot<VideoPlaybackDelegate> playback;

    void preloadAndNotify(const std::weak_ptr<AdLoadDelegate>& target);
    // Shows a ready ad (displayed, playback began); nothing when none is ready.
    void showAndNotify(const std::weak_ptr<RewardDelegate>& target);

    // The player's side: playback ends after `percent` of the video; the
    // validation outcome follows (succeeded with a currency and an amount
    // when `validated`, else failed), then the ad is hidden.
    void finishPlayback(double percent, bool validated = true);

private:
    std::shared_ptr<Sdk> _sdk;
    std::weak_ptr<RewardDelegate> _rewardTarget;
};

class Interstitial : public AdObject, public std::enable_shared_from_this<Interstitial> {
public:
    // Made with the SDK object; starts fetching its first ad.
    static std::shared_ptr<Interstitial> create(const std::shared_ptr<Sdk>& sdk);

    DelegateSlot<AdLoadDelegate> load;

    // Shows a ready ad (displayed); nothing when none is ready.
    void show();

    // The player's side: the ad is hidden; the next one is fetched.
    void hide();

private:
    void fetch();
    std::shared_ptr<Sdk> _sdk;
};

} // namespace applovin
} // namespace ads
} // namespace host
