#pragma once
// Records that scripts hand to the host as LuaJIT foreign-function data
// (cdata): the physics definitions, Bezier configurations. The host reads
// their memory directly, so it first asks LuaJIT for the value's size and
// refuses anything smaller than the record it expects (a pointer, a short
// array, a number). The size probe (ffi.sizeof under pcall) is made into the
// state's registry before any script runs, with the library's own pcall and
// sizeof: a script that replaces the globals pcall or require, or ffi.sizeof,
// changes nothing the probe calls, so no probe calls a script's function.
// Main thread only.

#include <lua.hpp>

#include <cstddef>

// What lua_type answers for cdata.
constexpr int kLuaTypeCData = 10;

// Makes the size probe into the registry of `L`, on which no script has run
// yet (openLuaBaseLibs does). Logs when it cannot be made.
void prepareCDataSizeProbe(lua_State* L);

// The size in bytes of the cdata at `index`; -1 when the value is not cdata,
// has no fixed size, or the state has no probe.
lua_Number cdataSize(lua_State* L, int index);

// The address of the memory of the cdata at `index` when it holds at least
// `size` bytes; null otherwise.
void* cdataRecord(lua_State* L, int index, size_t size);
