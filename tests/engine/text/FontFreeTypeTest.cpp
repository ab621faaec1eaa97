// The TrueType glyph source: glyph bitmaps and their metrics, the outline
// blended into a second channel, kerning, the glyph collections, the shared
// font bytes, fonts that cannot be opened, sizes no font is made at, and
// FreeType let go while fonts still live.

#include "tests/engine/text/FontFixture.h"

#include "engine/text/FontFreeType.h"
#include "engine/text/TTFConfig.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace e2d::test {
namespace {

// A glyph as getGlyphBitmap gave it, copied out of the font.
struct Glyph {
    // A copy of width * height * bytesPerPixel bytes, kept apart from the buffer the font
    // returned.
    std::vector<unsigned char> pixels;
    long width = 0;
    long height = 0;
    Rect rect;
    int advance = 0;
    // True only when getGlyphBitmap returned a bitmap; a space and a missing glyph leave it false.
    bool drawn = false;
};

// Outlined fonts give two bytes a pixel (outline, then glyph), so their callers pass 2. A 20 x 25
// outlined glyph copies 1000 bytes.
Glyph glyphOf(FontFreeType* font, char16_t letter, int bytesPerPixel = 1)
{
    Glyph glyph;
    const unsigned char* bitmap = font->getGlyphBitmap(letter, glyph.width, glyph.height, glyph.rect, glyph.advance);
    glyph.drawn = bitmap != nullptr;
    if (bitmap) {
        glyph.pixels.assign(bitmap, bitmap + glyph.width * glyph.height * bytesPerPixel);
    }
    return glyph;
}

// Holds a font's creation reference for a test.
struct FontHolder {
    // Released when the holder goes out of scope, also when an ASSERT returns early. A create that
    // failed leaves it null.
    FontFreeType* font;
    explicit FontHolder(FontFreeType* f) : font(f) {}
    ~FontHolder() { E2D_SAFE_RELEASE(font); }
    FontFreeType* operator->() const { return font; }
};

using FontFreeTypeTest = FontFixture;

TEST_F(FontFreeTypeTest, GlyphsComeWithTheirMetrics)
{
    FontHolder font(FontFreeType::create(kSansFont, 24, GlyphCollection::DYNAMIC, nullptr));
    ASSERT_NE(font.font, nullptr);
    // The same line height and ascender give the atlas its 28-pixel line and its offsetY base of
    // 23.
    EXPECT_EQ(font->getFontMaxHeight(), 28) << "DejaVu Sans at 24 px";
    EXPECT_EQ(font->getFontAscender(), 23);

    const Glyph a = glyphOf(font.font, u'A');
    ASSERT_TRUE(a.drawn);
    EXPECT_GT(a.width, 12);
    EXPECT_GT(a.height, 14);
    EXPECT_EQ(a.advance, 16);
    EXPECT_LT(a.rect.origin.y, -12) << "the negative bearing: the glyph stands above the baseline";
    EXPECT_NEAR(a.rect.size.width, static_cast<float>(a.width), 1.0f);
    EXPECT_NEAR(a.rect.size.height, static_cast<float>(a.height), 1.0f);
    EXPECT_EQ(*std::max_element(a.pixels.begin(), a.pixels.end()), 255) << "hinted stems are solid";
    EXPECT_EQ(a.pixels.front(), 0) << "the top-left corner of an A is empty";

    const Glyph g = glyphOf(font.font, u'g');
    // The rect's y grows downward from the baseline, so a box that ends below 0 reaches under it.
    EXPECT_GT(g.rect.origin.y + g.rect.size.height, 0) << "a descender reaches below the baseline";

    // A space has an advance and nothing to draw; a missing glyph has neither.
    const Glyph space = glyphOf(font.font, u' ');
    EXPECT_FALSE(space.drawn);
    EXPECT_EQ(space.advance, 8);
    // A code point the font lacks gives no bitmap, no advance and an empty rect.
    const Glyph missing = glyphOf(font.font, 0xFFFF);
    EXPECT_FALSE(missing.drawn);
    EXPECT_EQ(missing.advance, 0);
    EXPECT_EQ(missing.rect.size.width, 0.0f);
}

TEST_F(FontFreeTypeTest, AnOutlineGoesIntoTheFirstChannelAroundTheGlyph)
{
    FontHolder plain(FontFreeType::create(kSansFont, 24, GlyphCollection::DYNAMIC, nullptr));
    FontHolder outlined(FontFreeType::create(kSansFont, 24, GlyphCollection::DYNAMIC, nullptr, false, 2));
    ASSERT_NE(outlined.font, nullptr);
    EXPECT_EQ(outlined->getOutlineSize(), 2.0f);

    for (const char16_t letter : {u'A', u'o', u'W'}) {
        SCOPED_TRACE(static_cast<char>(letter));
        const Glyph glyph = glyphOf(plain.font, letter);
        const Glyph blend = glyphOf(outlined.font, letter, 2);
        ASSERT_TRUE(blend.drawn);
        EXPECT_EQ(blend.advance, glyph.advance + 4) << "two outline widths";
        EXPECT_GE(blend.width, glyph.width + 4);
        EXPECT_GE(blend.height, glyph.height + 4);
        EXPECT_EQ(blend.rect.size.width, static_cast<float>(blend.width));
        EXPECT_EQ(blend.rect.origin.x, glyph.rect.origin.x) << "the bearing stays the glyph's";
        EXPECT_EQ(blend.rect.origin.y, glyph.rect.origin.y);

        // Byte 1: the glyph itself, centred; nothing else.
        const long left = (blend.width - glyph.width) / 2;
        const long top = (blend.height - glyph.height) / 2;
        long glyphSum = 0, channelSum = 0, outlineSum = 0;
        for (long y = 0; y < blend.height; ++y) {
            for (long x = 0; x < blend.width; ++x) {
                // Byte 0 of each pixel is the grown outline and byte 1 is the plain glyph.
                const unsigned char outline = blend.pixels[(y * blend.width + x) * 2];
                const unsigned char inner = blend.pixels[(y * blend.width + x) * 2 + 1];
                const bool inGlyph = x >= left && x < left + glyph.width && y >= top && y < top + glyph.height;
                const unsigned char expected = inGlyph ? glyph.pixels[(y - top) * glyph.width + x - left] : 0;
                // ASSERT_EQ stops at the first pixel that differs, so a shifted glyph reports one
                // position instead of hundreds.
                ASSERT_EQ(inner, expected) << "at (" << x << ", " << y << ")";
                channelSum += inner;
                outlineSum += outline;
            }
        }
        glyphSum = std::accumulate(glyph.pixels.begin(), glyph.pixels.end(), 0L);
        // Byte 1 holds exactly the plain glyph's pixels, so its sum matches the plain bitmap's
        // sum.
        EXPECT_EQ(channelSum, glyphSum);
        // Byte 0: the glyph grown by the outline, so it reaches further.
        EXPECT_GT(outlineSum, glyphSum);
        long leftColumn = 0;
        for (long y = 0; y < blend.height; ++y) {
            // The column just left of the glyph box is in range: the blend is at least 4 wider, so
            // left is at least 2.
            leftColumn += blend.pixels[(y * blend.width + left - 1) * 2];
        }
        EXPECT_GT(leftColumn, 0) << "outline left of the glyph's box";
    }

    // An outlined space keeps its advance, widened.
    const Glyph space = glyphOf(outlined.font, u' ');
    EXPECT_FALSE(space.drawn);
    EXPECT_EQ(space.advance, 8 + 4);
}

TEST_F(FontFreeTypeTest, ContentScaleFactorScalesTheGlyphsAndTheOutline)
{
    // The factor is set before the fonts are made, because a font reads it when it is created.
    setContentScaleFactor(2.0f);
    FontHolder plain(FontFreeType::create(kSansFont, 12, GlyphCollection::DYNAMIC, nullptr));
    FontHolder outlined(FontFreeType::create(kSansFont, 12, GlyphCollection::DYNAMIC, nullptr, false, 2));
    ASSERT_NE(outlined.font, nullptr);
    EXPECT_EQ(outlined->getOutlineSize(), 4.0f) << "2 points at 2 pixels a point";
    // At factor 2, 12 points render as 24 pixels, so the line height matches the 24-pixel font's
    // 28.
    EXPECT_EQ(plain->getFontMaxHeight(), 28) << "12 points are 24 pixels";
    const Glyph glyph = glyphOf(plain.font, u'H');
    const Glyph blend = glyphOf(outlined.font, u'H', 2);
    EXPECT_EQ(blend.advance, glyph.advance + 8);
    EXPECT_GE(blend.width, glyph.width + 8);
}

TEST_F(FontFreeTypeTest, KerningGoesWithTheSecondLetter)
{
    FontHolder sans(FontFreeType::create(kSansFont, 24, GlyphCollection::DYNAMIC, nullptr));
    const int av = sans->getHorizontalKerningForChars(u'A', u'V');
    EXPECT_LT(av, 0) << "DejaVu Sans kerns A and V";
    EXPECT_EQ(sans->getHorizontalKerningForChars(u'A', 0xFFFF), 0) << "a missing glyph has no kerning";

    int count = -1;
    // Entry i is the kerning between letter i - 1 and letter i, so the first letter's entry is 0
    // and count is one per letter.
    const auto kernings = sans->getHorizontalKerningForTextUTF16(u"AVA", count);
    ASSERT_NE(kernings, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(kernings[0], 0);
    EXPECT_EQ(kernings[1], av);
    EXPECT_EQ(kernings[2], sans->getHorizontalKerningForChars(u'V', u'A'));
    // Empty text gives null and sets count to 0.
    EXPECT_EQ(sans->getHorizontalKerningForTextUTF16(u"", count), nullptr);
    EXPECT_EQ(count, 0);

    FontHolder mono(FontFreeType::create(kMonoFont, 24, GlyphCollection::DYNAMIC, nullptr));
    const auto flat = mono->getHorizontalKerningForTextUTF16(u"AVA", count);
    ASSERT_NE(flat, nullptr);
    // The mono face gives a zero for every pair.
    EXPECT_EQ(flat[0] | flat[1] | flat[2], 0) << "a face without kerning data";
}

TEST_F(FontFreeTypeTest, GlyphCollections)
{
    // The text passed with NEHE plays no part in the collection.
    FontHolder font(FontFreeType::create(kMonoFont, 12, GlyphCollection::NEHE, "ignored"));
    ASSERT_NE(font.font, nullptr);
    const std::string nehe = font->getCurrentGlyphCollection();
    // NEHE is '!' to '~' (94 letters) followed by a space: 95 in all.
    EXPECT_EQ(nehe.size(), 95u);
    EXPECT_EQ(nehe.front(), '!');
    EXPECT_EQ(nehe.substr(93), "~ ");

    font->setCurrentGlyphCollection(GlyphCollection::ASCII, "ignored");
    const std::string extended = font->getCurrentGlyphCollection();
    // The extended collection is UTF-8: 94 one-byte letters, then U+00A1 to U+00FE in two bytes
    // each, then a space, which makes 94 + 188 + 1 = 283 bytes.
    EXPECT_EQ(extended.size(), 283u);
    EXPECT_EQ(extended.substr(0, 3), "\"!#");
    EXPECT_EQ(utf16(extended).substr(94), utf16("\xC2\xA1") + utf16(extended).substr(95, 93) + u" ");
    EXPECT_EQ(utf16(extended)[187], 0x00FE);

    font->setCurrentGlyphCollection(GlyphCollection::CUSTOM, "xyz");
    // With CUSTOM, the text given is the collection.
    EXPECT_STREQ(font->getCurrentGlyphCollection(), "xyz");
    font->setCurrentGlyphCollection(GlyphCollection::DYNAMIC, "abc");
    EXPECT_STREQ(font->getCurrentGlyphCollection(), "abc") << "any text given with another collection is kept";
    // A null text leaves no collection string, while the kind still reads CUSTOM.
    font->setCurrentGlyphCollection(GlyphCollection::CUSTOM, nullptr);
    EXPECT_EQ(font->getCurrentGlyphCollection(), nullptr);
    EXPECT_EQ(font->getGlyphCollection(), GlyphCollection::CUSTOM);
}

TEST_F(FontFreeTypeTest, FontsOfOneFileShareItsBytes)
{
    // The count is kept per file path; it is 0 before any font of the file exists.
    EXPECT_EQ(FontFreeType::getCachedFontDataUseCount(kSansFont), 0);
    auto* small = FontFreeType::create(kSansFont, 12, GlyphCollection::DYNAMIC, nullptr);
    auto* large = FontFreeType::create(kSansFont, 40, GlyphCollection::DYNAMIC, nullptr);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(FontFreeType::getCachedFontDataUseCount(kSansFont), 2);
    small->release();
    EXPECT_EQ(FontFreeType::getCachedFontDataUseCount(kSansFont), 1);
    EXPECT_TRUE(glyphOf(large, u'Q').drawn) << "the bytes stay for the other font";
    large->release();
    EXPECT_EQ(FontFreeType::getCachedFontDataUseCount(kSansFont), 0);
}

TEST_F(FontFreeTypeTest, FilesThatAreNoFontGiveNone)
{
    LogCapture log;
    ASSERT_TRUE(folder.write("notes.ttf", "these are not the glyphs you are looking for"));
    struct Case {
        const char* name;
        std::string path;
        const char* logged;
    } cases[] = {
        {"missing", folder.file("missing.ttf"), "cannot read the font file"},
        {"empty name", "", "cannot read the font file"},
        {"not a font", folder.file("notes.ttf"), "is not a font FreeType can open"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FontFreeType::create(c.path, 24, GlyphCollection::DYNAMIC, nullptr), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
        // A font that cannot be opened leaves no cached bytes behind.
        EXPECT_EQ(FontFreeType::getCachedFontDataUseCount(c.path), 0) << c.name << ": nothing stays cached";
    }
}

TEST_F(FontFreeTypeTest, SizesOutsideTheRangeMakeNoFont)
{
    struct Case {
        const char* name;
        int size;
        int outline;
        bool made;
    } cases[] = {
        {"the smallest", kMinFontSize, 0, true},
        {"the largest", kMaxFontSize, 0, true},
        {"the largest outline", 12, kMaxFontSize, true},
        {"zero", 0, 0, false},
        {"negative", -12, 0, false},
        {"one past the largest", kMaxFontSize + 1, 0, false},
        // FreeType would render each glyph of it for seconds into hundreds
        // of megabytes.
        {"30000 points", 30000, 0, false},
        // Its size in 26.6 fixed point no longer fits an int.
        {"2^25", 1 << 25, 0, false},
        {"the largest int", 0x7FFFFFFF, 0, false},
        {"an outline past the largest", 12, kMaxFontSize + 1, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // Each holder lives until the end of its loop pass, so the cache count checked below is 1
        // only while a made font is held, and the next pass starts again from 0.
        FontHolder font(FontFreeType::create(kSansFont, c.size, GlyphCollection::DYNAMIC, nullptr, false, c.outline));
        EXPECT_EQ(font.font != nullptr, c.made) << c.name;
        EXPECT_EQ(log.contains("cannot be made at size"), !c.made) << c.name;
        EXPECT_EQ(FontFreeType::getCachedFontDataUseCount(kSansFont), c.made ? 1 : 0) << c.name;
    }
    // At factor 3, the largest size still makes a font: the limit applies to the size as given.
    setContentScaleFactor(3.0f);
    FontHolder scaled(FontFreeType::create(kSansFont, kMaxFontSize, GlyphCollection::DYNAMIC, nullptr));
    EXPECT_NE(scaled.font, nullptr) << "the largest size at a larger scale";
}

TEST_F(FontFreeTypeTest, FontsOutliveTheLibraryBeingLetGo)
{
    FontHolder before(FontFreeType::create(kSansFont, 24, GlyphCollection::DYNAMIC, nullptr, false, 1));
    ASSERT_NE(before.font, nullptr);
    // FreeType is let go while the font made before still lives.
    FontFreeType::shutdownFreeType();
    FontFreeType::shutdownFreeType(); // twice is harmless
    EXPECT_TRUE(glyphOf(before.font, u'R', 2).drawn) << "a live font keeps the library it was made with";

    FontHolder after(FontFreeType::create(kSansFont, 24, GlyphCollection::DYNAMIC, nullptr, false, 1));
    ASSERT_NE(after.font, nullptr);
    // A font made after the library is let go renders R byte for byte like the font made before.
    EXPECT_EQ(glyphOf(after.font, u'R', 2).pixels, glyphOf(before.font, u'R', 2).pixels);
}

} // namespace
} // namespace e2d::test
