// What arming a Lua state for the stop signal (ScriptInterrupt::arm) costs
// compiled script code while no stop is asked for: one frame's worth of
// script work (a loop over a thousand tables, with a call and a branch per
// element, spread over several short source lines, as games write it) in an
// armed state beside the same work in a state that is not armed, the two
// timed in turns. Each runs in its own state; the traces are compiled in the
// warm-up.
//
// Armed, a trace tests one byte where each source line begins, and nothing
// runs where no compiled Lua code runs. This loop of one-statement lines is
// the worst case: there the tests cost about an eighth of the loop's time.

#include "bench/support/BenchMain.h"
#include "game/LuaBase/ScriptInterrupt.h"

#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <vector>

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

// Nanoseconds per frame function call over `frames` calls.
double timeFrames(lua_State* L, int frames)
{
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        lua_pushvalue(L, -1);
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
    return spent.count() / frames;
}

} // namespace

int main(int argc, char** argv)
{
    const int status = e2d::bench::runBenchmarks(argc, argv);
    lua_State* notArmed = frameState(false);
    lua_State* armed = frameState(true);
    if (!notArmed || !armed) {
        std::fprintf(stderr, "bench: no Lua state\n");
        return 1;
    }
    // The two states take turns, round after round, so that whatever else the
    // machine does falls on both alike; the median round speaks for the run.
    constexpr int kRounds = 31;
    constexpr int kFramesPerRound = 2000;
    timeFrames(notArmed, kFramesPerRound); // warm-up: the traces are compiled here
    timeFrames(armed, kFramesPerRound);
    std::vector<double> ratios, extras, plain;
    for (int round = 0; round < kRounds; ++round) {
        const double without = timeFrames(notArmed, kFramesPerRound);
        const double with = timeFrames(armed, kFramesPerRound);
        ratios.push_back(with / without);
        extras.push_back(with - without);
        plain.push_back(without);
    }
    ScriptInterrupt::disarm(armed);
    lua_close(armed);
    lua_close(notArmed);
    e2d::bench::report("frame_not_armed", e2d::bench::median(plain), "ns");
    e2d::bench::report("armed_frame_extra", e2d::bench::median(extras), "ns");
    e2d::bench::ratio("armed_frame_over_not_armed", e2d::bench::median(ratios), "<=", 1.10);
    return status;
}
