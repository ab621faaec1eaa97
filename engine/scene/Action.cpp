/*
 * Gives the base action types their default behaviour. The base types return null from clone and
 * reverse, and ActionInterval turns elapsed seconds into the fraction handed to update().
 */
#include "engine/scene/Action.h"

#include "engine/core/StringUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace e2d {

// ---------------------------------------------------------------------------
// Action

Action::~Action() = default;

void Action::nestAbove(const Action* first, const Action* second)
{
    // A missing child counts as 0, so children of depth 1 and 3 give this action depth 4.
    const int below = std::max(first ? first->_nestingDepth : 0, second ? second->_nestingDepth : 0);
    _nestingDepth = below + 1;
    _nestingLevels = std::max(first ? first->_nestingLevels : 0, second ? second->_nestingLevels : 0) + 1;
}

std::string Action::getDescription() const
{
    return StringUtils::format("<Action | Tag = %d", _tag);
}

Action* Action::clone() const
{
    return nullptr;
}

Action* Action::reverse() const
{
    return nullptr;
}

bool Action::isDone() const
{
    return true;
}

void Action::startWithTarget(Node* target)
{
    _lastTarget = target;
    _target = target;
}

void Action::stop()
{
    _target = nullptr;
}

void Action::step(float)
{
}

void Action::update(float)
{
}

// ---------------------------------------------------------------------------
// FiniteTimeAction

FiniteTimeAction* FiniteTimeAction::clone() const
{
    return nullptr;
}

FiniteTimeAction* FiniteTimeAction::reverse() const
{
    return nullptr;
}

// ---------------------------------------------------------------------------
// ActionInstant

ActionInstant* ActionInstant::clone() const
{
    return nullptr;
}

ActionInstant* ActionInstant::reverse() const
{
    return nullptr;
}

bool ActionInstant::isDone() const
{
    return true;
}

void ActionInstant::step(float)
{
    // The dt is ignored: an instant shows its end state on its first step.
    update(1.0f);
}

// ---------------------------------------------------------------------------
// ActionInterval

ActionInterval* ActionInterval::clone() const
{
    return nullptr;
}

ActionInterval* ActionInterval::reverse() const
{
    return nullptr;
}

bool ActionInterval::initWithDuration(float duration)
{
    _duration = duration == 0.0f ? FLT_EPSILON : duration;
    _elapsed = 0.0f;
    _firstTick = true;
    return true;
}

bool ActionInterval::isDone() const
{
    return _elapsed >= _duration;
}

void ActionInterval::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    // Rewinding here lets a finished interval be started again from its beginning.
    _elapsed = 0.0f;
    _firstTick = true;
}

void ActionInterval::step(float dt)
{
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0.0f;
    } else {
        _elapsed += dt;
    }

    // The max guards a negative or tiny duration set through setDuration; with duration 2, elapsed
    // 0.5 gives t 0.25 and elapsed 2.1 gives 1.05, which is sent as 1.
    float t = _elapsed / std::max(_duration, FLT_EPSILON);
    // A NaN fraction is treated as finished, so the target ends in its end state rather than
    // receiving NaN.
    if (t >= 1.0f || std::isnan(t)) {
        update(1.0f);
    } else if (t > 0.0f) {
        update(t);
    } else {
        update(0.0f);
    }
}

} // namespace e2d
