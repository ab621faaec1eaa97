#pragma once
// The application table of lib2d (registered first): the application object,
// reload and exit requests, object identity for the scripts (initLuaID,
// getObjectTypeID, getObjectTypeName), the desktop input stubs and the
// editor-file node cache (clearCSNodeCache, getCSNodeCacheSize in bytes,
// getCSNodeFileResource: the sets `images` and `plists` of a scene file,
// every name a key with the value 1; both empty when the file cannot be had).
// Main thread only.

#include <cstdint>

struct lua_State;

void register_application_bindings(lua_State* L);

// The Lua id that initLuaID gives an object at `address`: its low 32 bits, or
// 1 when those are all zero, so that a bound object never reads as unbound.
uint32_t luaIdForAddress(uintptr_t address);
