/*
 * Implements ScaleTo and ScaleBy, which share one interpolation. At start, ScaleTo reads the
 * node's three scales and works out the change on each axis; each update then sets start + change
 * × t on x, y and z. ScaleBy keeps its factors in the end-scale fields and replaces only the
 * change once ScaleTo's start has run, so it uses ScaleTo's storage and update as they are.
 */
#include "engine/scene/ActionScale.h"

#include "engine/scene/Node.h"
#include "engine/scene/detail/AutoreleaseIf.h"

namespace e2d {

// ---------------------------------------------------------------------------
// ScaleTo

ScaleTo* ScaleTo::create(float duration, float scale)
{
    return createXYZ(duration, scale, scale, scale);
}

ScaleTo* ScaleTo::createXY(float duration, float scaleX, float scaleY)
{
    // z is set to 1, not left as the node had it.
    return createXYZ(duration, scaleX, scaleY, 1.0f);
}

ScaleTo* ScaleTo::createXYZ(float duration, float scaleX, float scaleY, float scaleZ)
{
    auto* action = new (std::nothrow) ScaleTo();
    return detail::autoreleaseIf(action, action && action->initWithScales(duration, scaleX, scaleY, scaleZ));
}

bool ScaleTo::initWithScales(float duration, float scaleX, float scaleY, float scaleZ)
{
    _endScaleX = scaleX;
    _endScaleY = scaleY;
    _endScaleZ = scaleZ;
    return initWithDuration(duration);
}

ScaleTo* ScaleTo::clone() const
{
    return ScaleTo::createXYZ(_duration, _endScaleX, _endScaleY, _endScaleZ);
}

ScaleTo* ScaleTo::reverse() const
{
    return nullptr;
}

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target) {
        return;
    }
    _startScaleX = target->getScaleX();
    _startScaleY = target->getScaleY();
    _startScaleZ = target->getScaleZ();
    _deltaX = _endScaleX - _startScaleX;
    _deltaY = _endScaleY - _startScaleY;
    _deltaZ = _endScaleZ - _startScaleZ;
}

void ScaleTo::update(float time)
{
    if (!_target) {
        return;
    }
    // Example: start 1 and end 3 give a change of 2, so time 0.25 sets 1.5.
    _target->setScaleX(_startScaleX + _deltaX * time);
    _target->setScaleY(_startScaleY + _deltaY * time);
    _target->setScaleZ(_startScaleZ + _deltaZ * time);
}

// ---------------------------------------------------------------------------
// ScaleBy

ScaleBy* ScaleBy::create(float duration, float scale)
{
    return createXYZ(duration, scale, scale, scale);
}

ScaleBy* ScaleBy::createXY(float duration, float scaleX, float scaleY)
{
    // A z factor of 1 leaves the node's z scale as it was.
    return createXYZ(duration, scaleX, scaleY, 1.0f);
}

ScaleBy* ScaleBy::createXYZ(float duration, float scaleX, float scaleY, float scaleZ)
{
    auto* action = new (std::nothrow) ScaleBy();
    return detail::autoreleaseIf(action, action && action->initWithScales(duration, scaleX, scaleY, scaleZ));
}

ScaleBy* ScaleBy::clone() const
{
    return ScaleBy::createXYZ(_duration, _endScaleX, _endScaleY, _endScaleZ);
}

ScaleBy* ScaleBy::reverse() const
{
    // The inverse factors undo the scaling: a factor of 2 reverses as 0.5.
    return ScaleBy::createXYZ(_duration, 1.0f / _endScaleX, 1.0f / _endScaleY, 1.0f / _endScaleZ);
}

void ScaleBy::startWithTarget(Node* target)
{
    ScaleTo::startWithTarget(target);
    // The end scales hold the factors here.
    _deltaX = _startScaleX * _endScaleX - _startScaleX;
    _deltaY = _startScaleY * _endScaleY - _startScaleY;
    _deltaZ = _startScaleZ * _endScaleZ - _startScaleZ;
}

} // namespace e2d
