#pragma once
// Texture2D: owns one GL texture. It uploads pixels (or compressed blocks)
// with their mipmap levels, converts uncompressed pixels between the engine's
// pixel formats on the way, makes textures of system-font text, and switches
// the filtering. The pixel formats and their table live in
// engine/platform/PixelFormat.h; the process-wide default format that images
// are converted to lives here.
//
// Textures are reference counted; the texture cache makes most of them.
// Sizes are in pixels unless a name says points. Main thread only (the GL
// context); the texture loader thread never touches textures.

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/platform/PixelFormat.h"

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <string>

namespace e2d {

class GLProgram;
class Image;
struct FontDefinition;
struct MipmapInfo;

class Texture2D : public Ref {
public:
    using PixelFormat = e2d::PixelFormat;
    using PixelFormatInfo = e2d::PixelFormatInfo;
    using PixelFormatInfoMap = e2d::PixelFormatInfoMap;

    Texture2D();
    // Releases the program and deletes the GL texture (through the GL state cache).
    ~Texture2D() override;

    // "<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>"
    virtual std::string getDescription() const;

    // Uploads `mipmapsNum` levels, the first pixelsWide x pixelsHigh and each
    // next one half the size (never below 1). Replaces any GL texture held.
    // Uncompressed levels must hold their whole width x height pixels. False
    // for no levels, a format without a table row, a compressed format the
    // device cannot take, a level too short, or a GL error (logged; the
    // texture then keeps the levels uploaded so far).
    bool initWithMipmaps(const MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide,
                         int pixelsHigh);
    // One level. Null data makes a texture of undefined pixels (a render target).
    // The content size is not used: it follows from the pixel size.
    bool initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    // Replaces a rectangle of level 0 with pixels in the texture's format;
    // false when there is no texture.
    bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);

    // initWithImage(image, getDefaultAlphaPixelFormat()).
    bool initWithImage(Image* image);
    // Uploads an image, converting single-level uncompressed pixels to
    // `format` (AUTO or NONE keep the image's own). Images with several levels
    // and compressed images are uploaded as they are and are not
    // premultiplied. False for a null image, a side above the maximum texture
    // size, or a failed upload.
    bool initWithImage(Image* image, PixelFormat format);
    // A texture of `text` drawn with the system's fonts (Device). Font size,
    // box and stroke are taken in points and scaled by the content scale
    // factor; no shadow is drawn. False for a null or empty text, a vertical
    // alignment outside 0-2, a text that cannot be drawn, or a failed upload.
    bool initWithString(const char* text, const FontDefinition& textDefinition);

    // Nearest (alias) or linear (anti-alias) filtering, with mipmaps when the
    // texture has them.
    void setAliasTexParameters();
    void setAntiAliasTexParameters();

    // The program to draw the texture with (retained).
    void setGLProgram(GLProgram* program);
    GLProgram* getGLProgram() const { return _shaderProgram; }

    PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    GLuint getName() const { return _name; }
    float getMaxS() const { return _maxS; }
    void setMaxS(float maxS) { _maxS = maxS; }
    float getMaxT() const { return _maxT; }
    void setMaxT(float maxT) { _maxT = maxT; }
    // Pixels.
    const Size& getContentSizeInPixels() const { return _contentSize; }
    // Points: the pixel size divided by the content scale factor.
    Size getContentSize() const;
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    bool hasMipmaps() const { return _hasMipmaps; }
    bool isAntialiasEnabled() const { return _antialiasEnabled; }

    // Bits per pixel of the texture's format; 0 for AUTO and NONE.
    int getBitsPerPixelForFormat() const;
    static int getBitsPerPixelForFormat(PixelFormat format);

    // The format images are converted to when no other is asked for (AUTO at
    // start: images keep their own). Process-wide, main thread.
    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();

    // The pixel-format table (13 rows).
    static const PixelFormatInfoMap& getPixelFormatInfoMap();

    // Converts `dataLen` bytes of `originFormat` pixels to `format`. When a
    // converter exists, *outData is a new buffer (malloc; the caller frees it)
    // and the answer is `format`; otherwise (same format, AUTO, or a pair with
    // no converter) *outData is `data` itself and the answer is `originFormat`.
    // Sources I8, AI88, RGB888 and RGBA8888 convert to RGBA8888, RGB888,
    // RGB565, A8, I8, AI88, RGBA4444 and RGB5A1 (A8 only from sources with
    // alpha). NONE with a null *outData when the buffer cannot be allocated.
    static PixelFormat convertDataToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat originFormat,
                                           PixelFormat format, unsigned char** outData, ssize_t* outDataLen);

    // Per-source conversions behind convertDataToFormat, same contract.
    static PixelFormat convertI8ToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat format,
                                         unsigned char** outData, ssize_t* outDataLen);
    static PixelFormat convertAI88ToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat format,
                                           unsigned char** outData, ssize_t* outDataLen);
    static PixelFormat convertRGB888ToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat format,
                                             unsigned char** outData, ssize_t* outDataLen);
    static PixelFormat convertRGBA8888ToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat format,
                                               unsigned char** outData, ssize_t* outDataLen);

    // Per-pair converters: `dataLen` source bytes into `outData`, which holds
    // the same pixel count in the target format.
    static void convertI8ToRGB888(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertI8ToRGBA8888(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertI8ToRGB565(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertI8ToRGBA4444(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertI8ToRGB5A1(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertI8ToAI88(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertAI88ToRGB888(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertAI88ToRGBA8888(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertAI88ToRGB565(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertAI88ToRGBA4444(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertAI88ToRGB5A1(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertAI88ToA8(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertAI88ToI8(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGB888ToRGBA8888(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGB888ToRGB565(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGB888ToI8(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGB888ToAI88(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGB888ToRGBA4444(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGB888ToRGB5A1(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGBA8888ToRGB888(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGBA8888ToRGB565(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGBA8888ToI8(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGBA8888ToA8(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGBA8888ToAI88(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGBA8888ToRGBA4444(const unsigned char* data, ssize_t dataLen, unsigned char* outData);
    static void convertRGBA8888ToRGB5A1(const unsigned char* data, ssize_t dataLen, unsigned char* outData);

    // The unpack alignment used for one level of `width` pixels: 8, 4, 2 or 1
    // by what divides the row's bytes.
    static int unpackAlignmentForRow(int width, int bitsPerPixel);

protected:
    // Sets the filters of the bound texture for the antialias switch, with or
    // without mipmaps.
    void applyFilters(bool mipmaps);
    // Turns linear filtering on or off, re-filtering an existing texture.
    void switchFiltering(bool antialias);

    PixelFormat _pixelFormat = PixelFormat::AUTO;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    GLuint _name = 0;
    float _maxS = 0.0f;
    float _maxT = 0.0f;
    Size _contentSize;
    bool _hasPremultipliedAlpha = false;
    bool _hasMipmaps = false;
    GLProgram* _shaderProgram = nullptr;
    bool _antialiasEnabled = true;
};

} // namespace e2d
