#include "game/LuaBase/ScriptCallGuard.h"

#include "game/Application/GameLog.h"
#include "game/LuaBase/LuaBinding.h"

#include <atomic>

namespace {

// What the script is told, with the bounds spelled out.
constexpr const char* kNestedCallsText = "nested script calls <= 64";
constexpr const char* kNestedBindingCallsText = "nested script calls <= 80";
static_assert(ScriptCallGuard::kMostNestedCalls == 64 && ScriptCallGuard::kMostNestedBindingCalls == 80,
              "the refusal texts name the bounds");
constexpr const char* kStoppingText = "the game is stopping";
constexpr const char* kSourcePath = "Classes/LuaBase";

// Calls into the script under way.
int s_depth = 0;
// A callback of the chain under way (since s_depth last was 0) was refused
// for its depth: the chain makes no more callbacks.
bool s_chainRefused = false;
// The refusal report is being made, at s_reportDepth: only its own calls
// (its field reads, the call of logError) are made.
bool s_reporting = false;
int s_reportDepth = -1;
// Node exits made at this depth run while the game is stopping (-1: none).
int s_nodeExitDepth = -1;

std::atomic<bool> s_stopping{false};
static_assert(std::atomic<bool>::is_always_lock_free, "stopScripts runs in signal handlers");
// The first callback refused for the stop has been logged.
bool s_stopLogged = false;

} // namespace

ScriptCallGuard::ScriptCallGuard(lua_State* L, Kind kind)
{
    if (kind == Kind::InBinding) {
        // Part of the script call that asked for it: only the depth counts.
        if (s_depth >= kMostNestedBindingCalls) {
            _refusal = kNestedBindingCallsText;
            return;
        }
    } else if (s_stopping.load(std::memory_order_relaxed) && s_depth != s_nodeExitDepth) {
        _refusal = kStoppingText;
        if (!s_stopLogged) {
            s_stopLogged = true;
            logMessage("the game is stopping: calls into the script are no longer made");
        }
        return;
    } else if (s_reporting) {
        if (s_depth != s_reportDepth) {
            _refusal = kNestedCallsText;
            return;
        }
    } else if (s_chainRefused) {
        _refusal = kNestedCallsText;
        return;
    } else if (s_depth >= kMostNestedCalls) {
        _refusal = kNestedCallsText;
        s_chainRefused = true;
        reportNestedCalls(L);
        return;
    }
    ++s_depth;
    _entered = true;
}

ScriptCallGuard::~ScriptCallGuard()
{
    if (_entered && --s_depth == 0) {
        s_chainRefused = false;
    }
}

void ScriptCallGuard::reportNestedCalls(lua_State* L)
{
    logMessage("a call into the script nested %d deep is refused: \"%s\" goes to logError", s_depth + 1,
               kNestedCallsText);
    s_reporting = true;
    s_reportDepth = s_depth;
    reportCppErrorFromHost(L, kNestedCallsText, kSourcePath, __LINE__);
    s_reporting = false;
    s_reportDepth = -1;
}

int ScriptCallGuard::depth()
{
    return s_depth;
}

void ScriptCallGuard::stopScripts()
{
    s_stopping.store(true, std::memory_order_relaxed);
}

void ScriptCallGuard::clearStop()
{
    s_stopping.store(false, std::memory_order_relaxed);
    s_stopLogged = false;
}

ScriptCallGuard::NodeExitScope::NodeExitScope() : _previousDepth(s_nodeExitDepth)
{
    s_nodeExitDepth = s_depth;
}

ScriptCallGuard::NodeExitScope::~NodeExitScope()
{
    s_nodeExitDepth = _previousDepth;
}
