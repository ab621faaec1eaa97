#pragma once
// EventMouse: a mouse button, move or scroll. Nothing in the engine sends
// one; the mouse listener reads it. Positions in view coordinates. Main
// thread only.

#include "engine/core/Event.h"
#include "engine/core/Vec2.h"

namespace e2d {

class EventMouse : public Event {
public:
    enum class MouseEventType {
        MOUSE_NONE,
        MOUSE_DOWN,
        MOUSE_UP,
        MOUSE_MOVE,
        MOUSE_SCROLL,
    };

    explicit EventMouse(MouseEventType mouseEventCode);

    MouseEventType getMouseEventType() const { return _mouseEventType; }
    void setCursorPosition(float x, float y) { _cursor.set(x, y); }
    const Vec2& getCursorPosition() const { return _cursor; }
    void setScrollData(float scrollX, float scrollY) { _scroll.set(scrollX, scrollY); }
    const Vec2& getScrollData() const { return _scroll; }
    void setMouseButton(int button) { _mouseButton = button; }
    int getMouseButton() const { return _mouseButton; }

private:
    MouseEventType _mouseEventType;
    int _mouseButton = 0;
    Vec2 _cursor;
    Vec2 _scroll;
};

} // namespace e2d
