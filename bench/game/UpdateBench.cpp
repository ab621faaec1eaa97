// One frame's script update as the host makes it (g_application:update(dt)
// under _TRACKBACK_, with the event-queue check) beside a bare lua_pcall of
// an empty Lua function in the same state: fetched by name, as a host calls a
// global function (the compared figure), and from a registry reference (the
// cheapest possible call, for reference).

#include "bench/game/BenchApplication.h"
#include "bench/support/BenchMain.h"

#include <lua.hpp>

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

geApplication* launchedApplication()
{
    static geApplication* app = launchBenchApplication(kMainLua);
    return app;
}

void BM_ApplicationUpdate(benchmark::State& state)
{
    geApplication* app = launchedApplication();
    if (!app) {
        state.SkipWithError("no Lua state");
        return;
    }
    for (auto _ : state) {
        app->update(1.0f / 60);
    }
}
BENCHMARK(BM_ApplicationUpdate)->MinTime(1.0);

void BM_BarePcallByName(benchmark::State& state)
{
    geApplication* app = launchedApplication();
    if (!app) {
        state.SkipWithError("no Lua state");
        return;
    }
    lua_State* L = app->getLuaState();
    for (auto _ : state) {
        lua_getglobal(L, "emptyFunction");
        lua_pcall(L, 0, 0, 0);
    }
}
BENCHMARK(BM_BarePcallByName)->MinTime(1.0);

void BM_BarePcallByRef(benchmark::State& state)
{
    geApplication* app = launchedApplication();
    if (!app) {
        state.SkipWithError("no Lua state");
        return;
    }
    lua_State* L = app->getLuaState();
    lua_getglobal(L, "emptyFunction");
    const int function = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function);
        lua_pcall(L, 0, 0, 0);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, function);
}
BENCHMARK(BM_BarePcallByRef)->MinTime(1.0);

} // namespace

E2D_BENCH_RATIO("application_update_over_bare_pcall", "BM_ApplicationUpdate/min_time:1.000",
                "BM_BarePcallByName/min_time:1.000", "<=", 1.2);

int main(int argc, char** argv)
{
    int status = e2d::bench::runBenchmarks(argc, argv);
    const double update = e2d::bench::nanosPerIteration("BM_ApplicationUpdate/min_time:1.000");
    const double byRef = e2d::bench::nanosPerIteration("BM_BarePcallByRef/min_time:1.000");
    if (update > 0 && byRef > 0) {
        e2d::bench::report("application_update_over_bare_pcall_by_ref", update / byRef, "x");
    }
    return status;
}
