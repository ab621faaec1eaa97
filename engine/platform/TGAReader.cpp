/*
 * Reads a TGA image from memory in a fixed order. It reads the header fields into a TGAImage and
 * rejects unsupported types, depths and sizes. It then finds the pixel data past the ID field and
 * colour map, and either copies it or expands run-length packets into one malloc'd buffer. Last
 * come a red-blue swap and row reversal. Every failure after the null check still returns the
 * record with a status, so callers test status rather than null. The record owns the buffer until
 * takePixels hands it over.
 */
#include "engine/platform/TGAReader.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace e2d {

namespace {

enum TGAType : uint8_t { TGA_COLOR_MAPPED = 1, TGA_TRUE_COLOR = 2, TGA_GREY = 3, TGA_RLE_TRUE_COLOR = 10 };

constexpr uint8_t kOriginBit = 0x20;
constexpr uint8_t kRunPacketBit = 0x80;

// Offset of the first pixel byte: after the header, the ID field and a colour map.
size_t pixelDataOffset(const unsigned char* header)
{
    // header[0] is the ID field's length and header[1] the colour-map type. The map's entry count
    // is at byte 5 and its bits per entry at byte 7. For 256 entries of 24 bits, 256 x 3 = 768
    // bytes are skipped; 15-bit entries round up to 2 bytes each.
    size_t offset = kTGAHeaderSize + header[0];
    if (header[1] != 0) {
        size_t entries = readLE16(header + 5);
        size_t entryBits = header[7];
        offset += entries * ((entryBits + 7) / 8);
    }
    return offset;
}

void swapRedBlue(unsigned char* pixels, size_t count, size_t bytesPerPixel)
{
    for (size_t i = 0; i < count; ++i, pixels += bytesPerPixel) {
        // Swaps bytes 0 and 2 of each pixel, leaving the middle byte and any fourth byte in place.
        std::swap(pixels[0], pixels[2]);
    }
}

// Fills `out` from run-length packets, each clamped to the pixels left and to
// the input. False when the input ends before every pixel is written.
bool readRunLengthPixels(const unsigned char* in, size_t inLength, unsigned char* out, size_t pixelCount,
                         size_t bytesPerPixel)
{
    size_t pos = 0;
    size_t written = 0;
    while (written < pixelCount && pos < inLength) {
        uint8_t packet = in[pos++];
        // The low seven bits hold the count minus one, so a packet covers 1 to 128 pixels. The
        // count is cut to the pixels still missing, so the output never overruns.
        size_t count = std::min<size_t>((packet & 0x7F) + 1, pixelCount - written);
        if (packet & kRunPacketBit) {
            // A run packet needs one whole pixel after it, which is then repeated count times.
            if (inLength - pos < bytesPerPixel) {
                break;
            }
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(out + (written + i) * bytesPerPixel, in + pos, bytesPerPixel);
            }
            pos += bytesPerPixel;
        } else {
            // A raw packet copies only as many whole pixels as the input still holds. When none
            // are left, the loop stops.
            count = std::min(count, (inLength - pos) / bytesPerPixel);
            if (count == 0) {
                break;
            }
            std::memcpy(out + written * bytesPerPixel, in + pos, count * bytesPerPixel);
            pos += count * bytesPerPixel;
        }
        written += count;
    }
    // Pixels the loop did not reach keep whatever the buffer held; loadTGA zeroes it with calloc.
    return written == pixelCount;
}

// Reverses the row order in place; false when the row buffer cannot be had.
bool flipRows(TGAImage& image)
{
    size_t rowBytes = static_cast<size_t>(image.width) * (image.pixelDepth / 8);
    unsigned char* row = static_cast<unsigned char*>(std::malloc(rowBytes));
    if (!row) {
        return false;
    }
    // Swapping from the outside in stops at the middle, so an odd height leaves the middle row in
    // place.
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        unsigned char* a = image.imageData + static_cast<size_t>(top) * rowBytes;
        unsigned char* b = image.imageData + static_cast<size_t>(bottom) * rowBytes;
        std::memcpy(row, a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row, rowBytes);
    }
    std::free(row);
    return true;
}

} // namespace

TGAImage::~TGAImage()
{
    std::free(imageData);
}

// Afterwards imageData is null, so the destructor's free does nothing.
unsigned char* TGAImage::takePixels()
{
    unsigned char* pixels = imageData;
    imageData = nullptr;
    return pixels;
}

std::unique_ptr<TGAImage> loadTGA(const unsigned char* bytes, size_t length, size_t maxPixels)
{
    if (!bytes) {
        return nullptr;
    }
    auto image = std::make_unique<TGAImage>();
    if (length < kTGAHeaderSize) {
        e2d::log("TGA: %zu bytes are too few for a header", length);
        image->status = TGA_ERROR_MEMORY;
        return image;
    }
    image->type = bytes[2];
    // Sizes are read as signed 16-bit values, so stored values above 32767 turn negative and fail
    // the size check below.
    image->width = static_cast<int16_t>(readLE16(bytes + 12));
    image->height = static_cast<int16_t>(readLE16(bytes + 14));
    image->pixelDepth = bytes[16];
    // Bit 5 of the descriptor byte decides whether the rows are reversed at the end.
    image->flipped = (bytes[17] & kOriginBit) ? 1 : 0;

    if (image->type == TGA_COLOR_MAPPED) {
        e2d::log("TGA: colour-mapped images are not supported");
        image->status = TGA_ERROR_INDEXED_COLOR;
        return image;
    }
    if (image->type != TGA_TRUE_COLOR && image->type != TGA_GREY && image->type != TGA_RLE_TRUE_COLOR) {
        e2d::log("TGA: image type %u is not supported", image->type);
        image->status = TGA_ERROR_COMPRESSED_FILE;
        return image;
    }
    const size_t bytesPerPixel = image->pixelDepth / 8;
    // Only 8, 16, 24 and 32 bits per pixel pass. Depths that are not whole bytes, or that exceed
    // four bytes, are refused.
    if (image->pixelDepth % 8 != 0 || bytesPerPixel < 1 || bytesPerPixel > 4) {
        e2d::log("TGA: pixel depth %u is not supported", image->pixelDepth);
        image->status = TGA_ERROR_COMPRESSED_FILE;
        return image;
    }
    if (image->width <= 0 || image->height <= 0) {
        e2d::log("TGA: bad size %d x %d", image->width, image->height);
        image->status = TGA_ERROR_MEMORY;
        return image;
    }
    const size_t pixelCount = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    // Tested before total is computed and before anything is allocated.
    if (pixelCount > maxPixels) {
        image->status = TGA_ERROR_MEMORY;
        return image;
    }
    const size_t total = pixelCount * bytesPerPixel;
    const size_t offset = pixelDataOffset(bytes);
    if (offset > length) {
        e2d::log("TGA: header fields point past the end of the data (%zu > %zu bytes)", offset, length);
        image->status = TGA_ERROR_READING_FILE;
        return image;
    }
    const unsigned char* in = bytes + offset;
    const size_t inLength = length - offset;

    // Each packet of bytesPerPixel + 1 bytes yields at most 128 pixels. A 256 x 256 image of
    // 4-byte pixels needs at least 65536 / 128 = 512 packets, so fewer than 512 x 5 = 2560 bytes
    // of packets are refused before allocating.
    if (image->type == TGA_RLE_TRUE_COLOR) {
        // Run-length data can only shrink a file so much; refuse sizes it cannot describe.
        if (pixelCount / 128 > inLength / (bytesPerPixel + 1)) {
            e2d::log("TGA: %zu bytes of packets cannot fill %d x %d pixels", inLength, image->width, image->height);
            image->status = TGA_ERROR_READING_FILE;
            return image;
        }
        image->imageData = static_cast<unsigned char*>(std::calloc(total, 1));
    } else {
        // Uncompressed data must hold every pixel byte. Any bytes after them are ignored.
        if (inLength < total) {
            e2d::log("TGA: pixel data holds %zu of %zu bytes", inLength, total);
            image->status = TGA_ERROR_READING_FILE;
            return image;
        }
        image->imageData = static_cast<unsigned char*>(std::malloc(total));
    }
    if (!image->imageData) {
        e2d::log("TGA: cannot allocate %zu bytes", total);
        image->status = TGA_ERROR_MEMORY;
        return image;
    }

    if (image->type == TGA_RLE_TRUE_COLOR) {
        if (!readRunLengthPixels(in, inLength, image->imageData, pixelCount, bytesPerPixel)) {
            e2d::log("TGA: run-length data ends before all %zu pixels are written", pixelCount);
            image->status = TGA_ERROR_READING_FILE;
            return image;
        }
    } else {
        std::memcpy(image->imageData, in, total);
    }
    // Stored blue-green-red becomes red-green-blue.
    if (bytesPerPixel >= 3) {
        // Runs only for 3- and 4-byte pixels, grey images of those depths included. 1- and 2-byte
        // pixels keep their stored byte order.
        swapRedBlue(image->imageData, pixelCount, bytesPerPixel);
    }

    image->status = TGA_OK;
    // When the row buffer cannot be allocated, status becomes TGA_ERROR_MEMORY and flipped stays
    // 1, leaving the rows in stored order.
    if (image->flipped) {
        if (flipRows(*image)) {
            image->flipped = 0;
        } else {
            image->status = TGA_ERROR_MEMORY;
        }
    }
    return image;
}

} // namespace e2d
