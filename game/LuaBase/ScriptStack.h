#pragma once
// ScriptStack: the room the game's scripts have left on the stack they run
// on, checked at each way into deeper script work.
//
// LuaJIT bounds the recursion of one coroutine by its Lua stack, not by the
// native stack its library functions use on the way (string.gsub whose
// replacement calls string.gsub holds about 9 KB of native stack a level, up
// to some 60 MB at LuaJIT's bound). Chains across coroutines, or through the
// host back into the script, would add such chains up without end. So once
// the game has told where its scripts' stack ends (setBounds), every
// coroutine resume and every call from the host into the script needs
// kCallRoom left below it (or, on a stack smaller than kFullSize, the same
// share of it); one that has less is refused as the Lua error
// kOverflowText. Without bounds (a host that made no stack of its own)
// nothing is checked.
//
// Main thread only (the scripts' thread).

#include <cstddef>
#include <cstdint>

namespace ScriptStack {

// The stack the game makes for its scripts, and the room a way in needs on it.
constexpr size_t kFullSize = size_t{256} << 20;
constexpr size_t kCallRoom = size_t{96} << 20;

// What a refused way in raises.
constexpr const char* kOverflowText = "stack overflow (the game's stack has no room for a deeper chain of scripts)";

// The scripts' stack spans `size` bytes down to `lowest` (the lowest
// address they may use, above any guard). Clear with size 0.
void setBounds(uintptr_t lowest, size_t size);

namespace detail {
// The lowest stack address at which a way in is still made (0: no bounds).
inline uintptr_t s_lowestWayIn = 0;
} // namespace detail

// Whether the caller's frame has the room for one more way in.
inline bool hasRoom()
{
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) >= detail::s_lowestWayIn;
}

} // namespace ScriptStack
