#pragma once
// EventListenerCustom: receives the custom events of one name (the name is
// its listener id). Main thread only.

#include "engine/core/EventListener.h"

namespace e2d {

class EventCustom;

class EventListenerCustom : public EventListener {
public:
    using Callback = std::function<void(EventCustom*)>;

    // Autoreleased; null on failure.
    static EventListenerCustom* create(const ListenerID& eventName, const Callback& callback);

    EventListenerCustom() = default;
    bool init(const ListenerID& eventName, const Callback& callback);

    // Needs its callback.
    bool checkAvailable() override;
    EventListenerCustom* clone() override;

    Callback onCustomEvent;
};

} // namespace e2d
