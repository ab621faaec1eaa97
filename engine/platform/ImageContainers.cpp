// The GPU texture containers of Image: PVR (versions 2 and 3), PKM (ETC1),
// DDS (S3TC) and KTX (ATITC). Compressed levels stay compressed when the device
// takes the format, otherwise each level is decoded in software. Every level's
// byte range is checked against the data before it is used.
#include "engine/platform/Image.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/Configuration.h"
#include "engine/core/Log.h"
#include "engine/platform/BlockDecoders.h"
#include "engine/platform/ETC1Decoder.h"
#include "engine/platform/PVRTCDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace e2d {

namespace {

std::atomic<bool> s_pvrImagesHavePremultipliedAlpha{false};

// Both PVR versions have a 52-byte header. The version 2 tag sits at bytes 44..47 inside it, and
// the version 3 level count and metadata length sit at 44 and 48.
constexpr size_t kPVRHeaderSize = 52;
// Compared with the first four bytes of the data, read little-endian; any other value is not taken
// as a version 3 file.
constexpr uint32_t kPVRv3Version = 0x03525650;
// The bit of the version 3 flags word that marks the colour as premultiplied.
constexpr uint32_t kPVRv3PremultipliedFlag = 0x02;
// DDS blocks start right after these bytes; the width, height, level count and FourCC are read
// from inside them.
constexpr size_t kDDSHeaderSize = 128;
constexpr size_t kKTXHeaderSize = 64;
// Each KTX level is preceded by a 4-byte size field. The first one is skipped when the body is
// located, and the rest are skipped as the gap between levels.
constexpr size_t kKTXLevelSizeField = 4;

// PVR version 2 pixel type codes that need special handling.
constexpr uint32_t kPVR2BGRA8888 = 0x1A;
// These two codes switch a version 2 file to PVRTC level sizes and, when the device lacks PVRTC,
// to software decoding.
constexpr uint32_t kPVR2PVRTC4 = 0x19;
constexpr uint32_t kPVR2PVRTC2 = 0x18;

// PVR version 3 codes of the named compressed formats.
constexpr uint64_t kPVR3PVRTC2RGB = 0;
constexpr uint64_t kPVR3PVRTC2RGBA = 1;
constexpr uint64_t kPVR3PVRTC4RGB = 2;
constexpr uint64_t kPVR3PVRTC4RGBA = 3;
// ETC1 levels are sized by etc1DataSize and decoded to 3-byte RGB when the device lacks ETC.
constexpr uint64_t kPVR3ETC1 = 6;
// Refused unless the device takes BGRA8888, the same rule as the version 2 code 0x1A.
constexpr uint64_t kPVR3BGRA8888 = 0x0808080861726762ULL;

// GL internal-format values read from a KTX header; any other value is refused.
constexpr uint32_t kGLATCRGB = 0x8C92;
constexpr uint32_t kGLATCExplicitAlpha = 0x8C93;
constexpr uint32_t kGLATCInterpolatedAlpha = 0x87EE;

// Maps the low byte of a version 2 flags word to its pixel format; a code not listed makes the
// file unreadable. The table is a function-local static, so it is built once on first use, and
// that initialisation is done once even across threads.
const std::unordered_map<uint32_t, PixelFormat>& pvr2FormatMap()
{
    static const std::unordered_map<uint32_t, PixelFormat> map = {
        {0x10, PixelFormat::RGBA4444}, {0x11, PixelFormat::RGB5A1},  {0x12, PixelFormat::RGBA8888},
        {0x13, PixelFormat::RGB565},   {0x15, PixelFormat::RGB888},  {0x16, PixelFormat::I8},
        {0x17, PixelFormat::AI88},     {0x18, PixelFormat::PVRTC2A}, {0x19, PixelFormat::PVRTC4A},
        {0x1A, PixelFormat::BGRA8888}, {0x1B, PixelFormat::A8},
    };
    return map;
}

// Maps the whole 64-bit version 3 pixel-format field to a pixel format. The low values are the
// named compressed formats; the others must match the full field exactly.
const std::unordered_map<uint64_t, PixelFormat>& pvr3FormatMap()
{
    static const std::unordered_map<uint64_t, PixelFormat> map = {
        {kPVR3PVRTC2RGB, PixelFormat::PVRTC2},
        {kPVR3PVRTC2RGBA, PixelFormat::PVRTC2A},
        {kPVR3PVRTC4RGB, PixelFormat::PVRTC4},
        {kPVR3PVRTC4RGBA, PixelFormat::PVRTC4A},
        {kPVR3ETC1, PixelFormat::ETC},
        {kPVR3BGRA8888, PixelFormat::BGRA8888},
        {0x0808080861626772ULL, PixelFormat::RGBA8888},
        {0x0404040461626772ULL, PixelFormat::RGBA4444},
        {0x0105050561626772ULL, PixelFormat::RGB5A1},
        {0x0005060500626772ULL, PixelFormat::RGB565},
        {0x0008080800626772ULL, PixelFormat::RGB888},
        {0x0000000800000061ULL, PixelFormat::A8},
        {0x000000080000006CULL, PixelFormat::I8},
        {0x000008080000616CULL, PixelFormat::AI88},
    };
    return map;
}

// Zero is refused. 64 & 63 == 0, so 64 passes; 96 & 95 == 64, so 96 fails.
bool isPowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// Keeps both sides within 1..kMaxDimension, so the later casts to int stay positive and level byte
// counts stay modest.
bool validSize(uint32_t width, uint32_t height)
{
    return width >= 1 && height >= 1 && width <= static_cast<uint32_t>(Image::kMaxDimension) &&
           height <= static_cast<uint32_t>(Image::kMaxDimension);
}

// The side of the next mip level: 5 becomes 2 and 1 stays 1, so a walk never reaches a zero side.
int halve(int v)
{
    return std::max(v >> 1, 1);
}

// How one level of a PVR file is stored and what becomes of it.
enum class LevelCodec { Plain, PVRTC2, PVRTC4, ETC1 };

struct LevelPlan {
    LevelCodec codec;
    int bitsPerPixel; // of the stored data, for plain levels
    bool decode;      // decode in software into the render format
};

// Bytes a stored level occupies. PVRTC levels never have fewer than 2 x 2
// blocks; every other kind is exact.
size_t storedLevelSize(const LevelPlan& plan, int width, int height)
{
    switch (plan.codec) {
    case LevelCodec::PVRTC2:
        return pvrtcDataSize(width, height, true);
    case LevelCodec::PVRTC4:
        return pvrtcDataSize(width, height, false);
    case LevelCodec::ETC1:
        return etc1DataSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    case LevelCodec::Plain:
        break;
    }
    // Plain levels are exact: a 64 x 32 RGB565 level at 16 bits takes 64*32*16/8 = 4096 bytes.
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(plan.bitsPerPixel) / 8;
}

} // namespace

void Image::setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied)
{
    // Read only by initWithPVRv2Data; version 3 files carry their own flag.
    s_pvrImagesHavePremultipliedAlpha = haveAlphaPremultiplied;
}

PixelFormat Image::getDevicePixelFormat(PixelFormat format)
{
    // The fallbacks match what the software decoders produce: PVRTC decodes to 4 bytes a pixel and
    // ETC to 3. The returned format therefore describes the decoded levels.
    Configuration* config = Configuration::getInstance();
    switch (format) {
    case PixelFormat::PVRTC2:
    case PixelFormat::PVRTC2A:
    case PixelFormat::PVRTC4:
    case PixelFormat::PVRTC4A:
        return config->supportsPVRTC() ? format : PixelFormat::RGBA8888;
    case PixelFormat::ETC:
        return config->supportsETC() ? format : PixelFormat::RGB888;
    default:
        return format;
    }
}

bool Image::initWithPVRData(const unsigned char* data, ssize_t dataLen)
{
    // A version 2 file is recognised only by its tag inside the header. Anything else goes to the
    // version 3 reader, which checks its own tag and logs when it does not match.
    if (dataLen >= static_cast<ssize_t>(kPVRHeaderSize) && std::memcmp(data + 44, "PVR!", 4) == 0) {
        return initWithPVRv2Data(data, dataLen);
    }
    return initWithPVRv3Data(data, dataLen);
}

bool Image::takeLevels(const unsigned char* body, size_t bodyLength, const std::vector<LevelRange>& levels,
                       LevelStorage storage, LevelDecoder decoder, int outBytesPerPixel)
{
    // An empty level list, or one longer than the level table, is refused before anything is
    // allocated.
    if (levels.empty() || levels.size() > static_cast<size_t>(kMaxMipmaps)) {
        return false;
    }
    switch (storage) {
    // Levels stay as stored. The whole body is copied, so the caller's bytes are not kept, and
    // each level points at its offset in the copy; the collect functions already checked that
    // offset against the body.
    case LevelStorage::Compressed:
        if (!copyData(body, bodyLength, "texture levels")) {
            return false;
        }
        for (const LevelRange& level : levels) {
            addLevel(_data + level.offset, level.size);
        }
        return true;
    case LevelStorage::DecodedTogether: {
        // Example: an 8 x 8 RGBA8888 image with levels 8, 4, 2 and 1 needs 256 + 64 + 16 + 4 = 340
        // bytes. The levels land at offsets 0, 256, 320 and 336.
        size_t total = 0;
        for (const LevelRange& level : levels) {
            total += static_cast<size_t>(level.width) * level.height * outBytesPerPixel;
        }
        // Passes the dimensions of the largest level together with the byte total of all levels.
        unsigned char* pixels = allocatePixels(total, levels[0].width, levels[0].height, "texture levels");
        if (!pixels) {
            return false;
        }
        // _data is set before any decoding, so a level that fails to decode leaves the buffer
        // owned by the image. The levels added before it remain in the table.
        _data = pixels;
        _dataLen = static_cast<ssize_t>(total);
        for (const LevelRange& level : levels) {
            size_t size = static_cast<size_t>(level.width) * level.height * outBytesPerPixel;
            // Each level decodes straight into its own slot; the slots follow each other in the
            // buffer.
            if (!decoder(body + level.offset, level.width, level.height, pixels)) {
                e2d::log("Image: cannot decode a %d x %d level of %s", level.width, level.height, describe());
                return false;
            }
            addLevel(pixels, size);
            pixels += size;
        }
        return true;
    }
    case LevelStorage::DecodedApart:
        // One buffer per level, which is the unpacked state that isUnpacked reports.
        for (const LevelRange& level : levels) {
            size_t size = static_cast<size_t>(level.width) * level.height * outBytesPerPixel;
            unsigned char* pixels = allocatePixels(size, level.width, level.height, "texture level");
            if (!pixels) {
                return false;
            }
            // Registered before decoding, so the buffer already belongs to the image if this
            // decode or a later allocation fails.
            addDecodedLevel(pixels, size);
            if (!decoder(body + level.offset, level.width, level.height, pixels)) {
                e2d::log("Image: cannot decode a %d x %d level of %s", level.width, level.height, describe());
                return false;
            }
        }
        // The image's data and length alias level 0; the other levels are reached only through the
        // level table.
        _data = _mipmaps[0].address;
        _dataLen = _mipmaps[0].len;
        return true;
    }
    // Reached only with a storage value outside the three listed.
    return false;
}

namespace {

// decodePVRTC answers nothing, so these wrappers always answer true; they give it the LevelDecoder
// signature.
bool decodePVRTC4Level(const unsigned char* in, int width, int height, unsigned char* out)
{
    decodePVRTC(in, width, height, out, false);
    return true;
}

bool decodePVRTC2Level(const unsigned char* in, int width, int height, unsigned char* out)
{
    decodePVRTC(in, width, height, out, true);
    return true;
}

bool decodeETC1Level(const unsigned char* in, int width, int height, unsigned char* out)
{
    // Writes 3 bytes a pixel with rows of width * 3 bytes, which is the RGB888 layout.
    // decodeETC1Image answers 0 on success.
    return decodeETC1Image(in, out, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 3,
                           static_cast<uint32_t>(width) * 3) == 0;
}

// One instantiation per kind gives a plain function that fits LevelDecoder. The output is written
// as one 32-bit word a pixel, which is why callers pass 4 bytes per pixel.
template <S3TCDecodeFlag kind>
bool decodeS3TCLevel(const unsigned char* in, int width, int height, unsigned char* out)
{
    decodeS3TC(in, reinterpret_cast<uint32_t*>(out), width, height, kind);
    return true;
}

template <ATITCDecodeFlag kind>
bool decodeATITCLevel(const unsigned char* in, int width, int height, unsigned char* out)
{
    decodeATITC(in, reinterpret_cast<uint32_t*>(out), width, height, kind);
    return true;
}

// Lists the consecutive levels of a PVR body, each checked to lie inside it.
// `levelCount` < 0 walks until `declaredLength` bytes are consumed.
bool collectPVRLevels(const LevelPlan& plan, int width, int height, int levelCount, size_t declaredLength,
                      std::vector<Image::LevelRange>& levels, const char* what)
{
    // Offsets are relative to the body, and levels are packed with no gap between them.
    size_t offset = 0;
    // With a count, exactly that many levels must fit. Without one (version 2), levels are read
    // until the declared length is used up, so a length that ends partway through a level fails
    // below.
    while (levelCount < 0 ? offset < declaredLength : static_cast<int>(levels.size()) < levelCount) {
        // More than kMaxMipmaps levels is refused rather than cut short.
        if (levels.size() == static_cast<size_t>(Image::kMaxMipmaps)) {
            e2d::log("Image: PVR %s holds more than %d levels", what, Image::kMaxMipmaps);
            return false;
        }
        size_t size = storedLevelSize(plan, width, height);
        // A zero size would never advance the walk. The subtraction form avoids overflowing offset
        // + size. Example: 100 declared bytes, offset 96 and size 8 gives 8 > 4, so the level is
        // refused.
        if (size == 0 || offset >= declaredLength || size > declaredLength - offset) {
            e2d::log("Image: PVR %s level %zu (%d x %d, %zu bytes at %zu) lies outside its %zu bytes of data", what,
                     levels.size(), width, height, size, offset, declaredLength);
            return false;
        }
        levels.push_back({offset, size, width, height});
        offset += size;
        // Halving follows the recorded level: a 256 x 64 file walks 256x64, 128x32, 64x16 and so
        // on, with no side below 1.
        width = halve(width);
        height = halve(height);
    }
    return !levels.empty();
}

} // namespace

bool Image::initWithPVRv2Data(const unsigned char* data, ssize_t dataLen)
{
    // Repeats the test made in initWithPVRData, so a direct call also rejects data that is not
    // version 2; this path returns false without a log line.
    if (dataLen < static_cast<ssize_t>(kPVRHeaderSize) || std::memcmp(data + 44, "PVR!", 4) != 0) {
        return false;
    }
    Configuration* config = Configuration::getInstance();
    // The premultiplied state comes from the shared setting, not from the file.
    _hasPremultipliedAlpha = s_pvrImagesHavePremultipliedAlpha;
    // Version 2 stores the height before the width.
    const uint32_t height = readLE32(data + 4);
    const uint32_t width = readLE32(data + 8);
    // Only the low byte of the flags word names the pixel type; the higher bits are ignored here.
    const uint32_t code = readLE32(data + 16) & 0xFF;
    const uint32_t declaredLength = readLE32(data + 20);
    if (!validSize(width, height)) {
        e2d::log("Image: PVR %s has a bad size %u x %u", describe(), width, height);
        return false;
    }
    // Without NPOT support both sides must be powers of two: 256 x 128 passes and 200 x 128 is
    // refused.
    if (!config->supportsNPOT() && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
        e2d::log("Image: PVR %s is %u x %u, not a power of two", describe(), width, height);
        return false;
    }
    auto mapped = pvr2FormatMap().find(code);
    if (mapped == pvr2FormatMap().end()) {
        e2d::log("Image: PVR %s has unknown pixel type 0x%02X", describe(), code);
        return false;
    }
    if (code == kPVR2BGRA8888 && !config->supportsBGRA8888()) {
        e2d::log("Image: PVR %s is BGRA8888, which this device cannot take", describe());
        return false;
    }
    // For PVRTC without device support this is RGBA8888, so info->bpp would be 32. That is why
    // PVRTC plans replace the plain plan below.
    const PixelFormat format = getDevicePixelFormat(mapped->second);
    const PixelFormatInfo* info = findPixelFormatInfo(format);
    if (!info) {
        e2d::log("Image: PVR %s has no texture format on this device", describe());
        return false;
    }
    // dataLen is at least the header size here, so this subtraction never wraps.
    const size_t available = static_cast<size_t>(dataLen) - kPVRHeaderSize;
    // Checked before the walk, so every level range found inside declaredLength is also inside the
    // buffer.
    if (declaredLength > available) {
        e2d::log("Image: PVR %s declares %u bytes of levels but holds %zu", describe(), declaredLength, available);
        return false;
    }
    // Plain levels are sized from the device format's bits per pixel. For types other than PVRTC
    // this equals the stored format, since getDevicePixelFormat leaves them unchanged.
    LevelPlan plan{LevelCodec::Plain, info->bpp, false};
    if (code == kPVR2PVRTC4 || code == kPVR2PVRTC2) {
        plan = {code == kPVR2PVRTC4 ? LevelCodec::PVRTC4 : LevelCodec::PVRTC2, code == kPVR2PVRTC4 ? 4 : 2,
                !config->supportsPVRTC()};
    }
    std::vector<LevelRange> levels;
    if (!collectPVRLevels(plan, static_cast<int>(width), static_cast<int>(height), -1, declaredLength, levels,
                          describe())) {
        return false;
    }
    // The size and format are set only once every level has been found to fit, so a refused file
    // leaves them as they were.
    _renderFormat = format;
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    if (!plan.decode) {
        // The whole remainder after the header is copied, even bytes past declaredLength; the
        // levels lie in its first declaredLength bytes.
        return takeLevels(data + kPVRHeaderSize, available, levels, LevelStorage::Compressed, nullptr, 0);
    }
    // Software PVRTC output takes 4 bytes a pixel, which matches the RGBA8888 render format chosen
    // above.
    return takeLevels(data + kPVRHeaderSize, available, levels, LevelStorage::DecodedApart,
                      plan.codec == LevelCodec::PVRTC4 ? decodePVRTC4Level : decodePVRTC2Level, 4);
}

bool Image::initWithPVRv3Data(const unsigned char* data, ssize_t dataLen)
{
    if (dataLen < static_cast<ssize_t>(kPVRHeaderSize) || readLE32(data) != kPVRv3Version) {
        e2d::log("Image: %s is not a PVR file", describe());
        return false;
    }
    Configuration* config = Configuration::getInstance();
    const uint32_t flags = readLE32(data + 4);
    // The pixel format is a 64-bit field at offset 8; the height at 24 comes before the width at
    // 28.
    const uint64_t code = readLE64(data + 8);
    const uint32_t height = readLE32(data + 24);
    const uint32_t width = readLE32(data + 28);
    const uint32_t levelCount = readLE32(data + 44);
    const uint32_t metadataLength = readLE32(data + 48);

    auto mapped = pvr3FormatMap().find(code);
    // An unlisted format, or BGRA8888 on a device without it, is refused.
    if (mapped == pvr3FormatMap().end() || (code == kPVR3BGRA8888 && !config->supportsBGRA8888())) {
        e2d::log("Image: PVR %s has pixel format 0x%016llX, which this device cannot take", describe(),
                 static_cast<unsigned long long>(code));
        return false;
    }
    const PixelFormat format = getDevicePixelFormat(mapped->second);
    const PixelFormatInfo* info = findPixelFormatInfo(format);
    if (!info) {
        e2d::log("Image: PVR %s has no texture format on this device", describe());
        return false;
    }
    if (!validSize(width, height)) {
        e2d::log("Image: PVR %s has a bad size %u x %u", describe(), width, height);
        return false;
    }
    // Zero levels, or more than the level table holds, are refused up front; collectPVRLevels then
    // needs exactly this many levels.
    if (levelCount < 1 || levelCount > static_cast<uint32_t>(kMaxMipmaps)) {
        e2d::log("Image: PVR %s declares %u levels", describe(), levelCount);
        return false;
    }
    const size_t available = static_cast<size_t>(dataLen) - kPVRHeaderSize;
    // The metadata lies between the header and the levels and is skipped. Checking its length
    // against what remains keeps the body inside the buffer.
    if (metadataLength > available) {
        e2d::log("Image: PVR %s declares %u bytes of metadata but holds %zu", describe(), metadataLength, available);
        return false;
    }
    // The flag can only set the premultiplied state; when the flag is clear, the image keeps its
    // current state.
    if (flags & kPVRv3PremultipliedFlag) {
        _hasPremultipliedAlpha = true;
    }
    LevelPlan plan{LevelCodec::Plain, info->bpp, false};
    LevelDecoder decoder = nullptr;
    int outBytesPerPixel = 4;
    // ETC decodes to RGB888 at 3 bytes a pixel and PVRTC to RGBA8888 at 4. Other formats get no
    // decoder, because plan.decode stays false for them.
    if (code == kPVR3ETC1) {
        plan = {LevelCodec::ETC1, 4, !config->supportsETC()};
        decoder = decodeETC1Level;
        outBytesPerPixel = 3;
    } else if (code == kPVR3PVRTC2RGB || code == kPVR3PVRTC2RGBA) {
        plan = {LevelCodec::PVRTC2, 2, !config->supportsPVRTC()};
        decoder = decodePVRTC2Level;
    } else if (code == kPVR3PVRTC4RGB || code == kPVR3PVRTC4RGBA) {
        plan = {LevelCodec::PVRTC4, 4, !config->supportsPVRTC()};
        decoder = decodePVRTC4Level;
    }
    const unsigned char* body = data + kPVRHeaderSize + metadataLength;
    // This cannot wrap, since metadataLength was checked against available.
    const size_t bodyLength = available - metadataLength;
    std::vector<LevelRange> levels;
    if (!collectPVRLevels(plan, static_cast<int>(width), static_cast<int>(height), static_cast<int>(levelCount),
                          bodyLength, levels, describe())) {
        return false;
    }
    _renderFormat = format;
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    if (!plan.decode) {
        return takeLevels(body, bodyLength, levels, LevelStorage::Compressed, nullptr, 0);
    }
    return takeLevels(body, bodyLength, levels, LevelStorage::DecodedApart, decoder, outBytesPerPixel);
}

bool Image::initWithETCData(const unsigned char* data, ssize_t dataLen)
{
    // The whole header must be present before its fields are read.
    if (dataLen < static_cast<ssize_t>(kPKMHeaderSize) || !isValidPKMHeader(data)) {
        e2d::log("Image: %s has no valid PKM header", describe());
        return false;
    }
    const int width = getPKMWidth(data);
    const int height = getPKMHeight(data);
    // A zero side is refused. A PKM file is always decoded in software here, whether or not the
    // device takes ETC.
    if (width == 0 || height == 0) {
        e2d::log("Image: PKM %s has a bad size %d x %d", describe(), width, height);
        return false;
    }
    // Only the blocks that the header's size needs must be present; bytes past them are ignored.
    const size_t needed = etc1DataSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    const size_t available = static_cast<size_t>(dataLen) - kPKMHeaderSize;
    if (available < needed) {
        e2d::log("Image: PKM %s holds %zu of the %zu bytes of blocks its header needs", describe(), available, needed);
        return false;
    }
    // RGB888 takes 3 bytes a pixel, so a 64 x 64 image needs 12288 bytes.
    const size_t size = static_cast<size_t>(width) * height * 3;
    unsigned char* pixels = allocatePixels(size, width, height, "PKM");
    if (!pixels) {
        return false;
    }
    if (!decodeETC1Level(data + kPKMHeaderSize, width, height, pixels)) {
        // The buffer is freed here because it was never handed to _data.
        std::free(pixels);
        _dataLen = 0;
        e2d::log("Image: cannot decode PKM %s", describe());
        return false;
    }
    _data = pixels;
    _dataLen = static_cast<ssize_t>(size);
    _width = width;
    _height = height;
    _renderFormat = PixelFormat::RGB888;
    return true;
}

namespace {

// Lists `count` consecutive levels of whole 4 x 4 blocks, halving down to 1 x 1,
// each followed by `gap` bytes (the next level's size field in KTX files).
bool collectBlockLevels(int width, int height, int count, size_t blockBytes, size_t gap, size_t bodyLength,
                        std::vector<Image::LevelRange>& levels, const char* kind, const char* what)
{
    size_t offset = 0;
    for (int i = 0; i < count; ++i) {
        size_t size = blockLevelSize(width, height, blockBytes);
        // The offset can already be past the body after a gap was added, so that is tested first.
        // The subtraction avoids overflowing offset + size.
        if (offset > bodyLength || size > bodyLength - offset) {
            e2d::log("Image: %s %s level %d (%d x %d, %zu bytes at %zu) lies outside its %zu bytes of data", kind,
                     what, i, width, height, size, offset, bodyLength);
            return false;
        }
        levels.push_back({offset, size, width, height});
        // The gap (in KTX, the next level's size field) is skipped after each level; its value is
        // not read.
        offset += size + gap;
        if (width == 1 && height == 1) {
            break;
        }
        width = halve(width);
        height = halve(height);
    }
    return !levels.empty();
}

} // namespace

bool Image::initWithS3TCData(const unsigned char* data, ssize_t dataLen)
{
    // Only the first three bytes of the magic are compared.
    if (dataLen < static_cast<ssize_t>(kDDSHeaderSize) || std::memcmp(data, "DDS", 3) != 0) {
        e2d::log("Image: %s is too short for a DDS header", describe());
        return false;
    }
    // The height at 12 comes before the width at 16; the FourCC at 84 picks the block kind.
    const uint32_t height = readLE32(data + 12);
    const uint32_t width = readLE32(data + 16);
    const uint32_t mipmapCount = readLE32(data + 28);
    const unsigned char* fourCC = data + 84;

    PixelFormat compressedFormat;
    LevelDecoder decoder;
    // DXT3 and DXT5 use the alpha block size; only DXT1 switches to the opaque one.
    size_t blockBytes = kAlphaBlockBytes;
    if (std::memcmp(fourCC, "DXT1", 4) == 0) {
        compressedFormat = PixelFormat::S3TC_DXT1;
        decoder = decodeS3TCLevel<S3TCDecodeFlag::DXT1>;
        blockBytes = kOpaqueBlockBytes;
    } else if (std::memcmp(fourCC, "DXT3", 4) == 0) {
        compressedFormat = PixelFormat::S3TC_DXT3;
        decoder = decodeS3TCLevel<S3TCDecodeFlag::DXT3>;
    } else if (std::memcmp(fourCC, "DXT5", 4) == 0) {
        compressedFormat = PixelFormat::S3TC_DXT5;
        decoder = decodeS3TCLevel<S3TCDecodeFlag::DXT5>;
    } else {
        e2d::log("Image: DDS %s is not DXT1, DXT3 or DXT5", describe());
        return false;
    }
    // DDS levels are packed without gaps, so the gap is 0.
    return initWithBlockLevels("DDS", width, height, mipmapCount, data + kDDSHeaderSize,
                               static_cast<size_t>(dataLen) - kDDSHeaderSize, blockBytes, 0,
                               Configuration::getInstance()->supportsS3TC(), compressedFormat, decoder);
}

bool Image::initWithATITCData(const unsigned char* data, ssize_t dataLen)
{
    // The header and the first level's size field must both be present before any field is read.
    if (dataLen < static_cast<ssize_t>(kKTXHeaderSize + kKTXLevelSizeField)) {
        e2d::log("Image: %s is too short for a KTX header", describe());
        return false;
    }
    // Only the internal format, size, level count and key/value length are used; the other header
    // fields are not checked.
    const uint32_t internalFormat = readLE32(data + 28);
    const uint32_t width = readLE32(data + 36);
    const uint32_t height = readLE32(data + 40);
    const uint32_t mipmapCount = readLE32(data + 56);
    const uint32_t keyValueLength = readLE32(data + 60);

    PixelFormat compressedFormat;
    LevelDecoder decoder;
    size_t blockBytes = kAlphaBlockBytes;
    switch (internalFormat) {
    case kGLATCRGB:
        compressedFormat = PixelFormat::ATC_RGB;
        decoder = decodeATITCLevel<ATITCDecodeFlag::ATC_RGB>;
        // Only the RGB variant has no alpha, so only it uses the smaller block.
        blockBytes = kOpaqueBlockBytes;
        break;
    case kGLATCExplicitAlpha:
        compressedFormat = PixelFormat::ATC_EXPLICIT_ALPHA;
        decoder = decodeATITCLevel<ATITCDecodeFlag::ATC_EXPLICIT_ALPHA>;
        break;
    case kGLATCInterpolatedAlpha:
        compressedFormat = PixelFormat::ATC_INTERPOLATED_ALPHA;
        decoder = decodeATITCLevel<ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA>;
        break;
    default:
        e2d::log("Image: KTX %s has internal format 0x%X, not an ATC format", describe(), internalFormat);
        return false;
    }
    // The first level's blocks follow the key/value data and its size field.
    const size_t firstLevel = kKTXHeaderSize + static_cast<size_t>(keyValueLength) + kKTXLevelSizeField;
    // Checked before data + firstLevel is formed, so the body pointer and the length subtraction
    // stay within the buffer.
    if (firstLevel > static_cast<size_t>(dataLen)) {
        e2d::log("Image: KTX %s declares %u bytes of key/value data but holds %zd bytes", describe(),
                 keyValueLength, dataLen);
        return false;
    }
    return initWithBlockLevels("KTX", width, height, mipmapCount, data + firstLevel,
                               static_cast<size_t>(dataLen) - firstLevel, blockBytes, kKTXLevelSizeField,
                               Configuration::getInstance()->supportsATITC(), compressedFormat, decoder);
}

bool Image::initWithBlockLevels(const char* kind, uint32_t width, uint32_t height, uint32_t mipmapCount,
                                const unsigned char* body, size_t bodyLength, size_t blockBytes, size_t gap,
                                bool deviceSupports, PixelFormat compressedFormat, LevelDecoder decoder)
{
    // The size is checked here for both DDS and KTX, before any level is walked.
    if (!validSize(width, height)) {
        e2d::log("Image: %s %s has a bad size %u x %u", kind, describe(), width, height);
        return false;
    }
    if (mipmapCount > static_cast<uint32_t>(kMaxMipmaps)) {
        e2d::log("Image: %s %s declares %u levels", kind, describe(), mipmapCount);
        return false;
    }
    // Fewer than 2 counts as one level.
    const int count = mipmapCount < 2 ? 1 : static_cast<int>(mipmapCount);
    std::vector<LevelRange> levels;
    // The walk stops at 1 x 1 even when the count is larger: an 8 x 8 file declaring 10 levels
    // yields 8, 4, 2 and 1.
    if (!collectBlockLevels(static_cast<int>(width), static_cast<int>(height), count, blockBytes, gap, bodyLength,
                            levels, kind, describe())) {
        return false;
    }
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    // The blocks are copied as they are, and the render format is the compressed one.
    if (deviceSupports) {
        _renderFormat = compressedFormat;
        return takeLevels(body, bodyLength, levels, LevelStorage::Compressed, nullptr, 0);
    }
    _renderFormat = PixelFormat::RGBA8888;
    // Otherwise every level is decoded, in level order, into one RGBA8888 buffer at 4 bytes a
    // pixel.
    return takeLevels(body, bodyLength, levels, LevelStorage::DecodedTogether, decoder, 4);
}

} // namespace e2d
