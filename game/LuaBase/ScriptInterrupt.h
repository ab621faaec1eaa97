#pragma once
// Breaking off the game's script from a signal handler, even inside a loop
// the JIT compiler has compiled.
//
// A Lua hook (lua_sethook, which a signal handler may call) only runs where
// the interpreter runs: machine code of a compiled trace never looks at it,
// so a compiled `while true do end` would never notice. LuaJIT's profiler is
// its own way into such code: in its line mode every trace checks, where a
// source line begins, whether a profiler tick is pending, and leaves the
// trace for the interpreter when one is. arm() starts the profiler on the
// state in that mode with a period no game reaches (its timer, SIGPROF on
// the process's CPU time, never fires) and a callback that does nothing;
// interrupt() sets the hook and then ticks the profiler by hand, so the
// running trace returns to the interpreter, where the hook runs.
//
// Armed, a trace pays one test of a byte in memory where each source line
// begins, nothing else (within the noise of a frame's script work; see
// bench/game/ScriptInterruptBench.cpp). The profiler serves one Lua state of
// the process at a time: arm() answers false, with nothing armed, when it
// cannot start (a script may also stop it through jit.profile; interrupt()
// then reaches interpreted code only).
//
// arm() and disarm() on the main thread; interrupt() on the main thread,
// also from a signal handler (it is async-signal-safe).

struct lua_State;
struct lua_Debug;

namespace ScriptInterrupt {

// Starts the profiler in line mode on `L`, which no script has run on yet
// (its compiled traces are dropped). False when the profiler is in use.
bool arm(lua_State* L);

// Stops the profiler when it serves `L`; before `L` is closed.
void disarm(lua_State* L);

// Installs `hook` on `L` as its call, return and count hook (every
// instruction) and, when `L` is armed, makes a compiled trace running now
// leave for the interpreter, so that the hook runs at once either way.
void interrupt(lua_State* L, void (*hook)(lua_State*, lua_Debug*));

} // namespace ScriptInterrupt
