/*
 * Waiting tasks sit in a map ordered by (due time, sequence), with a second map from id to that
 * key so that cancel needs no scan. Next-drive tasks wait in a separate vector and join the map at
 * the current time when beginDrive runs. Every drive (runPending, advance, runUntil) starts with
 * beginDrive. It then repeatedly takes the earliest due task under the mutex and runs it with the
 * mutex released, until nothing is due by its limit. Posting notifies the condition variable that
 * runUntil waits on.
 */
#include "host/runtime/MainLoop.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace host {

namespace {

bool isProcessFirstThread()
{
    // On Linux the thread id equals the process id only for the process's first thread.
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

} // namespace

MainLoop& MainLoop::main()
{
    static MainLoop* loop = new MainLoop(); // lives as long as the process
    return *loop;
}

void MainLoop::bindToCurrentThread()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _bound = true;
    _mainThread = std::this_thread::get_id();
}

bool MainLoop::isMainThread() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _bound ? _mainThread == std::this_thread::get_id() : isProcessFirstThread();
}

TaskId MainLoop::post(Task task, const void* owner)
{
    return postAfter(0, std::move(task), owner);
}

TaskId MainLoop::postAfter(double seconds, Task task, const void* owner)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // A task posted for "now" while the clock stands still must still run
    // after the ones already waiting for now: the sequence keeps that order.
    double due = _now + (seconds > 0 ? seconds : 0);
    uint64_t sequence = ++_sequence;
    auto key = std::make_pair(due, sequence);
    _tasks.emplace(key, Entry{sequence, owner, std::move(task)});
    _keys.emplace(sequence, key);
    _posted.notify_all();
    return sequence;
}

TaskId MainLoop::postNextDrive(Task task, const void* owner)
{
    std::lock_guard<std::mutex> lock(_mutex);
    uint64_t sequence = ++_sequence;
    // The task goes into the vector rather than the map, so the drive already running cannot see
    // it until the next beginDrive.
    _nextDrive.push_back(Entry{sequence, owner, std::move(task)});
    _posted.notify_all();
    return sequence;
}

void MainLoop::beginDrive()
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (Entry& entry : _nextDrive) {
        // Each task is keyed at the current time by its own id, so it sorts by posting order among
        // the tasks already due now.
        auto key = std::make_pair(_now, entry.id);
        _keys.emplace(entry.id, key);
        _tasks.emplace(key, std::move(entry));
    }
    _nextDrive.clear();
}

bool MainLoop::cancel(TaskId id)
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _keys.find(id);
    if (found == _keys.end()) {
        // Next-drive tasks are not in _keys, so a miss searches the vector.
        for (auto it = _nextDrive.begin(); it != _nextDrive.end(); ++it) {
            if (it->id == id) {
                _nextDrive.erase(it);
                return true;
            }
        }
        return false;
    }
    _tasks.erase(found->second);
    _keys.erase(found);
    return true;
}

size_t MainLoop::cancelAll(const void* owner)
{
    std::lock_guard<std::mutex> lock(_mutex);
    size_t removed = 0;
    for (auto it = _tasks.begin(); it != _tasks.end();) {
        // A null owner matches nothing. Tasks posted with the default owner are never removed
        // here.
        if (owner && it->second.owner == owner) {
            _keys.erase(it->second.id);
            it = _tasks.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    for (auto it = _nextDrive.begin(); it != _nextDrive.end();) {
        if (owner && it->owner == owner) {
            it = _nextDrive.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

size_t MainLoop::pendingCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _tasks.size() + _nextDrive.size();
}

bool MainLoop::nextDueTime(double* when) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_nextDrive.empty()) {
        *when = _now;
        return true;
    }
    if (_tasks.empty()) {
        return false;
    }
    *when = _tasks.begin()->first.first;
    return true;
}

double MainLoop::now() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _now;
}

bool MainLoop::runOne(double limit)
{
    Task task;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_tasks.empty() || _tasks.begin()->first.first > limit) {
            return false;
        }
        auto first = _tasks.begin();
        // The clock only moves forward. For example, advance(1) from 0 with tasks at 0.3 and 0.7
        // sets _now to 0.3, then 0.7, and advance then sets it to 1.0.
        if (first->first.first > _now) {
            _now = first->first.first;
        }
        task = std::move(first->second.task);
        _keys.erase(first->second.id);
        _tasks.erase(first);
    }
    // Run outside the lock: the task may post, cancel or read the clock.
    if (task) {
        task();
    }
    return true;
}

size_t MainLoop::runPending()
{
    beginDrive();
    size_t ran = 0;
    // A task posted for now during this loop is due at _now, so it runs in the same call.
    while (runOne(now())) {
        ++ran;
    }
    return ran;
}

size_t MainLoop::advance(double seconds)
{
    beginDrive();
    // The target is fixed up front. A task that at 0.3 posts postAfter(0.5) is due at 0.8 and
    // still runs within advance(1).
    double target = now() + (seconds > 0 ? seconds : 0);
    size_t ran = 0;
    while (runOne(target)) {
        ++ran;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // The clock reaches the target even when no task fell due there.
    if (_now < target) {
        _now = target;
    }
    return ran;
}

bool MainLoop::runUntil(const std::function<bool()>& done, double realSeconds)
{
    using Clock = std::chrono::steady_clock;
    // Other threads may change what `done` reads without posting anything,
    // so the wait is cut into short slices.
    constexpr auto kSlice = std::chrono::milliseconds(5);
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(realSeconds));
    for (;;) {
        runPending();
        if (done()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::unique_lock<std::mutex> lock(_mutex);
        // The loop sleeps only when nothing is due, and at most one slice. Tasks due later than
        // _now never become due here, since runUntil does not move the clock.
        bool somethingDue = !_nextDrive.empty() || (!_tasks.empty() && _tasks.begin()->first.first <= _now);
        if (!somethingDue) {
            _posted.wait_for(lock, kSlice);
        }
    }
}

void MainLoop::runSync(const Task& task)
{
    // On the main thread the task runs inline. Posting it and waiting would block the only thread
    // that drives the loop.
    if (isMainThread()) {
        task();
        return;
    }
    // These locals are captured by reference. This thread does not return until the task has set
    // finished, so they outlive the lambda's use of them.
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool finished = false;
    post([&] {
        task();
        std::lock_guard<std::mutex> lock(doneMutex);
        finished = true;
        doneSignal.notify_all();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneSignal.wait(lock, [&] { return finished; });
}

void MainLoop::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // _sequence is kept, so ids stay distinct across resets, and canceling an id from before the
    // reset answers false.
    _tasks.clear();
    _keys.clear();
    _nextDrive.clear();
    _now = 0;
}

} // namespace host
