/*
 * Toggles a node's visibility by slicing the update fraction into equal blink periods.
 * startWithTarget remembers the starting visibility so that stop() can restore it.
 */
#include "engine/scene/ActionBlink.h"

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <cmath>

namespace e2d {

Blink* Blink::create(float duration, int blinks)
{
    auto* action = new (std::nothrow) Blink();
    if (!action) {
        return nullptr;
    }
    action->initWithDuration(duration);
    if (blinks >= 0) {
        action->_blinks = blinks;
    } else {
        log("Blink: a negative blink count (%d) is ignored", blinks);
    }
    return detail::autoreleaseIf(action, true);
}

Blink* Blink::clone() const
{
    return Blink::create(_duration, _blinks);
}

Blink* Blink::reverse() const
{
    return Blink::create(_duration, _blinks);
}

void Blink::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        // A null target leaves the earlier remembered visibility unchanged.
        _visibleAtStart = target->isVisible();
    }
}

void Blink::stop()
{
    if (_target) {
        _target->setVisible(_visibleAtStart);
    }
    ActionInterval::stop();
}

void Blink::update(float time)
{
    if (!_target || isDone()) {
        return;
    }
    // With 4 blinks each slice is 0.25: at t 0.3 the remainder 0.05 is below 0.125, so the node is
    // hidden; at t 0.2 it is shown.
    const float slice = 1.0f / static_cast<float>(_blinks);
    _target->setVisible(fmodf(time, slice) > slice / 2.0f);
}

} // namespace e2d
