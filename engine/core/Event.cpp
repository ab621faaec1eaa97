/*
 * Defines the constructors of Event and its subclasses. Each passes its own Type tag to Event, and
 * the dispatcher switches on that tag to pick the listener id or the touch path.
 */
#include "engine/core/Event.h"

#include "engine/core/EventAcceleration.h"
#include "engine/core/EventFocus.h"
#include "engine/core/EventKeyboard.h"
#include "engine/core/EventMouse.h"
#include "engine/core/EventTouch.h"

namespace e2d {

Event::Event(Type type) : _type(type)
{
}

Event::~Event() = default;

EventCustom::EventCustom(const std::string& eventName) : Event(Type::CUSTOM), _eventName(eventName)
{
}

EventTouch::EventTouch() : Event(Type::TOUCH)
{
    // Reserves room for kMaxTouches pointers, so adding touches up to that count does not
    // reallocate.
    _touches.reserve(kMaxTouches);
}

EventFocus::EventFocus(ui::Widget* widgetLoseFocus, ui::Widget* widgetGetFocus)
    : Event(Type::FOCUS), _widgetGetFocus(widgetGetFocus), _widgetLoseFocus(widgetLoseFocus)
{
}

EventAcceleration::EventAcceleration(const Acceleration& acc) : Event(Type::ACCELERATION), _acc(acc)
{
}

EventKeyboard::EventKeyboard(KeyCode keyCode, bool isPressed)
    : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed)
{
}

EventMouse::EventMouse(MouseEventType mouseEventCode) : Event(Type::MOUSE), _mouseEventType(mouseEventCode)
{
}

} // namespace e2d
