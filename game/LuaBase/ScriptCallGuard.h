#pragma once
// ScriptCallGuard: the one bound on calls from the host into the game's
// script, and the end of those calls once the game is stopping.
//
// Every call into Lua goes through a guard, which answers whether the call
// may be made. Such calls nest: a widget event whose handler plays a video
// raises the next event inside the first, a failed check's report goes to
// logError, which may fail a check again, an error report refused by the
// widget limit goes to a logError that plays the video again... Each level
// adds native stack frames that Lua does not count, so the guard counts them,
// all kinds together, so that mixed chains are bounded too:
//
// - A callback (the host calls the script on its own account: events,
//   timers, contacts, HTTP and SDK results, node life-cycle calls, error
//   reports from host code, metamethods run by the host's field reads) is
//   refused when kMostNestedCalls calls are under way, and so is every
//   later callback of that chain (the calls nested under one outermost
//   call), until the chain has unwound: a script whose handlers raise two
//   events each would otherwise climb back to the bound again and again.
//   The script hears of it once per chain: the refusal goes to
//   logError("\ncpp error", "nested script calls <= 64", "Classes/LuaBase",
//   line), and while that report runs every callback nested in it is
//   refused, so it cannot recurse. Chains that stay below the bound are
//   made as always.
// - A call a binding makes for the script that called it (print's tostring,
//   a failed check's logError, a field read that runs the script's
//   __index, the save-data chunk whose values' metamethods are the
//   script's) is part of that script call: it is refused
//   only past kMostNestedBindingCalls, which leaves the refusal report and
//   the teardown room to print, and the binding then raises the Lua error
//   "nested script calls <= 80" in the calling script.
//
// Once stopScripts() has been called (the stop signal broke the script off
// with "the game is stopping", or the frame clock stopped for it: its last
// frame, or a signal while the script was idle), no callback is made any
// more: no event reaches the script while the game ends. The one exception
// is the teardown itself: nodes and scenes leaving the stage still call
// their onExit (NodeExitScope), though nothing that onExit raises reaches
// the script: its errors and failed checks go to the game log ("lua error
// after the stop", "cpp error after the stop"). The teardown is bounded: at
// most kMostTeardownExits onExit calls, which together run at most
// kExitCallSeconds (the time inside them: the host's own steps between
// them, however slow a busy machine makes them, take none of it); past
// either, the calls end with one log line, and a script that runs on past
// the time is broken off with "the game is stopping" (from the first
// teardown call on, the state runs without its JIT compiler, so that the
// count hook that watches the time runs in every loop). That leaves the
// rest of the teardown its time within the game's own deadline (2 s of the
// script's own time, which no script reaches: the executable's
// TeardownDeadline), which also ends a script that turns the hook off or
// the JIT on again. Each such call holds the game thread as the script's
// (ScriptHold), for that deadline to count.
//
// Any call, of either kind, is refused when the scripts' stack has not the
// room for it (ScriptStack): the refusal is ScriptStack::kOverflowText.
//
// Every frame's update and every event passes a guard, so the common case
// (a callback below the bound, nothing refused or stopping) is one test of
// the depth and one of a word of flags, inline; the rest is out of line.
//
// Main thread only, except stopScripts(), which a signal handler may call.

#include "game/LuaBase/ScriptHold.h"
#include "game/LuaBase/ScriptStack.h"

#include <atomic>

struct lua_State;

class ScriptCallGuard {
public:
    // Callbacks under way beyond which the next is refused.
    static constexpr int kMostNestedCalls = 64;
    // Calls of any kind under way beyond which a binding's call is refused.
    static constexpr int kMostNestedBindingCalls = kMostNestedCalls + 16;

    enum class Kind {
        Callback,  // the host calls the script on its own account
        InBinding, // a binding calls the script for the script that called it
    };

    // Enters a call into the script running on `L` when it may be made
    // (allowed()); a refused callback may first report the refusal on `L`.
    explicit ScriptCallGuard(lua_State* L, Kind kind = Kind::Callback)
    {
        if (kind == Kind::Callback && s_depth < kMostNestedCalls &&
            s_blocked.load(std::memory_order_relaxed) == 0 && ScriptStack::hasRoom()) {
            ++s_depth;
            _entered = true;
        } else {
            enter(L, kind);
        }
    }
    ~ScriptCallGuard()
    {
        if (_entered && --s_depth == 0 && s_blocked.load(std::memory_order_relaxed) != 0) {
            leaveChain();
        }
    }
    ScriptCallGuard(const ScriptCallGuard&) = delete;
    ScriptCallGuard& operator=(const ScriptCallGuard&) = delete;

    bool allowed() const { return _entered; }
    // Why the call was refused, as the script would be told ("" when it was
    // allowed).
    const char* refusal() const { return _refusal; }

    // How many calls into the script are under way.
    static int depth();

    // onExit calls of the teardown, and the time they run together, beyond
    // which they end.
    static constexpr long kMostTeardownExits = 100000;
    static constexpr double kExitCallSeconds = 1.0;

    // From now on no callback is made (async-signal-safe).
    static void stopScripts();
    // The teardown starts: stopScripts().
    static void beginTeardown();
    // stopScripts() has been called.
    static bool stopping();
    // The teardown's bound has been reached: nothing more runs in the script.
    static bool teardownOver();
    // Callbacks are made again (the game is back to its state before launch).
    static void clearStop();

    // While one lives, callbacks made at the depth where it was made run even
    // when the game is stopping: the node exits of the teardown. Callbacks
    // nested in them do not. Once the game is stopping, its time counts
    // against kExitCallSeconds, and the script holds the game thread
    // (ScriptHold::kOnExit) while it lives.
    class NodeExitScope {
    public:
        NodeExitScope();
        ~NodeExitScope();
        NodeExitScope(const NodeExitScope&) = delete;
        NodeExitScope& operator=(const NodeExitScope&) = delete;

    private:
        int _previousDepth;
        bool _timed;
        ScriptHold::Scope _hold;
    };

private:
    // What keeps callbacks from the inline way in (s_blocked's bits).
    enum Blocked : unsigned {
        kStopping = 1u,     // stopScripts()
        kChainRefused = 2u, // a callback of the chain under way was refused for its depth
        kReporting = 4u,    // the refusal report of a chain is being made
    };

    // Every case but the common one.
    void enter(lua_State* L, Kind kind);
    // The outermost call of a chain has returned.
    static void leaveChain();
    // The refusal report of a chain, made on `L` at the refusing depth.
    static void reportNestedCalls(lua_State* L);
    // Counts a teardown onExit call on `L`; false once the bound is reached.
    static bool teardownAllows(lua_State* L);

    // Calls into the script under way.
    static inline int s_depth = 0;
    static inline std::atomic<unsigned> s_blocked{0};
    static_assert(std::atomic<unsigned>::is_always_lock_free, "stopScripts runs in signal handlers");

    bool _entered = false;
    const char* _refusal = "";
};
