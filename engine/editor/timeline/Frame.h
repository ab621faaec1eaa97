#pragma once
// The key frames of editor timelines. A frame sets one property of one node:
// its timeline tells it when it becomes the current key frame (onEnter, which
// sets the frame's value and, for tweening kinds, measures the way to the
// next key frame) and how far the play head has moved towards the next key
// frame (apply, percent in [0, 1], which sets the interpolated value).
//
// Frames are made by the timeline loader (or by hand) and copied with
// clone(); a Timeline retains the frames it holds. A frame refers to its
// timeline, its node and (an event frame) its action timeline without
// retaining them. A frame whose node is not bound does nothing. Interpolated
// floats are single precision; colour and alpha channels are computed as
// floats and truncated toward zero. Main thread only.

#include "engine/core/Color.h"
#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"

#include <cstdint>
#include <string>

namespace e2d {
class Node;
class Sprite;
} // namespace e2d

namespace editor::timeline {

class Timeline;
class ActionTimeline;

// The animation name of an inner-action frame that plays the whole inner
// timeline.
extern const std::string kAnimationAllName;

class Frame : public e2d::Ref {
public:
    // Position on the timeline, in frames of 1/60 s.
    virtual void setFrameIndex(int frameIndex) { _frameIndex = frameIndex; }
    virtual int getFrameIndex() const { return _frameIndex; }
    virtual void setTimeline(Timeline* timeline) { _timeline = timeline; }
    virtual Timeline* getTimeline() const { return _timeline; }
    virtual void setNode(e2d::Node* node) { _node = node; }
    virtual e2d::Node* getNode() const { return _node; }
    // Interpolate towards the next key frame (true by default).
    virtual void setTween(bool tween) { _tween = tween; }
    virtual bool isTween() const { return _tween; }
    // Also entered when playback passes over the frame within one step.
    virtual bool isEnterWhenPassed() const { return _enterWhenPassed; }

    // The frame became the current key frame; `nextFrame` is the key frame
    // after it (the frame itself when it is the last), `currentFrameIndex`
    // the play head.
    virtual void onEnter(Frame* nextFrame, int currentFrameIndex) = 0;
    // The play head is `percent` of the way to the next key frame.
    virtual void apply(float percent) {}
    // A new autoreleased copy of the frame's values (not its timeline or
    // node); null when memory runs out.
    virtual Frame* clone() const = 0;
    // Hands the frame to its action timeline's frame-event listener.
    virtual void emitEvent();
    // Takes the frame index and tween flag of `source`.
    virtual void cloneProperty(const Frame* source);

protected:
    Frame() = default;

    int _frameIndex = 0;
    bool _tween = true;
    bool _enterWhenPassed = false;
    Timeline* _timeline = nullptr;
    e2d::Node* _node = nullptr;
};

class VisibleFrame : public Frame {
public:
    static VisibleFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() const override;

    void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }

protected:
    VisibleFrame() = default;

    bool _visible = true;
};

// Shows a sprite frame of the sprite-frame cache by name, else an image file
// by path; only on a Sprite node.
class TextureFrame : public Frame {
public:
    static TextureFrame* create();

    // Also keeps the node as the sprite when it is one.
    void setNode(e2d::Node* node) override;
    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() const override;

    void setTextureName(const std::string& textureName) { _textureName = textureName; }
    const std::string& getTextureName() const { return _textureName; }

protected:
    TextureFrame() = default;

    e2d::Sprite* _sprite = nullptr;
    std::string _textureName;
};

// The skew fields of the skew kinds; never made itself.
class SkewFrame : public Frame {
public:
    // Degrees.
    void setSkewX(float skewX) { _skewX = skewX; }
    float getSkewX() const { return _skewX; }
    void setSkewY(float skewY) { _skewY = skewY; }
    float getSkewY() const { return _skewY; }

protected:
    SkewFrame() = default;

    float _skewX = 0.0f;
    float _skewY = 0.0f;
    float _betweenSkewX = 0.0f;
    float _betweenSkewY = 0.0f;
};

// The node's rotation skews, in degrees.
class RotationSkewFrame : public SkewFrame {
public:
    static RotationSkewFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    void apply(float percent) override;
    Frame* clone() const override;

protected:
    RotationSkewFrame() = default;
};

class PositionFrame : public Frame {
public:
    static PositionFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    void apply(float percent) override;
    Frame* clone() const override;

    // Points, in the parent's space.
    void setPosition(const e2d::Vec2& position) { _position = position; }
    const e2d::Vec2& getPosition() const { return _position; }

protected:
    PositionFrame() = default;

    e2d::Vec2 _position;
    float _betweenX = 0.0f;
    float _betweenY = 0.0f;
};

class ScaleFrame : public Frame {
public:
    static ScaleFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    void apply(float percent) override;
    Frame* clone() const override;

    void setScaleX(float scaleX) { _scaleX = scaleX; }
    float getScaleX() const { return _scaleX; }
    void setScaleY(float scaleY) { _scaleY = scaleY; }
    float getScaleY() const { return _scaleY; }

protected:
    ScaleFrame() = default;

    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _betweenScaleX = 0.0f;
    float _betweenScaleY = 0.0f;
};

class AnchorPointFrame : public Frame {
public:
    static AnchorPointFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() const override;

    void setAnchorPoint(const e2d::Vec2& anchorPoint) { _anchorPoint = anchorPoint; }
    const e2d::Vec2& getAnchorPoint() const { return _anchorPoint; }

protected:
    AnchorPointFrame() = default;

    e2d::Vec2 _anchorPoint{0.5f, 0.5f};
};

// Drives the action timeline that runs on the frame's own node (a nested
// editor scene): plays a range of it looping or once, or shows one frame.
class InnerActionFrame : public Frame {
public:
    // innerActionType values.
    static constexpr int kLoopAction = 0;
    static constexpr int kNoLoopAction = 1;
    static constexpr int kSingleFrame = 2;

    static InnerActionFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() const override;

    void setInnerActionType(int type) { _innerActionType = type; }
    int getInnerActionType() const { return _innerActionType; }
    // Set before the animation name: the frame then plays the inner
    // animation of that name instead of its own start and end.
    void setEnterWithName(bool enterWithName) { _enterWithName = enterWithName; }
    bool isEnterWithName() const { return _enterWithName; }
    // Throw std::logic_error when the frame enters with a name.
    void setStartFrameIndex(int frameIndex);
    int getStartFrameIndex() const { return _startFrameIndex; }
    void setEndFrameIndex(int frameIndex);
    int getEndFrameIndex() const { return _endFrameIndex; }
    // Throws std::logic_error unless the frame enters with a name.
    void setAnimationName(const std::string& animationName);
    const std::string& getAnimationName() const { return _animationName; }
    void setSingleFrameIndex(int frameIndex) { _singleFrameIndex = frameIndex; }
    int getSingleFrameIndex() const { return _singleFrameIndex; }

protected:
    InnerActionFrame() = default;

    int _innerActionType = kSingleFrame;
    int _startFrameIndex = 0;
    int _endFrameIndex = 0;
    int _singleFrameIndex = 0;
    std::string _animationName;
    bool _enterWithName = false;
};

// Opacity and colour together.
class ColorFrame : public Frame {
public:
    static ColorFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    void apply(float percent) override;
    Frame* clone() const override;

    void setAlpha(uint8_t alpha) { _alpha = alpha; }
    uint8_t getAlpha() const { return _alpha; }
    void setColor(const e2d::Color3B& color) { _color = color; }
    const e2d::Color3B& getColor() const { return _color; }

protected:
    ColorFrame() = default;

    uint8_t _alpha = 255;
    e2d::Color3B _color = e2d::Color3B::WHITE;
    int _betweenAlpha = 0;
    int _betweenRed = 0;
    int _betweenGreen = 0;
    int _betweenBlue = 0;
};

class AlphaFrame : public Frame {
public:
    static AlphaFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    // Sets the opacity on every apply while tweening, even when it does not
    // change.
    void apply(float percent) override;
    Frame* clone() const override;

    void setAlpha(uint8_t alpha) { _alpha = alpha; }
    uint8_t getAlpha() const { return _alpha; }

protected:
    AlphaFrame() = default;

    uint8_t _alpha = 255;
    int _betweenAlpha = 0;
};

// Emits itself to the action timeline's frame-event listener when it is
// entered or passed within the range being played, not ahead of the play
// head.
class EventFrame : public Frame {
public:
    static EventFrame* create();

    // Also keeps the timeline's action timeline: put the frame into its
    // timeline before binding it to a node.
    void setNode(e2d::Node* node) override;
    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() const override;

    void setEvent(const std::string& event) { _event = event; }
    const std::string& getEvent() const { return _event; }

protected:
    EventFrame() { _enterWhenPassed = true; }

    std::string _event;
    ActionTimeline* _action = nullptr;
};

// The node's local z order.
class ZOrderFrame : public Frame {
public:
    static ZOrderFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() const override;

    void setZOrder(int zorder) { _zorder = zorder; }
    int getZOrder() const { return _zorder; }

protected:
    ZOrderFrame() = default;

    int _zorder = 0;
};

} // namespace editor::timeline
