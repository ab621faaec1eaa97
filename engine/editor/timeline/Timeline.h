#pragma once
// Timeline: the key frames of one property for the nodes that carry one
// editor action tag. Its action timeline moves it to a frame either by a
// jump (gotoFrame: a bisection for the key frame at or before the frame) or
// by playback (stepToFrame: a walk forward from the current key frame that
// also enters every passed frame that asks for it, such as event frames),
// then applies the tween between the current key frame and the next.
//
// Key frames are kept in ascending frame-index order (frame indices compare
// as unsigned numbers); both searches are bounded and stay inside the list
// even when a caller adds frames out of order. The timeline retains its
// frames and refers to its action timeline and node without retaining them.
// Main thread only.

#include "engine/core/Ref.h"
#include "engine/core/Vector.h"
#include "engine/editor/timeline/Frame.h"

namespace e2d {
class Node;
}

namespace editor::timeline {

class ActionTimeline;

class Timeline : public e2d::Ref {
public:
    // Autoreleased; null when memory runs out.
    static Timeline* create();

    ~Timeline() override;

    // Jumps to the frame (playback position in frames); nothing without
    // key frames.
    virtual void gotoFrame(int frameIndex);
    // Plays forward to the frame; nothing without key frames.
    virtual void stepToFrame(int frameIndex);

    virtual const e2d::Vector<Frame*>& getFrames() const { return _frames; }
    // Appends the frame (retained) and makes this its timeline.
    virtual void addFrame(Frame* frame);
    // Inserts before position `index` (0 ... frame count).
    virtual void insertFrame(Frame* frame, int index);
    // Removes the first occurrence (released) and clears its timeline.
    virtual void removeFrame(Frame* frame);

    virtual void setActionTag(int tag) { _actionTag = tag; }
    virtual int getActionTag() const { return _actionTag; }
    // Binds every frame to the node.
    virtual void setNode(e2d::Node* node);
    virtual e2d::Node* getNode() const { return _node; }
    virtual void setActionTimeline(ActionTimeline* action) { _actionTimeline = action; }
    virtual ActionTimeline* getActionTimeline() const { return _actionTimeline; }

    // A new autoreleased timeline with the same action tag and a clone of
    // every frame; null when memory runs out.
    virtual Timeline* clone() const;

protected:
    Timeline() = default;

    // Tweens the current key frame for the play head at `frameIndex`.
    virtual void apply(int frameIndex);
    // The jump search: makes the key frame at or before the frame current.
    virtual void searchKeyFrame(int frameIndex);
    // The playback walk: moves the current key frame forward to the frame,
    // entering passed frames that are entered when passed.
    virtual void updateCurrentKeyFrame(int frameIndex);

    // Makes `from` the current key frame and enters it.
    void enterKeyFrame(Frame* from, Frame* to, int frameIndex);

    e2d::Vector<Frame*> _frames;
    Frame* _currentKeyFrame = nullptr;
    int _currentKeyFrameIndex = 0;
    int _fromIndex = 0;
    int _toIndex = 0;
    int _betweenDuration = 0;
    int _actionTag = 0;
    ActionTimeline* _actionTimeline = nullptr;
    e2d::Node* _node = nullptr;
};

} // namespace editor::timeline
