// Character-map fonts from a texture, an image file and a property list: one
// letter per cell, rows from the top, the content scale factor on the
// property list's sizes only, and maps that cannot be made.

#include "tests/engine/text/FontFixture.h"

#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/text/FontCharMap.h"

#include <string>

namespace e2d::test {
namespace {

// The image name is written as given. The list lives in maps/ beside grid.png, and these tests
// load the image by that bare name.
std::string charMapPlist(const std::string& image, int width, int height, int first)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "  <key>textureFilename</key><string>" + image + "</string>\n"
           "  <key>itemWidth</key><integer>" + std::to_string(width) + "</integer>\n"
           "  <key>itemHeight</key><integer>" + std::to_string(height) + "</integer>\n"
           "  <key>firstChar</key><integer>" + std::to_string(first) + "</integer>\n"
           "</dict>\n</plist>\n";
}

// The fixture keeps its default 64 x 64 frame; these tests read definitions and logs, not pixels.
class FontCharMapTest : public FontFixture {
protected:
    // 40 x 16 pixels: two rows of four 10 x 8 cells.
    std::string writeGrid() const
    {
        // Red grows with x and green with y, so no two cells look alike. The values stay within a
        // byte: up to 39 * 6 = 234 and 15 * 15 = 225.
        return writeImage("maps/grid.png", 40, 16, [](int x, int y) {
            return Color4B(static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 15), 0, 255);
        });
    }

    // The atlas of a font; the test releases it.
    static FontAtlas* atlasOf(FontCharMap* font) { return font ? font->createFontAtlas() : nullptr; }

    static FontLetterDefinition letterOf(FontAtlas* atlas, char16_t letter)
    {
        FontLetterDefinition d;
        EXPECT_TRUE(atlas->getLetterDefinitionForChar(letter, d)) << static_cast<int>(letter);
        return d;
    }
};

TEST_F(FontCharMapTest, EveryCellIsALetterRowsFromTheTop)
{
    // A 40 x 16 texture with 10 x 8 cells holds four cells to a row and two rows, so the letters
    // are '0' to '7'.
    Texture2D* texture = makeTexture(40, 16, [](int, int) { return Color4B(255, 255, 255, 255); });
    FontCharMap* font = FontCharMap::create(texture, 10, 8, '0');
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = atlasOf(font);
    ASSERT_NE(atlas, nullptr);
    // The given texture itself is page 0; no copy is made.
    EXPECT_EQ(atlas->getTexture(0), texture);
    EXPECT_EQ(atlas->getCommonLineHeight(), 8.0f);

    struct Cell {
        char16_t letter;
        float u, v;
    } cells[] = {{u'0', 0, 0}, {u'3', 30, 0}, {u'4', 0, 8}, {u'7', 30, 8}};
    for (const Cell& c : cells) {
        const FontLetterDefinition d = letterOf(atlas, c.letter);
        EXPECT_EQ(d.U, c.u) << static_cast<char>(c.letter);
        EXPECT_EQ(d.V, c.v) << static_cast<char>(c.letter);
        EXPECT_EQ(d.width, 10.0f);
        EXPECT_EQ(d.height, 8.0f);
        EXPECT_EQ(d.offsetX, 0.0f);
        EXPECT_EQ(d.xAdvance, 10);
        EXPECT_TRUE(d.validDefinition);
    }
    FontLetterDefinition none;
    // '8' would be the ninth cell, and the texture has only eight.
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(u'8', none)) << "eight cells only";

    int count = 0;
    // A character map has one kerning per letter, all zero, and for empty text it gives null.
    const auto kernings = font->getHorizontalKerningForTextUTF16(u"012", count);
    ASSERT_NE(kernings, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(kernings[0] | kernings[1] | kernings[2], 0);
    EXPECT_EQ(font->getHorizontalKerningForTextUTF16(u"", count), nullptr);
    atlas->release();
}

TEST_F(FontCharMapTest, OnlyThePropertyListsSizesAreScaledDown)
{
    const std::string image = writeGrid();
    ASSERT_TRUE(folder.write("maps/grid.plist", charMapPlist("grid.png", 20, 16, 'A')));
    // The scale factor is set before any map is made, so both maps below are cut at factor 2.
    setContentScaleFactor(2.0f);

    // 40 x 16 pixels are 20 x 8 points: the list's 20 x 16 pixels make
    // 10 x 8-point cells, two to a row.
    FontAtlas* fromList = atlasOf(FontCharMap::create(folder.file("maps/grid.plist")));
    ASSERT_NE(fromList, nullptr);
    const FontLetterDefinition b = letterOf(fromList, u'B');
    EXPECT_EQ(b.U, 10.0f);
    EXPECT_EQ(b.width, 10.0f);
    EXPECT_EQ(b.height, 8.0f);
    EXPECT_EQ(b.xAdvance, 20) << "the advance is in pixels";
    // The list's image is loaded through the texture cache, under the path of the image file.
    EXPECT_EQ(fromList->getTexture(0), director->getTextureCache()->getTextureForKey(image));

    // A file or texture map takes its sizes as given (points).
    FontAtlas* fromFile = atlasOf(FontCharMap::create(image, 10, 8, 'A'));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(letterOf(fromFile, u'B').width, 10.0f);
    EXPECT_EQ(letterOf(fromFile, u'B').U, 10.0f);
    FontLetterDefinition none;
    EXPECT_FALSE(fromFile->getLetterDefinitionForChar(u'C', none));
    fromList->release();
    fromFile->release();
}

TEST_F(FontCharMapTest, MapsThatCannotBeCutGiveNoFont)
{
    const std::string image = writeGrid();
    // Item height 0 gives no rows.
    ASSERT_TRUE(folder.write("maps/flat.plist", charMapPlist("grid.png", 10, 0, '0')));
    // Item width 1 becomes 0 when halved at factor 2.
    ASSERT_TRUE(folder.write("maps/thin.plist", charMapPlist("grid.png", 1, 8, '0')));
    ASSERT_TRUE(folder.write("maps/lost.plist", charMapPlist("lost.png", 10, 8, '0')));
    ASSERT_TRUE(folder.write("maps/empty.plist", "<plist version=\"1.0\"><dict/></plist>"));
    setContentScaleFactor(2.0f);
    // A 4 x 4 texture that only the case with a negative height uses.
    Texture2D* texture = makeTexture(4, 4, [](int, int) { return Color4B(); });

    struct Case {
        const char* name;
        std::function<FontCharMap*()> make;
        const char* logged;
    } cases[] = {
        {"list with a zero height", [&] { return FontCharMap::create(folder.file("maps/flat.plist")); }, "item size"},
        {"list width halved to zero", [&] { return FontCharMap::create(folder.file("maps/thin.plist")); }, "item size"},
        {"list naming a missing image", [&] { return FontCharMap::create(folder.file("maps/lost.plist")); },
         "cannot load the image"},
        {"list without keys", [&] { return FontCharMap::create(folder.file("maps/empty.plist")); }, "item size"},
        {"missing list", [&] { return FontCharMap::create(folder.file("maps/none.plist")); }, "item size"},
        {"file with a zero width", [&] { return FontCharMap::create(image, 0, 8, '0'); }, "item size"},
        {"missing file", [&] { return FontCharMap::create(folder.file("none.png"), 10, 8, '0'); },
         "cannot load the image"},
        {"texture with a negative height", [&] { return FontCharMap::create(texture, 2, -1, '0'); }, "item size"},
        {"no texture", [&] { return FontCharMap::create(nullptr, 2, 2, '0'); }, "no texture"},
    };
    // Each case gets its own capture, so a message logged by an earlier case cannot satisfy a
    // later check.
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(c.make(), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }
}

} // namespace
} // namespace e2d::test
