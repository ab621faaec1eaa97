/*
 * Implements the movement actions. Each one records the node's position when it starts, and on
 * every update it maps the time t, from 0 to 1, to an offset from that start. Updates go through
 * placeFollowing, or its 3D copy in MoveBy, which first shifts the stored start by any change made
 * to the node since the action last placed it, so movements running at once and script edits add
 * up. The To forms reuse their By parent's update and only turn a fixed destination into a
 * displacement when they start.
 */
#include "engine/scene/ActionMove.h"

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/TweenFunction.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <cmath>

namespace e2d {

namespace {

// Carries `start` along with whatever moved the node since this action last
// placed it at `previous`, then places the node at start + offset.
void placeFollowing(Node* node, Vec2& start, Vec2& previous, const Vec2& offset)
{
    // Example: start (0, 0), previous (50, 0), and a script then moved the node to (60, 0). Start
    // becomes (10, 0), so an offset of (70, 0) places the node at (80, 0).
    start += node->getPosition() - previous;
    const Vec2 position = start + offset;
    node->setPosition(position);
    previous = position;
}

// Turns points in the parent's coordinates into offsets from `origin`; BezierTo uses it to reach
// BezierBy's relative form.
BezierConfig operator-(const BezierConfig& config, const Vec2& origin)
{
    return {config.endPosition - origin, config.controlPoint1 - origin, config.controlPoint2 - origin};
}

} // namespace

// ---------------------------------------------------------------------------
// MoveBy

MoveBy* MoveBy::create(float duration, const Vec2& delta)
{
    // The 2D form moves along z by 0.
    return create3D(duration, Vec3(delta.x, delta.y, 0.0f));
}

MoveBy* MoveBy::create3D(float duration, const Vec3& delta)
{
    auto* action = new (std::nothrow) MoveBy();
    if (action) {
        action->_positionDelta = delta;
    }
    return detail::autoreleaseIf(action, action && action->initWithDuration(duration));
}

MoveBy* MoveBy::clone() const
{
    return MoveBy::create3D(_duration, _positionDelta);
}

MoveBy* MoveBy::reverse() const
{
    return MoveBy::create3D(_duration, -_positionDelta);
}

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        // Both take the node's position, so the first update sees no outside change to follow.
        _startPosition = _previousPosition = target->getPosition3D();
    }
}

void MoveBy::update(float time)
{
    if (!_target) {
        return;
    }
    // The same following rule as placeFollowing, in 3D. Example: delta (100, 0, 0) from the origin
    // at time 0.5 places the node at (50, 0, 0).
    _startPosition += _target->getPosition3D() - _previousPosition;
    const Vec3 position = _startPosition + _positionDelta * time;
    _target->setPosition3D(position);
    _previousPosition = position;
}

// ---------------------------------------------------------------------------
// MoveTo

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    return create3D(duration, Vec3(position.x, position.y, 0.0f));
}

MoveTo* MoveTo::create3D(float duration, const Vec3& position)
{
    auto* action = new (std::nothrow) MoveTo();
    if (action) {
        action->_endPosition = position;
    }
    return detail::autoreleaseIf(action, action && action->initWithDuration(duration));
}

MoveTo* MoveTo::clone() const
{
    return MoveTo::create3D(_duration, _endPosition);
}

void MoveTo::startWithTarget(Node* target)
{
    MoveBy::startWithTarget(target);
    if (target) {
        // Runs after MoveBy's start, so the displacement is measured from the node's position now.
        // Example: node at (20, 0, 0) and end (100, 0, 0) give delta (80, 0, 0).
        _positionDelta = _endPosition - target->getPosition3D();
    }
}

// ---------------------------------------------------------------------------
// JumpBy

JumpBy* JumpBy::create(float duration, const Vec2& delta, float height, int jumps)
{
    auto* action = new (std::nothrow) JumpBy();
    if (action && action->initHops(duration, height, jumps)) {
        action->_delta = delta;
    }
    return detail::autoreleaseIf(action, action != nullptr);
}

bool JumpBy::initHops(float duration, float height, int jumps)
{
    initWithDuration(duration);
    if (jumps < 0) {
        log("JumpBy: a negative jump count (%d) is ignored; the node stays in place", jumps);
        return false;
    }
    _height = height;
    _jumps = jumps;
    return true;
}

JumpBy* JumpBy::clone() const
{
    return JumpBy::create(_duration, _delta, _height, _jumps);
}

JumpBy* JumpBy::reverse() const
{
    return JumpBy::create(_duration, -_delta, _height, _jumps);
}

void JumpBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        _startPosition = _previousPosition = target->getPosition();
    }
}

void JumpBy::update(float time)
{
    if (!_target) {
        return;
    }
    // Each hop is a parabola over an equal share of the time.
    const float frac = fmodf(time * static_cast<float>(_jumps), 1.0f);
    // frac runs from 0 to 1 within each hop, and 4·frac·(1−frac) peaks at 1 when frac is 0.5. With
    // 2 jumps, time 0.25 gives frac 0.5, which puts the node `height` above the straight path;
    // time 0.5 or 1 gives frac 0, back on it. With 0 jumps frac stays 0 and the move is a straight
    // line.
    const float y = _height * 4.0f * frac * (1.0f - frac) + _delta.y * time;
    const float x = _delta.x * time;
    placeFollowing(_target, _startPosition, _previousPosition, Vec2(x, y));
}

// ---------------------------------------------------------------------------
// JumpTo

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps)
{
    auto* action = new (std::nothrow) JumpTo();
    if (action && action->initHops(duration, height, jumps)) {
        action->_endPosition = position;
    }
    return detail::autoreleaseIf(action, action != nullptr);
}

JumpTo* JumpTo::clone() const
{
    return JumpTo::create(_duration, _endPosition, _height, _jumps);
}

JumpBy* JumpTo::reverse() const
{
    return nullptr;
}

void JumpTo::startWithTarget(Node* target)
{
    JumpBy::startWithTarget(target);
    // Runs after JumpBy's start, so the displacement is measured from where the node is now.
    _delta = _endPosition - _startPosition;
}

// ---------------------------------------------------------------------------
// BezierBy

BezierBy* BezierBy::create(float duration, const BezierConfig& config)
{
    auto* action = new (std::nothrow) BezierBy();
    if (action) {
        action->_config = config;
    }
    return detail::autoreleaseIf(action, action && action->initWithDuration(duration));
}

BezierBy* BezierBy::clone() const
{
    return BezierBy::create(_duration, _config);
}

BezierBy* BezierBy::reverse() const
{
    // Seen from the end point, the curve runs back through the control
    // points in the other order.
    const BezierConfig reversed{-_config.endPosition, _config.controlPoint2 - _config.endPosition,
                                _config.controlPoint1 - _config.endPosition};
    // Example: end (100, 0), cp1 (0, 50), cp2 (100, 50) reverses to end (−100, 0), cp1 (0, 50),
    // cp2 (−100, 50).
    return BezierBy::create(_duration, reversed);
}

void BezierBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        _startPosition = _previousPosition = target->getPosition();
    }
}

void BezierBy::update(float time)
{
    if (!_target) {
        return;
    }
    // Each axis is a cubic Bezier from 0 through the two control points to the end, so time 0
    // gives no offset and time 1 gives the end offset.
    const float x = tweenfunc::cubicBezier(0.0f, _config.controlPoint1.x, _config.controlPoint2.x,
                                           _config.endPosition.x, time);
    const float y = tweenfunc::cubicBezier(0.0f, _config.controlPoint1.y, _config.controlPoint2.y,
                                           _config.endPosition.y, time);
    placeFollowing(_target, _startPosition, _previousPosition, Vec2(x, y));
}

// ---------------------------------------------------------------------------
// BezierTo

BezierTo* BezierTo::create(float duration, const BezierConfig& config)
{
    auto* action = new (std::nothrow) BezierTo();
    if (action) {
        action->_toConfig = config;
    }
    return detail::autoreleaseIf(action, action && action->initWithDuration(duration));
}

BezierTo* BezierTo::clone() const
{
    return BezierTo::create(_duration, _toConfig);
}

BezierBy* BezierTo::reverse() const
{
    return nullptr;
}

void BezierTo::startWithTarget(Node* target)
{
    BezierBy::startWithTarget(target);
    // Rebuilt from the node's current position on every start, while _toConfig keeps the absolute
    // points, so a restart aims at the same curve in the parent's coordinates.
    _config = _toConfig - _startPosition;
}

} // namespace e2d
