#pragma once
// The geMotionStreak module of lib2d: fading ribbons behind a moving point.
// The node rows move a streak (its position is the ribbon's head); this
// module creates streaks and lets the scripts drive their updates -- the
// streak's own per-frame update, or manual steps.
//
// Arguments follow BindingArguments.h. Self must be a motion streak; a null
// pointer or another kind of object is reported as "self" (source
// "Classes/Sprite") and the row does nothing. Main thread only.

struct lua_State;

void register_motion_streak_bindings(lua_State* L);
