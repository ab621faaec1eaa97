/*
 * Wraps one acceleration callback in a listener: the base callback set in init casts each event to
 * EventAcceleration and forwards its sample, and clone builds a new listener around the same
 * callback.
 */
#include "engine/core/EventListenerAcceleration.h"

#include "engine/core/EventAcceleration.h"

namespace e2d {

const EventListener::ListenerID EventListenerAcceleration::LISTENER_ID = "__ge_acceleration";

EventListenerAcceleration* EventListenerAcceleration::create(const Callback& callback)
{
    return createEventListener<EventListenerAcceleration>(callback);
}

bool EventListenerAcceleration::init(const Callback& callback)
{
    // The lambda captures this and reads onAccelerationEvent at call time, so the callback stored
    // just below, after init succeeds, is the one used.
    bool ok = EventListener::init(Type::ACCELERATION, LISTENER_ID, [this](Event* event) {
        onAccelerationEvent(static_cast<EventAcceleration*>(event)->getAcceleration(), event);
    });
    if (ok) {
        onAccelerationEvent = callback;
    }
    return ok;
}

bool EventListenerAcceleration::checkAvailable()
{
    return true;
}

EventListenerAcceleration* EventListenerAcceleration::clone()
{
    return create(onAccelerationEvent);
}

} // namespace e2d
