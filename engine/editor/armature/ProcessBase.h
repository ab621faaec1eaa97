#pragma once
// ProcessBase: the play head shared by an armature's animation player and
// its bones' tweens. A phase of nextFrameIndex frames is played by advancing
// currentFrame by processScale frames per animation interval (1/60 s);
// currentPercent is the progress through the phase, and reaching 1 hands
// over to updateHandler(), where the subclass starts the next phase (the
// movement after its blend-in, the next loop pass) or finishes.
//
// loopType tells the phase: -4 a single-frame movement, -3 blending in
// before one pass, -2 blending in before looping, 0 (and 1, the initial
// value, and anything else) looping, 2 the single pass after the blend or
// finished.
//
// Reference counted; main thread only.

#include "engine/core/Ref.h"

namespace editor {

// The phases of loopType.
enum AnimationLoopType : int {
    kLoopSingleFrame = -4,
    kLoopBlendOnce = -3,
    kLoopBlendLooping = -2,
    kLoopLooping = 0,
    kLoopInitial = 1,
    kLoopOnce = 2,
};

class ProcessBase : public e2d::Ref {
public:
    // Seconds per animation frame.
    static constexpr float kAnimationInterval = 1.0f / 60.0f;

    ProcessBase() = default;
    ~ProcessBase() override = default;

    // Starts a phase of durationTo frames (the blend-in); durationTween and
    // loop are for the subclasses.
    virtual void play(int durationTo, int durationTween, int loop, int tweenEasing);
    virtual void pause();
    virtual void resume();
    virtual void stop();
    // Advances by dt seconds; nothing while complete or paused, for a
    // movement shorter than one frame, or for a stalled step over 1 s.
    virtual void update(float dt);
    // currentPercent x (rawDuration - 1), truncated; also stored.
    virtual int getCurrentFrameIndex();

    // Frames advanced per animation interval.
    virtual void setProcessScale(float processScale) { _processScale = processScale; }
    virtual float getProcessScale() const { return _processScale; }
    virtual void setIsPause(bool pause) { _isPause = pause; }
    virtual bool isPause() const { return _isPause; }
    virtual void setIsComplete(bool complete) { _isComplete = complete; }
    virtual bool isComplete() const { return _isComplete; }
    virtual void setIsPlaying(bool playing) { _isPlaying = playing; }
    virtual bool isPlaying() const { return _isPlaying; }
    virtual float getCurrentPercent() const { return _currentPercent; }
    virtual int getRawDuration() const { return _rawDuration; }

    // Jumps to a frame: a blend-in still to come is skipped and the phase
    // becomes one pass of the movement (durationTween frames).
    virtual void gotoFrame(int frameIndex);

    int getLoopType() const { return _loopType; }
    int getDurationTween() const { return _durationTween; }
    int getNextFrameIndex() const { return _nextFrameIndex; }
    float getCurrentFrame() const { return _currentFrame; }

protected:
    // Runs after each advance; nothing here.
    virtual void updateHandler() {}

    float _processScale = 1.0f;
    bool _isPause = true;
    bool _isComplete = true;
    bool _isPlaying = false;
    float _currentPercent = 0.0f;
    int _rawDuration = 0;
    int _loopType = kLoopInitial;
    int _tweenEasing = 0;
    float _animationInterval = kAnimationInterval;
    int _durationTween = 0;
    float _currentFrame = 0.0f;
    int _curFrameIndex = 0;
    int _nextFrameIndex = 0;
};

} // namespace editor
