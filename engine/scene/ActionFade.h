#pragma once
// The opacity actions: FadeTo moves the node's opacity to a value, FadeIn to
// 255 and FadeOut to 0. The opacity is read from the node when the action
// starts. Values an ease pushes past the ends wrap through the low 8 bits
// (260 reaches the node as 4, -1 as 255), as the node's opacity is a byte.
//
// The reverse of a FadeIn is a FadeOut that returns to the opacity the FadeIn
// started from (and the other way round), so Sequence(fadeIn, fadeIn->reverse())
// ends where it began. The reversed action holds a reference to the action it
// was made from, so the link stays valid for as long as it is used.
// create() answers an autoreleased action. Main thread only.

#include "engine/scene/Action.h"

#include <cstdint>

namespace e2d {

class FadeTo : public ActionInterval {
public:
    // The low 8 bits of `opacity` are the target.
    static FadeTo* create(float duration, int opacity);

    ~FadeTo() override;

    FadeTo* clone() const override;
    // Null: fading to a fixed value has no reverse.
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

    uint8_t getToOpacity() const { return _toOpacity; }
    // The node's opacity at the last start.
    uint8_t getFromOpacity() const { return _fromOpacity; }

protected:
    FadeTo() = default;
    bool initWithOpacity(float duration, uint8_t opacity);
    // The action this one was made the reverse of (retained), or null.
    void setReverseAction(FadeTo* action);
    // A fade of class Reverse (FadeIn or FadeOut) linked back to this one.
    template <class Reverse>
    FadeTo* linkedReverse() const;
    // Starts towards the linked action's start opacity, or `unlinkedOpacity`
    // when there is no link.
    void startTowards(Node* target, uint8_t unlinkedOpacity);

    uint8_t _toOpacity = 0;
    uint8_t _fromOpacity = 0;
    FadeTo* _reverseAction = nullptr;
};

class FadeIn : public FadeTo {
public:
    // To 255.
    static FadeIn* create(float duration);

    // A fresh FadeIn, without the reverse link.
    FadeIn* clone() const override;
    // A FadeOut back to this action's start opacity.
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    FadeIn() = default;
};

class FadeOut : public FadeTo {
public:
    // To 0.
    static FadeOut* create(float duration);

    // A fresh FadeOut, without the reverse link.
    FadeOut* clone() const override;
    // A FadeIn back to this action's start opacity.
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    FadeOut() = default;
};

} // namespace e2d
