#pragma once
// EventTouch: one touch phase (began, moved, ended, cancelled) of up to
// kMaxTouches fingers, sent by the GL view. The event does not own its
// touches. Main thread only.

#include "engine/core/Event.h"

#include <vector>

namespace e2d {

class Touch;

class EventTouch : public Event {
public:
    // The most fingers the view tracks at once.
    static constexpr int kMaxTouches = 15;

    enum class EventCode {
        BEGAN,
        MOVED,
        ENDED,
        CANCELLED,
    };

    EventTouch();

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode eventCode) { _eventCode = eventCode; }
    const std::vector<Touch*>& getTouches() const { return _touches; }
    void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }

private:
    EventCode _eventCode = EventCode::BEGAN;
    std::vector<Touch*> _touches;
};

} // namespace e2d
