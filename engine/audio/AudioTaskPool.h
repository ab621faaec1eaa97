#pragma once
// AudioTaskPool: the worker threads that decode sound files for the audio
// engine's back end. One task slot per thread; a task goes into the first
// empty slot, and when every slot is busy the pool grows by one thread. The
// pool never shrinks. Six threads at start.
//
// addTask from any thread; destroy from the owner's thread.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace e2d {
namespace experimental {

class AudioTaskPool {
public:
    using Task = std::function<void()>;

    static constexpr int kInitialThreads = 6;

    AudioTaskPool();
    // Destroys the pool (see destroy).
    ~AudioTaskPool();
    AudioTaskPool(const AudioTaskPool&) = delete;
    AudioTaskPool& operator=(const AudioTaskPool&) = delete;

    void addTask(Task task);
    // Stops the workers and joins them; a task that is running finishes
    // first, tasks not yet started are dropped.
    void destroy();

    int getThreadCount() const;

private:
    void workerLoop(int index);

    bool _running = true;
    std::vector<std::thread> _threads;
    // One slot per thread; an empty function is a free slot. A slot stays
    // taken until its task has run.
    std::vector<Task> _tasks;
    std::vector<bool> _busy;
    int _threadCount = 0;
    // Guards the slots, _running and _threadCount; the workers sleep on
    // _sleepCondition with the test of their slot as the predicate, so no
    // wake-up is lost.
    mutable std::mutex _taskMutex;
    std::condition_variable _sleepCondition;
};

} // namespace experimental
} // namespace e2d
