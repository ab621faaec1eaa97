#include "game/LuaBase/ScriptCallGuard.h"

#include "game/Application/GameLog.h"
#include "game/LuaBase/LuaBinding.h"

#include <lua.hpp>

#include <chrono>

namespace {

// What the script is told, with the bounds spelled out.
constexpr const char* kNestedCallsText = "nested script calls <= 64";
constexpr const char* kNestedBindingCallsText = "nested script calls <= 80";
static_assert(ScriptCallGuard::kMostNestedCalls == 64 && ScriptCallGuard::kMostNestedBindingCalls == 80,
              "the refusal texts name the bounds");
constexpr const char* kStoppingText = "the game is stopping";
constexpr const char* kSourcePath = "Classes/LuaBase";

// The refusal report is being made (kReporting) at this depth: only its own
// calls (its field reads, the call of logError) are made.
int s_reportDepth = -1;
// Node exits made at this depth run while the game is stopping (-1: none).
int s_nodeExitDepth = -1;

// The first callback refused for the stop has been logged.
bool s_stopLogged = false;

// The teardown's onExit calls: how many, the time they have run together
// (the calls that have ended, and since when the outermost of those under
// way runs), and whether their bound has been reached.
long s_teardownExits = 0;
std::chrono::steady_clock::duration s_exitCallsRan{};
std::chrono::steady_clock::time_point s_exitCallsSince;
int s_exitCallsUnderWay = 0;
bool s_teardownOver = false;

bool teardownTimeIsUp()
{
    std::chrono::duration<double> ran = s_exitCallsRan;
    if (s_exitCallsUnderWay > 0) {
        ran += std::chrono::steady_clock::now() - s_exitCallsSince;
    }
    return ran.count() > ScriptCallGuard::kExitCallSeconds;
}

void endTeardown()
{
    if (!s_teardownOver) {
        s_teardownOver = true;
        logMessage("the game is stopping: the teardown's onExit calls end here (at most %ld calls and %.1f s)",
                   ScriptCallGuard::kMostTeardownExits, ScriptCallGuard::kExitCallSeconds);
    }
}

// Every 1,000 instructions of the teardown's script: breaks it off once the
// time is up.
void watchTeardown(lua_State* L, lua_Debug*)
{
    if (!ScriptCallGuard::stopping()) {
        lua_sethook(L, nullptr, 0, 0); // the game is back to its state before launch
        return;
    }
    if (s_teardownOver || teardownTimeIsUp()) {
        endTeardown();
        luaL_error(L, "%s", kStoppingText);
    }
}

constexpr int kTeardownHookCount = 1000;

} // namespace

bool ScriptCallGuard::teardownAllows(lua_State* L)
{
    if (s_teardownExits == 0 && !s_teardownOver) {
        if (L) {
            // Hooks run in every loop only without compiled traces.
            luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
            lua_sethook(L, watchTeardown, LUA_MASKCOUNT, kTeardownHookCount);
        }
    }
    if (s_teardownOver) {
        return false;
    }
    if (++s_teardownExits > kMostTeardownExits || teardownTimeIsUp()) {
        endTeardown();
        return false;
    }
    return true;
}

bool ScriptCallGuard::stopping()
{
    return (s_blocked.load(std::memory_order_relaxed) & kStopping) != 0;
}

bool ScriptCallGuard::teardownOver()
{
    return s_teardownOver;
}

void ScriptCallGuard::enter(lua_State* L, Kind kind)
{
    const unsigned blocked = s_blocked.load(std::memory_order_relaxed);
    if (!ScriptStack::hasRoom()) {
        _refusal = ScriptStack::kOverflowText;
        return;
    }
    if (kind == Kind::InBinding) {
        // Part of the script call that asked for it: only the depth counts.
        if (s_depth >= kMostNestedBindingCalls) {
            _refusal = kNestedBindingCallsText;
            return;
        }
    } else if ((blocked & kStopping) && s_depth != s_nodeExitDepth) {
        _refusal = kStoppingText;
        if (!s_stopLogged) {
            s_stopLogged = true;
            logMessage("the game is stopping: calls into the script are no longer made");
        }
        return;
    } else if ((blocked & kStopping) && !teardownAllows(L)) {
        _refusal = kStoppingText;
        return;
    } else if (blocked & kReporting) {
        if (s_depth != s_reportDepth) {
            _refusal = kNestedCallsText;
            return;
        }
    } else if (blocked & kChainRefused) {
        _refusal = kNestedCallsText;
        return;
    } else if (s_depth >= kMostNestedCalls) {
        _refusal = kNestedCallsText;
        s_blocked.fetch_or(kChainRefused, std::memory_order_relaxed);
        reportNestedCalls(L);
        return;
    }
    ++s_depth;
    _entered = true;
}

void ScriptCallGuard::leaveChain()
{
    s_blocked.fetch_and(~unsigned{kChainRefused}, std::memory_order_relaxed);
}

void ScriptCallGuard::reportNestedCalls(lua_State* L)
{
    logMessage("a call into the script nested %d deep is refused: \"%s\" goes to logError", s_depth + 1,
               kNestedCallsText);
    s_blocked.fetch_or(kReporting, std::memory_order_relaxed);
    s_reportDepth = s_depth;
    reportCppErrorFromHost(L, kNestedCallsText, kSourcePath, __LINE__);
    s_blocked.fetch_and(~unsigned{kReporting}, std::memory_order_relaxed);
    s_reportDepth = -1;
}

int ScriptCallGuard::depth()
{
    return s_depth;
}

void ScriptCallGuard::stopScripts()
{
    s_blocked.fetch_or(kStopping, std::memory_order_relaxed);
}

void ScriptCallGuard::beginTeardown()
{
    stopScripts();
}

void ScriptCallGuard::clearStop()
{
    s_blocked.fetch_and(~unsigned{kStopping}, std::memory_order_relaxed);
    s_stopLogged = false;
    s_teardownExits = 0;
    s_exitCallsRan = {};
    s_exitCallsUnderWay = 0;
    s_teardownOver = false;
}

ScriptCallGuard::NodeExitScope::NodeExitScope()
    : _previousDepth(s_nodeExitDepth), _timed(stopping()),
      _hold(_timed ? ScriptHold::kOnExit : ScriptHold::current())
{
    s_nodeExitDepth = s_depth;
    if (_timed && s_exitCallsUnderWay++ == 0) {
        s_exitCallsSince = std::chrono::steady_clock::now();
    }
}

ScriptCallGuard::NodeExitScope::~NodeExitScope()
{
    s_nodeExitDepth = _previousDepth;
    if (_timed && s_exitCallsUnderWay > 0 && --s_exitCallsUnderWay == 0) {
        s_exitCallsRan += std::chrono::steady_clock::now() - s_exitCallsSince;
    }
}
