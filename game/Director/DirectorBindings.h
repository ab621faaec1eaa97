#pragma once
// The geDirector and geGLView modules of lib2d: the director for the scripts
// (scenes, the animation clock, one pass of the frame loop, the window size,
// the projection, the texture cache) and the GL view (design resolution,
// visible rectangle, scales, frame size). Reports name the source
// "Classes/Director". Main thread only.

struct lua_State;

void register_director_bindings(lua_State* L);
void register_glview_bindings(lua_State* L);
