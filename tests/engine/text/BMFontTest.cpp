// Bitmap fonts: the text and binary forms read alike, the atlas made from
// them (letters, image offset, content scale, page), kerning with the first
// letter, the description cache and the director's reset, and files that are
// missing, malformed, damaged or cut short anywhere.

#include "tests/engine/text/FontFixture.h"
#include "tests/engine/text/BMFontFiles.h"

#include "engine/render/TextureCache.h"
#include "engine/text/BMFontConfiguration.h"
#include "engine/text/FontFNT.h"

#include <cstdint>
#include <string>

namespace e2d::test {
namespace {

class BMFontTest : public FontFixture {
protected:
    void SetUp() override
    {
        FontFixture::SetUp();
        image = writeImage("glyphs.png", 64, 32, [](int x, int y) {
            return Color4B(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 8), 0, 255);
        });
    }

    void TearDown() override
    {
        FontFNT::purgeCachedData();
        FontFixture::TearDown();
    }

    std::string write(const std::string& name, const std::string& bytes)
    {
        EXPECT_TRUE(folder.write(name, bytes));
        return folder.file(name);
    }

    // Checks a configuration against the fixture font.
    void expectFixtureFont(BMFontConfiguration* config)
    {
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->getCommonHeight(), 20);
        EXPECT_EQ(config->getPadding().top, 1);
        EXPECT_EQ(config->getPadding().right, 2);
        EXPECT_EQ(config->getPadding().bottom, 3);
        EXPECT_EQ(config->getPadding().left, 4);
        EXPECT_EQ(config->getAtlasName(), image);
        ASSERT_EQ(config->getFontDefs().size(), 4u);
        EXPECT_EQ(config->getFontDefs()[0].charID, 65u) << "in the order of the file";
        EXPECT_EQ(config->getFontDefs()[3].charID, 70000u) << "ids above 0xFFFF are kept whole";
        const BMFontDef* v = config->getFontDef(86);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->rect.equals(Rect(10, 0, 10, 12)));
        EXPECT_EQ(v->yOffset, -2);
        EXPECT_EQ(v->xAdvance, 10);
        ASSERT_NE(config->getCharacterSet(), nullptr);
        EXPECT_EQ(*config->getCharacterSet(), (std::set<uint32_t>{32, 65, 86, 70000}));
        EXPECT_EQ(config->getKerningCount(), 3u) << "the last line counts without its line feed";
        EXPECT_EQ(config->getKerningAmount(65, 86), -2);
        EXPECT_EQ(config->getKerningAmount(65, 65), 1);
        EXPECT_EQ(config->getKerningAmount(86, 86), 0);
    }

    std::string image;
};

TEST_F(BMFontTest, TheTextAndBinaryFormsReadAlike)
{
    expectFixtureFont(BMFontConfiguration::create(write("text.fnt", kTextFont)));
    expectFixtureFont(BMFontConfiguration::create(write("binary.fnt", BinaryFont::full().bytes())));
    // A text file with Windows line ends reads the same.
    std::string crlf;
    for (const char* c = kTextFont; *c; ++c) {
        crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    }
    expectFixtureFont(BMFontConfiguration::create(write("crlf.fnt", crlf)));
}

TEST_F(BMFontTest, TheAtlasHasEveryLetterAndTheImageAsItsPage)
{
    FontFNT* font = FontFNT::create(write("text.fnt", kTextFont));
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = font->createFontAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getFont(), font);
    EXPECT_EQ(atlas->getCommonLineHeight(), 20.0f);
    EXPECT_EQ(atlas->getTexture(0), director->getTextureCache()->getTextureForKey(image));
    EXPECT_EQ(atlas->getTextures().size(), 1u);

    FontLetterDefinition a;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'A', a));
    EXPECT_TRUE(a.validDefinition);
    EXPECT_EQ(a.U, 0.0f);
    EXPECT_EQ(a.width, 10.0f);
    EXPECT_EQ(a.height, 12.0f);
    EXPECT_EQ(a.offsetX, 1.0f);
    EXPECT_EQ(a.offsetY, 2.0f);
    EXPECT_EQ(a.xAdvance, 11);
    EXPECT_EQ(a.textureID, 0);
    FontLetterDefinition high;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(static_cast<char16_t>(70000 & 0xFFFF), high));
    EXPECT_EQ(high.U, 20.0f);
    EXPECT_FALSE(atlas->prepareLetterDefinitions(u"AV")) << "nothing to prepare";

    // A pair's kerning goes with its first letter.
    int count = 0;
    const auto kernings = font->getHorizontalKerningForTextUTF16(u"AVA", count);
    ASSERT_NE(kernings, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(kernings[0], -2);
    EXPECT_EQ(kernings[1], -1);
    EXPECT_EQ(kernings[2], 0);
    EXPECT_EQ(font->getHorizontalKerningForTextUTF16(u"", count), nullptr);
    atlas->release();
}

TEST_F(BMFontTest, TheImageOffsetAndContentScaleMoveTheLetters)
{
    setContentScaleFactor(2.0f);
    FontFNT* font = FontFNT::create(write("binary.fnt", BinaryFont::full().bytes()), Vec2(4, 2));
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = font->createFontAtlas();
    ASSERT_NE(atlas, nullptr);
    FontLetterDefinition v;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'V', v));
    EXPECT_EQ(v.U, 10.0f / 2 + 2) << "pixels to points, then the offset (points)";
    EXPECT_EQ(v.V, 0.0f / 2 + 1);
    EXPECT_EQ(v.width, 5.0f);
    EXPECT_EQ(v.height, 6.0f);
    EXPECT_EQ(v.offsetY, -2.0f) << "offsets and advances stay in pixels";
    EXPECT_EQ(v.xAdvance, 10);
    atlas->release();
}

TEST_F(BMFontTest, DescriptionsAreCachedUntilPurged)
{
    const std::string file = write("text.fnt", kTextFont);
    BMFontConfiguration* first = FNTConfigLoadFile(file);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FNTConfigLoadFile(file), first);
    FontFNT* font = FontFNT::create(file);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getConfiguration(), first) << "a second font of the file parses nothing";
    font->retain();

    FontFNT::purgeCachedData();
    FontFNT::purgeCachedData(); // nothing left: harmless
    EXPECT_EQ(font->getConfiguration()->getCommonHeight(), 20) << "the font keeps its description";
    BMFontConfiguration* second = FNTConfigLoadFile(file);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    font->release();

    // The director's reset drops the cache as well.
    Director::destroyInstance();
    director = Director::getInstance();
    EXPECT_NE(FNTConfigLoadFile(file), second);
}

TEST_F(BMFontTest, MalformedTextFilesAreRefused)
{
    const std::string common = "common lineHeight=20\npage id=0 file=\"glyphs.png\"\n";
    const std::string goodChar = "char id=65 x=0 y=0 width=10 height=12 xoffset=1 yoffset=2 xadvance=11\n";
    struct Case {
        const char* name;
        std::string text;
        const char* logged;
    } cases[] = {
        {"empty file", "", "cannot read"},
        {"starts with a zero byte", std::string("\0common lineHeight=20\n", 22), "neither a text nor a binary"},
        {"char without xadvance", common + "char id=65 x=0 y=0 width=10 height=12 xoffset=1 yoffset=2\n", "line 3"},
        {"char with a word for x", common + "char id=65 x=abc y=0 width=10 height=12 xoffset=1 yoffset=2 xadvance=11\n",
         "line 3"},
        {"char with a negative id", common + "char id=-1 x=0 y=0 width=10 height=12 xoffset=1 yoffset=2 xadvance=11\n",
         "line 3"},
        {"xoffset beyond 16 bits",
         common + "char id=65 x=0 y=0 width=10 height=12 xoffset=70000 yoffset=2 xadvance=11\n", "line 3"},
        {"width not a number", common + "char id=65 x=0 y=0 width=nan height=12 xoffset=1 yoffset=2 xadvance=11\n",
         "line 3"},
        {"keys out of order", common + "char id=65 y=0 x=0 width=10 height=12 xoffset=1 yoffset=2 xadvance=11\n",
         "line 3"},
        {"common without lineHeight=", "common lineHeight:20\n" + goodChar, "line 1"},
        {"page without quotes", "common lineHeight=20\npage id=0 file=glyphs.png\n" + goodChar, "line 2"},
        {"page with an empty name", "common lineHeight=20\npage id=0 file=\"\"\n" + goodChar, "line 2"},
        {"padding of three", "info face=\"x\" padding=1,2,3 spacing=1,1\n" + common + goodChar, "line 1"},
        {"kerning without amount", common + goodChar + "kerning first=65 second=86\n", "line 4"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(BMFontConfiguration::create(write("bad.fnt", c.text)), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
        EXPECT_EQ(FontFNT::create(folder.file("bad.fnt")), nullptr) << c.name;
        FontFNT::purgeCachedData();
    }
    LogCapture log;
    EXPECT_EQ(FontFNT::create(folder.file("none.fnt")), nullptr);
    EXPECT_TRUE(log.contains("cannot read"));
}

TEST_F(BMFontTest, DamagedBinaryFilesAreRefused)
{
    const std::string chars = BinaryFont::character(65, 0, 0, 10, 12, 1, 2, 11);
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"block longer than the file",
         BinaryFont().block(2, BinaryFont::common()).bytes() + std::string("\x04\xFF\xFF\xFF\xFF", 5) + chars,
         "reaches past the end"},
        {"info block too small", BinaryFont().block(1, "tiny").block(4, chars).bytes(), "info block is too small"},
        {"common block too small", BinaryFont().block(2, "x").block(4, chars).bytes(), "common block is too small"},
        {"block header cut short", BinaryFont().block(4, chars).bytes() + std::string("\x05\x0A", 2),
         "header is cut short"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(BMFontConfiguration::create(write("bad.fnt", c.bytes)), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }

    // A page name without its zero byte ends with its block; a record
    // cut short at the end of a block is left out.
    const std::string bounded = BinaryFont()
                                    .block(2, BinaryFont::common())
                                    .block(3, "glyphs.png")
                                    .block(4, chars + chars.substr(0, 12))
                                    .block(5, BinaryFont::kerning(65, 65, 3) + "abc")
                                    .bytes();
    BMFontConfiguration* config = BMFontConfiguration::create(write("bounded.fnt", bounded));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getAtlasName(), image);
    EXPECT_EQ(config->getFontDefs().size(), 1u);
    EXPECT_EQ(config->getKerningCount(), 1u);
    EXPECT_EQ(config->getKerningAmount(65, 65), 3);

    // The header alone is an empty font: parsed, but no atlas.
    BMFontConfiguration* empty = BMFontConfiguration::create(write("empty.fnt", "BMF\x03"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getCharacterSet()->empty());
    LogCapture log;
    FontFNT* noLetters = FontFNT::create(write("nochars.fnt", BinaryFont().block(3, std::string("glyphs.png\0", 11)).bytes()));
    ASSERT_NE(noLetters, nullptr);
    EXPECT_EQ(noLetters->createFontAtlas(), nullptr);
    EXPECT_TRUE(log.contains("defines no characters"));
}

TEST_F(BMFontTest, FilesCutShortAnywhereFailCleanly)
{
    // Every prefix of both forms: no crash; a description made from a
    // prefix holds no more than the whole file, and a binary file cut
    // inside a block is refused.
    const std::string binary = BinaryFont::full().bytes();
    std::set<size_t> blockEnds;
    for (size_t at = 4; at < binary.size();) {
        const auto size = static_cast<size_t>(static_cast<uint8_t>(binary[at + 1])) |
                          static_cast<size_t>(static_cast<uint8_t>(binary[at + 2])) << 8;
        at += 5 + size;
        blockEnds.insert(at);
    }
    // (Under three bytes it is no binary file: a text file of nothing read.)
    for (size_t cut = 3; cut < binary.size(); ++cut) {
        BMFontConfiguration* config = BMFontConfiguration::create(write("cut.fnt", binary.substr(0, cut)));
        const bool atBlockEnd = cut == 4 || blockEnds.count(cut) > 0;
        EXPECT_EQ(config != nullptr, atBlockEnd) << "binary cut at " << cut;
        if (config) {
            EXPECT_LE(config->getFontDefs().size(), 4u);
        }
    }

    const std::string text = kTextFont;
    for (size_t cut = 1; cut < text.size(); ++cut) {
        BMFontConfiguration* config = BMFontConfiguration::create(write("cut.fnt", text.substr(0, cut)));
        if (config) {
            EXPECT_LE(config->getFontDefs().size(), 4u) << "text cut at " << cut;
            EXPECT_LE(config->getKerningCount(), 3u) << "text cut at " << cut;
        }
    }
}

TEST_F(BMFontTest, RandomlyDamagedFilesFailCleanly)
{
    // Bytes overwritten at random in both forms: whatever is read stays
    // within the file (the sanitizer build watches), and what parses makes
    // an atlas or none without harm.
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const std::string& original : {BinaryFont::full().bytes(), std::string(kTextFont)}) {
        for (int round = 0; round < 150; ++round) {
            std::string damaged = original;
            for (int hits = 1 + static_cast<int>(next() % 4); hits > 0; --hits) {
                damaged[next() % damaged.size()] = static_cast<char>(next() & 0xFF);
            }
            const std::string file = write("damaged.fnt", damaged);
            if (FontFNT* font = FontFNT::create(file)) {
                if (FontAtlas* atlas = font->createFontAtlas()) {
                    atlas->release();
                }
            }
            FontFNT::purgeCachedData();
        }
    }
}

TEST_F(BMFontTest, AFontWhoseImageIsMissingIsNotMade)
{
    LogCapture log;
    const std::string text = std::string(kTextFont);
    std::string other = text;
    other.replace(other.find("glyphs.png"), 10, "absent.png");
    EXPECT_EQ(FontFNT::create(write("absent.fnt", other)), nullptr);
    EXPECT_TRUE(log.contains("cannot load the image"));
    EXPECT_NE(FNTConfigLoadFile(folder.file("absent.fnt")), nullptr) << "the description itself was fine";
}

} // namespace
} // namespace e2d::test
