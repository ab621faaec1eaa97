/*
 * Builds every ease action on one base: ActionEase retains an inner interval action, takes its
 * duration, starts and stops it alongside itself and forwards each update's fraction. Two macros
 * write create, clone, reverse and update for each concrete ease, with update handing the inner
 * action a tweenfunc curve value in place of the fraction. Every create goes through initEase,
 * which initialises the ease on the inner action and passes the outcome to autoreleaseIf. Every
 * macro reverse goes through easeOfReverse, which reverses the inner action first and wraps the
 * result in the named reverse class. EaseBezierAction is written out by hand because its four
 * control values are copied after create.
 */
#include "engine/scene/ActionEase.h"

#include "engine/core/Log.h"
#include "engine/scene/TweenFunction.h"
#include "engine/scene/detail/AutoreleaseIf.h"

namespace e2d {

namespace {

// Finishes a create(): the ease around `action`, autoreleased, or null.
template <class Ease>
Ease* initEase(Ease* ease, ActionInterval* action)
{
    // The init runs only when allocation succeeded; autoreleaseIf receives false for a failed
    // allocation or a missing inner action, and create answers whatever it returns.
    return detail::autoreleaseIf(ease, ease && ease->initWithAction(action));
}

// An ease of class Ease around the reverse of `inner`; null when the inner
// action cannot be reversed, since there is nothing to wrap.
template <class Ease, class... Params>
ActionEase* easeOfReverse(const ActionInterval* inner, Params... params)
{
    // Reversing first means a null reverse yields a null ease directly, instead of reaching
    // initWithAction with null, which would only log and fail.
    ActionInterval* reversed = inner->reverse();
    return reversed ? Ease::create(reversed, params...) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// ActionEase

ActionEase::~ActionEase()
{
    // Balances the retain taken in initWithAction.
    E2D_SAFE_RELEASE(_inner);
}

bool ActionEase::initWithAction(ActionInterval* action)
{
    if (!action) {
        log("ActionEase: cannot be built without an inner action");
        return false;
    }
    // The ease lasts exactly as long as its inner action, so the fraction it passes on stays on
    // the inner action's own time scale.
    initWithDuration(action->getDuration());
    // Retaining before releasing the old inner action keeps the action alive when a second init on
    // one ease passes the same action it already holds.
    action->retain();
    E2D_SAFE_RELEASE(_inner);
    _inner = action;
    nestAbove(action);
    return true;
}

ActionEase* ActionEase::clone() const
{
    return nullptr;
}

ActionEase* ActionEase::reverse() const
{
    return nullptr;
}

void ActionEase::startWithTarget(Node* target)
{
    // The ease and its inner action share one target; the ease counts the time, while the inner
    // action only receives fractions through update.
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::stop()
{
    // Stopped in the opposite order to startWithTarget: inner action first, then the ease.
    _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float time)
{
    _inner->update(time);
}

// ---------------------------------------------------------------------------
// The concrete eases: create, clone, reverse and update of each.

#define E2D_EASE_DEFINE(Name, curve, Reversed)                                                      \
    Name* Name::create(ActionInterval* action)                                                      \
    {                                                                                               \
        return initEase(new (std::nothrow) Name(), action);                                         \
    }                                                                                               \
    Name* Name::clone() const                                                                       \
    {                                                                                               \
        return Name::create(_inner->clone());                                                       \
    }                                                                                               \
    ActionEase* Name::reverse() const                                                               \
    {                                                                                               \
        return easeOfReverse<Reversed>(_inner);                                                     \
    }                                                                                               \
    void Name::update(float time)                                                                   \
    {                                                                                               \
        _inner->update(tweenfunc::curve(time));                                                     \
    }

// The same for an ease with one parameter kept in `field`; the reverse takes
// `reversedValue` as its parameter.
#define E2D_EASE_DEFINE_WITH(Name, curve, Reversed, field, reversedValue)                           \
    Name* Name::create(ActionInterval* action, float value)                                         \
    {                                                                                               \
        Name* ease = initEase(new (std::nothrow) Name(), action);                                   \
        if (ease) {                                                                                 \
            ease->field = value;                                                                    \
        }                                                                                           \
        return ease;                                                                                \
    }                                                                                               \
    Name* Name::clone() const                                                                       \
    {                                                                                               \
        return Name::create(_inner->clone(), field);                                                \
    }                                                                                               \
    ActionEase* Name::reverse() const                                                               \
    {                                                                                               \
        return easeOfReverse<Reversed>(_inner, reversedValue);                                      \
    }                                                                                               \
    void Name::update(float time)                                                                   \
    {                                                                                               \
        _inner->update(tweenfunc::curve(time, field));                                              \
    }

// Each line defines one ease's create, clone, reverse and update; the third argument is the class
// its reverse builds. The rate eases compute their reverse parameter from their own _rate inside
// reverse(): EaseIn or EaseOut with rate 2 reverses to the same class with rate 0.5, while
// EaseInOut keeps 2. Elastic eases pass their period unchanged. The parameter is stored only after
// a successful init. A clone whose inner clone is null goes through create with null, which logs
// and answers null.
E2D_EASE_DEFINE_WITH(EaseIn, easeIn, EaseIn, _rate, 1.0f / _rate)
E2D_EASE_DEFINE_WITH(EaseOut, easeOut, EaseOut, _rate, 1.0f / _rate)
E2D_EASE_DEFINE_WITH(EaseInOut, easeInOut, EaseInOut, _rate, _rate)

E2D_EASE_DEFINE(EaseExponentialIn, expoEaseIn, EaseExponentialOut)
E2D_EASE_DEFINE(EaseExponentialOut, expoEaseOut, EaseExponentialIn)
E2D_EASE_DEFINE(EaseExponentialInOut, expoEaseInOut, EaseExponentialInOut)

E2D_EASE_DEFINE(EaseSineIn, sineEaseIn, EaseSineOut)
E2D_EASE_DEFINE(EaseSineOut, sineEaseOut, EaseSineIn)
E2D_EASE_DEFINE(EaseSineInOut, sineEaseInOut, EaseSineInOut)

E2D_EASE_DEFINE_WITH(EaseElasticIn, elasticEaseIn, EaseElasticOut, _period, _period)
E2D_EASE_DEFINE_WITH(EaseElasticOut, elasticEaseOut, EaseElasticIn, _period, _period)
E2D_EASE_DEFINE_WITH(EaseElasticInOut, elasticEaseInOut, EaseElasticInOut, _period, _period)

E2D_EASE_DEFINE(EaseBounceIn, bounceEaseIn, EaseBounceOut)
E2D_EASE_DEFINE(EaseBounceOut, bounceEaseOut, EaseBounceIn)
E2D_EASE_DEFINE(EaseBounceInOut, bounceEaseInOut, EaseBounceInOut)

E2D_EASE_DEFINE(EaseBackIn, backEaseIn, EaseBackOut)
E2D_EASE_DEFINE(EaseBackOut, backEaseOut, EaseBackIn)
E2D_EASE_DEFINE(EaseBackInOut, backEaseInOut, EaseBackInOut)

E2D_EASE_DEFINE(EaseQuadraticActionIn, quadraticIn, EaseQuadraticActionIn)
E2D_EASE_DEFINE(EaseQuadraticActionOut, quadraticOut, EaseQuadraticActionOut)
E2D_EASE_DEFINE(EaseQuadraticActionInOut, quadraticInOut, EaseQuadraticActionInOut)

E2D_EASE_DEFINE(EaseQuarticActionIn, quartEaseIn, EaseQuarticActionIn)
E2D_EASE_DEFINE(EaseQuarticActionOut, quartEaseOut, EaseQuarticActionOut)
E2D_EASE_DEFINE(EaseQuarticActionInOut, quartEaseInOut, EaseQuarticActionInOut)

E2D_EASE_DEFINE(EaseQuinticActionIn, quintEaseIn, EaseQuinticActionIn)
E2D_EASE_DEFINE(EaseQuinticActionOut, quintEaseOut, EaseQuinticActionOut)
E2D_EASE_DEFINE(EaseQuinticActionInOut, quintEaseInOut, EaseQuinticActionInOut)

E2D_EASE_DEFINE(EaseCircleActionIn, circEaseIn, EaseCircleActionIn)
E2D_EASE_DEFINE(EaseCircleActionOut, circEaseOut, EaseCircleActionOut)
E2D_EASE_DEFINE(EaseCircleActionInOut, circEaseInOut, EaseCircleActionInOut)

E2D_EASE_DEFINE(EaseCubicActionIn, cubicEaseIn, EaseCubicActionIn)
E2D_EASE_DEFINE(EaseCubicActionOut, cubicEaseOut, EaseCubicActionOut)
E2D_EASE_DEFINE(EaseCubicActionInOut, cubicEaseInOut, EaseCubicActionInOut)

#undef E2D_EASE_DEFINE
#undef E2D_EASE_DEFINE_WITH

// ---------------------------------------------------------------------------
// EaseBezierAction

EaseBezierAction* EaseBezierAction::create(ActionInterval* action)
{
    // The control values stay at their linear defaults here; clone and reverse set them only after
    // create succeeds.
    return initEase(new (std::nothrow) EaseBezierAction(), action);
}

void EaseBezierAction::setBezierParams(float p0, float p1, float p2, float p3)
{
    // Stored as given, with no check; update feeds them to tweenfunc::cubicBezier together with
    // the fraction.
    _p0 = p0;
    _p1 = p1;
    _p2 = p2;
    _p3 = p3;
}

EaseBezierAction* EaseBezierAction::clone() const
{
    // create cannot take the control values, so the copy receives them afterwards, and only when
    // create succeeded.
    EaseBezierAction* ease = EaseBezierAction::create(_inner->clone());
    if (ease) {
        ease->setBezierParams(_p0, _p1, _p2, _p3);
    }
    return ease;
}

EaseBezierAction* EaseBezierAction::reverse() const
{
    // As with the macro eases, a null reverse of the inner action yields a null ease. Reversing
    // the control values turns (0, 0.2, 0.9, 1) into (1, 0.9, 0.2, 0).
    ActionInterval* reversed = _inner->reverse();
    EaseBezierAction* ease = reversed ? EaseBezierAction::create(reversed) : nullptr;
    if (ease) {
        ease->setBezierParams(_p3, _p2, _p1, _p0);
    }
    return ease;
}

void EaseBezierAction::update(float time)
{
    _inner->update(tweenfunc::cubicBezier(_p0, _p1, _p2, _p3, time));
}

} // namespace e2d
