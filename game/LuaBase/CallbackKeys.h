#pragma once
// Module-wide callbacks: Lua values that a binding module keeps in the
// registry under the light userdata of a fixed key string of the program
// (the string's address, not its text), set by the module's setter rows.
// Main thread only.

#include <lua.hpp>

#include <cstddef>

// One callback a setter row can name.
struct NamedCallbackKey {
    const char* name; // as the scripts write it
    const char* key;  // the registry key string
};

// registry[key] = the value at `index` (nil when there is none).
void storeCallback(lua_State* L, const char* key, int index);

// The setter row (name, value): stores the value under the key of the entry
// whose name matches exactly; any other name stores nothing. A name that is
// no string raises the argument error.
void storeNamedCallback(lua_State* L, const NamedCallbackKey* keys, size_t count);

template <size_t N>
void storeNamedCallback(lua_State* L, const NamedCallbackKey (&keys)[N])
{
    storeNamedCallback(L, keys, N);
}
