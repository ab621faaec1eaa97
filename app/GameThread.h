#pragma once
// The thread the game plays on (its frame clock, GL, web pages and scripts),
// with a stack deep enough for the scripts' recursion, and one clear line
// when even that overflows.
//
// LuaJIT bounds a script's recursion by the Lua stack of its coroutine
// ("stack overflow", a Lua error), not by the native stack its library
// functions use on the way: string.gsub whose replacement function calls
// string.gsub again holds about 9 KB of native stack per level, some 60 MB
// at LuaJIT's bound. run() therefore plays the game on a thread of its own
// whose stack is kStackBytes long, mapped wherever the address space has
// room (no reserve: pages the recursion never reaches cost no memory), with
// a no-access guard of kGuardBytes below it. Neither the stack limits the
// game was started with nor the layout of the address space changes it
// (with ASLR off, as `setarch -R` and gdb have it, the libraries lie 128 MB
// below the kernel's stack of the first thread, where no larger stack fits).
// Under a tight `ulimit -v` it takes at most a quarter of the address space
// left, and one line on standard error says how much. It tells ScriptStack
// where the stack ends, so that chains across coroutines and through the
// host end as a Lua error with room to spare.
//
// The calling thread (the process's first) blocks every signal and waits:
// the stop signals follow the game to its thread (StopSignals), and the
// game thread ends the process (std::exit) with the status the game
// answers, so that the exit's destructors run on the thread that made what
// they destroy. Should the game thread end instead (a thread exit that
// nothing took), the calling thread ends the process with one line, as the
// teardown's deadline does (TeardownDeadline). Where no thread can be made, one line says so and the game
// plays on the calling thread, its checks scaled to that thread's stack.
//
// Recursion can still outgrow the stack (an ffi callback through C with
// large C frames). A fault of the game thread next to its stack pointer
// writes one line to standard error, "game: the stack of the main thread
// overflowed, in a script's recursion ...", and the process ends by SIGSEGV
// as before. Other faults go to the handler that was there before (the
// sanitizers') or end the process as they would have.
//
// run() once, from the process's first thread, after the game's
// confinement, which the thread inherits (its Landlock rules, its filter,
// the capabilities it dropped), and before any other thread is started.

#include <cstddef>
#include <functional>

namespace game_thread {

// The game thread's stack: room for LuaJIT's own bound on nested library
// calls.
constexpr size_t kStackBytes = size_t{256} << 20;
// The no-access guard below it, where an overflow faults.
constexpr size_t kGuardBytes = size_t{1} << 20;

// Plays `game` (which answers the exit status) on the game thread, which
// then ends the process with that status: run() does not return. Where the
// thread cannot be made, plays it here and answers its status.
int run(const std::function<int()>& game);

} // namespace game_thread
