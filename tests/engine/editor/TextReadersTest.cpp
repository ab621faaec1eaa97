// The text, bitmap-font text and character-map text readers: scene-file
// texts made as labels (with the system-font and "missed" stand-ins when a
// font cannot be loaded), the setters on the text widgets, and the JSON and
// binary-tree records.

#include "engine/editor/CSNodeData.h"
#include "engine/editor/TextAtlasReader.h"
#include "engine/editor/TextBMFontReader.h"
#include "engine/editor/TextReader.h"
#include "engine/text/Label.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextAtlas.h"
#include "engine/widgets/TextBMFont.h"
#include "tests/engine/editor/WidgetReaderFixture.h"

#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::Label;
using e2d::ui::Text;
using e2d::ui::TextAtlas;
using e2d::ui::TextBMFont;

// The font file path given by E2D_TEST_FONT_SANS. It is passed as FontResource paths and compared
// with label and widget font names.
const std::string kFont = E2D_TEST_FONT_SANS;

// It adds three font files to the fixture's folder for the readers to load.
class TextReadersTest : public WidgetReaderFixture {
protected:
    void SetUp() override
    {
        WidgetReaderFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The tests below load the bitmap font written here as ab.fnt. Its A draws red and its B
        // draws green.
        writeBitmapFont();
        // The file exists but its contents are not a font. It is therefore the case of a file that
        // is found and then fails to load, as opposed to one that is missing.
        ASSERT_TRUE(folder.write("broken.fnt", "not a font"));
        // A character map of three 8 x 10 cells from '0': red, green, blue.
        png("digits.png", 24, 10, [](int x, int) { return x < 8 ? kRed : x < 16 ? kGreen : kBlue; });
    }
};

// --- text -----------------------------------------------------------------------------------

TEST_F(TextReadersTest, ASceneFileTextIsATrueTypeLabelColouredAndPlaced)
{
    // Tag goes to the node's tag and ActionTag to its CSNodeData user object. AreaWidth and
    // AreaHeight become the label's dimensions of 120 x 40.
    e2d::Node* node = build(TextReader::getInstance(), "Text", R"(
        <T Name="title" Tag="4" ActionTag="6" LabelText="Hello" FontSize="24" AreaWidth="120" AreaHeight="40"
           HorizontalAlignmentType="HT_Center" VerticalAlignmentType="VT_Bottom" TouchScaleChangeAble="True">
          <Position X="30" Y="40" /><CColor R="10" G="20" B="30" /><AnchorPoint ScaleX="0.5" ScaleY="0.5" />
          <FontResource Type="Normal" Path=")" + kFont + R"(" Plist="" />
        </T>)");
    ASSERT_NE(node, nullptr);
    // An exact typeid match: the node is a Label itself, not a Text widget or any other subclass.
    EXPECT_EQ(typeid(*node), typeid(Label)) << "a plain label, without widget behaviour";
    auto* label = static_cast<Label*>(node);
    EXPECT_EQ(label->getLabelType(), Label::LabelType::TTF);
    EXPECT_EQ(label->getTTFConfig().fontFilePath, kFont);
    EXPECT_EQ(label->getTTFConfig().fontSize, 24);
    EXPECT_EQ(label->getString(), "Hello");
    EXPECT_TRUE(label->getDimensions().equals(e2d::Size(120, 40)));
    EXPECT_EQ(label->getHorizontalAlignment(), e2d::TextHAlignment::CENTER);
    EXPECT_EQ(label->getVerticalAlignment(), e2d::TextVAlignment::BOTTOM);
    EXPECT_EQ(label->getColor(), e2d::Color3B(10, 20, 30));
    EXPECT_EQ(label->getName(), "title");
    EXPECT_EQ(label->getTag(), 4);
    EXPECT_EQ(label->getPosition(), e2d::Vec2(30, 40));
    // The action tag is not a Node property. It is carried by the CSNodeData user object the
    // reader attaches.
    ASSERT_NE(dynamic_cast<CSNodeData*>(label->getUserObject()), nullptr);
    EXPECT_EQ(static_cast<CSNodeData*>(label->getUserObject())->getActionTag(), 6);
}

TEST_F(TextReadersTest, ATextWhoseFontCannotBeLoadedIsASystemFontLabel)
{
    struct Case {
        const char* fontPath;
        bool logged;
    };
    // Three font paths: a missing file, a file that is not a font, and an empty path. All three
    // give a non-TrueType label, but only the first two log "system font".
    for (const Case& c : {Case{"gone.ttf", true}, Case{"broken.fnt", true}, Case{"", false}}) {
        LogCapture log;
        e2d::Node* node = build(TextReader::getInstance(), "Text",
                                std::string(R"(<T Name="t" LabelText="Hi" FontName="Serif" FontSize="18"
                                                  AreaWidth="50" HorizontalAlignmentType="HT_Right">
                                                 <Position X="5" Y="6" /><CColor R="1" G="2" B="3" />
                                                 <FontResource Path=")")
                                    + c.fontPath + R"(" /></T>)");
        // Every other property of the element (text, size, dimensions, alignment, colour,
        // position) must survive the fallback.
        auto* label = dynamic_cast<Label*>(node);
        ASSERT_NE(label, nullptr) << c.fontPath;
        EXPECT_NE(label->getLabelType(), Label::LabelType::TTF) << c.fontPath;
        EXPECT_EQ(label->getSystemFontName(), "Serif") << c.fontPath;
        EXPECT_FLOAT_EQ(label->getSystemFontSize(), 18) << c.fontPath;
        EXPECT_EQ(label->getString(), "Hi") << c.fontPath;
        EXPECT_FLOAT_EQ(label->getDimensions().width, 50) << c.fontPath;
        EXPECT_EQ(label->getHorizontalAlignment(), e2d::TextHAlignment::RIGHT) << c.fontPath;
        EXPECT_EQ(label->getColor(), e2d::Color3B(1, 2, 3)) << c.fontPath;
        EXPECT_EQ(label->getPosition(), e2d::Vec2(5, 6)) << c.fontPath;
        EXPECT_EQ(log.contains("system font"), c.logged) << c.fontPath;
        // The label is drawn once and then detached, so the next case starts on a stage without
        // it.
        show(label);
        label->removeFromParent();
    }
}

TEST_F(TextReadersTest, TheTextSetterAppliesTheOptionsToATextWidget)
{
    // sceneFromXml only converts the element. The options are then applied to an existing Text
    // widget through the setter, not used to create a node.
    sceneBytes = sceneFromXml(TextReader::getInstance(), "Text", R"(
        <T LabelText="Wide" FontSize="16" FontName="Serif" AreaHeight="30" IsCustomSize="True"
           TouchScaleChangeAble="True"><Size X="90" Y="35" /><FontResource Path="gone.ttf" /></T>)");
    Text* text = Text::create();
    // A preset area of 70 x 10 shows what the setter overwrites and what it leaves.
    text->setTextAreaSize(e2d::Size(70, 10));
    TextReader::getInstance()->setPropsWithFlatBuffers(text, verifiedOptions(sceneBytes));
    EXPECT_EQ(text->getString(), "Wide");
    EXPECT_EQ(text->getFontSize(), 16);
    EXPECT_EQ(text->getFontName(), "Serif") << "the font name stays";
    EXPECT_TRUE(text->isTouchScaleChangeEnabled());
    // AreaWidth is absent (0) and AreaHeight is 30. Because the pair is not both zero, the box (0,
    // 30) replaces the preset.
    EXPECT_TRUE(text->getTextAreaSize().equals(e2d::Size(0, 30))) << "a box of (0, 30) is set";
    EXPECT_FALSE(text->isIgnoreContentAdaptWithSize());
    // IsCustomSize="True" makes the content size the element's Size of 90 x 35.
    EXPECT_TRUE(text->getContentSize().equals(e2d::Size(90, 35)));
    EXPECT_EQ(childLabelTexts(text), std::vector<std::string>{"gone.ttf missed"});

    // With no area and no IsCustomSize, the preset area stays. The content size then follows the
    // label renderer instead of the Size of 90 x 35.
    sceneBytes = sceneFromXml(TextReader::getInstance(), "Text", R"(<T LabelText="Fit"><Size X="90" Y="35" /></T>)");
    Text* fitted = Text::create();
    fitted->setTextAreaSize(e2d::Size(70, 10));
    TextReader::getInstance()->setPropsWithFlatBuffers(fitted, verifiedOptions(sceneBytes));
    EXPECT_TRUE(fitted->getTextAreaSize().equals(e2d::Size(70, 10))) << "a box of (0, 0) leaves the text's";
    EXPECT_TRUE(fitted->isIgnoreContentAdaptWithSize()) << "the text follows its label";
    EXPECT_TRUE(fitted->getContentSize().equals(fitted->getVirtualRendererSize()));
}

TEST_F(TextReadersTest, TextRecordsThroughBothForms)
{
    // The record gives every key the text setter reads, but for colour only colorR.
    const std::string record = std::string(R"({"text": "Rec", "fontSize": 22, "fontName": ")") + kFont
                               + R"(", "areaWidth": 80, "areaHeight": 30, "hAlignment": 2, "vAlignment": 1,
                                   "touchScaleEnable": true, "colorR": 5})";
    for (RecordForm form : {RecordForm::kJson, RecordForm::kBinary}) {
        SCOPED_TRACE(formName(form));
        Text* text = Text::create();
        applyRecord(TextReader::getInstance(), text, record, form);
        EXPECT_EQ(text->getString(), "Rec");
        EXPECT_EQ(text->getFontSize(), 22);
        EXPECT_EQ(text->getFontName(), kFont);
        EXPECT_TRUE(text->getTextAreaSize().equals(e2d::Size(80, 30)));
        // Traced: hAlignment 2 reads as RIGHT and vAlignment 1 as CENTER.
        EXPECT_EQ(text->getTextHorizontalAlignment(), e2d::TextHAlignment::RIGHT);
        EXPECT_EQ(text->getTextVerticalAlignment(), e2d::TextVAlignment::CENTER);
        EXPECT_TRUE(text->isTouchScaleChangeEnabled());
        // Only red was given, so green and blue come out as 255.
        EXPECT_EQ(text->getColor(), e2d::Color3B(5, 255, 255));
    }

    Text* plain = Text::create();
    // From an empty JSON record the text is "Text Label" and the font size 20.
    applyRecord(TextReader::getInstance(), plain, "{}", RecordForm::kJson);
    EXPECT_EQ(plain->getString(), "Text Label");
    EXPECT_EQ(plain->getFontSize(), 20);

    Text* box = Text::create();
    box->setTextAreaSize(e2d::Size(10, 44));
    // Traced: the preset area is 10 x 44. The binary record names only areaWidth 60, so the area
    // becomes 60 x 44.
    applyRecord(TextReader::getInstance(), box, R"({"areaWidth": 60})", RecordForm::kBinary);
    EXPECT_TRUE(box->getTextAreaSize().equals(e2d::Size(60, 44))) << "the height stays";
}

// --- bitmap-font text -----------------------------------------------------------------------

TEST_F(TextReadersTest, ASceneFileBitmapFontTextIsALeftAlignedLabel)
{
    // The element says Type="PlistSubImage", yet the converted option records resource type 0, as
    // the next line checks.
    e2d::Node* node = build(TextBMFontReader::getInstance(), "TextBMFont", R"(
        <F Name="score" LabelText="AB"><Position X="10" Y="20" /><CColor R="255" G="255" B="0" />
          <LabelBMFontFile_CNB Type="PlistSubImage" Path="ab.fnt" Plist="" /></F>)");
    EXPECT_EQ(lastOptions<CsbTextBMFontOptions>()->fileNameData()->resourceType(), 0) << "always a file";
    auto* label = dynamic_cast<Label*>(node);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(typeid(*label), typeid(Label));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::BMFONT);
    EXPECT_EQ(label->getBMFontFilePath(), "ab.fnt");
    EXPECT_EQ(label->getString(), "AB");
    // The bitmap-font label is left aligned, though the element sets no alignment.
    EXPECT_EQ(label->getHorizontalAlignment(), e2d::TextHAlignment::LEFT);
    EXPECT_EQ(label->getColor(), e2d::Color3B(255, 255, 0));
    EXPECT_EQ(label->getName(), "score");
    EXPECT_TRUE(childLabelTexts(label).empty());
    show(label);
    // The label sits at (10, 20). The yellow tint zeroes only blue, so glyph A stays red and glyph
    // B stays green.
    expectPixels({{"A tinted", 14, 25, Rgba{255, 0, 0, 255}}, {"B tinted", 22, 25, Rgba{0, 255, 0, 255}}});
}

TEST_F(TextReadersTest, ABitmapFontThatCannotBeLoadedLeavesASystemFontLabelNamingIt)
{
    struct Case {
        const char* path;
        const char* named;
    };
    // The label text names the failure: "missed" for a missing file and "has problem" for a file
    // that is not a font. With an empty path the text is the empty path followed by " missed".
    for (const Case& c : {Case{"gone.fnt", "gone.fnt missed"}, Case{"broken.fnt", "broken.fnt has problem"},
                          Case{"", " missed"}}) {
        LogCapture log;
        // The class name "LabelBMFont" is passed here, and the same reader still makes the node.
        e2d::Node* node = build(TextBMFontReader::getInstance(), "LabelBMFont",
                                std::string(R"(<F Name="n" LabelText="AB"><Position X="7" Y="8" />
                                                 <LabelBMFontFile_CNB Path=")")
                                    + c.path + R"(" /></F>)");
        auto* label = dynamic_cast<Label*>(node);
        ASSERT_NE(label, nullptr) << c.path;
        EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE) << c.path;
        EXPECT_EQ(label->getString(), c.named) << c.path;
        EXPECT_EQ(label->getName(), "n") << c.path;
        EXPECT_EQ(label->getPosition(), e2d::Vec2(7, 8)) << c.path;
        EXPECT_TRUE(log.contains(c.named)) << c.path;
    }
}

TEST_F(TextReadersTest, TheBitmapFontSetterTestsTheFontFile)
{
    struct Case {
        const char* path;
        int type;
        const char* label; // null: the font is set
    };
    // Only a type-0 file that loads becomes the font. The type-1 case names an existing file and
    // still ends up as a child label, "ab.fnt ", with no font set.
    const Case cases[] = {
        {"ab.fnt", 0, nullptr},
        {"gone.fnt", 0, "gone.fnt missed"},
        {"broken.fnt", 0, "broken.fnt has problem"},
        {"ab.fnt", 1, "ab.fnt "},
    };
    for (const Case& c : cases) {
        flatbuffers::FlatBufferBuilder builder;
        // The resource is built by hand, with no plist string and the case's resource type.
        auto file = CreateCsbResourceData(builder, builder.CreateString(c.path), 0, c.type);
        auto options = CreateCsbTextBMFontOptions(builder, 0, file, builder.CreateString("BA"));
        sceneBytes = finishScene(builder, "TextBMFont", tableOffset(options));
        TextBMFont* text = TextBMFont::create();
        // It is set to false first, so the next check proves the setter turns it back on in every
        // case.
        text->ignoreContentAdaptWithSize(false);
        TextBMFontReader::getInstance()->setPropsWithFlatBuffers(text, verifiedOptions(sceneBytes));
        EXPECT_EQ(text->getString(), "BA") << c.path << " " << c.type;
        EXPECT_TRUE(text->isIgnoreContentAdaptWithSize()) << c.path;
        if (c.label) {
            EXPECT_EQ(childLabelTexts(text), std::vector<std::string>{c.label}) << c.path << " " << c.type;
            EXPECT_EQ(text->getFntFile(), "") << c.path;
        } else {
            EXPECT_TRUE(childLabelTexts(text).empty());
            EXPECT_EQ(text->getFntFile(), "ab.fnt");
            // "BA" in ab.fnt measures 16 x 10, and the widget takes the label's size.
            EXPECT_TRUE(text->getContentSize().equals(e2d::Size(16, 10))) << "the label's size";
        }
    }
}

TEST_F(TextReadersTest, BitmapFontRecordsThroughBothForms)
{
    for (RecordForm form : {RecordForm::kJson, RecordForm::kBinary}) {
        TextBMFont* text = TextBMFont::create();
        applyRecord(TextBMFontReader::getInstance(), text,
                    R"({"fileNameData": {"path": "ab.fnt", "plist": "", "resourceType": 0}, "text": "AAB"})", form);
        EXPECT_EQ(text->getFntFile(), "ab.fnt") << formName(form);
        EXPECT_EQ(text->getString(), "AAB") << formName(form);
        // A resource type of 1 sets no font in either form, even though ab.fnt exists.
        TextBMFont* frame = TextBMFont::create();
        applyRecord(TextBMFontReader::getInstance(), frame,
                    R"({"fileNameData": {"path": "ab.fnt", "plist": "", "resourceType": 1}})", form);
        EXPECT_EQ(frame->getFntFile(), "") << formName(form) << ": only files are fonts";
    }
    TextBMFont* plain = TextBMFont::create();
    // From an empty JSON record the string is "Text Label".
    applyRecord(TextBMFontReader::getInstance(), plain, "{}", RecordForm::kJson);
    EXPECT_EQ(plain->getString(), "Text Label");
}

// --- character-map text ------------------------------------------------------------------------

TEST_F(TextReadersTest, ACharacterMapTextShowsItsMapAndFollowsItsLabel)
{
    // The reader builds a TextAtlas under the class name "LabelAtlas". The Size of 200 x 200 is
    // not kept, and the resource type again reads back as 0 despite PlistSubImage.
    auto* text = dynamic_cast<TextAtlas*>(build(TextAtlasReader::getInstance(), "LabelAtlas", R"(
        <A LabelText="0120" StartChar="0" CharWidth="8" CharHeight="10"><Position X="10" Y="10" />
          <Size X="200" Y="200" /><LabelAtlasFileImage_CNB Type="PlistSubImage" Path="digits.png" /></A>)"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(lastOptions<CsbTextAtlasOptions>()->charMapFileData()->resourceType(), 0);
    EXPECT_EQ(text->getString(), "0120");
    EXPECT_TRUE(text->isIgnoreContentAdaptWithSize());
    // Four 8-point cells for "0120" by 10 high give 32 x 10.
    EXPECT_TRUE(text->getContentSize().equals(e2d::Size(32, 10)))
        << "the label's size, not the node's: " << text->getContentSize().width << " x "
        << text->getContentSize().height;
    show(text);
    // The text starts at x = 10 with 8-point cells. x = 14, 22, 30 and 38 fall inside the first,
    // second, third and fourth cells.
    expectPixels({{"0", 14, 15, kRed}, {"1", 22, 15, kGreen}, {"2", 30, 15, kBlue}, {"0 again", 38, 15, kRed}});

    // A map that is not there is applied all the same, without a label.
    auto* missing = dynamic_cast<TextAtlas*>(build(TextAtlasReader::getInstance(), "TextAtlas", R"(
        <A LabelText="12"><LabelAtlasFileImage_CNB Path="nowhere.png" /></A>)"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getString(), "12");
    // The missing map still sets the string, and no "missed" label is added.
    EXPECT_TRUE(childLabelTexts(missing).empty());
}

TEST_F(TextReadersTest, CharacterMapRecordsThroughBothForms)
{
    const std::string record = R"({"stringValue": "210", "itemWidth": 8, "itemHeight": 10, "startCharMap": "0",
        "charMapFileData": {"path": "digits.png", "plist": "", "resourceType": 0}})";
    for (RecordForm form : {RecordForm::kJson, RecordForm::kBinary}) {
        TextAtlas* text = TextAtlas::create();
        applyRecord(TextAtlasReader::getInstance(), text, record, form);
        EXPECT_EQ(text->getString(), "210") << formName(form);
        // Three 8 x 10 cells give a renderer of 24 x 10.
        EXPECT_TRUE(text->getVirtualRendererSize().equals(e2d::Size(24, 10))) << formName(form);
    }
    TextAtlas* defaults = TextAtlas::create();
    applyRecord(TextAtlasReader::getInstance(), defaults,
                R"({"charMapFileData": {"path": "digits.png", "resourceType": 0}})", RecordForm::kJson);
    // With no stringValue, the string is "12345678".
    EXPECT_EQ(defaults->getString(), "12345678");
}

} // namespace
} // namespace editor::test
