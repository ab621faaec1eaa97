#pragma once
// Blink: hides and shows the node a number of times over the duration. Each
// blink is an equal slice of the time: hidden in its first half, shown in its
// second. stop() puts back the visibility the node had at the start.
// create() answers an autoreleased action. Main thread only.

#include "engine/scene/Action.h"

namespace e2d {

class Blink : public ActionInterval {
public:
    // A negative count is refused (logged) and stays 0, which keeps the node
    // hidden until the action stops.
    static Blink* create(float duration, int blinks);

    Blink* clone() const override;
    // A Blink of the same duration and count.
    Blink* reverse() const override;
    void startWithTarget(Node* target) override;
    // Restores the visibility read at the start.
    void stop() override;
    // Does nothing once the action is done, so its last update changes nothing.
    void update(float time) override;

protected:
    Blink() = default;

    int _blinks = 0;
    bool _visibleAtStart = false;
};

} // namespace e2d
