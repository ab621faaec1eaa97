#pragma once
// SpriteFrame: one region of a texture with the trimming a sprite needs to
// place it: the region (in pixels, and in points), whether it is stored
// turned by 90 degrees, and the offset and size of the untrimmed image.
// Points are the pixel values divided by the director's content scale factor
// at initialisation. A frame holds its texture (retained) or only the name of
// its image file. Reference counted; main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"

#include <string>

namespace e2d {

class Texture2D;

class SpriteFrame : public Ref, public Clonable {
public:
    // Values in pixels; autoreleased. The texture may be null.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& originalSizeInPixels);
    // A frame that loads its image through the texture cache when asked for
    // its texture; autoreleased.
    static SpriteFrame* create(const std::string& textureFilename, const Rect& rectInPixels, bool rotated,
                               const Vec2& offsetInPixels, const Size& originalSizeInPixels);

    SpriteFrame() = default;
    ~SpriteFrame() override;

    // Retains the texture (when not null) and stores the values. True.
    bool initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                         const Size& originalSizeInPixels);
    bool initWithTextureFilename(const std::string& textureFilename, const Rect& rectInPixels, bool rotated,
                                 const Vec2& offsetInPixels, const Size& originalSizeInPixels);

    // A new frame with the same file name, pixel values and texture; autoreleased.
    SpriteFrame* clone() const override;

    // The held texture; else the file's texture from the director's texture
    // cache (neither stored nor retained here); else null.
    Texture2D* getTexture();
    void setTexture(Texture2D* texture);
    const std::string& getTextureFilename() const { return _textureFilename; }

    // Points.
    const Rect& getRect() const { return _rect; }
    const Vec2& getOffset() const { return _offset; }
    const Size& getOriginalSize() const { return _originalSize; }
    // Pixels.
    const Rect& getRectInPixels() const { return _rectInPixels; }
    const Vec2& getOffsetInPixels() const { return _offsetInPixels; }
    const Size& getOriginalSizeInPixels() const { return _originalSizeInPixels; }
    bool isRotated() const { return _rotated; }

private:
    void setPixelValues(const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                        const Size& originalSizeInPixels);

    Vec2 _offset;
    Size _originalSize;
    Rect _rectInPixels;
    bool _rotated = false;
    Rect _rect;
    Vec2 _offsetInPixels;
    Size _originalSizeInPixels;
    Texture2D* _texture = nullptr;
    std::string _textureFilename;
};

} // namespace e2d
