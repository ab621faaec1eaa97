/*
 * Queues handlers under a mutex and runs them on the main loop, with at most one drain posted at a
 * time. Hold counts nested handling, so main-loop events that arrive during it are deferred.
 */
#include "sdk/ads/VQAdEventHandOff.h"

#include "host/runtime/MainLoop.h"

VQAdEventHandOff::~VQAdEventHandOff()
{
    // Also cancels drains already posted, since they capture this.
    clear();
}

void VQAdEventHandOff::deliver(Handler handler)
{
    host::MainLoop& loop = host::MainLoop::main();
    bool mainThread = loop.isMainThread();
    if (mainThread && _holds == 0) {
        // Events from other threads that still wait run first, which keeps arrival order.
        drain();
        Hold handling(*this);
        handler();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _waiting.push_back(std::move(handler));
        if (_drainPosted) {
            return; // the drain that waits takes this one too
        }
        _drainPosted = true;
    }
    if (mainThread) {
        // On the main loop under a hold, the drain waits for the next drive instead of running
        // inside the current one.
        loop.postNextDrive([this] { drain(); }, this);
    } else {
        loop.post([this] { drain(); }, this);
    }
}

void VQAdEventHandOff::clear()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _waiting.clear();
        _drainPosted = false;
    }
    host::MainLoop::main().cancelAll(this);
}

void VQAdEventHandOff::drain()
{
    std::deque<Handler> batch;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        batch.swap(_waiting);
        _drainPosted = false;
    }
    Hold handling(*this);
    for (Handler& next : batch) {
        next();
    }
}
