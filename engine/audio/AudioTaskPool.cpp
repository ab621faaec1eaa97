#include "engine/audio/AudioTaskPool.h"

#include "engine/core/Log.h"

namespace e2d {
namespace experimental {

AudioTaskPool::AudioTaskPool()
{
    std::lock_guard<std::mutex> threads(_threadsMutex);
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->tasks.resize(kInitialThreads);
    _state->busy.resize(kInitialThreads, false);
    for (int i = 0; i < kInitialThreads; ++i) {
        _threads.emplace_back(&AudioTaskPool::workerLoop, _state, i);
    }
    _state->threadCount = kInitialThreads;
}

AudioTaskPool::~AudioTaskPool()
{
    destroy();
}

void AudioTaskPool::addTask(Task task)
{
    {
        std::lock_guard<std::mutex> threads(_threadsMutex);
        std::lock_guard<std::mutex> lock(_state->mutex);
        if (!_state->running) {
            return;
        }
        int slot = -1;
        for (int i = 0; i < _state->threadCount; ++i) {
            if (!_state->busy[i]) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            slot = _state->threadCount;
            _state->tasks.emplace_back();
            _state->busy.push_back(false);
            _threads.emplace_back(&AudioTaskPool::workerLoop, _state, slot);
            ++_state->threadCount;
        }
        _state->tasks[slot] = std::move(task);
        _state->busy[slot] = true;
    }
    _state->wake.notify_all();
}

void AudioTaskPool::workerLoop(const std::shared_ptr<State>& shared, int index)
{
    // The worker's own hold on the state: a detached worker keeps it alive.
    const std::shared_ptr<State> state = shared;
    std::unique_lock<std::mutex> lock(state->mutex);
    while (true) {
        state->wake.wait(lock, [&state, index] { return !state->running || state->tasks[index]; });
        if (!state->running) {
            return;
        }
        Task task = std::move(state->tasks[index]);
        state->tasks[index] = nullptr;
        lock.unlock();
        task();
        task = nullptr; // what the task holds goes before the slot is offered again
        lock.lock();
        state->busy[index] = false;
    }
}

int AudioTaskPool::destroy()
{
    std::vector<std::thread> threads;
    // Which workers have taken their task (a slot whose task has not been
    // taken yet is dropped with the pool).
    std::vector<bool> inTask;
    {
        std::lock_guard<std::mutex> guard(_threadsMutex);
        std::lock_guard<std::mutex> lock(_state->mutex);
        _state->running = false;
        threads.swap(_threads);
        for (int i = 0; i < _state->threadCount; ++i) {
            inTask.push_back(_state->busy[i] && !_state->tasks[i]);
        }
    }
    _state->wake.notify_all();
    // A worker idle now sees the pool stopped at once; one still in a task
    // sees it only after the task, which may never come: that one is left.
    int left = 0;
    for (size_t i = 0; i < threads.size(); ++i) {
        if (!threads[i].joinable()) {
            continue;
        }
        if (i < inTask.size() && inTask[i]) {
            threads[i].detach();
            ++left;
        } else {
            threads[i].join();
        }
    }
    if (left > 0) {
        e2d::log("AudioEngine: %d decoding task%s still running at the end, not waited for", left,
                 left == 1 ? "" : "s");
    }
    return left;
}

int AudioTaskPool::getThreadCount() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->threadCount;
}

} // namespace experimental
} // namespace e2d
