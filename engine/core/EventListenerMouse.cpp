/*
 * Mouse listener whose base callback routes each EventMouse by its type to one of four callbacks;
 * clone builds a new listener and copies all four.
 */
#include "engine/core/EventListenerMouse.h"

#include "engine/core/EventMouse.h"

namespace e2d {

const EventListener::ListenerID EventListenerMouse::LISTENER_ID = "__ge_mouse";

EventListenerMouse* EventListenerMouse::create()
{
    return createEventListener<EventListenerMouse>();
}

bool EventListenerMouse::init()
{
    return EventListener::init(Type::MOUSE, LISTENER_ID, [this](Event* event) {
        // Points at the member that matches the event type; MOUSE_NONE and any other value leave
        // it null, so those events reach no callback.
        const std::function<void(Event*)>* callback = nullptr;
        switch (static_cast<EventMouse*>(event)->getMouseEventType()) {
        case EventMouse::MouseEventType::MOUSE_DOWN:
            callback = &onMouseDown;
            break;
        case EventMouse::MouseEventType::MOUSE_UP:
            callback = &onMouseUp;
            break;
        case EventMouse::MouseEventType::MOUSE_MOVE:
            callback = &onMouseMove;
            break;
        case EventMouse::MouseEventType::MOUSE_SCROLL:
            callback = &onMouseScroll;
            break;
        default:
            break;
        }
        // A matched type and a non-empty std::function are both needed, because calling an empty
        // one would throw std::bad_function_call.
        if (callback && *callback) {
            (*callback)(event);
        }
    });
}

bool EventListenerMouse::checkAvailable()
{
    return true;
}

EventListenerMouse* EventListenerMouse::clone()
{
    // Null when create fails, and then nothing is copied.
    auto* copy = create();
    if (copy) {
        copy->onMouseDown = onMouseDown;
        copy->onMouseUp = onMouseUp;
        copy->onMouseMove = onMouseMove;
        copy->onMouseScroll = onMouseScroll;
    }
    return copy;
}

} // namespace e2d
