#pragma once
// The engine's pixel formats and the table that describes them (GL formats,
// bits per pixel, compressed, alpha). Images report their bytes in one of these
// formats; textures upload them with the table's GL values. Texture2D takes
// this enum as its own PixelFormat. The table is built once and never changes;
// any thread may read it.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace e2d {

enum class PixelFormat : int32_t {
    NONE = -1,
    AUTO = 0, // the image's own format
    BGRA8888,
    RGBA8888,
    RGB888,
    RGB565,
    A8,
    I8,
    AI88,
    RGBA4444,
    RGB5A1,
    PVRTC4,
    PVRTC4A,
    PVRTC2,
    PVRTC2A,
    ETC,
    S3TC_DXT1,
    S3TC_DXT3,
    S3TC_DXT5,
    ATC_RGB,
    ATC_EXPLICIT_ALPHA,
    ATC_INTERPOLATED_ALPHA,
};

struct PixelFormatInfo {
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    int bpp;
    bool compressed;
    bool alpha;
};

struct PixelFormatHash {
    size_t operator()(PixelFormat f) const { return static_cast<size_t>(static_cast<int32_t>(f) + 1); }
};

using PixelFormatInfoMap = std::unordered_map<PixelFormat, PixelFormatInfo, PixelFormatHash>;

// The 13 formats a texture can be made in. ETC, S3TC and ATC have no row:
// images in those formats are decoded to plain formats on this platform.
const PixelFormatInfoMap& pixelFormatInfoMap();

// The row of a format, or null when the table has none.
const PixelFormatInfo* findPixelFormatInfo(PixelFormat format);

} // namespace e2d
