#pragma once
// tweenfunc: the easing curves. Each maps the fraction t of an animation done
// (0 at the start, 1 at the end) to the fraction of the change to show; the
// ease actions (ActionEase.h) apply them one to one, and the armature and
// timeline players pick them by type code through tweenTo(). All arithmetic is
// single precision unless a function says otherwise. Back and elastic curves
// leave [0, 1]; the exponential ones do not end exactly at their end values.
// Pure functions: any thread.

namespace e2d {
namespace tweenfunc {

// The type codes of tweenTo(), as stored in armature and timeline data.
enum TweenType {
    CUSTOM_EASING = -1,
    Linear = 0,
    Sine_EaseIn,
    Sine_EaseOut,
    Sine_EaseInOut,
    Quad_EaseIn,
    Quad_EaseOut,
    Quad_EaseInOut,
    Cubic_EaseIn,
    Cubic_EaseOut,
    Cubic_EaseInOut,
    Quart_EaseIn,
    Quart_EaseOut,
    Quart_EaseInOut,
    Quint_EaseIn,
    Quint_EaseOut,
    Quint_EaseInOut,
    Expo_EaseIn,
    Expo_EaseOut,
    Expo_EaseInOut,
    Circ_EaseIn,
    Circ_EaseOut,
    Circ_EaseInOut,
    Elastic_EaseIn,
    Elastic_EaseOut,
    Elastic_EaseInOut,
    Back_EaseIn,
    Back_EaseOut,
    Back_EaseInOut,
    Bounce_EaseIn,
    Bounce_EaseOut,
    Bounce_EaseInOut,
};

// The period elastic curves use when none is given (and in place of 0).
constexpr float kDefaultElasticPeriod = 0.3f;
// The custom curve reads the control values at indices 1, 3, 5 and 7.
constexpr int kCustomEaseParamCount = 8;

// The curve of `type` applied to t. `easingParam` (null when absent) holds
// `paramCount` floats: the custom curve (-1) uses elements 1, 3, 5 and 7 and
// is linear with fewer than 8; the elastic curves take their period from
// element 0 when there is one, else 0.3. Unknown codes give sineEaseInOut.
float tweenTo(float time, int type, const float* easingParam = nullptr, int paramCount = 0);

float linear(float time);

float easeIn(float time, float rate);
float easeOut(float time, float rate);
float easeInOut(float time, float rate);

float sineEaseIn(float time);
float sineEaseOut(float time);
float sineEaseInOut(float time);

float quadraticIn(float time);
float quadraticOut(float time);
float quadraticInOut(float time);

float cubicEaseIn(float time);
float cubicEaseOut(float time);
float cubicEaseInOut(float time);

float quartEaseIn(float time);
float quartEaseOut(float time);
float quartEaseInOut(float time);

float quintEaseIn(float time);
float quintEaseOut(float time);
float quintEaseInOut(float time);

// The In form ends at 0.999, not 1; the In-Out form starts at 2^-11.
float expoEaseIn(float time);
float expoEaseOut(float time);
float expoEaseInOut(float time);

float circEaseIn(float time);
float circEaseOut(float time);
float circEaseInOut(float time);

// A period of 0 is replaced: by 0.3 for In and Out, by 0.45 for In-Out.
float elasticEaseIn(float time, float period);
float elasticEaseOut(float time, float period);
float elasticEaseInOut(float time, float period);

float backEaseIn(float time);
float backEaseOut(float time);
float backEaseInOut(float time);

// The bouncing curve that the three bounce eases are built from.
float bounceTime(float time);
float bounceEaseIn(float time);
float bounceEaseOut(float time);
float bounceEaseInOut(float time);

// The cubic Bezier through the control values params[1], [3], [5], [7];
// t itself when `params` is null or holds fewer than 8 values.
float customEase(float time, const float* params, int paramCount);

// One coordinate of the cubic Bezier with control values a, b, c, d at t.
float cubicBezier(float a, float b, float c, float d, float time);

} // namespace tweenfunc
} // namespace e2d
