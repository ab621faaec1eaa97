#include "engine/audio/AudioTaskPool.h"

namespace e2d {
namespace experimental {

AudioTaskPool::AudioTaskPool()
{
    std::lock_guard<std::mutex> lock(_taskMutex);
    _tasks.resize(kInitialThreads);
    _busy.resize(kInitialThreads, false);
    for (int i = 0; i < kInitialThreads; ++i) {
        _threads.emplace_back(&AudioTaskPool::workerLoop, this, i);
    }
    _threadCount = kInitialThreads;
}

AudioTaskPool::~AudioTaskPool()
{
    destroy();
}

void AudioTaskPool::addTask(Task task)
{
    {
        std::lock_guard<std::mutex> lock(_taskMutex);
        if (!_running) {
            return;
        }
        int slot = -1;
        for (int i = 0; i < _threadCount; ++i) {
            if (!_busy[i]) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            slot = _threadCount;
            _tasks.emplace_back();
            _busy.push_back(false);
            _threads.emplace_back(&AudioTaskPool::workerLoop, this, slot);
            ++_threadCount;
        }
        _tasks[slot] = std::move(task);
        _busy[slot] = true;
    }
    _sleepCondition.notify_all();
}

void AudioTaskPool::workerLoop(int index)
{
    std::unique_lock<std::mutex> lock(_taskMutex);
    while (true) {
        _sleepCondition.wait(lock, [this, index] { return !_running || _tasks[index]; });
        if (!_running) {
            return;
        }
        Task task = std::move(_tasks[index]);
        _tasks[index] = nullptr;
        lock.unlock();
        task();
        task = nullptr; // what the task holds goes before the slot is offered again
        lock.lock();
        _busy[index] = false;
    }
}

void AudioTaskPool::destroy()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(_taskMutex);
        _running = false;
        threads.swap(_threads);
    }
    _sleepCondition.notify_all();
    for (std::thread& thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

int AudioTaskPool::getThreadCount() const
{
    std::lock_guard<std::mutex> lock(_taskMutex);
    return _threadCount;
}

} // namespace experimental
} // namespace e2d
