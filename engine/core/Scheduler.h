#pragma once
// Scheduler: everything that happens every frame or after some time on the
// main thread. The director owns one and calls update() once a frame with the
// frame's time step. It keeps three kinds of work:
//   - per-frame updates: at most one callback per target, run by signed
//     priority (negative, then 0, then positive; equal priorities in the order
//     they were scheduled);
//   - timers: any number per target, each firing at an interval, optionally
//     after a delay and a limited number of times (Timer below);
//   - posted functions: closures handed over from any thread with
//     postToMainThread(), run once, in posting order, at the end of the next
//     update().
// Targets are not retained: a target must be unscheduled before it dies.
// Updates and timers may be added and removed from inside their own callbacks.
// Main thread only, except postToMainThread (any thread, guarded by a mutex).

#include "engine/core/Ref.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <string>
#include <vector>

namespace e2d {

class Scheduler;
struct UpdateEntry;
struct UpdateHashEntry;
struct TimerHashEntry;

// Time step or elapsed time, in seconds.
using SchedulerCallback = std::function<void(float)>;
using SchedulerSelector = void (Ref::*)(float);

#define E2D_SCHEDULE_SELECTOR(selector) static_cast<e2d::SchedulerSelector>(&selector)

// One scheduled timer. It never fires on the first update after it was
// scheduled; after that, in the repeat-forever mode it fires whenever the time
// accumulated since the last firing reaches the interval (the overshoot is
// dropped). In the limited mode it fires repeat + 1 times in all and then
// cancels itself; a delay makes the first firing wait for the delay instead of
// the interval. Owned by the scheduler's timer list of its target.
class Timer : public Ref {
public:
    // Advances the timer by dt seconds, firing and cancelling it as its mode says.
    void update(float dt);
    // Fires with the time accumulated since the previous firing.
    virtual void trigger() = 0;
    // Unschedules this timer from its scheduler.
    virtual void cancel() = 0;

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }
    float getDelay() const { return _delay; }
    unsigned int getRepeat() const { return _repeat; }
    // Seconds since the last firing; -1 before the first update.
    float getElapsed() const { return _elapsed; }

protected:
    Timer() = default;
    void setupTimerWithInterval(Scheduler* scheduler, float seconds, unsigned int repeat, float delay);

    Scheduler* _scheduler = nullptr; // owner, not retained
    float _elapsed = -1;
    bool _runForever = false;
    bool _useDelay = false;
    uint32_t _timesExecuted = 0;
    uint32_t _repeat = 0; // extra firings after the first
    float _delay = 0;
    float _interval = 0;
};

// A timer that calls a member function of a Ref target.
class TimerTargetSelector : public Timer {
public:
    bool initWithSelector(Scheduler* scheduler, SchedulerSelector selector, Ref* target, float seconds,
                          unsigned int repeat, float delay);
    void trigger() override;
    void cancel() override;
    SchedulerSelector getSelector() const { return _selector; }

private:
    Ref* _target = nullptr; // not retained
    SchedulerSelector _selector = nullptr;
};

// A timer that calls a function object, found again by its key.
class TimerTargetCallback : public Timer {
public:
    bool initWithCallback(Scheduler* scheduler, const SchedulerCallback& callback, void* target,
                          const std::string& key, float seconds, unsigned int repeat, float delay);
    // An empty callback fires silently (it still counts and cancels).
    void trigger() override;
    void cancel() override;
    const SchedulerCallback& getCallback() const { return _callback; }
    const std::string& getKey() const { return _key; }

private:
    void* _target = nullptr; // not retained
    SchedulerCallback _callback;
    std::string _key;
};

class Scheduler : public Ref {
public:
    // The priority of the director's action-manager update: runs before all others.
    static constexpr int SYSTEM_PRIORITY = INT_MIN;
    // A repeat count that never cancels the timer.
    static constexpr unsigned int REPEAT_FOREVER = 0xFFFFFFFE;

    Scheduler();
    // Unschedules everything; posted functions not yet run are dropped.
    ~Scheduler() override;

    // update() multiplies the time step by this factor when it is not 1.
    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float timeScale) { _timeScale = timeScale; }

    // Runs one frame: per-frame updates by priority, then timers, then the
    // posted functions. dt in seconds.
    void update(float dt);

    // Adds a keyed callback timer (interval and delay in seconds), or only
    // changes the interval of the target's callback timer with the same key.
    // `paused` applies only when the target has no timers yet. A null target or
    // an empty key is logged and ignored.
    void schedule(const SchedulerCallback& callback, void* target, float interval, unsigned int repeat,
                  float delay, bool paused, const std::string& key);
    // Adds a selector timer, or only changes the interval of the target's timer
    // with the same selector.
    void schedule(SchedulerSelector selector, Ref* target, float interval, unsigned int repeat, float delay,
                  bool paused);
    // The same, repeating forever with no delay.
    void schedule(SchedulerSelector selector, Ref* target, float interval, bool paused);

    // Registers the target's per-frame update. A target that has one already
    // keeps it (only its paused flag is set) when the priority is unchanged or
    // when this is called during update(); otherwise it is replaced.
    void schedulePerFrame(const SchedulerCallback& callback, void* target, int priority, bool paused);
    // schedulePerFrame with a callback that calls target->update(dt).
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused)
    {
        schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
    }

    void unschedule(const std::string& key, void* target);
    void unschedule(SchedulerSelector selector, Ref* target);
    // During update() the entry is only marked; it is skipped from then on and
    // removed at the end of the frame.
    void unscheduleUpdate(void* target);
    // Removes all timers and the per-frame update of one target.
    void unscheduleAllForTarget(void* target);
    // Removes everything, the system-priority update included.
    void unscheduleAll();
    // Removes every timer of every target (with those targets' updates), then
    // the per-frame updates whose priority is at least `minPriority`.
    void unscheduleAllWithMinPriority(int minPriority);

    bool isScheduled(const std::string& key, void* target) const;
    bool isScheduled(SchedulerSelector selector, Ref* target) const;

    // Pause and resume the target's timers and per-frame update together.
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Queues a function to run on the main thread at the end of the next
    // update(); functions run in the order they were posted. Any thread.
    void postToMainThread(std::function<void()> function);

private:
    TimerHashEntry* findTimerRecord(void* target) const;
    TimerHashEntry* timerRecordForAdding(void* target, bool paused);
    void removeTimerRecord(TimerHashEntry* record);
    void removeTimerAt(TimerHashEntry* record, ssize_t index);
    UpdateHashEntry* findUpdateRecord(void* target) const;
    void addUpdate(UpdateEntry** list, const SchedulerCallback& callback, void* target, int priority,
                   bool paused);
    void removeUpdate(UpdateEntry* entry);

    float _timeScale = 1.0f;
    UpdateEntry* _updatesNegList = nullptr;
    UpdateEntry* _updates0List = nullptr;
    UpdateEntry* _updatesPosList = nullptr;
    UpdateHashEntry* _hashForUpdates = nullptr;
    TimerHashEntry* _hashForTimers = nullptr;
    TimerHashEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    bool _updateHashLocked = false;

    std::vector<std::function<void()>> _functionsToPerform;
    std::mutex _performMutex;
};

} // namespace e2d
