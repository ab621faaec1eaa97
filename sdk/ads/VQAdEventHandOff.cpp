#include "sdk/ads/VQAdEventHandOff.h"

#include "host/runtime/MainLoop.h"

VQAdEventHandOff::~VQAdEventHandOff()
{
    clear();
}

void VQAdEventHandOff::deliver(Handler handler)
{
    host::MainLoop& loop = host::MainLoop::main();
    if (loop.isMainThread()) {
        drain();
        handler();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _waiting.push_back(std::move(handler));
    }
    loop.post([this] { drain(); }, this);
}

void VQAdEventHandOff::clear()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _waiting.clear();
    }
    host::MainLoop::main().cancelAll(this);
}

void VQAdEventHandOff::drain()
{
    for (;;) {
        Handler next;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_waiting.empty()) {
                return;
            }
            next = std::move(_waiting.front());
            _waiting.pop_front();
        }
        next();
    }
}
