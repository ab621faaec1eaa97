#pragma once
// Queues of work off the main thread, as the platform's dispatch queues:
//   - globalQueue(): a pool of worker threads that run blocking work (synchronous
//     requests, file work) concurrently;
//   - SerialQueue: one thread that runs its tasks one after another, in order
//     (urlLoadingQueue() is the one on which HTTP completions run unless the
//     caller names another queue).
// Results go back to the main thread with MainLoop::main().post().
// Every operation may be called from any thread.

#include "host/runtime/MainLoop.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {

// Somewhere to run a task: the main loop, a serial queue or the pool.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void async(Task task) = 0;
};

// The main loop as an Executor (tasks go through MainLoop::main().post).
Executor& mainQueue();

// A set of threads taking tasks from one FIFO list. With one thread it is a
// serial queue. Threads start on first use and are joined by the destructor
// after the list has run dry.
class WorkQueue : public Executor {
public:
    WorkQueue(std::string name, int threads);
    ~WorkQueue() override;
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void async(Task task) override;
    // Waits (real time) until no task waits or runs; false on time-out.
    bool waitUntilIdle(double realSeconds = 10.0);
    const std::string& name() const { return _name; }

private:
    void work();

    std::string _name;
    int _threadCount;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<Task> _tasks;
    std::vector<std::thread> _threads;
    int _running = 0;
    bool _stopping = false;
};

class SerialQueue : public WorkQueue {
public:
    explicit SerialQueue(std::string name) : WorkQueue(std::move(name), 1) {}
};

// The process's worker pool ("global queue"), four threads.
WorkQueue& globalQueue();
// The serial queue on which HTTP completions are delivered by default.
SerialQueue& urlLoadingQueue();

// globalQueue().async(task).
inline void dispatchGlobal(Task task)
{
    globalQueue().async(std::move(task));
}

} // namespace host
