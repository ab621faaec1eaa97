// Label layout on a character map of 8 x 10 cells (advance 8, line height
// 10, no offsets, no kerning), where every position can be worked out by
// hand: line breaks, wrapping by width with and without spaces, CJK
// wrapping, the horizontal and vertical alignments in a box, height limits,
// letters missing from the font, and a bitmap font's kerning and line
// height.

#include "tests/engine/text/FontFixture.h"

#include "engine/text/FontFNT.h"
#include "engine/text/Label.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

class LabelLayoutTest : public FontFixture {
protected:
    void TearDown() override
    {
        FontFNT::purgeCachedData();
        FontFixture::TearDown();
    }

    // Characters 32 to 127: sixteen 8 x 10 cells a row, six rows.
    static Texture2D* asciiMap() { return makeTexture(128, 60, [](int, int) { return Color4B::WHITE; }); }

    // A label on the ASCII map, laid out.
    static Label* mapLabel(const std::string& text, float width = 0, float height = 0,
                           TextHAlignment h = TextHAlignment::LEFT, TextVAlignment v = TextVAlignment::TOP,
                           bool breakWithoutSpace = false)
    {
        Label* label = Label::create();
        EXPECT_TRUE(label->setCharMap(asciiMap(), 8, 10, ' '));
        label->setDimensions(width, height);
        label->setAlignment(h, v);
        label->setLineBreakWithoutSpace(breakWithoutSpace);
        label->setString(text);
        label->getContentSize();
        return label;
    }

    // The laid-out text (with the line breaks wrapping inserted), in UTF-8.
    static std::string laidOut(Label* label)
    {
        const std::string description = label->getDescription();
        const std::string head = "<Label | Tag = -1, Label = '";
        return description.substr(head.size(), description.size() - head.size() - 2);
    }

    struct LetterInfoView {
        float x, y;
        bool valid;
    };
    static std::vector<LetterInfoView> letters(Label* label)
    {
        std::vector<LetterInfoView> out;
        for (int i = 0; i < label->getShownLetterCount(); ++i) {
            const Label::LetterInfo& info = label->getLettersInfo()[static_cast<size_t>(i)];
            out.push_back({info.position.x, info.position.y, info.def.validDefinition});
        }
        return out;
    }
    // "x,y" of each shown letter with a glyph, separated by spaces.
    static std::string positions(Label* label)
    {
        std::string out;
        for (const LetterInfoView& letter : letters(label)) {
            if (letter.valid) {
                out += (out.empty() ? "" : " ") + std::to_string(static_cast<int>(letter.x)) + "," +
                       std::to_string(static_cast<int>(letter.y));
            }
        }
        return out;
    }
};

TEST_F(LabelLayoutTest, LettersRunAlongLinesFromTheTop)
{
    struct Case {
        const char* name;
        const char* text;
        int lines;
        Size size;
        const char* positions;
    } cases[] = {
        {"one line", "abc", 1, Size(24, 10), "0,10 8,10 16,10"},
        {"two lines", "ab\ncde", 2, Size(24, 20), "0,20 8,20 0,10 8,10 16,10"},
        {"a trailing break adds no line", "a\n", 1, Size(8, 10), "0,10"},
        {"a letter after the break makes two", "a\nb", 2, Size(8, 20), "0,20 0,10"},
        {"an empty line", "a\n\nb", 3, Size(8, 30), "0,30 0,10"},
    };
    for (const Case& c : cases) {
        Label* label = mapLabel(c.text);
        EXPECT_EQ(label->getStringNumLines(), c.lines) << c.name;
        EXPECT_TRUE(label->getContentSize().equals(c.size))
            << c.name << ": " << label->getContentSize().width << " x " << label->getContentSize().height;
        EXPECT_EQ(positions(label), c.positions) << c.name;
    }

    Label* lone = mapLabel("\n");
    EXPECT_EQ(lone->getStringNumLines(), 1) << "a lone line break is one line";
    EXPECT_EQ(positions(lone), "");
}

TEST_F(LabelLayoutTest, WrappingRewritesTheTextWithLineBreaks)
{
    struct Case {
        const char* name;
        const char* text;
        float width;
        bool breakWithoutSpace;
        const char* wrapped;
    } cases[] = {
        {"the space before the break goes", "aaa bbb", 48, false, "aaa\nbbb"},
        {"words move whole", "aa bbbb cc", 40, false, "aa\nbbbb\ncc"},
        {"a long word overflows on its own line", "abcdefghij", 32, false, "abcdefghij"},
        {"a long word after a short one", "a abcdefghij", 32, false, "a\nabcdefghij"},
        {"without spaces any letter may end a line", "abcdefghij", 32, true, "abcd\nefgh\nij"},
        {"every line keeps a letter", "abc", 4, true, "a\nb\nc\n"},
        {"breaks in the text stay", "ab\ncd ef", 40, false, "ab\ncd ef"},
        {"no wrapping when it fits", "ab cd", 40, false, "ab cd"},
    };
    for (const Case& c : cases) {
        Label* label = mapLabel(c.text, c.width, 0, TextHAlignment::LEFT, TextVAlignment::TOP, c.breakWithoutSpace);
        EXPECT_EQ(laidOut(label), c.wrapped) << c.name;
        EXPECT_EQ(label->getString(), c.text) << c.name << ": the text given is kept";
    }

    // The second line starts at the left again.
    Label* label = mapLabel("aaa bbb", 48);
    EXPECT_EQ(positions(label), "0,20 8,20 16,20 0,10 8,10 16,10");
    EXPECT_TRUE(label->getContentSize().equals(Size(48, 20))) << "the box's width";
}

TEST_F(LabelLayoutTest, CJKTextBreaksBetweenAnyTwoCharacters)
{
    // U+4E00 to U+4E03 in four cells.
    Label* label = Label::create();
    ASSERT_TRUE(label->setCharMap(makeTexture(32, 10, [](int, int) { return Color4B::WHITE; }), 8, 10, 0x4E00));
    label->setDimensions(16, 0);
    label->setString("\xE4\xB8\x80\xE4\xB8\x81\xE4\xB8\x82\xE4\xB8\x83\xE4\xB8\x80\xE4\xB8\x81");
    label->getContentSize();
    EXPECT_EQ(laidOut(label), "\xE4\xB8\x80\xE4\xB8\x81\n\xE4\xB8\x82\xE4\xB8\x83\n\xE4\xB8\x80\xE4\xB8\x81");
    EXPECT_EQ(label->getStringNumLines(), 3);

    // Narrower than one character: still one a line.
    label->setDimensions(4, 0);
    label->getContentSize();
    EXPECT_EQ(label->getStringNumLines(), 6);
}

TEST_F(LabelLayoutTest, LinesAlignInTheBox)
{
    // "ab" (16 wide) over "cde" (24 wide) in a 40 x 50 box.
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        const char* positions;
    } cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, "0,50 8,50 0,40 8,40 16,40"},
        {TextHAlignment::CENTER, TextVAlignment::TOP, "12,50 20,50 8,40 16,40 24,40"},
        {TextHAlignment::RIGHT, TextVAlignment::TOP, "24,50 32,50 16,40 24,40 32,40"},
        {TextHAlignment::LEFT, TextVAlignment::CENTER, "0,35 8,35 0,25 8,25 16,25"},
        {TextHAlignment::LEFT, TextVAlignment::BOTTOM, "0,20 8,20 0,10 8,10 16,10"},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, "24,20 32,20 16,10 24,10 32,10"},
    };
    for (const Case& c : cases) {
        Label* label = mapLabel("ab\ncde", 40, 50, c.h, c.v);
        EXPECT_EQ(positions(label), c.positions) << static_cast<int>(c.h) << "/" << static_cast<int>(c.v);
        EXPECT_TRUE(label->getContentSize().equals(Size(40, 50)));
    }

    // Without a box, lines of several lines align within the longest.
    Label* unboxed = mapLabel("ab\ncde", 0, 0, TextHAlignment::RIGHT);
    EXPECT_EQ(positions(unboxed), "8,20 16,20 0,10 8,10 16,10");
}

TEST_F(LabelLayoutTest, ABoxHeightShowsWholeLinesOnly)
{
    // Room for two and a half lines of five.
    Label* label = mapLabel("a\nb\nc\nd\ne", 0, 25);
    EXPECT_EQ(positions(label), "0,25 0,15");
    EXPECT_EQ(label->getShownLetterCount(), 4) << "layout ends at the line break that would start a third line";
    EXPECT_TRUE(label->getContentSize().equals(Size(8, 25)));

    Label* centred = mapLabel("a\nb\nc\nd\ne", 0, 25, TextHAlignment::LEFT, TextVAlignment::CENTER);
    EXPECT_EQ(positions(centred), "0,22 0,12") << "the two whole lines are centred";

    // Lower than one line: the first line still starts at the box's top.
    Label* low = mapLabel("ab", 0, 5);
    EXPECT_EQ(positions(low), "0,5 8,5");
    EXPECT_FLOAT_EQ(low->getContentSize().height, 5);
}

TEST_F(LabelLayoutTest, ALetterMissingFromTheFontLeavesNoGap)
{
    LogCapture log;
    Label* label = mapLabel("a\xC3\xA9" "b");
    EXPECT_EQ(positions(label), "0,10 8,10");
    EXPECT_EQ(label->getShownLetterCount(), 3);
    EXPECT_FALSE(label->getLettersInfo()[1].def.validDefinition);
    EXPECT_TRUE(log.contains("WARNING: can't find letter:\xC3\xA9"));
}

TEST_F(LabelLayoutTest, BitmapFontsApplyTheirKerningAndLineHeight)
{
    // A 12-pixel line; "A" 6 wide with an advance of 7, "B" and "C" offset
    // by one pixel; A followed by B kerned by -2.
    writeImage("k.png", 32, 16, [](int, int) { return Color4B::WHITE; });
    const std::string font = folder.file("k.fnt");
    ASSERT_TRUE(folder.write("k.fnt",
                             "info face=\"K\" size=12 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 "
                             "aa=1 padding=0,0,0,0 spacing=1,1 outline=0\n"
                             "common lineHeight=12 base=10 scaleW=32 scaleH=16 pages=1 packed=0\n"
                             "page id=0 file=\"k.png\"\n"
                             "chars count=4\n"
                             "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0\n"
                             "char id=65 x=0 y=0 width=6 height=10 xoffset=0 yoffset=2 xadvance=7 page=0\n"
                             "char id=66 x=6 y=0 width=6 height=10 xoffset=1 yoffset=1 xadvance=7 page=0\n"
                             "char id=67 x=12 y=0 width=6 height=10 xoffset=1 yoffset=0 xadvance=7 page=0\n"
                             "kernings count=1\n"
                             "kerning first=65 second=66 amount=-2\n"));
    Label* label = Label::createWithBMFont(font, "ABC\nAC");
    ASSERT_NE(label, nullptr);
    label->getContentSize();
    // The kerning of a pair moves its first letter and the pen after it.
    EXPECT_EQ(positions(label), "-2,22 6,23 13,24 0,10 8,12");
    EXPECT_FLOAT_EQ(label->getCommonLineHeight(), 12);
    EXPECT_TRUE(label->getContentSize().equals(Size(19, 24)));

    // A maximum line width wraps the bitmap font too.
    Label* wrapped = Label::createWithBMFont(font, "AC AC", TextHAlignment::LEFT, 20);
    wrapped->getContentSize();
    EXPECT_EQ(wrapped->getStringNumLines(), 2);
}

} // namespace
} // namespace e2d::test
