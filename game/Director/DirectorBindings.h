#pragma once
// The geDirector module of lib2d: the director for the scripts: scene
// switching (run, replace, pop, the running scene), the animation clock
// (interval, stop, start, one pass of the main loop, exit), the window size
// in points, the projection, the GL view, the texture cache and the
// statistics switch.
//
// Arguments follow BindingArguments.h. Self (argument 1) must be the
// director; a null pointer or another kind of object is reported to logError
// as "self" and the row does nothing. A null GL view handed to
// geDirector_setOpenGLView is reported as "glview" and then handed on (the
// director lets its view go and the display link stops); scenes and views of
// the wrong kind, and unknown projection codes, are reported and not handed
// on. geDirector_mainLoop from inside a frame does nothing (the director
// logs it). Reports name the source "Classes/Director".
//
// Main thread only.

struct lua_State;

void register_director_bindings(lua_State* L);
