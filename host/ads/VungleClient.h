#pragma once
// The stand-in of the "Vungle" network's client library: one shared SDK
// object, started with an app id, with a delegate; it answers whether an ad
// is playable and plays one from a view controller with a dictionary of play
// options.
//
// Starting takes the network's next scripted answer (loads()): success makes
// an ad playable (playability changed to playable, then a cached ad
// available), failure reports it not playable. Playing a playable ad puts the
// network's video screen over the controller's view (AdScreen), calls back
// at once (about to show) and makes it unplayable; the player's side closes
// it (about to close, with the view information's "completedView"), after
// which the client caches the next ad with the next answer: the screen
// closes it completed when it has played to its end, not completed when its
// close control ends it earlier. The player's side can also change
// playability or announce a cached ad.
// Main thread.

#include "engine/core/Value.h"
#include "host/ads/AdScreen.h"
#include "host/ads/FakeClient.h"

#include <memory>
#include <string>

namespace host {
namespace ui {
class ViewController;
}

namespace ads {
namespace vungle {

extern const char* const kSdkClass;

// The play options' keys.
extern const char* const kPlayUserKey;
extern const char* const kPlayIncentivizedKey;
extern const char* const kPlayPlacementKey;
extern const char* const kPlayAlertCloseTextKey;
extern const char* const kPlayAlertTitleKey;
extern const char* const kPlayExtraInfoKey;

CallLog& calls();
AnswerScript& loads();
void reset();

class Delegate {
public:
    virtual ~Delegate() = default;
    virtual void vungleAdPlayableChanged(bool playable) {}
    virtual void vungleCachedAdAvailable() {}
    virtual void vungleWillShowAd() {}
    virtual void vungleWillCloseAd(const e2d::ValueMap& viewInfo) {}
    virtual void vungleWillCloseProductSheet() {}
};

class Sdk : public DelegateSlot<Delegate>, public std::enable_shared_from_this<Sdk> {
public:
    static std::shared_ptr<Sdk> shared();

    void startWithAppId(const std::string& appId);
    bool isAdPlayable() const { return _playable; }
    // True when an ad began to play.
    bool playAd(ui::ViewController* controller, const e2d::ValueMap& options);
    // The options of the last play.
    const e2d::ValueMap& lastPlayOptions() const { return _lastOptions; }

    // The player's side.
    void closeAd(bool completed);
    void setPlayable(bool playable);
    void cacheAd();
    void closeProductSheet();
    AdScreen* screen() const { return _screen.get(); }

private:
    void cacheNext();
    bool _playable = false;
    e2d::ValueMap _lastOptions;
    ShownScreen _screen;
};

} // namespace vungle
} // namespace ads
} // namespace host
