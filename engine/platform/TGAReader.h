#pragma once
// TGA reader: true-colour (type 2), grey (type 3) and run-length true-colour
// (type 10) files into one pixel buffer. Image loading turns the result into
// an image for every device. Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace e2d {

enum TGAStatus : int32_t {
    TGA_OK = 0,
    TGA_ERROR_READING_FILE = 2,   // pixel data (or packets) shorter than the header says
    TGA_ERROR_INDEXED_COLOR = 3,  // colour-mapped image (type 1)
    TGA_ERROR_MEMORY = 4,         // header too short or bad sizes, or no buffer
    TGA_ERROR_COMPRESSED_FILE = 5 // any other type, or a pixel depth other than 8, 16, 24, 32
};

constexpr size_t kTGAHeaderSize = 18;

// The reader's result. Owns `imageData` (from malloc) until someone takes it
// with takePixels().
struct TGAImage {
    int32_t status = TGA_OK;
    uint8_t type = 0;
    uint8_t pixelDepth = 0;  // bits per pixel
    int16_t width = 0;
    int16_t height = 0;
    unsigned char* imageData = nullptr;
    int32_t flipped = 0;     // set while the rows still need reversing

    TGAImage() = default;
    TGAImage(const TGAImage&) = delete;
    TGAImage& operator=(const TGAImage&) = delete;
    ~TGAImage();

    // Hands the pixel buffer to the caller, who frees it with free().
    unsigned char* takePixels();
};

// Reads a TGA file held in memory. Null only when `bytes` is null; otherwise a
// record whose status says whether the pixels are usable. Pixels of 24 and 32
// bits come out red first; when bit 5 of the descriptor is set the rows are
// reversed. The ID field and any colour map in front of the pixels are skipped;
// run-length packets are clamped to the pixels left, and data that ends before
// every pixel is written fails like short uncompressed data. An image of more
// than `maxPixels` pixels is not read (TGA_ERROR_MEMORY, its size kept, no
// log line: the caller that set the bound reports it).
std::unique_ptr<TGAImage> loadTGA(const unsigned char* bytes, size_t length, size_t maxPixels = SIZE_MAX);

} // namespace e2d
