#pragma once
// Scale9Sprite: an image that resizes without stretching its border. Four
// cap insets cut the image into nine slices: the corners keep their size,
// the edges stretch along one axis and the centre along both. With nine-
// slice off the whole image is drawn unscaled, centred on the anchor.
//
// The slices are sprites cut from the source image's texture (images stored
// trimmed or rotated in a sprite sheet included: slices that fall wholly in
// trimmed-away space are not made). They are not children: the node draws
// them with its own transform and hands them its colour and opacity. They
// are cut once per image or inset change and only re-placed, lazily at the
// next visit, when the size or anchor changes.
//
// The node retains its source image and its slices. create() factories
// answer autoreleased sprites. Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vector.h"
#include "engine/scene/Node.h"
#include "engine/widgets/detail/Mirrored.h"

#include <string>

namespace e2d {

class Sprite;
class SpriteBatchNode;
class SpriteFrame;

namespace ui {

class Scale9Sprite : public detail::Mirrored<Node> {
public:
    // The program of the image: the normal one or the grey (disabled) one.
    enum class State {
        NORMAL = 0,
        GRAY,
    };

    // An empty nine-slice sprite.
    static Scale9Sprite* create();
    // The whole image of a file; an image that cannot be loaded leaves the
    // sprite empty.
    static Scale9Sprite* create(const std::string& fileName);
    // The named frame of the sprite-frame cache; null (logged) when the
    // cache has none.
    static Scale9Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);

    ~Scale9Sprite() override;

    // --- initialisers -------------------------------------------------------------------
    // A rect of zero means the whole texture, insets of zero thirds of the
    // image. The file and sprite forms answer true even when there is no
    // image to apply (the current image stays).
    bool init() override;
    virtual bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
    virtual bool initWithFile(const std::string& file, const Rect& rect);
    virtual bool initWithFile(const Rect& capInsets, const std::string& file);
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
    // False when the sprite-frame cache has no such frame.
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName, const Rect& capInsets);
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
    virtual bool initWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool initWithSprite(Sprite* sprite, const Rect& rect, const Rect& capInsets);
    // `offset` and `originalSize` describe a trimmed image (points).
    virtual bool initWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                const Size& originalSize, const Rect& capInsets);
    // The batch node's texture.
    virtual bool initWithBatchTexture(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                      const Rect& capInsets);
    virtual bool initWithBatchTexture(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets);

    // --- the image ----------------------------------------------------------------------
    // Takes `sprite`'s frame (or the sprite itself as the first image) and
    // cuts the slices; false when there is no image to cut.
    virtual bool applySprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool applySprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                             const Size& originalSize, const Rect& capInsets);
    // The frame's image with the insets.
    virtual void setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets = Rect::ZERO);
    // The whole source image.
    Sprite* getSprite() const { return _scale9Image; }
    // Size of the untrimmed image (points).
    const Size& getOriginalSize() const { return _originalSize; }

    // Insets as (left, top, centre width, centre height); re-cuts the slices
    // and keeps the content size.
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    // The insets as distances from the four edges.
    float getInsetLeft() const { return _insetLeft; }
    float getInsetTop() const { return _insetTop; }
    float getInsetRight() const { return _insetRight; }
    float getInsetBottom() const { return _insetBottom; }

    // The size to stretch to (the content size).
    void setPreferredSize(const Size& size);
    const Size& getPreferredSize() const { return _preferredSize; }

    // Off: the whole image, unscaled. Turning it on cuts the slices again.
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }

    // NORMAL or GRAY for the source image and (nine-slice on) the slices;
    // any other value changes nothing.
    void setState(State state);

    // --- mirroring and scale (Mirrored) ---------------------------------------------------
    // setFlippedX, setFlippedY keep the scale's sign in the node; the scale
    // getters and setters deal in the unmirrored value.

    // --- node ---------------------------------------------------------------------------
    // Marks the slices for re-placing.
    void setContentSize(const Size& size) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    void cleanup() override;
    // Children below zero, the slices (or the image) below zero, the node,
    // the rest of the slices (or the image), the rest of the children.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;

    // Sorts the slices and, when the size changed, places them again.
    virtual void sortAllProtectedChildren();

protected:
    Scale9Sprite();

    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

    // Drops every slice (exiting the running ones).
    void cleanupSlicedSprites();
    // Cuts the nine slices from the source image.
    void createSlicedSprites();
    // Places and scales the slices for the content size.
    void adjustScale9ImagePosition();
    // Calls `step` on each existing slice.
    template <class Step>
    void forEachSlice(Step step)
    {
        for (Node* slice : _protectedChildren) {
            step(slice);
        }
    }

    bool _spritesGenerated = false;
    Rect _spriteRect;
    bool _spriteFrameRotated = false;
    Rect _capInsetsInternal;
    bool _positionsAreDirty = true;

    Sprite* _scale9Image = nullptr;
    Sprite* _topLeftSprite = nullptr;
    Sprite* _topSprite = nullptr;
    Sprite* _topRightSprite = nullptr;
    Sprite* _leftSprite = nullptr;
    Sprite* _centerSprite = nullptr;
    Sprite* _rightSprite = nullptr;
    Sprite* _bottomLeftSprite = nullptr;
    Sprite* _bottomSprite = nullptr;
    Sprite* _bottomRightSprite = nullptr;

    bool _scale9Enabled = true;
    // The program the slices are cut with.
    State _state = State::NORMAL;

    Size _topLeftSize;
    Size _centerSize;
    Size _bottomRightSize;
    Vec2 _centerOffset;

    Size _originalSize;
    Vec2 _offset;

    Size _preferredSize;
    Rect _capInsets;
    float _insetLeft = 0.0f;
    float _insetTop = 0.0f;
    float _insetRight = 0.0f;
    float _insetBottom = 0.0f;

    // The existing slices, drawn in this order once sorted.
    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
};

} // namespace ui
} // namespace e2d
