// What arming a Lua state for the stop signal (ScriptInterrupt::arm) costs
// compiled script code while no stop is asked for: one frame's worth of
// script work (a loop over a thousand tables, with a call and a branch per
// element, spread over several short source lines, as games write it) in an
// armed state beside the same work in a state that is not armed. Each case
// runs in its own state; the traces are compiled in the warm-up.
//
// Armed, a trace tests one byte where each source line begins, and nothing
// runs where no compiled Lua code runs. In this loop of short lines, the
// worst case, the difference stays within the noise of a shared machine
// (a few per cent either way, a few hundred nanoseconds of the frame); the
// limit below catches a mode that costs more.

#include "bench/support/BenchMain.h"
#include "game/LuaBase/ScriptInterrupt.h"

#include <lua.hpp>

namespace {

const char kFrameScript[] = R"(
local points = {}
for i = 1, 1000 do points[i] = {x = i, y = i * 2, vx = 1, vy = -1} end
local function length(p)
  return math.sqrt(p.x * p.x + p.y * p.y)
end
return function()
  local sum = 0
  for i = 1, #points do
    local p = points[i]
    p.x = p.x + p.vx
    p.y = p.y + p.vy
    if p.x > 5000 then p.x = 0 end
    if p.y < 0 then p.y = 5000 end
    sum = sum + length(p)
  end
  return sum
end
)";

// A state holding the frame function at the top of its stack; null when the
// script does not load.
lua_State* frameState(bool armed)
{
    lua_State* L = luaL_newstate();
    if (!L) {
        return nullptr;
    }
    if (armed && !ScriptInterrupt::arm(L)) {
        lua_close(L);
        return nullptr;
    }
    luaL_openlibs(L);
    if (luaL_loadstring(L, kFrameScript) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        ScriptInterrupt::disarm(L);
        lua_close(L);
        return nullptr;
    }
    return L;
}

void runFrames(benchmark::State& state, bool armed)
{
    lua_State* L = frameState(armed);
    if (!L) {
        state.SkipWithError("no Lua state");
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    ScriptInterrupt::disarm(L);
    lua_close(L);
}

void BM_FrameNotArmed(benchmark::State& state)
{
    runFrames(state, false);
}
BENCHMARK(BM_FrameNotArmed)->MinTime(1.0);

void BM_FrameArmed(benchmark::State& state)
{
    runFrames(state, true);
}
BENCHMARK(BM_FrameArmed)->MinTime(1.0);

} // namespace

E2D_BENCH_RATIO("armed_frame_over_not_armed", "BM_FrameArmed/min_time:1.000", "BM_FrameNotArmed/min_time:1.000",
                "<=", 1.10);

int main(int argc, char** argv)
{
    const int status = e2d::bench::runBenchmarks(argc, argv);
    const double armed = e2d::bench::nanosPerIteration("BM_FrameArmed/min_time:1.000");
    const double notArmed = e2d::bench::nanosPerIteration("BM_FrameNotArmed/min_time:1.000");
    if (armed > 0 && notArmed > 0) {
        e2d::bench::report("armed_frame_extra", armed - notArmed, "ns");
    }
    return status;
}
