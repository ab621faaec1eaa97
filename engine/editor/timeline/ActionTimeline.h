#pragma once
// ActionTimeline: the animation of an editor scene's node tree, run as an
// action on the tree's root. It holds the scene's timelines grouped by
// action tag; when it starts on a node it binds each timeline to the node of
// the tree whose editor data (CSNodeData) carries the timeline's tag. Every
// step advances a play head in frames of 1/60 s (scaled by the time speed)
// and moves every timeline to the play head; past the end frame it loops
// back to the start frame or stops there, calling the end listener.
// Named ranges (animation infos) can be played by name.
//
// isDone() is always false: the action stays with the action manager until
// it is removed or its node goes away. The action timeline retains its
// timelines; timelines, frames and the action refer to each other and to
// nodes without retaining. create() and clone() answer autoreleased objects.
// Main thread only.

#include "engine/core/Vector.h"
#include "engine/editor/timeline/Timeline.h"
#include "engine/scene/Action.h"

#include <functional>
#include <map>
#include <string>

namespace editor::timeline {

// A named range of an action timeline, in frames.
struct AnimationInfo {
    AnimationInfo() = default;
    AnimationInfo(const std::string& name, int startIndex, int endIndex)
        : name(name), startIndex(startIndex), endIndex(endIndex)
    {
    }

    std::string name;
    int startIndex = 0;
    int endIndex = 0;
};

class ActionTimeline : public e2d::Action {
public:
    // Seconds per frame.
    static constexpr float kFrameInterval = 1.0f / 60.0f;

    using FrameEventListener = std::function<void(Frame*)>;
    using EndListener = std::function<void()>;

    // Stopped at frame 0; null when memory runs out.
    static ActionTimeline* create();

    ~ActionTimeline() override;

    // --- Action ------------------------------------------------------------------
    // Duration, time speed, clones of the timelines (by ascending action tag)
    // and the animation infos; not the listeners or the play state.
    ActionTimeline* clone() const override;
    // Null: a timeline has no reverse.
    ActionTimeline* reverse() const override;
    // Always false.
    bool isDone() const override;
    // Takes the target's tag and binds the timelines to the target's tree.
    void startWithTarget(e2d::Node* target) override;
    // Advances the play head by `delta` seconds (held to 1/60 s ... 0.06 s)
    // times the time speed, while playing.
    void step(float delta) override;

    // --- playback ----------------------------------------------------------------
    // Plays the animation info of that name; nothing when there is none.
    virtual void play(const std::string& name, bool loop);
    virtual bool init();
    // (start, true).
    virtual void gotoFrameAndPlay(int startIndex);
    // (start, duration, loop).
    virtual void gotoFrameAndPlay(int startIndex, bool loop);
    // (start, end, start, loop).
    virtual void gotoFrameAndPlay(int startIndex, int endIndex, bool loop);
    // Plays frames start to end from `currentFrameIndex`, jumping there first.
    virtual void gotoFrameAndPlay(int startIndex, int endIndex, int currentFrameIndex, bool loop);
    // Jumps to the frame and holds it; the end frame stays.
    virtual void gotoFrameAndPause(int startIndex);
    virtual void pause();
    virtual void resume();
    virtual bool isPlaying() const { return _playing; }
    virtual void setTimeSpeed(float speed) { _timeSpeed = speed; }
    virtual float getTimeSpeed() const { return _timeSpeed; }
    // Frames.
    virtual void setDuration(int duration) { _duration = duration; }
    virtual int getDuration() const { return _duration; }
    virtual int getStartFrame() const { return _startFrame; }
    virtual int getEndFrame() const { return _endFrame; }
    // Moves the play head within the range being played (ignored outside
    // it); the nodes follow at the next step.
    virtual void setCurrentFrame(int frameIndex);
    virtual int getCurrentFrame() const { return _currentFrame; }

    // --- timelines -----------------------------------------------------------------
    // Adds the timeline (retained) under its action tag; a timeline added
    // twice is ignored.
    virtual void addTimeline(Timeline* timeline);
    virtual void removeTimeline(Timeline* timeline);
    // In the order they were added.
    virtual const e2d::Vector<Timeline*>& getTimelines() const { return _timelines; }

    // --- animation infos -----------------------------------------------------------
    // Stores a copy unless an info of that name exists (the first one stays).
    virtual void addAnimationInfo(const AnimationInfo& info);
    virtual void removeAnimationInfo(const std::string& name);
    virtual bool hasAnimationInfo(const std::string& name) const;
    // The stored info, or null; valid until the info is removed.
    virtual const AnimationInfo* getAnimationInfo(const std::string& name) const;
    const std::map<std::string, AnimationInfo>& getAnimationInfos() const { return _animationInfos; }

    // Jumps every timeline to the frame (only while the action has a target).
    // An inner-action frame that leads back to this action while it jumps
    // (a scene nested in itself) is left out, with a log line.
    virtual void gotoFrame(int frameIndex);
    // Plays every timeline forward to the frame.
    virtual void stepToFrame(int frameIndex);
    // Hands an event frame to the frame-event listener, when there is one.
    virtual void emitFrameEvent(Frame* frame);

    // Receives the event frames entered or passed during playback.
    void setFrameEventListener(const FrameEventListener& listener) { _frameEventListener = listener; }
    // Called each time playback passes the end frame (every pass when
    // looping).
    void setEndListener(const EndListener& listener) { _endListener = listener; }

protected:
    ActionTimeline() = default;

    // Binds the timelines of the node's action tag to the node, then its
    // children's, depth first.
    void bindTree(e2d::Node* root);

    std::map<int, e2d::Vector<Timeline*>> _timelinesByTag;
    e2d::Vector<Timeline*> _timelines;
    int _duration = 0;
    double _time = 0.0;
    float _timeSpeed = 1.0f;
    float _frameInterval = kFrameInterval;
    bool _playing = false;
    int _currentFrame = 0;
    int _startFrame = 0;
    int _endFrame = 0;
    bool _loop = false;
    bool _jumping = false;
    FrameEventListener _frameEventListener;
    EndListener _endListener;
    std::map<std::string, AnimationInfo> _animationInfos;
};

} // namespace editor::timeline
