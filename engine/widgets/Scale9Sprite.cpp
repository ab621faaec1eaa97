/*
 * Draws one image either whole or as nine slices. Corners keep their size, the top and bottom
 * edges stretch across, the left and right edges stretch up and down, and the centre stretches
 * both ways to fill the content size. Every initialiser ends in initWithSprite and applySprite.
 * applySprite records the texture rectangle, the trimming offset, the rotation, the untrimmed size
 * and the insets, and sets the content size to the untrimmed size. While nine-slice is on it also
 * cuts the slices in createSlicedSprites. Size and anchor changes only mark positions dirty, and
 * visit re-places the slices lazily through sortAllProtectedChildren. The slices are retained
 * protected children and receive the node's lifecycle, colour, opacity and shader state.
 */
#include "engine/widgets/Scale9Sprite.h"

#include "engine/core/Log.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/GrayShader.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace e2d {
namespace ui {

namespace {

// The part of `rect` inside `bounds`: the larger origin and the smaller far
// edge on each axis, never a negative size.
Rect clipTo(const Rect& rect, const Rect& bounds)
{
    // For example, a rect of (0,0,40,40) clipped to bounds of (10,5,20,50) gives x = 10, y = 5, a
    // right edge of min(40, 30) = 30 and a top of min(40, 55) = 40. The result is (10,5,20,35).
    const float x = std::max(rect.origin.x, bounds.origin.x);
    const float y = std::max(rect.origin.y, bounds.origin.y);
    const float right = std::min(rect.getMaxX(), bounds.getMaxX());
    const float top = std::min(rect.getMaxY(), bounds.getMaxY());
    return Rect(x, y, std::max(0.0f, right - x), std::max(0.0f, top - y));
}

// The scale that stretches `length` of slice to `target`; 0 for a slice of
// no length, so an empty centre never scales to infinity.
float stretch(float target, float length)
{
    // For example, a target of 80 over a slice of length 20 gives a scale of 4.
    return length > 0 ? target / length : 0.0f;
}

GLProgramState* programStateFor(Scale9Sprite::State state)
{
    switch (state) {
    case Scale9Sprite::State::NORMAL:
        return GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    case Scale9Sprite::State::GRAY:
        return detail::grayProgramState();
    }
    // Null is returned for a state outside the switch, and setState then changes nothing.
    return nullptr;
}

} // namespace

Scale9Sprite* Scale9Sprite::create()
{
    return initAndAutorelease(new (std::nothrow) Scale9Sprite());
}

Scale9Sprite* Scale9Sprite::create(const std::string& fileName)
{
    // A failed init deletes the node and answers null. Deleting null does nothing.
    auto* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite && sprite->initWithFile(fileName)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& spriteFrameName)
{
    auto* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite && sprite->initWithSpriteFrameName(spriteFrameName)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    e2d::log("Could not allocate Scale9Sprite()");
    return nullptr;
}

Scale9Sprite::Scale9Sprite()
{
    // The node is centred on its position. When nine-slice is off, setAnchorPoint passes the
    // anchor on to the whole image as well.
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scale9Sprite::~Scale9Sprite()
{
    // The slices are released first, then the image, which was retained when it was adopted.
    cleanupSlicedSprites();
    E2D_SAFE_RELEASE(_scale9Image);
}

// --- initialisers -----------------------------------------------------------------------

bool Scale9Sprite::init()
{
    return initWithSprite(nullptr, Rect::ZERO, Rect::ZERO);
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets)
{
    // When the file cannot be made into a sprite, initWithSprite receives null and applies
    // nothing.
    return initWithSprite(Sprite::create(file), rect, capInsets);
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect)
{
    return initWithFile(file, rect, Rect::ZERO);
}

bool Scale9Sprite::initWithFile(const Rect& capInsets, const std::string& file)
{
    return initWithFile(file, Rect::ZERO, capInsets);
}

bool Scale9Sprite::initWithFile(const std::string& file)
{
    return initWithFile(file, Rect::ZERO, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets)
{
    if (!spriteFrame) {
        return false;
    }
    // The frame's trimming offset and untrimmed size are passed through, so the slices are
    // measured on the untrimmed image and not on the stored pixels.
    return initWithSprite(Sprite::createWithSpriteFrame(spriteFrame), spriteFrame->getRect(), spriteFrame->isRotated(),
                          spriteFrame->getOffset(), spriteFrame->getOriginalSize(), capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame)
{
    return initWithSpriteFrame(spriteFrame, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& spriteFrameName, const Rect& capInsets)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    if (!frame) {
        return false;
    }
    return initWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& spriteFrameName)
{
    return initWithSpriteFrameName(spriteFrameName, Rect::ZERO);
}

bool Scale9Sprite::initWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    // Without frame data the image counts as untrimmed: the offset is zero and the untrimmed size
    // equals the rectangle's size.
    return initWithSprite(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::initWithSprite(Sprite* sprite, const Rect& rect, const Rect& capInsets)
{
    return initWithSprite(sprite, rect, false, capInsets);
}

bool Scale9Sprite::initWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize, const Rect& capInsets)
{
    // A null sprite leaves the node without an image and still counts as initialised. The result
    // of applySprite is not passed on.
    if (sprite) {
        applySprite(sprite, rect, rotated, offset, originalSize, capInsets);
    }
    return true;
}

bool Scale9Sprite::initWithBatchTexture(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                        const Rect& capInsets)
{
    // The sprite spans the batch node's whole texture, and the rect then selects the part to use.
    Sprite* sprite = batchNode ? Sprite::createWithTexture(batchNode->getTexture()) : nullptr;
    return initWithSprite(sprite, rect, rotated, capInsets);
}

bool Scale9Sprite::initWithBatchTexture(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets)
{
    return initWithBatchTexture(batchNode, rect, false, capInsets);
}

// --- the image --------------------------------------------------------------------------

bool Scale9Sprite::applySprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    return applySprite(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::applySprite(Sprite* sprite, const Rect& textureRect, bool rotated, const Vec2& offset,
                               const Size& originalSize, const Rect& capInsets)
{
    // The opacity and colour are read before anything changes, so that a replacement image can be
    // given the node's earlier look at the end.
    const uint8_t opacity = getOpacity();
    const Color3B color = getColor();

    // The old slices are dropped first, even when the call then returns false.
    cleanupSlicedSprites();

    if (sprite) {
        SpriteFrame* frame = sprite->getSpriteFrame();
        if (!frame) {
            return false;
        }
        // The first sprite is retained and kept as the image. A later, different sprite only lends
        // its frame to that same image object.
        if (!_scale9Image) {
            _scale9Image = sprite;
            _scale9Image->retain();
        } else if (sprite != _scale9Image) {
            _scale9Image->setSpriteFrame(frame);
        }
    }
    if (!_scale9Image || !_scale9Image->getTexture()) {
        return false;
    }

    Rect rect = textureRect;
    Size size = originalSize;
    _capInsets = capInsets;
    // A zero rectangle means the whole texture, and a zero untrimmed size means the rectangle's
    // size.
    if (rect.equals(Rect::ZERO)) {
        rect = Rect(Vec2::ZERO, _scale9Image->getTexture()->getContentSize());
    }
    if (size.equals(Size::ZERO)) {
        size = rect.size;
    }

    _spriteRect = rect;
    _offset = offset;
    _spriteFrameRotated = rotated;
    _originalSize = size;
    // The preferred size goes back to the untrimmed size whenever an image is applied.
    _preferredSize = size;
    // This is a working copy of the insets. createSlicedSprites replaces zero insets here with
    // thirds, while _capInsets keeps what the caller passed.
    _capInsetsInternal = capInsets;

    // While nine-slice is off no slices exist, and visit draws _scale9Image whole instead.
    if (_scale9Enabled) {
        createSlicedSprites();
    }
    // This resets any earlier content size. setCapInsets saves and restores the size around the
    // call for that reason.
    setContentSize(size);

    // A new image keeps the look the node already had; the first adopts it.
    if (_spritesGenerated) {
        setOpacity(opacity);
        setColor(color);
    }
    _spritesGenerated = true;
    return true;
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets)
{
    if (!spriteFrame) {
        return;
    }
    Sprite* sprite = Sprite::createWithTexture(spriteFrame->getTexture());
    applySprite(sprite, spriteFrame->getRect(), spriteFrame->isRotated(), spriteFrame->getOffset(),
                spriteFrame->getOriginalSize(), capInsets);
    // The border widths are derived from the insets and the untrimmed size. For example, with an
    // untrimmed size of 100×60 and insets of (20,10,50,30), the result is left 20, top 10, right
    // 30 and bottom 20.
    _insetLeft = capInsets.origin.x;
    _insetTop = capInsets.origin.y;
    _insetRight = _originalSize.width - _insetLeft - capInsets.size.width;
    _insetBottom = _originalSize.height - _insetTop - capInsets.size.height;
}

void Scale9Sprite::setCapInsets(const Rect& capInsets)
{
    const Size contentSize = _contentSize;
    // The slices are re-cut from the stored image data, with only the insets changed.
    applySprite(_scale9Image, _spriteRect, _spriteFrameRotated, _offset, _originalSize, capInsets);
    _insetLeft = capInsets.origin.x;
    _insetTop = capInsets.origin.y;
    _insetRight = _originalSize.width - _insetLeft - capInsets.size.width;
    _insetBottom = _originalSize.height - _insetTop - capInsets.size.height;
    setContentSize(contentSize);
}

void Scale9Sprite::setPreferredSize(const Size& size)
{
    setContentSize(size);
    _preferredSize = size;
}

void Scale9Sprite::setScale9Enabled(bool enabled)
{
    // Setting the current value again does nothing, so the slices are not rebuilt.
    if (_scale9Enabled == enabled) {
        return;
    }
    _scale9Enabled = enabled;
    // Turning nine-slice off drops the slices. Turning it on re-cuts them through applySprite,
    // which also resets the content size to the untrimmed size. Either way, the positions are
    // redone on the next visit.
    cleanupSlicedSprites();
    markTransformDirty();
    if (_scale9Enabled && _scale9Image) {
        applySprite(_scale9Image, _spriteRect, _spriteFrameRotated, _offset, _originalSize, _capInsets);
    }
    _positionsAreDirty = true;
}

void Scale9Sprite::setState(State state)
{
    GLProgramState* programState = programStateFor(state);
    if (!programState) {
        return;
    }
    _state = state;
    // The whole image and every slice receive the same program. Slices exist only while nine-slice
    // is on.
    if (_scale9Image) {
        _scale9Image->setGLProgramState(programState);
    }
    if (_scale9Enabled) {
        forEachSlice([programState](Node* slice) { slice->setGLProgramState(programState); });
    }
}

// --- slices -----------------------------------------------------------------------------

void Scale9Sprite::cleanupSlicedSprites()
{
    for (Sprite** slice : {&_topLeftSprite, &_topSprite, &_topRightSprite, &_leftSprite, &_centerSprite, &_rightSprite,
                           &_bottomLeftSprite, &_bottomSprite, &_bottomRightSprite}) {
        if (*slice) {
            // A slice that is still in the running scene is sent onExit before it is released,
            // because it leaves without being removed as a child.
            if ((*slice)->isRunning()) {
                (*slice)->onExit();
            }
            E2D_SAFE_RELEASE_NULL(*slice);
        }
    }
    // The list that draws the slices is emptied, so it holds no pointers to the released slices.
    _protectedChildren.clear();
}

void Scale9Sprite::createSlicedSprites()
{
    // Without a texture there is nothing to cut, and every slice slot stays null.
    if (!_scale9Image || !_scale9Image->getTexture()) {
        return;
    }
    Texture2D* texture = _scale9Image->getTexture();
    const float originalWidth = _originalSize.width;
    const float originalHeight = _originalSize.height;

    // Where the stored (trimmed) pixels sit inside the untrimmed image, whose
    // y axis runs downwards here: the frame offset runs upwards, so it moves
    // the pixels towards the top.
    const float left = std::ceil(_offset.x + (originalWidth - _spriteRect.size.width) / 2);
    // For example, with an untrimmed size of 100×80, stored pixels of 90×70 and an offset of
    // (2,-3): left = ceil(2 + 5) = 7, top = ceil(5 + 3) = 8 and bottom = 80 − 70 − 8 = 2.
    const float top = std::ceil((originalHeight - _spriteRect.size.height) / 2 - _offset.y);
    const float bottom = originalHeight - _spriteRect.size.height - top;

    if (_capInsetsInternal.equals(Rect::ZERO)) {
        // Zero insets mean an even three-by-three grid. For example, a 90×60 image gets
        // (30,20,30,20).
        _capInsetsInternal = Rect(originalWidth / 3, originalHeight / 3, originalWidth / 3, originalHeight / 3);
    }
    const Rect& insets = _capInsetsInternal;

    // The untrimmed image's origin in the texture. A rotated image is stored
    // turned a quarter clockwise: its left column runs along the stored top
    // row, and its bottom row along the stored left column.
    const Rect untrimmed = _spriteFrameRotated
                               ? Rect(_spriteRect.origin.x - bottom, _spriteRect.origin.y - left, originalWidth,
                                      originalHeight)
                               : Rect(_spriteRect.origin.x - left, _spriteRect.origin.y - top, originalWidth,
                                      originalHeight);

    const float leftWidth = insets.origin.x;
    const float centerWidth = insets.size.width;
    // The right column and bottom row take whatever the insets leave. For example, a width of 100
    // with insets starting at x = 20 and 50 wide leaves a right column of 30.
    const float rightWidth = originalWidth - (leftWidth + centerWidth);
    const float topHeight = insets.origin.y;
    const float centerHeight = insets.size.height;
    const float bottomHeight = originalHeight - (topHeight + centerHeight);

    // The nine rectangles in the untrimmed image, centre first (the order
    // the slices are made in).
    const float columnX[3] = {0, leftWidth, leftWidth + centerWidth};
    // Rows count downwards, so row 0 is the top row and starts at y = 0.
    const float columnWidth[3] = {leftWidth, centerWidth, rightWidth};
    const float rowY[3] = {0, topHeight, topHeight + centerHeight};
    const float rowHeight[3] = {topHeight, centerHeight, bottomHeight};
    struct Cut {
        Sprite** slice;
        int column;
        int row;
    };
    const Cut cuts[9] = {
        {&_centerSprite, 1, 1},   {&_topSprite, 1, 0},      {&_bottomSprite, 1, 2},
        {&_leftSprite, 0, 1},     {&_rightSprite, 2, 1},    {&_topLeftSprite, 0, 0},
        {&_topRightSprite, 2, 0}, {&_bottomLeftSprite, 0, 2}, {&_bottomRightSprite, 2, 2},
    };

    // Slices are cut only from the stored pixels, unless the insets reach
    // past the image on both axes.
    const Rect pixels(left, top, _spriteRect.size.width, _spriteRect.size.height);
    // The slices are clipped when either axis stays inside the image. For example, insets that run
    // past the width but fit the height still clip.
    const bool clip = insets.origin.x + insets.size.width <= originalWidth
                      || insets.origin.y + insets.size.height <= originalHeight;

    // Into the texture: a rectangle keeps its size; a rotated one's origin
    // is where its top-left corner was stored.
    auto toTexture = [&](const Rect& r) {
        if (_spriteFrameRotated) {
            // For example, with an untrimmed height of 60, the rectangle (20,0,50,10) starts at
            // untrimmed x + 50 and untrimmed y + 20, and stays 50×10. The slice sprite is created
            // as rotated.
            return Rect(untrimmed.origin.x + originalHeight - r.origin.y - r.size.height,
                        untrimmed.origin.y + r.origin.x, r.size.width, r.size.height);
        }
        return Rect(untrimmed.origin.x + r.origin.x, untrimmed.origin.y + r.origin.y, r.size.width, r.size.height);
    };

    Rect centerUnclipped;
    Rect centerClipped;
    for (const Cut& cut : cuts) {
        const Rect whole(columnX[cut.column], rowY[cut.row], columnWidth[cut.column], rowHeight[cut.row]);
        // Clipping keeps each slice to the stored pixels, since the transparent border that was
        // trimmed away has no pixels in the texture.
        const Rect part = clip ? clipTo(whole, pixels) : whole;
        if (cut.slice == &_centerSprite) {
            centerUnclipped = toTexture(whole);
            centerClipped = toTexture(part);
            // The layout sizes are the unclipped ones, so trimming does not change how much room a
            // slice takes up.
            _centerSize = whole.size;
        } else if (cut.slice == &_topLeftSprite) {
            _topLeftSize = whole.size;
        } else if (cut.slice == &_bottomRightSprite) {
            _bottomRightSize = whole.size;
        }
        // A slice clipped down to nothing leaves its slot null. Placement and scaling skip a null
        // slot.
        if (part.size.width > 0 && part.size.height > 0) {
            Sprite* slice = Sprite::createWithTextureRect(texture, toTexture(part), _spriteFrameRotated);
            if (slice) {
                // The retain is balanced by the release in cleanupSlicedSprites.
                slice->retain();
                *cut.slice = slice;
                _protectedChildren.pushBack(slice);
                // The new slices are sorted by z on the next visit.
                _reorderProtectedChildDirty = true;
            }
        }
    }

    // How far the clipped centre sits from the unclipped one, in the node's
    // upward axes.
    const Rect& c = centerClipped;
    const Rect& co = centerUnclipped;
    if (_spriteFrameRotated) {
        const float dx = (c.origin.x + c.size.height / 2) - (co.origin.x + co.size.height / 2);
        const float dy = (co.origin.y + co.size.width / 2) - (c.origin.y + c.size.width / 2);
        _centerOffset = Vec2(-dy, dx);
    } else {
        // Texture y runs downwards, so the y difference is taken the other way round. For example,
        // if clipping removes 5 points from the bottom of a 20-point-high centre, the centres sit
        // at 30 and 27.5, giving an upward offset of 2.5.
        _centerOffset = Vec2((c.origin.x + c.size.width / 2) - (co.origin.x + co.size.width / 2),
                             (co.origin.y + co.size.height / 2) - (c.origin.y + c.size.height / 2));
    }

    // Slices start on the default program, so any other state must be set on them again after
    // every re-cut.
    if (_state != State::NORMAL) {
        if (GLProgramState* programState = programStateFor(_state)) {
            forEachSlice([programState](Node* slice) { slice->setGLProgramState(programState); });
        }
    }
}

void Scale9Sprite::adjustScale9ImagePosition()
{
    const float width = _contentSize.width;
    const float height = _contentSize.height;
    // For example, a content width of 200 with a top-left corner 20 wide, a bottom-right corner 30
    // wide and a centre 50 wide gives a scale of (200 − 50) / 50 = 3, so the centre is drawn 150
    // wide.
    const float hScale = stretch(width - _topLeftSize.width - _bottomRightSize.width, _centerSize.width);
    const float vScale = stretch(height - _topLeftSize.height - _bottomRightSize.height, _centerSize.height);

    const float rescaledWidth = _centerSize.width * hScale;
    const float rescaledHeight = _centerSize.height * vScale;
    const float leftWidth = _topLeftSize.width;
    const float bottomHeight = _bottomRightSize.height;
    // The centre offset is scaled along with the centre, so a clipped piece stays where it would
    // sit inside the stretched, unclipped centre.
    const Vec2 centerOffset(_centerOffset.x * hScale, _centerOffset.y * vScale);

    auto place = [](Sprite* slice, const Vec2& anchor, const Vec2& position) {
        if (slice) {
            slice->setAnchorPoint(anchor);
            slice->setPosition(position);
        }
    };
    // Each corner is anchored at the corner it shares with the centre. The bottom-left corner,
    // anchored at (1,1), therefore reaches down and to the left from (leftWidth, bottomHeight).
    place(_bottomLeftSprite, Vec2(1, 1), Vec2(leftWidth, bottomHeight));
    place(_bottomRightSprite, Vec2(0, 1), Vec2(leftWidth + rescaledWidth, bottomHeight));
    place(_topLeftSprite, Vec2(1, 0), Vec2(leftWidth, bottomHeight + rescaledHeight));
    place(_topRightSprite, Vec2(0, 0), Vec2(leftWidth + rescaledWidth, bottomHeight + rescaledHeight));

    // The edges are centred on the stretched centre and moved by the same offset, so that clipped
    // edges line up with the clipped centre.
    place(_leftSprite, Vec2(1, 0.5f), Vec2(leftWidth, bottomHeight + rescaledHeight / 2 + centerOffset.y));
    place(_rightSprite, Vec2(0, 0.5f),
          Vec2(leftWidth + rescaledWidth, bottomHeight + rescaledHeight / 2 + centerOffset.y));
    place(_topSprite, Vec2(0.5f, 0), Vec2(leftWidth + rescaledWidth / 2 + centerOffset.x, bottomHeight + rescaledHeight));
    place(_bottomSprite, Vec2(0.5f, 1), Vec2(leftWidth + rescaledWidth / 2 + centerOffset.x, bottomHeight));
    place(_centerSprite, Vec2(0.5f, 0.5f),
          Vec2(leftWidth + rescaledWidth / 2 + centerOffset.x, bottomHeight + rescaledHeight / 2 + centerOffset.y));

    // Each edge stretches along its length only. Corners are never scaled.
    if (_leftSprite) {
        _leftSprite->setScaleY(vScale);
    }
    if (_rightSprite) {
        _rightSprite->setScaleY(vScale);
    }
    if (_topSprite) {
        _topSprite->setScaleX(hScale);
    }
    if (_bottomSprite) {
        _bottomSprite->setScaleX(hScale);
    }
    if (_centerSprite) {
        _centerSprite->setScale(hScale, vScale);
    }

    if (_scale9Image) {
        const Vec2& anchor = _scale9Image->getAnchorPoint();
        // The whole image is placed at the node's anchor point, so that it lines up however the
        // node is anchored.
        _scale9Image->setPosition(Vec2(width * anchor.x, height * anchor.y));
    }
}

void Scale9Sprite::sortAllProtectedChildren()
{
    // The slices are re-placed only when the size, the anchor or the slices have changed since the
    // last visit.
    if (_positionsAreDirty) {
        adjustScale9ImagePosition();
        _positionsAreDirty = false;
    }
    if (_reorderProtectedChildDirty) {
        // The sort is stable, so slices with equal z keep their creation order, which begins with
        // the centre.
        std::stable_sort(_protectedChildren.begin(), _protectedChildren.end(),
                         [](Node* a, Node* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
        _reorderProtectedChildDirty = false;
    }
}

// --- node -------------------------------------------------------------------------------

void Scale9Sprite::setContentSize(const Size& size)
{
    Node::setContentSize(size);
    // Only a flag is set here. The slices move on the next visit, however many times the size
    // changes before then.
    _positionsAreDirty = true;
}

void Scale9Sprite::setAnchorPoint(const Vec2& anchorPoint)
{
    Node::setAnchorPoint(anchorPoint);
    // While nine-slice is on, the slices are anchored one by one during placement, so the image's
    // anchor is left alone.
    if (!_scale9Enabled && _scale9Image) {
        _scale9Image->setAnchorPoint(anchorPoint);
        _positionsAreDirty = true;
    }
}

void Scale9Sprite::onEnter()
{
    Node::onEnter();
    // Each slice receives the same lifecycle call right after the node, so the slices enter and
    // leave the scene together with it.
    forEachSlice([](Node* slice) { slice->onEnter(); });
}

void Scale9Sprite::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    forEachSlice([](Node* slice) { slice->onEnterTransitionDidFinish(); });
}

void Scale9Sprite::onExit()
{
    Node::onExit();
    forEachSlice([](Node* slice) { slice->onExit(); });
}

void Scale9Sprite::onExitTransitionDidStart()
{
    Node::onExitTransitionDidStart();
    forEachSlice([](Node* slice) { slice->onExitTransitionDidStart(); });
}

void Scale9Sprite::cleanup()
{
    Node::cleanup();
    forEachSlice([](Node* slice) { slice->cleanup(); });
}

void Scale9Sprite::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MatrixStackType::MODELVIEW);
    _director->loadMatrix(MatrixStackType::MODELVIEW, _modelViewTransform);

    sortAllChildren();
    sortAllProtectedChildren();

    // The pass first visits the children with negative z, then the slices with negative z (or the
    // whole image if its z is negative), then the node's own draw. Next come the remaining slices
    // or the whole image, then the remaining children. i and j mark where the second pass resumes.
    const ssize_t i = visitBelowZero(_children, renderer, _modelViewTransform, flags);
    ssize_t j = 0;
    const bool imageBelow = _scale9Image && _scale9Image->getLocalZOrder() < 0;
    if (_scale9Enabled) {
        j = visitBelowZero(_protectedChildren, renderer, _modelViewTransform, flags);
    } else if (imageBelow) {
        _scale9Image->visit(renderer, _modelViewTransform, flags);
    }

    if (isVisitableByVisitingCamera()) {
        draw(renderer, _modelViewTransform, flags);
    }

    if (_scale9Enabled) {
        visitFrom(_protectedChildren, j, renderer, _modelViewTransform, flags);
    } else if (_scale9Image && !imageBelow) {
        _scale9Image->visit(renderer, _modelViewTransform, flags);
    }
    visitFrom(_children, i, renderer, _modelViewTransform, flags);

    _director->popMatrix(MatrixStackType::MODELVIEW);
}

// --- colour and opacity -----------------------------------------------------------------

void Scale9Sprite::updateDisplayedOpacity(uint8_t parentOpacity)
{
    Node::updateDisplayedOpacity(parentOpacity);
    if (_scale9Image) {
        // The image and the slices receive the node's displayed opacity, so their look follows the
        // node's own opacity as well as its parent's.
        _scale9Image->updateDisplayedOpacity(_displayedOpacity);
    }
    forEachSlice([this](Node* slice) { slice->updateDisplayedOpacity(_displayedOpacity); });
}

void Scale9Sprite::updateDisplayedColor(const Color3B& parentColor)
{
    Node::updateDisplayedColor(parentColor);
    if (_scale9Image) {
        _scale9Image->updateDisplayedColor(_displayedColor);
    }
    forEachSlice([this](Node* slice) { slice->updateDisplayedColor(_displayedColor); });
}

void Scale9Sprite::disableCascadeOpacity()
{
    // After cascading is turned off, the displayed opacity is pushed to the image and the slices
    // once more, so they match the node again at once.
    Node::disableCascadeOpacity();
    // The image is this node's own: it keeps showing the node's opacity.
    if (_scale9Image) {
        _scale9Image->updateDisplayedOpacity(_displayedOpacity);
    }
    forEachSlice([this](Node* slice) { slice->updateDisplayedOpacity(_displayedOpacity); });
}

void Scale9Sprite::disableCascadeColor()
{
    Node::disableCascadeColor();
    // The image is this node's own: it keeps showing the node's colour.
    if (_scale9Image) {
        _scale9Image->updateDisplayedColor(_displayedColor);
    }
    forEachSlice([this](Node* slice) { slice->updateDisplayedColor(_displayedColor); });
}

} // namespace ui
} // namespace e2d
