/*
 * Turns encoded image bytes into one pixel buffer with its width, height, pixel format and
 * premultiplied flag. Files are read through FileUtils with a size cap, then initWithImageData
 * unwraps an E2Z or gzip container, and decode sniffs the signature with detectFormat and hands
 * the bytes to a reader per format, with TGA tried last. Every reader here gets its buffer from
 * allocatePixels, which enforces the dimension, byte and pixel-count limits, and writes the
 * image's fields only on success. The pixels are owned either by _data or, when _unpack is set, by
 * each mipmap level, and releaseData frees whichever is in use. libpng and libjpeg errors return
 * through setjmp/longjmp, and libtiff errors are captured into a string.
 */
#include "engine/platform/Image.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/Data.h"
#include "engine/core/Log.h"
#include "engine/core/ZipUtils.h"
#include "engine/platform/ETC1Decoder.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/TGAReader.h"

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace e2d {

namespace {

// Compared with the first eight bytes of the input in detectFormat and must match in full.
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Matched against the first four bytes read as a little-endian 32-bit word, the second way
// detectFormat recognises PVR data.
constexpr uint32_t kPVRv3Version = 0x03525650;
// Least input length before the PVR checks, which read the tag at bytes 44 to 47.
constexpr size_t kPVRHeaderSize = 52;

bool validPKMHeader(const unsigned char* data, ssize_t dataLen)
{
    // The length test comes first, so isValidPKMHeader never reads past the end of a short buffer.
    return dataLen >= static_cast<ssize_t>(kPKMHeaderSize) && isValidPKMHeader(data);
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle and shared helpers

Image::Image() = default;

Image::~Image()
{
    releaseData();
}

// Two ownership modes: with _unpack set, each of the first _numberOfMipmaps levels owns its own
// malloc'd block and _data is not freed; otherwise only _data is freed and level addresses are
// just forgotten. Afterwards the image is empty and can be filled again.
void Image::releaseData()
{
    if (_unpack) {
        for (int i = 0; i < _numberOfMipmaps; ++i) {
            std::free(_mipmaps[i].address);
        }
    } else {
        std::free(_data);
    }
    _data = nullptr;
    _dataLen = 0;
    _unpack = false;
    // Every slot is reset, not only the used ones, so no stale address survives into the next
    // image.
    for (MipmapInfo& level : _mipmaps) {
        level = MipmapInfo();
    }
    _numberOfMipmaps = 0;
}

const char* Image::describe() const
{
    // Names the image in log messages: the resolved path when it came from a file.
    return _filePath.empty() ? "image data" : _filePath.c_str();
}

bool Image::exceedsPixelBound(size_t width, size_t height)
{
    // Integer division rounds the allowance down. width and height are already capped by
    // kMaxDimension on the allocatePixels path, which bounds their product there.
    if (width * height > _pixelBound / kPixelBoundBytes) {
        // The flag stays set until the next initWithImageData, so a refusal for size can be told
        // apart from damaged data.
        _exceededPixelBound = true;
        return true;
    }
    return false;
}

// Refuses in a fixed order: implausible sizes are logged, the pixel bound only sets
// _exceededPixelBound, and a failed malloc is logged. Returns null on any refusal; on success the
// caller owns the block and frees it with std::free.
unsigned char* Image::allocatePixels(size_t size, int width, int height, const char* what)
{
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension || size == 0 ||
        size > kMaxDecodedBytes) {
        e2d::log("Image: %s %s claims %d x %d pixels (%zu bytes); refused", what, describe(), width, height, size);
        return nullptr;
    }
    if (exceedsPixelBound(static_cast<size_t>(width), static_cast<size_t>(height))) {
        return nullptr;
    }
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(size));
    if (!pixels) {
        e2d::log("Image: cannot allocate %zu bytes for %s %s", size, what, describe());
    }
    return pixels;
}

bool Image::copyData(const unsigned char* bytes, size_t size, const char* what)
{
    // At least one byte is allocated, so copying an empty block still leaves _data non-null with
    // _dataLen 0. The old _data is overwritten, not freed: call releaseData first.
    _data = static_cast<unsigned char*>(std::malloc(size > 0 ? size : 1));
    if (!_data) {
        e2d::log("Image: cannot allocate %zu bytes for %s %s", size, what, describe());
        return false;
    }
    if (size > 0) {
        std::memcpy(_data, bytes, size);
    }
    _dataLen = static_cast<ssize_t>(size);
    return true;
}

// Setting _unpack makes releaseData free each level instead of _data. The caller keeps
// _numberOfMipmaps below the capacity of _mipmaps.
void Image::addDecodedLevel(unsigned char* pixels, size_t size)
{
    _unpack = true;
    _mipmaps[_numberOfMipmaps].address = pixels;
    _mipmaps[_numberOfMipmaps].len = static_cast<int>(size);
    ++_numberOfMipmaps;
}

// Does not touch _unpack, so a level added here is freed by releaseData only when another level
// was added through addDecodedLevel.
void Image::addLevel(unsigned char* address, size_t size)
{
    _mipmaps[_numberOfMipmaps].address = address;
    _mipmaps[_numberOfMipmaps].len = static_cast<int>(size);
    ++_numberOfMipmaps;
}

bool Image::isCompressed() const
{
    const PixelFormatInfo* info = findPixelFormatInfo(_renderFormat);
    // A format missing from the table counts as not compressed.
    return info && info->compressed;
}

// ---------------------------------------------------------------------------
// Entry points

bool Image::initWithImageFile(const std::string& path)
{
    FileUtils* files = FileUtils::getInstance();
    // Without a FileUtils instance the path is kept as given and nothing is read, so the call
    // fails at the null check.
    _filePath = files ? files->fullPathForFilename(path) : path;
    // kMaxFileBytes caps how much the reader will return.
    Data data = files ? files->getDataFromFile(_filePath, kMaxFileBytes) : Data();
    if (data.isNull()) {
        e2d::log("Image: cannot read %s", path.c_str());
        return false;
    }
    return initWithImageData(data.getBytes(), data.getSize());
}

bool Image::initWithImageFileThreadSafe(const std::string& fullpath)
{
    // Takes the path as already resolved and skips fullPathForFilename.
    _filePath = fullpath;
    FileUtils* files = FileUtils::getInstance();
    Data data = files ? files->getDataFromFile(fullpath, kMaxFileBytes) : Data();
    if (data.isNull()) {
        e2d::log("Image: cannot read %s", fullpath.c_str());
        return false;
    }
    return initWithImageData(data.getBytes(), data.getSize());
}

bool Image::initWithImageData(const unsigned char* data, ssize_t dataLen)
{
    // The argument check comes before releaseData, so a call with null or empty input leaves the
    // current image in place; any later failure leaves the image empty.
    if (!data || dataLen <= 0) {
        return false;
    }
    releaseData();
    // Cleared for each new image, so the flag only ever describes the latest attempt.
    _exceededPixelBound = false;
    // Unwrap packed files first; the caller's bytes are never changed or kept.
    unsigned char* unpacked = nullptr;
    ssize_t unpackedLen = 0;
    if (ZipUtils::isE2ZBuffer(data, dataLen)) {
        // An enciphered container is deciphered in place, so work on a copy.
        unsigned char* copy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(dataLen)));
        if (!copy) {
            e2d::log("Image: cannot allocate %zd bytes to unpack %s", dataLen, describe());
            return false;
        }
        std::memcpy(copy, data, static_cast<size_t>(dataLen));
        bool tooLong = false;
        // Inflation stops at kMaxFileBytes; tooLong reports that cap apart from damaged data, so
        // the log can say which happened.
        unpackedLen = ZipUtils::inflateE2ZBuffer(copy, dataLen, &unpacked, kMaxFileBytes, &tooLong);
        // The enciphered copy is no longer needed once unpacked holds the inflated bytes.
        std::free(copy);
        if (tooLong) {
            e2d::log("Image: %s", ZipUtils::describeTooLong(describe(), kMaxFileBytes).c_str());
            return false;
        }
        if (!unpacked || unpackedLen <= 0) {
            e2d::log("Image: cannot unpack the E2Z container %s", describe());
            // Freed here in case the inflater handed back a buffer even though it failed.
            std::free(unpacked);
            return false;
        }
    } else if (ZipUtils::isGZipBuffer(data, dataLen)) {
        bool tooLong = false;
        unpackedLen = ZipUtils::inflateMemory(data, dataLen, &unpacked, kMaxFileBytes, &tooLong);
        if (tooLong) {
            e2d::log("Image: %s", ZipUtils::describeTooLong(describe(), kMaxFileBytes).c_str());
            return false;
        }
        if (!unpacked || unpackedLen <= 0) {
            e2d::log("Image: cannot inflate the gzip stream %s", describe());
            std::free(unpacked);
            return false;
        }
    }
    // Decodes the inflated bytes when a container was found, else the caller's bytes. unpacked is
    // freed right after, so no reader may keep pointers into the bytes it decodes.
    bool ok = unpacked ? decode(unpacked, unpackedLen) : decode(data, dataLen);
    std::free(unpacked);
    return ok;
}

bool Image::decode(const unsigned char* data, ssize_t dataLen)
{
    // Stored before decoding and kept even when decoding fails; the TGA reader overwrites UNKNOWN
    // with TGA.
    _fileType = detectFormat(data, dataLen);
    bool ok = false;
    switch (_fileType) {
    case Format::PNG:
        ok = initWithPngData(data, dataLen);
        break;
    case Format::JPG:
        ok = initWithJpgData(data, dataLen);
        break;
    case Format::TIFF:
        ok = initWithTiffData(data, dataLen);
        break;
    case Format::WEBP:
        ok = initWithWebpData(data, dataLen);
        break;
    case Format::PVR:
        ok = initWithPVRData(data, dataLen);
        break;
    case Format::ETC:
        ok = initWithETCData(data, dataLen);
        break;
    case Format::S3TC:
        ok = initWithS3TCData(data, dataLen);
        break;
    case Format::ATITC:
        ok = initWithATITCData(data, dataLen);
        break;
    default: {
        // Unknown bytes are tried as TGA, which has no signature.
        std::unique_ptr<TGAImage> tga = loadTGA(data, static_cast<size_t>(dataLen), _pixelBound / kPixelBoundBytes);
        // A memory failure whose header dimensions exceed the bound is reported only through
        // _exceededPixelBound, with no "not an image" log.
        if (tga && tga->status == TGA_ERROR_MEMORY && tga->width > 0 && tga->height > 0 &&
            exceedsPixelBound(static_cast<size_t>(tga->width), static_cast<size_t>(tga->height))) {
            return false;
        }
        ok = tga && initWithTGAData(tga.get());
        if (!ok) {
            e2d::log("Image: %s is not an image this engine reads", describe());
        }
        break;
    }
    }
    return ok;
}

// dataLen and bitsPerComponent are ignored: data must hold width x height x 4 bytes of RGBA, for
// example 24 bytes for 2 x 3 pixels.
bool Image::initWithRawData(const unsigned char* data, ssize_t /*dataLen*/, int width, int height,
                            int /*bitsPerComponent*/, bool preMulti)
{
    if (!data || width <= 0 || height <= 0) {
        return false;
    }
    releaseData();
    // Computed in size_t so the product cannot wrap in int; allocatePixels rejects oversized
    // dimensions before the memcpy.
    size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    unsigned char* pixels = allocatePixels(size, width, height, "raw data");
    if (!pixels) {
        return false;
    }
    std::memcpy(pixels, data, size);
    _data = pixels;
    _dataLen = static_cast<ssize_t>(size);
    _width = width;
    _height = height;
    _renderFormat = PixelFormat::RGBA8888;
    _hasPremultipliedAlpha = preMulti;
    return true;
}

// Checks run in a fixed order and the first match wins; each check first makes sure the bytes it
// reads are there. Anything unmatched is UNKNOWN, which decode then tries as TGA.
Image::Format Image::detectFormat(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen <= 0) {
        return Format::UNKNOWN;
    }
    if (dataLen >= 9 && std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0) {
        return Format::PNG;
    }
    if (dataLen >= 5 && data[0] == 0xFF && data[1] == 0xD8) {
        return Format::JPG;
    }
    // Either byte-order mark must be followed by its two magic bytes in the matching order.
    if (dataLen >= 5 && ((std::memcmp(data, "II", 2) == 0 && data[2] == 0x2A && data[3] == 0x00) ||
                         (std::memcmp(data, "MM", 2) == 0 && data[2] == 0x00 && data[3] == 0x2A))) {
        return Format::TIFF;
    }
    if (dataLen >= 13 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
        return Format::WEBP;
    }
    // PVR is accepted by a tag at byte 44 or by a version word at the start.
    if (dataLen >= static_cast<ssize_t>(kPVRHeaderSize) &&
        (std::memcmp(data + 44, "PVR!", 4) == 0 || readLE32(data) == kPVRv3Version)) {
        return Format::PVR;
    }
    if (validPKMHeader(data, dataLen)) {
        return Format::ETC;
    }
    if (dataLen >= 3 && std::memcmp(data, "DDS", 3) == 0) {
        return Format::S3TC;
    }
    // Byte 0 is not examined; only bytes 1 to 3 must be "KTX".
    if (dataLen >= 4 && std::memcmp(data + 1, "KTX", 3) == 0) {
        return Format::ATITC;
    }
    return Format::UNKNOWN;
}

// ---------------------------------------------------------------------------
// PNG

namespace {

// A read cursor over the caller's buffer for libpng; offset only grows and never passes size.
struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t offset;
};

void pngReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Written as size - offset, which cannot underflow because offset <= size, rather than offset
    // + length, which could overflow. A short read raises png_error, which ends in pngError's
    // longjmp.
    if (length > source->size - source->offset) {
        png_error(png, "pngReaderCallback failed");
    }
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// Keeps only the first message in the string passed as the error pointer, then jumps back to the
// setjmp in initWithPngData. It must not return to libpng.
void pngError(png_structp png, png_const_charp message)
{
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text && text->empty()) {
        *text = message;
    }
    png_longjmp(png, 1);
}

// Warnings are dropped so nothing reaches standard error.
void pngWarning(png_structp, png_const_charp) {}

// (channel * (a + 1)) >> 8 for R, G and B of each RGBA pixel; alpha unchanged.
void premultiplyRow(unsigned char* p, size_t pixels)
{
    // Worked numbers: a channel of 200 with alpha 127 gives 200 x 128 >> 8 = 100; alpha 255 leaves
    // a channel unchanged (c x 256 >> 8 = c) and alpha 0 gives 0.
    size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes; the products (at most 255 x 256)
    // fit, and the alpha lanes are put back unchanged.
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    // _mm_set_epi16 lists lanes from high to low, so lanes 3 and 7 are marked: the alpha of each
    // of the two pixels in a half.
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    for (; i + 4 <= pixels; i += 4, p += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i halves[2] = {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
        for (__m128i& h : halves) {
            // Copies lane 3 of each 64-bit half to all four of its lanes, giving every channel its
            // own pixel's alpha.
            __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(h, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
            __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(h, _mm_add_epi16(a, one)), 8);
            h = _mm_or_si128(_mm_andnot_si128(alphaLanes, scaled), _mm_and_si128(alphaLanes, h));
        }
        // Every value is at most 255 after the shift, so the saturating pack only narrows.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(halves[0], halves[1]));
    }
#endif
    // Handles the 0 to 3 pixels left over by the vector loop, or every pixel when SSE2 is not
    // available.
    for (; i < pixels; ++i, p += 4) {
        const uint32_t a1 = p[3] + 1u;
        p[0] = static_cast<unsigned char>((p[0] * a1) >> 8);
        p[1] = static_cast<unsigned char>((p[1] * a1) >> 8);
        p[2] = static_cast<unsigned char>((p[2] * a1) >> 8);
    }
}

} // namespace

bool Image::initWithPngData(const unsigned char* data, ssize_t dataLen)
{
    // The signature is checked again because this reader can be called with bytes that did not
    // pass through detectFormat.
    if (dataLen < 8 || png_sig_cmp(data, 0, 8) != 0) {
        e2d::log("Image: %s has no PNG signature", describe());
        return false;
    }
    std::string error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    if (!png) {
        e2d::log("Image: cannot create a PNG reader for %s", describe());
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        e2d::log("Image: cannot create a PNG reader for %s", describe());
        return false;
    }
    PngSource source{data, static_cast<size_t>(dataLen), 0};
    // Everything that must survive a longjmp out of libpng lives here.
    unsigned char* volatile pixels = nullptr;
    // Nonzero when any later libpng call longjmps here; the structs and any allocated pixels are
    // released before returning.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(pixels);
        e2d::log("Image: PNG %s is damaged (%s)", describe(), error.c_str());
        return false;
    }
    // libpng then refuses larger images inside png_read_info, so the width and height later fit in
    // int.
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_set_read_fn(png, &source, pngReadFromMemory);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    png_byte bitDepth = png_get_bit_depth(png, info);
    png_uint_32 colorType = png_get_color_type(png, info);

    // Palette to RGB, low-bit grey to 8 bits, transparency to alpha, 16 bits to 8.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (bitDepth < 8) {
        png_set_packing(png);
    }
    // Interlaced images need every pass read.
    int passes = png_set_interlace_handling(png);
    // Applies the transforms so the colour type and row size read next describe the output, not
    // the file.
    png_read_update_info(png, info);

    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
        _renderFormat = PixelFormat::I8;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        _renderFormat = PixelFormat::AI88;
        break;
    case PNG_COLOR_TYPE_RGB:
        _renderFormat = PixelFormat::RGB888;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        _renderFormat = PixelFormat::RGBA8888;
        break;
    default:
        // Does not return: it jumps to the setjmp handler like any other libpng error.
        png_error(png, "unexpected colour type after transforms");
    }

    // Bytes per output row after the transforms, for example 400 for an RGBA image 100 pixels
    // wide.
    const size_t rowBytes = png_get_rowbytes(png, info);
    const size_t size = rowBytes * height;
    pixels = allocatePixels(size, static_cast<int>(width), static_cast<int>(height), "PNG");
    if (!pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Only RGBA output is premultiplied; grey with alpha stays straight.
    const bool premultiply = _renderFormat == PixelFormat::RGBA8888;
    if (passes == 1) {
        // One row at a time, premultiplied while it is still in the cache.
        for (png_uint_32 y = 0; y < height; ++y) {
            unsigned char* row = pixels + y * rowBytes;
            png_read_row(png, row, nullptr);
            if (premultiply) {
                premultiplyRow(row, width);
            }
        }
    } else {
        // Each pass fills part of every row in place, so values are final only after the last pass
        // and premultiplying must wait for it.
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png, pixels + y * rowBytes, nullptr);
            }
        }
        if (premultiply) {
            // The whole buffer is treated as one long row, which works because RGBA rows are width
            // x 4 bytes with no padding.
            premultiplyRow(pixels, static_cast<size_t>(width) * height);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    _data = pixels;
    _dataLen = static_cast<ssize_t>(size);
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _hasPremultipliedAlpha = premultiply;
    return true;
}

// Marks the image as premultiplied even when it is not RGBA8888 or has no pixels; a second call
// multiplies again.
void Image::premultipliedAlpha()
{
    if (_renderFormat == PixelFormat::RGBA8888 && _data) {
        premultiplyRow(_data, static_cast<size_t>(_width) * _height);
    }
    _hasPremultipliedAlpha = true;
}

// ---------------------------------------------------------------------------
// JPEG

namespace {

// base must stay the first member so cinfo->err can be cast back to JpegError in the callbacks.
struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

// libjpeg's error_exit must not return, so it formats the message and jumps to the setjmp in
// initWithJpgData.
void jpegErrorExit(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    longjmp(error->jump, 1);
}

// Warnings are not printed; running out of data (the file's end, or a
// marker where the scan's data should go on) is remembered, since the
// library then fills the rest of the image and carries on.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
        reinterpret_cast<JpegError*>(cinfo->err)->truncated = true;
    }
}

} // namespace

bool Image::initWithJpgData(const unsigned char* data, ssize_t dataLen)
{
    jpeg_decompress_struct cinfo;
    JpegError error;
    // The standard manager is filled in first; the two callbacks are then replaced.
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegErrorExit;
    error.base.emit_message = jpegEmitMessage;
    error.message[0] = '\0';
    error.truncated = false;
    unsigned char* volatile pixels = nullptr;
    // Set before jpeg_create_decompress, so errors from any later libjpeg call land here.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(pixels);
        e2d::log("Image: JPEG %s is damaged (%s)", describe(), error.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(dataLen));
    jpeg_read_header(&cinfo, TRUE);
    // Grey input is kept as one channel; every other colour space is requested as RGB.
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        _renderFormat = PixelFormat::I8;
    } else {
        cinfo.out_color_space = JCS_RGB;
        _renderFormat = PixelFormat::RGB888;
    }
    // Fills output_width, output_height and output_components, which are needed to size the buffer
    // before decompression starts.
    jpeg_calc_output_dimensions(&cinfo);
    const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    const size_t size = rowBytes * cinfo.output_height;
    pixels = allocatePixels(size, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                            "JPEG");
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    // A truncated file is refused below: its rows past the end (grey) are
    // not decoded at all.
    while (cinfo.output_scanline < cinfo.output_height && !error.truncated) {
        JSAMPROW row = pixels + static_cast<size_t>(cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Finishing is skipped for a truncated file, since the rest of the image was never read.
    if (!error.truncated) {
        jpeg_finish_decompress(&cinfo);
    }
    _width = static_cast<int>(cinfo.output_width);
    _height = static_cast<int>(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    if (error.truncated) {
        std::free(pixels);
        e2d::log("Image: JPEG %s is truncated", describe());
        return false;
    }

    _data = pixels;
    _dataLen = static_cast<ssize_t>(size);
    _hasPremultipliedAlpha = false;
    return true;
}

// ---------------------------------------------------------------------------
// TIFF

namespace {

// A memory stream for libtiff, plus the first error message seen while reading.
struct TiffSource {
    const unsigned char* data;
    toff_t size;
    toff_t offset;
    std::string error;
};

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* source = static_cast<TiffSource*>(handle);
    // A read past the end returns 0 and moves nothing, rather than a partial count.
    if (size <= 0 || static_cast<toff_t>(size) > source->size - source->offset) {
        return 0;
    }
    std::memcpy(buffer, source->data + source->offset, static_cast<size_t>(size));
    source->offset += static_cast<toff_t>(size);
    return size;
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t)
{
    // Read-only: any write reports 0 bytes written.
    return 0;
}

// toff_t is unsigned, so a backward offset arrives wrapped and the sum wraps back: with size 1000,
// SEEK_END by -8 gives 992.
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<TiffSource*>(handle);
    toff_t target;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = source->offset + offset;
        break;
    case SEEK_END:
        target = source->size + offset;
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    // Only SEEK_END may land exactly on the end; SEEK_SET or SEEK_CUR to size fails with -1.
    if (target >= source->size && !(whence == SEEK_END && target == source->size)) {
        return static_cast<toff_t>(-1);
    }
    source->offset = target;
    return target;
}

// The buffer belongs to the caller, so closing frees nothing.
int tiffClose(thandle_t)
{
    return 0;
}

toff_t tiffSize(thandle_t handle)
{
    return static_cast<TiffSource*>(handle)->size;
}

int tiffMap(thandle_t, void**, toff_t*)
{
    // Reports that the buffer cannot be mapped.
    return 0;
}

void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffErrorHandler(TIFF*, void* userData, const char* module, const char* format, va_list args)
{
    auto* source = static_cast<TiffSource*>(userData);
    if (source && source->error.empty()) {
        char message[256];
        // The message is cut to 255 characters; only the first error of a read is kept.
        std::vsnprintf(message, sizeof(message), format, args);
        source->error = std::string(module ? module : "libtiff") + ": " + message;
    }
    return 1; // handled: nothing reaches standard error
}

int tiffWarningHandler(TIFF*, void*, const char*, const char*, va_list)
{
    // Warnings are swallowed.
    return 1;
}

} // namespace

bool Image::initWithTiffData(const unsigned char* data, ssize_t dataLen)
{
    TiffSource source{data, static_cast<toff_t>(dataLen), 0, std::string()};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        e2d::log("Image: cannot create a TIFF reader for %s", describe());
        return false;
    }
    // source is the user data for both handlers, so errors land in source.error.
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffErrorHandler, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarningHandler, &source);
    // Caps each single allocation inside libtiff at the engine's decoded-byte limit.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxDecodedBytes));
    // Read-only open through the callbacks above; the name appears only in libtiff's messages.
    TIFF* tif = TIFFClientOpenExt("file.tif", "r", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                  tiffMap, tiffUnmap, options);
    // The options are no longer needed once the open call has returned.
    TIFFOpenOptionsFree(options);
    if (!tif) {
        e2d::log("Image: cannot open TIFF %s (%s)", describe(), source.error.c_str());
        return false;
    }
    uint32_t width = 0, height = 0;
    // A missing tag leaves the value at 0, and allocatePixels then refuses the image.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    const size_t size = static_cast<size_t>(width) * height * 4;
    // Values above the int range are passed as 0 so allocatePixels refuses them instead of seeing
    // a negative number.
    unsigned char* pixels = allocatePixels(size, static_cast<int>(width > 0x7FFFFFFF ? 0 : width),
                                           static_cast<int>(height > 0x7FFFFFFF ? 0 : height), "TIFF");
    if (!pixels) {
        TIFFClose(tif);
        return false;
    }
    // The oriented RGBA reader writes ABGR words: R, G, B, A bytes in memory.
    if (!TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(pixels), ORIENTATION_TOPLEFT,
                                   0)) {
        TIFFClose(tif);
        std::free(pixels);
        e2d::log("Image: cannot read the pixels of TIFF %s (%s)", describe(), source.error.c_str());
        return false;
    }
    TIFFClose(tif);
    _data = pixels;
    _dataLen = static_cast<ssize_t>(size);
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _renderFormat = PixelFormat::RGBA8888;
    // The RGBA reader hands out premultiplied colours.
    _hasPremultipliedAlpha = true;
    return true;
}

// ---------------------------------------------------------------------------
// WebP

bool Image::initWithWebpData(const unsigned char* data, ssize_t dataLen)
{
    WebPDecoderConfig config;
    // Fails only when the library's interface does not match the headers this file was built with.
    if (!WebPInitDecoderConfig(&config)) {
        e2d::log("Image: cannot create a WebP decoder for %s", describe());
        return false;
    }
    if (WebPGetFeatures(data, static_cast<size_t>(dataLen), &config.input) != VP8_STATUS_OK ||
        config.input.width <= 0 || config.input.height <= 0) {
        e2d::log("Image: WebP %s has no readable header", describe());
        return false;
    }
    const int width = config.input.width;
    const int height = config.input.height;
    // Four bytes per pixel with no padding, so the buffer is exactly size bytes.
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t size = stride * static_cast<size_t>(height);
    unsigned char* pixels = allocatePixels(size, width, height, "WebP");
    if (!pixels) {
        return false;
    }
    // Output goes straight into pixels as straight RGBA; with is_external_memory set, libwebp
    // neither allocates nor frees the buffer.
    config.output.colorspace = MODE_RGBA;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = size;
    config.output.is_external_memory = 1;
    if (WebPDecode(data, static_cast<size_t>(dataLen), &config) != VP8_STATUS_OK) {
        // Frees only what libwebp allocated for itself; pixels are freed separately.
        WebPFreeDecBuffer(&config.output);
        std::free(pixels);
        e2d::log("Image: WebP %s is damaged", describe());
        return false;
    }
    WebPFreeDecBuffer(&config.output);
    _data = pixels;
    _dataLen = static_cast<ssize_t>(size);
    _width = width;
    _height = height;
    _renderFormat = PixelFormat::RGBA8888;
    _hasPremultipliedAlpha = false;
    return true;
}

// ---------------------------------------------------------------------------
// TGA

bool Image::initWithTGAData(TGAImage* tga)
{
    // Only a fully loaded image is taken; every other loader status counts as failure.
    if (!tga || tga->status != TGA_OK) {
        return false;
    }
    // Of the true-colour types, 32, 24 and 16 bits are taken, and of type 3 only 8 bits.
    const bool trueColour = tga->type == 2 || tga->type == 10;
    PixelFormat format = PixelFormat::NONE;
    if (trueColour && tga->pixelDepth == 32) {
        format = PixelFormat::RGBA8888;
    } else if (trueColour && tga->pixelDepth == 24) {
        format = PixelFormat::RGB888;
    } else if (trueColour && tga->pixelDepth == 16) {
        format = PixelFormat::RGB5A1; // the 16-bit pixels pass unchanged
    } else if (tga->type == 3 && tga->pixelDepth == 8) {
        format = PixelFormat::I8;
    } else {
        e2d::log("Image: TGA %s of type %u with %u bits per pixel is not supported", describe(), tga->type,
                 tga->pixelDepth);
        return false;
    }
    _width = tga->width;
    _height = tga->height;
    // Bytes per pixel come from the bit depth, for example 4 x 2 pixels at 24 bits give 24 bytes.
    _dataLen = static_cast<ssize_t>(_width) * _height * (tga->pixelDepth / 8);
    // The loader gives up its pixel buffer; releaseData will later free it with std::free.
    _data = tga->takePixels();
    _renderFormat = format;
    _fileType = Format::TGA;
    _hasPremultipliedAlpha = false;
    return true;
}

} // namespace e2d
