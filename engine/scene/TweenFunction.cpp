/*
 * Maps a progress value, normally 0 to 1, through easing curves. tweenTo dispatches an easing type
 * to one curve, taking the elastic period or the Bezier values from the optional parameter array.
 * Each curve is a free function that can also be called directly. The in-out variants double the
 * time, run the in-shape over the first half at half height and a mirrored out-shape over the
 * second, so the two halves meet at 0.5.
 */
#include "engine/scene/TweenFunction.h"

#include <cmath>

namespace e2d {
namespace tweenfunc {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = kPi * 2.0f;

// With this overshoot, backEaseIn dips to about -0.1 near time 0.42 before rising to 1.
constexpr float kBackOvershoot = 1.70158f;
// The in-out back curve overshoots by 1.525 times as much on each half.
constexpr float kBackInOutOvershoot = kBackOvershoot * 1.525f;

// The in-out elastic curve's replacement for a period of 0.
constexpr float kElasticInOutPeriod = kDefaultElasticPeriod * 1.5f;

// Bounce geometry: the threshold of each bounce is compared in double
// precision; the centres are single-precision values.
constexpr float kBounceScale = 7.5625f;

float elasticPeriod(float period)
{
    // A period of 0 would divide by zero in the sine's argument, so it is replaced by the default.
    return period == 0.0f ? kDefaultElasticPeriod : period;
}

} // namespace

float tweenTo(float time, int type, const float* easingParam, int paramCount)
{
    switch (type) {
    case CUSTOM_EASING:
        return customEase(time, easingParam, paramCount);
    case Linear:
        return linear(time);

    case Sine_EaseIn:
        return sineEaseIn(time);
    case Sine_EaseOut:
        return sineEaseOut(time);
    case Sine_EaseInOut:
        return sineEaseInOut(time);

    case Quad_EaseIn:
        return quadraticIn(time);
    case Quad_EaseOut:
        return quadraticOut(time);
    case Quad_EaseInOut:
        return quadraticInOut(time);

    case Cubic_EaseIn:
        return cubicEaseIn(time);
    case Cubic_EaseOut:
        return cubicEaseOut(time);
    case Cubic_EaseInOut:
        return cubicEaseInOut(time);

    case Quart_EaseIn:
        return quartEaseIn(time);
    case Quart_EaseOut:
        return quartEaseOut(time);
    case Quart_EaseInOut:
        return quartEaseInOut(time);

    case Quint_EaseIn:
        return quintEaseIn(time);
    case Quint_EaseOut:
        return quintEaseOut(time);
    case Quint_EaseInOut:
        return quintEaseInOut(time);

    case Expo_EaseIn:
        return expoEaseIn(time);
    case Expo_EaseOut:
        return expoEaseOut(time);
    case Expo_EaseInOut:
        return expoEaseInOut(time);

    case Circ_EaseIn:
        return circEaseIn(time);
    case Circ_EaseOut:
        return circEaseOut(time);
    case Circ_EaseInOut:
        return circEaseInOut(time);

    case Elastic_EaseIn:
    case Elastic_EaseOut:
    case Elastic_EaseInOut: {
        // A null or empty parameter array gives the default period. A period of 0 that is passed
        // in is replaced later, inside each curve.
        const float period = (easingParam && paramCount > 0) ? easingParam[0] : kDefaultElasticPeriod;
        if (type == Elastic_EaseIn) {
            return elasticEaseIn(time, period);
        }
        return type == Elastic_EaseOut ? elasticEaseOut(time, period) : elasticEaseInOut(time, period);
    }

    case Back_EaseIn:
        return backEaseIn(time);
    case Back_EaseOut:
        return backEaseOut(time);
    case Back_EaseInOut:
        return backEaseInOut(time);

    case Bounce_EaseIn:
        return bounceEaseIn(time);
    case Bounce_EaseOut:
        return bounceEaseOut(time);
    case Bounce_EaseInOut:
        return bounceEaseInOut(time);

    default:
        // Any type not listed, including out-of-range values, eases with sine in-out rather than
        // failing.
        return sineEaseInOut(time);
    }
}

float linear(float time)
{
    return time;
}

// --- rate ----------------------------------------------------------------------------

float easeIn(float time, float rate)
{
    // Rate 2 at time 0.5 gives 0.25. easeOut with rate 2 takes the square root instead, about
    // 0.707.
    return powf(time, rate);
}

float easeOut(float time, float rate)
{
    return powf(time, 1.0f / rate);
}

float easeInOut(float time, float rate)
{
    // The second half mirrors the first: rate 2 gives 0.125 at time 0.25 and 0.875 at time 0.75.
    time *= 2.0f;
    if (time < 1.0f) {
        return 0.5f * powf(time, rate);
    }
    return 1.0f - 0.5f * powf(2.0f - time, rate);
}

// --- sine ----------------------------------------------------------------------------

float sineEaseIn(float time)
{
    // A quarter cosine wave: 0 at time 0, and 1 at time 1 because cos(pi/2) is 0.
    return -1.0f * cosf(time * kHalfPi) + 1.0f;
}

float sineEaseOut(float time)
{
    return sinf(time * kHalfPi);
}

float sineEaseInOut(float time)
{
    return -0.5f * (cosf(kPi * time) - 1.0f);
}

// --- polynomial ----------------------------------------------------------------------

float quadraticIn(float time)
{
    return time * time;
}

float quadraticOut(float time)
{
    // Equals 2t - t², which gives 0.75 at time 0.5.
    return -time * (time - 2.0f);
}

float quadraticInOut(float time)
{
    time *= 2.0f;
    if (time < 1.0f) {
        return 0.5f * time * time;
    }
    // Shifted to 0..1 for the second half: time 0.75 becomes 0.5 here and gives 0.875.
    time -= 1.0f;
    return -0.5f * (time * (time - 2.0f) - 1.0f);
}

float cubicEaseIn(float time)
{
    return time * time * time;
}

float cubicEaseOut(float time)
{
    time -= 1.0f;
    return time * time * time + 1.0f;
}

float cubicEaseInOut(float time)
{
    time *= 2.0f;
    if (time < 1.0f) {
        return 0.5f * time * time * time;
    }
    // Shifted into -1..0, so the cubed term rises from -1 to 0 and the result from 0.5 to 1.
    time -= 2.0f;
    return 0.5f * (time * time * time + 2.0f);
}

float quartEaseIn(float time)
{
    return time * time * time * time;
}

float quartEaseOut(float time)
{
    time -= 1.0f;
    return -(time * time * time * time - 1.0f);
}

float quartEaseInOut(float time)
{
    time *= 2.0f;
    if (time < 1.0f) {
        return 0.5f * time * time * time * time;
    }
    time -= 2.0f;
    // With an even power the sign flips: -0.5·(u⁴ - 2) goes from 0.5 at u = -1 to 1 at u = 0.
    return -0.5f * (time * time * time * time - 2.0f);
}

float quintEaseIn(float time)
{
    return time * time * time * time * time;
}

float quintEaseOut(float time)
{
    time -= 1.0f;
    return time * time * time * time * time + 1.0f;
}

float quintEaseInOut(float time)
{
    time *= 2.0f;
    if (time < 1.0f) {
        return 0.5f * time * time * time * time * time;
    }
    time -= 2.0f;
    return 0.5f * (time * time * time * time * time + 2.0f);
}

// --- exponential ---------------------------------------------------------------------

float expoEaseIn(float time)
{
    // The guard makes time 0 give exactly 0; the formula alone gives 2^-10 - 0.001, about
    // -0.00002.
    return time == 0.0f ? 0.0f : exp2f(10.0f * (time - 1.0f)) - 0.001f;
}

float expoEaseOut(float time)
{
    // At time 1 the formula alone gives 1 - 2^-10, about 0.999; the guard makes the end exactly 1.
    return time == 1.0f ? 1.0f : -exp2f(-10.0f * time) + 1.0f;
}

float expoEaseInOut(float time)
{
    time *= 2.0f;
    if (time < 1.0f) {
        return 0.5f * exp2f(10.0f * (time - 1.0f));
    }
    return 0.5f * (-exp2f(-10.0f * (time - 1.0f)) + 2.0f);
}

// --- circle: the square roots and the final combination run in double ------------

float circEaseIn(float time)
{
    const float inside = 1.0f - time * time;
    return static_cast<float>(-1.0 * (std::sqrt(static_cast<double>(inside)) - 1.0));
}

float circEaseOut(float time)
{
    time -= 1.0f;
    // After the shift, time 0 becomes -1 and gives 0, and time 1 becomes 0 and gives 1.
    return sqrtf(1.0f - time * time);
}

float circEaseInOut(float time)
{
    time *= 2.0f;
    if (time < 1.0f) {
        const float inside = 1.0f - time * time;
        return static_cast<float>(-0.5 * (std::sqrt(static_cast<double>(inside)) - 1.0));
    }
    time -= 2.0f;
    const float inside = 1.0f - time * time;
    return static_cast<float>(0.5 * (std::sqrt(static_cast<double>(inside)) + 1.0));
}

// --- elastic -------------------------------------------------------------------------

float elasticEaseIn(float time, float period)
{
    if (time == 0.0f || time == 1.0f) {
        return time;
    }
    period = elasticPeriod(period);
    // The quarter-period shift puts the sine at -1 where the envelope is 1, so the formula lands
    // on 1 at time 1. The guard above makes both ends exact anyway.
    const float s = period / 4.0f;
    time -= 1.0f;
    return -exp2f(10.0f * time) * sinf((time - s) * kTwoPi / period);
}

float elasticEaseOut(float time, float period)
{
    if (time == 0.0f || time == 1.0f) {
        return time;
    }
    period = elasticPeriod(period);
    const float s = period / 4.0f;
    // At time 0 the same shift gives 1·(-1) + 1 = 0. The 2^(-10t) envelope then damps the
    // oscillation around 1.
    return exp2f(-10.0f * time) * sinf((time - s) * kTwoPi / period) + 1.0f;
}

float elasticEaseInOut(float time, float period)
{
    if (time == 0.0f || time == 1.0f) {
        return time;
    }
    // Mapped to -1..1. Both branches give 0.5 at 0, because the sine there is -1.
    time = time * 2.0f - 1.0f;
    if (period == 0.0f) {
        period = kElasticInOutPeriod;
    }
    const float s = period / 4.0f;
    if (time < 0.0f) {
        return -0.5f * exp2f(10.0f * time) * sinf((time - s) * kTwoPi / period);
    }
    return exp2f(-10.0f * time) * sinf((time - s) * kTwoPi / period) * 0.5f + 1.0f;
}

// --- back ----------------------------------------------------------------------------

float backEaseIn(float time)
{
    return time * time * ((kBackOvershoot + 1.0f) * time - kBackOvershoot);
}

float backEaseOut(float time)
{
    time -= 1.0f;
    return time * time * ((kBackOvershoot + 1.0f) * time + kBackOvershoot) + 1.0f;
}

float backEaseInOut(float time)
{
    time *= 2.0f;
    if (time < 1.0f) {
        return (time * time * ((kBackInOutOvershoot + 1.0f) * time - kBackInOutOvershoot)) / 2.0f;
    }
    time -= 2.0f;
    return (time * time * ((kBackInOutOvershoot + 1.0f) * time + kBackInOutOvershoot)) / 2.0f + 1.0f;
}

// --- bounce --------------------------------------------------------------------------

float bounceTime(float time)
{
    // Four parabolas scaled by 7.5625 = 2.75², each reaching exactly 1 at its segment's edges. The
    // first rises from 0 to 1 by time 1/2.75; the later ones dip to 0.75, 0.9375 and 0.984375 at
    // their centres.
    if (time < 1 / 2.75) {
        return kBounceScale * time * time;
    }
    if (time < 2 / 2.75) {
        time -= 1.5f / 2.75f;
        return kBounceScale * time * time + 0.75f;
    }
    if (time < 2.5 / 2.75) {
        time -= 2.25f / 2.75f;
        return kBounceScale * time * time + 0.9375f;
    }
    time -= 2.625f / 2.75f;
    return kBounceScale * time * time + 0.984375f;
}

float bounceEaseIn(float time)
{
    // Time-reversed and flipped, so the bounces come at the start and the curve ends at 1 -
    // bounceTime(0) = 1.
    return 1.0f - bounceTime(1.0f - time);
}

float bounceEaseOut(float time)
{
    return bounceTime(time);
}

float bounceEaseInOut(float time)
{
    if (time < 0.5f) {
        time *= 2.0f;
        return (1.0f - bounceTime(1.0f - time)) * 0.5f;
    }
    return bounceTime(time * 2.0f - 1.0f) * 0.5f + 0.5f;
}

// --- Bezier --------------------------------------------------------------------------

float customEase(float time, const float* params, int paramCount)
{
    // Too few or no values leave the time unchanged. Otherwise only indexes 1, 3, 5 and 7 are
    // read, as the Bezier's four values, and the time is used directly as the curve parameter.
    if (!params || paramCount < kCustomEaseParamCount) {
        return time;
    }
    return cubicBezier(params[1], params[3], params[5], params[7], time);
}

float cubicBezier(float a, float b, float c, float d, float time)
{
    const float rest = 1.0f - time;
    // Bernstein form of a cubic Bezier. With values 0, 0, 1, 1 at time 0.5 it gives 3·0.25·0.5·1 +
    // 0.125 = 0.5.
    return powf(rest, 3.0f) * a + 3.0f * time * (rest * rest) * b + 3.0f * (time * time) * rest * c +
           powf(time, 3.0f) * d;
}

} // namespace tweenfunc
} // namespace e2d
