/*
 * Implements the key-frame kinds a timeline steps through, each applying one node property. A
 * timeline calls onEnter when playback reaches a frame, passing the next frame and the current
 * frame index; tweening frames also record the difference to the next frame of their own kind, and
 * apply(percent) then writes the interpolated value. Every kind's create() and clone() share two
 * templates: a nothrow allocation that is autoreleased, and a copy of kind-specific values
 * followed by the frame index and tween flag. Event frames report through the owning action
 * timeline's listener, and inner-action frames start or pause the ActionTimeline found on their
 * node.
 */
#include "engine/editor/timeline/Frame.h"

#include "engine/core/Utils.h"
#include "engine/editor/timeline/ActionTimeline.h"
#include "engine/editor/timeline/Timeline.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

#include <cstdint>
#include <new>
#include <stdexcept>

namespace editor::timeline {

// InnerActionFrame::onEnter compares the animation name with this to play the whole inner
// timeline, frames 0 to its duration.
const std::string kAnimationAllName = "-- ALL --";

namespace {

// The body of the create() factories: the new frame autoreleased, or null
// when allocation failed.
template <class T>
T* autoreleased(T* frame)
{
    // A failed nothrow allocation reaches here as null and is returned as null.
    if (frame) {
        frame->autorelease();
    }
    return frame;
}

// The body of the clone() operations: a new frame of the source's kind with
// the values `copy` takes over, then the shared properties.
template <class T, class Copy>
Frame* cloneOf(const T* source, Copy copy)
{
    // The node and timeline are not copied, so a clone drives nothing until it is bound again.
    T* frame = T::create();
    if (frame) {
        copy(frame);
        frame->cloneProperty(source);
    }
    return frame;
}

// An interpolated colour channel, truncated toward zero and kept as a byte
// (interpolating between two bytes stays within 0-255).
uint8_t channel(float value)
{
    // Example: alpha 100 with a difference of 55 at percent 0.5 gives 127.5, stored as 127.
    return static_cast<uint8_t>(e2d::utils::truncateToInt(value));
}

} // namespace

// ---- Frame ------------------------------------------------------------------

void Frame::emitEvent()
{
    // An event is dropped when the frame has no timeline or the timeline has no action timeline.
    if (_timeline) {
        if (ActionTimeline* action = _timeline->getActionTimeline()) {
            action->emitFrameEvent(this);
        }
    }
}

void Frame::cloneProperty(const Frame* source)
{
    _frameIndex = source->getFrameIndex();
    _tween = source->isTween();
}

// ---- VisibleFrame -----------------------------------------------------------

VisibleFrame* VisibleFrame::create()
{
    return autoreleased(new (std::nothrow) VisibleFrame());
}

void VisibleFrame::onEnter(Frame*, int)
{
    // Visible frames do not interpolate; the value is set once on entry.
    if (_node) {
        _node->setVisible(_visible);
    }
}

Frame* VisibleFrame::clone() const
{
    return cloneOf(this, [this](VisibleFrame* frame) { frame->setVisible(_visible); });
}

// ---- TextureFrame -----------------------------------------------------------

TextureFrame* TextureFrame::create()
{
    return autoreleased(new (std::nothrow) TextureFrame());
}

void TextureFrame::setNode(e2d::Node* node)
{
    Frame::setNode(node);
    // A node that is not a Sprite gives null here, and onEnter then does nothing.
    _sprite = dynamic_cast<e2d::Sprite*>(node);
}

void TextureFrame::onEnter(Frame*, int)
{
    if (!_sprite) {
        return;
    }
    // An atlas frame name is found in the sprite-frame cache; any other name is passed to
    // setTexture as a file name.
    if (e2d::SpriteFrame* frame = e2d::SpriteFrameCache::getInstance()->getSpriteFrameByName(_textureName)) {
        _sprite->setSpriteFrame(frame);
    } else {
        _sprite->setTexture(_textureName);
    }
}

Frame* TextureFrame::clone() const
{
    return cloneOf(this, [this](TextureFrame* frame) { frame->setTextureName(_textureName); });
}

// ---- RotationSkewFrame ------------------------------------------------------

RotationSkewFrame* RotationSkewFrame::create()
{
    return autoreleased(new (std::nothrow) RotationSkewFrame());
}

void RotationSkewFrame::onEnter(Frame* nextFrame, int)
{
    if (!_node) {
        return;
    }
    _node->setRotationSkewX(_skewX);
    _node->setRotationSkewY(_skewY);
    // The differences are recomputed only when tweening; a null next frame or one of another kind
    // gives 0, so apply leaves the node untouched.
    if (_tween) {
        const auto* next = dynamic_cast<const RotationSkewFrame*>(nextFrame);
        _betweenSkewX = next ? next->_skewX - _skewX : 0.0f;
        _betweenSkewY = next ? next->_skewY - _skewY : 0.0f;
    }
}

void RotationSkewFrame::apply(float percent)
{
    // Example: skew x of 10 with a next frame at 40 gives 17.5 at percent 0.25.
    if (_node && _tween && (_betweenSkewX != 0.0f || _betweenSkewY != 0.0f)) {
        _node->setRotationSkewX(_skewX + percent * _betweenSkewX);
        _node->setRotationSkewY(_skewY + percent * _betweenSkewY);
    }
}

Frame* RotationSkewFrame::clone() const
{
    return cloneOf(this, [this](RotationSkewFrame* frame) {
        frame->setSkewX(_skewX);
        frame->setSkewY(_skewY);
    });
}

// ---- PositionFrame ----------------------------------------------------------

PositionFrame* PositionFrame::create()
{
    return autoreleased(new (std::nothrow) PositionFrame());
}

void PositionFrame::onEnter(Frame* nextFrame, int)
{
    if (!_node) {
        return;
    }
    _node->setPosition(_position);
    if (_tween) {
        const auto* next = dynamic_cast<const PositionFrame*>(nextFrame);
        _betweenX = next ? next->_position.x - _position.x : 0.0f;
        _betweenY = next ? next->_position.y - _position.y : 0.0f;
    }
}

void PositionFrame::apply(float percent)
{
    if (_node && _tween && (_betweenX != 0.0f || _betweenY != 0.0f)) {
        // Example: position (10, 20) with next (30, 20) at percent 0.25 gives (15, 20).
        _node->setPosition(e2d::Vec2(_position.x + _betweenX * percent, _position.y + _betweenY * percent));
    }
}

Frame* PositionFrame::clone() const
{
    return cloneOf(this, [this](PositionFrame* frame) { frame->setPosition(_position); });
}

// ---- ScaleFrame -------------------------------------------------------------

ScaleFrame* ScaleFrame::create()
{
    return autoreleased(new (std::nothrow) ScaleFrame());
}

void ScaleFrame::onEnter(Frame* nextFrame, int)
{
    if (!_node) {
        return;
    }
    _node->setScaleX(_scaleX);
    _node->setScaleY(_scaleY);
    if (_tween) {
        const auto* next = dynamic_cast<const ScaleFrame*>(nextFrame);
        _betweenScaleX = next ? next->_scaleX - _scaleX : 0.0f;
        _betweenScaleY = next ? next->_scaleY - _scaleY : 0.0f;
    }
}

void ScaleFrame::apply(float percent)
{
    // A frame whose next frame has the same scale writes nothing during apply.
    if (_node && _tween && (_betweenScaleX != 0.0f || _betweenScaleY != 0.0f)) {
        _node->setScaleX(_scaleX + _betweenScaleX * percent);
        _node->setScaleY(_scaleY + _betweenScaleY * percent);
    }
}

Frame* ScaleFrame::clone() const
{
    return cloneOf(this, [this](ScaleFrame* frame) {
        frame->setScaleX(_scaleX);
        frame->setScaleY(_scaleY);
    });
}

// ---- AnchorPointFrame -------------------------------------------------------

AnchorPointFrame* AnchorPointFrame::create()
{
    return autoreleased(new (std::nothrow) AnchorPointFrame());
}

void AnchorPointFrame::onEnter(Frame*, int)
{
    if (_node) {
        _node->setAnchorPoint(_anchorPoint);
    }
}

Frame* AnchorPointFrame::clone() const
{
    return cloneOf(this, [this](AnchorPointFrame* frame) { frame->setAnchorPoint(_anchorPoint); });
}

// ---- InnerActionFrame -------------------------------------------------------

InnerActionFrame* InnerActionFrame::create()
{
    return autoreleased(new (std::nothrow) InnerActionFrame());
}

void InnerActionFrame::setStartFrameIndex(int frameIndex)
{
    // These setters and setAnimationName enforce one mode per frame: named frames take only a
    // name, others only start and end indices.
    if (_enterWithName) {
        throw std::logic_error("InnerActionFrame: a frame that enters with a name has no start frame");
    }
    _startFrameIndex = frameIndex;
}

void InnerActionFrame::setEndFrameIndex(int frameIndex)
{
    if (_enterWithName) {
        throw std::logic_error("InnerActionFrame: a frame that enters with a name has no end frame");
    }
    _endFrameIndex = frameIndex;
}

void InnerActionFrame::setAnimationName(const std::string& animationName)
{
    if (!_enterWithName) {
        throw std::logic_error("InnerActionFrame: set enterWithName before the animation name");
    }
    _animationName = animationName;
}

void InnerActionFrame::onEnter(Frame*, int)
{
    if (!_node) {
        return;
    }
    // The nested scene's timeline runs on the node under the node's tag.
    auto* inner = dynamic_cast<ActionTimeline*>(_node->getActionByTag(_node->getTag()));
    if (!inner) {
        return;
    }
    // Single-frame mode ignores the start, end and name, pausing the inner timeline on one frame.
    if (_innerActionType == kSingleFrame) {
        inner->gotoFrameAndPause(_singleFrameIndex);
        return;
    }

    int start = _startFrameIndex;
    int end = _endFrameIndex;
    // A name that the inner timeline does not know leaves the stored start and end in use.
    if (_enterWithName) {
        if (_animationName == kAnimationAllName) {
            start = 0;
            end = inner->getDuration();
        } else if (const AnimationInfo* info = inner->getAnimationInfo(_animationName)) {
            start = info->startIndex;
            end = info->endIndex;
        }
    }
    // Cut the inner animation to the frames left on the outer timeline.
    if (_timeline && _timeline->getActionTimeline()) {
        // Example: outer duration 100 and this frame at 90 leave 10 frames; start 5 and end 40
        // give 5 - 40 + 10 = -25, so end becomes 15. The 64-bit arithmetic keeps large indices
        // from overflowing.
        const int64_t remaining = int64_t{_timeline->getActionTimeline()->getDuration()} - _frameIndex;
        if (int64_t{start} - end + remaining < 0) {
            end = static_cast<int>(int64_t{start} + remaining);
        }
    }

    // Any other inner action type plays nothing.
    if (_innerActionType == kLoopAction) {
        inner->gotoFrameAndPlay(start, end, true);
    } else if (_innerActionType == kNoLoopAction) {
        inner->gotoFrameAndPlay(start, end, false);
    }
}

Frame* InnerActionFrame::clone() const
{
    return cloneOf(this, [this](InnerActionFrame* frame) {
        frame->setInnerActionType(_innerActionType);
        frame->setSingleFrameIndex(_singleFrameIndex);
        // The name mode is copied first so the setter that follows is the one that mode accepts.
        if (_enterWithName) {
            frame->setEnterWithName(true);
            frame->setAnimationName(_animationName);
        } else {
            frame->setStartFrameIndex(_startFrameIndex);
            frame->setEndFrameIndex(_endFrameIndex);
        }
    });
}

// ---- ColorFrame -------------------------------------------------------------

ColorFrame* ColorFrame::create()
{
    return autoreleased(new (std::nothrow) ColorFrame());
}

void ColorFrame::onEnter(Frame* nextFrame, int)
{
    if (!_node) {
        return;
    }
    // Opacity and colour are both written on entry, then their four differences to the next colour
    // frame are kept for apply.
    _node->setOpacity(_alpha);
    _node->setColor(_color);
    if (_tween) {
        const auto* next = dynamic_cast<const ColorFrame*>(nextFrame);
        _betweenAlpha = next ? next->_alpha - _alpha : 0;
        _betweenRed = next ? next->_color.r - _color.r : 0;
        _betweenGreen = next ? next->_color.g - _color.g : 0;
        _betweenBlue = next ? next->_color.b - _color.b : 0;
    }
}

void ColorFrame::apply(float percent)
{
    if (!_node || !_tween) {
        return;
    }
    // When all four differences are zero, apply writes nothing.
    if (_betweenAlpha != 0 || _betweenRed != 0 || _betweenGreen != 0 || _betweenBlue != 0) {
        _node->setOpacity(channel(_alpha + _betweenAlpha * percent));
        _node->setColor(e2d::Color3B(channel(_color.r + _betweenRed * percent),
                                     channel(_color.g + _betweenGreen * percent),
                                     channel(_color.b + _betweenBlue * percent)));
    }
}

Frame* ColorFrame::clone() const
{
    return cloneOf(this, [this](ColorFrame* frame) {
        frame->setAlpha(_alpha);
        frame->setColor(_color);
    });
}

// ---- AlphaFrame -------------------------------------------------------------

AlphaFrame* AlphaFrame::create()
{
    return autoreleased(new (std::nothrow) AlphaFrame());
}

void AlphaFrame::onEnter(Frame* nextFrame, int)
{
    if (!_node) {
        return;
    }
    _node->setOpacity(_alpha);
    if (_tween) {
        const auto* next = dynamic_cast<const AlphaFrame*>(nextFrame);
        _betweenAlpha = next ? next->_alpha - _alpha : 0;
    }
}

void AlphaFrame::apply(float percent)
{
    // Unlike ColorFrame, this writes the opacity on every apply, even when the difference is zero.
    if (_node && _tween) {
        _node->setOpacity(channel(_alpha + _betweenAlpha * percent));
    }
}

Frame* AlphaFrame::clone() const
{
    return cloneOf(this, [this](AlphaFrame* frame) { frame->setAlpha(_alpha); });
}

// ---- EventFrame -------------------------------------------------------------

EventFrame* EventFrame::create()
{
    return autoreleased(new (std::nothrow) EventFrame());
}

void EventFrame::setNode(e2d::Node* node)
{
    Frame::setNode(node);
    // The timeline must already be set when the node is bound; otherwise _action stays null and
    // this frame never emits.
    _action = _timeline ? _timeline->getActionTimeline() : nullptr;
}

void EventFrame::onEnter(Frame*, int currentFrameIndex)
{
    if (!_action) {
        return;
    }
    // Frame indices compare as unsigned numbers, as in the key-frame searches.
    const auto index = static_cast<uint32_t>(_frameIndex);
    if (index >= static_cast<uint32_t>(_action->getStartFrame()) &&
        index <= static_cast<uint32_t>(_action->getEndFrame()) && index <= static_cast<uint32_t>(currentFrameIndex)) {
        emitEvent();
    }
}

Frame* EventFrame::clone() const
{
    return cloneOf(this, [this](EventFrame* frame) { frame->setEvent(_event); });
}

// ---- ZOrderFrame ------------------------------------------------------------

ZOrderFrame* ZOrderFrame::create()
{
    return autoreleased(new (std::nothrow) ZOrderFrame());
}

void ZOrderFrame::onEnter(Frame*, int)
{
    if (_node) {
        // The z order is set once on entry, as z-order frames have no apply.
        _node->setLocalZOrder(_zorder);
    }
}

Frame* ZOrderFrame::clone() const
{
    return cloneOf(this, [this](ZOrderFrame* frame) { frame->setZOrder(_zorder); });
}

} // namespace editor::timeline
