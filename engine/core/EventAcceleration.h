#pragma once
// Acceleration and EventAcceleration: one motion-sensor sample (gravity units
// per axis and the sample time in seconds) and the event that carries a copy
// of it to the acceleration listeners. Main thread only.

#include "engine/core/Event.h"

namespace e2d {

class Acceleration : public Ref {
public:
    Acceleration() = default;
    // Copies the sample; the copy has its own reference count.
    Acceleration(const Acceleration& other) : Ref(), x(other.x), y(other.y), z(other.z), timestamp(other.timestamp) {}
    Acceleration& operator=(const Acceleration& other)
    {
        x = other.x;
        y = other.y;
        z = other.z;
        timestamp = other.timestamp;
        return *this;
    }

    double x = 0;
    double y = 0;
    double z = 0;
    double timestamp = 0; // seconds
};

class EventAcceleration : public Event {
public:
    explicit EventAcceleration(const Acceleration& acc);

    Acceleration* getAcceleration() { return &_acc; }

private:
    Acceleration _acc;
};

} // namespace e2d
