#include "engine/editor/armature/Tween.h"

#include "engine/core/Utils.h"
#include "engine/editor/armature/Armature.h"
#include "engine/editor/armature/ArmatureAnimation.h"
#include "engine/editor/armature/ArmatureData.h"
#include "engine/editor/armature/Bone.h"
#include "engine/editor/armature/DisplayManager.h"
#include "engine/editor/armature/TransformMath.h"
#include "engine/scene/TweenFunction.h"

#include <cmath>
#include <new>

namespace editor {
namespace {

constexpr float kHalfPi = 1.5707964f;

} // namespace

Tween::~Tween()
{
    E2D_SAFE_RELEASE(_from);
    E2D_SAFE_RELEASE(_between);
}

bool Tween::init(Bone* bone)
{
    E2D_SAFE_RELEASE_NULL(_from);
    E2D_SAFE_RELEASE_NULL(_between);
    _from = new (std::nothrow) FrameData();
    _between = new (std::nothrow) FrameData();
    if (!_from || !_between) {
        return false;
    }
    _bone = bone;
    _tweenData = bone->getTweenData();
    _tweenData->displayIndex = -1;
    _animation = bone->getArmature() ? bone->getArmature()->getAnimation() : nullptr;
    return true;
}

void Tween::resetSegment()
{
    _totalDuration = 0;
    _betweenDuration = 0;
    _fromIndex = 0;
    _toIndex = 0;
}

void Tween::finish()
{
    _currentPercent = 1.0f;
    _isComplete = true;
    _isPlaying = false;
}

void Tween::play(MovementBoneData* movementBoneData, int durationTo, int durationTween, int loop, int tweenEasing)
{
    ProcessBase::play(durationTo, durationTween, loop, tweenEasing);
    _loopType = loop ? kLoopBlendLooping : kLoopBlendOnce;
    resetSegment();

    const bool sameData = movementBoneData == _movementBoneData;
    _movementBoneData = movementBoneData;
    if (!movementBoneData || movementBoneData->frameList.empty()) {
        stop();
        return;
    }
    _rawDuration = e2d::utils::truncateToInt(movementBoneData->duration);

    FrameData* next = movementBoneData->getFrameData(0);
    _tweenData->displayIndex = next->displayIndex;

    const Armature* armature = _bone->getArmature();
    const ArmatureData* armatureData = armature ? armature->getArmatureData() : nullptr;
    if (armatureData && armatureData->dataVersion >= kVersionOffsetTransforms) {
        // Express the current pose as an offset from the rest transform, as
        // the movement's key frames are.
        TransformMath::nodeSub(*_tweenData, *_bone->getBoneData());
        _tweenData->scaleX += 1;
        _tweenData->scaleY += 1;
    }

    if (_rawDuration == 0) {
        // A single-frame movement: only the pose.
        _loopType = kLoopSingleFrame;
        setBetween(durationTo == 0 ? next : _tweenData, next);
        _frameTweenEasing = 0;
    } else {
        // (A bone with one key frame blends to it like any other: its
        // segment must not be the previous movement's.)
        _durationTween = e2d::utils::truncateToInt(durationTween * movementBoneData->scale);
        if (loop && movementBoneData->delay != 0) {
            // Start from the pose the delay puts the bone in.
            setBetween(_tweenData, tweenNodeTo(updateFrameData(1 - movementBoneData->delay), _between));
        } else if (durationTo == 0 || sameData) {
            setBetween(next, next);
        } else {
            // Blend from the current pose.
            setBetween(_tweenData, next);
        }
    }
    tweenNodeTo(0);
}

void Tween::gotoAndPlay(int frameIndex)
{
    ProcessBase::gotoFrame(frameIndex);
    resetSegment();
    _isPlaying = true;
    _isComplete = false;
    _isPause = false;
    // A one-frame movement has no length to divide: it sits at its start.
    _currentPercent = _rawDuration > 1 ? static_cast<float>(_curFrameIndex) / static_cast<float>(_rawDuration - 1)
                                       : 0.0f;
    _currentFrame = static_cast<float>(_nextFrameIndex) * _currentPercent;
}

void Tween::gotoAndPause(int frameIndex)
{
    gotoAndPlay(frameIndex);
    pause();
}

void Tween::updateHandler()
{
    if (_currentPercent >= 1) {
        switch (_loopType) {
        case kLoopSingleFrame:
        case kLoopOnce: finish(); break;
        case kLoopBlendOnce:
            // The blend-in is over: one pass of the movement.
            _loopType = kLoopOnce;
            if (_durationTween <= 0) {
                finish();
                break;
            }
            _currentPercent = (_currentPercent - 1) * static_cast<float>(_nextFrameIndex) / _durationTween;
            if (_currentPercent >= 1) {
                finish();
                break;
            }
            _nextFrameIndex = _durationTween;
            _currentFrame = _currentPercent * static_cast<float>(_durationTween);
            resetSegment();
            break;
        case kLoopBlendLooping: {
            // The blend-in is over: loop the movement, from its delay.
            _loopType = kLoopLooping;
            _nextFrameIndex = _durationTween > 0 ? _durationTween : 1;
            const float delay = _movementBoneData ? _movementBoneData->delay : 0.0f;
            if (delay != 0) {
                _currentFrame = static_cast<float>(_nextFrameIndex) * (1 - delay);
                _currentPercent = _currentFrame / static_cast<float>(_nextFrameIndex);
            } else {
                _currentFrame = 0;
                _currentPercent = 0;
            }
            resetSegment();
            break;
        }
        default:
            // Looping: updateFrameData wraps the percent.
            _currentFrame = std::fmod(_currentFrame, static_cast<float>(_nextFrameIndex));
            break;
        }
    }

    float percent = _currentPercent;
    if (_loopType < 0) {
        // Blending in: eased out.
        if (percent < 1) {
            _currentPercent = percent = std::sin(percent * kHalfPi);
        }
    } else {
        percent = updateFrameData(_currentPercent);
    }
    if (_frameTweenEasing != kTweenEasingMax) {
        tweenNodeTo(percent);
    }
}

void Tween::setBetween(FrameData* from, FrameData* to, bool limit)
{
    if (!from || !to) {
        return;
    }
    if (from->displayIndex < 0 && to->displayIndex >= 0) {
        // From no display to one: jump to the next key frame's values.
        _from->copy(to);
        _between->subtract(to, to, limit);
    } else if (to->displayIndex < 0 && from->displayIndex >= 0) {
        // To no display: hold.
        _from->copy(from);
        _between->subtract(to, to, limit);
    } else {
        _from->copy(from);
        _between->subtract(from, to, limit);
    }
    if (!from->tweenEnabled) {
        _tweenData->copy(from);
        _tweenData->tweenEnabled = true;
    }
    arriveKeyFrame(from);
}

void Tween::arriveKeyFrame(FrameData* keyFrame)
{
    if (!keyFrame) {
        return;
    }
    DisplayManager* displayManager = _bone->getDisplayManager();
    if (!displayManager->isForceChangeDisplay()) {
        displayManager->changeDisplayWithIndex(keyFrame->displayIndex, false);
    }
    _tweenData->zOrder = keyFrame->zOrder;
    _bone->updateZOrder();
    _bone->setBlendFunc(keyFrame->blendFunc);

    Armature* childArmature = _bone->getChildArmature();
    if (childArmature && !keyFrame->movementName.empty()) {
        childArmature->getAnimation()->play(keyFrame->movementName);
    }
}

FrameData* Tween::tweenNodeTo(float percent, FrameData* node)
{
    if (!node) {
        node = _tweenData;
    }
    if (!_from->tweenEnabled) {
        percent = 0;
    }
    node->x = _from->x + percent * _between->x;
    node->y = _from->y + percent * _between->y;
    node->scaleX = _from->scaleX + percent * _between->scaleX;
    node->scaleY = _from->scaleY + percent * _between->scaleY;
    node->skewX = _from->skewX + percent * _between->skewX;
    node->skewY = _from->skewY + percent * _between->skewY;
    _bone->setTransformDirty(true);
    if (_between->useColorInfo) {
        tweenColorTo(percent, node);
    }
    return node;
}

void Tween::tweenColorTo(float percent, FrameData* node)
{
    node->a = e2d::utils::truncateToInt(_from->a + _between->a * percent);
    node->r = e2d::utils::truncateToInt(_from->r + _between->r * percent);
    node->g = e2d::utils::truncateToInt(_from->g + _between->g * percent);
    node->b = e2d::utils::truncateToInt(_from->b + _between->b * percent);
    _bone->updateColor();
}

float Tween::updateFrameData(float currentPercent)
{
    const MovementBoneData* data = _movementBoneData;
    const int length = data ? static_cast<int>(data->frameList.size()) : 0;
    if (length == 0) {
        return currentPercent;
    }
    if (currentPercent > 1 && data->delay != 0) {
        currentPercent = std::fmod(currentPercent, 1.0f);
    }
    const float playedTime = static_cast<float>(_rawDuration - 1) * currentPercent;

    // A new segment when the play head left the current one.
    if (!(playedTime >= _totalDuration && playedTime < static_cast<double>(_totalDuration) + _betweenDuration)) {
        const e2d::Vector<FrameData*>& frames = data->frameList;
        FrameData* first = frames.at(0);
        FrameData* last = frames.at(length - 1);
        if (playedTime < first->frameIndex) {
            setBetween(first, first);
            return _currentPercent;
        }
        if (playedTime >= last->frameIndex) {
            if (_passLastFrame) {
                setBetween(last, last);
                return _currentPercent;
            }
            _passLastFrame = true;
        } else {
            _passLastFrame = false;
        }

        // Walk on from the previous segment's end, passing key frames (and
        // queuing their events) until the one the play head is in. One turn
        // round the list visits every segment, so a list that is out of order
        // cannot keep the walk going.
        FrameData* from = nullptr;
        FrameData* to = nullptr;
        if (_toIndex < 0 || _toIndex >= length) {
            _toIndex = 0;
        }
        for (int steps = 0; steps <= length; ++steps) {
            _fromIndex = _toIndex;
            from = frames.at(_fromIndex);
            _totalDuration = from->frameIndex;
            _toIndex = _fromIndex + 1 < length ? _fromIndex + 1 : 0;
            to = frames.at(_toIndex);

            if (!from->eventName.empty() && _animation && !_animation->isIgnoreFrameEvent()) {
                _animation->frameEvent(_bone, from->eventName, from->frameIndex,
                                       e2d::utils::truncateToInt(playedTime));
            }
            if (playedTime == from->frameIndex || (_passLastFrame && _fromIndex == length - 1)) {
                break;
            }
            if (!(playedTime < from->frameIndex || playedTime >= to->frameIndex)) {
                break;
            }
        }

        if (_passLastFrame && _fromIndex == length - 1) {
            // Past the last key frame the bone holds it (rather than heading
            // back towards the first).
            _betweenDuration = 0;
            _frameTweenEasing = from->tweenEasing;
            setBetween(from, from, false);
        } else {
            // Frame indices come from the file: their distance is kept within an int.
            _betweenDuration = e2d::utils::truncateToInt(static_cast<double>(to->frameIndex) - from->frameIndex);
            _frameTweenEasing = from->tweenEasing;
            setBetween(from, to, false);
        }
    }

    float percent = _betweenDuration == 0 ? 0.0f : (playedTime - _totalDuration) / _betweenDuration;

    // The key frame's easing, else the movement's.
    const int easing = _frameTweenEasing != e2d::tweenfunc::Linear ? _frameTweenEasing : _tweenEasing;
    if (easing != e2d::tweenfunc::Linear && easing != kTweenEasingMax && !_passLastFrame) {
        percent = e2d::tweenfunc::tweenTo(percent, easing, _from->getEasingParams(), _from->getEasingParamCount());
    }
    return percent;
}

} // namespace editor
