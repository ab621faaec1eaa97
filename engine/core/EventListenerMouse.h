#pragma once
// EventListenerMouse: calls the callback of each mouse event's kind (down,
// up, move, scroll). The game layer derives its own mouse listener from it.
// Main thread only.

#include "engine/core/EventListener.h"

namespace e2d {

class EventListenerMouse : public EventListener {
public:
    static const ListenerID LISTENER_ID; // "__ge_mouse"

    // Autoreleased; null on failure.
    static EventListenerMouse* create();

    EventListenerMouse() = default;
    bool init();

    // Always true.
    bool checkAvailable() override;
    EventListenerMouse* clone() override;

    std::function<void(Event*)> onMouseDown;
    std::function<void(Event*)> onMouseUp;
    std::function<void(Event*)> onMouseMove;
    std::function<void(Event*)> onMouseScroll;
};

} // namespace e2d
