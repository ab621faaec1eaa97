#pragma once
// ArmatureAnimation: the player of an armature's movements (the named clips
// of its AnimationData). Playing a movement hands every bone the movement
// animates its key frames (the bone's tween plays them); each frame the
// player advances its own play head, then every tween advances and poses
// its bone. A movement first blends in from the current pose over its
// durationTo frames, then plays once or loops. A list of movements can be
// played one after another, once or round and round.
//
// Frame events (key frames carrying an event name) and movement events
// (start, complete, loop complete) are queued while the tweens advance and
// handed to the listeners after all of them have, oldest first; nothing is
// queued while no listener of the kind is set.
//
// Owned by its armature, which creates it with new and releases it; it
// refers to the armature without retaining it, retains its animation data,
// the tweens it plays and the user object. Main thread only.

#include "engine/core/Vector.h"
#include "engine/editor/armature/ProcessBase.h"
#include "engine/editor/armature/Tween.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace editor {

class AnimationData;
class Armature;
class Bone;
class MovementData;

enum MovementEventType : int {
    START = 0,
    COMPLETE = 1,
    LOOP_COMPLETE = 2,
};

// A key frame's event as queued.
struct FrameEvent {
    Bone* bone = nullptr;
    std::string frameEventName;
    // The key frame's index.
    int originFrameIndex = 0;
    // The play head's frame when the key frame was passed.
    int currentFrameIndex = 0;
};

struct MovementEvent {
    Armature* armature = nullptr;
    MovementEventType movementType = START;
    std::string movementID;
};

class ArmatureAnimation : public ProcessBase {
public:
    using MovementEventListener =
        std::function<void(Armature* armature, MovementEventType movementType, const std::string& movementID)>;
    using FrameEventListener = std::function<void(Bone* bone, const std::string& frameEventName,
                                                  int originFrameIndex, int currentFrameIndex)>;

    ArmatureAnimation() = default;
    ~ArmatureAnimation() override;

    // Stores the armature; no movement yet. True.
    virtual bool init(Armature* armature);

    // The same on every playing tween, then on the player.
    void pause() override;
    void resume() override;
    // Stops every tween and forgets them, then stops the player.
    void stop() override;
    // Advances the player and the tweens, then delivers the queued events.
    void update(float dt) override;

    // Playback speed (1 is the data's own).
    virtual void setAnimationScale(float animationScale) { setSpeedScale(animationScale); }
    virtual float getAnimationScale() const { return getSpeedScale(); }
    // Also reaches every bone's tween and the players of nested armatures.
    virtual void setSpeedScale(float speedScale);
    virtual float getSpeedScale() const { return _speedScale; }

    // Plays the named movement. durationTo (blend-in frames) -1 and loop
    // negative take the movement's own values. An unknown name, or no
    // animation data, is logged and changes nothing.
    virtual void play(const std::string& animationName, int durationTo = -1, int loop = -1);
    // play() of the movement at `index` of the data's movement names; an
    // index outside them is logged and ignored.
    virtual void playByIndex(int index, int durationTo = -1, bool loop = true) { playWithIndex(index, durationTo, loop ? 1 : 0); }
    virtual void playWithIndex(int index, int durationTo = -1, int loop = -1);
    // Plays the movements in order, each once with `durationTo`; with
    // `loop` the list starts over after its last movement. An empty list
    // plays nothing.
    virtual void playWithNames(const std::vector<std::string>& movementNames, int durationTo = -1, bool loop = true);
    // The same with positions among the data's movement names; positions
    // outside them are logged and left out.
    virtual void playWithIndexes(const std::vector<int>& movementIndexes, int durationTo = -1, bool loop = true);

    // Jumps to a frame of the playing movement and plays on from there
    // (no blend-in; the frame's events are not queued). Nothing for a
    // negative frame, a frame past the movement or no movement.
    virtual void gotoAndPlay(int frameIndex);
    // gotoAndPlay, then pause.
    virtual void gotoAndPause(int frameIndex);

    // Retains the data.
    virtual void setAnimationData(AnimationData* data);
    virtual AnimationData* getAnimationData() const { return _animationData; }
    virtual e2d::Ref* getUserObject() { return _userObject; }
    virtual const e2d::Ref* getUserObject() const { return _userObject; }
    // Retained.
    virtual void setUserObject(e2d::Ref* userObject);

    // The handlers of movement and frame events; an empty function removes
    // one.
    void setMovementEventCallFunc(const MovementEventListener& listener) { _movementEventListener = listener; }
    void setFrameEventCallFunc(const FrameEventListener& listener) { _frameEventListener = listener; }

    // Queues a frame event (tweens call this) when a frame-event listener is set.
    void frameEvent(Bone* bone, const std::string& frameEventName, int originFrameIndex, int currentFrameIndex);
    // Queues a movement event when a movement-event listener is set.
    void movementEvent(Armature* armature, MovementEventType movementType, const std::string& movementID);
    // Plays the next movement of the list being played, if any.
    void updateMovementList();

    // Name of the movement playing ("" before any).
    const std::string& getCurrentMovementID() const { return _movementID; }
    // The movement playing, or null.
    MovementData* getMovementData() const { return _movementData; }
    // The tweens of the bones the playing movement animates.
    const e2d::Vector<Tween*>& getTweenList() const { return _tweenList; }
    // Frame events are not queued while set.
    bool isIgnoreFrameEvent() const { return _ignoreFrameEvent; }
    void setIgnoreFrameEvent(bool ignore) { _ignoreFrameEvent = ignore; }
    bool isPlayingMovementList() const { return _onMovementList; }

protected:
    // Ends the blend-in, a pass or the movement, with their events.
    void updateHandler() override;

    AnimationData* _animationData = nullptr;
    float _speedScale = 1.0f;
    MovementData* _movementData = nullptr;
    Armature* _armature = nullptr;
    std::string _movementID;
    e2d::Vector<Tween*> _tweenList;
    bool _ignoreFrameEvent = false;
    std::deque<FrameEvent> _frameEventQueue;
    std::deque<MovementEvent> _movementEventQueue;
    std::vector<std::string> _movementList;
    bool _onMovementList = false;
    bool _movementListLoop = false;
    int _movementIndex = 0;
    int _movementListDurationTo = -1;
    e2d::Ref* _userObject = nullptr;
    MovementEventListener _movementEventListener;
    FrameEventListener _frameEventListener;

private:
    // Starts a list: the names, its loop flag and blend-in, from its start.
    void startMovementList(std::vector<std::string> movementNames, int durationTo, bool loop);
};

} // namespace editor
