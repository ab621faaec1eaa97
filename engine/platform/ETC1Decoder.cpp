/*
 * Decodes ETC1 blocks to RGB or 5:6:5 pixels and reads the 16-byte PKM header. decodeETC1Image
 * walks 8-byte blocks row by row. decodeBlock reads two base colours, two table codewords and the
 * flip bit, and decodeSubblock adds one modifier per pixel to its half's base colour. Stateless.
 */
#include "engine/platform/ETC1Decoder.h"

#include "engine/core/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace e2d {

namespace {

// Only the first 6 bytes are compared; the terminator is not part of the check.
constexpr char kPKMMagic[] = "PKM 10";
constexpr uint16_t kETC1RGBNoMipmaps = 0;

// Intensity modifiers by table codeword; indexed by (msb << 1) | lsb of a pixel.
constexpr int kModifierTable[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

// A base plus a modifier can leave 0..255, e.g. 250 + 183; the result is clamped, not wrapped.
uint8_t clampChannel(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

int expand4(int v)
{
    // Repeats the nibble, so 0xA becomes 0xAA.
    return (v << 4) | v;
}

int expand5(int v)
{
    // 31 becomes 255 and 16 becomes 132.
    return (v << 3) | (v >> 2);
}

// Sign-extends a 3-bit difference.
int delta3(int v)
{
    // 5 becomes -3 and 3 stays 3.
    return (v & 4) ? v - 8 : v;
}

struct Rgb {
    int r, g, b;
};

// Writes the 8 pixels of one half of a block into a 4 x 4 RGB block; the half is
// the left (or top, when flipped) two columns/rows, or the other two.
void decodeSubblock(uint8_t block[4][4][3], Rgb base, int table, uint32_t indices, bool flipped, bool second)
{
    for (int i = 0; i < 8; ++i) {
        int x, y;
        // Flipped halves are two rows of four (x = i / 2); unflipped halves are two columns of
        // four (x = i / 4). The second half adds 2 to y or x.
        if (flipped) {
            x = i >> 1;
            y = (i & 1) + (second ? 2 : 0);
        } else {
            x = (i >> 2) + (second ? 2 : 0);
            y = i & 3;
        }
        // Pixel indices run down the columns: bit x * 4 + y of each half-word.
        int k = x * 4 + y;
        // The most significant index bit comes from the high half-word and the least significant
        // from the low one.
        int msb = (indices >> (k + 16)) & 1;
        int lsb = (indices >> k) & 1;
        int delta = kModifierTable[table][(msb << 1) | lsb];
        block[y][x][0] = clampChannel(base.r + delta);
        block[y][x][1] = clampChannel(base.g + delta);
        block[y][x][2] = clampChannel(base.b + delta);
    }
}

void decodeBlock(const uint8_t* in, uint8_t block[4][4][3])
{
    // Byte 3 holds table codeword 1 in bits 5-7, codeword 2 in bits 2-4, the differential bit in
    // bit 1 and the flip bit in bit 0; bytes 4-7 are the pixel indices, big-endian.
    uint32_t indices = readBE32(in + 4);
    bool differential = (in[3] & 2) != 0;
    bool flipped = (in[3] & 1) != 0;
    int table1 = (in[3] >> 5) & 7;
    int table2 = (in[3] >> 2) & 7;
    Rgb base1, base2;
    if (differential) {
        int r = in[0] >> 3, g = in[1] >> 3, b = in[2] >> 3;
        int r2 = r + delta3(in[0] & 7), g2 = g + delta3(in[1] & 7), b2 = b + delta3(in[2] & 7);
        base1 = {expand5(r), expand5(g), expand5(b)};
        // & 0x1F keeps the second base in 0..31; a sum outside that range wraps, e.g. 31 + 3 gives
        // 2.
        base2 = {expand5(r2 & 0x1F), expand5(g2 & 0x1F), expand5(b2 & 0x1F)};
    } else {
        // Individual mode: two 4-bit bases per channel, the high nibble belonging to the first
        // half.
        base1 = {expand4(in[0] >> 4), expand4(in[1] >> 4), expand4(in[2] >> 4)};
        base2 = {expand4(in[0] & 0xF), expand4(in[1] & 0xF), expand4(in[2] & 0xF)};
    }
    decodeSubblock(block, base1, table1, indices, flipped, false);
    decodeSubblock(block, base2, table2, indices, flipped, true);
}

} // namespace

bool isValidPKMHeader(const uint8_t* header)
{
    if (std::memcmp(header, kPKMMagic, 6) != 0 || readBE16(header + 6) != kETC1RGBNoMipmaps) {
        return false;
    }
    uint32_t paddedWidth = readBE16(header + 8);
    uint32_t paddedHeight = readBE16(header + 10);
    uint32_t width = readBE16(header + 12);
    uint32_t height = readBE16(header + 14);
    // Each difference is taken only after its >= check, so the unsigned subtraction cannot wrap.
    // Padded width 16 for width 13 passes; 17 does not.
    return paddedWidth >= width && paddedWidth - width < 4 && paddedHeight >= height && paddedHeight - height < 4;
}

uint16_t getPKMWidth(const uint8_t* header)
{
    return readBE16(header + 12);
}

uint16_t getPKMHeight(const uint8_t* header)
{
    return readBE16(header + 14);
}

size_t etc1DataSize(uint32_t width, uint32_t height)
{
    // Example: 13 x 5 pixels is 4 x 2 blocks, so 64 bytes.
    return ((static_cast<size_t>(width) + 3) / 4) * ((static_cast<size_t>(height) + 3) / 4) * kETC1BlockBytes;
}

int decodeETC1Image(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                    uint32_t stride)
{
    if (bytesPerPixel != 2 && bytesPerPixel != 3) {
        return -1;
    }
    uint8_t block[4][4][3];
    for (uint32_t y0 = 0; y0 < height; y0 += 4) {
        // Partial edge blocks are decoded whole, but only h rows and w columns are written; `in`
        // still steps a full block.
        uint32_t h = std::min<uint32_t>(4, height - y0);
        for (uint32_t x0 = 0; x0 < width; x0 += 4, in += kETC1BlockBytes) {
            uint32_t w = std::min<uint32_t>(4, width - x0);
            decodeBlock(in, block);
            for (uint32_t y = 0; y < h; ++y) {
                // stride lets rows carry padding beyond width x bytesPerPixel.
                uint8_t* row = out + static_cast<size_t>(y0 + y) * stride + static_cast<size_t>(x0) * bytesPerPixel;
                if (bytesPerPixel == 3) {
                    std::memcpy(row, block[y], w * 3);
                    continue;
                }
                for (uint32_t x = 0; x < w; ++x) {
                    // Channels keep their top 5, 6 and 5 bits: (255, 128, 0) packs to 0xFC00,
                    // written as byte 0x00 and then 0xFC.
                    uint16_t v = static_cast<uint16_t>(((block[y][x][0] >> 3) << 11) | ((block[y][x][1] >> 2) << 5) |
                                                       (block[y][x][2] >> 3));
                    row[2 * x] = static_cast<uint8_t>(v & 0xFF);
                    row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                }
            }
        }
    }
    // A zero width or height writes nothing and still answers 0.
    return 0;
}

} // namespace e2d
