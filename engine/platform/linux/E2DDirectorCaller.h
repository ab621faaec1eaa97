#pragma once
// E2DDirectorCaller: the display link on Linux, a frame clock on the main
// thread. While a display link exists, runMainLoop() ticks every `interval`
// refreshes of a 60 Hz display: each tick makes the director's GL view
// current and calls the director's mainLoop. Every startMainLoop and
// setAnimationInterval replaces the link (at most one exists); stopMainLoop
// or destroy (which the GL view's end sends) ends the ticks, and with them
// runMainLoop. A window whose buffer swap waits for vsync paces the
// one-refresh interval itself. One shared instance, created on first
// request. Main thread only.

#include <chrono>
#include <functional>

namespace e2d {

class E2DDirectorCaller {
public:
    // Refreshes per second of the display the interval counts.
    static constexpr int kRefreshRate = 60;

    using Clock = std::chrono::steady_clock;

    static E2DDirectorCaller* sharedDirectorCaller();
    // Stops the shared driver's display link and frees it; the next request
    // makes a new one. Safe from inside a tick: the driver goes when the
    // tick returns.
    static void destroy();
    // Runs the ticks of the shared driver's display link on this thread
    // until no display link remains.
    static void runMainLoop();
    // Called at the end of every tick, whether the director drew a frame or
    // not (its animation may be stopped), unless the tick ended the driver.
    // The host counts ticks and watches for its own reasons to stop there.
    // Null for none.
    static void setTickObserver(std::function<void()> observer);
    // Asked at the start of every tick: when it answers false, the tick runs
    // no frame (the director is not called) and goes on to the observer. A
    // signal that breaks the wait for the next tick asks it too, and the tick
    // comes at once when it answers false. The host stops there for a signal
    // that came between frames. Null: every tick runs its frame.
    static void setFrameGate(std::function<bool()> gate);

    // Replaces the display link with a new one; its first tick comes one
    // period from now.
    void startMainLoop();
    void stopMainLoop();
    // interval = seconds × 60, truncated; then a new display link.
    void setAnimationInterval(double seconds);
    // One tick: the director's GL view made current, then the director's
    // mainLoop (unless the frame gate is closed), then the tick observer. A
    // window that asked to close ends the director first (the driver polls
    // the window's events itself while the director's animation is stopped);
    // a director without a GL view stops the display link (nothing to draw
    // on).
    void doCaller();

    // Display refreshes per frame.
    int getInterval() const { return _interval; }
    void setInterval(int interval) { _interval = interval; }
    bool hasDisplayLink() const { return _hasDisplayLink; }
    // Time between ticks: interval refreshes, at least one.
    Clock::duration getTickPeriod() const;
    // Ticks run since the driver was made.
    unsigned long long getTickCount() const { return _tickCount; }

private:
    E2DDirectorCaller() = default;
    E2DDirectorCaller(const E2DDirectorCaller&) = delete;
    E2DDirectorCaller& operator=(const E2DDirectorCaller&) = delete;

    // Sleeps until the next tick is due, unless the swap paces the frames, or
    // until a signal that closes the frame gate.
    void waitForTick();

    int _interval = 1;
    bool _hasDisplayLink = false;
    Clock::time_point _nextTick;
    bool _swapPacesFrames = false;
    bool _inTick = false;
    bool _destroyRequested = false;
    unsigned long long _tickCount = 0;
};

} // namespace e2d
