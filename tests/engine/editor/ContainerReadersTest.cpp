// The layout, scroll view, list view and page view readers: backgrounds,
// clipping and sizes from scene files (read back on the stage), a missing
// background image, the scroll and list settings the editor's texts name,
// and the JSON and binary-tree records with their defaults by class.

#include "engine/editor/LayoutReader.h"
#include "engine/editor/ListViewReader.h"
#include "engine/editor/PageViewReader.h"
#include "engine/editor/ScrollViewReader.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/ScrollView.h"
#include "tests/engine/editor/WidgetReaderFixture.h"

#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::ui::Layout;
using e2d::ui::ListView;
using e2d::ui::PageView;
using e2d::ui::ScrollView;
using ColorType = Layout::BackGroundColorType;
using Direction = ScrollView::Direction;
using Gravity = ListView::Gravity;

// Fixture for the container readers. Each test either builds a widget from scene text through the
// fixture's build, or applies a record to a freshly created widget. It then checks the getters
// and, in some tests, the pixels drawn on the stage after show.
class ContainerReadersTest : public WidgetReaderFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, and a fatal failure there stops this SetUp before any image
        // is written.
        WidgetReaderFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Writes a 20 by 20 red image named red.png, which the layout and record tests name as
        // their background image.
        solidPng("red.png", 20, 20, kRed);
    }
};

TEST_F(ContainerReadersTest, ALayoutTakesItsBackgroundClippingAndNineSliceSize)
{
    // ComboBoxIndex 2 is expected to read as a gradient (see the type check below). The Scale9
    // origin of 2,2 with width and height 4 becomes the cap insets Rect(2, 2, 4, 4).
    auto* layout = dynamic_cast<Layout*>(build(LayoutReader::getInstance(), "Layout", R"(
        <P Name="panel" ClipAble="True" ComboBoxIndex="2" BackColorAlpha="200" Scale9Enable="True"
           Scale9OriginX="2" Scale9OriginY="2" Scale9Width="4" Scale9Height="4">
          <Position X="10" Y="10" /><Size X="50" Y="40" />
          <SingleColor A="255" R="1" G="2" B="3" /><FirstColor R="4" G="5" B="6" /><EndColor R="7" G="8" B="9" />
          <ColorVector ScaleX="1" ScaleY="0" /><FileData Type="Normal" Path="red.png" />
        </P>)"));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getName(), "panel");
    EXPECT_TRUE(layout->isClippingEnabled());
    EXPECT_EQ(layout->getBackGroundColorType(), ColorType::GRADIENT);
    EXPECT_EQ(layout->getBackGroundColor(), e2d::Color3B(1, 2, 3));
    EXPECT_EQ(layout->getBackGroundStartColor(), e2d::Color3B(4, 5, 6));
    EXPECT_EQ(layout->getBackGroundEndColor(), e2d::Color3B(7, 8, 9));
    // BackColorAlpha 200 becomes the colour opacity.
    EXPECT_EQ(layout->getBackGroundColorOpacity(), 200);
    // ScaleX 1 and ScaleY 0 of ColorVector become the gradient vector (1, 0).
    EXPECT_EQ(layout->getBackGroundColorVector(), e2d::Vec2(1, 0));
    EXPECT_EQ(layout->getBackGroundImageFileName(), "red.png");
    EXPECT_TRUE(layout->isBackGroundImageScale9Enabled());
    EXPECT_EQ(layout->getBackGroundImageCapInsets(), e2d::Rect(2, 2, 4, 4));
    // With nine-slice on, the content size is still the 50 by 40 written in Size.
    EXPECT_TRUE(layout->getContentSize().equals(e2d::Size(50, 40))) << "the nine-slice size";
    // red.png exists, so the reader adds no label child naming a missing file.
    EXPECT_TRUE(childLabelTexts(layout).empty());
    show(layout);
    // Inside the panel the opaque red image covers the gradient. A point just beyond its right
    // side stays clear.
    expectPixels({{"the image over the gradient", 58, 48, kRed}, {"outside", 62, 30, kClear}});
}

TEST_F(ContainerReadersTest, ALayoutWithoutNineSliceTakesTheNodesSizeAndShowsItsColour)
{
    // ComboBoxIndex 1 with only a SingleColor gives a solid green background. No BackColorAlpha is
    // written, so the opacity comes out as 255, and no FileData is given, so the image name stays
    // empty.
    auto* layout = dynamic_cast<Layout*>(build(LayoutReader::getInstance(), "Panel", R"(
        <P ComboBoxIndex="1"><Size X="30" Y="20" /><SingleColor R="0" G="255" B="0" /></P>)"));
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->getContentSize().equals(e2d::Size(30, 20)));
    EXPECT_EQ(layout->getBackGroundColorOpacity(), 255);
    EXPECT_EQ(layout->getBackGroundImageFileName(), "");
    EXPECT_TRUE(childLabelTexts(layout).empty()) << "an empty image path names nothing";
    show(layout);
    expectPixels({{"solid colour", 15, 10, kGreen}, {"outside", 35, 10, kClear}});

    // The capture starts before the build so that it catches the reader's message about the absent
    // plist.
    LogCapture log;
    // A sprite-sheet image whose plist cannot be found still yields a layout. The reader adds one
    // label child reading "ui.plist missed" and logs the same text.
    auto* missing = dynamic_cast<Layout*>(build(LayoutReader::getInstance(), "Layout", R"(
        <P><FileData Type="PlistSubImage" Path="bg.png" Plist="ui.plist" /></P>)"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(childLabelTexts(missing), std::vector<std::string>{"ui.plist missed"});
    EXPECT_TRUE(log.contains("ui.plist missed"));
}

TEST_F(ContainerReadersTest, AScrollViewTakesItsInnerSizeDirectionAndBounce)
{
    struct Case {
        const char* direction;
        Direction expected;
    };
    // Each direction text maps to one direction. "Diagonal", a text the reader does not recognise,
    // reads as NONE rather than failing the build.
    for (const Case& c : {Case{"Vertical", Direction::VERTICAL}, Case{"Horizontal", Direction::HORIZONTAL},
                          Case{"Vertical_Horizontal", Direction::BOTH}, Case{"Diagonal", Direction::NONE}}) {
        auto* view = dynamic_cast<ScrollView*>(
            build(ScrollViewReader::getInstance(), "ScrollView",
                  std::string(R"(<S ClipAble="True" IsBounceEnabled="True" ScrollDirectionType=")") + c.direction
                      + R"("><Size X="40" Y="30" /><InnerNodeSize Width="40" Height="90" /></S>)"));
        ASSERT_NE(view, nullptr) << c.direction;
        EXPECT_EQ(view->getDirection(), c.expected) << c.direction;
        EXPECT_TRUE(view->isBounceEnabled()) << c.direction;
        EXPECT_TRUE(view->isClippingEnabled()) << c.direction;
        EXPECT_TRUE(view->getContentSize().equals(e2d::Size(40, 30))) << c.direction;
        EXPECT_TRUE(view->getInnerContainerSize().equals(e2d::Size(40, 90))) << c.direction;
    }

    // A table without a direction scrolls no way.
    flatbuffers::FlatBufferBuilder builder;
    // An options table with no fields set, wrapped into a scene by finishScene. Its verified
    // options table goes straight to createNodeWithFlatBuffers, so the direction comes only from
    // the absent binary field.
    CsbScrollViewOptionsBuilder table(builder);
    sceneBytes = finishScene(builder, "ScrollView", tableOffset(table.Finish()));
    auto* none = dynamic_cast<ScrollView*>(
        ScrollViewReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(sceneBytes)));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getDirection(), Direction::NONE);
}

TEST_F(ContainerReadersTest, AListViewsDirectionAndGravityFollowTheEditorsAlignmentTexts)
{
    struct Case {
        const char* attributes;
        Direction direction;
        Gravity gravity;
    };
    // An empty DirectionType reads as horizontal, and VerticalType then picks the gravity: empty
    // gives TOP. With "Vertical", HorizontalType picks it instead: empty gives LEFT. Texts from
    // the other axis and unknown direction texts leave the defaults.
    const Case cases[] = {
        {R"(DirectionType="" VerticalType="")", Direction::HORIZONTAL, Gravity::TOP},
        {R"(DirectionType="" VerticalType="Align_Bottom")", Direction::HORIZONTAL, Gravity::BOTTOM},
        {R"(DirectionType="" VerticalType="Align_VerticalCenter")", Direction::HORIZONTAL, Gravity::CENTER_VERTICAL},
        {R"(DirectionType="Vertical" HorizontalType="")", Direction::VERTICAL, Gravity::LEFT},
        {R"(DirectionType="Vertical" HorizontalType="Align_Right")", Direction::VERTICAL, Gravity::RIGHT},
        {R"(DirectionType="Vertical" HorizontalType="Align_HorizontalCenter")", Direction::VERTICAL,
         Gravity::CENTER_HORIZONTAL},
        // Other texts keep the list's own (vertical, centred vertically).
        {R"(DirectionType="Vertical" HorizontalType="Align_Middle")", Direction::VERTICAL, Gravity::CENTER_VERTICAL},
        {R"(DirectionType="Sideways")", Direction::VERTICAL, Gravity::CENTER_VERTICAL},
    };
    for (const Case& c : cases) {
        auto* list = dynamic_cast<ListView*>(build(ListViewReader::getInstance(), "ListView",
                                                   std::string("<L ItemMargin=\"7\" ") + c.attributes
                                                       + R"(><Size X="40" Y="40" /></L>)"));
        ASSERT_NE(list, nullptr) << c.attributes;
        EXPECT_EQ(list->getDirection(), c.direction) << c.attributes;
        EXPECT_EQ(list->getGravity(), c.gravity) << c.attributes;
        // ItemMargin 7 is read the same way in every case, whatever the alignment texts are.
        EXPECT_FLOAT_EQ(list->getItemsMargin(), 7.0f) << c.attributes;
        // In every case the numeric direction field of the stored binary options stays 0. The
        // widget's direction shown above comes from the DirectionType text.
        EXPECT_EQ(lastOptions<CsbListViewOptions>()->direction(), 0);
    }
}

TEST_F(ContainerReadersTest, APageViewHasTheLayoutsBackground)
{
    // The page view reads its background the same way a layout does. ComboBoxIndex 1 with a blue
    // SingleColor gives a solid blue fill over its 30 by 30 size.
    auto* pages = dynamic_cast<PageView*>(build(PageViewReader::getInstance(), "PageView", R"(
        <V ComboBoxIndex="1" ClipAble="True"><Size X="30" Y="30" /><SingleColor R="0" G="0" B="255" /></V>)"));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->getBackGroundColorType(), ColorType::SOLID);
    EXPECT_TRUE(pages->getContentSize().equals(e2d::Size(30, 30)));
    show(pages);
    expectPixels({{"its colour", 15, 15, kBlue}});
}

TEST_F(ContainerReadersTest, JsonRecordsTakeTheirColourDefaultsFromTheClass)
{
    struct Case {
        const char* what;
        std::function<Layout*()> make;
        WidgetReader* reader;
        e2d::Color3B background, end;
    };
    // Each class's expected default background and end colours. The page view is the only one
    // whose end colour (255,150,100) differs from its background colour (150,150,100).
    const Case cases[] = {
        {"panel", [] { return Layout::create(); }, LayoutReader::getInstance(), {150, 200, 255}, {150, 200, 255}},
        {"scroll view", [] { return ScrollView::create(); }, ScrollViewReader::getInstance(), {255, 150, 100},
         {255, 150, 100}},
        {"list view", [] { return ListView::create(); }, ListViewReader::getInstance(), {150, 150, 255},
         {150, 150, 255}},
        {"page view", [] { return PageView::create(); }, PageViewReader::getInstance(), {150, 150, 100},
         {255, 150, 100}},
    };
    for (const Case& c : cases) {
        Layout* layout = c.make();
        // The record holds only a size, so every colour, the colour type, the opacity and the
        // vector are the class defaults checked below. The start colour is white for all four
        // classes.
        applyRecord(c.reader, layout, R"({"width": 50, "height": 60})", RecordForm::kJson);
        EXPECT_EQ(layout->getBackGroundColor(), c.background) << c.what;
        EXPECT_EQ(layout->getBackGroundStartColor(), e2d::Color3B::WHITE) << c.what;
        EXPECT_EQ(layout->getBackGroundEndColor(), c.end) << c.what;
        EXPECT_EQ(layout->getBackGroundColorType(), ColorType::SOLID) << c.what;
        EXPECT_EQ(layout->getBackGroundColorOpacity(), 100) << c.what;
        // Every class shares the default opacity of 100 and the default gradient vector (0, -0.5).
        EXPECT_EQ(layout->getBackGroundColorVector(), e2d::Vec2(0, -0.5f)) << c.what;
        EXPECT_TRUE(layout->getContentSize().equals(e2d::Size(50, 60))) << c.what;
    }

    auto* scroll = ScrollView::create();
    // The record gives a 50 by 300 view and no inner size. The inner container comes out 200 by
    // 300: its height matches the view's 300, and its width of 200 is not reduced to the view's
    // 50.
    applyRecord(ScrollViewReader::getInstance(), scroll, R"({"width": 50, "height": 300})", RecordForm::kJson);
    EXPECT_TRUE(scroll->getInnerContainerSize().equals(e2d::Size(200, 300))) << "never smaller than the view";
    EXPECT_EQ(scroll->getDirection(), Direction::VERTICAL);
    auto* list = ListView::create();
    // A list record holding only itemMargin reads as horizontal with TOP gravity and takes the 3.5
    // margin.
    applyRecord(ListViewReader::getInstance(), list, R"({"itemMargin": 3.5})", RecordForm::kJson);
    EXPECT_EQ(list->getDirection(), Direction::HORIZONTAL);
    EXPECT_EQ(list->getGravity(), Gravity::TOP);
    EXPECT_FLOAT_EQ(list->getItemsMargin(), 3.5f);
}

TEST_F(ContainerReadersTest, RecordsOfContainersThroughBothForms)
{
    // One record carries the keys of layouts, scroll views and list views together. As the checks
    // below show, colorType 2 gives GRADIENT, direction 1 gives VERTICAL and gravity 4 gives
    // BOTTOM. The cap insets 1,2,3,4 and the 40 by 80 inner size are taken as written.
    const std::string record = R"({"ignoreSize": false, "width": 40, "height": 30, "clipAble": true,
        "backGroundScale9Enable": true, "bgColorR": 10, "bgColorG": 20, "bgColorB": 30, "bgStartColorR": 1,
        "bgEndColorB": 2, "vectorX": 1, "vectorY": 1, "bgColorOpacity": 90, "colorType": 2, "layoutType": 1,
        "backGroundImageData": {"path": "red.png", "plist": "", "resourceType": 0}, "capInsetsX": 1,
        "capInsetsY": 2, "capInsetsWidth": 3, "capInsetsHeight": 4, "innerWidth": 40, "innerHeight": 80,
        "direction": 1, "bounceEnable": true, "gravity": 4, "itemMargin": 6})";
    // The same record goes through both the JSON and the binary form, and each must give an
    // identical list. SCOPED_TRACE tags every failure with the form's name.
    for (RecordForm form : {RecordForm::kJson, RecordForm::kBinary}) {
        SCOPED_TRACE(formName(form));
        ListView* list = ListView::create();
        applyRecord(ListViewReader::getInstance(), list, record, form);
        EXPECT_TRUE(list->isClippingEnabled());
        EXPECT_TRUE(list->isBackGroundImageScale9Enabled());
        EXPECT_EQ(list->getBackGroundColor(), e2d::Color3B(10, 20, 30));
        EXPECT_EQ(list->getBackGroundColorVector(), e2d::Vec2(1, 1));
        EXPECT_EQ(list->getBackGroundColorOpacity(), 90);
        EXPECT_EQ(list->getBackGroundColorType(), ColorType::GRADIENT);
        EXPECT_EQ(list->getBackGroundImageFileName(), "red.png");
        EXPECT_EQ(list->getBackGroundImageCapInsets(), e2d::Rect(1, 2, 3, 4));
        EXPECT_TRUE(list->getContentSize().equals(e2d::Size(40, 30)));
        EXPECT_TRUE(list->getInnerContainerSize().equals(e2d::Size(40, 80)));
        EXPECT_EQ(list->getDirection(), Direction::VERTICAL);
        EXPECT_TRUE(list->isBounceEnabled());
        EXPECT_EQ(list->getGravity(), Gravity::BOTTOM);
        EXPECT_FLOAT_EQ(list->getItemsMargin(), 6);
    }
    // The binary form reads colours from 0 where the record has none.
    Layout* layout = Layout::create();
    // In the binary form, bgColorR 9 alone gives (9, 0, 0), and the absent end colour reads 0,0,0
    // rather than the class default. layoutType 2 gives a horizontal layout.
    applyRecord(LayoutReader::getInstance(), layout, R"({"bgColorR": 9, "layoutType": 2})", RecordForm::kBinary);
    EXPECT_EQ(layout->getBackGroundColor(), e2d::Color3B(9, 0, 0));
    EXPECT_EQ(layout->getBackGroundEndColor(), e2d::Color3B(0, 0, 0));
    EXPECT_EQ(layout->getLayoutType(), Layout::Type::HORIZONTAL);
}

} // namespace
} // namespace editor::test
