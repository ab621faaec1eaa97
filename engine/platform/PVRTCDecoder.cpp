#include "engine/platform/PVRTCDecoder.h"

#include "engine/core/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace e2d {

namespace {

constexpr int kBlockHeight = 4;
constexpr size_t kWordBytes = 8;

struct Colour {
    int r, g, b, a;
};

struct Word {
    uint32_t modulation;
    uint32_t colour;
};

// Colour A: opaque RGB 5:5:4 or translucent ARGB 3:4:4:3, widened to 5-bit
// colour channels and 4-bit alpha.
Colour colourA(uint32_t c)
{
    if (c & 0x8000) {
        return {static_cast<int>((c >> 10) & 0x1F), static_cast<int>((c >> 5) & 0x1F),
                static_cast<int>((c & 0x1E) | ((c & 0x1E) >> 4)), 0xF};
    }
    return {static_cast<int>(((c & 0xF00) >> 7) | ((c & 0xF00) >> 11)),
            static_cast<int>(((c & 0xF0) >> 3) | ((c & 0xF0) >> 7)),
            static_cast<int>(((c & 0xE) << 1) | ((c & 0xE) >> 2)), static_cast<int>((c & 0x7000) >> 11)};
}

// Colour B: opaque RGB 5:5:5 or translucent ARGB 3:4:4:4.
Colour colourB(uint32_t c)
{
    if (c & 0x80000000u) {
        return {static_cast<int>((c >> 26) & 0x1F), static_cast<int>((c >> 21) & 0x1F),
                static_cast<int>((c >> 16) & 0x1F), 0xF};
    }
    return {static_cast<int>(((c & 0xF000000) >> 23) | ((c & 0xF000000) >> 27)),
            static_cast<int>(((c & 0xF00000) >> 19) | ((c & 0xF00000) >> 23)),
            static_cast<int>(((c & 0xF0000) >> 15) | ((c & 0xF0000) >> 19)),
            static_cast<int>((c & 0x70000000) >> 27)};
}

// Morton index of a block: bits of y and x interleaved (y in the lower bit)
// over the smaller dimension, the rest of the larger coordinate above them.
uint32_t twiddle(uint32_t xSize, uint32_t ySize, uint32_t x, uint32_t y)
{
    uint32_t minDim = std::min(xSize, ySize);
    uint32_t rest = ySize < xSize ? x : y;
    uint32_t result = 0;
    uint32_t src = 1, dst = 1;
    int shift = 0;
    while (src < minDim) {
        if (y & src) {
            result |= dst;
        }
        if (x & src) {
            result |= dst << 1;
        }
        src <<= 1;
        dst <<= 2;
        ++shift;
    }
    return result | ((rest >> shift) << (2 * shift));
}

// Modulation of the 2 x 2 words around a group of pixels, one entry per pixel
// of the words: the stored value (0..3) and the word's mode.
struct ModulationGrid {
    int value[8][16]; // [y][x]
    int mode[8][16];
};

void unpackModulation(const Word& w, int ox, int oy, ModulationGrid& grid, bool twoBit)
{
    uint32_t bits = w.modulation;
    int mode = w.colour & 1;
    if (!twoBit) {
        // 4 bpp: the weights in eighths directly; mode 1 is punch-through, where
        // 2 means half-way with alpha cleared (marked by adding 10).
        static constexpr int kDirect[4] = {0, 3, 5, 8};
        static constexpr int kPunchThrough[4] = {0, 4, 14, 8};
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x, bits >>= 2) {
                grid.value[oy + y][ox + x] = (mode ? kPunchThrough : kDirect)[bits & 3];
                grid.mode[oy + y][ox + x] = 0;
            }
        }
        return;
    }
    if (!mode) {
        // One bit per pixel, full weight or none.
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x, bits >>= 1) {
                grid.value[oy + y][ox + x] = (bits & 1) ? 3 : 0;
                grid.mode[oy + y][ox + x] = 0;
            }
        }
        return;
    }
    // Interpolated: two bits for every other pixel (checkerboard); the rest come
    // from their neighbours, both ways (mode 1), horizontally (2) or vertically (3).
    if (bits & 1) {
        mode = (bits & (1u << 20)) ? 3 : 2;
        if (bits & (1u << 21)) {
            bits |= 1u << 20;
        } else {
            bits &= ~(1u << 20);
        }
    }
    if (bits & 2) {
        bits |= 1;
    } else {
        bits &= ~1u;
    }
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            grid.mode[oy + y][ox + x] = mode;
            if (((x ^ y) & 1) == 0) {
                grid.value[oy + y][ox + x] = bits & 3;
                bits >>= 2;
            } else {
                grid.value[oy + y][ox + x] = 0;
            }
        }
    }
}

int modulationAt(const ModulationGrid& grid, int x, int y, bool twoBit)
{
    if (!twoBit) {
        return grid.value[y][x];
    }
    static constexpr int kWeights[4] = {0, 3, 5, 8};
    int mode = grid.mode[y][x];
    if (mode == 0 || ((x ^ y) & 1) == 0) {
        return kWeights[grid.value[y][x]];
    }
    auto at = [&](int px, int py) { return kWeights[grid.value[py][px]]; };
    if (mode == 1) {
        return (at(x, y - 1) + at(x, y + 1) + at(x - 1, y) + at(x + 1, y) + 2) / 4;
    }
    if (mode == 2) {
        return (at(x - 1, y) + at(x + 1, y) + 1) / 2;
    }
    return (at(x, y - 1) + at(x, y + 1) + 1) / 2;
}

// Bilinear interpolation of four block colours at local (lx, ly) of a group,
// scaled by blockWidth x blockHeight, then widened to 8 bits.
Colour interpolate(const Colour& p, const Colour& q, const Colour& r, const Colour& s, int lx, int ly,
                   int blockWidth, bool twoBit)
{
    int wp = (blockWidth - lx) * (kBlockHeight - ly);
    int wq = lx * (kBlockHeight - ly);
    int wr = (blockWidth - lx) * ly;
    int ws = lx * ly;
    auto mix = [&](int Colour::*c) { return p.*c * wp + q.*c * wq + r.*c * wr + s.*c * ws; };
    int red = mix(&Colour::r), green = mix(&Colour::g), blue = mix(&Colour::b), alpha = mix(&Colour::a);
    if (twoBit) {
        return {(red >> 7) + (red >> 2), (green >> 7) + (green >> 2), (blue >> 7) + (blue >> 2),
                (alpha >> 5) + (alpha >> 1)};
    }
    return {(red >> 6) + (red >> 1), (green >> 6) + (green >> 1), (blue >> 6) + (blue >> 1), (alpha >> 4) + alpha};
}

} // namespace

size_t pvrtcDataSize(int width, int height, bool twoBitMode)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const int blockWidth = twoBitMode ? 8 : 4;
    size_t across = std::max<size_t>((static_cast<size_t>(width) + blockWidth - 1) / blockWidth, 2);
    size_t down = std::max<size_t>((static_cast<size_t>(height) + kBlockHeight - 1) / kBlockHeight, 2);
    return across * down * kWordBytes;
}

size_t decodePVRTC(const uint8_t* blocks, int width, int height, uint8_t* pixels, bool twoBitMode)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const int blockWidth = twoBitMode ? 8 : 4;
    const int wordsX = std::max((width + blockWidth - 1) / blockWidth, 2);
    const int wordsY = std::max((height + kBlockHeight - 1) / kBlockHeight, 2);
    const uint32_t wordCount = static_cast<uint32_t>(wordsX) * static_cast<uint32_t>(wordsY);
    const int fullWidth = wordsX * blockWidth;
    const int fullHeight = wordsY * kBlockHeight;

    // Levels smaller than the block grid decode into a scratch image first.
    std::vector<uint8_t> scratch;
    uint8_t* target = pixels;
    if (fullWidth != width || fullHeight != height) {
        scratch.resize(static_cast<size_t>(fullWidth) * fullHeight * 4);
        target = scratch.data();
    }

    auto wordAt = [&](int x, int y) {
        uint32_t index = twiddle(wordsX, wordsY, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        if (index >= wordCount) {
            // Only grids that are not powers of two reach past the data.
            return Word{0, 0};
        }
        const uint8_t* p = blocks + static_cast<size_t>(index) * kWordBytes;
        return Word{readLE32(p), readLE32(p + 4)};
    };

    ModulationGrid grid;
    // Each group of blockWidth x 4 pixels lies between the centres of four
    // words P (top left), Q (top right), R (bottom left) and S (bottom right).
    for (int wy = 0; wy < wordsY; ++wy) {
        for (int wx = 0; wx < wordsX; ++wx) {
            int wx1 = (wx + 1) % wordsX;
            int wy1 = (wy + 1) % wordsY;
            Word words[4] = {wordAt(wx, wy), wordAt(wx1, wy), wordAt(wx, wy1), wordAt(wx1, wy1)};
            unpackModulation(words[0], 0, 0, grid, twoBitMode);
            unpackModulation(words[1], blockWidth, 0, grid, twoBitMode);
            unpackModulation(words[2], 0, kBlockHeight, grid, twoBitMode);
            unpackModulation(words[3], blockWidth, kBlockHeight, grid, twoBitMode);
            Colour a[4], b[4];
            for (int i = 0; i < 4; ++i) {
                a[i] = colourA(words[i].colour);
                b[i] = colourB(words[i].colour);
            }
            for (int ly = 0; ly < kBlockHeight; ++ly) {
                int py = (wy * kBlockHeight + kBlockHeight / 2 + ly) % fullHeight;
                for (int lx = 0; lx < blockWidth; ++lx) {
                    int px = (wx * blockWidth + blockWidth / 2 + lx) % fullWidth;
                    Colour ca = interpolate(a[0], a[1], a[2], a[3], lx, ly, blockWidth, twoBitMode);
                    Colour cb = interpolate(b[0], b[1], b[2], b[3], lx, ly, blockWidth, twoBitMode);
                    int mod = modulationAt(grid, lx + blockWidth / 2, ly + kBlockHeight / 2, twoBitMode);
                    bool punchThrough = mod > 10;
                    if (punchThrough) {
                        mod -= 10;
                    }
                    uint8_t* out = target + (static_cast<size_t>(py) * fullWidth + px) * 4;
                    out[0] = static_cast<uint8_t>((ca.r * (8 - mod) + cb.r * mod) / 8);
                    out[1] = static_cast<uint8_t>((ca.g * (8 - mod) + cb.g * mod) / 8);
                    out[2] = static_cast<uint8_t>((ca.b * (8 - mod) + cb.b * mod) / 8);
                    out[3] = punchThrough ? 0 : static_cast<uint8_t>((ca.a * (8 - mod) + cb.a * mod) / 8);
                }
            }
        }
    }

    if (target != pixels) {
        for (int y = 0; y < height; ++y) {
            std::memcpy(pixels + static_cast<size_t>(y) * width * 4,
                        target + static_cast<size_t>(y) * fullWidth * 4, static_cast<size_t>(width) * 4);
        }
    }
    return static_cast<size_t>(wordCount) * kWordBytes;
}

} // namespace e2d
