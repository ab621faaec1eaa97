#pragma once
// MouseListener: the mouse listener the scripts create
// (geMouseListener_create) and attach with geNode_addListener. Button down,
// button up and moves call the one Lua function kept in the registry under
// the fixed key "ge_mouse_event_key" (geMouseListener_setCallback(fn)),
// shared by every mouse listener:
//   fn(listener, "onDown" | "onUp" | "onMove", x, y, scrollX, scrollY, button)
// with the values the engine's mouse event carries. Scrolls call nothing.
// Calls use the current Lua state under _TRACKBACK_.
// Also the geMouseListener module of lib2d. Main thread only.

#include "engine/core/EventListenerMouse.h"

struct lua_State;

class MouseListener : public e2d::EventListenerMouse {
public:
    // Autoreleased; null on failure.
    static MouseListener* create();

    // A new mouse listener of this kind (its callbacks name the copy).
    MouseListener* clone() override;

protected:
    MouseListener();
};

void register_mouse_listener_bindings(lua_State* L);
