#pragma once
// TouchListener: the one-by-one touch listener the scripts create
// (geTouchListener_create) and attach to a node with geNode_addListener.
// Its began, moved and ended callbacks call one Lua function per kind,
// shared by every touch listener and kept in the registry under the fixed
// keys "ge_touch_began_key", "ge_touch_moved_key" and "ge_touch_ended_key"
// (geTouchListener_setCallback("OnBegan" | "OnMoved" | "OnEnded", fn)):
//   began(listener, x, y, touchId) -> false refuses the touch; any other
//                                     answer, an error, or no function claims it
//   moved(listener, x, y, dx, dy, touchId)
//   ended(listener, x, y, touchId)
// x, y are the touch location in GL coordinates (points, origin bottom
// left), dx, dy the move since the previous location. Moves and ends reach
// only the listener that claimed the touch; cancelled touches reach no Lua
// function. Calls use the current Lua state under _TRACKBACK_.
// Also the geTouchListener module of lib2d. Main thread only.

#include "engine/core/EventListenerTouch.h"

struct lua_State;

class TouchListener : public e2d::EventListenerTouchOneByOne {
public:
    // Autoreleased; null on failure.
    static TouchListener* create();

    // A new touch listener of this kind (its callbacks name the copy as the
    // listener), with the same swallowing.
    TouchListener* clone() override;

protected:
    TouchListener();
};

void register_touch_listener_bindings(lua_State* L);
