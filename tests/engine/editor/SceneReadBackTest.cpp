// A whole scene of our own: a panel holding a button, a check box, a
// slider, a loading bar, an image view, a TrueType text, a bitmap-font text,
// a character-map text, a text field, a list view with two items and a page
// view with a page, written as an XML document, converted to a scene file, loaded by
// the readers and drawn on the headless surface; every widget shows in the
// read-back.

#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/TextField.h"
#include "tests/engine/editor/SceneDocument.h"
#include "tests/engine/editor/WidgetReaderFixture.h"

#include <string>

namespace editor::test {
namespace {

constexpr Rgba kBackground{40, 40, 40, 255};
constexpr Rgba kYellow{255, 255, 0, 255};
constexpr Rgba kGrey{128, 128, 128, 255};
constexpr Rgba kMagenta{255, 0, 255, 255};
constexpr Rgba kCyan{0, 255, 255, 255};
constexpr Rgba kOrange{255, 128, 0, 255};
constexpr Rgba kPurple{128, 0, 255, 255};
constexpr Rgba kPage{0, 128, 64, 255};

class SceneReadBackTest : public WidgetReaderFixture {
protected:
    SceneReadBackTest() : WidgetReaderFixture(256) {}

    void SetUp() override
    {
        WidgetReaderFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        solidPng("button.png", 20, 20, kRed);
        solidPng("box.png", 20, 20, kBlue);
        // The check mark: a yellow square inside a clear border.
        png("cross.png", 20, 20, [](int x, int y) {
            return x >= 5 && x < 15 && y >= 5 && y < 15 ? kYellow : kClear;
        });
        solidPng("bar.png", 20, 10, kGrey);
        solidPng("progress.png", 20, 10, kGreen);
        solidPng("ball.png", 10, 10, kWhite);
        solidPng("loading.png", 20, 10, kMagenta);
        solidPng("image.png", 20, 20, kCyan);
        solidPng("orange.png", 10, 10, kOrange);
        solidPng("purple.png", 10, 10, kPurple);
        writeBitmapFont();
        // A character map of the digits 0-2: blue, yellow, cyan cells.
        png("digits.png", 24, 10, [](int x, int) { return x < 8 ? kBlue : x < 16 ? kYellow : kCyan; });
    }

    // The pixels of the last frame inside [x0, x1) x [y0, y1) that are
    // brighter than the background.
    int brightPixels(int x0, int y0, int x1, int y1) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Rgba p = lastFrame().at(x, y);
                count += p.r > 150 && p.g > 150 && p.b > 150 ? 1 : 0;
            }
        }
        return count;
    }
};

// Positions are the widgets' lower left corners (the converter's anchor is
// (0, 0)); the stage is 256 x 256 points, one pixel each.
const char* const kScene = R"(
<Layout Name="root" ComboBoxIndex="1">
  <Size X="256" Y="256" /><SingleColor R="40" G="40" B="40" />
  <Children>
    <Button Name="button" TouchEnable="True">
      <Position X="10" Y="200" /><Size X="50" Y="30" />
      <NormalFileData Type="Normal" Path="button.png" />
    </Button>
    <CheckBox Name="box" CheckedState="True" TouchEnable="True">
      <Position X="70" Y="200" /><Size X="30" Y="30" />
      <NormalBackFileData Type="Normal" Path="box.png" /><NodeNormalFileData Type="Normal" Path="cross.png" />
    </CheckBox>
    <Slider Name="slider" PercentInfo="50" TouchEnable="True">
      <Position X="110" Y="205" /><Size X="100" Y="20" />
      <BackGroundData Type="Normal" Path="bar.png" /><ProgressBarData Type="Normal" Path="progress.png" />
      <BallNormalData Type="Normal" Path="ball.png" />
    </Slider>
    <LoadingBar Name="loading" ProgressInfo="50" ProgressType="Left_To_Right">
      <Position X="10" Y="160" /><Size X="100" Y="20" /><ImageFileData Type="Normal" Path="loading.png" />
    </LoadingBar>
    <ImageView Name="image">
      <Position X="120" Y="150" /><Size X="40" Y="30" /><FileData Type="Normal" Path="image.png" />
    </ImageView>
    <Text Name="hello" LabelText="Hello" FontSize="24">
      <Position X="170" Y="150" /><FontResource Type="Normal" Path=")" E2D_TEST_FONT_SANS R"(" />
    </Text>
    <TextBMFont Name="ab" LabelText="AB">
      <Position X="10" Y="125" /><LabelBMFontFile_CNB Path="ab.fnt" />
    </TextBMFont>
    <TextAtlas Name="digits" LabelText="012" StartChar="0" CharWidth="8" CharHeight="10">
      <Position X="40" Y="125" /><LabelAtlasFileImage_CNB Path="digits.png" />
    </TextAtlas>
    <TextField Name="field" LabelText="Typed" PlaceHolderText="Name" FontSize="20" TouchEnable="True">
      <Position X="120" Y="112" /><Size X="120" Y="30" />
      <FontResource Path=")" E2D_TEST_FONT_SANS R"(" />
    </TextField>
    <ListView Name="list" DirectionType="Vertical" ItemMargin="10" ClipAble="True">
      <Position X="10" Y="10" /><Size X="100" Y="100" /><InnerNodeSize Width="100" Height="100" />
      <Children>
        <ImageView Name="first"><Size X="100" Y="40" /><FileData Type="Normal" Path="orange.png" /></ImageView>
        <ImageView Name="second"><Size X="100" Y="40" /><FileData Type="Normal" Path="purple.png" /></ImageView>
      </Children>
    </ListView>
    <PageView Name="pages" ClipAble="True">
      <Position X="130" Y="10" /><Size X="100" Y="100" />
      <Children>
        <Layout Name="page" ComboBoxIndex="1"><Size X="100" Y="100" /><SingleColor R="0" G="128" B="64" /></Layout>
      </Children>
    </PageView>
  </Children>
</Layout>)";

TEST_F(SceneReadBackTest, EveryWidgetOfAConvertedSceneShows)
{
    LogCapture log;
    const std::vector<uint8_t> bytes = convertSceneDocument(kScene);
    e2d::Node* root = loadScene(bytes);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(log.contains("missed")) << "every resource is there";

    // The tree came back whole.
    EXPECT_NE(dynamic_cast<e2d::ui::Button*>(root->getChildByName("button")), nullptr);
    EXPECT_NE(dynamic_cast<e2d::ui::CheckBox*>(root->getChildByName("box")), nullptr);
    EXPECT_NE(dynamic_cast<e2d::ui::Slider*>(root->getChildByName("slider")), nullptr);
    EXPECT_EQ(typeid(*root->getChildByName("hello")), typeid(e2d::Label));
    auto* field = dynamic_cast<e2d::ui::TextField*>(root->getChildByName("field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getString(), "Typed");
    auto* list = dynamic_cast<e2d::ui::ListView*>(root->getChildByName("list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getItems().size(), 2u);
    auto* pages = dynamic_cast<e2d::ui::PageView*>(root->getChildByName("pages"));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->getPages().size(), 1u);

    show(root);
    frame();
    expectPixels({
        {"the background", 250, 250, kBackground},
        {"the button", 35, 215, kRed},
        {"the check box", 72, 202, kBlue},
        {"its check mark", 85, 215, kYellow},
        {"the slider's progress", 120, 215, kGreen},
        {"the slider's bar", 200, 215, kGrey},
        {"the slider's ball", 160, 215, kWhite},
        {"the loading bar's filled half", 30, 170, kMagenta},
        {"its empty half", 90, 170, kBackground},
        {"the image view", 140, 165, kCyan},
        {"the bitmap-font A", 13, 130, kRed},
        {"the bitmap-font B", 21, 130, kGreen},
        {"the character map's 0", 43, 130, kBlue},
        {"its 1", 51, 130, kYellow},
        {"its 2", 59, 130, kCyan},
        {"the list's first item, at the top", 60, 90, kOrange},
        {"its second item, below the margin", 60, 30, kPurple},
        {"between them", 60, 65, kBackground},
        {"the page", 180, 60, kPage},
    });
    EXPECT_GT(brightPixels(170, 150, 256, 185), 40) << "the TrueType text";
    EXPECT_GT(brightPixels(120, 112, 240, 142), 40) << "the text field's text";
}

} // namespace
} // namespace editor::test
