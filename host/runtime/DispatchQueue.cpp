/*
 * Implements the executors. The main-queue executor forwards each task to MainLoop::main().post.
 * WorkQueue keeps a FIFO deque guarded by one mutex and starts threads lazily up to its limit.
 * Workers pop tasks, run them with the lock released, and signal the idle condition when nothing
 * is queued or running. The destructor sets the stopping flag and joins the workers once the deque
 * has drained.
 */
#include "host/runtime/DispatchQueue.h"

#include <chrono>

namespace host {

namespace {

constexpr int kGlobalThreads = 4;

class MainQueueExecutor : public Executor {
public:
    void async(Task task) override { MainLoop::main().post(std::move(task)); }
};

} // namespace

Executor& mainQueue()
{
    static MainQueueExecutor* queue = new MainQueueExecutor();
    return *queue;
}

WorkQueue& globalQueue()
{
    // Never destroyed: tasks may still be posted while the process ends.
    static WorkQueue* queue = new WorkQueue("global", kGlobalThreads);
    return *queue;
}

SerialQueue& urlLoadingQueue()
{
    static SerialQueue* queue = new SerialQueue("url-loading");
    return *queue;
}

WorkQueue::WorkQueue(std::string name, int threads)
    : _name(std::move(name)), _threadCount(threads < 1 ? 1 : threads)
{
}

WorkQueue::~WorkQueue()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    for (std::thread& thread : _threads) {
        thread.join();
    }
}

void WorkQueue::async(Task task)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _tasks.push_back(std::move(task));
    // A thread is added only while below the limit and when queued plus running tasks outnumber
    // the threads. For example, with 4 allowed, 1 thread busy and 1 task just queued, 1 + 1 > 1
    // starts a second thread.
    if (static_cast<int>(_threads.size()) < _threadCount &&
        _tasks.size() + _running > _threads.size()) {
        _threads.emplace_back([this] { work(); });
    }
    _wake.notify_one();
}

void WorkQueue::work()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || !_tasks.empty(); });
        if (_tasks.empty()) {
            // The stopping flag ends the loop only once the deque is empty, so tasks queued before
            // destruction still run.
            return; // stopping, and nothing left to run
        }
        Task task = std::move(_tasks.front());
        _tasks.pop_front();
        ++_running;
        lock.unlock();
        if (task) {
            task();
        }
        task = nullptr; // release what the task held before reporting idle
        lock.lock();
        --_running;
        if (_tasks.empty() && _running == 0) {
            _idle.notify_all();
        }
    }
}

bool WorkQueue::waitUntilIdle(double realSeconds)
{
    // Returns true at once when already idle; the predicate is rechecked on every wake-up.
    std::unique_lock<std::mutex> lock(_mutex);
    return _idle.wait_for(lock, std::chrono::duration<double>(realSeconds),
                          [this] { return _tasks.empty() && _running == 0; });
}

} // namespace host
