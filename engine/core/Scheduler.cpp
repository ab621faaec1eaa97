/*
 * Runs per-frame updates and timed callbacks for arbitrary targets, keyed by their addresses.
 * Per-frame updates live in three linked lists by priority sign, each entry reachable through
 * _hashForUpdates; timers live in a per-target array inside a TimerHashEntry in _hashForTimers.
 * update() runs the updates, then each target's timers, then the removals deferred during the
 * frame, then the functions posted from other threads. While update() walks, _updateHashLocked,
 * _currentTarget and the salvaged flags turn removals into marks or extra references, so what is
 * being walked stays allocated. Only the posted-function queue is guarded by a mutex.
 */
#include "engine/core/Scheduler.h"

#include "engine/core/Log.h"
#include "engine/core/geArray.h"

#include <uthash.h>
#include <utlist.h>

namespace e2d {

// One target's per-frame update, linked into the list of its priority sign.
// The lists are doubly linked with the head's prev pointing at the tail.
struct UpdateEntry {
    UpdateEntry* prev = nullptr;
    UpdateEntry* next = nullptr;
    SchedulerCallback callback;
    void* target = nullptr; // not retained
    int priority = 0;
    bool paused = false;
    bool markedForDeletion = false; // removed at the end of update()
};

// Finds a target's update entry; keyed by the target's address.
struct UpdateHashEntry {
    // Lets removeUpdate unlink the entry without working out again which priority list holds it.
    UpdateEntry** list = nullptr; // the list that holds the entry
    UpdateEntry* entry = nullptr;
    void* target = nullptr;
    UT_hash_handle hh;
};

// One target's timers; keyed by the target's address, iterated in the order
// the targets were added.
struct TimerHashEntry {
    // schedule() drops each timer's creation reference right after appending it, so the timer
    // lives as long as this array keeps it.
    geArray* timers = nullptr;
    void* target = nullptr; // not retained
    int timerIndex = 0; // the timer being run during update()
    Timer* currentTimer = nullptr;
    bool currentTimerSalvaged = false; // removed while running; we hold a reference
    bool paused = false;
    UT_hash_handle hh;
};

namespace {

constexpr ssize_t kTimersPerTarget = 10;
constexpr size_t kPostedReserve = 30;

} // namespace

// ---------------------------------------------------------------------------
// Timers

void Timer::setupTimerWithInterval(Scheduler* scheduler, float seconds, unsigned int repeat, float delay)
{
    _scheduler = scheduler;
    // -1 marks a timer that has not started yet; its first update() only resets the clock.
    _elapsed = -1;
    _interval = seconds;
    _delay = delay;
    _useDelay = delay > 0.0f;
    _repeat = repeat;
    _runForever = repeat == Scheduler::REPEAT_FOREVER;
    _timesExecuted = 0;
}

void Timer::update(float dt)
{
    // The first update only starts the clock.
    if (_elapsed == -1) {
        _elapsed = 0;
        _timesExecuted = 0;
        return;
    }
    _elapsed += dt;

    // Repeating forever with no delay never cancels; resetting to 0 drops the overshoot, so with
    // interval 1 an elapsed of 1.2 loses its 0.2.
    if (_runForever && !_useDelay) {
        if (_elapsed >= _interval) {
            trigger();
            _elapsed = 0;
        }
        return;
    }

    if (_useDelay) {
        // The delay phase counts as the first execution, after which the timer switches to its
        // interval.
        if (_elapsed >= _delay) {
            trigger();
            _elapsed -= _delay; // the overshoot counts towards the next interval
            _timesExecuted += 1;
            _useDelay = false;
        }
    } else if (_elapsed >= _interval) {
        trigger();
        _elapsed = 0;
        _timesExecuted += 1;
    }

    // The count is compared with >, so a timer with repeat 2 triggers three times: after the third
    // trigger _timesExecuted is 3 and cancel() removes it.
    if (!_runForever && _timesExecuted > _repeat) {
        cancel();
    }
}

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, SchedulerSelector selector, Ref* target,
                                           float seconds, unsigned int repeat, float delay)
{
    _target = target;
    _selector = selector;
    setupTimerWithInterval(scheduler, seconds, repeat, delay);
    return true;
}

void TimerTargetSelector::trigger()
{
    // The selector receives the time accumulated since the last trigger, not the frame's dt.
    if (_target && _selector) {
        (_target->*_selector)(_elapsed);
    }
}

void TimerTargetSelector::cancel()
{
    // Goes through the scheduler so that, when called from inside update(), removeTimerAt takes an
    // extra reference and this timer survives until its update returns.
    _scheduler->unschedule(_selector, _target);
}

bool TimerTargetCallback::initWithCallback(Scheduler* scheduler, const SchedulerCallback& callback, void* target,
                                           const std::string& key, float seconds, unsigned int repeat, float delay)
{
    _target = target;
    _callback = callback;
    _key = key;
    setupTimerWithInterval(scheduler, seconds, repeat, delay);
    return true;
}

void TimerTargetCallback::trigger()
{
    if (_callback) {
        _callback(_elapsed);
    }
}

void TimerTargetCallback::cancel()
{
    _scheduler->unschedule(_key, _target);
}

// ---------------------------------------------------------------------------
// Scheduler

Scheduler::Scheduler()
{
    _functionsToPerform.reserve(kPostedReserve);
}

Scheduler::~Scheduler()
{
    // Timers go for every target; per-frame updates go only if their priority is at least
    // SYSTEM_PRIORITY.
    unscheduleAll();
}

void Scheduler::update(float dt)
{
    // While set, unscheduleUpdate only marks entries and schedulePerFrame cannot move an entry to
    // another list.
    _updateHashLocked = true;
    if (_timeScale != 1.0f) {
        // Every update and timer in this frame sees the scaled dt.
        dt *= _timeScale;
    }

    // Per-frame updates by priority. Entries are only marked for deletion
    // while the walk runs, so the successor taken before each call stays valid;
    // an entry added during the walk runs now only if it lands after it.
    for (UpdateEntry** list : {&_updatesNegList, &_updates0List, &_updatesPosList}) {
        for (UpdateEntry *entry = *list, *next = nullptr; entry; entry = next) {
            next = entry->next;
            if (!entry->paused && !entry->markedForDeletion) {
                entry->callback(dt);
            }
        }
    }

    // Timers, target by target in the order the targets were added.
    for (TimerHashEntry* record = _hashForTimers; record;) {
        // Marks this record as the one being walked, so emptying it defers its removal to the end
        // of this iteration.
        _currentTarget = record;
        _currentTargetSalvaged = false;
        if (!record->paused) {
            // Removals adjust timerIndex, so the walk neither skips nor repeats.
            for (record->timerIndex = 0; record->timerIndex < record->timers->num; ++record->timerIndex) {
                record->currentTimer = static_cast<Timer*>(record->timers->arr[record->timerIndex]);
                record->currentTimerSalvaged = false;
                // The timer may cancel itself or others here; removeTimerAt then retains this one
                // and shifts timerIndex.
                record->currentTimer->update(dt);
                if (record->currentTimerSalvaged) {
                    // It was unscheduled during its own update; drop our hold.
                    record->currentTimer->release();
                }
                record->currentTimer = nullptr;
            }
        }
        // Taken after the timers ran: they may have removed later records.
        record = static_cast<TimerHashEntry*>(record->hh.next);
        // A record emptied during its walk is freed here; if timers were added back in the
        // meantime, it stays.
        if (_currentTargetSalvaged && _currentTarget->timers->num == 0) {
            removeTimerRecord(_currentTarget);
        }
    }

    // Deferred removals of the updates unscheduled during this frame.
    for (UpdateEntry** list : {&_updatesNegList, &_updates0List, &_updatesPosList}) {
        for (UpdateEntry *entry = *list, *next = nullptr; entry; entry = next) {
            next = entry->next;
            if (entry->markedForDeletion) {
                // _updateHashLocked is still true, but removeUpdate unlinks directly; next was
                // read before the entry is freed.
                removeUpdate(entry);
            }
        }
    }

    _updateHashLocked = false;
    _currentTarget = nullptr;

    // Posted functions: move the list out under the lock, run them without it,
    // so a function may post again (it then runs at the next update).
    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        if (_functionsToPerform.empty()) {
            return;
        }
        // The swap leaves the queue empty and the local holding the functions; reserve restores
        // the queue's capacity.
        functions.swap(_functionsToPerform);
        _functionsToPerform.reserve(kPostedReserve);
    }
    for (const auto& function : functions) {
        // Another thread may post while these run; its function waits for the next update.
        function();
    }
}

void Scheduler::postToMainThread(std::function<void()> function)
{
    // Touches only the queue, under _performMutex, so it may run on another thread while update()
    // runs.
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(std::move(function));
}

// --- timers -----------------------------------------------------------------

TimerHashEntry* Scheduler::findTimerRecord(void* target) const
{
    TimerHashEntry* record = nullptr;
    // uthash keys records by the pointer value, so the macro takes the address of target.
    HASH_FIND_PTR(_hashForTimers, &target, record);
    return record;
}

TimerHashEntry* Scheduler::timerRecordForAdding(void* target, bool paused)
{
    TimerHashEntry* record = findTimerRecord(target);
    if (!record) {
        record = new TimerHashEntry();
        record->timers = geArrayNew(kTimersPerTarget);
        record->target = target;
        record->paused = paused; // an existing record keeps its own flag
        HASH_ADD_PTR(_hashForTimers, target, record);
    }
    return record;
}

void Scheduler::removeTimerRecord(TimerHashEntry* record)
{
    geArrayFree(record->timers);
    HASH_DEL(_hashForTimers, record);
    delete record;
}

void Scheduler::removeTimerAt(TimerHashEntry* record, ssize_t index)
{
    auto* timer = static_cast<Timer*>(record->timers->arr[index]);
    // Only the first removal of the running timer takes the extra reference; currentTimerSalvaged
    // prevents a second retain.
    if (timer == record->currentTimer && !record->currentTimerSalvaged) {
        // Keep the running timer alive until its update returns.
        timer->retain();
        record->currentTimerSalvaged = true;
    }
    geArrayRemoveObjectAtIndex(record->timers, index, true);
    // Keeps the walk in step: walking at index 2 and removing index 1 leaves timerIndex 1, and the
    // loop's ++ makes it 2, the timer that was at 3; removing index 2 itself does the same, so the
    // next timer is not skipped.
    if (record->timerIndex >= index) {
        record->timerIndex--;
    }
    if (record->timers->num == 0) {
        // _currentTarget is set only during the timer walk of update(), so outside it the record
        // goes at once.
        if (_currentTarget == record) {
            _currentTargetSalvaged = true; // removed once its walk is over
        } else {
            removeTimerRecord(record);
        }
    }
}

namespace {

// The index of the target's first timer of kind TimerKind matching `matches`,
// or E2D_INVALID_INDEX.
template <class TimerKind, class Predicate>
ssize_t findTimer(const TimerHashEntry* record, Predicate matches)
{
    // A null record, from a target with no timers, matches nothing.
    if (!record) {
        return E2D_INVALID_INDEX;
    }
    for (ssize_t i = 0; i < record->timers->num; ++i) {
        // Callback and selector timers share one array; dynamic_cast skips the other kind.
        auto* timer = dynamic_cast<TimerKind*>(record->timers->arr[i]);
        if (timer && matches(timer)) {
            return i;
        }
    }
    return E2D_INVALID_INDEX;
}

ssize_t findCallbackTimer(const TimerHashEntry* record, const std::string& key)
{
    return findTimer<TimerTargetCallback>(record, [&key](TimerTargetCallback* t) { return t->getKey() == key; });
}

ssize_t findSelectorTimer(const TimerHashEntry* record, SchedulerSelector selector)
{
    return findTimer<TimerTargetSelector>(record,
                                          [selector](TimerTargetSelector* t) { return t->getSelector() == selector; });
}

} // namespace

void Scheduler::schedule(const SchedulerCallback& callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key)
{
    // The key is what identifies a callback timer for unschedule and isScheduled.
    if (!target || key.empty()) {
        log("Scheduler::schedule: a callback timer needs a target and a key (key \"%s\")", key.c_str());
        return;
    }
    TimerHashEntry* record = timerRecordForAdding(target, paused);
    ssize_t existing = findCallbackTimer(record, key);
    // Rescheduling an existing key only changes its interval; the callback, repeat, delay and
    // paused flag stay as they were.
    if (existing != E2D_INVALID_INDEX) {
        static_cast<Timer*>(record->timers->arr[existing])->setInterval(interval);
        return;
    }
    auto* timer = new TimerTargetCallback();
    timer->initWithCallback(this, callback, target, key, interval, repeat, delay);
    geArrayAppendObjectWithResize(record->timers, timer);
    timer->release();
}

void Scheduler::schedule(SchedulerSelector selector, Ref* target, float interval, unsigned int repeat, float delay,
                         bool paused)
{
    if (!target || !selector) {
        log("Scheduler::schedule: a selector timer needs a target and a selector");
        return;
    }
    // A target's record is shared by both timer kinds, so an existing record's paused flag wins
    // over this one.
    TimerHashEntry* record = timerRecordForAdding(target, paused);
    ssize_t existing = findSelectorTimer(record, selector);
    if (existing != E2D_INVALID_INDEX) {
        static_cast<Timer*>(record->timers->arr[existing])->setInterval(interval);
        return;
    }
    auto* timer = new TimerTargetSelector();
    timer->initWithSelector(this, selector, target, interval, repeat, delay);
    geArrayAppendObjectWithResize(record->timers, timer);
    timer->release();
}

void Scheduler::schedule(SchedulerSelector selector, Ref* target, float interval, bool paused)
{
    schedule(selector, target, interval, REPEAT_FOREVER, 0.0f, paused);
}

void Scheduler::unschedule(const std::string& key, void* target)
{
    if (!target || key.empty()) {
        return;
    }
    TimerHashEntry* record = findTimerRecord(target);
    ssize_t index = findCallbackTimer(record, key);
    if (index != E2D_INVALID_INDEX) {
        removeTimerAt(record, index);
    }
}

void Scheduler::unschedule(SchedulerSelector selector, Ref* target)
{
    if (!target || !selector) {
        return;
    }
    TimerHashEntry* record = findTimerRecord(target);
    ssize_t index = findSelectorTimer(record, selector);
    if (index != E2D_INVALID_INDEX) {
        removeTimerAt(record, index);
    }
}

bool Scheduler::isScheduled(const std::string& key, void* target) const
{
    return target && !key.empty() && findCallbackTimer(findTimerRecord(target), key) != E2D_INVALID_INDEX;
}

bool Scheduler::isScheduled(SchedulerSelector selector, Ref* target) const
{
    return target && selector && findSelectorTimer(findTimerRecord(target), selector) != E2D_INVALID_INDEX;
}

// --- per-frame updates ----------------------------------------------------------

UpdateHashEntry* Scheduler::findUpdateRecord(void* target) const
{
    UpdateHashEntry* record = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, record);
    return record;
}

void Scheduler::schedulePerFrame(const SchedulerCallback& callback, void* target, int priority, bool paused)
{
    if (!target) {
        log("Scheduler::schedulePerFrame: a per-frame update needs a target");
        return;
    }
    if (UpdateHashEntry* record = findUpdateRecord(target)) {
        // The entry's own priority decides whether it must move; a new
        // priority cannot take effect while the lists are being walked.
        if (record->entry->priority == priority || _updateHashLocked) {
            // Reusing the entry keeps its old callback, and clearing markedForDeletion revives an
            // entry unscheduled earlier in this frame.
            record->entry->markedForDeletion = false;
            record->entry->paused = paused;
            return;
        }
        // Not locked here, so the old entry and record are removed at once and the hash holds no
        // record for target before addUpdate adds one.
        unscheduleUpdate(target);
    }

    // The sign picks the list; update() runs the negative, then the zero, then the positive list,
    // each sorted ascending.
    if (priority == 0) {
        addUpdate(&_updates0List, callback, target, priority, paused);
    } else if (priority < 0) {
        addUpdate(&_updatesNegList, callback, target, priority, paused);
    } else {
        addUpdate(&_updatesPosList, callback, target, priority, paused);
    }
}

void Scheduler::addUpdate(UpdateEntry** list, const SchedulerCallback& callback, void* target, int priority,
                          bool paused)
{
    auto* entry = new UpdateEntry();
    entry->callback = callback;
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;

    // Before the first entry of a strictly greater priority, so equal
    // priorities keep the order in which they were scheduled.
    UpdateEntry* before = *list;
    // Example: with priorities 1, 3, 3, 5, a new 3 stops at the 5 and goes before it, after both
    // existing 3s.
    while (before && before->priority <= priority) {
        before = before->next;
    }
    if (before) {
        DL_PREPEND_ELEM(*list, before, entry);
    } else {
        DL_APPEND(*list, entry);
    }

    auto* record = new UpdateHashEntry();
    record->list = list;
    record->entry = entry;
    record->target = target;
    HASH_ADD_PTR(_hashForUpdates, target, record);
}

void Scheduler::removeUpdate(UpdateEntry* entry)
{
    UpdateHashEntry* record = findUpdateRecord(entry->target);
    if (!record) {
        return;
    }
    DL_DELETE(*record->list, record->entry);
    delete record->entry;
    HASH_DEL(_hashForUpdates, record);
    delete record;
}

void Scheduler::unscheduleUpdate(void* target)
{
    if (!target) {
        return;
    }
    UpdateHashEntry* record = findUpdateRecord(target);
    if (!record) {
        return;
    }
    // During update() the entry is only marked; the final pass of update() removes it.
    if (_updateHashLocked) {
        record->entry->markedForDeletion = true;
    } else {
        removeUpdate(record->entry);
    }
}

// --- bulk removal, pausing ------------------------------------------------------

void Scheduler::unscheduleAllForTarget(void* target)
{
    if (!target) {
        return;
    }
    if (TimerHashEntry* record = findTimerRecord(target)) {
        // Salvages the running timer as removeTimerAt does, since all of the target's timers go at
        // once.
        if (record->currentTimer && !record->currentTimerSalvaged) {
            record->currentTimer->retain();
            record->currentTimerSalvaged = true;
        }
        geArrayRemoveAllObjects(record->timers);
        // A record being walked is emptied but kept; update() frees it after the walk.
        if (_currentTarget == record) {
            _currentTargetSalvaged = true;
        } else {
            removeTimerRecord(record);
        }
    }
    // The target's per-frame update goes too, deferred if update() is running.
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll()
{
    unscheduleAllWithMinPriority(SYSTEM_PRIORITY);
}

void Scheduler::unscheduleAllWithMinPriority(int minPriority)
{
    for (TimerHashEntry *record = _hashForTimers, *next = nullptr; record; record = next) {
        // Taken first, because unscheduleAllForTarget frees the record unless it is being walked.
        next = static_cast<TimerHashEntry*>(record->hh.next);
        unscheduleAllForTarget(record->target);
    }

    auto unscheduleFrom = [this, minPriority](UpdateEntry* list) {
        for (UpdateEntry *entry = list, *next = nullptr; entry; entry = next) {
            next = entry->next;
            // Entries below minPriority are kept; the timers above were removed whatever
            // minPriority is.
            if (entry->priority >= minPriority) {
                unscheduleUpdate(entry->target);
            }
        }
    };
    // The negative list holds only priorities below 0, so it is scanned only when minPriority is
    // negative; with 0, only the zero and positive lists are scanned.
    if (minPriority < 0) {
        unscheduleFrom(_updatesNegList);
    }
    if (minPriority <= 0) {
        unscheduleFrom(_updates0List);
    }
    unscheduleFrom(_updatesPosList);
}

void Scheduler::pauseTarget(void* target)
{
    if (TimerHashEntry* record = findTimerRecord(target)) {
        // Only existing records change; a target with none stays unpaused, and a later schedule
        // call sets its own paused flag.
        record->paused = true;
    }
    if (UpdateHashEntry* record = findUpdateRecord(target)) {
        record->entry->paused = true;
    }
}

void Scheduler::resumeTarget(void* target)
{
    if (TimerHashEntry* record = findTimerRecord(target)) {
        record->paused = false;
    }
    if (UpdateHashEntry* record = findUpdateRecord(target)) {
        record->entry->paused = false;
    }
}

bool Scheduler::isTargetPaused(void* target) const
{
    // When the target has both, the timer record's flag is the answer.
    if (TimerHashEntry* record = findTimerRecord(target)) {
        return record->paused;
    }
    if (UpdateHashEntry* record = findUpdateRecord(target)) {
        return record->entry->paused;
    }
    return false;
}

} // namespace e2d
