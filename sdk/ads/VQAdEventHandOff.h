#pragma once
// VQAdEventHandOff: brings adapter events to the main loop in the order they
// arrive. Network clients call back on threads of their own or on the main
// loop; an event reported on the main loop is handled at once (after any
// that other threads reported earlier and that still wait), one reported
// elsewhere waits for the next drive of the main loop. So the SDK's state is
// only ever touched on the main loop, and never out of order.
//
// An event reported on the main loop while the hand-off is held (a Hold is
// alive: the manager is asking an adapter to load, or an event is being
// handled) waits for the next frame instead: an adapter that fails inside
// its own load, and a handler that loads again, never call back into a
// manager that is still on the stack, so a run of failures can neither
// recurse nor hold a frame.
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

    // Keeps main-loop events for the next frame while alive. Main loop.
    class Hold {
    public:
        explicit Hold(VQAdEventHandOff& handOff) : _handOff(handOff) { ++_handOff._holds; }
        ~Hold() { --_handOff._holds; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        VQAdEventHandOff& _handOff;
    };

    void deliver(Handler handler);
    // Forgets the events still waiting.
    void clear();

private:
    // Runs the events waiting now, oldest first; those that arrive meanwhile
    // wait for their own drain. Main loop.
    void drain();

    std::mutex _mutex;
    std::deque<Handler> _waiting;
    bool _drainPosted = false; // one drain waits for all the events waiting
    int _holds = 0;            // main loop only
};
