#pragma once
// The audio module of lib2d: both audio engines for the scripts.
// - geSimpleAudioEngine_*: one background music track and any number of
//   short effects, on the engine that geSimpleAudioEngine_getInstance
//   answers, passed back as self. Effect ids are unsigned 32-bit numbers.
// - geAudioEngine_*: any number of sounds named by audio ids (-1: nothing
//   plays), with no self. geAudioEngine_preload only checks its path: no
//   sound is loaded ahead.
//
// Arguments follow BindingArguments.h. A self that is not the simple audio
// engine is reported as "self" and the row does nothing. Reports name the
// source "Classes/LuaBase". Main thread only.

struct lua_State;

void register_audio_bindings(lua_State* L);
