// The game executable: the director's frame loop on a window, or headless.
// See GameOptions.h for the command line. Exit status: 0 when the loop ran
// (and the screenshot, when asked for, was written), 1 when the view or the
// screenshot failed, 2 for a bad command line.

#include "app/AppDelegate.h"
#include "app/GameOptions.h"
#include "app/Screenshot.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> s_stopRequested{false};

void requestStop(int)
{
    s_stopRequested = true;
}

// Counts the frames and, after the last one (the frame limit, a signal or
// the window closing), writes the screenshot and ends the director. Runs
// after each frame is drawn and before it is presented.
class FrameWatch {
public:
    FrameWatch(const GameOptions& options, e2d::GLViewImpl* view) : _options(options), _view(view) {}

    void onFrameDrawn()
    {
        ++_frames;
        const bool last = (_options.frames > 0 && _frames >= _options.frames) || s_stopRequested ||
                          _view->windowShouldClose();
        if (!last || _ended) {
            return;
        }
        _ended = true;
        if (!_options.screenshot.empty()) {
            e2d::E2DEAGLView* platformView = _view->getPlatformView();
            const e2d::Size size = platformView->getSurfaceSize();
            _screenshotWritten = writeScreenshot(_options.screenshot, platformView->readPixels(),
                                                 static_cast<int>(size.width), static_cast<int>(size.height));
        }
        e2d::Director::getInstance()->end();
    }

    bool succeeded() const { return _options.screenshot.empty() || _screenshotWritten; }

private:
    const GameOptions& _options;
    e2d::GLViewImpl* _view;
    long long _frames = 0;
    bool _ended = false;
    bool _screenshotWritten = false;
};

} // namespace

int main(int argc, char** argv)
{
    GameOptions options;
    std::string error;
    if (!parseGameOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "game: %s\n%s", error.c_str(), gameUsage());
        return 2;
    }
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    AppDelegate app;
    app.initGLContextAttrs();
    // Files first: the director's console takes the writable folder.
    if (!options.root.empty()) {
        e2d::FileUtilsLinux::setDefaultBundleRoot(options.root);
    }
    if (!options.data.empty()) {
        e2d::FileUtils::getInstance()->setWritablePath(options.data);
    }

    const e2d::Rect rect(0, 0, static_cast<float>(options.width), static_cast<float>(options.height));
    e2d::GLViewImpl* view =
        options.headless ? e2d::GLViewImpl::createHeadless("game", rect) : e2d::GLViewImpl::createWithRect("game", rect);
    if (!view) {
        std::fprintf(stderr, "game: cannot open the %s\n", options.headless ? "headless surface" : "window");
        return 1;
    }
    e2d::Director* director = e2d::Director::getInstance();
    director->setOpenGLView(view);
    if (options.stats) {
        director->setDisplayStats(true);
    }

    FrameWatch watch(options, view);
    director->getEventDispatcher()->addCustomEventListener(e2d::Director::EVENT_AFTER_DRAW,
                                                           [&watch](e2d::EventCustom*) { watch.onFrameDrawn(); });
    app.run();
    return watch.succeeded() ? 0 : 1;
}
