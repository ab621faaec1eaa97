/*
 * Plays an armature's movements over the frame clock of ProcessBase. play() looks up a movement in
 * the animation data, starts the play head, and gives each bone the movement animates its key
 * frames through the bone's tween; other bones are blanked unless they ignore movement data. Each
 * update advances the play head, then every playing tween, then hands the queued frame and
 * movement events to the listeners while the armature and this player are kept alive.
 * updateHandler acts once the play head reaches its end; on completion it moves a movement list on
 * through updateMovementList. The speed scale times the movement's scale reaches every tween and
 * nested player.
 */
#include "engine/editor/armature/ArmatureAnimation.h"

#include "engine/core/Log.h"
#include "engine/editor/armature/Armature.h"
#include "engine/editor/armature/ArmatureData.h"
#include "engine/editor/armature/Bone.h"
#include "engine/editor/armature/DisplayManager.h"
#include "engine/editor/armature/Tween.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace editor {
namespace {

const char* armatureName(const Armature* armature)
{
    return armature ? armature->getName().c_str() : "";
}

} // namespace

// The armature is not retained here, so only the data and the user object are released.
ArmatureAnimation::~ArmatureAnimation()
{
    E2D_SAFE_RELEASE(_animationData);
    E2D_SAFE_RELEASE(_userObject);
}

bool ArmatureAnimation::init(Armature* armature)
{
    _armature = armature;
    _tweenList.clear();
    return true;
}

void ArmatureAnimation::pause()
{
    for (Tween* tween : _tweenList) {
        tween->pause();
    }
    ProcessBase::pause();
}

void ArmatureAnimation::resume()
{
    for (Tween* tween : _tweenList) {
        tween->resume();
    }
    ProcessBase::resume();
}

void ArmatureAnimation::stop()
{
    for (Tween* tween : _tweenList) {
        tween->stop();
    }
    _tweenList.clear();
    ProcessBase::stop();
}

// The early return on an equal value means bones and nested players are only rescaled on a change.
// Every bone in the armature's dictionary is reached, not just the playing tweens.
void ArmatureAnimation::setSpeedScale(float speedScale)
{
    if (speedScale == _speedScale) {
        return;
    }
    _speedScale = speedScale;
    // With no movement the speed is used alone; for example speed 2 on a movement of scale 0.5
    // gives 1.
    _processScale = _movementData ? speedScale * _movementData->scale : speedScale;
    if (!_armature) {
        return;
    }
    for (const auto& entry : _armature->getBoneDic()) {
        Bone* bone = entry.second;
        bone->getTween()->setProcessScale(_processScale);
        if (Armature* child = bone->getChildArmature()) {
            // A nested player takes the combined scale as its speed, so its own movement's scale
            // multiplies it again.
            child->getAnimation()->setSpeedScale(_processScale);
        }
    }
}

void ArmatureAnimation::setAnimationData(AnimationData* data)
{
    e2d::replaceRetained(_animationData, data);
}

void ArmatureAnimation::setUserObject(e2d::Ref* userObject)
{
    e2d::replaceRetained(_userObject, userObject);
}

void ArmatureAnimation::play(const std::string& animationName, int durationTo, int loop)
{
    if (!_animationData) {
        e2d::log("Armature '%s' has no animation data: cannot play '%s'", armatureName(_armature),
                 animationName.c_str());
        return;
    }
    MovementData* movement = _animationData->getMovement(animationName);
    if (!movement) {
        e2d::log("Armature '%s' has no movement '%s'", armatureName(_armature), animationName.c_str());
        return;
    }
    _movementData = movement;
    _rawDuration = movement->duration;
    _movementID = animationName;
    _processScale = _speedScale * movement->scale;

    // -1 (and a negative loop) take the movement's own values.
    if (durationTo == -1) {
        durationTo = movement->durationTo;
    }
    // A durationTween of 0 means the movement's own length: duration 30 and durationTween 0 give
    // 30.
    const int durationTween = movement->durationTween == 0 ? _rawDuration : movement->durationTween;
    if (loop < 0) {
        loop = movement->loop ? 1 : 0;
    }
    const int tweenEasing = movement->tweenEasing;

    // play() ends any list playback; updateMovementList sets the flag back after its own call to
    // play().
    _onMovementList = false;
    ProcessBase::play(durationTo, durationTween, loop, tweenEasing);
    // A movement of zero frames is a single frame, and _durationTween keeps what ProcessBase::play
    // set.
    if (_rawDuration == 0) {
        _loopType = kLoopSingleFrame;
    } else {
        _loopType = loop ? kLoopBlendLooping : kLoopBlendOnce;
        _durationTween = durationTween;
    }

    // Only bones found below are played from now on; the armature being null leaves the list
    // empty.
    _tweenList.clear();
    if (!_armature) {
        return;
    }
    for (const auto& entry : _armature->getBoneDic()) {
        Bone* bone = entry.second;
        Tween* tween = bone->getTween();
        MovementBoneData* boneMovement = movement->getMovementBoneData(entry.first);
        if (boneMovement && !boneMovement->frameList.empty()) {
            _tweenList.pushBack(tween);
            // Writes the movement's length into the bone's data, which is shared with the
            // animation data.
            boneMovement->duration = static_cast<float>(movement->duration);
            tween->play(boneMovement, durationTo, durationTween, loop, tweenEasing);
            tween->setProcessScale(_processScale);
            if (Armature* child = bone->getChildArmature()) {
                child->getAnimation()->setSpeedScale(_processScale);
            }
        } else if (!bone->isIgnoreMovementBoneData()) {
            // Bones the movement does not animate show nothing.
            bone->getDisplayManager()->changeDisplayWithIndex(-1, false);
            tween->stop();
        }
    }
    // The first pose at once.
    _armature->update(0);
}

void ArmatureAnimation::playWithIndex(int index, int durationTo, int loop)
{
    const std::vector<std::string>* names = _animationData ? &_animationData->movementNames : nullptr;
    // Without animation data, or for an index outside the names, nothing is played.
    if (!names || index < 0 || index >= static_cast<int>(names->size())) {
        e2d::log("Armature '%s' has no movement at index %d", armatureName(_armature), index);
        return;
    }
    play((*names)[static_cast<size_t>(index)], durationTo, loop);
}

void ArmatureAnimation::playWithNames(const std::vector<std::string>& movementNames, int durationTo, bool loop)
{
    startMovementList(movementNames, durationTo, loop);
}

void ArmatureAnimation::playWithIndexes(const std::vector<int>& movementIndexes, int durationTo, bool loop)
{
    std::vector<std::string> names;
    const std::vector<std::string>* known = _animationData ? &_animationData->movementNames : nullptr;
    for (int index : movementIndexes) {
        if (known && index >= 0 && index < static_cast<int>(known->size())) {
            names.push_back((*known)[static_cast<size_t>(index)]);
        } else {
            e2d::log("Armature '%s' has no movement at index %d; left out of the list", armatureName(_armature),
                     index);
        }
    }
    // The list may end up empty, which then plays nothing.
    startMovementList(std::move(names), durationTo, loop);
}

void ArmatureAnimation::startMovementList(std::vector<std::string> movementNames, int durationTo, bool loop)
{
    _movementList = std::move(movementNames);
    _movementListLoop = loop;
    _movementListDurationTo = durationTo;
    _onMovementList = true;
    _movementIndex = 0;
    updateMovementList();
}

void ArmatureAnimation::updateMovementList()
{
    if (!_onMovementList) {
        return;
    }
    const int count = static_cast<int>(_movementList.size());
    // An index equal to the count is kept: it marks a finished list.
    if (_movementIndex < 0 || _movementIndex > count) {
        _movementIndex = 0;
    }
    if (_movementListLoop) {
        if (count == 0) {
            // The flag stays set, so isPlayingMovementList is still true for an empty looping
            // list.
            return; // an empty list plays nothing, looping or not
        }
        if (_movementIndex >= count) {
            _movementIndex = 0;
        }
        // Copied: play() may replace the list from an event handler.
        const std::string name = _movementList[static_cast<size_t>(_movementIndex)];
        // Advanced before playing, wrapping: with 3 names, index 2 plays the third and leaves
        // index 0.
        _movementIndex = (_movementIndex + 1) % count;
        play(name, _movementListDurationTo, 0);
    } else if (_movementIndex < count) {
        const std::string name = _movementList[static_cast<size_t>(_movementIndex)];
        // Once the index reaches the count, later calls play nothing more.
        ++_movementIndex;
        play(name, _movementListDurationTo, 0);
    }
    // Set again even after the last movement of a list that does not loop.
    _onMovementList = true;
}

void ArmatureAnimation::gotoAndPlay(int frameIndex)
{
    // The frame must be below the movement's duration: for 30 frames, 0 to 29.
    if (!_movementData || frameIndex < 0 || frameIndex >= _movementData->duration) {
        e2d::log("Armature '%s': frame %d is not in the playing movement", armatureName(_armature), frameIndex);
        return;
    }
    // The caller's ignore flag is saved, forced on for the jump, and put back at the end.
    const bool ignoreFrameEvent = _ignoreFrameEvent;
    _ignoreFrameEvent = true;
    _isPlaying = true;
    _isComplete = false;
    _isPause = false;

    ProcessBase::gotoFrame(frameIndex);
    // A one-frame movement has no length to divide: it sits at its start.
    const int duration = _movementData->duration;
    // For example, a current frame index of 15 in a movement of 31 frames gives 15 / 30 = 0.5.
    _currentPercent = duration > 1 ? static_cast<float>(_curFrameIndex) / static_cast<float>(duration - 1) : 0.0f;
    _currentFrame = static_cast<float>(_nextFrameIndex) * _currentPercent;

    for (Tween* tween : _tweenList) {
        tween->gotoAndPlay(frameIndex);
    }
    if (_armature) {
        _armature->update(0);
    }
    _ignoreFrameEvent = ignoreFrameEvent;
}

void ArmatureAnimation::gotoAndPause(int frameIndex)
{
    gotoAndPlay(frameIndex);
    pause();
}

void ArmatureAnimation::frameEvent(Bone* bone, const std::string& frameEventName, int originFrameIndex,
                                   int currentFrameIndex)
{
    if (_frameEventListener) {
        _frameEventQueue.push_back(FrameEvent{bone, frameEventName, originFrameIndex, currentFrameIndex});
    }
}

void ArmatureAnimation::movementEvent(Armature* armature, MovementEventType movementType,
                                      const std::string& movementID)
{
    if (_movementEventListener) {
        _movementEventQueue.push_back(MovementEvent{armature, movementType, movementID});
    }
}

void ArmatureAnimation::updateHandler()
{
    // Nothing happens before the play head's percent reaches 1.
    if (_currentPercent < 1) {
        return;
    }
    switch (_loopType) {
    case kLoopSingleFrame:
    case kLoopOnce:
        _currentPercent = 1;
        _isComplete = true;
        _isPlaying = false;
        movementEvent(_armature, COMPLETE, _movementID);
        updateMovementList();
        break;
    case kLoopBlendOnce:
        // The blend-in is over: one pass of the movement.
        _loopType = kLoopOnce;
        // The overshoot is carried into the pass: percent 1.2 over a 10-frame blend gives frame 2,
        // and with durationTween 20 the percent becomes 0.1.
        _currentFrame = (_currentPercent - 1) * static_cast<float>(_nextFrameIndex);
        _currentPercent = _durationTween > 0 ? _currentFrame / static_cast<float>(_durationTween) : 1.0f;
        if (_currentPercent < 1) {
            _nextFrameIndex = _durationTween;
            movementEvent(_armature, START, _movementID);
        }
        // Otherwise the step overshot the whole pass: a later update completes it.
        break;
    case kLoopBlendLooping:
        // The blend-in is over: loop the movement.
        _loopType = kLoopLooping;
        // Keeps the overshoot: a percent of 1.2 becomes 0.2.
        _currentPercent = std::fmod(_currentPercent, 1.0f);
        _currentFrame = _nextFrameIndex == 0 ? 0 : std::fmod(_currentFrame, static_cast<float>(_nextFrameIndex));
        // At least 1, so later divisions and fmod by this length never use zero.
        _nextFrameIndex = std::max(_durationTween, 1);
        movementEvent(_armature, START, _movementID);
        break;
    default:
        // Skipped when the length is 0, since fmod by zero gives no usable frame.
        if (_nextFrameIndex > 0) {
            _currentFrame = std::fmod(_currentFrame, static_cast<float>(_nextFrameIndex));
        }
        movementEvent(_armature, LOOP_COMPLETE, _movementID);
        break;
    }
}

void ArmatureAnimation::update(float dt)
{
    ProcessBase::update(dt);
    // By index: nothing a tween does changes this list, but stay inside it.
    for (ssize_t i = 0; i < _tweenList.size(); ++i) {
        _tweenList.at(i)->update(dt);
    }
    if (_frameEventQueue.empty() && _movementEventQueue.empty()) {
        return;
    }

    // A handler may remove the armature, or re-initialise it (which drops
    // this player): both live until the events are delivered.
    if (_armature) {
        // The autorelease balances this retain later, so the armature outlives the loop even if a
        // handler removes it.
        _armature->retain();
        _armature->autorelease();
    }
    // Balanced by the release at the end; until then a handler's re-initialisation of the armature
    // cannot delete this player.
    retain();
    while (!_frameEventQueue.empty()) {
        const FrameEvent event = std::move(_frameEventQueue.front());
        _frameEventQueue.pop_front();
        // Set while each frame listener runs and cleared after it, not restored to its former
        // value.
        _ignoreFrameEvent = true;
        if (_frameEventListener) {
            // Copied so a handler that replaces or clears the listener does not destroy the
            // function it runs in.
            const FrameEventListener listener = _frameEventListener;
            listener(event.bone, event.frameEventName, event.originFrameIndex, event.currentFrameIndex);
        }
        _ignoreFrameEvent = false;
    }
    while (!_movementEventQueue.empty()) {
        const MovementEvent event = std::move(_movementEventQueue.front());
        _movementEventQueue.pop_front();
        if (_movementEventListener) {
            const MovementEventListener listener = _movementEventListener;
            listener(event.armature, event.movementType, event.movementID);
        }
    }
    // May be the last reference, so nothing touches members after it.
    release();
}

} // namespace editor
