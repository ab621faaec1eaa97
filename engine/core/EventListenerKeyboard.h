#pragma once
// EventListenerKeyboard: calls onKeyPressed or onKeyReleased with the key of
// each keyboard event. Main thread only.

#include "engine/core/EventKeyboard.h"
#include "engine/core/EventListener.h"

namespace e2d {

class EventListenerKeyboard : public EventListener {
public:
    static const ListenerID LISTENER_ID; // "__ge_keyboard"

    // Autoreleased; null on failure.
    static EventListenerKeyboard* create();

    EventListenerKeyboard() = default;
    bool init();

    // Needs one of the two callbacks.
    bool checkAvailable() override;
    EventListenerKeyboard* clone() override;

    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;
};

} // namespace e2d
