/*
 * Decodes S3TC and ATC blocks into RGBA pixels. decodeS3TC and decodeATITC pick an alpha layout
 * and a palette builder. decodeBlocks walks the blocks, decodes the optional 8 alpha bytes, builds
 * four packed colours from the colour block and picks one per pixel with 2-bit indices. Colours
 * are packed with red in the low byte, so a little-endian store puts R, G, B, A in memory. Nothing
 * is shared between calls.
 */
#include "engine/platform/BlockDecoders.h"

#include "engine/core/ByteOrder.h"

#include <algorithm>

namespace e2d {

namespace {

// Each block covers 4 x 4 pixels; pixel i of a block is y * 4 + x.
constexpr int kBlockSide = 4;
constexpr int kBlockPixels = kBlockSide * kBlockSide;

// A colour packed as bytes R(0) G(1) B(2) A(3) of a little-endian word.
constexpr uint32_t kRedBlueMask = 0x00FF00FF;
constexpr uint32_t kGreenMask = 0x0000FF00;
// Palette entries carry full alpha here; for the alpha kinds, decodeBlocks replaces this byte per
// pixel.
constexpr uint32_t kAlphaMask = 0xFF000000;

// Per-channel (wa * a + wb * b) * 21 >> 6 for the three colour bytes; red and
// blue go through one 32-bit multiply, since neither can overflow into the other.
uint32_t blendThirds(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb)
{
    // 21 / 64 is about 1/3. Red 255 against 0 with weights 2 and 1 gives 510 * 21 >> 6 = 167, near
    // 170. The largest product, 765 * 21 = 16065, stays under bit 16, and the mask drops the bits
    // that blue's product shifts below bit 16.
    uint32_t rb = (((a & kRedBlueMask) * wa + (b & kRedBlueMask) * wb) * 21) >> 6;
    uint32_t g = ((((a & kGreenMask) >> 8) * wa + ((b & kGreenMask) >> 8) * wb) * 21) >> 6;
    return (rb & kRedBlueMask) | ((g << 8) & kGreenMask);
}

uint32_t average(uint32_t a, uint32_t b)
{
    // Per-channel halving, rounded down; a red sum of at most 510 stays below bit 16, so red and
    // blue add in one word.
    uint32_t rb = ((a & kRedBlueMask) + (b & kRedBlueMask)) >> 1;
    uint32_t g = (((a & kGreenMask) >> 8) + ((b & kGreenMask) >> 8)) >> 1;
    return (rb & kRedBlueMask) | ((g << 8) & kGreenMask);
}

uint32_t expand6(uint32_t g)
{
    // Repeats the top bits into the low ones, so 63 becomes 255 and 0 stays 0.
    return (g << 2) | (g >> 4);
}

// 5:6:5 with red in the top bits.
uint32_t expandRGB565(uint16_t c)
{
    // Red and blue are shifted without repeating bits, so 31 becomes 248; red lands in the low
    // byte and blue in byte 2.
    uint32_t r = ((c >> 11) & 0x1F) << 3;
    uint32_t g = expand6((c >> 5) & 0x3F);
    uint32_t b = (c & 0x1F) << 3;
    return r | (g << 8) | (b << 16);
}

// Alpha of the 16 pixels of a block from its leading 8 alpha bytes.
void explicitAlpha(uint64_t bits, uint8_t alpha[kBlockPixels])
{
    for (int i = 0; i < kBlockPixels; ++i) {
        // Nibble i holds pixel i; multiplying by 17 maps 0..15 onto 0..255, e.g. 15 * 17 = 255.
        alpha[i] = static_cast<uint8_t>(((bits >> (4 * i)) & 0xF) * 17);
    }
}

void interpolatedAlpha(uint64_t bits, uint8_t alpha[kBlockPixels])
{
    uint32_t a0 = bits & 0xFF;
    uint32_t a1 = (bits >> 8) & 0xFF;
    uint32_t table[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    // a0 > a1 selects eight levels: a0 200 and a1 60 give table[2] = (6 * 200 + 60) / 7 = 180.
    // Otherwise there are six levels plus 0 and 255.
    if (a0 > a1) {
        for (uint32_t i = 1; i <= 6; ++i) {
            table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        }
    } else {
        for (uint32_t i = 1; i <= 4; ++i) {
            table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        }
        table[6] = 0;
        table[7] = 255;
    }
    // After the two endpoint bytes come 48 bits: a 3-bit table index per pixel, pixel i at bit 3i.
    uint64_t indices = bits >> 16;
    for (int i = 0; i < kBlockPixels; ++i) {
        alpha[i] = static_cast<uint8_t>(table[(indices >> (3 * i)) & 7]);
    }
}

// Opaque blocks are 8 colour bytes; Explicit and Interpolated blocks put 8 alpha bytes before
// them.
enum class AlphaKind { Opaque, Explicit, Interpolated };

// Palette of four packed colours (alpha byte included) from one colour block.
using PaletteBuilder = void (*)(const uint8_t* colourBlock, uint32_t palette[4]);

void s3tcPalette(const uint8_t* block, uint32_t palette[4], bool dxt1)
{
    uint16_t c0 = readLE16(block);
    uint16_t c1 = readLE16(block + 2);
    uint32_t col0 = expandRGB565(c0);
    uint32_t col1 = expandRGB565(c1);
    palette[0] = col0 | kAlphaMask;
    palette[1] = col1 | kAlphaMask;
    // The raw 16-bit endpoints are compared. DXT1 with c0 <= c1 gives three colours and a
    // transparent fourth, while DXT3 and DXT5 always take the four-colour form.
    if (dxt1 && c0 <= c1) {
        palette[2] = average(col0, col1) | kAlphaMask;
        palette[3] = 0; // transparent black
    } else {
        palette[2] = blendThirds(col0, col1, 2, 1) | kAlphaMask;
        palette[3] = blendThirds(col0, col1, 1, 2) | kAlphaMask;
    }
}

void dxt1Palette(const uint8_t* block, uint32_t palette[4])
{
    s3tcPalette(block, palette, true);
}

void dxt35Palette(const uint8_t* block, uint32_t palette[4])
{
    s3tcPalette(block, palette, false);
}

void atcPalette(const uint8_t* block, uint32_t palette[4])
{
    uint32_t c0 = readLE16(block);
    uint32_t c1 = readLE16(block + 2);
    // Colour 0: three 5-bit fields and the mode bit; its green takes bits 4-9
    // into the top of byte 1 with bits 8-9 repeated below them.
    uint32_t col0 = ((c0 & 0x1F) << 3) | ((((c0 >> 4) & 0x3F) << 2 | ((c0 >> 8) & 0x3)) << 8) |
                    (((c0 >> 10) & 0x1F) << 19);
    // Colour 1 is a 5:6:5 value whose middle field goes through expand6; its top field, like
    // colour 0's, fills the top five bits of byte 2.
    uint32_t col1 = ((c1 & 0x1F) << 3) | (expand6((c1 >> 5) & 0x3F) << 8) | (((c1 >> 11) & 0x1F) << 19);
    // With bit 15 set, index 0 is all zero, even in alpha. Index 1 is colour 0 less a quarter of
    // colour 1, with red and blue in one subtraction and green in another. The endpoints take
    // indices 2 and 3.
    if (c0 & 0x8000) {
        uint32_t rb0 = col0 & kRedBlueMask;
        uint32_t rb1 = col1 & kRedBlueMask;
        uint32_t g0 = col0 & kGreenMask;
        uint32_t g1 = col1 & kGreenMask;
        uint32_t darker = ((rb0 - (rb1 >> 2)) & 0x00FF00FE) | ((g0 - (g1 >> 2)) & kGreenMask);
        palette[0] = 0; // all zero, alpha included
        palette[1] = darker | kAlphaMask;
        palette[2] = col0 | kAlphaMask;
        palette[3] = col1 | kAlphaMask;
    } else {
        // Otherwise the endpoints sit at indices 0 and 3 with the thirds between them, where S3TC
        // puts them at 0 and 1 and the blends at 2 and 3.
        palette[0] = col0 | kAlphaMask;
        palette[1] = blendThirds(col0, col1, 2, 1) | kAlphaMask;
        palette[2] = blendThirds(col0, col1, 1, 2) | kAlphaMask;
        palette[3] = col1 | kAlphaMask;
    }
}

// Walks the blocks of a level row by row and writes each pixel that lies inside it.
void decodeBlocks(const uint8_t* blocks, uint32_t* pixels, int width, int height, AlphaKind alphaKind,
                  PaletteBuilder buildPalette)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    // Edge blocks are counted whole: width 6 gives two blocks across, and the second writes only
    // columns 4 and 5.
    const int blocksAcross = (width + kBlockSide - 1) / kBlockSide;
    const int blocksDown = (height + kBlockSide - 1) / kBlockSide;
    const size_t blockBytes = alphaKind == AlphaKind::Opaque ? kOpaqueBlockBytes : kAlphaBlockBytes;
    const uint8_t* block = blocks;
    uint8_t alpha[kBlockPixels];
    uint32_t palette[4];
    for (int by = 0; by < blocksDown; ++by) {
        // The block pointer advances by a whole block even when only part of it is written,
        // matching blockLevelSize.
        for (int bx = 0; bx < blocksAcross; ++bx, block += blockBytes) {
            const uint8_t* colour = block;
            if (alphaKind != AlphaKind::Opaque) {
                uint64_t alphaBits = readLE64(block);
                if (alphaKind == AlphaKind::Explicit) {
                    explicitAlpha(alphaBits, alpha);
                } else {
                    interpolatedAlpha(alphaBits, alpha);
                }
                colour += 8;
            }
            buildPalette(colour, palette);
            // Bytes 4..7 of the colour block hold 2 bits per pixel, pixel i at bits 2i and 2i + 1.
            uint32_t indices = readLE32(colour + 4);
            const int x0 = bx * kBlockSide;
            const int y0 = by * kBlockSide;
            const int w = std::min(kBlockSide, width - x0);
            const int h = std::min(kBlockSide, height - y0);
            for (int y = 0; y < h; ++y) {
                // size_t keeps (y0 + y) * width from overflowing int on large levels.
                uint32_t* row = pixels + static_cast<size_t>(y0 + y) * width + x0;
                for (int x = 0; x < w; ++x) {
                    int i = y * kBlockSide + x;
                    uint32_t c = palette[(indices >> (2 * i)) & 3];
                    if (alphaKind != AlphaKind::Opaque) {
                        // The alpha kinds replace the palette's alpha, so ATC's all-zero index 0
                        // and DXT1's transparent entry keep their alpha only in the opaque kinds.
                        c = (c & ~kAlphaMask) | (static_cast<uint32_t>(alpha[i]) << 24);
                    }
                    row[x] = c;
                }
            }
        }
    }
}

} // namespace

size_t blockLevelSize(int width, int height, size_t blockBytes)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // Example: 6 x 10 pixels with 16-byte blocks is 2 x 3 x 16 = 96 bytes.
    size_t across = (static_cast<size_t>(width) + kBlockSide - 1) / kBlockSide;
    size_t down = (static_cast<size_t>(height) + kBlockSide - 1) / kBlockSide;
    return across * down * blockBytes;
}

void decodeS3TC(const uint8_t* blocks, uint32_t* pixels, int width, int height, S3TCDecodeFlag kind)
{
    // DXT3 and DXT5 share the four-colour palette and differ only in alpha; a value outside the
    // enum decodes nothing.
    switch (kind) {
    case S3TCDecodeFlag::DXT1:
        decodeBlocks(blocks, pixels, width, height, AlphaKind::Opaque, dxt1Palette);
        break;
    case S3TCDecodeFlag::DXT3:
        decodeBlocks(blocks, pixels, width, height, AlphaKind::Explicit, dxt35Palette);
        break;
    case S3TCDecodeFlag::DXT5:
        decodeBlocks(blocks, pixels, width, height, AlphaKind::Interpolated, dxt35Palette);
        break;
    }
}

void decodeATITC(const uint8_t* blocks, uint32_t* pixels, int width, int height, ATITCDecodeFlag kind)
{
    // All three ATC kinds use the same palette builder; only the alpha layout and the block size
    // differ.
    switch (kind) {
    case ATITCDecodeFlag::ATC_RGB:
        decodeBlocks(blocks, pixels, width, height, AlphaKind::Opaque, atcPalette);
        break;
    case ATITCDecodeFlag::ATC_EXPLICIT_ALPHA:
        decodeBlocks(blocks, pixels, width, height, AlphaKind::Explicit, atcPalette);
        break;
    case ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA:
        decodeBlocks(blocks, pixels, width, height, AlphaKind::Interpolated, atcPalette);
        break;
    }
}

} // namespace e2d
