#include "game/LuaBase/ScriptInterrupt.h"

#include <lua.hpp>

#include <atomic>
#include <csignal>

namespace ScriptInterrupt {

namespace {

// Line mode ('l'), ticking every 2,000,000,000 ms of CPU time (about 23 days):
// the timer is there only because the profiler needs one.
constexpr const char* kProfilerMode = "li2000000000";

// The state the profiler serves; read by interrupt() in signal handlers.
std::atomic<lua_State*> s_armed{nullptr};
static_assert(std::atomic<lua_State*>::is_always_lock_free, "interrupt() runs in signal handlers");

// The profiler's callback: a tick has nothing to record.
void ignoreTick(void*, lua_State*, int, int)
{
}

// Whether a handler takes SIGPROF (its default action ends the process).
// Async-signal-safe.
bool sigprofIsHandled()
{
    struct sigaction current = {};
    if (sigaction(SIGPROF, nullptr, &current) != 0) {
        return false;
    }
    return current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
}

} // namespace

bool arm(lua_State* L)
{
    if (!L || s_armed.load() != nullptr) {
        return false;
    }
    luaJIT_profile_start(L, kProfilerMode, ignoreTick, nullptr);
    if (!sigprofIsHandled()) {
        luaJIT_profile_stop(L);
        return false;
    }
    s_armed = L;
    return true;
}

void disarm(lua_State* L)
{
    if (L && s_armed.load() == L) {
        s_armed = nullptr;
        luaJIT_profile_stop(L);
    }
}

void interrupt(lua_State* L, void (*hook)(lua_State*, lua_Debug*))
{
    if (!L) {
        return;
    }
    lua_sethook(L, hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
    // The profiler's own signal handler marks a tick pending, which the
    // running trace sees where its next source line begins. (A script that
    // stopped the profiler through jit.profile has put SIGPROF's default
    // action back: then there is no tick to raise.)
    if (s_armed.load() == L && sigprofIsHandled()) {
        raise(SIGPROF);
    }
}

} // namespace ScriptInterrupt
