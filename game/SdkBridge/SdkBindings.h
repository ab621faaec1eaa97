#pragma once
// The sdk rows of lib2d: 32 functions through which the scripts show ads
// (VqSdkImp), buy and restore goods (VqSdkImp), and report play statistics
// and read online parameters (DataEye and the analytics client). Each row
// checks all its arguments first (the standard Lua argument error for a
// missing or wrong one; numbers with a fraction are cut toward zero where an
// integer is asked for), then acts. Outcomes come back later as onJniCall
// events, never through these rows. Main thread only.

struct lua_State;

// Registers the rows into lib2d (luaL_register) and leaves the table on the
// stack; answers 1.
int register_sdk_bindings(lua_State* L);

// The decimal number a text starts with (white space skipped, the longest
// numeric prefix), 0 when it starts with none; and its whole part.
double amountValue(const char* text);
int amountIntValue(const char* text);
