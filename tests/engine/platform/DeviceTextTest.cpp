// System-font text drawn into bitmaps: sizes as measured, the box and its
// alignments (coverage stays where the alignment puts the text), word
// wrapping, the stroke inset, font lookup by name or file name, and the
// refusals. Glyph pixels themselves are not compared: to look at them, name
// a folder in E2D_TEST_PICTURES and the bitmaps are written there (over
// grey) as PNGs; otherwise the test writes nothing.

#include "engine/platform/Device.h"
#include "engine/platform/FontDefinition.h"
#include "tests/support/PngWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

// Alignment codes: high nibble vertical (1 top, 2 bottom, 3 centre), low
// nibble horizontal (1 left, 2 right, 3 centre).
constexpr int kTopLeft = 0x11;
constexpr int kCentre = 0x33;
constexpr int kBottomRight = 0x22;

// Grey level behind the text in the PNGs written to look at.
constexpr int kBackground = 64;

struct Bitmap {
    Data data;
    int width = -1;
    int height = -1;
    bool premultiplied = false;

    bool empty() const { return data.isNull(); }
    unsigned char alpha(int x, int y) const { return data.getBytes()[(static_cast<size_t>(y) * width + x) * 4 + 3]; }

    // The smallest rectangle holding every pixel with coverage: [left, right) x [top, bottom).
    struct Ink {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    Ink ink() const
    {
        Ink box{width, height, 0, 0};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (alpha(x, y) > 0) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
            }
        }
        return box;
    }
};

FontDefinition font(int size = 20)
{
    FontDefinition def;
    def.fontName = "DejaVu Sans";
    def.fontSize = size;
    return def;
}

Bitmap draw(const char* text, const FontDefinition& def, int alignment, const char* pngName = nullptr)
{
    Bitmap bitmap;
    bitmap.data = Device::getTextureDataForText(text, def, alignment, bitmap.width, bitmap.height,
                                                bitmap.premultiplied);
    const char* pictures = std::getenv("E2D_TEST_PICTURES");
    if (pngName && pictures && *pictures && !bitmap.empty()) {
        // Over an opaque grey, so white text shows in any viewer.
        std::vector<uint8_t> opaque(bitmap.data.getBytes(), bitmap.data.getBytes() + bitmap.data.getSize());
        for (size_t i = 0; i < opaque.size(); i += 4) {
            for (size_t c = 0; c < 3; ++c) {
                opaque[i + c] = static_cast<uint8_t>(opaque[i + c] + kBackground * (255 - opaque[i + 3]) / 255);
            }
            opaque[i + 3] = 255;
        }
        writePng(std::string(pictures) + "/" + pngName + ".png", opaque.data(), bitmap.width, bitmap.height);
    }
    return bitmap;
}

TEST(DeviceText, UnboundedTextIsItsMeasuredSize)
{
    const Bitmap one = draw("Hello, world", font(), kTopLeft, "hello");
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(one.premultiplied);
    EXPECT_EQ(one.data.getSize(), static_cast<ssize_t>(one.width) * one.height * 4);
    EXPECT_GT(one.width, 80);
    EXPECT_GE(one.height, 20);

    // Lines stack at the font's line height; the widest line sets the width.
    const Bitmap two = draw("Hello, world\nHi", font(), kTopLeft, "two-lines");
    EXPECT_EQ(two.width, one.width);
    EXPECT_NEAR(two.height, 2 * one.height, 1);

    // Coverage stays inside, in the requested fill colour, premultiplied.
    FontDefinition red = font();
    red.fontFillColor = Color3B(255, 0, 0);
    const Bitmap redText = draw("Hello, world", red, kTopLeft, "red");
    const Bitmap::Ink ink = redText.ink();
    EXPECT_LT(ink.left, ink.right);
    for (int y = 0; y < redText.height; ++y) {
        for (int x = 0; x < redText.width; ++x) {
            const unsigned char* p = redText.data.getBytes() + (static_cast<size_t>(y) * redText.width + x) * 4;
            ASSERT_LE(p[0], p[3]);
            ASSERT_EQ(p[1], 0);
            ASSERT_EQ(p[2], 0);
        }
    }
}

TEST(DeviceText, AlignmentPlacesTheTextInsideTheBox)
{
    const Bitmap measured = draw("Hi there", font(), kTopLeft);
    ASSERT_FALSE(measured.empty());
    const Bitmap::Ink textInk = measured.ink();

    struct Case {
        const char* name;
        int alignment;
        int expectedTop;  // first row of the text's line box
        int expectedLeft; // first column of the text's line box
    } cases[] = {
        {"top-left", kTopLeft, 0, 0},
        {"centre", kCentre, (100 - measured.height) / 2, (200 - measured.width) / 2},
        {"bottom-right", kBottomRight, 100 - measured.height, 200 - measured.width},
    };
    FontDefinition boxed = font();
    boxed.dimensions = Size(200, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap bitmap = draw("Hi there", boxed, c.alignment, (std::string("box-") + c.name).c_str());
        ASSERT_EQ(bitmap.width, 200);
        ASSERT_EQ(bitmap.height, 100);
        // The same glyphs, moved by the alignment (within a pixel of rounding).
        const Bitmap::Ink ink = bitmap.ink();
        EXPECT_NEAR(ink.top, c.expectedTop + textInk.top, 1);
        EXPECT_NEAR(ink.bottom, c.expectedTop + textInk.bottom, 1);
        EXPECT_NEAR(ink.left, c.expectedLeft + textInk.left, 1);
        EXPECT_NEAR(ink.right, c.expectedLeft + textInk.right, 1);
    }
}

TEST(DeviceText, WrapsAtWordsWithinTheBoxWidth)
{
    FontDefinition narrow = font();
    narrow.dimensions = Size(90, 0);
    const Bitmap line = draw("one", font(), kTopLeft);
    const Bitmap wrapped = draw("one two three four", narrow, kTopLeft, "wrapped");
    ASSERT_FALSE(wrapped.empty());
    EXPECT_EQ(wrapped.width, 90);
    EXPECT_GE(wrapped.height, 3 * line.height - 1);
    EXPECT_LE(wrapped.ink().right, 90);

    // A word longer than the box is cut where it overflows.
    FontDefinition tiny = font();
    tiny.dimensions = Size(30, 0);
    const Bitmap cut = draw("abcdefghij", tiny, kTopLeft, "cut-word");
    EXPECT_EQ(cut.width, 30);
    EXPECT_GE(cut.height, 2 * line.height);
}

TEST(DeviceText, StrokeGrowsTheBitmapByItsInsetOnEachSide)
{
    FontDefinition stroked = font();
    stroked.strokeEnabled = true;
    stroked.strokeSize = 1.5f;
    stroked.strokeColor = Color3B(0, 0, 255);
    const Bitmap plain = draw("Stroke", font(), kCentre);
    const Bitmap outlined = draw("Stroke", stroked, kCentre, "stroke");
    EXPECT_EQ(outlined.width, plain.width + 4);
    EXPECT_EQ(outlined.height, plain.height + 4);
    // The outline adds blue around the white fill.
    bool blue = false;
    for (ssize_t i = 0; i < outlined.data.getSize(); i += 4) {
        const unsigned char* p = outlined.data.getBytes() + i;
        blue = blue || (p[2] > 100 && p[0] < 50);
    }
    EXPECT_TRUE(blue);
}

TEST(DeviceText, FontsAreFoundByNameOrFileNameWithTheSystemFontAsFallback)
{
    const Bitmap byName = draw("Fonts", font(), kTopLeft);
    FontDefinition byPath = font();
    byPath.fontName = "fonts/some folder/DejaVu Sans.ttf";
    const Bitmap byFile = draw("Fonts", byPath, kTopLeft);
    ASSERT_FALSE(byFile.empty());
    EXPECT_EQ(byFile.width, byName.width);
    EXPECT_EQ(byFile.height, byName.height);
    EXPECT_EQ(0, std::memcmp(byFile.data.getBytes(), byName.data.getBytes(), byName.data.getSize()));

    FontDefinition unknown = font();
    unknown.fontName = "No Such Font Anywhere";
    EXPECT_FALSE(draw("Fonts", unknown, kTopLeft, "fallback").empty());
    unknown.fontName.clear();
    EXPECT_FALSE(draw("Fonts", unknown, kTopLeft).empty());

    FontDefinition mono = font();
    mono.fontName = "DejaVu Sans Mono";
    EXPECT_NE(draw("iiii", mono, kTopLeft).width, draw("iiii", font(), kTopLeft).width);
}

TEST(DeviceText, RefusalsLeaveTheOutputsUntouched)
{
    struct Case {
        const char* name;
        const char* text;
        FontDefinition def;
    };
    FontDefinition huge = font(1000);
    FontDefinition wideBox = font();
    wideBox.dimensions = Size(40000, 10);
    FontDefinition noSize = font(0);
    const std::string longText(100, 'W');
    const Case cases[] = {
        {"null text", nullptr, font()},
        {"side above the largest bitmap", longText.c_str(), huge},
        {"box above the largest bitmap", "x", wideBox},
        {"no font size", "x", noSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = -7;
        int height = -7;
        bool premultiplied = false;
        const Data data = Device::getTextureDataForText(c.text, c.def, kTopLeft, width, height, premultiplied);
        EXPECT_TRUE(data.isNull());
        EXPECT_EQ(width, -7);
        EXPECT_EQ(height, -7);
        EXPECT_FALSE(premultiplied);
    }
}

} // namespace
} // namespace e2d::test
