/*
 * Puts an spAnimationState on the renderer's skeleton and routes each state notice through a
 * listener lambda to onAnimationStateEvent. Every state operation that can deliver notices runs
 * inside a NoticeScope. The first notice retains the node and sets _heldForNotices, and the
 * scope's destructor turns that retain into an autorelease, so a listener that releases the node
 * does not free it during the call. update runs Node::update, then poses the skeleton and computes
 * its world transforms.
 */
#include "host/skeleton/SkeletonAnimation.h"

#include <new>

namespace spine {

SkeletonAnimation* SkeletonAnimation::createWithData(spSkeletonData* data)
{
    // If init fails, the node is deleted rather than released; when the allocation itself fails,
    // node is null and the delete does nothing.
    auto* node = new (std::nothrow) SkeletonAnimation();
    if (node && node->initWithData(data)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

SkeletonAnimation::SkeletonAnimation() = default;

// The state goes first: it still reads the data the skeleton holds.
SkeletonAnimation::~SkeletonAnimation()
{
    _state.reset();
}

bool SkeletonAnimation::initWithData(spSkeletonData* data)
{
    if (!SkeletonRenderer::initWithData(data)) {
        return false;
    }
    _state = std::make_unique<spAnimationState>(data);
    _state->setListener(
        [this](int trackIndex, spEventType type, spTrackEntry* entry, const spEvent* event, int loopCount) {
            // Only the first notice in an operation retains, so one retain always pairs with the
            // scope's single autorelease.
            if (!_heldForNotices) {
                retain();
                _heldForNotices = true;
            }
            onAnimationStateEvent(trackIndex, type, entry, event, loopCount);
        });
    return true;
}

SkeletonAnimation::NoticeScope::~NoticeScope()
{
    // If no notice went out, there is no retain to balance.
    if (_node->_heldForNotices) {
        _node->_heldForNotices = false;
        _node->autorelease();
    }
}

spTrackEntry* SkeletonAnimation::setAnimation(int trackIndex, spAnimation* animation, bool loop)
{
    NoticeScope scope(this);
    return _state->setAnimation(trackIndex, animation, loop);
}

spTrackEntry* SkeletonAnimation::addAnimation(int trackIndex, spAnimation* animation, bool loop, float delay)
{
    NoticeScope scope(this);
    return _state->addAnimation(trackIndex, animation, loop, delay);
}

void SkeletonAnimation::clearTrack(int trackIndex)
{
    NoticeScope scope(this);
    _state->clearTrack(trackIndex);
}

void SkeletonAnimation::clearTracks()
{
    NoticeScope scope(this);
    _state->clearTracks();
}

void SkeletonAnimation::setMix(const spAnimation* from, const spAnimation* to, float duration)
{
    // Mix changes only write the state's mix table and send no notices, so no NoticeScope is
    // needed here.
    _state->getData().setMix(from, to, duration);
}

bool SkeletonAnimation::setMix(const std::string& fromName, const std::string& toName, float duration)
{
    return _state->getData().setMixByName(fromName, toName, duration);
}

void SkeletonAnimation::updateAnimation(float dt)
{
    NoticeScope scope(this);
    _state->update(dt);
    // The state is applied after it is advanced, so the pose matches the new times; world
    // transforms still need updateWorldTransform afterwards.
    _state->apply(*getSkeleton());
}

void SkeletonAnimation::updateWorldTransform()
{
    getSkeleton()->updateWorldTransform();
}

void SkeletonAnimation::update(float dt)
{
    // Node's own update runs first, then the animation, then the world transforms that draw reads.
    Node::update(dt);
    updateAnimation(dt);
    updateWorldTransform();
}

void SkeletonAnimation::onAnimationStateEvent(int, spEventType, spTrackEntry*, const spEvent*, int) {}

} // namespace spine
