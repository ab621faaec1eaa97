/*
 * Builds and maintains one textured quad. Each creation helper funnels into
 * initWithTextureRectRotated, which resets state and then sets the texture, the rect and the batch
 * node in that order. A texture rect becomes vertex positions from the trimmed offset and texture
 * coordinates normalised to the texture's pixel size, both honouring rotation and flips. Outside a
 * batch the quad lives in node space and draw hands it to the renderer. Inside a SpriteBatchNode,
 * setters mark the sprite dirty and updateTransform writes batch-space corners into the shared
 * atlas at _atlasIndex, while the child operations keep atlas slots and reorder flags in step with
 * the node tree.
 */
#include "engine/scene/Sprite.h"

#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/Image.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureAtlas.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Animation.h"
#include "engine/scene/AnimationCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <utility>

namespace e2d {

// Key under which whiteTexture caches the texture it generates.
const char* const Sprite::WHITE_TEXTURE_KEY = "/ge_2x2_white_image";

namespace {

// Side of the generated texture in pixels; at 4 bytes per pixel that is 2*2*4 = 16 bytes.
constexpr int kWhiteTextureSide = 2;
constexpr const char* kSpriteProgram = "ShaderPositionTextureColor_noMVP";

float contentScaleFactor()
{
    return Director::getInstance()->getContentScaleFactor();
}

// Multiplies origin and size alike: rect (10,20,30,40) at factor 2 becomes (20,40,60,80), turning
// points into pixels.
Rect scaled(const Rect& rect, float factor)
{
    return Rect(rect.origin.x * factor, rect.origin.y * factor, rect.size.width * factor,
                rect.size.height * factor);
}

TextureCache* textureCache()
{
    return Director::getInstance()->getTextureCache();
}

// A rect over the whole texture, in points.
Rect wholeTexture(const Texture2D* texture)
{
    return Rect(Vec2::ZERO, texture->getContentSize());
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

Sprite::Sprite() = default;

Sprite::~Sprite()
{
    E2D_SAFE_RELEASE(_spriteFrame);
    E2D_SAFE_RELEASE(_texture);
}

Sprite* Sprite::create()
{
    return initAndAutorelease(new Sprite());
}

Sprite* Sprite::create(const std::string& filename)
{
    auto* sprite = new Sprite();
    return detail::autoreleaseIf(sprite, sprite->initWithFile(filename));
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect)
{
    auto* sprite = new Sprite();
    return detail::autoreleaseIf(sprite, sprite->initWithFileAndRect(filename, rect));
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    auto* sprite = new Sprite();
    return detail::autoreleaseIf(sprite, sprite->initWithTexture(texture));
}

Sprite* Sprite::createWithTextureRect(Texture2D* texture, const Rect& rect, bool rotated)
{
    auto* sprite = new Sprite();
    return detail::autoreleaseIf(sprite, sprite->initWithTextureRectRotated(texture, rect, rotated));
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame)
{
    auto* sprite = new Sprite();
    return detail::autoreleaseIf(sprite, sprite->initWithSpriteFrame(spriteFrame));
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& spriteFrameName)
{
    auto* sprite = new Sprite();
    return detail::autoreleaseIf(sprite, sprite->initWithSpriteFrameName(spriteFrameName));
}

bool Sprite::init()
{
    // setTexture swaps a null texture for the white texture, so a plain Sprite gets a white quad
    // of zero size.
    return initWithTextureAndRect(nullptr, Rect::ZERO);
}

bool Sprite::initWithTexture(Texture2D* texture)
{
    if (!texture) {
        log("Sprite::initWithTexture: null texture");
        return false;
    }
    return initWithTextureAndRect(texture, wholeTexture(texture));
}

bool Sprite::initWithTextureAndRect(Texture2D* texture, const Rect& rect)
{
    return initWithTextureRectRotated(texture, rect, false);
}

bool Sprite::initWithFile(const std::string& filename)
{
    // An empty name skips the cache and fails just like an image that will not load.
    Texture2D* texture = filename.empty() ? nullptr : textureCache()->addImage(filename);
    if (!texture) {
        log("Sprite: image '%s' could not be loaded", filename.c_str());
        return false;
    }
    return initWithTextureAndRect(texture, wholeTexture(texture));
}

bool Sprite::initWithFileAndRect(const std::string& filename, const Rect& rect)
{
    Texture2D* texture = filename.empty() ? nullptr : textureCache()->addImage(filename);
    if (!texture) {
        log("Sprite: image '%s' could not be loaded", filename.c_str());
        return false;
    }
    // The rect is used as given, in points, with no check against the texture's size.
    return initWithTextureAndRect(texture, rect);
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    if (!frame) {
        log("Sprite: no sprite frame named '%s'", spriteFrameName.c_str());
        return false;
    }
    return initWithSpriteFrame(frame);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame)
{
    if (!spriteFrame) {
        log("Sprite::initWithSpriteFrame: null frame");
        return false;
    }
    // This init sets only the rect; setSpriteFrame then adds the frame's offset, rotation and
    // original size. The frame is applied even when init failed, and init's result is what is
    // returned.
    bool result = initWithTextureAndRect(spriteFrame->getTexture(), spriteFrame->getRect());
    setSpriteFrame(spriteFrame);
    return result;
}

bool Sprite::initWithTextureRectRotated(Texture2D* texture, const Rect& rect, bool rotated)
{
    bool result = false;
    if (Node::init()) {
        _batchNode = nullptr;
        _quadRecursiveDirty = false;
        setDirty(false);

        _opacityModifyRGB = true;
        // Premultiplied alpha is only the starting blend; updateBlendFunc replaces it when
        // setTexture changes the texture.
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        _flippedX = _flippedY = false;

        Node::setAnchorPoint(Vec2(0.5f, 0.5f));

        _offsetPosition = Vec2::ZERO;
        _quad = VertexQuad{};
        // Every corner starts white so the texture shows unmodified until a colour is applied.
        _quad.tl.color = _quad.bl.color = _quad.tr.color = _quad.br.color = Color4B::WHITE;

        setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(kSpriteProgram));
        // The texture is set before the rect because setTextureCoords divides by the texture's
        // pixel size.
        setTexture(texture);
        // rect.size also serves as the untrimmed content size.
        setTextureRect(rect, rotated, rect.size);
        // setBatchNode(nullptr) resets the atlas fields and writes the node-space quad positions.
        setBatchNode(nullptr);
        result = true;
    }
    // These are set after the block, so the sprite is marked dirty whether or not init succeeded.
    _quadRecursiveDirty = true;
    setDirty(true);
    return result;
}

std::string Sprite::getDescription() const
{
    // A batched sprite reports the atlas texture; 0 stands for no texture.
    const Texture2D* texture = _batchNode ? _textureAtlas->getTexture() : _texture;
    return StringUtils::format("<Sprite | Tag = %d, TextureID = %d>", _tag,
                               texture ? static_cast<int>(texture->getName()) : 0);
}

// ---------------------------------------------------------------------------
// Texture

Texture2D* Sprite::whiteTexture()
{
    TextureCache* cache = textureCache();
    if (!cache) {
        return nullptr;
    }
    // Built once; later calls find it in the cache by key.
    Texture2D* texture = cache->getTextureForKey(WHITE_TEXTURE_KEY);
    if (!texture) {
        unsigned char pixels[kWhiteTextureSide * kWhiteTextureSide * 4];
        // Every byte is set to 0xFF, the maximum of each 8-bit channel.
        std::fill(std::begin(pixels), std::end(pixels), 0xFF);
        auto* image = new Image();
        if (image->initWithRawData(pixels, sizeof(pixels), kWhiteTextureSide, kWhiteTextureSide, 8, false)) {
            texture = cache->addImage(image, WHITE_TEXTURE_KEY);
        }
        // Released on both paths, whether or not the image initialised.
        image->release();
    }
    return texture;
}

void Sprite::setTexture(Texture2D* texture)
{
    if (!texture) {
        texture = whiteTexture();
    }
    // In batch mode _texture is left unchanged; setTextureCoords reads the atlas texture instead.
    // Retaining before releasing keeps the order safe.
    if (!_batchNode && _texture != texture) {
        E2D_SAFE_RETAIN(texture);
        E2D_SAFE_RELEASE(_texture);
        _texture = texture;
        updateBlendFunc();
    }
}

void Sprite::setTexture(const std::string& filename)
{
    // A failed load still carries on: setTexture falls back to the white texture and the rect gets
    // zero size.
    Texture2D* texture = filename.empty() ? nullptr : textureCache()->addImage(filename);
    if (!texture) {
        log("Sprite::setTexture: image '%s' could not be loaded", filename.c_str());
    }
    setTexture(texture);
    setTextureRect(texture ? wholeTexture(texture) : Rect::ZERO);
}

void Sprite::updateBlendFunc()
{
    // Both the blend function and the opacity-to-RGB flag follow whether the texture is
    // premultiplied.
    const bool premultiplied = isPremultiplied(_texture);
    _blendFunc = blendFuncFor(premultiplied);
    setOpacityModifyRGB(premultiplied);
}

// ---------------------------------------------------------------------------
// Rects and texture coordinates

void Sprite::setTextureRect(const Rect& rect)
{
    setTextureRect(rect, false, rect.size);
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize)
{
    _rectRotated = rotated;
    // Content size is the untrimmed size, so the anchor and bounds cover the whole original image,
    // not just the trimmed rect.
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);

    // The trimmed quad sits at the frame's offset from the untrimmed centre,
    // mirrored with the flips.
    Vec2 relativeOffset = _unflippedOffsetPositionFromCenter;
    if (_flippedX) {
        relativeOffset.x = -relativeOffset.x;
    }
    if (_flippedY) {
        relativeOffset.y = -relativeOffset.y;
    }
    // Example: untrimmed 100x80, trimmed rect 60x40 and offset (5,-3) give (5+20, -3+20) =
    // (25,17); with flippedX it becomes (-5+20, 17) = (15,17).
    _offsetPosition.x = relativeOffset.x + (_contentSize.width - _rect.size.width) / 2;
    _offsetPosition.y = relativeOffset.y + (_contentSize.height - _rect.size.height) / 2;

    if (_batchNode) {
        // The batch node writes the quad at its next draw.
        setDirty(true);
    } else {
        // Outside a batch the quad is in node space and is written at once.
        setQuadPositionsInNodeSpace();
    }
}

void Sprite::setVertexRect(const Rect& rect)
{
    _rect = rect;
}

void Sprite::setQuadPositionsInNodeSpace()
{
    // Corners run from the offset out by the rect size: offset (25,17) with a 60x40 rect puts bl
    // at (25,17) and tr at (85,57).
    const float x1 = _offsetPosition.x;
    const float y1 = _offsetPosition.y;
    const float x2 = x1 + _rect.size.width;
    const float y2 = y1 + _rect.size.height;
    _quad.bl.position = Vec3(x1, y1, 0);
    _quad.br.position = Vec3(x2, y1, 0);
    _quad.tl.position = Vec3(x1, y2, 0);
    _quad.tr.position = Vec3(x2, y2, 0);
}

void Sprite::setTextureCoords(const Rect& rectInPoints)
{
    // The rect arrives in points, but texture coordinates need pixels, so it is scaled by the
    // content scale factor first.
    const Rect rect = scaled(rectInPoints, contentScaleFactor());
    const Texture2D* texture = _batchNode ? _textureAtlas->getTexture() : _texture;
    // Without a texture the previous coordinates are kept.
    if (!texture) {
        return;
    }
    // A padded texture's extra pixels count: coordinates run over the whole texture.
    const auto atlasWidth = static_cast<float>(texture->getPixelsWide());
    const auto atlasHeight = static_cast<float>(texture->getPixelsHigh());

    if (_rectRotated) {
        // Stored turned by 90 degrees: the rect's width runs down the texture.
        float left = rect.origin.x / atlasWidth;
        // The rect's height runs across because the stored image is turned: a 30x50 rect at x 10
        // in a 256-wide texture spans 10/256 to 60/256.
        float right = (rect.origin.x + rect.size.height) / atlasWidth;
        float top = rect.origin.y / atlasHeight;
        float bottom = (rect.origin.y + rect.size.width) / atlasHeight;
        // Each flip swaps the other axis than in the unrotated case, since the image's x runs
        // along the texture's y.
        if (_flippedX) {
            std::swap(top, bottom);
        }
        if (_flippedY) {
            std::swap(left, right);
        }
        _quad.bl.texCoord = Tex2F(left, top);
        _quad.br.texCoord = Tex2F(left, bottom);
        _quad.tl.texCoord = Tex2F(right, top);
        _quad.tr.texCoord = Tex2F(right, bottom);
    } else {
        // Example: rect (64,0,32,32) in a 128x128 texture gives left 0.5, right 0.75, top 0 and
        // bottom 0.25.
        float left = rect.origin.x / atlasWidth;
        float right = (rect.origin.x + rect.size.width) / atlasWidth;
        float top = rect.origin.y / atlasHeight;
        float bottom = (rect.origin.y + rect.size.height) / atlasHeight;
        if (_flippedX) {
            std::swap(left, right);
        }
        if (_flippedY) {
            std::swap(top, bottom);
        }
        // The quad's bottom corners sample the larger v, because the rect's y grows down the
        // texture.
        _quad.bl.texCoord = Tex2F(left, bottom);
        _quad.br.texCoord = Tex2F(right, bottom);
        _quad.tl.texCoord = Tex2F(left, top);
        _quad.tr.texCoord = Tex2F(right, top);
    }
}

void Sprite::setFlippedX(bool flippedX)
{
    if (_flippedX != flippedX) {
        _flippedX = flippedX;
        // Reapplies the current rect so both the offset and the texture coordinates pick up the
        // flip.
        setTextureRect(_rect, _rectRotated, _contentSize);
    }
}

void Sprite::setFlippedY(bool flippedY)
{
    if (_flippedY != flippedY) {
        _flippedY = flippedY;
        setTextureRect(_rect, _rectRotated, _contentSize);
    }
}

// ---------------------------------------------------------------------------
// Frames

void Sprite::setSpriteFrameByName(const std::string& spriteFrameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    if (!frame) {
        log("Sprite::setSpriteFrameByName: no sprite frame named '%s'", spriteFrameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

void Sprite::setSpriteFrame(SpriteFrame* newFrame)
{
    if (!newFrame) {
        log("Sprite::setSpriteFrame: null frame ignored");
        return;
    }
    // The new frame is retained before the old one is released; passing the same frame again keeps
    // its single reference.
    if (_spriteFrame != newFrame) {
        newFrame->retain();
        E2D_SAFE_RELEASE(_spriteFrame);
        _spriteFrame = newFrame;
    }
    // Offset, texture, rotation and rect are reapplied even when the frame is unchanged.
    _unflippedOffsetPositionFromCenter = newFrame->getOffset();

    Texture2D* texture = newFrame->getTexture();
    if (texture != _texture) {
        setTexture(texture);
    }
    _rectRotated = newFrame->isRotated();
    setTextureRect(newFrame->getRect(), _rectRotated, newFrame->getOriginalSize());
}

SpriteFrame* Sprite::getSpriteFrame() const
{
    const float factor = contentScaleFactor();
    // Builds a new frame from the current state, scaling points back to pixels, rather than
    // returning the stored _spriteFrame.
    return SpriteFrame::createWithTexture(_texture, scaled(_rect, factor), _rectRotated,
                                          _unflippedOffsetPositionFromCenter * factor, _contentSize * factor);
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const
{
    if (!frame) {
        return false;
    }
    const Texture2D* texture = frame->getTexture();
    const GLuint frameName = texture ? texture->getName() : 0;
    const GLuint ownName = _texture ? _texture->getName() : 0;
    // Compares rect, texture name and unflipped offset, but not rotation or original size; two
    // missing textures both count as 0 and match.
    return frame->getRect().equals(_rect) && frameName == ownName
           && frame->getOffset().equals(_unflippedOffsetPositionFromCenter);
}

void Sprite::setDisplayFrameWithAnimationName(const std::string& animationName, ssize_t frameIndex)
{
    Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (!animation) {
        log("Sprite::setDisplayFrameWithAnimationName: no animation named '%s'", animationName.c_str());
        return;
    }
    const Vector<AnimationFrame*>& frames = animation->getFrames();
    // Negative and past-the-end indices are both rejected with a log message.
    if (frameIndex < 0 || frameIndex >= frames.size()) {
        log("Sprite::setDisplayFrameWithAnimationName: animation '%s' has no frame %ld", animationName.c_str(),
            static_cast<long>(frameIndex));
        return;
    }
    setSpriteFrame(frames.at(frameIndex)->getSpriteFrame());
}

// ---------------------------------------------------------------------------
// Colour

void Sprite::updateColor()
{
    // Example: colour (200,100,50) at opacity 128 with opacityModifyRGB gives alpha 0.502 and,
    // after truncation, (100,50,25).
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_opacityModifyRGB) {
        const float alpha = _displayedOpacity / 255.0f;
        color.r = static_cast<uint8_t>(color.r * alpha);
        color.g = static_cast<uint8_t>(color.g * alpha);
        color.b = static_cast<uint8_t>(color.b * alpha);
    }
    _quad.bl.color = _quad.br.color = _quad.tl.color = _quad.tr.color = color;

    if (_batchNode) {
        // A batched sprite's colour goes to the atlas at once, without a
        // transform update.
        if (_atlasIndex == -1) {
            setDirty(true);
        } else {
            _textureAtlas->updateQuad(&_quad, _atlasIndex);
        }
    }
}

void Sprite::setOpacityModifyRGB(bool modify)
{
    // Recolours only on a real change.
    if (_opacityModifyRGB != modify) {
        _opacityModifyRGB = modify;
        updateColor();
    }
}

// ---------------------------------------------------------------------------
// Batch mode

void Sprite::setBatchNode(SpriteBatchNode* spriteBatchNode)
{
    _batchNode = spriteBatchNode;
    // Leaving a batch: no atlas slot is held, and the quad goes back to node-space positions.
    if (!_batchNode) {
        _atlasIndex = -1;
        _textureAtlas = nullptr;
        _quadRecursiveDirty = false;
        setDirty(false);
        setQuadPositionsInNodeSpace();
    } else {
        // Joining a batch: the batch transform stays identity until updateTransform computes it.
        _transformToBatch = Mat4::IDENTITY;
        _textureAtlas = _batchNode->getTextureAtlas();
    }
}

void Sprite::updateTransform()
{
    // A clean sprite only runs the base call.
    if (isDirty()) {
        // Within a batch every parent is the batch node or a sprite.
        const bool parentIsBatch = !_parent || _parent == _batchNode;
        // The static_cast depends on that rule.
        const Sprite* parentSprite = parentIsBatch ? nullptr : static_cast<const Sprite*>(_parent);

        // A hidden parent sprite hides its children through _shouldBeHidden, which relies on the
        // parent having updated first.
        if (!_visible || (parentSprite && parentSprite->_shouldBeHidden)) {
            // Hidden: the quad keeps its atlas slot but covers nothing.
            _quad.bl.position = _quad.br.position = _quad.tl.position = _quad.tr.position = Vec3::ZERO;
            _shouldBeHidden = true;
        } else {
            _shouldBeHidden = false;
            if (parentIsBatch) {
                _transformToBatch = getNodeToParentTransform();
            } else {
                // Transforms chain parent first: the parent's batch transform times this node's
                // local transform.
                _transformToBatch = parentSprite->_transformToBatch * getNodeToParentTransform();
            }

            // Only the 2D part of the matrix moves the corners.
            const float* m = _transformToBatch.m;
            const float x1 = _offsetPosition.x;
            const float y1 = _offsetPosition.y;
            const float x2 = x1 + _rect.size.width;
            const float y2 = y1 + _rect.size.height;
            auto corner = [m, this](float x, float y) {
                // Each corner is x*(m0,m1) + y*(m4,m5) + (m12,m13); a pure translation by (10,5)
                // maps (0,0) to (10,5). z comes from _positionZ.
                return Vec3(x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13], _positionZ);
            };
            _quad.bl.position = corner(x1, y1);
            _quad.br.position = corner(x2, y1);
            _quad.tr.position = corner(x2, y2);
            _quad.tl.position = corner(x1, y2);
        }

        if (_textureAtlas) {
            // Written even when hidden, so the slot draws nothing.
            _textureAtlas->updateQuad(&_quad, _atlasIndex);
        }
        _quadRecursiveDirty = false;
        setDirty(false);
    }
    Node::updateTransform();
}

void Sprite::markQuadsDirty()
{
    _quadRecursiveDirty = true;
    setDirty(true);
    // Only when children exist is the recursive pass made, and it marks every Sprite child dirty.
    if (!_children.empty()) {
        setDirtyRecursively(true);
    }
}

void Sprite::setDirtyRecursively(bool value)
{
    _quadRecursiveDirty = value;
    setDirty(value);
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            // Children are always set true, whatever value this node received.
            sprite->setDirtyRecursively(true);
        }
    }
}

void Sprite::setReorderChildDirtyRecursively()
{
    // Stops early once set, so a chain already marked is not walked again.
    if (_reorderChildDirty) {
        return;
    }
    _reorderChildDirty = true;
    // Walks up to the batch node, not including it; each sprite ancestor marks itself and walks
    // its own ancestors, stopping at any already marked.
    for (Node* node = _parent; node && node != _batchNode; node = node->getParent()) {
        if (auto* sprite = dynamic_cast<Sprite*>(node)) {
            sprite->setReorderChildDirtyRecursively();
        }
    }
}

// ---------------------------------------------------------------------------
// Transform setters

void Sprite::setPosition(float x, float y)
{
    // Every setter in this group makes the base change first, then calls markTransformChanged.
    Node::setPosition(x, y);
    markTransformChanged();
}

void Sprite::setPositionZ(float positionZ)
{
    Node::setPositionZ(positionZ);
    markTransformChanged();
}

void Sprite::setRotation(float rotation)
{
    Node::setRotation(rotation);
    markTransformChanged();
}

void Sprite::setRotationSkewX(float rotationX)
{
    Node::setRotationSkewX(rotationX);
    markTransformChanged();
}

void Sprite::setRotationSkewY(float rotationY)
{
    Node::setRotationSkewY(rotationY);
    markTransformChanged();
}

void Sprite::setSkewX(float skewX)
{
    Node::setSkewX(skewX);
    markTransformChanged();
}

void Sprite::setSkewY(float skewY)
{
    Node::setSkewY(skewY);
    markTransformChanged();
}

void Sprite::setScaleX(float scaleX)
{
    Node::setScaleX(scaleX);
    markTransformChanged();
}

void Sprite::setScaleY(float scaleY)
{
    Node::setScaleY(scaleY);
    markTransformChanged();
}

void Sprite::setScale(float scale)
{
    Node::setScale(scale);
    markTransformChanged();
}

void Sprite::setScale(float scaleX, float scaleY)
{
    Node::setScale(scaleX, scaleY);
    markTransformChanged();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint)
{
    Node::setAnchorPoint(anchorPoint);
    markTransformChanged();
}

void Sprite::setVisible(bool visible)
{
    Node::setVisible(visible);
    // Visibility counts as a transform change because updateTransform zeroes a hidden batched
    // sprite's quad.
    markTransformChanged();
}

// ---------------------------------------------------------------------------
// Children

bool Sprite::appendToBatch(Node* child)
{
    // Both checks must pass before the batch is touched; on refusal the add does nothing.
    if (!canAdopt(child, "addChild") || !_batchNode->acceptsSubtree(child, "Sprite::addChild")) {
        return false;
    }
    // The cast depends on acceptsSubtree having accepted the child.
    _batchNode->appendChild(static_cast<Sprite*>(child));
    if (!_reorderChildDirty) {
        setReorderChildDirtyRecursively();
    }
    return true;
}

void Sprite::addChild(Node* child, int localZOrder, int tag)
{
    // Outside a batch, the plain Node add runs directly.
    if (!_batchNode || appendToBatch(child)) {
        Node::addChild(child, localZOrder, tag);
    }
}

void Sprite::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (!_batchNode || appendToBatch(child)) {
        Node::addChild(child, localZOrder, name);
    }
}

void Sprite::removeChild(Node* child, bool cleanup)
{
    // Only a child of this sprite gives up its quad.
    if (_batchNode && child && child->getParent() == this) {
        _batchNode->removeSpriteFromAtlas(static_cast<Sprite*>(child));
    }
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup)
{
    // Only Sprite children hold atlas quads; other children are skipped. Atlas removal comes
    // before the node removal.
    if (_batchNode) {
        for (Node* child : _children) {
            if (auto* sprite = dynamic_cast<Sprite*>(child)) {
                _batchNode->removeSpriteFromAtlas(sprite);
            }
        }
    }
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Sprite::reorderChild(Node* child, int localZOrder)
{
    // Marks the chain and asks the batch to reorder only on the first change since the last sort.
    if (_batchNode && !_reorderChildDirty) {
        setReorderChildDirtyRecursively();
        _batchNode->reorderBatch(true);
    }
    Node::reorderChild(child, localZOrder);
}

void Sprite::sortAllChildren()
{
    if (!_reorderChildDirty) {
        return;
    }
    // In batch mode each child sorts its own children now, so the whole subtree is in order for
    // the atlas.
    sortNodes(_children);
    if (_batchNode) {
        for (Node* child : _children) {
            child->sortAllChildren();
        }
    }
    _reorderChildDirty = false;
}

// ---------------------------------------------------------------------------
// Drawing

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // The visibility test runs again only when the transform changed.
    if (flags & FLAGS_TRANSFORM_DIRTY) {
        // _insideBounds keeps the last result between frames.
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    }
    if (!_insideBounds || !_glProgramState) {
        return;
    }
    // The quad joins the run of quads filed before it; only when it cannot
    // is the sprite's own command filled in and filed.
    const GLuint texture = _texture ? _texture->getName() : 0;
    _quadCommand.setMaterial(texture, _glProgramState, _blendFunc);
    if (!renderer->addStagedQuads(_quadCommand, _globalZOrder, transform, &_quad, 1, flags)) {
        _quadCommand.init(_globalZOrder, texture, _glProgramState, _blendFunc, &_quad, 1, transform, flags);
        renderer->addStagedCommand(&_quadCommand);
    }
}

} // namespace e2d
