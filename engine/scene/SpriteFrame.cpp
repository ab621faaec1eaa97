/*
 * Describes one region of a texture for sprites. The rect, offset and untrimmed size are stored
 * both in pixels and in points, the points being the pixels divided by the director's content
 * scale factor. The texture is either held (retained) or named by a file, which getTexture loads
 * through the texture cache on each call without keeping it. Both initialisers end in
 * setPixelValues, so the two sets of units always agree.
 */
#include "engine/scene/SpriteFrame.h"

#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"

namespace e2d {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                            const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    auto* frame = new SpriteFrame();
    // The initialisers shown always return true, so the result goes unchecked and a frame is
    // always answered.
    frame->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::create(const std::string& textureFilename, const Rect& rectInPixels, bool rotated,
                                 const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    auto* frame = new SpriteFrame();
    frame->initWithTextureFilename(textureFilename, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    frame->autorelease();
    return frame;
}

SpriteFrame::~SpriteFrame()
{
    E2D_SAFE_RELEASE(_texture);
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                  const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    // Retaining before releasing means re-initialising with the frame's own texture cannot drop it
    // to zero references.
    E2D_SAFE_RETAIN(texture);
    E2D_SAFE_RELEASE(_texture);
    _texture = texture;
    setPixelValues(rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& textureFilename, const Rect& rectInPixels,
                                          bool rotated, const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    // Dropping the held texture makes getTexture fall back to the filename.
    E2D_SAFE_RELEASE_NULL(_texture);
    _textureFilename = textureFilename;
    setPixelValues(rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    return true;
}

void SpriteFrame::setPixelValues(const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                                 const Size& originalSizeInPixels)
{
    // For example, with scale 2 a rect of (10, 20, 64, 32) pixels becomes (5, 10, 32, 16) points.
    const float scale = Director::getInstance()->getContentScaleFactor();
    _rectInPixels = rectInPixels;
    _rect = Rect(rectInPixels.origin.x / scale, rectInPixels.origin.y / scale, rectInPixels.size.width / scale,
                 rectInPixels.size.height / scale);
    _offsetInPixels = offsetInPixels;
    _offset = Vec2(offsetInPixels.x / scale, offsetInPixels.y / scale);
    _originalSizeInPixels = originalSizeInPixels;
    _originalSize = Size(originalSizeInPixels.width / scale, originalSizeInPixels.height / scale);
    _rotated = rotated;
}

SpriteFrame* SpriteFrame::clone() const
{
    auto* copy = new SpriteFrame();
    // The filename goes first, since that initialiser clears the texture; the texture is then put
    // back, so the copy shares it.
    copy->initWithTextureFilename(_textureFilename, _rectInPixels, _rotated, _offsetInPixels,
                                  _originalSizeInPixels);
    copy->setTexture(_texture);
    copy->autorelease();
    return copy;
}

Texture2D* SpriteFrame::getTexture()
{
    if (_texture) {
        return _texture;
    }
    if (!_textureFilename.empty()) {
        // The result is not stored in _texture, so each call goes through the cache.
        return Director::getInstance()->getTextureCache()->addImage(_textureFilename);
    }
    return nullptr;
}

void SpriteFrame::setTexture(Texture2D* texture)
{
    // The same pointer skips the retain and release pair.
    if (texture != _texture) {
        E2D_SAFE_RETAIN(texture);
        E2D_SAFE_RELEASE(_texture);
        _texture = texture;
    }
}

} // namespace e2d
