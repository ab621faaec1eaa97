/*
 * Implements the curve behind every fade, pan and pitch bend, and the step that applies it.
 * CDFloatInterpolator::interpolate maps t to a value. CDPropertyModifier::modify feeds it to the
 * subclass's setTargetProperty. The start and end values are kept twice, in the modifier and in
 * its interpolator, and the setters update both.
 */
#include "engine/audio/CDPropertyModifier.h"

#include <cmath>

namespace sound {

CDFloatInterpolator::CDFloatInterpolator(int type, float startVal, float endVal)
    : start(startVal), end(endVal), interpolationType(type)
{
}

float CDFloatInterpolator::interpolate(float t) const
{
    // Written as a negated comparison so that a NaN t also yields the end value.
    if (!(t < 1.0f)) {
        return end;
    }
    const float s = start;
    const float e = end;
    switch (interpolationType) {
    case kIT_Linear:
        return s + (e - s) * t;
    case kIT_SCurve: {
        const double td = t;
        // Smoothstep 3t² − 2t³ is computed in double. At t = 0.5 it gives halfway, and it has zero
        // slope at both ends.
        return static_cast<float>(s + (td * td * (3.0 - 2.0 * td)) * (e - s));
    }
    case kIT_Exponential:
        if (e > s) {
            // At t of 0 the rising curve would otherwise start 2^-10 − 0.001 (about 0.00002) of
            // the range away from the start, so it returns the start exactly.
            if (t == 0.0f) {
                return s;
            }
            // For example, rising from 0 to 1 at t = 0.5 gives 2^-5 − 0.001 = 0.03025.
            return s + (std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f) * (e - s);
        }
        // The falling branch is the mirrored curve. From 1 to 0 at t = 0.5 it gives 1 − (1 − 2^-5)
        // = 0.03125.
        return s + (e - s) * (1.0f - std::pow(2.0f, -10.0f * t));
    default:
        return 0.0f;
    }
}

CDPropertyModifier::CDPropertyModifier(e2d::Ref* target, int interpolationType, float startVal, float endVal)
    : _interpolator(interpolationType, startVal, endVal), _startValue(startVal), _endValue(endVal), _target(target)
{
    if (_target) {
        _target->retain();
    }
}

CDPropertyModifier::~CDPropertyModifier()
{
    if (_target) {
        _target->release();
    }
}

void CDPropertyModifier::modify(float t)
{
    if (t < 1.0f) {
        setTargetProperty(_interpolator.interpolate(t));
        return;
    }
    // At t of 1 or more, the exact end value is written rather than the curve's. Stopping happens
    // only after that final value is set.
    setTargetProperty(_endValue);
    if (_stopTargetWhenComplete) {
        stopTarget();
    }
}

void CDPropertyModifier::setStartValue(float value)
{
    _startValue = value;
    _interpolator.start = value;
}

void CDPropertyModifier::setEndValue(float value)
{
    _endValue = value;
    _interpolator.end = value;
}

} // namespace sound
