/*
 * Listener for named custom events: the event name becomes the listener id, and the base callback
 * passes each event, cast to EventCustom, to onCustomEvent.
 */
#include "engine/core/EventListenerCustom.h"

#include "engine/core/Event.h"

namespace e2d {

EventListenerCustom* EventListenerCustom::create(const ListenerID& eventName, const Callback& callback)
{
    return createEventListener<EventListenerCustom>(eventName, callback);
}

bool EventListenerCustom::init(const ListenerID& eventName, const Callback& callback)
{
    // Stored before the base init; the wrapper still checks it on each call, so an empty callback
    // turns dispatch into a no-op.
    onCustomEvent = callback;
    return EventListener::init(Type::CUSTOM, eventName, [this](Event* event) {
        if (onCustomEvent) {
            onCustomEvent(static_cast<EventCustom*>(event));
        }
    });
}

bool EventListenerCustom::checkAvailable()
{
    return EventListener::checkAvailable() && onCustomEvent != nullptr;
}

EventListenerCustom* EventListenerCustom::clone()
{
    return create(_listenerID, onCustomEvent);
}

} // namespace e2d
