/*
 * Builds frame animations from sprite frames. Each AnimationFrame retains its sprite frame and
 * releases it when destroyed. An Animation keeps its frames in input order and skips null sprite
 * frames, so it can hold fewer frames than the input had.
 */
#include "engine/scene/Animation.h"

#include "engine/scene/SpriteFrame.h"

namespace e2d {

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits)
{
    if (!spriteFrame) {
        return nullptr;
    }
    auto* frame = new AnimationFrame();
    spriteFrame->retain();
    frame->_spriteFrame = spriteFrame;
    frame->_delayUnits = delayUnits;
    frame->autorelease();
    return frame;
}

AnimationFrame::~AnimationFrame()
{
    E2D_SAFE_RELEASE(_spriteFrame);
}

Animation* Animation::createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delayPerUnit)
{
    auto* animation = new Animation();
    animation->_delayPerUnit = delayPerUnit;
    for (SpriteFrame* spriteFrame : frames) {
        if (AnimationFrame* frame = AnimationFrame::create(spriteFrame, 1.0f)) {
            animation->_frames.pushBack(frame);
        }
    }
    animation->autorelease();
    return animation;
}

} // namespace e2d
