// One frame's script update as the host makes it (g_application:update(dt)
// under _TRACKBACK_, with the event-queue check, through the call guard)
// beside a bare lua_pcall of an empty Lua function in the same state:
// fetched by name, as a host calls a global function (the compared figure),
// and from a registry reference (the cheapest possible call, for reference).
//
// The comparison is timed by hand, the calls taking turns in short rounds,
// so that whatever else the machine does falls on all of them alike; each
// figure is the median round's. (Timed one after the other for a second
// each, as the cases below run, a busy machine moved the ratio from 1.03 to
// 1.87 from one run to the next.)

#include "bench/game/BenchApplication.h"
#include "bench/support/BenchMain.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// A class-style application object, as games write it.
const char kMainLua[] = R"(
function _TRACKBACK_(message) return message end
Application = {}
Application.__index = Application
function Application:update(dt) end
g_application = setmetatable({}, Application)
function emptyFunction() end
)";

// The registry reference of emptyFunction in the current state.
int s_emptyFunctionRef = LUA_NOREF;

void referEmptyFunction(lua_State* L)
{
    lua_getglobal(L, "emptyFunction");
    s_emptyFunctionRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

geApplication* launchedApplication()
{
    static geApplication* app = [] {
        geApplication* launched = launchBenchApplication(kMainLua);
        if (launched) {
            referEmptyFunction(launched->getLuaState());
        }
        return launched;
    }();
    return app;
}

void update(geApplication* app, lua_State*)
{
    app->update(1.0f / 60);
}

void barePcallByName(geApplication*, lua_State* L)
{
    lua_getglobal(L, "emptyFunction");
    lua_pcall(L, 0, 0, 0);
}

void barePcallByRef(geApplication*, lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, s_emptyFunctionRef);
    lua_pcall(L, 0, 0, 0);
}

template <void (*Call)(geApplication*, lua_State*)>
void runCase(benchmark::State& state)
{
    geApplication* app = launchedApplication();
    if (!app) {
        state.SkipWithError("no Lua state");
        return;
    }
    lua_State* L = app->getLuaState();
    for (auto _ : state) {
        Call(app, L);
    }
}

void BM_ApplicationUpdate(benchmark::State& state)
{
    runCase<update>(state);
}
BENCHMARK(BM_ApplicationUpdate)->MinTime(1.0);

void BM_BarePcallByName(benchmark::State& state)
{
    runCase<barePcallByName>(state);
}
BENCHMARK(BM_BarePcallByName)->MinTime(1.0);

void BM_BarePcallByRef(benchmark::State& state)
{
    runCase<barePcallByRef>(state);
}
BENCHMARK(BM_BarePcallByRef)->MinTime(1.0);

// Nanoseconds per call over `calls` calls.
double timeCalls(void (*call)(geApplication*, lua_State*), geApplication* app, int calls)
{
    lua_State* L = app->getLuaState();
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        call(app, L);
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
    return spent.count() / calls;
}

} // namespace

int main(int argc, char** argv)
{
    const int status = e2d::bench::runBenchmarks(argc, argv);
    geApplication* app = launchedApplication();
    if (!app) {
        std::fprintf(stderr, "bench: no Lua state\n");
        return 1;
    }
    // About half a millisecond a round and call, within one time slice of
    // a busy machine's scheduler more often than not. The update and the
    // bare call by name run next to each other, in turns first and second,
    // and each round gives their ratio; the median round speaks for the run.
    // Where the state's objects lie moves the figures from one state to the
    // next by several per cent, so the rounds are spread over a few states
    // made anew.
    constexpr int kStates = 7;
    constexpr int kRoundsPerState = 43;
    constexpr int kCallsPerRound = 20000;
    std::vector<double> ratios, byRefRatios, updates, byNames;
    for (int state = 0; state < kStates; ++state) {
        if (state > 0) {
            app->createLuaState();
            referEmptyFunction(app->getLuaState());
        }
        for (int round = -3; round < kRoundsPerState; ++round) { // three rounds of warm-up
            double updateTime = 0;
            double byNameTime = 0;
            if (round % 2 == 0) {
                updateTime = timeCalls(update, app, kCallsPerRound);
                byNameTime = timeCalls(barePcallByName, app, kCallsPerRound);
            } else {
                byNameTime = timeCalls(barePcallByName, app, kCallsPerRound);
                updateTime = timeCalls(update, app, kCallsPerRound);
            }
            const double byRefTime = timeCalls(barePcallByRef, app, kCallsPerRound);
            if (round >= 0) {
                ratios.push_back(updateTime / byNameTime);
                byRefRatios.push_back(updateTime / byRefTime);
                updates.push_back(updateTime);
                byNames.push_back(byNameTime);
            }
        }
    }
    e2d::bench::report("application_update_round", e2d::bench::median(updates), "ns");
    e2d::bench::report("bare_pcall_by_name_round", e2d::bench::median(byNames), "ns");
    e2d::bench::ratio("application_update_over_bare_pcall", e2d::bench::median(ratios), "<=", 1.2);
    e2d::bench::report("application_update_over_bare_pcall_by_ref", e2d::bench::median(byRefRatios), "x");
    return status;
}
