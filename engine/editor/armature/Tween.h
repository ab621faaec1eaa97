#pragma once
// Tween: the interpolator of one bone. Playing a movement hands it the
// bone's key frames for that movement (a MovementBoneData); each frame it
// advances its own play head, finds the key frames around it, eases between
// them and writes position, skews, scales and colour into the bone's tween
// data, from which the bone builds its world transform. Reaching a key frame
// switches the bone's display, z order and blend function, starts a nested
// armature's movement and queues the key frame's event.
//
// Created and owned by its bone; it refers to the bone, the bone's tween
// data, the movement-bone data (which the data manager owns) and the
// armature's player without retaining them. Main thread only.

#include "engine/editor/armature/ProcessBase.h"

namespace editor {

class ArmatureAnimation;
class Bone;
class FrameData;
class MovementBoneData;

class Tween : public ProcessBase {
public:
    // The easing code that holds a key frame's values until the next one.
    static constexpr int kTweenEasingMax = 10000;

    Tween() = default;
    ~Tween() override;

    // Made with new by the bone; false when memory runs out.
    virtual bool init(Bone* bone);

    // Starts the bone's key frames of a movement: durationTo frames of
    // blending from the current pose (0: none), then passes of
    // durationTween frames, looping when `loop` is non-zero.
    virtual void play(MovementBoneData* movementBoneData, int durationTo, int durationTween, int loop,
                      int tweenEasing);
    using ProcessBase::play;

    // Jumps to a frame and plays (pauses) on from there.
    virtual void gotoAndPlay(int frameIndex);
    virtual void gotoAndPause(int frameIndex);

    // Not retained.
    virtual void setMovementBoneData(MovementBoneData* data) { _movementBoneData = data; }
    virtual MovementBoneData* getMovementBoneData() const { return _movementBoneData; }

    // The player that receives frame events (null: none).
    void setAnimation(ArmatureAnimation* animation) { _animation = animation; }
    ArmatureAnimation* getAnimation() const { return _animation; }

protected:
    // Ends the blend-in or a pass, then poses the bone.
    void updateHandler() override;
    // Finds the key frames around the play head (walking over passed ones
    // and queuing their events) and answers the eased fraction of the way
    // between them.
    virtual float updateFrameData(float currentPercent);
    // Makes `from` and `between` the start and change of a segment and
    // arrives at `from`.
    virtual void setBetween(FrameData* from, FrameData* to, bool limit = true);
    // Writes from + percent x between into `node` (the tween data when
    // null) and answers it.
    virtual FrameData* tweenNodeTo(float percent, FrameData* node = nullptr);
    virtual void tweenColorTo(float percent, FrameData* node);
    // The bone shows the key frame's display, z order and blend function;
    // a nested armature starts the key frame's movement.
    virtual void arriveKeyFrame(FrameData* keyFrame);

    MovementBoneData* _movementBoneData = nullptr;
    FrameData* _tweenData = nullptr;
    FrameData* _from = nullptr;
    FrameData* _between = nullptr;
    Bone* _bone = nullptr;
    int _frameTweenEasing = 0;
    int _betweenDuration = 0;
    int _totalDuration = 0;
    int _fromIndex = 0;
    int _toIndex = 0;
    ArmatureAnimation* _animation = nullptr;
    bool _passLastFrame = false;

private:
    // Starts a pass from the movement's beginning.
    void resetSegment();
    // The phase ended: the play head holds at the end.
    void finish();
};

} // namespace editor
