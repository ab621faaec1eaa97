#pragma once
// Timer: a one-shot or repeating timer on the main loop's virtual clock. A
// repeating timer fires every `interval` seconds counted from when it was
// scheduled (a late drive of the loop does not shift later firings); a
// one-shot timer fires once and then is no longer valid. A timer lives while
// it is valid: the loop holds it, so callers may drop their reference.
// Main thread only.

#include "host/runtime/MainLoop.h"

#include <functional>
#include <memory>

namespace host {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Schedules a timer on `loop` (the main loop by default). An interval
    // below 0.0001 s counts as 0.0001 s (as the platform does).
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback,
                                            MainLoop& loop = MainLoop::main());

    ~Timer();

    // Stops the timer for good; a no-op when it is already invalid.
    void invalidate();
    bool isValid() const { return _valid; }
    // Fires now, outside its schedule; a one-shot timer is then invalid.
    void fire();

    double interval() const { return _interval; }
    bool repeats() const { return _repeats; }
    // Virtual time of the next firing.
    double fireDate() const { return _fireDate; }

private:
    Timer(double interval, bool repeats, Callback callback, MainLoop& loop);
    void arm();
    void onDue();

    double _interval;
    bool _repeats;
    Callback _callback;
    MainLoop& _loop;
    bool _valid = true;
    double _fireDate = 0;
    TaskId _pending = 0;
};

} // namespace host
