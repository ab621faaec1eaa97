#pragma once
// The main thread's stack, where the game's scripts run: room for their deep
// recursion, and one clear line when even that overflows.
//
// LuaJIT bounds a script's recursion by the Lua stack of its coroutine
// ("stack overflow", a Lua error), not by the native stack its library
// functions use on the way: string.gsub whose replacement function calls
// string.gsub again holds about 9 KB of native stack per level, so the
// default 8 MB stack ran out after some 900 levels, long before LuaJIT's
// bound at about 6,600 levels (60 MB). reserve() therefore gives the main
// thread a stack of kReserveBytes: it raises the soft RLIMIT_STACK (within
// the hard limit), touches the lowest page of the reserve, so that the kernel
// extends the stack's mapping over it (address space: pages the recursion
// never reaches cost no memory, and no later mapping can take their place),
// and puts the limit back, so that the processes the game starts, and the
// threads' default stack size, stay as they were.
//
// Recursion can still outgrow it: chains through nested coroutines (each
// has a Lua stack of its own) or a hard limit that leaves no room to
// reserve. watchOverflow() makes such an end say what it was: a fault of the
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

// Extends the main thread's stack to kReserveBytes where the hard limit and
// the address space below it allow (less where they do not); answers the
// bytes the stack now spans.
size_t reserve();

// Handles SIGSEGV on a stack of its own, naming an overflow of the main
// thread's stack.
void watchOverflow();

} // namespace main_thread_stack
