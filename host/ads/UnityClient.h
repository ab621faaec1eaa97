#pragma once
// The stand-in of the "Unity" network's client library, used through
// class-level operations as the library offers them: initialise once with a
// game id and a delegate, ask whether it is initialised and whether a video
// is ready, switch its debug mode, and show from a view controller.
//
// Initialising takes the network's next scripted answer (loads()): success
// makes a video ready (ready callback), failure reports an error. Showing a
// ready video starts it (started callback) and puts the network's video
// screen over the controller's view (AdScreen); the player's side ends it
// with a finish state, after which the client fills up again with the next
// answer: the screen finishes it completed when it has played to its end,
// skipped when its close control ends it earlier.
// becomeReady() sends one more ready callback (the library repeats them).
// Main thread.

#include "host/ads/AdScreen.h"
#include "host/ads/FakeClient.h"

#include <memory>
#include <string>

namespace host {
namespace ui {
class ViewController;
}

namespace ads {
namespace unity {

extern const char* const kAdsClass;

// The finish states of a shown video.
enum FinishState { kFinishError = 0, kFinishSkipped = 1, kFinishCompleted = 2 };

CallLog& calls();
AnswerScript& loads();
void reset();

class Delegate {
public:
    virtual ~Delegate() = default;
    virtual void unityAdsReady() {}
    virtual void unityAdsDidError(const std::string& message) {}
    virtual void unityAdsDidStart() {}
    virtual void unityAdsDidFinish(int state) {}
};

bool isInitialized();
bool isReady();
void initialize(const std::string& gameId, const std::weak_ptr<Delegate>& delegate);
void setDebugMode(bool on);
void show(ui::ViewController* controller);

// The player's side.
void finish(int state);
void becomeReady();
// The screen of the video playing now, or null.
AdScreen* screen();

} // namespace unity
} // namespace ads
} // namespace host
