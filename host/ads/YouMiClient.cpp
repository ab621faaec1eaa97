/*
 * Keeps the YouMi video's pending completions in one Playing record that is never deleted; play()
 * fills it, and finishPlaying() or reset() empties it. The two completions sit under a mutex,
 * while the screen is used from the main thread only. finishPlaying() moves the completions out
 * under the lock and calls them after releasing it, so a completion can call play() again without
 * blocking on the mutex. checkVideoAvailable() takes one scripted answer per call and turns it
 * into the noVideo flag.
 */
#include "host/ads/YouMiClient.h"

#include "host/runtime/NotificationCenter.h"

namespace host {
namespace ads {
namespace youmi {

const char* const kVideoClass = "YouMiVideo";
const char* const kDownloadFailedNotification = "YouMiVideoDownloadFailedNotification";
const char* const kWillPlayNotification = "YouMiVideoWillPlayNotification";

namespace {

NetworkState& network()
{
    static NetworkState* n = new NetworkState();
    return *n;
}

// The completions of the video playing now.
struct Playing {
    std::mutex mutex;
    std::function<void()> finished;
    std::function<void(bool)> validView;
    ShownScreen screen; // main thread
};

Playing& playing()
{
    static Playing* p = new Playing();
    return *p;
}

} // namespace

CallLog& calls()
{
    return network().calls;
}

AnswerScript& loads()
{
    return network().loads;
}

void reset()
{
    network().reset();
    Playing& p = playing();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.finished = nullptr;
    p.validView = nullptr;
    p.screen.takeDown();
}

void setup(const std::string& appId, const std::string& appKey, bool cacheVideos)
{
    calls().record(callLine("setup", {{"appId", appId}, {"appKey", appKey}, {"cache", cacheVideos ? "1" : "0"}}));
}

void setAllowDownloadOverCellular(bool allow)
{
    calls().record(callLine("allowCellular", {{"allow", allow ? "1" : "0"}}));
}

void checkVideoAvailable(std::function<void(bool noVideo)> completion)
{
    calls().record("checkVideoAvailable");
    Answer answer = loads().next();
    // A Never answer, or a null completion, drops the answer, but the script has still moved on by
    // one.
    if (answer.outcome == Answer::Outcome::Never || !completion) {
        return;
    }
    // Fail means noVideo is true; any other outcome that gets this far means a video is there.
    bool noVideo = answer.outcome == Answer::Outcome::Fail;
    // A zero or negative delay answers at once on the calling thread.
    if (answer.delay <= 0) {
        completion(noVideo);
        return;
    }
    // The completion and flag are captured by value, so the delayed call does not depend on this
    // frame.
    MainLoop::main().postAfter(answer.delay, [completion, noVideo] { completion(noVideo); });
}

void play(ui::ViewController* controller, std::function<void()> finished, std::function<void(bool valid)> validView)
{
    calls().record("play");
    {
        Playing& p = playing();
        std::lock_guard<std::mutex> lock(p.mutex);
        // A second play() before the first finishes replaces the earlier completions, which are
        // then never called.
        p.finished = std::move(finished);
        p.validView = std::move(validView);
    }
    playing().screen.hold(AdScreen::present(controller, kYouMiLook, AdScreen::Kind::Video,
                                            [](double watched) { finishPlaying(watched >= 1.0); }));
    // The will-play notification is posted after the screen is held.
    NotificationCenter::defaultCenter().post(kWillPlayNotification);
}

AdScreen* screen()
{
    return playing().screen.get();
}

void finishPlaying(bool valid)
{
    // The screen is taken down outside the lock because only the completions are guarded by it.
    playing().screen.takeDown();
    std::function<void()> finished;
    std::function<void(bool)> validView;
    {
        Playing& p = playing();
        std::lock_guard<std::mutex> lock(p.mutex);
        finished = std::move(p.finished);
        validView = std::move(p.validView);
    }
    if (validView) {
        // validView runs before finished, and either one may be empty.
        validView(valid);
    }
    if (finished) {
        finished();
    }
}

void failDownload()
{
    // Only posts the notification; it changes no play state.
    NotificationCenter::defaultCenter().post(kDownloadFailedNotification);
}

} // namespace youmi
} // namespace ads
} // namespace host
