// The readers of the widgets that show images -- button, check box, image
// view, loading bar and slider: an XML element converted to a scene file and
// built, read back on the stage (images, nine-slice sizes and insets in
// their order, display states); the resource check's "missed" labels; the
// JSON and binary-tree records through the same setters.

#include "engine/core/Value.h"
#include "engine/editor/ButtonReader.h"
#include "engine/editor/CheckBoxReader.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/ImageViewReader.h"
#include "engine/editor/LoadingBarReader.h"
#include "engine/editor/SliderReader.h"
#include "engine/text/Label.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/Slider.h"
#include "tests/engine/editor/WidgetReaderFixture.h"

#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::ui::Button;
using e2d::ui::CheckBox;
using e2d::ui::ImageView;
using e2d::ui::LoadingBar;
using e2d::ui::Slider;

// Two more solid colours beside the fixture's, so each of the five images a widget may show has
// its own colour and a sampled pixel tells which one is drawn.
constexpr Rgba kYellow{255, 255, 0, 255};
constexpr Rgba kGrey{128, 128, 128, 255};

// Every test here starts with five 20 x 20 single-colour PNG images, named after their colours.
class ImageWidgetReadersTest : public WidgetReaderFixture {
protected:
    void SetUp() override
    {
        WidgetReaderFixture::SetUp();
        // gtest skips the test body when SetUp fails fatally. Returning here also keeps the images
        // from being written after the base setup has already failed.
        if (HasFatalFailure()) {
            return;
        }
        solidPng("red.png", 20, 20, kRed);
        solidPng("green.png", 20, 20, kGreen);
        solidPng("blue.png", 20, 20, kBlue);
        solidPng("yellow.png", 20, 20, kYellow);
        solidPng("grey.png", 20, 20, kGrey);
    }
};

// --- button ----------------------------------------------------------------------------------

TEST_F(ImageWidgetReadersTest, AButtonShowsItsImagesTitleAndNineSliceSize)
{
    // Position 20, 30 and size 60 x 40 put the stretched image over x 20..80 and y 30..70. The
    // samples at 22, 32 and 78, 68 lie 2 pixels inside opposite corners, and 82, 50 lies 2 pixels
    // past the right edge.
    e2d::Node* node = build(ButtonReader::getInstance(), "Button", R"(
        <B Name="ok" Scale9Enable="True" Scale9OriginX="2" Scale9OriginY="3" Scale9Width="4" Scale9Height="5"
           ButtonText="OK" FontSize="18" TouchEnable="True">
          <Position X="20" Y="30" /><Size X="60" Y="40" /><TextColor R="1" G="2" B="3" />
          <NormalFileData Type="Normal" Path="red.png" /><PressedFileData Type="Normal" Path="blue.png" />
          <DisabledFileData Type="Normal" Path="green.png" />
        </B>)");
    auto* button = dynamic_cast<Button*>(node);
    ASSERT_NE(button, nullptr);
    // The converted options table is read back to check the nine-slice size written from Size.
    const auto* options = lastOptions<CsbButtonOptions>();
    EXPECT_EQ(options->scale9Size()->width(), 60) << "\"Size\" counts with nine-slice on";
    EXPECT_TRUE(button->isScale9Enabled());
    EXPECT_TRUE(button->getContentSize().equals(e2d::Size(60, 40)));
    // The four Scale9 attributes map to the inset rectangle's origin and size in order: x 2, y 3,
    // width 4, height 5.
    EXPECT_EQ(button->getCapInsetsNormal(), e2d::Rect(2, 3, 4, 5));
    EXPECT_EQ(button->getTitleText(), "OK");
    EXPECT_EQ(button->getTitleColor(), e2d::Color3B(1, 2, 3));
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), 18);
    // With no DisplayState attribute, the button is bright and enabled.
    EXPECT_TRUE(button->isBright());
    EXPECT_TRUE(button->isEnabled());
    // No label children means every image path resolved, unlike in the resource-check cases below.
    EXPECT_TRUE(childLabelTexts(button).empty());
    show(button);
    expectPixels({{"the normal image, stretched", 22, 32, kRed},
                  {"its far corner", 78, 68, kRed},
                  {"outside", 82, 50, kClear}});
}

TEST_F(ImageWidgetReadersTest, AButtonOutOfDisplayShowsItsDisabledImageAndWithoutNineSliceTheNodesSize)
{
    // DisplayState="False" makes the button dark and disabled, so it shows the green disabled
    // image rather than the red normal one.
    e2d::Node* node = build(ButtonReader::getInstance(), "Button", R"(
        <B DisplayState="False"><Size X="30" Y="30" />
          <NormalFileData Type="Normal" Path="red.png" /><DisabledFileData Type="Normal" Path="green.png" />
        </B>)");
    auto* button = dynamic_cast<Button*>(node);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(lastOptions<CsbButtonOptions>()->scale9Size()->width(), 0) << "\"Size\" only counts with nine-slice";
    EXPECT_FALSE(button->isBright());
    EXPECT_FALSE(button->isEnabled());
    // Without nine-slice the content size still comes from Size, 30 x 30; the sample at 32, 15 is
    // two pixels past its width.
    EXPECT_TRUE(button->getContentSize().equals(e2d::Size(30, 30)));
    show(button);
    expectPixels({{"the disabled image", 15, 15, kGreen}, {"beyond the size", 32, 15, kClear}});
}

TEST_F(ImageWidgetReadersTest, AButtonsFontFileIsItsTitleFontOrAMissedLabel)
{
    LogCapture log;
    // The font resource names a file that is not there. The title keeps FontName, one label says
    // the file is missed, and the PlistSubImage type is written as resource type 1.
    auto* missing = dynamic_cast<Button*>(build(ButtonReader::getInstance(), "Button", R"(
        <B FontName="Serif"><FontResource Type="PlistSubImage" Path="gone.ttf" Plist="fonts.plist" /></B>)"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getTitleFontName(), "Serif") << "the font name stays";
    EXPECT_EQ(childLabelTexts(missing), std::vector<std::string>{"gone.ttf missed"});
    EXPECT_TRUE(log.contains("gone.ttf missed"));
    EXPECT_EQ(lastOptions<CsbButtonOptions>()->fontResource()->resourceType(), 1);

    // This button has FontName alone, with no FontResource element.
    auto* none = dynamic_cast<Button*>(build(ButtonReader::getInstance(), "Button", R"(<B FontName="Serif" />)"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(childLabelTexts(none).empty()) << "an empty font path changes nothing";

    // A font path that exists switches the title to a TTF label named by that path.
    auto* font = dynamic_cast<Button*>(build(ButtonReader::getInstance(), "Button",
                                             std::string(R"(<B ButtonText="A"><FontResource Path=")")
                                                 + E2D_TEST_FONT_SANS + R"(" /></B>)"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getTitleFontName(), E2D_TEST_FONT_SANS);
    EXPECT_EQ(font->getTitleRenderer()->getLabelType(), e2d::Label::LabelType::TTF);
}

// --- the resource check ------------------------------------------------------------------

TEST_F(ImageWidgetReadersTest, AnImageThatIsNotThereGivesALabelNamingWhatIsMissing)
{
    // The second case finds cached.png although any.plist is never written. complete.plist and
    // textureless.plist are written with red.png and lost.png, and of those only red.png exists.
    solidFrame("cached.png", 20, 20, kBlue);
    writeAtlas(folder, "complete.plist", "red.png");
    writeAtlas(folder, "textureless.plist", "lost.png");
    struct Case {
        const char* normal;
        const char* label; // null: the image shows
        Rgba shown;
    };
    // Each label is the missing name plus " missed". The name is the file for a plain image, the
    // sheet when the plist is absent, and the sheet's image when that is absent. It is empty when
    // the sheet and its image both exist but the frame still does not show.
    const Case cases[] = {
        {R"(Type="Normal" Path="red.png")", nullptr, kRed},
        {R"(Type="PlistSubImage" Path="cached.png" Plist="any.plist")", nullptr, kBlue},
        {R"(Type="Normal" Path="nowhere.png")", "nowhere.png missed", kClear},
        {R"(Type="PlistSubImage" Path="f.png" Plist="no-sheet.plist")", "no-sheet.plist missed", kClear},
        {R"(Type="PlistSubImage" Path="f.png" Plist="complete.plist")", " missed", kClear},
        {R"(Type="PlistSubImage" Path="f.png" Plist="textureless.plist")", "lost.png missed", kClear},
    };
    for (const Case& c : cases) {
        LogCapture log;
        e2d::Node* button = build(ButtonReader::getInstance(), "Button",
                                  std::string(R"(<B><Size X="20" Y="20" /><NormalFileData )") + c.normal + " /></B>");
        ASSERT_NE(button, nullptr) << c.normal;
        const std::vector<std::string> labels = childLabelTexts(button);
        if (c.label) {
            EXPECT_EQ(labels, std::vector<std::string>{c.label}) << c.normal;
            // The log line carries the same text behind the "Editor reader: " prefix.
            EXPECT_TRUE(log.contains(std::string("Editor reader: ") + c.label)) << c.normal;
        } else {
            EXPECT_TRUE(labels.empty()) << c.normal;
            show(button);
            EXPECT_TRUE(pixelIs(10, 10, c.shown)) << c.normal;
            // Removed so that the next case's sample sees only its own button.
            button->removeFromParent();
        }
    }

    // A kind of resource other than a file or a frame loads nothing.
    flatbuffers::FlatBufferBuilder builder;
    // The resource type here is 2, beside the 0 and 1 that Normal and PlistSubImage become, and it
    // is built by hand as a flatbuffer table.
    auto image = CreateCsbResourceData(builder, builder.CreateString("red.png"), 0, 2);
    CsbButtonOptionsBuilder table(builder);
    table.add_normalData(image);
    // finishScene wraps the options table as a Button scene, and the bytes stay in the fixture's
    // sceneBytes while the node is built from them.
    sceneBytes = finishScene(builder, "Button", tableOffset(table.Finish()));
    e2d::Node* other = ButtonReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(sceneBytes));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(childLabelTexts(other), std::vector<std::string>{" missed"})
        << "the other two images name nothing, so nothing is missing";
}

// --- check box ------------------------------------------------------------------------------

TEST_F(ImageWidgetReadersTest, ACheckBoxShowsItsImagesAndItsStates)
{
    // Position 10, 10 and size 20 x 20 put the sample at 20, 20 in the middle. With the box
    // checked, the yellow cross image lies over the red background there.
    e2d::Node* node = build(CheckBoxReader::getInstance(), "CheckBox", R"(
        <C CheckedState="True"><Position X="10" Y="10" /><Size X="20" Y="20" />
          <NormalBackFileData Type="Normal" Path="red.png" /><PressedBackFileData Type="Normal" Path="grey.png" />
          <NodeNormalFileData Type="Normal" Path="yellow.png" /><DisableBackFileData Type="Normal" Path="green.png" />
          <NodeDisableFileData Type="Normal" Path="blue.png" />
        </C>)");
    auto* box = dynamic_cast<CheckBox*>(node);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isSelected());
    EXPECT_TRUE(box->isBright());
    EXPECT_TRUE(childLabelTexts(box).empty());
    show(box);
    expectPixels({{"the cross over the background", 20, 20, kYellow}});

    // This XML has no CheckedState attribute, and DisplayState="False" makes the box dark and
    // disabled.
    auto* unchecked = dynamic_cast<CheckBox*>(build(CheckBoxReader::getInstance(), "CheckBox", R"(
        <C DisplayState="False"><Size X="20" Y="20" /><NormalBackFileData Type="Normal" Path="red.png" />
          <DisableBackFileData Type="Normal" Path="green.png" /></C>)"));
    ASSERT_NE(unchecked, nullptr);
    EXPECT_FALSE(lastOptions<CsbCheckBoxOptions>()->checkedState()) << "written as false";
    EXPECT_FALSE(unchecked->isSelected());
    EXPECT_FALSE(unchecked->isBright());
    EXPECT_FALSE(unchecked->isEnabled());

    // A table without the checked state is a checked box.
    flatbuffers::FlatBufferBuilder builder;
    // An empty options table makes the reader use the table's default, which selects the box,
    // unlike the XML conversion above that writes false.
    CsbCheckBoxOptionsBuilder table(builder);
    sceneBytes = finishScene(builder, "CheckBox", tableOffset(table.Finish()));
    auto* checked = dynamic_cast<CheckBox*>(CheckBoxReader::getInstance()->createNodeWithFlatBuffers(
        verifiedOptions(sceneBytes)));
    ASSERT_NE(checked, nullptr);
    EXPECT_TRUE(checked->isSelected());
}

TEST_F(ImageWidgetReadersTest, ACheckBoxWithoutItsFiveImagesCarriesFiveLabelsInFieldOrder)
{
    // The five image elements are given in the order e, a, b, c, d. The labels still come out a to
    // e, following the options fields rather than the XML.
    e2d::Node* box = build(CheckBoxReader::getInstance(), "CheckBox", R"(
        <C><NodeDisableFileData Path="e.png" Type="Normal" /><NormalBackFileData Path="a.png" Type="Normal" />
          <PressedBackFileData Path="b.png" Type="Normal" /><NodeNormalFileData Path="c.png" Type="Normal" />
          <DisableBackFileData Path="d.png" Type="Normal" /></C>)");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(childLabelTexts(box), (std::vector<std::string>{"a.png missed", "b.png missed", "c.png missed",
                                                             "d.png missed", "e.png missed"}));
}

// --- image view and loading bar ---------------------------------------------------------------

TEST_F(ImageWidgetReadersTest, AnImageViewTakesItsNineSliceSizeBeforeItsInsetsOrElseTheNodesSize)
{
    // With nine-slice on and Size 50 x 30, the blue image reaches 48, 28, two pixels inside the
    // far corner, and 52, 10 is past its width.
    auto* sliced = dynamic_cast<ImageView*>(build(ImageViewReader::getInstance(), "ImageView", R"(
        <I Scale9Enable="True" Scale9OriginX="1" Scale9OriginY="1" Scale9Width="2" Scale9Height="2">
          <Size X="50" Y="30" /><FileData Type="Normal" Path="blue.png" /></I>)"));
    ASSERT_NE(sliced, nullptr);
    EXPECT_TRUE(sliced->isScale9Enabled());
    EXPECT_TRUE(sliced->getContentSize().equals(e2d::Size(50, 30)));
    EXPECT_EQ(sliced->getCapInsets(), e2d::Rect(1, 1, 2, 2));
    EXPECT_EQ(sliced->getTextureFile(), "blue.png");
    show(sliced);
    expectPixels({{"stretched", 48, 28, kBlue}, {"beyond", 52, 10, kClear}});

    // Without Scale9Enable the content size still comes from Size, and the written nine-slice size
    // is 0.
    auto* plain = dynamic_cast<ImageView*>(build(ImageViewReader::getInstance(), "ImageView", R"(
        <I><Size X="40" Y="10" /><FileData Type="Normal" Path="red.png" /></I>)"));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isScale9Enabled());
    EXPECT_TRUE(plain->getContentSize().equals(e2d::Size(40, 10)));
    EXPECT_EQ(lastOptions<CsbImageViewOptions>()->scale9Size()->width(), 0);
}

TEST_F(ImageWidgetReadersTest, ALoadingBarFillsItsPercentFromItsSide)
{
    struct Case {
        const char* attributes;
        int percent;
        LoadingBar::Direction direction;
        int filledX, emptyX;
    };
    // Each bar is 40 x 10 and sampled at mid-height, y 5. At 50% from the left it fills 0..20, so
    // 10 is green and 30 clear. At 25% from the right it fills 30..40, so 35 is green and 10
    // clear. With no ProgressInfo and an empty ProgressType, the bar is 80% from the right and
    // fills 8..40, so 30 is green and 5 clear.
    const Case cases[] = {
        {R"(ProgressInfo="50" ProgressType="Left_To_Right")", 50, LoadingBar::Direction::LEFT, 10, 30},
        {R"(ProgressInfo="25" ProgressType="Right_To_Left")", 25, LoadingBar::Direction::RIGHT, 35, 10},
        {R"(ProgressType="")", 80, LoadingBar::Direction::RIGHT, 30, 5},
    };
    for (const Case& c : cases) {
        auto* bar = dynamic_cast<LoadingBar*>(build(LoadingBarReader::getInstance(), "LoadingBar",
                                                    std::string("<L ") + c.attributes
                                                        + R"(><Size X="40" Y="10" />
                                                             <ImageFileData Type="Normal" Path="green.png" /></L>)"));
        ASSERT_NE(bar, nullptr) << c.attributes;
        EXPECT_FLOAT_EQ(bar->getPercent(), static_cast<float>(c.percent)) << c.attributes;
        EXPECT_EQ(bar->getDirection(), c.direction) << c.attributes;
        EXPECT_EQ(bar->getTextureFile(), "green.png");
        show(bar);
        EXPECT_TRUE(pixelIs(c.filledX, 5, kGreen)) << c.attributes;
        EXPECT_TRUE(pixelIs(c.emptyX, 5, kClear)) << c.attributes;
        // Removed so the next bar's samples see only that bar.
        bar->removeFromParent();
    }

    // A table without the percent shows 80.
    flatbuffers::FlatBufferBuilder builder;
    // An empty options table also gives 80, the same as the converted XML without ProgressInfo.
    CsbLoadingBarOptionsBuilder table(builder);
    sceneBytes = finishScene(builder, "LoadingBar", tableOffset(table.Finish()));
    auto* bar = dynamic_cast<LoadingBar*>(
        LoadingBarReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(sceneBytes)));
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->getPercent(), 80);
}

// --- slider ---------------------------------------------------------------------------------

TEST_F(ImageWidgetReadersTest, ASliderShowsItsBarProgressAndBall)
{
    // Position 10, 20 and size 100 x 10 put the bar over x 10..110 at y 25. At 50% the red ball
    // sits at x 60, with green progress to its left at 20 and the grey bar to its right at 100.
    auto* slider = dynamic_cast<Slider*>(build(SliderReader::getInstance(), "Slider", R"(
        <S PercentInfo="50"><Position X="10" Y="20" /><Size X="100" Y="10" />
          <BackGroundData Type="Normal" Path="grey.png" /><ProgressBarData Type="Normal" Path="green.png" />
          <BallNormalData Type="Normal" Path="red.png" /><BallPressedData Type="Normal" Path="blue.png" />
          <BallDisabledData Type="Normal" Path="yellow.png" /></S>)"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getPercent(), 50);
    EXPECT_TRUE(slider->isBright());
    EXPECT_TRUE(childLabelTexts(slider).empty());
    show(slider);
    expectPixels({{"progress", 20, 25, kGreen}, {"bar", 100, 25, kGrey}, {"ball at the middle", 60, 25, kRed}});

    // This slider has no image elements and DisplayState="False".
    auto* other = dynamic_cast<Slider*>(build(SliderReader::getInstance(), "Slider", R"(<S DisplayState="False" />)"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getPercent(), 0) << "converted without a percent";
    EXPECT_FALSE(other->isBright());
    EXPECT_FALSE(other->isEnabled());
    EXPECT_TRUE(childLabelTexts(other).empty()) << "empty image slots name nothing missing";

    flatbuffers::FlatBufferBuilder builder;
    // An empty options table gives a percent of 50, unlike the 0 from the converted XML without
    // PercentInfo.
    CsbSliderOptionsBuilder table(builder);
    sceneBytes = finishScene(builder, "Slider", tableOffset(table.Finish()));
    auto* fifty = dynamic_cast<Slider*>(SliderReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(sceneBytes)));
    ASSERT_NE(fifty, nullptr);
    EXPECT_EQ(fifty->getPercent(), 50) << "the table's default";
}

// --- JSON and binary-tree records ---------------------------------------------------------------

TEST_F(ImageWidgetReadersTest, RecordsOfEveryImageWidgetThroughBothForms)
{
    // One widget kind per case. make returns a fresh widget for each form, record is the JSON text
    // applied in both forms, and check reads the result back.
    struct Case {
        const char* what;
        WidgetReader* reader;
        std::function<e2d::ui::Widget*()> make;
        const char* record;
        std::function<void(e2d::ui::Widget*)> check;
    };
    const Case cases[] = {
        {"button", ButtonReader::getInstance(), [] { return Button::create(); },
         R"({"ignoreSize": false, "width": 30, "height": 20, "scale9Enable": true,
             "normalData": {"path": "red.png", "plist": "", "resourceType": 0},
             "disabledData": {"path": "green.png", "plist": "", "resourceType": 0},
             "capInsetsX": 1, "capInsetsY": 2, "capInsetsWidth": 3, "capInsetsHeight": 4,
             "scale9Width": 40, "scale9Height": 24, "text": "Go", "textColorR": 9, "fontSize": 16,
             "fontName": "Serif", "x": 20, "y": 12})",
         [this](e2d::ui::Widget* w) {
             // The 40 x 24 content size comes from scale9Width and scale9Height rather than from
             // width and height 30 x 20, because nine-slice is on.
             auto* button = static_cast<Button*>(w);
             EXPECT_TRUE(button->isScale9Enabled());
             EXPECT_EQ(button->getCapInsetsNormal(), e2d::Rect(1, 2, 3, 4));
             EXPECT_TRUE(button->getContentSize().equals(e2d::Size(40, 24)));
             EXPECT_EQ(button->getTitleText(), "Go");
             // Only textColorR is given; the absent green and blue read as 255.
             EXPECT_EQ(button->getTitleColor(), e2d::Color3B(9, 255, 255));
             EXPECT_FLOAT_EQ(button->getTitleFontSize(), 16);
             EXPECT_EQ(button->getTitleFontName(), "Serif");
             // The title is cleared so its glyphs do not cover the sampled pixel at the button's
             // position, 20, 12.
             button->setTitleText("");
             show(button);
             EXPECT_TRUE(pixelIs(20, 12, kRed));
         }},
        {"check box", CheckBoxReader::getInstance(), [] { return CheckBox::create(); },
         R"({"backGroundBoxData": {"path": "red.png", "plist": "", "resourceType": 0},
             "frontCrossData": {"path": "blue.png", "plist": "", "resourceType": 0},
             "x": 10, "y": 10, "anchorPointX": 0, "anchorPointY": 0})",
         [this](e2d::ui::Widget* w) {
             // Anchor 0, 0 at 10, 10 makes the 20 x 20 box cover 10..30, so 20, 20 is its middle,
             // which shows the red background while unselected.
             static_cast<CheckBox*>(w)->setSelected(false);
             show(w);
             EXPECT_TRUE(pixelIs(20, 20, kRed));
             static_cast<CheckBox*>(w)->setSelected(true);
             // One more frame is drawn after selecting, so the sample sees the blue cross.
             frame();
             EXPECT_TRUE(pixelIs(20, 20, kBlue));
         }},
        {"image view", ImageViewReader::getInstance(), [] { return ImageView::create(); },
         R"({"fileNameData": {"path": "yellow.png", "plist": "", "resourceType": 0}, "scale9Enable": true,
             "capInsetsX": 2})",
         [](e2d::ui::Widget* w) {
             auto* view = static_cast<ImageView*>(w);
             EXPECT_EQ(view->getTextureFile(), "yellow.png");
             // Only capInsetsX is given, so only the inset origin's x is checked.
             EXPECT_EQ(view->getCapInsets().origin.x, 2);
         }},
        {"loading bar", LoadingBarReader::getInstance(), [] { return LoadingBar::create(); },
         R"({"ignoreSize": false, "width": 40, "height": 10, "direction": 1, "percent": 30,
             "textureData": {"path": "green.png", "plist": "", "resourceType": 0},
             "anchorPointX": 0, "anchorPointY": 0})",
         [this](e2d::ui::Widget* w) {
             auto* bar = static_cast<LoadingBar*>(w);
             // direction 1 reads as RIGHT. 30% of the 40-pixel width fills 28..40, so 38 is green
             // and 5 clear.
             EXPECT_EQ(bar->getDirection(), LoadingBar::Direction::RIGHT);
             EXPECT_FLOAT_EQ(bar->getPercent(), 30);
             show(bar);
             EXPECT_TRUE(pixelIs(38, 5, kGreen));
             EXPECT_TRUE(pixelIs(5, 5, kClear));
         }},
        {"slider", SliderReader::getInstance(), [] { return Slider::create(); },
         R"({"percent": 40, "barFileNameData": {"path": "grey.png", "plist": "", "resourceType": 0},
             "ballNormalData": {"path": "red.png", "plist": "", "resourceType": 0},
             "progressBarData": {"path": "green.png", "plist": "", "resourceType": 0}})",
         [](e2d::ui::Widget* w) {
             auto* slider = static_cast<Slider*>(w);
             EXPECT_EQ(slider->getPercent(), 40);
             // The record gives no size, so the slider takes the 20 x 20 of the grey bar image.
             EXPECT_TRUE(slider->getContentSize().equals(e2d::Size(20, 20))) << "the bar's size";
         }},
    };
    for (const Case& c : cases) {
        // Each case runs twice from the same JSON text, once per record form, on a fresh widget
        // each time. The trace names the widget and the form in any failure.
        for (RecordForm form : {RecordForm::kJson, RecordForm::kBinary}) {
            SCOPED_TRACE(std::string(c.what) + ", " + formName(form));
            e2d::ui::Widget* widget = c.make();
            applyRecord(c.reader, widget, c.record, form);
            c.check(widget);
            // Removed so the widget from the first form does not stay on stage under the second.
            widget->removeFromParent();
        }
    }
}

TEST_F(ImageWidgetReadersTest, RecordDefaultsOfEachForm)
{
    // JSON: a bar without a percent is full; a nine-slice image view without
    // sizes is 80 x 80 with insets (0, 0, 1, 1); a nine-slice slider without
    // a length is 290 wide.
    LoadingBar* bar = LoadingBar::create();
    bar->setPercent(20);
    // An empty JSON record sets the bar to 100 over the 20 set just before.
    applyRecord(LoadingBarReader::getInstance(), bar, "{}", RecordForm::kJson);
    EXPECT_FLOAT_EQ(bar->getPercent(), 100);
    bar->setPercent(20);
    // Only a tag is given, so the record has no percent field.
    applyRecord(LoadingBarReader::getInstance(), bar, R"({"tag": 1})", RecordForm::kBinary);
    EXPECT_FLOAT_EQ(bar->getPercent(), 20) << "a binary record keeps the bar's";

    ImageView* view = ImageView::create();
    applyRecord(ImageViewReader::getInstance(), view,
                R"({"scale9Enable": true, "fileNameData": {"path": "grey.png", "resourceType": 0}})",
                RecordForm::kJson);
    EXPECT_TRUE(view->getContentSize().equals(e2d::Size(80, 80)));
    EXPECT_EQ(view->getCapInsets(), e2d::Rect(0, 0, 1, 1));
    // An empty image path leaves no texture and no missed label.
    ImageView* empty = ImageView::create();
    applyRecord(ImageViewReader::getInstance(), empty, R"({"fileNameData": {"path": "", "resourceType": 0}})",
                RecordForm::kJson);
    EXPECT_EQ(empty->getTextureFile(), "");
    EXPECT_TRUE(childLabelTexts(empty).empty());

    Slider* slider = Slider::create();
    applyRecord(SliderReader::getInstance(), slider,
                R"({"scale9Enable": true, "barFileNameData": {"path": "grey.png", "resourceType": 0}})",
                RecordForm::kJson);
    EXPECT_FLOAT_EQ(slider->getContentSize().width, 290);
    // As with the bar, a binary record without a percent leaves 70 in place.
    slider->setPercent(70);
    applyRecord(SliderReader::getInstance(), slider, R"({"tag": 1})", RecordForm::kBinary);
    EXPECT_EQ(slider->getPercent(), 70);

    // The binary button applies its title colour always.
    Button* button = Button::create();
    // The binary record overwrites this colour with white even though it has no colour field, and
    // the font size text "12.5" reads as 12.
    button->setTitleColor(e2d::Color3B(1, 1, 1));
    applyRecord(ButtonReader::getInstance(), button, R"({"fontSize": "12.5"})", RecordForm::kBinary);
    EXPECT_EQ(button->getTitleColor(), e2d::Color3B::WHITE);
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), 12);
    Button* json = Button::create();
    // An empty JSON record gives the title font size 14.
    applyRecord(ButtonReader::getInstance(), json, "{}", RecordForm::kJson);
    EXPECT_FLOAT_EQ(json->getTitleFontSize(), 14);
}

} // namespace
} // namespace editor::test
