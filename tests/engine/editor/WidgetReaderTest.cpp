// The widget reader: the common widget options from a scene file, the JSON
// export and its binary tree; the common options of labels; binary-tree
// values and resource paths.

#include "engine/editor/CSNodeData.h"
#include "engine/editor/WidgetReader.h"
#include "engine/text/Label.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/LayoutParameter.h"
#include "tests/engine/editor/WidgetReaderFixture.h"

#include <string>

namespace editor::test {
namespace {

using e2d::ui::LinearLayoutParameter;
using e2d::ui::RelativeLayoutParameter;
using e2d::ui::Widget;

// The fixture adds nothing of its own; every test here uses the stage, the test folder as search
// path and the build, lastOptions and applyRecord helpers of WidgetReaderFixture.
class WidgetReaderTest : public WidgetReaderFixture {};

// Each attribute has a value that can be told apart: the colour's alpha 0 differs from Alpha 128,
// so the test sees which one sets opacity, and PrePosition X gives the layout component's percent
// X because PositionPercentXEnable is on.
const char* const kFullElement = R"(
    <N Name="w" ActionTag="7" Tag="3" ZOrder="2" Alpha="128" RotationSkewX="10" RotationSkewY="20"
       FlipX="True" TouchEnable="True" VisibleForFrame="False" CallBackType="Click" CallBackName="onTap"
       PositionPercentXEnable="True">
      <Position X="10" Y="20" /><Scale ScaleX="2" ScaleY="3" /><AnchorPoint ScaleX="0.5" ScaleY="0.25" />
      <CColor A="0" R="10" G="20" B="30" /><Size X="40" Y="50" /><PrePosition X="0.5" Y="0" />
    </N>)";

TEST_F(WidgetReaderTest, ASceneFileGivesAWidgetEveryCommonOption)
{
    // build converts the element as class "Node", creates the node from the verified options, and
    // keeps the scene bytes in sceneBytes for lastOptions below.
    e2d::Node* node = build(WidgetReader::getInstance(), "Node", kFullElement);
    auto* widget = dynamic_cast<Widget*>(node);
    ASSERT_NE(widget, nullptr);
    // The reader must create a plain Widget, not some subclass of it.
    EXPECT_EQ(typeid(*widget), typeid(Widget));
    EXPECT_EQ(widget->getName(), "w");
    EXPECT_EQ(widget->getTag(), 3);
    EXPECT_TRUE(widget->isTouchEnabled());
    EXPECT_EQ(widget->getPosition(), e2d::Vec2(10, 20));
    EXPECT_FLOAT_EQ(widget->getScaleX(), 2);
    EXPECT_FLOAT_EQ(widget->getScaleY(), 3);
    EXPECT_FLOAT_EQ(widget->getRotationSkewX(), 10);
    EXPECT_FLOAT_EQ(widget->getRotationSkewY(), 20);
    EXPECT_FALSE(widget->isVisible());
    EXPECT_EQ(widget->getLocalZOrder(), 2);
    EXPECT_EQ(widget->getColor(), e2d::Color3B(10, 20, 30));
    EXPECT_EQ(widget->getOpacity(), 128) << "the alpha field, not the colour's alpha";
    EXPECT_TRUE(widget->isCascadeOpacityEnabled());
    EXPECT_EQ(widget->getAnchorPoint(), e2d::Vec2(0.5f, 0.25f));
    EXPECT_TRUE(widget->isFlippedX());
    EXPECT_FALSE(widget->isFlippedY());
    EXPECT_TRUE(widget->getContentSize().equals(e2d::Size(40, 50)));
    EXPECT_FALSE(widget->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(widget->isLayoutComponentEnabled());
    EXPECT_EQ(widget->getActionTag(), 0) << "the action tag lives in the editor data only";
    // The action tag 7 is reached only through the CSNodeData user object.
    auto* data = dynamic_cast<CSNodeData*>(widget->getUserObject());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getActionTag(), 7);
    // The layout component is looked up by the name "__ui_layout"; its percent X of 0.5 comes from
    // PrePosition X.
    auto* layout = dynamic_cast<e2d::ui::LayoutComponent*>(widget->getComponent("__ui_layout"));
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->isPositionPercentXEnabled());
    EXPECT_FLOAT_EQ(layout->getPositionPercentX(), 0.5f);

    // Callback type and name are not widget state, so they are read from the options table, which
    // points into sceneBytes and is valid only while that vector is unchanged.
    const auto* options = lastOptions<CsbNodeOptions>();
    EXPECT_EQ(csbString(options->callBackType()), "Click");
    EXPECT_EQ(csbString(options->callBackName()), "onTap");
}

TEST_F(WidgetReaderTest, ALabelTakesThePlacementButNeitherColourNorSize)
{
    // Only the scene file is built; its options are then applied to a label made here, so the
    // label's own content size for "x" can be compared afterwards.
    sceneBytes = sceneFromXml(WidgetReader::getInstance(), "Node", kFullElement);
    e2d::Label* label = e2d::Label::create();
    label->setString("x");
    const e2d::Size own = label->getContentSize();
    // The checks below show that this static call applies name, tag, placement, visibility, order,
    // opacity and the editor data, but keeps the label's white colour and own size and adds no
    // layout component.
    WidgetReader::setLabelPropsWithFlatBuffers(label, lastOptions<CsbNodeOptions>());
    EXPECT_EQ(label->getName(), "w");
    EXPECT_EQ(label->getTag(), 3);
    EXPECT_EQ(label->getPosition(), e2d::Vec2(10, 20));
    EXPECT_FLOAT_EQ(label->getScaleY(), 3);
    EXPECT_FLOAT_EQ(label->getRotationSkewY(), 20);
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(label->getLocalZOrder(), 2);
    EXPECT_EQ(label->getOpacity(), 128);
    EXPECT_EQ(label->getAnchorPoint(), e2d::Vec2(0.5f, 0.25f));
    // The CColor 10, 20, 30 of the element is not applied to a label.
    EXPECT_EQ(label->getColor(), e2d::Color3B::WHITE);
    EXPECT_TRUE(label->getContentSize().equals(own));
    ASSERT_NE(dynamic_cast<CSNodeData*>(label->getUserObject()), nullptr);
    EXPECT_EQ(static_cast<CSNodeData*>(label->getUserObject())->getActionTag(), 7);
    EXPECT_EQ(label->getComponent("__ui_layout"), nullptr);
}

TEST_F(WidgetReaderTest, BothRecordFormsApplyTheCommonProperties)
{
    // sizeType and positionType 1 are checked as PERCENT, layout parameter type 1 as linear with
    // gravity 2 as TOP, and the margins left, top, right and down become Margin(1, 2, 3, 4).
    const std::string record = R"({"ignoreSize": false, "name": "panel", "tag": 5, "actiontag": 9, "touchAble": true,
        "x": 12, "y": 14, "width": 30, "height": 20, "scaleX": 2, "scaleY": 0.5, "rotation": 45, "ZOrder": 3,
        "sizeType": 1, "sizePercentX": 0.25, "sizePercentY": 0.5, "positionType": 1, "positionPercentX": 0.1,
        "positionPercentY": 0.2, "visible": false,
        "layoutParameter": {"type": 1, "gravity": 2, "marginLeft": 1, "marginTop": 2, "marginRight": 3,
                            "marginDown": 4}})";
    // Each form gets a fresh widget, so nothing set in the JSON pass can carry into the binary
    // pass; the form's name labels every failure.
    for (RecordForm form : {RecordForm::kJson, RecordForm::kBinary}) {
        Widget* widget = Widget::create();
        applyRecord(WidgetReader::getInstance(), widget, record, form);
        const char* context = formName(form);
        EXPECT_EQ(widget->getName(), "panel") << context;
        EXPECT_EQ(widget->getTag(), 5) << context;
        // Unlike the scene-file path, where the widget's action tag stays 0, a record sets the
        // widget's own action tag.
        EXPECT_EQ(widget->getActionTag(), 9) << context;
        EXPECT_TRUE(widget->isTouchEnabled()) << context;
        EXPECT_EQ(widget->getPosition(), e2d::Vec2(12, 14)) << context;
        EXPECT_TRUE(widget->getContentSize().equals(e2d::Size(30, 20))) << context;
        EXPECT_FLOAT_EQ(widget->getScaleX(), 2) << context;
        EXPECT_FLOAT_EQ(widget->getScaleY(), 0.5f) << context;
        EXPECT_FLOAT_EQ(widget->getRotation(), 45) << context;
        EXPECT_EQ(widget->getLocalZOrder(), 3) << context;
        EXPECT_EQ(widget->getSizeType(), Widget::SizeType::PERCENT) << context;
        EXPECT_EQ(widget->getSizePercent(), e2d::Vec2(0.25f, 0.5f)) << context;
        EXPECT_EQ(widget->getPositionType(), Widget::PositionType::PERCENT) << context;
        EXPECT_EQ(widget->getPositionPercent(), e2d::Vec2(0.1f, 0.2f)) << context;
        EXPECT_FALSE(widget->isVisible()) << context;
        auto* linear = dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter());
        ASSERT_NE(linear, nullptr) << context;
        EXPECT_EQ(linear->getGravity(), LinearLayoutParameter::LinearGravity::TOP) << context;
        EXPECT_TRUE(linear->getMargin().equals(e2d::ui::Margin(1, 2, 3, 4))) << context;
    }
}

TEST_F(WidgetReaderTest, RecordEdgeCases)
{
    // Each case names itself, uses one record form, and checks a widget fresh from Widget::create.
    struct Case {
        const char* what;
        RecordForm form;
        const char* record;
        std::function<void(Widget*)> check;
    };
    // The window size is read only when the check runs.
    const auto winSize = [this] { return director->getWinSize(); };
    // A missing or empty name falls back to "default"; binary values are text, where "true" reads
    // false and only "1" true; adaptScreen replaces the 5 x 5 size with the window size; an anchor
    // coordinate left out stays 0.5.
    const Case cases[] = {
        {"a nameless JSON widget", RecordForm::kJson, R"({"tag": 1})",
         [](Widget* w) { EXPECT_EQ(w->getName(), "default"); }},
        {"an empty binary name", RecordForm::kBinary, R"({"name": ""})",
         [](Widget* w) { EXPECT_EQ(w->getName(), "default"); }},
        {"only \"1\" is true in a binary tree", RecordForm::kBinary, R"({"visible": "true", "touchAble": "1"})",
         [](Widget* w) {
             EXPECT_FALSE(w->isVisible());
             EXPECT_TRUE(w->isTouchEnabled());
         }},
        {"the window's size", RecordForm::kJson, R"({"adaptScreen": true, "width": 5, "height": 5})",
         [&](Widget* w) { EXPECT_TRUE(w->getContentSize().equals(winSize())); }},
        {"one anchor coordinate", RecordForm::kJson, R"({"anchorPointY": 1})",
         [](Widget* w) { EXPECT_EQ(w->getAnchorPoint(), e2d::Vec2(0.5f, 1)); }},
        {"absent colour channels", RecordForm::kJson, R"({"colorG": 7, "opacity": 300, "flipY": true})",
         [](Widget* w) {
             // Channels absent from the record stay 255, so only green changes; opacity 300 keeps
             // its low byte, 300 & 0xFF = 44.
             EXPECT_EQ(w->getColor(), e2d::Color3B(255, 7, 255));
             EXPECT_EQ(w->getOpacity(), 300 & 0xFF);
             EXPECT_TRUE(w->isFlippedY());
         }},
        {"a relative parameter", RecordForm::kBinary,
         R"({"layoutParameter": {"type": 2, "relativeName": "me", "relativeToName": "you", "align": 5}})",
         [](Widget* w) {
             // Layout parameter type 2 gives a relative parameter, and align 5 is checked as
             // CENTER_IN_PARENT.
             auto* relative = dynamic_cast<RelativeLayoutParameter*>(w->getLayoutParameter());
             ASSERT_NE(relative, nullptr);
             EXPECT_EQ(relative->getRelativeName(), "me");
             EXPECT_EQ(relative->getRelativeToWidgetName(), "you");
             EXPECT_EQ(relative->getAlign(), RelativeLayoutParameter::RelativeAlign::CENTER_IN_PARENT);
         }},
        {"a parameter of no known type", RecordForm::kJson, R"({"layoutParameter": {"type": 7, "gravity": 2}})",
         [](Widget* w) { EXPECT_EQ(w->getLayoutParameter(), nullptr); }},
    };
    // The last case, type 7, must leave the widget with no layout parameter at all, even though it
    // carries a gravity.
    for (const Case& c : cases) {
        Widget* widget = Widget::create();
        applyRecord(WidgetReader::getInstance(), widget, c.record, c.form);
        // The JSON colour step, which the widget readers run after their own.
        if (c.form == RecordForm::kJson) {
            // The record is parsed again because applyRecord keeps its document local; binary
            // cases skip this colour step.
            rapidjson::Document document;
            document.Parse(c.record);
            WidgetReader::getInstance()->setColorPropsFromJsonDictionary(widget, document);
        }
        // The trace is set after the helpers, so only the checks carry the case's name.
        SCOPED_TRACE(c.what);
        c.check(widget);
    }
}

TEST_F(WidgetReaderTest, ABinaryRecordKeepsWhatItLeavesOutFromTheWidgetNotFromTheRecordBefore)
{
    // A binary record that sets ignoreSize false and a 90 x 80 size applies that size.
    Widget* first = Widget::create();
    applyRecord(WidgetReader::getInstance(), first, R"({"ignoreSize": false, "width": 90, "height": 80, "x": 5})",
                RecordForm::kBinary);
    EXPECT_TRUE(first->getContentSize().equals(e2d::Size(90, 80)));

    // The second widget gets its 3 x 4 size by hand; its record leaves size, position and colour
    // out, so it keeps its own values, not the 90 x 80 or x = 5 of the record before.
    Widget* second = Widget::create();
    second->ignoreContentAdaptWithSize(false);
    second->setContentSize(e2d::Size(3, 4));
    applyRecord(WidgetReader::getInstance(), second, R"({"tag": 2})", RecordForm::kBinary);
    EXPECT_TRUE(second->getContentSize().equals(e2d::Size(3, 4)));
    EXPECT_EQ(second->getPosition(), e2d::Vec2::ZERO);
    EXPECT_EQ(second->getColor(), e2d::Color3B::WHITE);
}

TEST(WidgetReaderValues, BinaryTextsReadAsTheEditorWroteThem)
{
    struct Case {
        const char* text;
        int integer;
        bool boolean;
        float decimal;
    };
    // Integers take the leading digits ("12abc" is 12, "1.5" is 1) and "99999999999" gives
    // 2147483647; only "1" and "1.5" read true; the empty text reads 0 and false; "0.123456789" is
    // compared within float tolerance.
    const Case cases[] = {
        {"1", 1, true, 1.0f},          {"true", 0, false, 0.0f},       {"0", 0, false, 0.0f},
        {"12abc", 12, false, 12.0f},   {"-3", -3, false, -3.0f},        {"1.5", 1, true, 1.5f},
        {"0.123456789", 0, false, 0.1234567f}, {"", 0, false, 0.0f},    {"99999999999", 2147483647, false, 1e11f},
    };
    for (const Case& c : cases) {
        // Each text is read all three ways, and the text labels any failure.
        EXPECT_EQ(WidgetReader::valueToInt(c.text), c.integer) << c.text;
        EXPECT_EQ(WidgetReader::valueToBool(c.text), c.boolean) << c.text;
        EXPECT_FLOAT_EQ(WidgetReader::valueToFloat(c.text), c.decimal) << c.text;
    }
}

TEST(WidgetReaderValues, ResourcePathsByType)
{
    rapidjson::Document document;
    document.Parse(R"({"path": "ui/a.png", "short": "a/"})");
    WidgetReader* reader = WidgetReader::getInstance();
    // Types 0 and 1 return the path as written, while type 2 and a missing key both give an empty
    // string.
    EXPECT_EQ(reader->getResourcePath(document, "path", 0), "ui/a.png") << "the design path is empty";
    EXPECT_EQ(reader->getResourcePath(document, "path", 1), "ui/a.png");
    EXPECT_EQ(reader->getResourcePath(document, "path", 2), "");
    EXPECT_EQ(reader->getResourcePath(document, "none", 0), "");

    // A binary record's path is its first member; two characters read as none.
    for (const auto& c : {std::pair<const char*, const char*>{R"({"path": "ui/a.png", "t": 0})", "ui/a.png"},
                          std::pair<const char*, const char*>{R"({"path": "a/", "t": 0})", ""},
                          std::pair<const char*, const char*>{R"({})", ""}}) {
        rapidjson::Document record;
        record.Parse(c.first);
        // The record is turned into bytes and read back by the loader, the same round trip
        // applyRecord makes, and its root goes to the binary overload.
        CsbTreeWriter writer;
        const std::vector<uint8_t> bytes = writer.write(record);
        CsbTreeLoader loader;
        ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        EXPECT_EQ(reader->getResourcePath(&loader, loader.getRootNode(), 0), c.second) << c.first;
    }
}

} // namespace
} // namespace editor::test
