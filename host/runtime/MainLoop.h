#pragma once
// MainLoop: the main queue of the platform stand-ins. Work handed to it runs
// on the main thread, one task at a time, in the order it falls due; tasks
// due at the same moment run in the order they were posted.
//
// Time is a virtual clock in seconds that only moves forward when the loop is
// driven: the game advances it by each frame's time step (frame()), tests by
// whatever they like (advance()). Delayed tasks and timers fall due against
// this clock, so a test can run five seconds of UI in no time at all, while
// work coming back from other threads (HTTP replies, worker results) is
// simply posted and runs on the next drive of the loop.
//
// post() and postAfter() may be called from any thread; everything else is
// for the main thread. The main thread is the one bound with
// bindToCurrentThread(), or, until one is bound, the process's first thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace host {

using Task = std::function<void()>;
using TaskId = uint64_t;

class MainLoop {
public:
    // The process's main queue, created on first use.
    static MainLoop& main();

    MainLoop() = default;
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Makes the calling thread the main thread.
    void bindToCurrentThread();
    bool isMainThread() const;

    // Runs `task` on the main thread as soon as the loop is next driven.
    TaskId post(Task task, const void* owner = nullptr);
    // Runs `task` once `seconds` of virtual time have passed (negative counts
    // as 0). `owner` groups tasks for cancelAll.
    TaskId postAfter(double seconds, Task task, const void* owner = nullptr);
    // Runs `task` on the next drive of the loop (the next frame of the game),
    // never in the drive now running: work that keeps posting more work this
    // way takes one turn per frame instead of holding the frame.
    TaskId postNextDrive(Task task, const void* owner = nullptr);
    // Forgets a task that has not run yet; false when there was none.
    bool cancel(TaskId id);
    // Forgets every task of `owner` that has not run yet; answers how many.
    size_t cancelAll(const void* owner);
    // Tasks waiting, due or not.
    size_t pendingCount() const;
    // Virtual time of the next waiting task; false when none waits.
    bool nextDueTime(double* when) const;

    // The virtual clock, in seconds since the loop was made (or reset).
    double now() const;

    // Runs every task due now, including those that become due while they
    // run (posted for now by a running task); answers how many ran.
    size_t runPending();
    // Moves the clock forward by `seconds`, running every task that falls due
    // on the way at its own time, in time order.
    size_t advance(double seconds);
    // The game's hook: one frame of `dt` seconds.
    void frame(double dt) { advance(dt); }
    // Keeps running due tasks, without moving the clock, until `done` answers
    // true or `realSeconds` of wall-clock time have passed while waiting for
    // other threads to post. Answers `done()` at the end.
    bool runUntil(const std::function<bool()>& done, double realSeconds = 10.0);

    // Runs `task` on the main thread and waits for it: at once when called
    // there, else posted and waited for (the main thread must be driving the
    // loop meanwhile).
    void runSync(const Task& task);

    // Drops every waiting task and sets the clock back to 0 (tests).
    void reset();

private:
    struct Entry {
        TaskId id;
        const void* owner;
        Task task;
    };
    // Runs the earliest task due at or before `limit`; false when none is.
    bool runOne(double limit);
    // A new drive: the tasks kept for it become due now.
    void beginDrive();

    mutable std::mutex _mutex;
    std::condition_variable _posted;
    // Keyed by (due time, sequence), so equal times keep posting order.
    std::map<std::pair<double, uint64_t>, Entry> _tasks;
    std::map<TaskId, std::pair<double, uint64_t>> _keys;
    // Tasks for the next drive, in posting order (not in _keys).
    std::vector<Entry> _nextDrive;
    uint64_t _sequence = 0;
    double _now = 0;
    bool _bound = false;
    std::thread::id _mainThread;
};

// The main queue of the process: MainLoop::main().post(task).
inline void dispatchMain(Task task)
{
    MainLoop::main().post(std::move(task));
}

} // namespace host
