/*
 * Keyboard listener whose base callback sends each EventKeyboard to onKeyPressed or onKeyReleased,
 * chosen by isPressed, with the key code and the event.
 */
#include "engine/core/EventListenerKeyboard.h"

namespace e2d {

const EventListener::ListenerID EventListenerKeyboard::LISTENER_ID = "__ge_keyboard";

EventListenerKeyboard* EventListenerKeyboard::create()
{
    return createEventListener<EventListenerKeyboard>();
}

bool EventListenerKeyboard::init()
{
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, [this](Event* event) {
        auto* keyboardEvent = static_cast<EventKeyboard*>(event);
        // A pressed key goes only to onKeyPressed and a released key only to onKeyReleased; if the
        // callback for that direction is empty, the event is dropped.
        if (keyboardEvent->isPressed()) {
            if (onKeyPressed) {
                onKeyPressed(keyboardEvent->getKeyCode(), event);
            }
        } else if (onKeyReleased) {
            onKeyReleased(keyboardEvent->getKeyCode(), event);
        }
    });
}

bool EventListenerKeyboard::checkAvailable()
{
    return onKeyPressed || onKeyReleased;
}

EventListenerKeyboard* EventListenerKeyboard::clone()
{
    // create can answer null, hence the check; the copy gets both callbacks.
    auto* copy = create();
    if (copy) {
        copy->onKeyPressed = onKeyPressed;
        copy->onKeyReleased = onKeyReleased;
    }
    return copy;
}

} // namespace e2d
