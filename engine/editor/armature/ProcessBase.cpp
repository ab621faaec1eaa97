/*
 * Moves the play head that animations and tweens share. play starts a phase. update advances
 * currentFrame by processScale frames per interval, recomputes currentPercent and hands over to
 * updateHandler. gotoFrame turns a blend phase into a plain pass of durationTween frames.
 */
#include "engine/editor/armature/ProcessBase.h"

#include "engine/core/Utils.h"

#include <cmath>

namespace editor {
namespace {

// A step longer than this is a stalled frame and does not advance.
constexpr float kMaxStep = 1.0f;

} // namespace

void ProcessBase::play(int durationTo, int durationTween, int loop, int tweenEasing)
{
    (void)durationTween;
    (void)loop;
    _isComplete = false;
    _isPause = false;
    _isPlaying = true;
    _currentFrame = 0.0f;
    // The first phase is the blend-in, durationTo frames long; it ends when currentPercent reaches
    // 1.
    _nextFrameIndex = durationTo;
    _tweenEasing = tweenEasing;
}

void ProcessBase::pause()
{
    _isPause = true;
    _isPlaying = false;
}

void ProcessBase::resume()
{
    _isPause = false;
    _isPlaying = true;
}

void ProcessBase::stop()
{
    _isComplete = true;
    _isPlaying = false;
}

void ProcessBase::update(float dt)
{
    if (_isComplete || _isPause || _rawDuration < 1 || dt > kMaxStep) {
        return;
    }
    // A phase of zero frames completes on the first update.
    if (_nextFrameIndex <= 0) {
        _currentPercent = 1.0f;
        _currentFrame = 0.0f;
    } else {
        // For example, with processScale 1, dt 1/60 and nextFrameIndex 10, each step adds one
        // frame. On the tenth step percent is 1.0, and fmod wraps currentFrame back to 0.
        _currentFrame += _processScale * (dt / _animationInterval);
        _currentPercent = _currentFrame / static_cast<float>(_nextFrameIndex);
        _currentFrame = std::fmod(_currentFrame, static_cast<float>(_nextFrameIndex));
    }
    updateHandler();
}

int ProcessBase::getCurrentFrameIndex()
{
    // For example, a percent of 0.5 with rawDuration 11 gives frame 5.
    _curFrameIndex = e2d::utils::truncateToInt(_currentPercent * static_cast<float>(_rawDuration - 1));
    return _curFrameIndex;
}

void ProcessBase::gotoFrame(int frameIndex)
{
    if (_loopType == kLoopBlendOnce) {
        _loopType = kLoopOnce;
    } else if (_loopType == kLoopBlendLooping) {
        _loopType = kLoopLooping;
    }
    _curFrameIndex = frameIndex;
    _nextFrameIndex = _durationTween;
}

} // namespace editor
