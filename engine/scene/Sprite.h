#pragma once
// Sprite: the node that shows one rectangular region of a texture as a quad.
// Alone, it queues one quad command per frame with its quad in node space
// (the renderer batches neighbouring quads of one material). Batched -- a
// descendant of a SpriteBatchNode -- it queues nothing: whenever it is dirty
// it writes its quad, already transformed into the batch node's space, into
// the batch node's texture atlas.
//
// The texture rect is in points: its origin is in the texture, its size is
// the quad's size on screen. A frame from a sprite sheet may be trimmed (the
// quad is offset inside the untrimmed content size) and stored turned by 90
// degrees in the texture. Flipping changes the texture coordinates and the
// offset, never the node's scale.
//
// A sprite without a texture shows a shared 2 x 2 white texture. create()
// factories answer autoreleased sprites, or null when the texture, file or
// frame cannot be had. Only sprites may be children of a batched sprite.
// Main thread only.

#include "engine/core/Geometry.h"
#include "engine/render/QuadCommand.h"
#include "engine/render/QuadVertex.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

#include <sys/types.h>

#include <string>

namespace e2d {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

class Sprite : public Node, public TextureProtocol {
public:
    // The texture cache key of the texture that stands in for "no texture".
    static const char* const WHITE_TEXTURE_KEY; // "/ge_2x2_white_image"

    // An empty sprite: the white texture, zero size.
    static Sprite* create();
    // The whole image of a file, through the director's texture cache.
    static Sprite* create(const std::string& filename);
    // A rect (points) of an image file.
    static Sprite* create(const std::string& filename, const Rect& rect);
    // The whole texture; null for a null texture.
    static Sprite* createWithTexture(Texture2D* texture);
    // A rect (points) of a texture, optionally stored rotated.
    static Sprite* createWithTextureRect(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    // The named frame of the sprite-frame cache; null when it has none.
    static Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);

    ~Sprite() override;

    // "<Sprite | Tag = %d, TextureID = %d>"
    std::string getDescription() const override;

    // --- batch mode -----------------------------------------------------------------
    virtual SpriteBatchNode* getBatchNode() const { return _batchNode; }
    // Joins (non-null) or leaves (null) a batch node. The batch node sets
    // the atlas index; leaving rebuilds the quad in node space.
    virtual void setBatchNode(SpriteBatchNode* spriteBatchNode);

    // --- texture ----------------------------------------------------------------------
    // The file's texture with a rect over all of it; the white texture with a
    // zero rect when the file cannot be loaded.
    virtual void setTexture(const std::string& filename);
    // Null stands for the white texture. A batched sprite keeps its texture.
    void setTexture(Texture2D* texture) override;
    Texture2D* getTexture() const override { return _texture; }

    // --- rects (points) ---------------------------------------------------------------
    virtual void setTextureRect(const Rect& rect);
    // `untrimmedSize` becomes the content size; the quad sits inside it at
    // the frame's offset.
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setVertexRect(const Rect& rect);

    // --- frames -----------------------------------------------------------------------
    // An unknown name changes nothing.
    virtual void setSpriteFrameByName(const std::string& spriteFrameName);
    // Retains the frame and shows it (texture, rect, rotation, offset).
    virtual void setSpriteFrame(SpriteFrame* newFrame);
    virtual void setDisplayFrame(SpriteFrame* newFrame) { setSpriteFrame(newFrame); }
    // Whether the sprite shows that frame's rect, texture and offset.
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // A new frame (autoreleased, values in pixels) of what the sprite shows.
    virtual SpriteFrame* getSpriteFrame() const;
    virtual SpriteFrame* getDisplayFrame() const { return getSpriteFrame(); }
    virtual SpriteFrame* displayFrame() const { return getSpriteFrame(); }
    // Shows frame `frameIndex` of the named animation of the animation
    // cache; an unknown name or index changes nothing.
    virtual void setDisplayFrameWithAnimationName(const std::string& animationName, ssize_t frameIndex);

    // --- batched state ----------------------------------------------------------------
    // The quad must be written to the atlas at the next updateTransform.
    virtual bool isDirty() const { return _quadDirty; }
    virtual void setDirty(bool dirty) { _quadDirty = dirty; }

    // --- blend ------------------------------------------------------------------------
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // --- initialisers -----------------------------------------------------------------
    bool init() override;
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTextureAndRect(Texture2D* texture, const Rect& rect);
    virtual bool initWithTextureRectRotated(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFileAndRect(const std::string& filename, const Rect& rect);

    // Texture coordinates of a rect in points, for the flips and rotation.
    virtual void setTextureCoords(const Rect& rect);
    // Blending and opacity-modify-RGB from the texture's premultiplied alpha.
    virtual void updateBlendFunc();
    // Marks this sprite and its sprite ancestors up to the batch node for sorting.
    virtual void setReorderChildDirtyRecursively();
    // Marks this sprite and every sprite below it for a quad update.
    virtual void setDirtyRecursively(bool value);

    // --- Node -------------------------------------------------------------------------
    // Each transform setter also marks the quad for an update (setPosition
    // of a Vec2 reaches the (x, y) form).
    using Node::setPosition;
    void setPosition(float x, float y) override;
    void setPositionZ(float positionZ) override;
    void setRotation(float rotation) override;
    void setRotationSkewX(float rotationX) override;
    void setRotationSkewY(float rotationY) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setScale(float scaleX, float scaleY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setVisible(bool visible) override;
    void setIgnoreAnchorPointForPosition(bool value) override { Node::setIgnoreAnchorPointForPosition(value); }

    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;

    // Alone: queues the quad command when the quad can be on screen.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // Batched: writes the quad into the atlas when dirty, then updates the children.
    void updateTransform() override;

    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

    // --- plain accessors --------------------------------------------------------------
    void setFlippedX(bool flippedX);
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flippedY);
    bool isFlippedY() const { return _flippedY; }
    // Points.
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    const VertexQuad& getQuad() const { return _quad; }
    // -1 while not batched.
    ssize_t getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(ssize_t atlasIndex) { _atlasIndex = atlasIndex; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas) { _textureAtlas = textureAtlas; }
    const Mat4& getTransformToBatch() const { return _transformToBatch; }

protected:
    Sprite();

    void updateColor() override;

    // Rebuilds the quad's corner positions in node space from the offset and rect.
    void setQuadPositionsInNodeSpace();
    // After a transform setter: marks this sprite (and its children) for a
    // quad update, once until the next update.
    void markTransformChanged()
    {
        if (!_quadRecursiveDirty) {
            markQuadsDirty();
        }
    }
    // The marking itself, when the sprite is not marked yet.
    void markQuadsDirty();
    // The shared white texture, made and cached on first use.
    static Texture2D* whiteTexture();
    // Batched: gives the child's subtree quads in the batch; false (logged)
    // when the child cannot be adopted or is not made of sprites.
    bool appendToBatch(Node* child);

    // What every frame reads or writes comes first and together (the
    // transform setters, the visit, the render pass): a frame of many sprites
    // then waits for fewer cache lines per sprite.
    bool _insideBounds = true;
    bool _shouldBeHidden = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Texture2D* _texture = nullptr; // retained
    VertexQuad _quad{};
    // Its material is read every frame; what follows it in the command only
    // when the sprite's quad is filed as a command of its own.
    QuadCommand _quadCommand;

    TextureAtlas* _textureAtlas = nullptr; // the batch node's, while batched
    ssize_t _atlasIndex = -1;
    SpriteBatchNode* _batchNode = nullptr;
    Mat4 _transformToBatch;
    SpriteFrame* _spriteFrame = nullptr; // retained
    Rect _rect;
    bool _rectRotated = false;
    Vec2 _offsetPosition;
    Vec2 _unflippedOffsetPositionFromCenter;
    bool _opacityModifyRGB = false;
    bool _flippedX = false;
    bool _flippedY = false;
};

} // namespace e2d
