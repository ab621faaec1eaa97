/*
 * Keeps one atomic word naming what holds the game thread: each Scope stores its holder on entry
 * and puts back the holder it replaced when it ends, so nested scopes unwind in order, and
 * current() reads that word from any thread.
 */
#include "game/LuaBase/ScriptHold.h"

#include <atomic>

namespace ScriptHold {

namespace {

std::atomic<int> s_holder{kHost};
static_assert(std::atomic<int>::is_always_lock_free, "current() is read by a watcher that takes no lock");

} // namespace

Holder current()
{
    return static_cast<Holder>(s_holder.load(std::memory_order_relaxed));
}

const char* describe(Holder holder)
{
    switch (holder) {
    case kOnExit:
        return "an onExit of the script";
    case kFinalizer:
        return "a finalizer of the script";
    case kHost:
        break;
    }
    // kHost, and any value outside the enum, reads as the host.
    return "the host";
}

Scope::Scope(Holder holder) : _previous(current())
{
    s_holder.store(holder, std::memory_order_relaxed);
}

Scope::~Scope()
{
    s_holder.store(_previous, std::memory_order_relaxed);
}

} // namespace ScriptHold
