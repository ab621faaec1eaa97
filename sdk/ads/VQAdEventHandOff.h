#pragma once
// VQAdEventHandOff: brings adapter events to the main loop in the order they
// arrive. Network clients call back on threads of their own or on the main
// loop; an event reported on the main loop is handled at once (after any
// that other threads reported earlier and that still wait), one reported
// elsewhere waits for the next drive of the main loop. So the SDK's state is
// only ever touched on the main loop, and never out of order.
// Any thread.

#include <deque>
#include <functional>
#include <mutex>

class VQAdEventHandOff {
public:
    using Handler = std::function<void()>;

    VQAdEventHandOff() = default;
    VQAdEventHandOff(const VQAdEventHandOff&) = delete;
    VQAdEventHandOff& operator=(const VQAdEventHandOff&) = delete;
    ~VQAdEventHandOff();

    void deliver(Handler handler);
    // Forgets the events still waiting.
    void clear();

private:
    // Runs the waiting events, oldest first. Main loop.
    void drain();

    std::mutex _mutex;
    std::deque<Handler> _waiting;
};
