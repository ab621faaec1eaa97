// Bitmap fonts: the text and binary forms read alike, the atlas made from
// them (letters, image offset, content scale, page), kerning with the first
// letter, the description cache and the director's reset, files that are
// missing, and files with keys left out, unreadable numbers, or blocks cut
// short, too small or too long, which are read as far as they go.

#include "tests/engine/text/FontFixture.h"
#include "tests/engine/text/BMFontFiles.h"

#include "engine/render/TextureCache.h"
#include "engine/text/BMFontConfiguration.h"
#include "engine/text/FontFNT.h"
#include "engine/text/Label.h"

#include <cstdint>
#include <string>
#include <vector>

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
        _lastFile = folder.file(name);
        return _lastFile;
    }

public:
    // The file written last.
    const std::string& lastFile() const { return _lastFile; }

protected:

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

private:
    std::string _lastFile;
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

TEST_F(BMFontTest, MissingAndUnreadableFilesGiveNoFont)
{
    struct Case {
        const char* name;
        std::string file;
        const char* logged;
    } cases[] = {
        {"missing file", folder.file("none.fnt"), "cannot read"},
        {"empty file", write("empty.fnt", ""), "cannot read"},
        {"starts with a zero byte", write("zero.fnt", std::string("\0common lineHeight=20\n", 22)),
         "neither a text nor a binary"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(BMFontConfiguration::create(c.file), nullptr) << c.name;
        EXPECT_EQ(FontFNT::create(c.file), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }
}

// What a font description with one line changed (or one block damaged)
// reads as: letter A, the padding, the line height, the kerning of (A, V)
// and whether a label can be made and laid out with it.
struct Tolerated {
    const char* name;
    std::string file;
    BMFontDef a;
    BMFontPadding padding;
    int lineHeight;
    int kerningAV;
    bool labelMade;
};

BMFontDef letterA(float x, float y, float width, float height, int16_t dx, int16_t dy, int16_t advance)
{
    BMFontDef def;
    def.charID = 65;
    def.rect = Rect(x, y, width, height);
    def.xOffset = dx;
    def.yOffset = dy;
    def.xAdvance = advance;
    return def;
}

// A text font of two letters, with `line` put in place of the line that
// starts the same way (the font as it is for an empty line).
std::string textFontWith(const std::string& line = "")
{
    std::vector<std::string> lines = {
        "info face=\"T\" size=16 padding=1,2,3,4 spacing=1,1",
        "common lineHeight=20 base=16 scaleW=64 scaleH=32 pages=1",
        "page id=0 file=\"glyphs.png\"",
        "chars count=2",
        "char id=65 x=0 y=0 width=10 height=12 xoffset=1 yoffset=2 xadvance=11 page=0 chnl=15",
        "char id=86 x=10 y=0 width=10 height=12 xoffset=0 yoffset=-2 xadvance=10 page=0 chnl=15",
        "kerning first=65 second=86 amount=-2",
    };
    std::string text;
    bool replaced = false;
    for (std::string& l : lines) {
        if (!line.empty() && !replaced && l.compare(0, 7, line, 0, 7) == 0) {
            l = line;
            replaced = true;
        }
        text += l + "\n";
    }
    EXPECT_EQ(replaced, !line.empty()) << line;
    return text;
}

void expectTolerated(BMFontTest* test, BMFontConfiguration* config, const Tolerated& c);

TEST_F(BMFontTest, TextLinesMissingAKeyKeepWhatWasReadAndLeaveTheRestAtZero)
{
    const BMFontDef a = letterA(0, 0, 10, 12, 1, 2, 11);
    const BMFontPadding padding{4, 1, 2, 3};
    const Tolerated cases[] = {
        {"the whole font", textFontWith(), a, padding, 20, -2, true},
        // Exporters that write fewer keys.
        {"info line without padding", textFontWith("info face=\"T\" size=16 spacing=1,1"), a, {}, 20, -2, true},
        {"padding of three", textFontWith("info face=\"T\" padding=1,2,3"), a, {0, 1, 2, 3}, 20, -2, true},
        {"char without xadvance", textFontWith("char id=65 x=0 y=0 width=10 height=12 xoffset=1 yoffset=2"),
         letterA(0, 0, 10, 12, 1, 2, 0), padding, 20, -2, true},
        {"char without offsets", textFontWith("char id=65 x=0 y=0 width=10 height=12 xadvance=11"),
         letterA(0, 0, 10, 12, 0, 0, 0), padding, 20, -2, true},
        {"keys out of order: y is missing after x",
         textFontWith("char id=65 y=3 x=4 width=10 height=12 xoffset=1 yoffset=2 xadvance=11"),
         letterA(4, 0, 0, 0, 0, 0, 0), padding, 20, -2, true},
        {"kerning without amount", textFontWith("kerning first=65 second=86"), a, padding, 20, 0, true},
        // Numbers that cannot be read, or do not fit, read as 0.
        {"a word for x", textFontWith("char id=65 x=abc y=0 width=10 height=12 xoffset=1 yoffset=2 xadvance=11"),
         letterA(0, 0, 10, 12, 1, 2, 11), padding, 20, -2, true},
        {"width not a number", textFontWith("char id=65 x=0 y=0 width=nan height=12 xoffset=1 yoffset=2 xadvance=11"),
         letterA(0, 0, 0, 12, 1, 2, 11), padding, 20, -2, true},
        {"xoffset beyond 16 bits",
         textFontWith("char id=65 x=0 y=0 width=10 height=12 xoffset=70000 yoffset=2 xadvance=11"),
         letterA(0, 0, 10, 12, 0, 2, 11), padding, 20, -2, true},
        // Read, but no font can be made from them.
        {"common without lineHeight=", textFontWith("common lineHeight:20 base=16"), a, padding, 0, -2, false},
        {"page without quotes", textFontWith("page id=0 file=glyphs.png"), a, padding, 20, -2, false},
        {"page with an empty name", textFontWith("page id=0 file=\"\""), a, padding, 20, -2, false},
    };
    int n = 0;
    for (const Tolerated& c : cases) {
        // A file of its own per case: labels share atlases by file name.
        const std::string name = "tolerated" + std::to_string(n++) + ".fnt";
        expectTolerated(this, BMFontConfiguration::create(write(name, c.file)), c);
    }

    // A char line without any key is letter 0, all zero.
    BMFontConfiguration* bare = BMFontConfiguration::create(write("bare.fnt", textFontWith() + "char\n"));
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(bare->getFontDef(0), nullptr);
    EXPECT_TRUE(bare->getFontDef(0)->rect.equals(Rect::ZERO));
    EXPECT_EQ(bare->getCharacterSet()->count(0), 1u);
}

TEST_F(BMFontTest, BinaryBlocksCutShortOrLongerThanTheirFieldsAreReadAsFarAsTheyGo)
{
    const std::string chars =
        BinaryFont::character(65, 0, 0, 10, 12, 1, 2, 11) + BinaryFont::character(86, 10, 0, 10, 12, 0, -2, 10);
    const std::string pages("glyphs.png\0", 11);
    const std::string kerning = BinaryFont::kerning(65, 86, -2);
    const BMFontDef a = letterA(0, 0, 10, 12, 1, 2, 11);
    const BMFontPadding padding{4, 1, 2, 3};
    auto font = [&](const std::string& info, const std::string& common) {
        return BinaryFont().block(1, info).block(2, common).block(3, pages).block(4, chars);
    };
    const std::string whole = font(BinaryFont::info(), BinaryFont::common()).block(5, kerning).bytes();
    const Tolerated cases[] = {
        {"the whole font", whole, a, padding, 20, -2, true},
        // The file ends inside the last block: the blocks before it are kept.
        {"kerning block cut short", whole.substr(0, whole.size() - 4), a, padding, 20, 0, true},
        {"block header cut short",
         font(BinaryFont::info(), BinaryFont::common()).bytes() + std::string("\x05\x0A", 2), a, padding, 20, 0,
         true},
        {"a block claiming more than the file",
         font(BinaryFont::info(), BinaryFont::common()).bytes() + std::string("\x05\xFF\xFF\xFF\xFF", 5) + kerning, a,
         padding, 20, 0, true},
        // Blocks shorter than their fields: what lies beyond the block is not read.
        {"info block of nine bytes", font(BinaryFont::info().substr(0, 9), BinaryFont::common()).block(5, kerning).bytes(),
         a, {0, 1, 2, 0}, 20, -2, true},
        {"common block of one byte", font(BinaryFont::info(), "\x14").block(5, kerning).bytes(), a, padding, 0, -2,
         false},
        // Blocks longer than their fields: the rest is skipped and the next block read.
        {"longer blocks",
         BinaryFont()
             .block(1, BinaryFont::info() + std::string(20, '\x7F'))
             .block(2, BinaryFont::common() + "more")
             .block(4, chars + "extra")
             .block(5, kerning + "abc")
             .block(3, pages + "second.png")
             .bytes(),
         a, padding, 20, -2, true},
    };
    int n = 0;
    for (const Tolerated& c : cases) {
        LogCapture log;
        const std::string name = "tolerated" + std::to_string(n++) + ".fnt";
        expectTolerated(this, BMFontConfiguration::create(write(name, c.file)), c);
    }
    LogCapture log;
    BMFontConfiguration::create(write("cut.fnt", whole.substr(0, whole.size() - 4)));
    EXPECT_TRUE(log.contains("reaches past the end of the file; the blocks before it are kept"));
}

TEST_F(BMFontTest, EachBlockBoundsItsOwnRecords)
{
    // A page name without its zero byte ends with its block; a record
    // cut short at the end of a block is left out.
    const std::string chars = BinaryFont::character(65, 0, 0, 10, 12, 1, 2, 11);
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

void expectTolerated(BMFontTest* test, BMFontConfiguration* config, const Tolerated& c)
{
    ASSERT_NE(config, nullptr) << c.name;
    const BMFontDef* a = config->getFontDef(65);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_TRUE(a->rect.equals(c.a.rect)) << c.name;
    EXPECT_EQ(a->xOffset, c.a.xOffset) << c.name;
    EXPECT_EQ(a->yOffset, c.a.yOffset) << c.name;
    EXPECT_EQ(a->xAdvance, c.a.xAdvance) << c.name;
    EXPECT_EQ(config->getCharacterSet()->count(86), 1u) << c.name;
    EXPECT_EQ(config->getPadding().left, c.padding.left) << c.name;
    EXPECT_EQ(config->getPadding().top, c.padding.top) << c.name;
    EXPECT_EQ(config->getPadding().right, c.padding.right) << c.name;
    EXPECT_EQ(config->getPadding().bottom, c.padding.bottom) << c.name;
    EXPECT_EQ(config->getCommonHeight(), c.lineHeight) << c.name;
    EXPECT_EQ(config->getKerningAmount(65, 86), c.kerningAV) << c.name;

    // A label of the font lays its letters out.
    Label* label = Label::createWithBMFont(test->lastFile(), "AV\nVA");
    EXPECT_EQ(label != nullptr, c.labelMade) << c.name;
    if (label) {
        EXPECT_GT(label->getContentSize().width, 0.0f) << c.name;
        EXPECT_EQ(label->getStringNumLines(), 2) << c.name;
        EXPECT_FLOAT_EQ(label->getContentSize().height, 2.0f * static_cast<float>(c.lineHeight)) << c.name;
        EXPECT_NE(label->getLetter(0), nullptr) << c.name;
    }
}

TEST_F(BMFontTest, FilesCutShortAnywhereKeepWhatCameBefore)
{
    // Every prefix of both forms: no crash, and a description that holds no
    // more than the whole file. A binary file keeps every block that ends
    // before the cut.
    const std::string binary = BinaryFont::full().bytes();
    size_t charsEnd = 0;
    for (size_t at = 4; at < binary.size();) {
        const auto size = static_cast<size_t>(static_cast<uint8_t>(binary[at + 1])) |
                          static_cast<size_t>(static_cast<uint8_t>(binary[at + 2])) << 8;
        const bool isChars = binary[at] == 4;
        at += 5 + size;
        if (isChars) {
            charsEnd = at;
        }
    }
    ASSERT_GT(charsEnd, 0u);
    // (Under three bytes it is no binary file: a text file of nothing read.)
    for (size_t cut = 3; cut < binary.size(); ++cut) {
        BMFontConfiguration* config = BMFontConfiguration::create(write("cut.fnt", binary.substr(0, cut)));
        ASSERT_NE(config, nullptr) << "binary cut at " << cut;
        EXPECT_EQ(config->getFontDefs().size(), cut >= charsEnd ? 4u : 0u) << "binary cut at " << cut;
        EXPECT_LE(config->getKerningCount(), 3u) << "binary cut at " << cut;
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
