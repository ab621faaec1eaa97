// Text, TextBMFont and TextAtlas: content size following the label, fonts
// switched between TrueType files and system fonts, the label fitted to a
// set size, the press effect, measuring, read-back, and cloning.

#include "engine/text/Label.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextAtlas.h"
#include "engine/widgets/TextBMFont.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <string>

namespace e2d::test {
namespace {

using ui::Text;
using ui::TextAtlas;
using ui::TextBMFont;

// The TrueType file every Text test uses, taken from the build's E2D_TEST_FONT_SANS. Font names
// read back from a label or a clone are compared against this same string.
const std::string kFont = E2D_TEST_FONT_SANS;

// The fixture writes its fonts and character maps into the stage's folder, so each test brings its
// own assets. labelOf reaches the Label that draws a widget, for checks on its type, scale and
// dimensions.
class TextWidgetsTest : public WidgetStage {
protected:
    // A bitmap font: "A" a red 8 x 10 cell, "B" a green one, lines 10 high.
    std::string bitmapFont()
    {
        // The 32 x 16 sheet is red in columns 0 to 7 and green in 8 to 15. The .fnt below names
        // only those two cells, so the blue rest is never drawn.
        png("ab.png", 32, 16, [](int x, int) { return x < 8 ? kRed : x < 16 ? kGreen : kBlue; });
        // Each char line maps one code to an 8-wide cell with xadvance 8, and lineHeight is 10. So
        // "AB" lays out 16 wide and 10 high, the Size(16, 10) the bitmap font test expects.
        EXPECT_TRUE(folder.write("ab.fnt",
                                 "info face=\"AB\" size=10 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
                                 "smooth=1 aa=1 padding=0,0,0,0 spacing=1,1 outline=0\n"
                                 "common lineHeight=10 base=8 scaleW=32 scaleH=16 pages=1 packed=0\n"
                                 "page id=0 file=\"ab.png\"\n"
                                 "chars count=2\n"
                                 "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=8 page=0\n"
                                 "char id=66 x=8 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=8 page=0\n"));
        // This path is what setFntFile receives, and what getFntFile and a clone give back.
        return folder.file("ab.fnt");
    }

    // A character map of three 8 x 10 cells: red, green, blue.
    std::string charMap()
    {
        // Cells run left to right, so cell 0 is red, cell 1 green and cell 2 blue. The path png
        // returns is used directly as the map file.
        return png("map.png", 24, 10, [](int x, int) { return x < 8 ? kRed : x < 16 ? kGreen : kBlue; });
    }

    // The static_cast does no check, so only widgets whose virtual renderer is a Label may be
    // passed. All three text widgets here qualify.
    static Label* labelOf(ui::Widget* widget) { return static_cast<Label*>(widget->getVirtualRenderer()); }
};

// --- Text -----------------------------------------------------------------------------------

TEST_F(TextWidgetsTest, TextTakesItsLabelsSize)
{
    Text* text = Text::create("Hello", kFont, 20);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getDescription(), "Label");
    EXPECT_EQ(labelOf(text)->getLabelType(), Label::LabelType::TTF);
    EXPECT_EQ(labelOf(text)->getTTFConfig().fontFilePath, kFont);
    EXPECT_EQ(labelOf(text)->getTTFConfig().fontSize, 20);
    // Only lower bounds are checked, because the exact width depends on the font's glyph metrics.
    // "Hello" at 20 must simply be wider than 40 and taller than 15.
    const Size size = text->getContentSize();
    EXPECT_TRUE(size.equals(labelOf(text)->getContentSize()));
    EXPECT_GT(size.width, 40);
    EXPECT_GT(size.height, 15);

    // A longer string must widen the content size, which shows the widget takes the label's size
    // again on each setString.
    text->setString("Hello, world");
    EXPECT_GT(text->getContentSize().width, size.width);
    EXPECT_EQ(text->getString(), "Hello, world");

    // Drawn white inside its own rectangle.
    text->setPosition(Vec2(64, 64));
    scene->addChild(text);
    frame();
    const Rect box = text->getBoundingBox();
    int inside = 0;
    int outside = 0;
    // Counts each pixel of the 128 x 128 frame whose red is above 128 as lit, since the text is
    // white on a clear frame. Each lit pixel is sorted by whether its centre lies in the widget's
    // bounding box.
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            if (lastFrame().at(x, y).r > 128) {
                (box.containsPoint(Vec2(x + 0.5f, y + 0.5f)) ? inside : outside)++;
            }
        }
    }
    // At least 50 lit pixels inside and none outside means the text is drawn, and drawn only
    // within the widget's box.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

TEST_F(TextWidgetsTest, TheSameTextAsksForNothing)
{
    Text* text = Text::create("same", kFont, 16);
    scene->addChild(text);
    frame();
    // Scale 3 is set by hand as a marker. The same string must not ask for a re-fit, so the marker
    // survives a frame, while "other" brings the scale back to 1.
    labelOf(text)->setScale(3);
    text->setString("same");
    frame();
    EXPECT_FLOAT_EQ(labelOf(text)->getScaleX(), 3) << "no re-fit asked for";
    text->setString("other");
    frame();
    EXPECT_FLOAT_EQ(labelOf(text)->getScaleX(), 1);
}

TEST_F(TextWidgetsTest, FontsSwitchBetweenFilesAndSystemFonts)
{
    Text* text = Text::create();
    // A default Text stores Thonburi at size 10 before any font is set.
    EXPECT_EQ(text->getFontName(), "Thonburi");
    EXPECT_EQ(text->getFontSize(), 10);
    text->setString("Ab");
    text->setFontSize(18);
    EXPECT_EQ(labelOf(text)->getSystemFontSize(), 18);

    // A file path turns the label into a TTF label at the size already set. Here that is 18, not
    // the default 10.
    text->setFontName(kFont);
    EXPECT_EQ(labelOf(text)->getLabelType(), Label::LabelType::TTF);
    EXPECT_EQ(labelOf(text)->getTTFConfig().fontSize, 18) << "at the current size";
    text->setFontSize(24);
    EXPECT_EQ(labelOf(text)->getTTFConfig().fontFilePath, kFont) << "the file stays";
    EXPECT_EQ(labelOf(text)->getTTFConfig().fontSize, 24);

    // A name other than a font file takes the system-font path. The TTF config keeps 24, because
    // system-font sizes are stored apart from it.
    text->setFontName("Helvetica");
    EXPECT_EQ(labelOf(text)->getSystemFontName(), "Helvetica");
    EXPECT_EQ(text->getFontName(), "Helvetica");
    text->setFontSize(11);
    EXPECT_EQ(labelOf(text)->getSystemFontSize(), 11);
    EXPECT_EQ(labelOf(text)->getTTFConfig().fontSize, 24) << "a system font size leaves the file's alone";
    // The label type only reads STRING_TEXTURE once its content is rebuilt, so updateContent comes
    // before the check.
    labelOf(text)->updateContent();
    EXPECT_EQ(labelOf(text)->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_TRUE(text->getContentSize().equals(labelOf(text)->getContentSize()));
}

TEST_F(TextWidgetsTest, ASetSizeScalesTheLabelToFillIt)
{
    Text* text = Text::create("Wide text", kFont, 16);
    // With content adapting off, the set 60 x 30 becomes the label's dimensions. The label sits at
    // the centre (30, 15) and is scaled so its drawn size is 60 x 30 within 0.01.
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize(Size(60, 30));
    scene->addChild(text);
    frame();
    Label* label = labelOf(text);
    EXPECT_TRUE(label->getDimensions().equals(Size(60, 30)));
    EXPECT_TRUE(label->getPosition().equals(Vec2(30, 15)));
    EXPECT_NEAR(label->getScaleX() * label->getContentSize().width, 60, 0.01f);
    EXPECT_NEAR(label->getScaleY() * label->getContentSize().height, 30, 0.01f);

    // Measured unwrapped: wider than the 60 points it wraps in, and the
    // text box is put back.
    const Size unwrapped = text->getUnwrappedSize();
    // getUnwrappedSize measures the text without the 60-point box, then restores the dimensions,
    // as the next check confirms.
    EXPECT_GT(unwrapped.width, 60);
    EXPECT_TRUE(label->getDimensions().equals(Size(60, 30)));

    // A label with no width keeps scale 1 and its place.
    text->setContentSize(Size(0, 30));
    // With zero width and empty text there is nothing to fit. The frame must leave both scale 1
    // and the hand-set (7, 7).
    text->setString("");
    label->setPosition(Vec2(7, 7));
    frame();
    EXPECT_FLOAT_EQ(label->getScaleX(), 1);
    EXPECT_TRUE(label->getPosition().equals(Vec2(7, 7)));

    // setTextAreaSize also sets the widget's content size, so the text area and the set size are
    // one value.
    text->setTextAreaSize(Size(80, 40));
    EXPECT_TRUE(text->getTextAreaSize().equals(Size(80, 40)));
    EXPECT_TRUE(text->getContentSize().equals(Size(80, 40))) << "the text area is the set size";
    text->setTextHorizontalAlignment(TextHAlignment::RIGHT);
    text->setTextVerticalAlignment(TextVAlignment::CENTER);
    EXPECT_EQ(text->getTextHorizontalAlignment(), TextHAlignment::RIGHT);
    EXPECT_EQ(text->getTextVerticalAlignment(), TextVAlignment::CENTER);
}

TEST_F(TextWidgetsTest, ThePressEffectGrowsTheLabelByHalf)
{
    Text* text = Text::create("Press", kFont, 16);
    text->setTouchEnabled(true);
    text->setPosition(Vec2(64, 64));
    scene->addChild(text);
    frame();
    touchBegin(Vec2(64, 64));
    EXPECT_FLOAT_EQ(labelOf(text)->getScaleX(), 1) << "the effect is off at first";
    touchEnd(Vec2(64, 64));

    // The press effect is off by default. Once enabled, touch-down scales the label to 1.5 on both
    // axes, and touch-up returns it to 1.
    text->setTouchScaleChangeEnabled(true);
    touchBegin(Vec2(64, 64));
    EXPECT_FLOAT_EQ(labelOf(text)->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(labelOf(text)->getScaleY(), 1.5f);
    touchEnd(Vec2(64, 64));
    EXPECT_FLOAT_EQ(labelOf(text)->getScaleX(), 1);
}

TEST_F(TextWidgetsTest, AClonedTextHasTheModelsFontTextAndBox)
{
    Text* text = Text::create("Copy me", kFont, 14);
    text->setTextHorizontalAlignment(TextHAlignment::CENTER);
    text->setTextVerticalAlignment(TextVAlignment::BOTTOM);
    text->ignoreContentAdaptWithSize(false);
    text->setTextAreaSize(Size(70, 20));
    text->setTouchScaleChangeEnabled(true);
    // The clone must carry the font file and size, the text, both alignments, the text area and
    // the press-effect flag. Its content size matching the model's shows the text area was
    // applied.
    auto* copy = dynamic_cast<Text*>(text->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getFontName(), kFont);
    EXPECT_EQ(copy->getFontSize(), 14);
    EXPECT_EQ(copy->getString(), "Copy me");
    EXPECT_EQ(copy->getTextHorizontalAlignment(), TextHAlignment::CENTER);
    EXPECT_EQ(copy->getTextVerticalAlignment(), TextVAlignment::BOTTOM);
    EXPECT_TRUE(copy->getTextAreaSize().equals(Size(70, 20)));
    EXPECT_TRUE(copy->getContentSize().equals(text->getContentSize()));
    EXPECT_TRUE(copy->isTouchScaleChangeEnabled());
}

// --- TextBMFont -------------------------------------------------------------------------------

TEST_F(TextWidgetsTest, BitmapFontTextSizesOnceItHasAFont)
{
    TextBMFont* text = TextBMFont::create();
    EXPECT_EQ(text->getDescription(), "TextBMFont");
    text->setString("AB");
    EXPECT_EQ(labelOf(text)->getString(), "AB");
    // Without a font file the label holds the string but has nothing to measure it with, so the
    // widget's size stays zero.
    EXPECT_TRUE(text->getContentSize().equals(Size::ZERO)) << "no font yet: the size stays";
    text->setFntFile("");
    EXPECT_EQ(text->getFntFile(), "");

    text->setFntFile(bitmapFont());
    // Two 8 x 10 cells side by side give 16 x 10. The string set before the font is kept.
    EXPECT_TRUE(text->getContentSize().equals(Size(16, 10)));
    EXPECT_EQ(text->getString(), "AB");
    text->setPosition(Vec2(64, 64));
    scene->addChild(text);
    frame();
    // Centred at (64, 64), the 16-wide text spans x 56 to 71. So 59 is in the first cell (red), 68
    // in the second (green), and 75 lies past the text.
    expectPixels({{"A", 59, 64, kRed}, {"B", 68, 64, kGreen}, {"beside", 75, 64, kClear}});

    auto* copy = dynamic_cast<TextBMFont*>(text->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getFntFile(), text->getFntFile());
    EXPECT_EQ(copy->getString(), "AB");
    EXPECT_TRUE(copy->getContentSize().equals(Size(16, 10)));
}

// --- TextAtlas --------------------------------------------------------------------------------

TEST_F(TextWidgetsTest, CharacterMapTextShowsItsCells)
{
    TextAtlas* text = TextAtlas::create();
    EXPECT_EQ(text->getDescription(), "TextAtlas");
    // The start character "0" makes "2", "1" and "0" pick cells 2, 1 and 0. Centred over 52 to 75,
    // that gives blue at 56, green at 64 and red at 72.
    text->setProperty("210", charMap(), 8, 10, "0");
    EXPECT_TRUE(text->getContentSize().equals(Size(24, 10)));
    text->setPosition(Vec2(64, 64));
    scene->addChild(text);
    frame();
    expectPixels({{"2", 56, 64, kBlue}, {"1", 64, 64, kGreen}, {"0", 72, 64, kRed}});

    // An empty start character is 0: the bytes 1 and 2 are the second and
    // third cells.
    text->setProperty("\x01\x02", charMap(), 8, 10, "");
    frame();
    // Two cells make the text 16 wide, spanning 56 to 71. So 60 falls in the first cell and 68 in
    // the second.
    expectPixels({{"1", 60, 64, kGreen}, {"2", 68, 64, kBlue}});

    // Scaled to a set size.
    text->ignoreContentAdaptWithSize(false);
    // A set size of 32 x 20 over the label's 16 x 10 gives a scale of 2 on each axis.
    text->setContentSize(Size(32, 20));
    frame();
    EXPECT_FLOAT_EQ(labelOf(text)->getScaleX(), 2);
    EXPECT_FLOAT_EQ(labelOf(text)->getScaleY(), 2);

    auto* copy = dynamic_cast<TextAtlas*>(text->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getString(), "\x01\x02");
    // The clone keeps the string, and its label keeps its own 16 x 10 content size. The fit to the
    // set size shows only in the label's scale.
    EXPECT_TRUE(labelOf(copy)->getContentSize().equals(Size(16, 10)));
}

} // namespace
} // namespace e2d::test
