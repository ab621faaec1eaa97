// What the game's counted coroutine.resume costs a script: a resume/yield
// pair (one value passed each way, as a generator is driven) through the
// game's coroutine.resume beside the same through LuaJIT's own, each in a
// state of its own, with LuaJIT's compiler on as the game plays; the same
// pairs through coroutine.wrap; and, for reference, both resumes with the
// compiler off.
//
// The library's resume is a fast function of its virtual machine; the
// game's is a C function that resumes through lua_resume. What it adds is
// the call of a C function and the few calls into the library around
// lua_resume: its status read, the values moved, the boolean set in the
// coroutine's place.
//
// Measured by hand: the loops alternate in short rounds and each keeps its
// fastest round, so that other work on the machine does not tilt the ratio.

#include "bench/support/BenchMain.h"
#include "game/LuaBase/ResumeNesting.h"

#include <lua.hpp>
#include <luajit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

namespace {

constexpr int kPairsPerRound = 20000;
constexpr int kRounds = 80;

// Answers a function(n) that drives a generator n times, through
// coroutine.resume or through coroutine.wrap.
const char kLoopSource[] = R"(
local wrapped = ...
local function generator(x) while true do x = coroutine.yield(x + 1) end end
if wrapped then
  local next = coroutine.wrap(generator)
  return function(n) local v = 0 for i = 1, n do v = next(i) end return v end
end
local co, resume = coroutine.create(generator), coroutine.resume
return function(n) local v = 0 for i = 1, n do local _, x = resume(co, i) v = x end return v end
)";

struct Loop {
    lua_State* L = nullptr;
    double fastest = std::numeric_limits<double>::max();
};

// A state with the game's coroutine functions or the library's, holding the
// loop function at the top of its stack; null state when it does not load.
Loop makeLoop(bool counted, bool wrapped, bool jit)
{
    Loop loop;
    loop.L = luaL_newstate();
    luaL_openlibs(loop.L);
    if (counted) {
        ResumeNesting::countResumes(loop.L);
    }
    luaJIT_setmode(loop.L, 0, LUAJIT_MODE_ENGINE | (jit ? LUAJIT_MODE_ON : LUAJIT_MODE_OFF));
    const bool loaded = luaL_loadstring(loop.L, kLoopSource) == 0;
    if (loaded) {
        lua_pushboolean(loop.L, wrapped ? 1 : 0);
    }
    if (!loaded || lua_pcall(loop.L, 1, 1, 0) != 0) {
        std::fprintf(stderr, "bench: %s\n", lua_tostring(loop.L, -1));
        lua_close(loop.L);
        loop.L = nullptr;
    }
    return loop;
}

// Times one round of the loop; keeps it when it is the fastest.
void timeRound(Loop& loop)
{
    const auto begin = std::chrono::steady_clock::now();
    lua_pushvalue(loop.L, -1);
    lua_pushinteger(loop.L, kPairsPerRound);
    lua_call(loop.L, 1, 1);
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
    benchmark::DoNotOptimize(lua_tonumber(loop.L, -1));
    lua_pop(loop.L, 1);
    loop.fastest = std::min(loop.fastest, spent.count() / kPairsPerRound);
}

} // namespace

int main(int argc, char** argv)
{
    const int status = e2d::bench::runBenchmarks(argc, argv);
    struct Pair {
        const char* name;
        bool wrapped;
        bool jit;
        Loop game;
        Loop library;
    } pairs[] = {
        {"resume_yield_pair", false, true, {}, {}},
        {"wrap_yield_pair", true, true, {}, {}},
        {"resume_yield_pair_interpreted", false, false, {}, {}},
    };
    for (Pair& pair : pairs) {
        pair.game = makeLoop(true, pair.wrapped, pair.jit);
        pair.library = makeLoop(false, pair.wrapped, pair.jit);
        if (!pair.game.L || !pair.library.L) {
            return 1;
        }
    }
    for (int round = 0; round < kRounds; ++round) {
        for (Pair& pair : pairs) {
            timeRound(pair.game);
            timeRound(pair.library);
        }
    }
    for (Pair& pair : pairs) {
        e2d::bench::report(std::string(pair.name) + "_game", pair.game.fastest, "ns");
        e2d::bench::report(std::string(pair.name) + "_library", pair.library.fastest, "ns");
        lua_close(pair.game.L);
        lua_close(pair.library.L);
    }
    e2d::bench::ratio("resume_yield_pair_vs_library", pairs[0].game.fastest / pairs[0].library.fastest, "<=", 1.3);
    e2d::bench::ratio("wrap_yield_pair_vs_library", pairs[1].game.fastest / pairs[1].library.fastest, "<=", 1.3);
    e2d::bench::report("resume_yield_pair_interpreted_vs_library",
                       pairs[2].game.fastest / pairs[2].library.fastest, "x");
    return status;
}
