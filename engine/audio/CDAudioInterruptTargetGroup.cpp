/*
 * Passes one mute flag and one enabled flag on to a list of retained interrupt targets. A target
 * that is added takes the group's current values. Later changes reach every child only when the
 * group's own value actually changes.
 */
#include "engine/audio/CDAudioInterruptTargetGroup.h"

#include <algorithm>

namespace sound {

CDAudioInterruptTargetGroup* CDAudioInterruptTargetGroup::create()
{
    auto* group = new CDAudioInterruptTargetGroup();
    group->autorelease();
    return group;
}

CDAudioInterruptTargetGroup::CDAudioInterruptTargetGroup()
{
    _children.reserve(kInitialCapacity);
}

CDAudioInterruptTargetGroup::~CDAudioInterruptTargetGroup()
{
    for (CDAudioInterruptProtocol* child : _children) {
        child->release();
    }
}

void CDAudioInterruptTargetGroup::addAudioInterruptTarget(CDAudioInterruptProtocol* interruptibleTarget)
{
    if (!interruptibleTarget) {
        return;
    }
    // The group's settings go onto the target before it joins the list.
    interruptibleTarget->setMute(_mute);
    interruptibleTarget->setEnabled(_enabled);
    interruptibleTarget->retain();
    // There is no duplicate check. Adding the same target twice retains it twice and lists it
    // twice, and each removal takes out one entry and one reference.
    _children.push_back(interruptibleTarget);
}

void CDAudioInterruptTargetGroup::removeAudioInterruptTarget(CDAudioInterruptProtocol* interruptibleTarget)
{
    auto it = std::find(_children.begin(), _children.end(), interruptibleTarget);
    // A target that is not in the list is neither erased nor released.
    if (it != _children.end()) {
        _children.erase(it);
        interruptibleTarget->release();
    }
}

void CDAudioInterruptTargetGroup::setMute(bool muteValue)
{
    // Because of this early return, a child that was changed directly keeps its own value until
    // the group's value flips.
    if (muteValue == _mute) {
        return;
    }
    _mute = muteValue;
    for (CDAudioInterruptProtocol* child : _children) {
        child->setMute(muteValue);
    }
}

void CDAudioInterruptTargetGroup::setEnabled(bool enabledValue)
{
    if (enabledValue == _enabled) {
        return;
    }
    _enabled = enabledValue;
    for (CDAudioInterruptProtocol* child : _children) {
        child->setEnabled(enabledValue);
    }
}

} // namespace sound
