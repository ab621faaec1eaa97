#pragma once
// EventListenerAcceleration: hands each motion-sensor sample to its callback,
// which must be given at creation. Main thread only.

#include "engine/core/EventListener.h"

namespace e2d {

class Acceleration;

class EventListenerAcceleration : public EventListener {
public:
    static const ListenerID LISTENER_ID; // "__ge_acceleration"

    using Callback = std::function<void(Acceleration*, Event*)>;

    // Autoreleased; null on failure.
    static EventListenerAcceleration* create(const Callback& callback);

    EventListenerAcceleration() = default;
    bool init(const Callback& callback);

    // Always true.
    bool checkAvailable() override;
    EventListenerAcceleration* clone() override;

    Callback onAccelerationEvent;
};

} // namespace e2d
