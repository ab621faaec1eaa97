#pragma once
// The geGLProgram module of lib2d: program states for custom fragment shaders
// that scripts pair with one of the engine's two textured vertex shaders
// (index 0: position-texture-colour through the model-view-projection matrix;
// index 1: the same through the projection matrix only), to be given to
// nodes with geNode_setGLProgramState, and their vec3 uniforms.
// Needs the GL context. Main thread only.

struct lua_State;

void register_glprogram_bindings(lua_State* L);
