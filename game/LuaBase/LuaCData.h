#pragma once
// Records that scripts hand to the host as LuaJIT foreign-function data
// (cdata): the physics definitions, Bezier configurations. The host reads
// their memory directly, so it first asks LuaJIT for the value's size and
// refuses anything smaller than the record it expects (a pointer, a short
// array, a number). The size probe (ffi.sizeof under pcall) is compiled into
// the state's registry on first use. Main thread only.

#include <lua.hpp>

#include <cstddef>

// What lua_type answers for cdata.
constexpr int kLuaTypeCData = 10;

// The size in bytes of the cdata at `index`; -1 when the value is not cdata
// or has no fixed size.
lua_Number cdataSize(lua_State* L, int index);

// The address of the memory of the cdata at `index` when it holds at least
// `size` bytes; null otherwise.
void* cdataRecord(lua_State* L, int index, size_t size);
