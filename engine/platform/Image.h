#pragma once
// Image: turns the bytes of an image file into pixels (or compressed blocks)
// that a texture can take. Reads files through FileUtils (so the file-data hook
// applies), unwraps E2Z and gzip containers, recognises the kind by its leading
// bytes and decodes PNG, JPEG, TIFF and WebP through their libraries, TGA
// through the TGA reader, and the GPU containers PVR (v2, v3), PKM (ETC), DDS
// (S3TC) and KTX (ATITC). Compressed formats the device cannot take are decoded
// in software.
//
// Every input is untrusted: sizes, offsets and level counts are checked against
// the buffer, decoded sizes above kMaxDecodedBytes are refused, and a failure
// answers false with one log line.
//
// An image belongs to the thread that fills it: initWithImageFileThreadSafe and
// initWithImageData may run on the texture loader thread.

#include "engine/core/Ref.h"
#include "engine/platform/PixelFormat.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace e2d {

struct TGAImage;

struct MipmapInfo {
    unsigned char* address = nullptr;
    int len = 0;
};

class Image : public Ref {
public:
    enum class Format {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        S3TC = 6,
        ATITC = 7,
        TGA = 8,
        UNKNOWN = 10,
    };

    static constexpr int kMaxMipmaps = 16;
    // Largest side, and largest decoded buffer, an image may claim.
    static constexpr int kMaxDimension = 16384;
    static constexpr size_t kMaxDecodedBytes = size_t(256) << 20;
    // The largest image file read: an uncompressed container (PVR, KTX,
    // DDS, TGA) holds what it decodes to and a header, so every file whose
    // pixels are within the decoded bound is read; its header and metadata
    // get a megabyte. A packed image file (E2Z, gzip) inflates to at most as
    // much.
    static constexpr size_t kMaxFileBytes = kMaxDecodedBytes + (size_t(1) << 20);

    Image();
    ~Image() override;

    // Resolves the path, stores it, reads the file (through the hook) and decodes it.
    bool initWithImageFile(const std::string& path);
    // The same for a full path already resolved; safe on the loader thread.
    bool initWithImageFileThreadSafe(const std::string& fullpath);
    // Decodes bytes held in memory; the caller's bytes are never kept.
    bool initWithImageData(const unsigned char* data, ssize_t dataLen);
    // Copies width x height x 4 bytes as RGBA8888 (the length and bits per
    // component are not used).
    bool initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height, int bitsPerComponent,
                         bool preMulti = false);

    unsigned char* getData() const { return _data; }
    ssize_t getDataLen() const { return _dataLen; }
    Format getFileType() const { return _fileType; }
    PixelFormat getRenderFormat() const { return _renderFormat; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    const MipmapInfo* getMipmaps() const { return _mipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }
    // True when the levels were decoded in software into separate buffers.
    bool isUnpacked() const { return _unpack; }
    // Whether the render format is a compressed format of the pixel-format table.
    bool isCompressed() const;

    // For a caller that counts what it holds: decoding refuses, before
    // allocating them and without a log line, pixels that would take more
    // than `bytes` at kPixelBoundBytes a pixel (whatever their format), and
    // exceededPixelBound() then answers true. The image's own bounds still
    // apply; there is no such bound until one is set.
    static constexpr size_t kPixelBoundBytes = 4;
    void setPixelBound(size_t bytes) { _pixelBound = bytes; }
    bool exceededPixelBound() const { return _exceededPixelBound; }

    // The premultiplied state of every PVR version 2 image (false at start).
    static void setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
    // PVRTC formats stay when the device supports PVRTC, else RGBA8888; ETC
    // stays with ETC support, else RGB888; the rest are unchanged.
    static PixelFormat getDevicePixelFormat(PixelFormat format);

    // A level of a container: where its bytes lie in the body, and its size in pixels.
    struct LevelRange {
        size_t offset;
        size_t size;
        int width;
        int height;
    };

    // The kind of file the bytes hold, by their leading bytes.
    static Format detectFormat(const unsigned char* data, ssize_t dataLen);

protected:
    bool decode(const unsigned char* data, ssize_t dataLen);

    bool initWithPngData(const unsigned char* data, ssize_t dataLen);
    bool initWithJpgData(const unsigned char* data, ssize_t dataLen);
    bool initWithTiffData(const unsigned char* data, ssize_t dataLen);
    bool initWithWebpData(const unsigned char* data, ssize_t dataLen);
    bool initWithTGAData(TGAImage* tgaData);

    // GPU texture containers (ImageContainers.cpp).
    bool initWithPVRData(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRv2Data(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRv3Data(const unsigned char* data, ssize_t dataLen);
    bool initWithETCData(const unsigned char* data, ssize_t dataLen);
    bool initWithS3TCData(const unsigned char* data, ssize_t dataLen);
    bool initWithATITCData(const unsigned char* data, ssize_t dataLen);

    // Decodes one stored level into the render format; false on failure.
    using LevelDecoder = bool (*)(const unsigned char* in, int width, int height, unsigned char* out);
    enum class LevelStorage {
        Compressed,      // a copy of the body; levels point into it
        DecodedTogether, // every level decoded, one after another, into one buffer
        DecodedApart,    // every level decoded into a buffer of its own (unpacked)
    };
    // Fills the data and levels from a container body whose level ranges were
    // checked. Decoded levels take `outBytesPerPixel` bytes per pixel.
    bool takeLevels(const unsigned char* body, size_t bodyLength, const std::vector<LevelRange>& levels,
                    LevelStorage storage, LevelDecoder decoder, int outBytesPerPixel);

    // The shared part of DDS and KTX: `mipmapCount` levels of 4 x 4 blocks from
    // `body`, each followed by `gap` bytes; kept compressed when the device
    // supports the format, else decoded into RGBA8888.
    bool initWithBlockLevels(const char* kind, uint32_t width, uint32_t height, uint32_t mipmapCount,
                             const unsigned char* body, size_t bodyLength, size_t blockBytes, size_t gap,
                             bool deviceSupports, PixelFormat compressedFormat, LevelDecoder decoder);

    // Premultiplies an RGBA8888 buffer in place and marks the image premultiplied.
    void premultipliedAlpha();

    // Frees the pixel buffers (one per level when unpacked) and clears the levels.
    void releaseData();
    // Allocates `size` bytes for the decoded pixels of a width x height image;
    // null (with a log line naming `what`) when the size is refused or malloc fails.
    unsigned char* allocatePixels(size_t size, int width, int height, const char* what);
    // Keeps a copy of `size` bytes as the image's data; false when out of memory.
    bool copyData(const unsigned char* bytes, size_t size, const char* what);
    // Adds a level in software-decoded (unpacked) mode: the image owns `pixels`.
    void addDecodedLevel(unsigned char* pixels, size_t size);
    // Adds a level that points into the image's own data.
    void addLevel(unsigned char* address, size_t size);

    unsigned char* _data = nullptr;
    ssize_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    bool _unpack = false;
    Format _fileType = Format::UNKNOWN;
    PixelFormat _renderFormat = PixelFormat::NONE;
    MipmapInfo _mipmaps[kMaxMipmaps];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = true;
    std::string _filePath;
    size_t _pixelBound = SIZE_MAX;
    bool _exceededPixelBound = false;
    // Whether width x height pixels would take more than the caller's
    // bound; notes it when they would.
    bool exceedsPixelBound(size_t width, size_t height);
    // Name of the input in log lines: the file path, or "image data".
    const char* describe() const;
};

} // namespace e2d
