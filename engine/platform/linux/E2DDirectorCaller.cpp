#include "engine/platform/linux/E2DDirectorCaller.h"

#include "engine/core/Log.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <type_traits>

namespace e2d {

namespace {

E2DDirectorCaller* s_sharedCaller = nullptr;
std::function<void()> s_tickObserver;
std::function<bool()> s_frameGate;

bool frameGateOpen()
{
    return !s_frameGate || s_frameGate();
}

// Sleeps until `until` on the steady clock; a signal ends the sleep early
// when it closed the frame gate.
void sleepUntil(E2DDirectorCaller::Clock::time_point until)
{
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    timespec deadline = {};
    deadline.tv_sec = static_cast<time_t>(sinceEpoch / 1000000000);
    deadline.tv_nsec = static_cast<long>(sinceEpoch % 1000000000);
    static_assert(std::is_same_v<E2DDirectorCaller::Clock, std::chrono::steady_clock>,
                  "the steady clock is CLOCK_MONOTONIC");
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        if (!frameGateOpen()) {
            return;
        }
    }
}

} // namespace

E2DDirectorCaller* E2DDirectorCaller::sharedDirectorCaller()
{
    if (!s_sharedCaller) {
        s_sharedCaller = new E2DDirectorCaller();
    }
    return s_sharedCaller;
}

void E2DDirectorCaller::destroy()
{
    E2DDirectorCaller* caller = s_sharedCaller;
    if (!caller) {
        return;
    }
    caller->stopMainLoop();
    s_sharedCaller = nullptr;
    if (caller->_inTick) {
        caller->_destroyRequested = true; // deleted when the tick returns
    } else {
        delete caller;
    }
}

void E2DDirectorCaller::runMainLoop()
{
    while (s_sharedCaller && s_sharedCaller->_hasDisplayLink) {
        E2DDirectorCaller* caller = s_sharedCaller;
        caller->waitForTick();
        caller->doCaller();
    }
}

void E2DDirectorCaller::setTickObserver(std::function<void()> observer)
{
    s_tickObserver = std::move(observer);
}

void E2DDirectorCaller::setFrameGate(std::function<bool()> gate)
{
    s_frameGate = std::move(gate);
}

E2DDirectorCaller::Clock::duration E2DDirectorCaller::getTickPeriod() const
{
    const int refreshes = std::max(1, _interval);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(refreshes) / kRefreshRate);
}

void E2DDirectorCaller::startMainLoop()
{
    stopMainLoop();
    _hasDisplayLink = true;
    _nextTick = Clock::now() + getTickPeriod();
}

void E2DDirectorCaller::stopMainLoop()
{
    _hasDisplayLink = false;
}

void E2DDirectorCaller::setAnimationInterval(double seconds)
{
    stopMainLoop();
    _interval = static_cast<int>(seconds * kRefreshRate);
    _hasDisplayLink = true;
    _nextTick = Clock::now() + getTickPeriod();
}

void E2DDirectorCaller::waitForTick()
{
    const Clock::time_point now = Clock::now();
    if (_swapPacesFrames && _interval <= 1) {
        _nextTick = now;
        return;
    }
    if (_nextTick > now) {
        sleepUntil(_nextTick);
    }
    // Like a display link, skip the refreshes that were missed rather than
    // catching up with a burst of ticks.
    const Clock::duration period = getTickPeriod();
    const Clock::time_point after = Clock::now();
    _nextTick += period;
    if (_nextTick <= after) {
        const auto missed = (after - _nextTick) / period + 1;
        _nextTick += missed * period;
    }
}

void E2DDirectorCaller::doCaller()
{
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    if (!view) {
        log("E2DDirectorCaller: the director has no GL view; the display link stops");
        stopMainLoop();
        return;
    }
    _inTick = true;
    ++_tickCount;
    if (frameGateOpen()) {
        auto* impl = dynamic_cast<GLViewImpl*>(view);
        if (impl) {
            impl->makeCurrent();
        }
        _swapPacesFrames = impl && impl->swapPacesFrames();
        // A director whose animation is stopped polls no events in its
        // frames: the driver does, so the window can still be closed.
        auto* displayLink = dynamic_cast<DisplayLinkDirector*>(director);
        if (displayLink && displayLink->isInvalid()) {
            view->pollInputEvents();
        }
        if (view->windowShouldClose()) {
            director->end();
        }
        // May purge the director, end the view and destroy this driver.
        director->mainLoop();
    }
    if (!_destroyRequested && s_tickObserver) {
        s_tickObserver(); // may end the director, and this driver, too
    }
    _inTick = false;
    if (_destroyRequested) {
        delete this;
    }
}

} // namespace e2d
