#pragma once
// The stand-in of the "YouMi" network's client library, used through
// class-level operations: set up once with an app id, an app key and a
// cache-videos switch; allow downloads over a cellular connection; answer,
// through a completion, whether a video can be played (its flag set means
// none can); play from a view controller, calling one completion when
// playback finishes and another with whether the view counts. It posts two
// notifications on the process's notification centre: a video download
// failed, a video is about to play.
//
// Playing puts the network's video screen over the controller's view
// (AdScreen): played to its end it finishes with a valid view, ended early by
// its close control without one.
// Each availability question takes the network's next scripted answer
// (loads()): success means a video is there. An answer without a delay
// comes at once on the asking thread; a delayed one on the main loop.
// Any thread (the availability question); the rest on the main thread.

#include "host/ads/AdScreen.h"
#include "host/ads/FakeClient.h"

#include <functional>
#include <string>

namespace host {
namespace ui {
class ViewController;
}

namespace ads {
namespace youmi {

extern const char* const kVideoClass;
extern const char* const kDownloadFailedNotification;
extern const char* const kWillPlayNotification;

CallLog& calls();
AnswerScript& loads();
void reset();

void setup(const std::string& appId, const std::string& appKey, bool cacheVideos);
void setAllowDownloadOverCellular(bool allow);
// `completion(noVideo)`.
void checkVideoAvailable(std::function<void(bool noVideo)> completion);
void play(ui::ViewController* controller, std::function<void()> finished, std::function<void(bool valid)> validView);

// The player's side: the video ends (the view counts or not); a download fails.
void finishPlaying(bool valid);
void failDownload();
// The screen of the video playing now, or null.
AdScreen* screen();

} // namespace youmi
} // namespace ads
} // namespace host
