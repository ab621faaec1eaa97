#pragma once
// The geImage module of lib2d: decoded images kept in memory so that scripts
// can test the alpha of single pixels (hit tests on irregular buttons, say).
// An image made by geImage_create belongs to the script until geImage_free:
// nothing else retains or releases it.
// Main thread only.

struct lua_State;

void register_image_bindings(lua_State* L);
