/*
 * Creates and updates GL 2D textures from raw levels, decoded images or text drawn by the device,
 * converting uncompressed pixels to a requested format on the CPU first. initWithImage and
 * initWithString reduce their input to a buffer and format and pass it through initWithData into
 * initWithMipmaps, the one place that checks sizes, creates the GL name and uploads each level.
 * Conversion goes from convertDataToFormat through the per-source helpers to a table of pairs,
 * whose converters are instances of a template that reads each pixel into a Texel and writes it in
 * the target layout. The default alpha pixel format is process-wide and is read by
 * initWithImage(Image*) and initWithString. Calls need the GL context current.
 */
#include "engine/render/Texture2D.h"

#include "engine/core/Configuration.h"
#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/Device.h"
#include "engine/platform/FontDefinition.h"
#include "engine/platform/Image.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/RenderHost.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace e2d {

namespace {

// Shared by every texture: initWithImage without a format and initWithString convert to it unless
// it is AUTO.
Texture2D::PixelFormat s_defaultAlphaPixelFormat = Texture2D::PixelFormat::AUTO;

// Alignment nibbles of the code handed to the device's text renderer,
// indexed by FontDefinition's alignment values.
constexpr int kHorizontalCodes[] = {0x1, 0x3, 0x2}; // left, centre, right
// The code passed to the device is a vertical nibble ORed with a horizontal one, so top-right
// gives 0x10 | 0x2 = 0x12.
constexpr int kVerticalCodes[] = {0x10, 0x30, 0x20}; // top, centre, bottom

// How many stale errors glGetError may report before an upload (one per flag).
constexpr int kMaxPendingGLErrors = 16;

// Drains errors left by earlier GL calls, so that the glGetError read after an upload reports only
// that upload.
void clearGLErrors()
{
    // Bounded, so the loop ends even if glGetError keeps answering with an error.
    for (int i = 0; i < kMaxPendingGLErrors && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// The largest side a texture may have on this GPU.
int maxTextureSide()
{
    // The configured size wins; GL is asked only when the configuration reports zero or less.
    int side = Configuration::getInstance()->getMaxTextureSize();
    if (side <= 0) {
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    }
    return side;
}

// ---------------------------------------------------------------------------
// Pixel conversion: every source pixel is read into a Texel and written in the
// target's layout.

struct Texel {
    // Channels stay in 0..255; the writers shift them down to the target's bit widths.
    unsigned r, g, b, a;
    // Filled only when the target stores intensity; other reads leave it 0 and no writer reads it.
    unsigned i; // intensity of I8/AI88 sources, luma of RGB sources
};

// Weighted sum scaled by 1000, with 500 added so that the division rounds to nearest: (255, 0, 0)
// gives (76245 + 500) / 1000 = 76.
unsigned luma(unsigned r, unsigned g, unsigned b)
{
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

// The two bytes follow the host's byte order, as memcpy copies the value's own representation.
void write16(unsigned char* out, unsigned value)
{
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(out, &v, sizeof v); // native (little-endian) order
}

// One specialisation per format gives its byte size, whether it stores intensity, and its write;
// only the four source formats of the table also define read.
template <PixelFormat F>
struct Pixel;

template <>
struct Pixel<PixelFormat::I8> {
    static constexpr int kBytes = 1;
    static constexpr bool kWritesIntensity = true;
    // A grey source spreads its value to all three colour channels, with alpha opaque.
    static Texel read(const unsigned char* p, bool) { return {p[0], p[0], p[0], 255, p[0]}; }
    static void write(const Texel& t, unsigned char* p) { p[0] = static_cast<unsigned char>(t.i); }
};

template <>
struct Pixel<PixelFormat::AI88> {
    static constexpr int kBytes = 2;
    static constexpr bool kWritesIntensity = true;
    static Texel read(const unsigned char* p, bool) { return {p[0], p[0], p[0], p[1], p[0]}; }
    static void write(const Texel& t, unsigned char* p)
    {
        p[0] = static_cast<unsigned char>(t.i);
        p[1] = static_cast<unsigned char>(t.a);
    }
};

template <>
struct Pixel<PixelFormat::RGB888> {
    static constexpr int kBytes = 3;
    static constexpr bool kWritesIntensity = false;
    // needsLuma is true only for the I8 and AI88 targets, so the luma sum is skipped for every
    // other conversion.
    static Texel read(const unsigned char* p, bool needsLuma)
    {
        return {p[0], p[1], p[2], 255, needsLuma ? luma(p[0], p[1], p[2]) : 0};
    }
    static void write(const Texel& t, unsigned char* p)
    {
        p[0] = static_cast<unsigned char>(t.r);
        p[1] = static_cast<unsigned char>(t.g);
        p[2] = static_cast<unsigned char>(t.b);
    }
};

template <>
struct Pixel<PixelFormat::RGBA8888> {
    static constexpr int kBytes = 4;
    static constexpr bool kWritesIntensity = false;
    static Texel read(const unsigned char* p, bool needsLuma)
    {
        return {p[0], p[1], p[2], p[3], needsLuma ? luma(p[0], p[1], p[2]) : 0};
    }
    static void write(const Texel& t, unsigned char* p)
    {
        p[0] = static_cast<unsigned char>(t.r);
        p[1] = static_cast<unsigned char>(t.g);
        p[2] = static_cast<unsigned char>(t.b);
        p[3] = static_cast<unsigned char>(t.a);
    }
};

template <>
struct Pixel<PixelFormat::A8> {
    static constexpr int kBytes = 1;
    static constexpr bool kWritesIntensity = false;
    // Keeps alpha only; RGBA8888 and AI88 sources supply it, an I8 or RGB888 source would give 255
    // everywhere.
    static void write(const Texel& t, unsigned char* p) { p[0] = static_cast<unsigned char>(t.a); }
};

template <>
struct Pixel<PixelFormat::RGB565> {
    static constexpr int kBytes = 2;
    static constexpr bool kWritesIntensity = false;
    static void write(const Texel& t, unsigned char* p)
    {
        // Keeps the top 5, 6 and 5 bits: (200, 100, 50) becomes 25 << 11 | 25 << 5 | 6 = 52006.
        write16(p, ((t.r >> 3) << 11) | ((t.g >> 2) << 5) | (t.b >> 3));
    }
};

template <>
struct Pixel<PixelFormat::RGBA4444> {
    static constexpr int kBytes = 2;
    static constexpr bool kWritesIntensity = false;
    static void write(const Texel& t, unsigned char* p)
    {
        // Keeps the top four bits of each channel, red highest.
        write16(p, ((t.r >> 4) << 12) | ((t.g >> 4) << 8) | ((t.b >> 4) << 4) | (t.a >> 4));
    }
};

template <>
struct Pixel<PixelFormat::RGB5A1> {
    static constexpr int kBytes = 2;
    static constexpr bool kWritesIntensity = false;
    static void write(const Texel& t, unsigned char* p)
    {
        // Five bits per colour from bit 11 down, and alpha becomes the lowest bit, set only when
        // alpha is 128 or more.
        write16(p, ((t.r >> 3) << 11) | ((t.g >> 3) << 6) | ((t.b >> 3) << 1) | (t.a >> 7));
    }
};

// The caller sizes `out` for the same pixel count in the target format.
template <PixelFormat From, PixelFormat To>
void convertPixels(const unsigned char* in, ssize_t inLen, unsigned char* out)
{
    // A trailing partial pixel is ignored.
    const ssize_t count = inLen / Pixel<From>::kBytes;
    for (ssize_t n = 0; n < count; ++n) {
        Pixel<To>::write(Pixel<From>::read(in, Pixel<To>::kWritesIntensity), out);
        in += Pixel<From>::kBytes;
        out += Pixel<To>::kBytes;
    }
}

using PairConverter = void (*)(const unsigned char*, ssize_t, unsigned char*);

struct Conversion {
    PixelFormat from;
    PixelFormat to;
    PairConverter convert;
};

// Searched linearly by convertWithTable; a pair not listed here, such as RGB888 to A8, is not
// converted.
const Conversion kConversions[] = {
    {PixelFormat::I8, PixelFormat::RGB888, &Texture2D::convertI8ToRGB888},
    {PixelFormat::I8, PixelFormat::RGBA8888, &Texture2D::convertI8ToRGBA8888},
    {PixelFormat::I8, PixelFormat::RGB565, &Texture2D::convertI8ToRGB565},
    {PixelFormat::I8, PixelFormat::RGBA4444, &Texture2D::convertI8ToRGBA4444},
    {PixelFormat::I8, PixelFormat::RGB5A1, &Texture2D::convertI8ToRGB5A1},
    {PixelFormat::I8, PixelFormat::AI88, &Texture2D::convertI8ToAI88},
    {PixelFormat::AI88, PixelFormat::RGB888, &Texture2D::convertAI88ToRGB888},
    {PixelFormat::AI88, PixelFormat::RGBA8888, &Texture2D::convertAI88ToRGBA8888},
    {PixelFormat::AI88, PixelFormat::RGB565, &Texture2D::convertAI88ToRGB565},
    {PixelFormat::AI88, PixelFormat::RGBA4444, &Texture2D::convertAI88ToRGBA4444},
    {PixelFormat::AI88, PixelFormat::RGB5A1, &Texture2D::convertAI88ToRGB5A1},
    {PixelFormat::AI88, PixelFormat::A8, &Texture2D::convertAI88ToA8},
    {PixelFormat::AI88, PixelFormat::I8, &Texture2D::convertAI88ToI8},
    {PixelFormat::RGB888, PixelFormat::RGBA8888, &Texture2D::convertRGB888ToRGBA8888},
    {PixelFormat::RGB888, PixelFormat::RGB565, &Texture2D::convertRGB888ToRGB565},
    {PixelFormat::RGB888, PixelFormat::I8, &Texture2D::convertRGB888ToI8},
    {PixelFormat::RGB888, PixelFormat::AI88, &Texture2D::convertRGB888ToAI88},
    {PixelFormat::RGB888, PixelFormat::RGBA4444, &Texture2D::convertRGB888ToRGBA4444},
    {PixelFormat::RGB888, PixelFormat::RGB5A1, &Texture2D::convertRGB888ToRGB5A1},
    {PixelFormat::RGBA8888, PixelFormat::RGB888, &Texture2D::convertRGBA8888ToRGB888},
    {PixelFormat::RGBA8888, PixelFormat::RGB565, &Texture2D::convertRGBA8888ToRGB565},
    {PixelFormat::RGBA8888, PixelFormat::I8, &Texture2D::convertRGBA8888ToI8},
    {PixelFormat::RGBA8888, PixelFormat::A8, &Texture2D::convertRGBA8888ToA8},
    {PixelFormat::RGBA8888, PixelFormat::AI88, &Texture2D::convertRGBA8888ToAI88},
    {PixelFormat::RGBA8888, PixelFormat::RGBA4444, &Texture2D::convertRGBA8888ToRGBA4444},
    {PixelFormat::RGBA8888, PixelFormat::RGB5A1, &Texture2D::convertRGBA8888ToRGB5A1},
};

// Converts with the table's converter for the pair; without one, hands the
// data back unchanged in its own format.
PixelFormat convertWithTable(const unsigned char* data, ssize_t dataLen, PixelFormat from, PixelFormat to,
                             unsigned char** outData, ssize_t* outDataLen)
{
    // The first entry matching both formats does the work; the list holds each pair once.
    for (const Conversion& conversion : kConversions) {
        if (conversion.from != from || conversion.to != to) {
            continue;
        }
        // For 10 x 10 RGBA8888 into RGB565: 400 bytes / 4 = 100 pixels, 100 * 2 = 200 bytes out.
        // Every format in the table has a whole number of bytes per pixel.
        const ssize_t count = dataLen / (Texture2D::getBitsPerPixelForFormat(from) / 8);
        const ssize_t bytes = count * (Texture2D::getBitsPerPixelForFormat(to) / 8);
        *outData = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(bytes > 0 ? bytes : 1)));
        // A zero-length input still gets a one-byte buffer, so a success always hands back a fresh
        // pointer that the caller frees.
        if (!*outData) {
            e2d::log("Texture2D: cannot allocate %zd bytes to convert pixels", bytes);
            *outDataLen = 0;
            return PixelFormat::NONE;
        }
        *outDataLen = bytes;
        // The converter gets the input length and derives the same pixel count from it.
        conversion.convert(data, dataLen, *outData);
        return to;
    }
    *outData = const_cast<unsigned char*>(data);
    *outDataLen = dataLen;
    // The input pointer itself comes back, which tells callers not to free it.
    return from;
}

// The pixels of an image's first level.
void firstLevel(Image* image, const unsigned char** bytes, ssize_t* length)
{
    // An image with levels keeps its pixels in the first level; one without keeps them in its
    // plain data.
    if (image->getNumberOfMipmaps() >= 1) {
        *bytes = image->getMipmaps()[0].address;
        *length = image->getMipmaps()[0].len;
    } else {
        *bytes = image->getData();
        *length = image->getDataLen();
    }
}

} // namespace

// Defines the Texture2D member each table entry points to, as a call to the template for that
// pair.
#define E2D_PIXEL_CONVERTER(Source, Target)                                                                  \
    void Texture2D::convert##Source##To##Target(const unsigned char* data, ssize_t dataLen, unsigned char* outData) \
    {                                                                                                        \
        convertPixels<PixelFormat::Source, PixelFormat::Target>(data, dataLen, outData);                     \
    }

E2D_PIXEL_CONVERTER(I8, RGB888)
E2D_PIXEL_CONVERTER(I8, RGBA8888)
E2D_PIXEL_CONVERTER(I8, RGB565)
E2D_PIXEL_CONVERTER(I8, RGBA4444)
E2D_PIXEL_CONVERTER(I8, RGB5A1)
E2D_PIXEL_CONVERTER(I8, AI88)
E2D_PIXEL_CONVERTER(AI88, RGB888)
E2D_PIXEL_CONVERTER(AI88, RGBA8888)
E2D_PIXEL_CONVERTER(AI88, RGB565)
E2D_PIXEL_CONVERTER(AI88, RGBA4444)
E2D_PIXEL_CONVERTER(AI88, RGB5A1)
E2D_PIXEL_CONVERTER(AI88, A8)
E2D_PIXEL_CONVERTER(AI88, I8)
E2D_PIXEL_CONVERTER(RGB888, RGBA8888)
E2D_PIXEL_CONVERTER(RGB888, RGB565)
E2D_PIXEL_CONVERTER(RGB888, I8)
E2D_PIXEL_CONVERTER(RGB888, AI88)
E2D_PIXEL_CONVERTER(RGB888, RGBA4444)
E2D_PIXEL_CONVERTER(RGB888, RGB5A1)
E2D_PIXEL_CONVERTER(RGBA8888, RGB888)
E2D_PIXEL_CONVERTER(RGBA8888, RGB565)
E2D_PIXEL_CONVERTER(RGBA8888, I8)
E2D_PIXEL_CONVERTER(RGBA8888, A8)
E2D_PIXEL_CONVERTER(RGBA8888, AI88)
E2D_PIXEL_CONVERTER(RGBA8888, RGBA4444)
E2D_PIXEL_CONVERTER(RGBA8888, RGB5A1)

#undef E2D_PIXEL_CONVERTER

// ---------------------------------------------------------------------------

Texture2D::Texture2D() = default;

// Drops the reference taken by setGLProgram and deletes the GL texture if one was created.
Texture2D::~Texture2D()
{
    if (_shaderProgram) {
        _shaderProgram->release();
    }
    if (_name != 0) {
        GL::deleteTexture(_name);
    }
}

// Dimensions are in pixels, coordinates the largest texture coordinates.
std::string Texture2D::getDescription() const
{
    return StringUtils::format("<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>", _name,
                               static_cast<long>(_pixelsWide), static_cast<long>(_pixelsHigh), _maxS, _maxT);
}

// Answers the largest of 8, 4, 2 and 1 that divides the row length, so GL finds no padding between
// packed rows: width 5 in RGBA8888 is 20 bytes, giving 4; width 3 in RGB888 is 9 bytes, giving 1.
int Texture2D::unpackAlignmentForRow(int width, int bitsPerPixel)
{
    // Widened so that wide rows at high bit depths cannot overflow.
    const int64_t rowBytes = static_cast<int64_t>(width) * bitsPerPixel / 8;
    if (rowBytes % 8 == 0) {
        return 8;
    }
    if (rowBytes % 4 == 0) {
        return 4;
    }
    return rowBytes % 2 == 0 ? 2 : 1;
}

// Acts on the texture bound to GL_TEXTURE_2D, so callers bind first. Mipmap min filters are used
// only when levels exist, as GL treats a texture with a mipmap filter and missing levels as
// incomplete.
void Texture2D::applyFilters(bool mipmaps)
{
    if (_antialiasEnabled) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
}

// Level i is expected at the size halved i times, never below 1 pixel on a side.
bool Texture2D::initWithMipmaps(const MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide,
                                int pixelsHigh)
{
    const PixelFormatInfo* info = findPixelFormatInfo(pixelFormat);
    // A format without an info entry is refused here before any GL call.
    if (!mipmaps || mipmapsNum < 1 || !info) {
        return false;
    }
    if (pixelsWide <= 0 || pixelsHigh <= 0) {
        e2d::log("Texture2D: refused size %d x %d", pixelsWide, pixelsHigh);
        return false;
    }
    Configuration* conf = Configuration::getInstance();
    // Compressed data is accepted when the configuration reports any one of the four compressed
    // families.
    if (info->compressed && !conf->supportsPVRTC() && !conf->supportsETC() && !conf->supportsS3TC() &&
        !conf->supportsATITC()) {
        return false;
    }
    // Uncompressed levels must hold every pixel GL will read from them.
    if (!info->compressed) {
        int width = pixelsWide;
        int height = pixelsHigh;
        for (int i = 0; i < mipmapsNum; ++i) {
            // Rows are rounded up to whole bytes and packed without padding: 5 x 3 in RGB888 needs
            // (120 + 7) / 8 = 15 bytes a row, 45 in all, and the next levels are 2 x 1 and 1 x 1.
            const int64_t needed = (static_cast<int64_t>(width) * info->bpp + 7) / 8 * height;
            // A level without an address passes; GL then allocates it with unspecified contents.
            if (mipmaps[i].address && mipmaps[i].len < needed) {
                e2d::log("Texture2D: level %d holds %d bytes, %lld needed for %d x %d pixels", i, mipmaps[i].len,
                         static_cast<long long>(needed), width, height);
                return false;
            }
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
    }

    // A single uncompressed level gets an alignment that divides its row, which adds no padding;
    // with several levels the rows differ in length, so 1 keeps every level packed as checked
    // above.
    const int alignment = (mipmapsNum == 1 && !info->compressed) ? unpackAlignmentForRow(pixelsWide, info->bpp) : 1;
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    // Re-initialising replaces the old texture; it is deleted before the new name is made.
    if (_name != 0) {
        GL::deleteTexture(_name);
        _name = 0;
    }
    // The new name is held from here on; a failed upload below returns with it in `_name` while
    // size and format keep their earlier values.
    glGenTextures(1, &_name);
    GL::bindTexture2D(_name);
    applyFilters(mipmapsNum > 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Stale errors are cleared once; each level is then checked right after its upload, and the
    // first error stops the loop.
    clearGLErrors();
    int width = pixelsWide;
    int height = pixelsHigh;
    for (int i = 0; i < mipmapsNum; ++i) {
        if (info->compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, i, info->internalFormat, width, height, 0, mipmaps[i].len,
                                   mipmaps[i].address);
        } else {
            glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(info->internalFormat), width, height, 0, info->format,
                         info->type, mipmaps[i].address);
        }
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            e2d::log("Texture2D: GL error 0x%04X uploading level %d (%d x %d, format %d)", error, i, width, height,
                     static_cast<int>(pixelFormat));
            return false;
        }
        // Halves as in the size check above, so uploads and checks agree on each level's size.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }

    // Set only after every level uploaded, so a failure leaves the earlier size and format in
    // place.
    _contentSize = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _pixelFormat = pixelFormat;
    _maxS = 1.0f;
    _maxT = 1.0f;
    // initWithImage and initWithString set the real value after this returns true.
    _hasPremultipliedAlpha = false;
    _hasMipmaps = mipmapsNum > 1;
    GLProgramCache* programs = GLProgramCache::getInstance();
    // Every successful upload resets the program to the built-in position-texture one.
    setGLProgram(programs->getGLProgram(GLProgramCache::BUILTIN_KEYS[GLProgramCache::kPositionTexture]));
    return true;
}

// The content size argument is unused; the size comes from the pixel dimensions.
bool Texture2D::initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide,
                             int pixelsHigh, const Size& /*contentSize*/)
{
    MipmapInfo level;
    level.address = static_cast<unsigned char*>(const_cast<void*>(data));
    // The length is narrowed to int, the type of a level's length.
    level.len = static_cast<int>(dataLen);
    return initWithMipmaps(&level, 1, pixelFormat, pixelsWide, pixelsHigh);
}

// The rectangle must be in the texture's current pixel format, in tightly packed rows.
bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height)
{
    const PixelFormatInfo* info = findPixelFormatInfo(_pixelFormat);
    if (_name == 0 || !info) {
        return false;
    }
    GL::bindTexture2D(_name);
    // The rectangle's rows are packed to its own width, whatever the last upload used.
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignmentForRow(width, info->bpp));
    // Cleared here so that the read after the sub-image call reports only its own error.
    clearGLErrors();
    glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, info->format, info->type, data);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        e2d::log("Texture2D: GL error 0x%04X updating %d x %d at (%d, %d) of texture %u", error, width, height,
                 offsetX, offsetY, _name);
        return false;
    }
    return true;
}

// Converts to the process-wide default alpha format.
bool Texture2D::initWithImage(Image* image)
{
    return initWithImage(image, s_defaultAlphaPixelFormat);
}

// AUTO or NONE keeps the image's own format; a source format the converters do not know is
// uploaded as it is.
bool Texture2D::initWithImage(Image* image, PixelFormat format)
{
    if (!image) {
        return false;
    }
    // Refused before decoding further, as GL would reject a side above this.
    const int maxSide = maxTextureSide();
    if (image->getWidth() > maxSide || image->getHeight() > maxSide) {
        e2d::log("Texture2D: image %s is %d x %d, above the largest texture side %d", image->getFilePath().c_str(),
                 image->getWidth(), image->getHeight(), maxSide);
        return false;
    }
    const PixelFormat imageFormat = image->getRenderFormat();
    if (format == PixelFormat::AUTO || format == PixelFormat::NONE) {
        format = imageFormat;
    }

    // Several levels, or compressed blocks: uploaded as they are.
    if (image->getNumberOfMipmaps() > 1) {
        // The requested format is ignored here: the levels go up in the image's format.
        return initWithMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), imageFormat, image->getWidth(),
                               image->getHeight());
    }
    const unsigned char* pixels = nullptr;
    ssize_t length = 0;
    // For a single-level image this is its only level, compressed or not.
    firstLevel(image, &pixels, &length);
    if (image->isCompressed()) {
        return initWithData(pixels, length, imageFormat, image->getWidth(), image->getHeight(), Size());
    }

    unsigned char* converted = nullptr;
    ssize_t convertedLength = 0;
    // Answers NONE only when the converted buffer could not be allocated.
    const PixelFormat uploadFormat =
        convertDataToFormat(pixels, length, imageFormat, format, &converted, &convertedLength);
    if (uploadFormat == PixelFormat::NONE) {
        return false;
    }
    const bool uploaded =
        initWithData(converted, convertedLength, uploadFormat, image->getWidth(), image->getHeight(), Size());
    // A conversion allocated a new buffer; when none happened `converted` is the image's own data,
    // which must not be freed.
    if (converted != pixels) {
        std::free(converted);
    }
    // Set after initWithMipmaps, which resets it to false on every success.
    if (uploaded) {
        _hasPremultipliedAlpha = image->hasPremultipliedAlpha();
    }
    return uploaded;
}

// Draws the text through the device into an RGBA8888 bitmap and uploads it.
bool Texture2D::initWithString(const char* text, const FontDefinition& textDefinition)
{
    if (!text || !*text) {
        return false;
    }
    // A vertical alignment outside top..bottom refuses the text, while a bad horizontal one falls
    // back to left below.
    const int vertical = textDefinition.vertAlignment;
    if (vertical < FontDefinition::kVAlignTop || vertical > FontDefinition::kVAlignBottom) {
        return false;
    }
    const int horizontal = textDefinition.alignment;
    const int horizontalCode =
        horizontal >= FontDefinition::kAlignLeft && horizontal <= FontDefinition::kAlignRight
            ? kHorizontalCodes[horizontal]
            : kHorizontalCodes[FontDefinition::kAlignLeft];
    const int alignment = kVerticalCodes[vertical] | horizontalCode;

    // The renderer works in pixels.
    const float scale = RenderHost::get()->getContentScaleFactor();
    FontDefinition definition = textDefinition;
    // Held to the int range: a size that large draws nothing anyway.
    const double fontPixels = static_cast<double>(textDefinition.fontSize) * scale;
    // Sizes at or above the int maximum are clamped to it; zero, negative and NaN sizes become 0,
    // as the comparison fails for NaN.
    definition.fontSize = fontPixels >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                          : fontPixels > 0                              ? static_cast<int>(fontPixels)
                                                                        : 0;
    definition.dimensions = Size(textDefinition.dimensions.width * scale, textDefinition.dimensions.height * scale);
    definition.strokeSize = textDefinition.strokeSize * scale;
    // Shadows are turned off for the bitmap whatever the definition asks.
    definition.shadowEnabled = false;

    int width = 0;
    int height = 0;
    bool premultiplied = false;
    // The device answers the bitmap's pixel size and whether its alpha is premultiplied through
    // the out parameters.
    Data data = Device::getTextureDataForText(text, definition, alignment, width, height, premultiplied);
    if (data.isNull()) {
        return false;
    }

    PixelFormat format = PixelFormat::RGBA8888;
    unsigned char* pixels = data.getBytes();
    ssize_t length = data.getSize();
    // The bitmap is RGBA8888; it is converted only when the default asks for something other than
    // AUTO or RGBA8888.
    if (s_defaultAlphaPixelFormat != PixelFormat::AUTO && s_defaultAlphaPixelFormat != PixelFormat::RGBA8888) {
        format = convertDataToFormat(data.getBytes(), data.getSize(), PixelFormat::RGBA8888,
                                     s_defaultAlphaPixelFormat, &pixels, &length);
        if (format == PixelFormat::NONE) {
            return false;
        }
    }
    const bool uploaded = initWithData(pixels, length, format, width, height, Size());
    // `data` owns the bitmap; only a buffer made by the conversion is freed here.
    if (pixels != data.getBytes()) {
        std::free(pixels);
    }
    if (uploaded) {
        _hasPremultipliedAlpha = premultiplied;
    }
    return uploaded;
}

void Texture2D::setAntiAliasTexParameters()
{
    switchFiltering(true);
}

void Texture2D::setAliasTexParameters()
{
    switchFiltering(false);
}

// Nothing happens when the mode is unchanged. Without a texture yet, the mode is only stored, and
// the next initWithMipmaps applies it.
void Texture2D::switchFiltering(bool antialias)
{
    if (_antialiasEnabled == antialias) {
        return;
    }
    _antialiasEnabled = antialias;
    // Rebinds the texture so that applyFilters acts on it, keeping mipmap filters if it has
    // levels.
    if (_name != 0) {
        GL::bindTexture2D(_name);
        applyFilters(_hasMipmaps);
    }
}

// Retains the new program before releasing the old one, so setting the same program again cannot
// drop its last reference in between.
void Texture2D::setGLProgram(GLProgram* program)
{
    if (program) {
        program->retain();
    }
    if (_shaderProgram) {
        _shaderProgram->release();
    }
    _shaderProgram = program;
}

// Content size is kept in pixels and answered in points: 200 pixels at scale 2 give 100.
Size Texture2D::getContentSize() const
{
    const float scale = RenderHost::get()->getContentScaleFactor();
    return Size(_contentSize.width / scale, _contentSize.height / scale);
}

int Texture2D::getBitsPerPixelForFormat() const
{
    return getBitsPerPixelForFormat(_pixelFormat);
}

// 0 for a format without an info entry.
int Texture2D::getBitsPerPixelForFormat(PixelFormat format)
{
    const PixelFormatInfo* info = findPixelFormatInfo(format);
    return info ? info->bpp : 0;
}

// Affects only textures made after the change.
void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format)
{
    s_defaultAlphaPixelFormat = format;
}

Texture2D::PixelFormat Texture2D::getDefaultAlphaPixelFormat()
{
    return s_defaultAlphaPixelFormat;
}

const Texture2D::PixelFormatInfoMap& Texture2D::getPixelFormatInfoMap()
{
    return pixelFormatInfoMap();
}

// Returns the format the data in *outData is in; when that pointer differs from `data` the caller
// owns it and frees it with free. NONE means the allocation failed.
PixelFormat Texture2D::convertDataToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat originFormat,
                                           PixelFormat format, unsigned char** outData, ssize_t* outDataLen)
{
    // The same format, or AUTO, needs no work: the input comes back as is.
    if (format == originFormat || format == PixelFormat::AUTO) {
        *outData = const_cast<unsigned char*>(data);
        *outDataLen = dataLen;
        return originFormat;
    }
    switch (originFormat) {
    case PixelFormat::I8:
        return convertI8ToFormat(data, dataLen, format, outData, outDataLen);
    case PixelFormat::AI88:
        return convertAI88ToFormat(data, dataLen, format, outData, outDataLen);
    case PixelFormat::RGB888:
        return convertRGB888ToFormat(data, dataLen, format, outData, outDataLen);
    case PixelFormat::RGBA8888:
        return convertRGBA8888ToFormat(data, dataLen, format, outData, outDataLen);
    // Compressed and other formats with no converter come back unchanged in their own format.
    default:
        *outData = const_cast<unsigned char*>(data);
        *outDataLen = dataLen;
        return originFormat;
    }
}

// Each of the four helpers fixes the source format and leaves the choice of converter to the
// table.
PixelFormat Texture2D::convertI8ToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat format,
                                         unsigned char** outData, ssize_t* outDataLen)
{
    return convertWithTable(data, dataLen, PixelFormat::I8, format, outData, outDataLen);
}

PixelFormat Texture2D::convertAI88ToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat format,
                                           unsigned char** outData, ssize_t* outDataLen)
{
    return convertWithTable(data, dataLen, PixelFormat::AI88, format, outData, outDataLen);
}

PixelFormat Texture2D::convertRGB888ToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat format,
                                             unsigned char** outData, ssize_t* outDataLen)
{
    return convertWithTable(data, dataLen, PixelFormat::RGB888, format, outData, outDataLen);
}

PixelFormat Texture2D::convertRGBA8888ToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat format,
                                               unsigned char** outData, ssize_t* outDataLen)
{
    return convertWithTable(data, dataLen, PixelFormat::RGBA8888, format, outData, outDataLen);
}

} // namespace e2d
