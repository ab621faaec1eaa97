#pragma once
// spine::SkeletonAnimation: a SkeletonRenderer that also owns an animation
// state (with its mix data) for its skeleton, and forwards the state's
// notices to onAnimationStateEvent, which subclasses override.
//
// Nothing schedules it: its owner calls update(dt) (or its two halves,
// updateAnimation and updateWorldTransform) every frame. The operations that
// can send notices (set, add, clear, update) keep the node alive until the
// current autorelease pool drains once a notice has gone out, so a listener
// may remove and release the node safely. Main thread only.

#include "host/skeleton/SkeletonRenderer.h"
#include "host/skeleton/spAnimationState.h"

namespace spine {

class SkeletonAnimation : public SkeletonRenderer {
public:
    // Autoreleased; null for null data.
    static SkeletonAnimation* createWithData(spSkeletonData* data);

    ~SkeletonAnimation() override;

    spAnimationState* getState() const { return _state.get(); }

    // As spAnimationState's, with notices forwarded.
    spTrackEntry* setAnimation(int trackIndex, spAnimation* animation, bool loop);
    spTrackEntry* addAnimation(int trackIndex, spAnimation* animation, bool loop, float delay);
    void clearTrack(int trackIndex);
    void clearTracks();
    // Mix durations of the state's mix data.
    void setMix(const spAnimation* from, const spAnimation* to, float duration);
    bool setMix(const std::string& fromName, const std::string& toName, float duration);

    // The state moved on by dt and applied to the skeleton.
    void updateAnimation(float dt);
    // The skeleton's world transforms from its pose.
    void updateWorldTransform();
    // Both, as a scheduled update would.
    void update(float dt) override;

    // A notice of the state: the entry it concerns (readable during the
    // call), the event for keyed events (else null), and the number of passes
    // for completions. The default does nothing.
    virtual void onAnimationStateEvent(int trackIndex, spEventType type, spTrackEntry* entry, const spEvent* event,
                                       int loopCount);

protected:
    SkeletonAnimation();
    bool initWithData(spSkeletonData* data);

private:
    // Keeps the node alive past an operation that has sent a notice.
    class NoticeScope {
    public:
        explicit NoticeScope(SkeletonAnimation* node) : _node(node) {}
        ~NoticeScope();
        NoticeScope(const NoticeScope&) = delete;
        NoticeScope& operator=(const NoticeScope&) = delete;

    private:
        SkeletonAnimation* _node;
    };

    std::unique_ptr<spAnimationState> _state;
    bool _heldForNotices = false;
};

} // namespace spine
