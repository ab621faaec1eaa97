#pragma once
// Small pieces the network adapters share:
//   - isUsableController: whether a view controller can present an ad (it
//     exists, its view is loaded and it is not being dismissed);
//   - recordText: a network record's identifier as text;
//   - adErrorOf: a network client's error as the adapters pass it on;
//   - VQAdTimeoutCheck: an adapter's load time-out, run once on the main loop
//     some seconds after it is armed; arming it again replaces the check
//     still pending (so an earlier load's check never ends a later load
//     early), and the check holds its adapter weakly.
// Main thread.

#include "engine/core/Value.h"
#include "host/ads/FakeClient.h"
#include "sdk/ads/VQAdAdapter.h"
#include "host/runtime/MainLoop.h"

#include <functional>
#include <memory>
#include <string>

namespace host {
namespace ui {
class ViewController;
}
} // namespace host

bool isUsableController(const std::shared_ptr<host::ui::ViewController>& controller);

std::string recordText(const e2d::Value& value);

VQAdError adErrorOf(const host::ads::ClientError& error);

class VQAdTimeoutCheck {
public:
    VQAdTimeoutCheck() = default;
    VQAdTimeoutCheck(const VQAdTimeoutCheck&) = delete;
    VQAdTimeoutCheck& operator=(const VQAdTimeoutCheck&) = delete;
    ~VQAdTimeoutCheck() { cancel(); }

    template <class Adapter>
    void arm(double seconds, const std::shared_ptr<Adapter>& adapter, std::function<void(Adapter&)> check)
    {
        cancel();
        std::weak_ptr<Adapter> weak = adapter;
        _pending = host::MainLoop::main().postAfter(seconds, [this, weak, check = std::move(check)] {
            _pending = 0;
            if (std::shared_ptr<Adapter> alive = weak.lock()) {
                check(*alive);
            }
        }, this);
    }
    void cancel()
    {
        if (_pending) {
            host::MainLoop::main().cancel(_pending);
            _pending = 0;
        }
    }

private:
    host::TaskId _pending = 0;
};

// The base of the adapter classes that exist once per process: every
// allocation of the class answers its one instance, made on first use.
template <class Adapter>
class VQAdSingleInstance {
public:
    static std::shared_ptr<Adapter> instance()
    {
        std::shared_ptr<Adapter>& one = slot();
        if (!one) {
            one = std::make_shared<Adapter>();
        }
        return one;
    }
    // The next allocation makes a new instance (tests).
    static void resetForTesting() { slot().reset(); }

private:
    static std::shared_ptr<Adapter>& slot()
    {
        static std::shared_ptr<Adapter>* one = new std::shared_ptr<Adapter>();
        return *one;
    }
};
