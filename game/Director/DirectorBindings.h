#pragma once
// The geDirector and geGLView modules of lib2d: the director for the scripts
// (scenes, the animation clock, one pass of the frame loop, the window size,
// the projection, the texture cache) and the GL view (design resolution,
// visible rectangle, scales, frame size).
//
// Arguments follow BindingArguments.h. Self (argument 1) must be the
// director (or the view); a null pointer or another kind of object is
// reported to logError as "self" and the row does nothing. A null GL view
// handed to geDirector_setOpenGLView is reported as "glview" and then handed
// on (the director lets its view go); scenes and views of the wrong kind, and
// unknown projection codes, are reported and not handed on.
// geDirector_mainLoop from inside a frame does nothing (the director logs
// it). Reports name the source "Classes/Director". Main thread only.

struct lua_State;

void register_director_bindings(lua_State* L);
void register_glview_bindings(lua_State* L);
