/*
 * Fades a node's opacity: FadeTo interpolates from the opacity the target had at start toward a
 * stored end value, and FadeIn and FadeOut fix that end at 255 or 0. Reversing FadeIn or FadeOut
 * builds the opposite fade and retains the original as its linked action. When started, a linked
 * fade aims at the opacity the original read from the target at its own start rather than at its
 * fixed end, so a fade followed by its reverse returns to where the first began.
 */
#include "engine/scene/ActionFade.h"

#include "engine/scene/Node.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <algorithm>
#include <cmath>

namespace e2d {

namespace {

constexpr uint8_t kOpaque = 255;
constexpr uint8_t kTransparent = 0;

} // namespace

// ---------------------------------------------------------------------------
// FadeTo

FadeTo* FadeTo::create(float duration, int opacity)
{
    auto* action = new (std::nothrow) FadeTo();
    // The int is cut to its low byte: 300 becomes 44 and -1 becomes 255.
    return detail::autoreleaseIf(action,
                                 action && action->initWithOpacity(duration, static_cast<uint8_t>(opacity & 0xFF)));
}

bool FadeTo::initWithOpacity(float duration, uint8_t opacity)
{
    _toOpacity = opacity;
    return initWithDuration(duration);
}

template <class Reverse>
FadeTo* FadeTo::linkedReverse() const
{
    Reverse* reversed = Reverse::create(_duration);
    if (reversed) {
        // Reference counting does not change what this action is.
        reversed->setReverseAction(const_cast<FadeTo*>(this));
    }
    return reversed;
}

FadeTo::~FadeTo()
{
    E2D_SAFE_RELEASE(_reverseAction);
}

void FadeTo::setReverseAction(FadeTo* action)
{
    // Retaining before releasing keeps the action alive when the current one is passed again.
    E2D_SAFE_RETAIN(action);
    E2D_SAFE_RELEASE(_reverseAction);
    _reverseAction = action;
}

FadeTo* FadeTo::clone() const
{
    return FadeTo::create(_duration, _toOpacity);
}

FadeTo* FadeTo::reverse() const
{
    return nullptr;
}

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        // Without a target, the start opacity from the previous start is kept.
        _fromOpacity = target->getOpacity();
    }
}

void FadeTo::startTowards(Node* target, uint8_t unlinkedOpacity)
{
    _toOpacity = _reverseAction ? _reverseAction->_fromOpacity : unlinkedOpacity;
    // Calls FadeTo's version by name; the virtual call would reach FadeIn or
    // FadeOut::startWithTarget again and recurse.
    FadeTo::startWithTarget(target);
}

void FadeTo::update(float time)
{
    if (!_target) {
        return;
    }
    const int difference = static_cast<int>(_toOpacity) - static_cast<int>(_fromOpacity);
    // From 200 toward 0 at time 0.25: difference -200, value 150.
    float value = static_cast<float>(_fromOpacity) + static_cast<float>(difference) * time;
    // Keep a wild curve value inside the int range before truncating it.
    value = std::isnan(value) ? 0.0f : std::clamp(value, -1.0e9f, 1.0e9f);
    _target->setOpacity(static_cast<uint8_t>(static_cast<int>(value) & 0xFF));
}

// ---------------------------------------------------------------------------
// FadeIn

FadeIn* FadeIn::create(float duration)
{
    auto* action = new (std::nothrow) FadeIn();
    return detail::autoreleaseIf(action, action && action->initWithOpacity(duration, kOpaque));
}

FadeIn* FadeIn::clone() const
{
    // A clone drops the link, so a cloned reverse fades to its plain fixed end again.
    return FadeIn::create(_duration);
}

FadeTo* FadeIn::reverse() const
{
    return linkedReverse<FadeOut>();
}

void FadeIn::startWithTarget(Node* target)
{
    startTowards(target, kOpaque);
}

// ---------------------------------------------------------------------------
// FadeOut

FadeOut* FadeOut::create(float duration)
{
    auto* action = new (std::nothrow) FadeOut();
    return detail::autoreleaseIf(action, action && action->initWithOpacity(duration, kTransparent));
}

FadeOut* FadeOut::clone() const
{
    return FadeOut::create(_duration);
}

FadeTo* FadeOut::reverse() const
{
    return linkedReverse<FadeIn>();
}

void FadeOut::startWithTarget(Node* target)
{
    startTowards(target, kTransparent);
}

} // namespace e2d
