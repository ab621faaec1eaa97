#pragma once
// The main thread's stack, where the game's scripts run: room for their deep
// recursion, and one clear line when even that overflows.
//
// LuaJIT bounds a script's recursion by the Lua stack of its coroutine
// ("stack overflow", a Lua error), not by the native stack its library
// functions use on the way: string.gsub whose replacement function calls
// string.gsub again holds about 9 KB of native stack per level, some 60 MB
// at LuaJIT's bound. reserve() therefore gives the main thread a stack of
// kReserveBytes whatever limits the game was started with: the kernel's
// stack mapping extended to 8 MB (within the soft RLIMIT_STACK), and right
// below it the rest as an anonymous mapping of its own (no reserve, made
// only where nothing is mapped yet), whose lowest megabyte is no access, as
// the guard. Neither `ulimit -s unlimited` nor a small hard limit changes
// it; under a tight `ulimit -v` it takes at most a quarter of the address
// space left (one line on standard error says so). Pages the recursion
// never reaches cost no memory. It then tells ScriptStack where the stack
// ends, so that chains across coroutines and through the host end as a Lua
// error with room to spare. Built with the address sanitizer, which keeps
// its own view of the main thread's stack, the stack stays as the kernel
// gives it and only that check bounds the scripts on it.
//
// Recursion can still outgrow it (an ffi callback through C with large C
// frames). watchOverflow() makes such an end say what it was: a fault of the
// main thread next to its stack pointer writes one line to standard error,
// "game: the stack of the main thread overflowed, in a script's recursion
// ...", and the process ends by SIGSEGV as before. Other faults go to the
// handler that was there before (the sanitizers') or end the process as
// they would have.
//
// Both on the main thread, once, before it starts other threads.

#include <cstddef>

namespace main_thread_stack {

// The stack reserve: room for LuaJIT's own bound on nested library calls.
constexpr size_t kReserveBytes = size_t{256} << 20;

// Makes the main thread's stack kReserveBytes long where the address space
// allows (less where it does not) and sets ScriptStack's bounds; answers the
// bytes the scripts' stack now spans.
size_t reserve();

// Handles SIGSEGV on a stack of its own, naming an overflow of the main
// thread's stack.
void watchOverflow();

} // namespace main_thread_stack
