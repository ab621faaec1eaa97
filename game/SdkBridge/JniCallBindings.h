#pragma once
// The jni_call rows of lib2d: the platform calls that the scripts share with
// other platforms. None of them does anything here: each checks its
// arguments as the scripts pass them (two texts first, then the kinds its
// name lists after the second underscore: s text, i integer; the standard
// Lua argument error for a missing or wrong one) and answers nothing (v) or
// nil (b, s, i), so the scripts run unchanged. Main thread only; no state.

struct lua_State;

// Registers the 17 rows into lib2d (the table is popped); answers 0.
int register_jni_call_bindings(lua_State* L);
