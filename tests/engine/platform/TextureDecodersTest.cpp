// Software decoders of block-compressed textures, against hand-built blocks.
#include "engine/platform/BlockDecoders.h"
#include "engine/platform/ETC1Decoder.h"
#include "engine/platform/PVRTCDecoder.h"
#include "tests/engine/platform/ImageFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace e2d::test {
namespace {

using Rgba = std::array<uint8_t, 4>;

// The packed pixel is read low byte first, giving red, green, blue, alpha.
Rgba pixelAt(const std::vector<uint32_t>& pixels, int width, int x, int y)
{
    uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    return {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16),
            static_cast<uint8_t>(p >> 24)};
}

// A colour block: two 16-bit endpoints and sixteen 2-bit indices (pixel 0 first).
std::vector<uint8_t> colourBlock(uint16_t c0, uint16_t c1, const std::array<int, 16>& indices)
{
    // Two little-endian endpoints, then 32 index bits where pixel i takes bits 2i and 2i+1: eight
    // bytes.
    std::vector<uint8_t> block;
    putLE16(block, c0);
    putLE16(block, c1);
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        bits |= static_cast<uint32_t>(indices[i] & 3) << (2 * i);
    }
    putLE32(block, bits);
    return block;
}

// Listed values fill the first pixels; every other pixel keeps index 0.
std::array<int, 16> firstIndices(std::initializer_list<int> head)
{
    std::array<int, 16> indices{};
    int i = 0;
    for (int v : head) {
        indices[i++] = v;
    }
    return indices;
}

// The 64 alpha bits go first, little-endian, making the sixteen-byte DXT3, DXT5 or ATC alpha
// block.
std::vector<uint8_t> withAlpha(uint64_t alphaBits, const std::vector<uint8_t>& colour)
{
    std::vector<uint8_t> block;
    putLE32(block, static_cast<uint32_t>(alphaBits));
    putLE32(block, static_cast<uint32_t>(alphaBits >> 32));
    block.insert(block.end(), colour.begin(), colour.end());
    return block;
}

TEST(S3TCDecoder, DXT1PalettesAndAlpha)
{
    struct Case {
        const char* name;
        uint16_t c0, c1;
        int index;
        Rgba expected;
    };
    // c0 greater than c1 picks the four-colour palette; otherwise there are three colours plus
    // transparent black at index 3, which also holds when the endpoints are equal.
    const Case cases[] = {
        {"white endpoint", 0xFFFF, 0x0000, 0, {248, 255, 248, 255}},
        {"four colours, two thirds", 0xF800, 0x001F, 2, {162, 0, 81, 255}},
        {"four colours, one third", 0xF800, 0x001F, 3, {81, 0, 162, 255}},
        {"three colours, average", 0x0000, 0xFFFF, 2, {124, 127, 124, 255}},
        {"three colours, transparent", 0x0000, 0xFFFF, 3, {0, 0, 0, 0}},
        {"equal endpoints, transparent", 0x1234, 0x1234, 3, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = colourBlock(c.c0, c.c1, firstIndices({c.index}));
        // Prefilled with a marker so that a pixel the decoder left unwritten would show.
        std::vector<uint32_t> pixels(16, 0xDEADBEEF);
        decodeS3TC(block.data(), pixels.data(), 4, 4, S3TCDecodeFlag::DXT1);
        EXPECT_EQ(pixelAt(pixels, 4, 0, 0), c.expected) << c.name;
    }
}

TEST(S3TCDecoder, DXT3AndDXT5Alpha)
{
    // DXT3: a nibble per pixel, low nibble first, times 17.
    std::vector<uint8_t> dxt3 = withAlpha(0x1F, colourBlock(0xFFFF, 0, {}));
    std::vector<uint32_t> pixels(16);
    decodeS3TC(dxt3.data(), pixels.data(), 4, 4, S3TCDecodeFlag::DXT3);
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0), (Rgba{248, 255, 248, 255}));
    // The low nibble 0xF gives pixel 0 an alpha of 255; nibble 1 times 17 gives 17 here, and the
    // zero nibble gives 0.
    EXPECT_EQ(pixelAt(pixels, 4, 1, 0)[3], 17);
    EXPECT_EQ(pixelAt(pixels, 4, 2, 0)[3], 0);

    struct Case {
        const char* name;
        uint8_t a0, a1;
        int index;
        uint8_t expected;
    };
    // Alpha a0 is byte 0, a1 byte 1, and 3-bit indices start at bit 16. With a0 > a1, index 2 is
    // (6 x 255 + 0) / 7 = 218 and index 7 is 255 / 7 = 36; with a0 <= a1, index 2 is (4 x 100 +
    // 200) / 5 = 120, index 6 is 0 and index 7 is 255.
    const Case cases[] = {
        {"eight values, first", 255, 0, 0, 255},
        {"eight values, 6/7", 255, 0, 2, 218},
        {"eight values, 1/7", 255, 0, 7, 36},
        {"six values, 4/5", 100, 200, 2, 120},
        {"six values, index 6", 100, 100, 6, 0},
        {"six values, index 7", 100, 100, 7, 255},
    };
    for (const Case& c : cases) {
        uint64_t bits = c.a0 | (static_cast<uint64_t>(c.a1) << 8) | (static_cast<uint64_t>(c.index) << 16);
        std::vector<uint8_t> block = withAlpha(bits, colourBlock(0xFFFF, 0, {}));
        decodeS3TC(block.data(), pixels.data(), 4, 4, S3TCDecodeFlag::DXT5);
        EXPECT_EQ(pixelAt(pixels, 4, 0, 0)[3], c.expected) << c.name;
        // DXT5 colour blocks never use the three-colour palette.
        EXPECT_EQ(pixelAt(pixels, 4, 0, 0)[0], 248) << c.name;
    }
}

TEST(S3TCDecoder, WalksBlocksRowByRowAndClipsEdges)
{
    // 6 x 6 pixels: 2 x 2 blocks, each a solid colour.
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    // A 6 x 6 image needs 2 x 2 blocks of 8 bytes, 32 in all. Blocks run left to right then down,
    // so (3,3) lies in the first, (5,0) in the second, (0,5) in the third and (5,5) in the fourth;
    // pixels past column and row 5 are dropped.
    std::vector<uint8_t> data;
    for (uint16_t c : colours) {
        std::vector<uint8_t> b = colourBlock(c, 0, {});
        data.insert(data.end(), b.begin(), b.end());
    }
    ASSERT_EQ(data.size(), blockLevelSize(6, 6, kOpaqueBlockBytes));
    std::vector<uint32_t> pixels(36, 0);
    decodeS3TC(data.data(), pixels.data(), 6, 6, S3TCDecodeFlag::DXT1);
    EXPECT_EQ(pixelAt(pixels, 6, 3, 3), (Rgba{248, 0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 6, 5, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 6, 0, 5), (Rgba{0, 0, 248, 255}));
    EXPECT_EQ(pixelAt(pixels, 6, 5, 5), (Rgba{248, 255, 248, 255}));

    // A 2 x 2 level still decodes from its one block.
    std::vector<uint32_t> small(4, 0);
    // Only the first block's top-left corner is written into the 2 x 2 buffer.
    decodeS3TC(data.data(), small.data(), 2, 2, S3TCDecodeFlag::DXT1);
    EXPECT_EQ(pixelAt(small, 2, 1, 1), (Rgba{248, 0, 0, 255}));
}

TEST(ATITCDecoder, ColourModes)
{
    std::vector<uint32_t> pixels(16);
    // Mode bit clear: colour 0, two blends, colour 1; bits 0-4 go to byte 0.
    std::vector<uint8_t> plain = colourBlock(0x001F, 0x001F << 11, firstIndices({0, 3, 1}));
    decodeATITC(plain.data(), pixels.data(), 4, 4, ATITCDecodeFlag::ATC_RGB);
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0), (Rgba{248, 4, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 1, 0), (Rgba{0, 0, 248, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 2, 0), (Rgba{162, 2, 81, 255}));

    // Mode bit set: zero, the darkened colour, colour 0, colour 1.
    uint16_t c0 = 0x8000 | (16 << 10);
    uint16_t c1 = 16 << 11;
    std::vector<uint8_t> mode = colourBlock(c0, c1, firstIndices({0, 1, 2, 3}));
    decodeATITC(mode.data(), pixels.data(), 4, 4, ATITCDecodeFlag::ATC_RGB);
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(pixels, 4, 1, 0), (Rgba{0, 0, 96, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 2, 0), (Rgba{0, 0, 128, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 3, 0), (Rgba{0, 0, 128, 255}));

    // Alpha kinds read the leading 8 bytes like DXT3 and DXT5.
    std::vector<uint8_t> explicitAlpha = withAlpha(0x5, plain);
    decodeATITC(explicitAlpha.data(), pixels.data(), 4, 4, ATITCDecodeFlag::ATC_EXPLICIT_ALPHA);
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0), (Rgba{248, 4, 0, 85}));
    // 0x4000 makes a0 = 0 and a1 = 64; index 7 at bits 16-18 gives pixel 0 an alpha of 255 (a0 <=
    // a1), and index 1 at bits 19-21 gives pixel 1 an alpha of a1, 64.
    std::vector<uint8_t> interpolated = withAlpha(0x7 << 16 | 0x1 << 19 | 0x4000, plain);
    decodeATITC(interpolated.data(), pixels.data(), 4, 4, ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA);
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0)[3], 255);
    EXPECT_EQ(pixelAt(pixels, 4, 1, 0)[3], 64);
}

// An ETC1 block: base colour bytes, control byte, then 16 msb and 16 lsb bits.
std::array<uint8_t, 8> etcBlock(uint8_t r, uint8_t g, uint8_t b, uint8_t control, uint16_t msb, uint16_t lsb)
{
    // Both index halves are stored big-endian, high byte first.
    return {r, g, b, control, static_cast<uint8_t>(msb >> 8), static_cast<uint8_t>(msb),
            static_cast<uint8_t>(lsb >> 8), static_cast<uint8_t>(lsb)};
}

TEST(ETC1Decoder, IndividualDifferentialAndFlip)
{
    // Individual: first half red, second half blue, every pixel modifier -2.
    auto individual = etcBlock(0xF0, 0x00, 0x0F, 0x00, 0xFFFF, 0x0000);
    std::vector<uint8_t> out(4 * 4 * 3);
    ASSERT_EQ(decodeETC1Image(individual.data(), out.data(), 4, 4, 3, 12), 0);
    auto at = [&](int x, int y) {
        const uint8_t* p = &out[y * 12 + x * 3];
        return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(1, 3), (std::array<uint8_t, 3>{253, 0, 0}));
    EXPECT_EQ(at(2, 0), (std::array<uint8_t, 3>{0, 0, 253}));

    // Setting the flip bit makes the halves top and bottom: (3,1) is red and (0,2) blue.
    auto flipped = etcBlock(0xF0, 0x00, 0x0F, 0x01, 0xFFFF, 0x0000);
    ASSERT_EQ(decodeETC1Image(flipped.data(), out.data(), 4, 4, 3, 12), 0);
    EXPECT_EQ(at(3, 1), (std::array<uint8_t, 3>{253, 0, 0}));
    EXPECT_EQ(at(0, 2), (std::array<uint8_t, 3>{0, 0, 253}));

    // Differential: red 16 and 16 - 1 as 5 bits; table 1 (+5) in the second half.
    auto differential = etcBlock((16 << 3) | 7, 0, 0, 0x02 | (1 << 2), 0x0000, 0x0000);
    ASSERT_EQ(decodeETC1Image(differential.data(), out.data(), 4, 4, 3, 12), 0);
    EXPECT_EQ(at(0, 0), (std::array<uint8_t, 3>{134, 2, 2}));
    EXPECT_EQ(at(3, 3), (std::array<uint8_t, 3>{128, 5, 5}));

    // 5:6:5 output, little-endian.
    ASSERT_EQ(decodeETC1Image(individual.data(), out.data(), 4, 4, 2, 8), 0);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xF8);
    EXPECT_EQ(decodeETC1Image(individual.data(), out.data(), 4, 4, 4, 16), -1);
}

TEST(ETC1Decoder, PartialBlocksStayInsideTheImage)
{
    // Width 5, height 2: two block columns, one row; stride leaves a gap.
    auto a = etcBlock(0xF0, 0x00, 0x0F, 0x00, 0x0000, 0x0000);
    auto b = etcBlock(0x00, 0xFF, 0x00, 0x00, 0x0000, 0x0000);
    std::vector<uint8_t> in(a.size() + b.size());
    std::memcpy(in.data(), a.data(), a.size());
    std::memcpy(in.data() + a.size(), b.data(), b.size());
    ASSERT_EQ(in.size(), etc1DataSize(5, 2));
    // A stride of 19 bytes against 15 of pixels leaves a four-byte gap at the end of each row.
    const uint32_t stride = 5 * 3 + 4;
    std::vector<uint8_t> out(stride * 2, 0xAA);
    ASSERT_EQ(decodeETC1Image(in.data(), out.data(), 5, 2, 3, stride), 0);
    // Green byte 0xFF expands to 255, and adding 2 is clamped to 255.
    EXPECT_EQ(out[4 * 3 + 1], 255); // fifth pixel comes from the second block
    EXPECT_EQ(out[15], 0xAA);       // the gap is untouched
    EXPECT_EQ(out[stride + 4 * 3 + 1], 255);
    // A zero height still returns success.
    EXPECT_EQ(decodeETC1Image(in.data(), out.data(), 5, 0, 3, stride), 0);
}

TEST(ETC1Decoder, PKMHeader)
{
    // Six magic bytes, then format, padded width, padded height, width and height, each
    // big-endian.
    auto header = [](const char* magic, uint16_t format, uint16_t pw, uint16_t ph, uint16_t w, uint16_t h) {
        std::array<uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), magic, 6);
        const uint16_t fields[5] = {format, pw, ph, w, h};
        for (int i = 0; i < 5; ++i) {
            bytes[6 + 2 * i] = static_cast<uint8_t>(fields[i] >> 8);
            bytes[7 + 2 * i] = static_cast<uint8_t>(fields[i]);
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::array<uint8_t, 16> bytes;
        bool valid;
    };
    // Valid only with format 0 and padded sizes equal to width and height rounded up to 4 (5 and 3
    // give 8 and 4); over-padding, padding smaller than the size, another magic and format 1 are
    // all refused.
    const Case cases[] = {
        {"padded to blocks", header("PKM 10", 0, 8, 4, 5, 3), true},
        {"exact", header("PKM 10", 0, 4, 4, 4, 4), true},
        {"wrong magic", header("PKM 20", 0, 4, 4, 4, 4), false},
        {"with mipmaps", header("PKM 10", 1, 4, 4, 4, 4), false},
        {"padding of 4", header("PKM 10", 0, 8, 4, 4, 4), false},
        {"padded smaller", header("PKM 10", 0, 4, 4, 5, 4), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidPKMHeader(c.bytes.data()), c.valid) << c.name;
    }
    EXPECT_EQ(getPKMWidth(cases[0].bytes.data()), 5);
    EXPECT_EQ(getPKMHeight(cases[0].bytes.data()), 3);
}

// A PVRTC word: modulation bits, then colour data (A in the low half, B in the high).
void putWord(std::vector<uint8_t>& data, size_t index, uint32_t modulation, uint32_t colour)
{
    // Writes the word's eight bytes, little-endian, at its place in the buffer.
    std::vector<uint8_t> word;
    putLE32(word, modulation);
    putLE32(word, colour);
    std::memcpy(&data[index * 8], word.data(), 8);
}

// Colour A sits in the low half with its opaque bit 0x8000 and red in bits 10-14; colour B in the
// high half, opaque at bit 31 and blue at bits 16-20.
constexpr uint32_t kOpaqueRedA = 0x8000 | (31 << 10);
constexpr uint32_t kOpaqueBlueB = 0x80000000u | (31u << 16);
constexpr uint32_t kOpaqueWhiteA = 0xFFFE;
constexpr uint32_t kOpaqueBlackA = 0x8000;

Rgba rgbaAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(PVRTCDecoder, ModulationModes)
{
    struct Case {
        const char* name;
        bool twoBit;
        uint32_t modulation;
        uint32_t modeBit;
        Rgba expected;
    };
    // 0x55555555 gives each pixel the value 1, 3/8 of the way to B: red 255 x 5/8 = 159, blue 95.
    // With the mode bit set, 0xAA... is the half-way value with alpha 0.
    const Case cases[] = {
        {"4bpp colour A", false, 0x00000000, 0, {255, 0, 0, 255}},
        {"4bpp colour B", false, 0xFFFFFFFF, 0, {0, 0, 255, 255}},
        {"4bpp 3/8", false, 0x55555555, 0, {159, 0, 95, 255}},
        {"4bpp punch-through", false, 0xAAAAAAAA, 1, {127, 0, 127, 0}},
        {"2bpp direct B", true, 0xFFFFFFFF, 0, {0, 0, 255, 255}},
        {"2bpp direct A", true, 0x00000000, 0, {255, 0, 0, 255}},
        {"2bpp interpolated B", true, 0xFFFFFFFF, 1, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        // A 4 bpp word covers 4 x 4 pixels and a 2 bpp word 8 x 4, so 8 x 8 and 16 x 8 both make 2
        // x 2 words, 32 bytes.
        const int width = c.twoBit ? 16 : 8;
        std::vector<uint8_t> data(pvrtcDataSize(width, 8, c.twoBit));
        ASSERT_EQ(data.size(), 32u) << c.name;
        for (size_t i = 0; i < 4; ++i) {
            // All four words are the same, so blending across neighbouring blocks changes nothing.
            putWord(data, i, c.modulation, kOpaqueRedA | kOpaqueBlueB | c.modeBit);
        }
        std::vector<uint8_t> pixels(width * 8 * 4);
        // The decoder returns the number of bytes it read, here all 32.
        EXPECT_EQ(decodePVRTC(data.data(), width, 8, pixels.data(), c.twoBit), 32u) << c.name;
        EXPECT_EQ(rgbaAt(pixels, width, 3, 5), c.expected) << c.name;
    }
}

TEST(PVRTCDecoder, InterpolatesBetweenTwiddledBlocksWithWrapAround)
{
    // 8 x 8 at 4 bpp: 2 x 2 words in Morton order (y in the low bit), so word
    // index 2 is the top-right block. Only it is white.
    std::vector<uint8_t> data(pvrtcDataSize(8, 8, false));
    for (size_t i = 0; i < 4; ++i) {
        putWord(data, i, 0, (i == 2 ? kOpaqueWhiteA : kOpaqueBlackA) | kOpaqueBlueB);
    }
    std::vector<uint8_t> pixels(8 * 8 * 4);
    decodePVRTC(data.data(), 8, 8, pixels.data(), false);
    EXPECT_EQ(rgbaAt(pixels, 8, 6, 2)[0], 255); // centre of the white block
    EXPECT_EQ(rgbaAt(pixels, 8, 2, 6)[0], 0);
    EXPECT_EQ(rgbaAt(pixels, 8, 2, 2)[0], 0);
    // Half-way between the white block and its left neighbour.
    EXPECT_EQ(rgbaAt(pixels, 8, 4, 2)[0], 127);
    // The corner pixel is a quarter white, through the wrap-around.
    EXPECT_EQ(rgbaAt(pixels, 8, 0, 0)[0], 63);

    // A level smaller than the block grid decodes into its own size.
    std::vector<uint8_t> small(2 * 2 * 4);
    decodePVRTC(data.data(), 2, 2, small.data(), false);
    // A 2 x 2 level reads the same words and matches the top-left pixels of the full decode.
    EXPECT_EQ(rgbaAt(small, 2, 1, 1)[0], rgbaAt(pixels, 8, 1, 1)[0]);
}

} // namespace
} // namespace e2d::test
