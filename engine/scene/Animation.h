#pragma once
// Animation: an ordered list of animation frames, each holding a sprite frame
// (retained) with its delay in units of the animation's delay per unit.
// Sprites show one of its frames by index (Sprite::setDisplayFrameWithAnimationName);
// the animation cache keeps animations by name. Reference counted; main
// thread only.

#include "engine/core/Ref.h"
#include "engine/core/Vector.h"

namespace e2d {

class SpriteFrame;

class AnimationFrame : public Ref {
public:
    // Autoreleased; null for a null sprite frame.
    static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits);

    ~AnimationFrame() override;

    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    float getDelayUnits() const { return _delayUnits; }

private:
    AnimationFrame() = default;

    SpriteFrame* _spriteFrame = nullptr;
    float _delayUnits = 0.0f;
};

class Animation : public Ref {
public:
    // One frame per sprite frame, one unit each; seconds per unit. Autoreleased.
    static Animation* createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delayPerUnit = 0.0f);

    const Vector<AnimationFrame*>& getFrames() const { return _frames; }
    float getDelayPerUnit() const { return _delayPerUnit; }

private:
    Animation() = default;

    Vector<AnimationFrame*> _frames;
    float _delayPerUnit = 0.0f;
};

} // namespace e2d
