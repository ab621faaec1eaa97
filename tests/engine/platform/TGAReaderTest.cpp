// The TGA reader on files built here byte by byte.
#include "engine/platform/TGAReader.h"
#include "tests/engine/platform/ImageFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d::test {
namespace {

// Byte count is width x height x bytes per pixel; a 16-bit image gives 2 bytes a pixel.
std::vector<uint8_t> pixels(const std::unique_ptr<TGAImage>& image)
{
    size_t n = static_cast<size_t>(image->width) * image->height * (image->pixelDepth / 8);
    return std::vector<uint8_t>(image->imageData, image->imageData + n);
}

TEST(TGAReader, DecodesTheSupportedKinds)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> expected;
    };
    // Type 3 is grey, type 2 true colour and type 10 run-length. Stored blue-green-red bytes come
    // out red first (10,20,30 gives 30,20,10). A packet byte with the high bit set is a run of its
    // low seven bits plus one (0x83 gives 4 copies); 0x00 is one raw pixel, and 0xFF asks for 128
    // copies but stops at the image's 2 pixels.
    const Case cases[] = {
        {"grey keeps its bytes", concat(tgaHeader(3, 2, 2, 8), {1, 2, 3, 4}), {1, 2, 3, 4}},
        {"24-bit comes out red first", concat(tgaHeader(2, 2, 1, 24), {10, 20, 30, 40, 50, 60}),
         {30, 20, 10, 60, 50, 40}},
        {"32-bit keeps alpha last", concat(tgaHeader(2, 1, 1, 32), {1, 2, 3, 4}), {3, 2, 1, 4}},
        {"16-bit passes through", concat(tgaHeader(2, 1, 1, 16), {0x34, 0x12}), {0x34, 0x12}},
        {"origin bit reverses rows", concat(tgaHeader(3, 2, 3, 8, 0x20), {1, 2, 3, 4, 5, 6}), {5, 6, 3, 4, 1, 2}},
        {"ID field is skipped", concat(tgaHeader(3, 2, 1, 8, 0, 5), {7, 8}), {7, 8}},
        {"run packet 0x83 repeats four times", concat(tgaHeader(10, 4, 1, 24), {0x83, 1, 2, 3}),
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
        {"raw then run packets", concat(tgaHeader(10, 3, 1, 24), {0x00, 1, 2, 3, 0x81, 4, 5, 6}),
         {3, 2, 1, 6, 5, 4, 6, 5, 4}},
        {"run longer than the image is clamped", concat(tgaHeader(10, 2, 1, 32), {0xFF, 1, 2, 3, 4}),
         {3, 2, 1, 4, 3, 2, 1, 4}},
    };
    for (const Case& c : cases) {
        auto image = loadTGA(c.file.data(), c.file.size());
        ASSERT_NE(image, nullptr) << c.name;
        ASSERT_EQ(image->status, TGA_OK) << c.name;
        // Even with the origin bit set, flipped stays 0, because the reader reorders the rows
        // itself.
        EXPECT_EQ(image->flipped, 0) << c.name;
        EXPECT_EQ(pixels(image), c.expected) << c.name;
    }
}

TEST(TGAReader, RefusesWhatItCannotRead)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int32_t status;
    };
    // Seventeen bytes fall short of the 18-byte header; 0x8000 as a height reads as negative. The
    // last case asks for 30000 x 30000 x 4 bytes from five data bytes and must be refused.
    const Case cases[] = {
        {"short header", std::vector<uint8_t>(17, 0), TGA_ERROR_MEMORY},
        {"colour mapped", concat(tgaHeader(1, 1, 1, 8), {0}), TGA_ERROR_INDEXED_COLOR},
        {"other type", concat(tgaHeader(9, 1, 1, 8), {0}), TGA_ERROR_COMPRESSED_FILE},
        {"odd depth", concat(tgaHeader(2, 1, 1, 15), {0, 0}), TGA_ERROR_COMPRESSED_FILE},
        {"zero width", tgaHeader(2, 0, 1, 8), TGA_ERROR_MEMORY},
        {"negative height", tgaHeader(2, 1, 0x8000, 8), TGA_ERROR_MEMORY},
        {"truncated raw pixels", concat(tgaHeader(2, 2, 2, 24), {1, 2, 3}), TGA_ERROR_READING_FILE},
        {"ID field past the end", tgaHeader(3, 1, 1, 8, 0, 0), TGA_ERROR_READING_FILE},
        {"raw packet longer than the input", concat(tgaHeader(10, 3, 1, 24), {0x02, 1, 2, 3}),
         TGA_ERROR_READING_FILE},
        {"run-length data ends early", concat(tgaHeader(10, 3, 1, 24), {0x81, 1, 2, 3}), TGA_ERROR_READING_FILE},
        {"huge run-length image from a few bytes", concat(tgaHeader(10, 30000, 30000, 32), {0xFF, 1, 2, 3, 4}),
         TGA_ERROR_READING_FILE},
    };
    for (const Case& c : cases) {
        auto image = loadTGA(c.file.data(), c.file.size());
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->status, c.status) << c.name;
    }
    // Unlike the cases above, which return an image with a status, null input returns no image at
    // all.
    EXPECT_EQ(loadTGA(nullptr, 10), nullptr);
}

} // namespace
} // namespace e2d::test
