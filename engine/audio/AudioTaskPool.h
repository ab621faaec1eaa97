#pragma once
// AudioTaskPool: the worker threads that decode sound files for the audio
// engine's back end. One task slot per thread; a task goes into the first
// empty slot, and when every slot is busy the pool grows by one thread. The
// pool never shrinks. Six threads at start.
//
// The workers share the pool's state through a shared pointer, so that a
// worker still running a task when the pool goes (a decode that takes long,
// a read the system holds up) is left to end by itself instead of holding
// the teardown: the pool never waits on a task. A task must therefore own
// what it uses (the back end's tasks hold their caches by shared pointer).
//
// addTask from any thread; destroy from the owner's thread.

#include <condition_variable>
#include <functional>
#include <memory>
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
    // Stops the workers: the idle ones are joined (they end at once), a
    // worker still running a task is detached and ends after it, without
    // being waited for; tasks not yet started are dropped. Answers how many
    // workers were left running.
    int destroy();

    int getThreadCount() const;

private:
    // What the workers share with the pool, and keep while they run.
    struct State {
        bool running = true;
        // One slot per thread; an empty function is a free slot. A slot
        // stays taken until its task has run.
        std::vector<Task> tasks;
        std::vector<bool> busy;
        int threadCount = 0;
        // Guards everything above; the workers sleep on `wake` with the
        // test of their slot as the predicate, so no wake-up is lost.
        std::mutex mutex;
        std::condition_variable wake;
    };

    static void workerLoop(const std::shared_ptr<State>& state, int index);

    std::shared_ptr<State> _state = std::make_shared<State>();
    std::vector<std::thread> _threads; // owner's thread only
    std::mutex _threadsMutex;          // addTask may grow _threads from any thread
};

} // namespace experimental
} // namespace e2d
