// The cost of one lib2d call from a script: geNode_setPosition on a node
// beside a bare registered C function that does nothing, both called with
// the same arguments (node, x, y) from a Lua loop, with LuaJIT's compiler on
// and off. For reference, a third C function only reads those arguments
// the way every row must (light userdata, two numbers) and does nothing
// else: the floor of any checked row, which the row (with its lookup of the
// node among the living script objects) must stay near. Last, the lookup
// itself among 10000 living objects, in an order that defeats the caches.
//
// Measured by hand: the loops alternate in short rounds and each keeps its
// fastest round, so that other work on the machine does not tilt the ratio.

#include "bench/game/BenchApplication.h"
#include "bench/support/BenchMain.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/scene/Node.h"
#include "game/LuaBase/LuaBinding.h"

#include <lua.hpp>
#include <luajit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kCallsPerRound = 20000;
constexpr int kRounds = 60;

const char kMainLua[] = R"(
function _TRACKBACK_(message) return message end
)";

// Answers a function(n) that calls lib2d[name](benchNode, i, i) n times.
const char kLoopSource[] = R"(
local name = ...
local f, node = lib2d[name], benchNode
return function(n)
  for i = 1, n do f(node, i, i) end
end
)";

int bench_doNothing(lua_State*)
{
    return 0;
}

int bench_readArguments(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TLIGHTUSERDATA);
    benchmark::DoNotOptimize(lua_touserdata(L, 1));
    benchmark::DoNotOptimize(luaL_checknumber(L, 2));
    benchmark::DoNotOptimize(luaL_checknumber(L, 3));
    return 0;
}

lua_State* launchState()
{
    geApplication* app = launchBenchApplication(kMainLua);
    if (!app) {
        return nullptr;
    }
    lua_State* L = app->getLuaState();
    lua_getglobal(L, "lib2d");
    lua_pushcfunction(L, bench_doNothing);
    lua_setfield(L, -2, "bench_doNothing");
    lua_pushcfunction(L, bench_readArguments);
    lua_setfield(L, -2, "bench_readArguments");
    lua_pop(L, 1);
    e2d::Node* node = e2d::Node::create();
    node->retain();
    pushObject(L, node); // as a row hands it out
    lua_setglobal(L, "benchNode");
    return L;
}

// A registry reference to the loop over lib2d[name].
int makeLoop(lua_State* L, const char* name)
{
    luaL_loadstring(L, kLoopSource);
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Nanoseconds per call of one round of the loop.
double timeRound(lua_State* L, int loop)
{
    const auto start = std::chrono::steady_clock::now();
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    lua_pushinteger(L, kCallsPerRound);
    if (lua_pcall(L, 1, 0, 0) != 0) {
        std::fprintf(stderr, "loop failed: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
        return std::numeric_limits<double>::infinity();
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / kCallsPerRound;
}

void measure(lua_State* L, bool jitOn)
{
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | (jitOn ? LUAJIT_MODE_ON : LUAJIT_MODE_OFF));
    const char* names[] = {"geNode_setPosition", "bench_doNothing", "bench_readArguments"};
    int loops[3];
    double best[3];
    for (int i = 0; i < 3; ++i) {
        loops[i] = makeLoop(L, names[i]);
        best[i] = std::numeric_limits<double>::infinity();
        timeRound(L, loops[i]); // warm up (and compile, with the JIT on)
    }
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 3; ++i) {
            best[i] = std::min(best[i], timeRound(L, loops[i]));
        }
    }
    const std::string mode = jitOn ? "jit_on" : "jit_off";
    e2d::bench::report("node_setPosition_call_" + mode, best[0], "ns");
    e2d::bench::report("bare_c_function_call_" + mode, best[1], "ns");
    e2d::bench::report("argument_reading_call_" + mode, best[2], "ns");
    e2d::bench::report("argument_reading_over_bare_call_" + mode, best[2] / best[1], "x");
    e2d::bench::ratio("node_setPosition_over_bare_call_" + mode, best[0] / best[1], "<=", 1.5);
    e2d::bench::ratio("node_setPosition_over_argument_reading_call_" + mode, best[0] / best[2], "<=", 1.3);
    for (int loop : loops) {
        luaL_unref(L, LUA_REGISTRYINDEX, loop);
    }
}

// Nanoseconds per ScriptObjects lookup among kObjects remembered addresses,
// visited in a scattered order, best of a few rounds.
void measureLookup()
{
    constexpr size_t kObjects = 10000;
    constexpr int kLookupRounds = 20;
    std::vector<e2d::Node*> nodes;
    nodes.reserve(kObjects);
    for (size_t i = 0; i < kObjects; ++i) {
        nodes.push_back(e2d::Node::create());
        nodes.back()->retain();
        rememberScriptObject(nodes.back());
    }
    std::vector<const void*> order;
    order.reserve(kObjects);
    for (size_t i = 0; i < kObjects; ++i) {
        order.push_back(nodes[(i * 7919) % kObjects]); // 7919 is prime: every node once
    }
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < kLookupRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        ScriptObjects::Tag sum = 0;
        for (const void* address : order) {
            sum += ScriptObjects::find(address);
        }
        benchmark::DoNotOptimize(sum);
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count() / kObjects);
    }
    e2d::bench::report("script_object_lookup_among_10000", best, "ns");
    for (e2d::Node* node : nodes) {
        node->release();
    }
    e2d::PoolManager::getInstance()->getCurrentPool()->clear(); // they die, and are forgotten
}

} // namespace

int main()
{
    lua_State* L = launchState();
    if (!L) {
        std::fprintf(stderr, "no Lua state\n");
        return 1;
    }
    measure(L, true);
    measure(L, false);
    measureLookup();
    return 0;
}
