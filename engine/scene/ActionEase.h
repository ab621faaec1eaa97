#pragma once
// The ease actions. An ease wraps one interval action (its inner action,
// retained for the ease's life) and changes the pace at which it runs: it has
// the inner action's duration, counts its own elapsed time, and on every
// update hands the inner action f(t) instead of t, where f is one of the
// tweenfunc curves (TweenFunction.h). Back and elastic curves leave [0, 1] and
// the exponential ones stop short of their end values; the inner action sees
// these values as they are. The inner action is never stepped, only updated.
//
// create() answers an autoreleased ease, or null (with a log line) without an
// inner action. clone() copies the ease around a clone of the inner action;
// reverse() wraps the inner action's reverse (null when the inner action
// cannot be reversed): In and Out swap for the exponential, sine, elastic,
// bounce and back eases, the class stays for the polynomial and circle ones.
// Main thread only.

#include "engine/scene/Action.h"

namespace e2d {

class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;

    // Takes the action's duration and retains it; false without an action.
    bool initWithAction(ActionInterval* action);

    virtual ActionInterval* getInnerAction() const { return _inner; }

    // Null: only the concrete eases copy and reverse.
    ActionEase* clone() const override;
    ActionEase* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    // Hands t through unchanged.
    void update(float time) override;

protected:
    ActionEase() = default;

    ActionInterval* _inner = nullptr;
};

// The class body every concrete ease shares after its create().
#define E2D_EASE_BODY(Name)                                                                         \
    Name* clone() const override;                                                                   \
    ActionEase* reverse() const override;                                                           \
    void update(float time) override;                                                               \
                                                                                                    \
protected:                                                                                          \
    Name() = default;

// --- rate: t raised to a power ----------------------------------------------------

class EaseRateAction : public ActionEase {
public:
    float getRate() const { return _rate; }
    void setRate(float rate) { _rate = rate; }

protected:
    EaseRateAction() = default;

    float _rate = 0.0f;
};

// t^rate. Reverse: EaseIn with rate 1/rate.
class EaseIn : public EaseRateAction {
public:
    static EaseIn* create(ActionInterval* action, float rate);
    E2D_EASE_BODY(EaseIn)
};

// t^(1/rate). Reverse: EaseOut with rate 1/rate.
class EaseOut : public EaseRateAction {
public:
    static EaseOut* create(ActionInterval* action, float rate);
    E2D_EASE_BODY(EaseOut)
};

// The rate curve mirrored about the middle. Reverse: the same rate.
class EaseInOut : public EaseRateAction {
public:
    static EaseInOut* create(ActionInterval* action, float rate);
    E2D_EASE_BODY(EaseInOut)
};

// --- exponential --------------------------------------------------------------------

// Ends at 0.999. Reverse: EaseExponentialOut.
class EaseExponentialIn : public ActionEase {
public:
    static EaseExponentialIn* create(ActionInterval* action);
    E2D_EASE_BODY(EaseExponentialIn)
};

// Reverse: EaseExponentialIn.
class EaseExponentialOut : public ActionEase {
public:
    static EaseExponentialOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseExponentialOut)
};

// Runs from 2^-11 to 1 - 2^-11. Reverse: itself.
class EaseExponentialInOut : public ActionEase {
public:
    static EaseExponentialInOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseExponentialInOut)
};

// --- sine ---------------------------------------------------------------------------

class EaseSineIn : public ActionEase {
public:
    static EaseSineIn* create(ActionInterval* action);
    E2D_EASE_BODY(EaseSineIn)
};

class EaseSineOut : public ActionEase {
public:
    static EaseSineOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseSineOut)
};

class EaseSineInOut : public ActionEase {
public:
    static EaseSineInOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseSineInOut)
};

// --- elastic: overshoots and oscillates --------------------------------------------

class EaseElastic : public ActionEase {
public:
    float getPeriod() const { return _period; }
    void setPeriod(float period) { _period = period; }

protected:
    EaseElastic() = default;

    // Of the oscillation, as a fraction of the whole; 0 is replaced by the curve.
    float _period = 0.3f;
};

// A period of 0 behaves as 0.3. Reverse: EaseElasticOut, same period.
class EaseElasticIn : public EaseElastic {
public:
    static EaseElasticIn* create(ActionInterval* action, float period = 0.3f);
    E2D_EASE_BODY(EaseElasticIn)
};

// A period of 0 behaves as 0.3. Reverse: EaseElasticIn, same period.
class EaseElasticOut : public EaseElastic {
public:
    static EaseElasticOut* create(ActionInterval* action, float period = 0.3f);
    E2D_EASE_BODY(EaseElasticOut)
};

// A period of 0 behaves as 0.45. Reverse: itself, same period.
class EaseElasticInOut : public EaseElastic {
public:
    static EaseElasticInOut* create(ActionInterval* action, float period = 0.3f);
    E2D_EASE_BODY(EaseElasticInOut)
};

// --- bounce -------------------------------------------------------------------------

class EaseBounce : public ActionEase {
protected:
    EaseBounce() = default;
};

class EaseBounceIn : public EaseBounce {
public:
    static EaseBounceIn* create(ActionInterval* action);
    E2D_EASE_BODY(EaseBounceIn)
};

class EaseBounceOut : public EaseBounce {
public:
    static EaseBounceOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseBounceOut)
};

class EaseBounceInOut : public EaseBounce {
public:
    static EaseBounceInOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseBounceInOut)
};

// --- back: pulls back before going, or overshoots before settling -----------------

class EaseBackIn : public ActionEase {
public:
    static EaseBackIn* create(ActionInterval* action);
    E2D_EASE_BODY(EaseBackIn)
};

class EaseBackOut : public ActionEase {
public:
    static EaseBackOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseBackOut)
};

class EaseBackInOut : public ActionEase {
public:
    static EaseBackInOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseBackInOut)
};

// --- cubic Bezier of four control values ----------------------------------------

class EaseBezierAction : public ActionEase {
public:
    // The control values start linear (0, 1/3, 2/3, 1) until setBezierParams.
    static EaseBezierAction* create(ActionInterval* action);

    virtual void setBezierParams(float p0, float p1, float p2, float p3);

    EaseBezierAction* clone() const override;
    // The control values in reverse order.
    EaseBezierAction* reverse() const override;
    void update(float time) override;

protected:
    EaseBezierAction() = default;

    float _p0 = 0.0f;
    float _p1 = 1.0f / 3.0f;
    float _p2 = 2.0f / 3.0f;
    float _p3 = 1.0f;
};

// --- polynomial and circle: each reverses to its own class -------------------------

class EaseQuadraticActionIn : public ActionEase {
public:
    static EaseQuadraticActionIn* create(ActionInterval* action);
    E2D_EASE_BODY(EaseQuadraticActionIn)
};

class EaseQuadraticActionOut : public ActionEase {
public:
    static EaseQuadraticActionOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseQuadraticActionOut)
};

class EaseQuadraticActionInOut : public ActionEase {
public:
    static EaseQuadraticActionInOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseQuadraticActionInOut)
};

class EaseQuarticActionIn : public ActionEase {
public:
    static EaseQuarticActionIn* create(ActionInterval* action);
    E2D_EASE_BODY(EaseQuarticActionIn)
};

class EaseQuarticActionOut : public ActionEase {
public:
    static EaseQuarticActionOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseQuarticActionOut)
};

class EaseQuarticActionInOut : public ActionEase {
public:
    static EaseQuarticActionInOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseQuarticActionInOut)
};

class EaseQuinticActionIn : public ActionEase {
public:
    static EaseQuinticActionIn* create(ActionInterval* action);
    E2D_EASE_BODY(EaseQuinticActionIn)
};

class EaseQuinticActionOut : public ActionEase {
public:
    static EaseQuinticActionOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseQuinticActionOut)
};

class EaseQuinticActionInOut : public ActionEase {
public:
    static EaseQuinticActionInOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseQuinticActionInOut)
};

class EaseCircleActionIn : public ActionEase {
public:
    static EaseCircleActionIn* create(ActionInterval* action);
    E2D_EASE_BODY(EaseCircleActionIn)
};

class EaseCircleActionOut : public ActionEase {
public:
    static EaseCircleActionOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseCircleActionOut)
};

class EaseCircleActionInOut : public ActionEase {
public:
    static EaseCircleActionInOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseCircleActionInOut)
};

class EaseCubicActionIn : public ActionEase {
public:
    static EaseCubicActionIn* create(ActionInterval* action);
    E2D_EASE_BODY(EaseCubicActionIn)
};

class EaseCubicActionOut : public ActionEase {
public:
    static EaseCubicActionOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseCubicActionOut)
};

class EaseCubicActionInOut : public ActionEase {
public:
    static EaseCubicActionInOut* create(ActionInterval* action);
    E2D_EASE_BODY(EaseCubicActionInOut)
};

#undef E2D_EASE_BODY

} // namespace e2d
