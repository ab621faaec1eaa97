#pragma once
// The geProgressTimer module of lib2d: what progress timers add to the node
// rows -- creating one around a sprite, its type (0 radial, 1 bar), its
// percentage (held to 0 ... 100) and its direction. setReverseProgress
// changes the direction and drops the drawing until the next percentage
// change; setReverseDirection changes only the flag, so the drawing follows
// the new direction from the next percentage change.
//
// Arguments follow BindingArguments.h. Self must be a progress timer and
// the sprite a sprite; a null pointer or another kind of object is reported
// as "self" or "sprite" and the row does nothing (create answers nil). A type
// other than 0 or 1 is reported and leaves the type as it was. Reports name
// the source "Classes/Node".
// Main thread only.

struct lua_State;

void register_progress_timer_bindings(lua_State* L);
