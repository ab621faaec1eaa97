#pragma once
// The geTextureCache module of lib2d: the director's texture cache for the
// scripts -- loading images, letting go of textures nothing else uses, and a
// memory report of what is cached. Reports name the source
// "Classes/Director". Main thread only.

struct lua_State;

void register_texture_cache_bindings(lua_State* L);
