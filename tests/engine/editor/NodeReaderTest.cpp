// The node reader: an XML node element converted, verified and applied to a
// node; which setters the common properties call; fields left out reading
// as their defaults; the editor data kept in the node's user object; and
// the layout component's values and edge codes, and the layout the reader
// sets on the node's layout component.

#include "engine/core/AutoreleasePool.h"
#include "engine/editor/CSNodeData.h"
#include "engine/editor/NodeReader.h"
#include "engine/scene/Node.h"
#include "engine/widgets/LayoutComponent.h"
#include "tests/engine/editor/SceneFileFixture.h"
#include "tests/engine/platform/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::Color3B;
using e2d::Size;
using e2d::Vec2;
using e2d::ui::LayoutComponent;

// A node that records the setters the reader calls.
class RecordingNode : public e2d::Node {
public:
    // The node is autoreleased like any created node and lives until TearDown clears the pool.
    static RecordingNode* create()
    {
        auto* node = new RecordingNode();
        node->init();
        node->autorelease();
        return node;
    }

    using e2d::Node::setPosition;
    using e2d::Node::setScale;

    // Each override records its name and then calls the base setter, so the node's state changes
    // as usual and later getters see what the reader set.
    void setName(const std::string& name) override { record("name", [&] { Node::setName(name); }); }
    // Overriding setPosition(float, float) alone would hide the base's other setPosition overloads
    // under C++ name lookup; the using declarations above keep them callable.
    void setPosition(float x, float y) override { record("position", [&] { Node::setPosition(x, y); }); }
    void setScaleX(float s) override { record("scaleX", [&] { Node::setScaleX(s); }); }
    void setScaleY(float s) override { record("scaleY", [&] { Node::setScaleY(s); }); }
    void setRotationSkewX(float r) override { record("skewX", [&] { Node::setRotationSkewX(r); }); }
    void setRotationSkewY(float r) override { record("skewY", [&] { Node::setRotationSkewY(r); }); }
    void setAnchorPoint(const Vec2& a) override { record("anchor", [&] { Node::setAnchorPoint(a); }); }
    void setLocalZOrder(int z) override { record("zOrder", [&] { Node::setLocalZOrder(z); }); }
    void setVisible(bool v) override { record("visible", [&] { Node::setVisible(v); }); }
    void setContentSize(const Size& s) override { record("size", [&] { Node::setContentSize(s); }); }
    void setOpacity(uint8_t o) override { record("opacity", [&] { Node::setOpacity(o); }); }
    void setColor(const Color3B& c) override { record("color", [&] { Node::setColor(c); }); }
    void setTag(int t) override { record("tag", [&] { Node::setTag(t); }); }
    void setCascadeOpacityEnabled(bool on) override { record("cascade", [&] { Node::setCascadeOpacityEnabled(on); }); }

    // Setter names in the order they were called. Tests clear the list after create so that only
    // the reader's calls remain.
    std::vector<std::string> calls;

private:
    // The name is pushed before apply runs, so a setter that calls another recorded setter lists
    // the outer call first.
    void record(const char* call, const std::function<void()>& apply)
    {
        calls.push_back(call);
        apply();
    }
};

// Every CsbNodeOptions field, starting from a new node's values.
struct Fields {
    // These defaults equal a new node's state, so a default Fields should cause no optional setter
    // call. Colour is ordered alpha, r, g, b: the tests read CsbColor(0, 40, 50, 60) as RGB 40,
    // 50, 60.
    std::string name = "n";
    int actionTag = 0;
    CsbVec2 rotationSkew{0, 0};
    int zOrder = 0;
    bool visible = true;
    uint8_t alpha = 255;
    int tag = 0;
    CsbVec2 position{0, 0};
    CsbVec2 scale{1, 1};
    CsbVec2 anchorPoint{0.5f, 0.5f};
    CsbColor color{255, 255, 255, 255};
    CsbSize size{0, 0};
    // Empty by default. An empty name leaves a node's earlier custom class name in place, as
    // EditorDataIsKeptInOneUserObject checks.
    std::string customClassName;
};

// With forceDefaults true, the builder writes scalars even when they equal the schema default. The
// result is a larger buffer that must still read the same.
std::vector<uint8_t> sceneOf(const Fields& f, bool forceDefaults = false)
{
    flatbuffers::FlatBufferBuilder builder;
    builder.ForceDefaults(forceDefaults);
    auto name = builder.CreateString(f.name);
    auto custom = builder.CreateString(f.customClassName);
    // The zero offsets and values after size leave the remaining fields out, the layout component
    // among them. A scene from here therefore gives a node with no layout component, which the
    // layout test relies on.
    auto options = createCsbNodeOptions(builder, name, f.actionTag, &f.rotationSkew, f.zOrder, f.visible, f.alpha,
                                        f.tag, &f.position, &f.scale, &f.anchorPoint, &f.color, &f.size, 0, 0, custom,
                                        0, 0, 0);
    return finishScene(builder, "Node", tableOffset(options));
}

class NodeReaderTest : public ::testing::Test {
protected:
    // Nodes and editor data made through create are autoreleased, and clearing the pool after each
    // test releases them.
    void TearDown() override { e2d::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // dynamic_cast gives nullptr both when no user object is set and when it is of another type.
    static CSNodeData* dataOf(e2d::Node* node) { return dynamic_cast<CSNodeData*>(node->getUserObject()); }
};

TEST_F(NodeReaderTest, AnXmlElementConvertsVerifiesAndAppliesToANode)
{
    // Attributes with no options field, such as Rotation and Unknown, are passed over. The inner
    // node's Size must not leak into the outer node, which keeps 30 by 40.
    const char* xml = R"(<AbstractNodeData Name="hero" ActionTag="17" Tag="5" ZOrder="3" Alpha="128"
            RotationSkewX="10" RotationSkewY="20.5" VisibleForFrame="False" FlipX="True" TouchEnable="True"
            FrameEvent="boom" Rotation="99" Visible="False" Unknown="x">
          <Size X="30" Y="40" />
          <Position X="11" Y="12.5" />
          <Scale ScaleX="2" ScaleY="3" />
          <AnchorPoint ScaleX="0.25" ScaleY="0.75" />
          <CColor A="255" R="10" G="20" B="30" />
          <Children><AbstractNodeData Name="inner"><Size X="99" Y="99" /></AbstractNodeData></Children>
        </AbstractNodeData>)";
    const std::vector<uint8_t> scene = sceneFromXml(NodeReader::getInstance(), "Node", xml);
    const auto* options = verifiedOptionsAs<CsbNodeOptions>(scene);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->flipX());
    EXPECT_FALSE(options->flipY());
    EXPECT_TRUE(options->touchEnabled());
    EXPECT_FALSE(options->ignoreSize());
    EXPECT_EQ(csbString(options->frameEvent()), "boom");
    ASSERT_NE(options->customClassName(), nullptr) << "always written, empty";
    EXPECT_EQ(options->customClassName()->str(), "");
    EXPECT_EQ(options->callBackType(), nullptr) << "plain nodes carry no callbacks";
    ASSERT_NE(options->layoutComponent(), nullptr) << "always written by the conversion";

    // The options are a flatbuffers table, so the pointer is cast back to Table for the reader's
    // generic entry point.
    e2d::Node* node = NodeReader::getInstance()->createNodeWithFlatBuffers(
        reinterpret_cast<const flatbuffers::Table*>(options));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getName(), "hero");
    EXPECT_EQ(node->getTag(), 5);
    EXPECT_EQ(node->getLocalZOrder(), 3);
    EXPECT_EQ(node->getOpacity(), 128);
    EXPECT_FLOAT_EQ(node->getRotationSkewX(), 10);
    EXPECT_FLOAT_EQ(node->getRotationSkewY(), 20.5f);
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->getContentSize(), Size(30, 40));
    EXPECT_EQ(node->getPosition(), Vec2(11, 12.5f));
    EXPECT_FLOAT_EQ(node->getScaleX(), 2);
    EXPECT_FLOAT_EQ(node->getScaleY(), 3);
    EXPECT_EQ(node->getAnchorPoint(), Vec2(0.25f, 0.75f));
    EXPECT_EQ(node->getColor(), Color3B(10, 20, 30));
    // The reader turns cascading opacity on, and the next test counts that call among the ones
    // made whatever the fields hold.
    EXPECT_TRUE(node->isCascadeOpacityEnabled());
    ASSERT_NE(dataOf(node), nullptr);
    EXPECT_EQ(dataOf(node)->getActionTag(), 17);
    EXPECT_EQ(dataOf(node)->getCustomClassName(), "");
}

TEST_F(NodeReaderTest, OnlyPropertiesThatDifferFromANewNodesAreSet)
{
    // Every call the reader may make, in the order it makes them.
    const std::vector<std::string> order = {"name",   "position", "scaleX", "scaleY", "skewX",
                                            "skewY",  "anchor",   "zOrder", "visible", "size",
                                            "opacity", "color",   "tag",    "cascade"};
    // These setters are called whatever the values are. Every other setter in order is called only
    // when its value differs from a new node's.
    const std::vector<std::string> always = {"name", "position", "size", "tag", "cascade"};
    struct Case {
        const char* name;
        std::function<void(Fields&)> change;
        std::vector<std::string> extra; // calls besides the ones always made
    };
    // Changing only the colour's alpha makes no call at all, because the node's opacity comes from
    // the separate alpha field.
    const Case cases[] = {
        {"defaults", [](Fields&) {}, {}},
        {"scale x", [](Fields& f) { f.scale = CsbVec2(2, 1); }, {"scaleX"}},
        {"scale y", [](Fields& f) { f.scale = CsbVec2(1, 0.5f); }, {"scaleY"}},
        {"skew x", [](Fields& f) { f.rotationSkew = CsbVec2(30, 0); }, {"skewX"}},
        {"skew y", [](Fields& f) { f.rotationSkew = CsbVec2(0, -30); }, {"skewY"}},
        {"anchor x", [](Fields& f) { f.anchorPoint = CsbVec2(0, 0.5f); }, {"anchor"}},
        {"anchor y", [](Fields& f) { f.anchorPoint = CsbVec2(0.5f, 1); }, {"anchor"}},
        {"z order", [](Fields& f) { f.zOrder = -2; }, {"zOrder"}},
        {"hidden", [](Fields& f) { f.visible = false; }, {"visible"}},
        {"opacity", [](Fields& f) { f.alpha = 0; }, {"opacity"}},
        {"colour", [](Fields& f) { f.color = CsbColor(255, 255, 254, 255); }, {"color"}},
        {"colour alpha only", [](Fields& f) { f.color = CsbColor(0, 255, 255, 255); }, {}},
        {"everything",
         [](Fields& f) {
             f.scale = CsbVec2(2, 2);
             f.rotationSkew = CsbVec2(1, 1);
             f.anchorPoint = CsbVec2(0, 0);
             f.zOrder = 1;
             f.visible = false;
             f.alpha = 1;
             f.color = CsbColor(1, 2, 3, 4);
         },
         {"scaleX", "scaleY", "skewX", "skewY", "anchor", "zOrder", "visible", "opacity", "color"}},
    };
    // Each case builds a fresh node, so calls from earlier cases cannot carry over.
    for (const Case& c : cases) {
        Fields fields;
        c.change(fields);
        RecordingNode* node = RecordingNode::create();
        // Initialisation may run recorded setters too; clearing leaves only the reader's calls.
        node->calls.clear();
        NodeReader::getInstance()->setPropsWithFlatBuffers(node, verifiedOptions(sceneOf(fields)));
        std::vector<std::string> expected;
        // Filtering order keeps the expected calls in the reader's sequence, so the comparison
        // checks order as well as membership. For example, "scale x" gives name, position, scaleX,
        // size, tag, cascade.
        for (const std::string& call : order) {
            if (std::count(always.begin(), always.end(), call) || std::count(c.extra.begin(), c.extra.end(), call)) {
                expected.push_back(call);
            }
        }
        EXPECT_EQ(node->calls, expected) << c.name;
    }
}

TEST_F(NodeReaderTest, FieldsLeftOutReadAsTheirDefaults)
{
    // The builder leaves out scalars equal to their defaults; forcing them in
    // must not change the outcome, nor must leaving out every field.
    Fields fields;
    fields.name = "same";
    const std::vector<uint8_t> lean = sceneOf(fields);
    const std::vector<uint8_t> full = sceneOf(fields, true);
    // Forcing defaults adds the scalars to the buffer, so the full scene is strictly larger.
    EXPECT_LT(lean.size(), full.size());

    flatbuffers::FlatBufferBuilder builder;
    // A table with no fields at all, name included.
    const std::vector<uint8_t> empty = finishScene(builder, "Node", tableOffset(CsbNodeOptionsBuilder(builder).Finish()));

    for (const auto* scene : {&lean, &full, &empty}) {
        RecordingNode* node = RecordingNode::create();
        node->calls.clear();
        NodeReader::getInstance()->setPropsWithFlatBuffers(node, verifiedOptions(*scene));
        // Only the unconditional setters run for all three buffers, so an absent scalar reads as
        // the same default the builder would have written.
        EXPECT_EQ(node->calls, (std::vector<std::string>{"name", "position", "size", "tag", "cascade"}));
        // The empty table has no name, yet the name setter still runs, with an empty string.
        EXPECT_EQ(node->getName(), scene == &empty ? "" : "same");
        EXPECT_EQ(node->getColor(), Color3B::WHITE);
        EXPECT_EQ(node->getOpacity(), 255);
        EXPECT_TRUE(node->isVisible());
        ASSERT_NE(dataOf(node), nullptr);
        EXPECT_EQ(dataOf(node)->getActionTag(), 0);
        EXPECT_EQ(dataOf(node)->getCustomClassName(), "");
    }

    // A missing table reads like an empty one.
    e2d::Node* node = NodeReader::getInstance()->createNodeWithFlatBuffers(nullptr);
    ASSERT_NE(node, nullptr);
    // Even without a table, the node gets its editor data object.
    EXPECT_NE(dataOf(node), nullptr);
}

TEST_F(NodeReaderTest, AColourWithoutAlphaLeavesTheNodeOpaque)
{
    Fields fields;
    // The first component, alpha, is 0, yet opacity stays 255 because the colour's alpha is not
    // applied to the node.
    fields.color = CsbColor(0, 40, 50, 60);
    e2d::Node* node = NodeReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(sceneOf(fields)));
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getDisplayedOpacity(), 255);
    EXPECT_EQ(node->getColor(), Color3B(40, 50, 60));
}

TEST_F(NodeReaderTest, EditorDataIsKeptInOneUserObject)
{
    Fields first;
    first.actionTag = 7;
    first.customClassName = "Enemy";
    Fields second;
    second.actionTag = 9;

    e2d::Node* node = e2d::Node::create();
    // A plain e2d::Node starts with no user object, so the first apply creates the CSNodeData.
    NodeReader::getInstance()->setPropsWithFlatBuffers(node, verifiedOptions(sceneOf(first)));
    CSNodeData* data = dataOf(node);
    ASSERT_NE(data, nullptr);
    // The retain keeps the node alive through the pool clear, which drains the autoreleases made
    // so far. A count of 1 left on data then means nothing but the node holds it.
    node->retain();
    e2d::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(data->getReferenceCount(), 1u) << "the node holds the only lasting reference";
    // Hands the extra reference back to the pool so that TearDown releases the node.
    node->autorelease();
    // second has an empty custom class name, so only the action tag changes on the reused object.
    NodeReader::getInstance()->setPropsWithFlatBuffers(node, verifiedOptions(sceneOf(second)));
    EXPECT_EQ(dataOf(node), data) << "reused";
    EXPECT_EQ(data->getActionTag(), 9);
    EXPECT_EQ(data->getCustomClassName(), "Enemy") << "an empty name keeps the first";

    // A user object of another kind is replaced, not taken for editor data.
    e2d::Node* other = e2d::Node::create();
    // With a Node as user object, dataOf gives nullptr, and the reader must put its own CSNodeData
    // in that place.
    other->setUserObject(e2d::Node::create());
    NodeReader::getInstance()->setPropsWithFlatBuffers(other, verifiedOptions(sceneOf(first)));
    ASSERT_NE(dataOf(other), nullptr);
    EXPECT_EQ(dataOf(other)->getActionTag(), 7);
    EXPECT_EQ(dataOf(other)->getCustomClassName(), "Enemy");
}

TEST_F(NodeReaderTest, ElementsAfterTheChildrenElementAreNotRead)
{
    // Size comes after the empty Children element, so it is skipped and the content size stays
    // zero, while Position, which comes before, is read.
    const std::vector<uint8_t> scene = sceneFromXml(NodeReader::getInstance(), "Node",
                                                    R"(<N Name="a"><Position X="1" Y="2" /><Children />
                                                       <Size X="30" Y="40" /></N>)");
    e2d::Node* node = NodeReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(scene));
    EXPECT_EQ(node->getPosition(), Vec2(1, 2));
    EXPECT_EQ(node->getContentSize(), Size::ZERO);
}

TEST_F(NodeReaderTest, AttributesAnElementLeavesOutKeepTheirDefaults)
{
    // The ScaleY, G and B attributes are left out and take 1 and 255, not zero.
    const std::vector<uint8_t> scene = sceneFromXml(NodeReader::getInstance(), "Node",
                                                    R"(<N><Scale ScaleX="2" /><CColor R="7" /></N>)");
    e2d::Node* node = NodeReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(scene));
    EXPECT_FLOAT_EQ(node->getScaleX(), 2);
    EXPECT_FLOAT_EQ(node->getScaleY(), 1);
    EXPECT_EQ(node->getColor(), Color3B(7, 255, 255));
}

TEST_F(NodeReaderTest, BooleanAttributesAreTrueOnlyWhenTheyReadTrue)
{
    struct Case {
        const char* value;
        bool flipX;
    };
    // Only the exact text "True" counts; lower case, upper case and "1" all read as false.
    for (const Case& c : {Case{"True", true}, Case{"true", false}, Case{"1", false}, Case{"TRUE", false}}) {
        const std::string xml = std::string(R"(<N FlipX=")") + c.value + R"(" />)";
        const std::vector<uint8_t> scene = sceneFromXml(NodeReader::getInstance(), "Node", xml);
        const auto* options = verifiedOptionsAs<CsbNodeOptions>(scene);
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->flipX(), c.flipX) << c.value;
    }
}

TEST_F(NodeReaderTest, TheNodeFlagsPackOneBytePerBoolean)
{
    // Each boolean takes its own byte, lowest byte first: the first argument sets bit 0, the
    // fourth sets bit 24.
    EXPECT_EQ(csbNodeFlags(false, false, false, false), 0u);
    EXPECT_EQ(csbNodeFlags(true, false, false, false), 0x00000001u);
    EXPECT_EQ(csbNodeFlags(false, true, false, false), 0x00000100u);
    EXPECT_EQ(csbNodeFlags(false, false, true, false), 0x00010000u);
    EXPECT_EQ(csbNodeFlags(false, false, false, true), 0x01000000u);

    flatbuffers::FlatBufferBuilder builder;
    const CsbVec2 zero(0, 0);
    const CsbColor white(255, 255, 255, 255);
    const CsbSize size(0, 0);
    // The flags word 0x01010000 sets bytes 2 and 3, which the accessors read as ignoreSize and
    // touchEnabled, while bytes 0 and 1 (flipX, flipY) stay clear.
    auto options = createCsbNodeOptions(builder, 0, 0, &zero, 0, true, 255, 0, &zero, &zero, &zero, &white, &size,
                                        0x01010000u, 0, 0, 0, 0, 0);
    const std::vector<uint8_t> scene = finishScene(builder, "Node", tableOffset(options));
    const auto* read = verifiedOptionsAs<CsbNodeOptions>(scene);
    EXPECT_FALSE(read->flipX());
    EXPECT_FALSE(read->flipY());
    EXPECT_TRUE(read->ignoreSize());
    EXPECT_TRUE(read->touchEnabled());
}

TEST_F(NodeReaderTest, LayoutAttributesConvertIntoTheLayoutComponent)
{
    const char* xml = R"(<N PositionPercentXEnable="True" PercentHeightEnable="True" StretchWidthEnable="True"
            HorizontalEdge="RightEdge" VerticalEdge="BothEdge" LeftMargin="1.5" RightMargin="2" TopMargin="3"
            BottomMargin="-4"><PrePosition X="0.25" Y="0.5" /><PreSize X="0.75" Y="1" /></N>)";
    // PrePosition and PreSize are stored even where the matching enable attribute is absent, as
    // percentWidth 0.75 shows with width percentages turned off.
    const std::vector<uint8_t> scene = sceneFromXml(NodeReader::getInstance(), "Node", xml);
    const auto* options = verifiedOptionsAs<CsbNodeOptions>(scene);
    ASSERT_NE(options, nullptr);
    ASSERT_NE(options->layoutComponent(), nullptr);
    const LayoutComponentValues layout = LayoutComponentValues::read(*options->layoutComponent());
    EXPECT_TRUE(layout.positionPercentXEnabled);
    EXPECT_FALSE(layout.positionPercentYEnabled);
    EXPECT_FLOAT_EQ(layout.positionPercentX, 0.25f);
    EXPECT_FLOAT_EQ(layout.positionPercentY, 0.5f);
    EXPECT_FALSE(layout.percentWidthEnabled);
    EXPECT_TRUE(layout.percentHeightEnabled);
    EXPECT_FLOAT_EQ(layout.percentWidth, 0.75f);
    EXPECT_FLOAT_EQ(layout.percentHeight, 1);
    EXPECT_TRUE(layout.stretchWidthEnabled);
    EXPECT_FALSE(layout.stretchHeightEnabled);
    EXPECT_EQ(layout.horizontalEdge, 2);
    EXPECT_EQ(layout.verticalEdge, 3);
    EXPECT_FLOAT_EQ(layout.leftMargin, 1.5f);
    EXPECT_FLOAT_EQ(layout.rightMargin, 2);
    EXPECT_FLOAT_EQ(layout.topMargin, 3);
    EXPECT_FLOAT_EQ(layout.bottomMargin, -4);

    struct Edge {
        const char* text;
        int horizontal;
        int vertical;
    };
    // Horizontal codes are Left 1, Right 2, Both 3, and vertical codes are Bottom 1, Top 2, Both
    // 3. An edge of the other axis, an empty text or different letter case gives 0.
    const Edge edges[] = {{"LeftEdge", 1, 0}, {"RightEdge", 2, 0}, {"TopEdge", 0, 2}, {"BottomEdge", 0, 1},
                          {"BothEdge", 3, 3}, {"", 0, 0},          {"bothedge", 0, 0}};
    for (const Edge& e : edges) {
        EXPECT_EQ(horizontalEdgeCode(e.text), e.horizontal) << e.text;
        EXPECT_EQ(verticalEdgeCode(e.text), e.vertical) << e.text;
    }
}


// A layout component's state, as its getters answer it, in the reader's
// terms (edge codes as numbers).
LayoutComponentValues stateOf(const LayoutComponent& c)
{
    // The braces fill LayoutComponentValues in member order, so this list must follow that order.
    // Edges are cast to int so they compare with the reader's codes.
    return {c.isPositionPercentXEnabled(), c.isPositionPercentYEnabled(), c.getPositionPercentX(),
            c.getPositionPercentY(),       c.isPercentWidthEnabled(),     c.isPercentHeightEnabled(),
            c.getPercentWidth(),           c.getPercentHeight(),          c.isStretchWidthEnabled(),
            c.isStretchHeightEnabled(),    static_cast<int>(c.getHorizontalEdge()),
            static_cast<int>(c.getVerticalEdge()), c.getLeftMargin(), c.getRightMargin(), c.getTopMargin(),
            c.getBottomMargin()};
}

// The values as one comparable line.
std::string describe(const LayoutComponentValues& v)
{
    // Booleans print as 0 or 1. Comparing the lines compares all sixteen values at once, and a
    // failure shows both states in full.
    std::ostringstream out;
    out << "percent position " << v.positionPercentXEnabled << v.positionPercentYEnabled << " "
        << v.positionPercentX << "," << v.positionPercentY << "; percent size " << v.percentWidthEnabled
        << v.percentHeightEnabled << " " << v.percentWidth << "," << v.percentHeight << "; stretch "
        << v.stretchWidthEnabled << v.stretchHeightEnabled << "; edges " << v.horizontalEdge << v.verticalEdge
        << "; margins " << v.leftMargin << "," << v.rightMargin << "," << v.topMargin << "," << v.bottomMargin;
    return out.str();
}

LayoutComponent* layoutOf(e2d::Node* node)
{
    // dynamic_cast gives nullptr when the node has no component under that name or has one of
    // another type.
    return dynamic_cast<LayoutComponent*>(node->getComponent(LayoutComponent::COMPONENT_NAME));
}

TEST_F(NodeReaderTest, TheLayoutIsSetOnTheNodesLayoutComponent)
{
    // The reader's "BothEdge" maps to the component's Center on each axis.
    constexpr int left = static_cast<int>(LayoutComponent::HorizontalEdge::Left);
    constexpr int right = static_cast<int>(LayoutComponent::HorizontalEdge::Right);
    constexpr int bothH = static_cast<int>(LayoutComponent::HorizontalEdge::Center);
    constexpr int bottom = static_cast<int>(LayoutComponent::VerticalEdge::Bottom);
    constexpr int top = static_cast<int>(LayoutComponent::VerticalEdge::Top);
    constexpr int bothV = static_cast<int>(LayoutComponent::VerticalEdge::Center);
    struct Case {
        const char* name;
        const char* xml;
        std::function<void(LayoutComponentValues&)> expect; // changes from a new component's state
    };
    // In "unknown edges", each edge names the other axis, so each code is 0 and nothing changes
    // from a new component.
    const Case cases[] = {
        {"nothing asked", R"(<N />)", [](LayoutComponentValues&) {}},
        {"percent position",
         R"(<N PositionPercentXEnable="True" PositionPercentYEnable="True"><PrePosition X="0.25" Y="0.75" /></N>)",
         [](LayoutComponentValues& s) {
             s.positionPercentXEnabled = s.positionPercentYEnabled = true;
             s.positionPercentX = 0.25f;
             s.positionPercentY = 0.75f;
         }},
        {"an edge, set after the percentage, turns it off",
         R"(<N PositionPercentXEnable="True" PositionPercentYEnable="True" HorizontalEdge="RightEdge" />)",
         [](LayoutComponentValues& s) {
             // The X percent position is absent here because setting the horizontal edge
             // afterwards turned it off, while Y stays on.
             s.positionPercentYEnabled = true;
             s.horizontalEdge = right;
         }},
        {"left and top edges with margins",
         R"(<N HorizontalEdge="LeftEdge" VerticalEdge="TopEdge" LeftMargin="1.5" RightMargin="2" TopMargin="3"
               BottomMargin="-4" />)",
         [](LayoutComponentValues& s) {
             s.horizontalEdge = left;
             s.verticalEdge = top;
             s.leftMargin = 1.5f;
             s.rightMargin = 2;
             s.topMargin = 3;
             s.bottomMargin = -4;
         }},
        {"both edges", R"(<N HorizontalEdge="BothEdge" VerticalEdge="BothEdge" />)",
         [](LayoutComponentValues& s) {
             s.horizontalEdge = bothH;
             s.verticalEdge = bothV;
         }},
        {"bottom edge", R"(<N VerticalEdge="BottomEdge" />)", [](LayoutComponentValues& s) { s.verticalEdge = bottom; }},
        {"unknown edges", R"(<N HorizontalEdge="TopEdge" VerticalEdge="LeftEdge" />)", [](LayoutComponentValues&) {}},
        {"percent size",
         R"(<N PercentWidthEnable="True" PercentHeightEnable="True"><PreSize X="0.5" Y="0.125" /></N>)",
         [](LayoutComponentValues& s) {
             s.percentWidthEnabled = s.percentHeightEnabled = true;
             s.percentWidth = 0.5f;
             s.percentHeight = 0.125f;
         }},
        {"stretching, set after the percentage, wins",
         R"(<N PercentWidthEnable="True" PercentHeightEnable="True" StretchWidthEnable="True" />)",
         [](LayoutComponentValues& s) {
             // The percent width is turned off by the stretch set after it; the percent height,
             // with nothing stretching it, stays on.
             s.percentHeightEnabled = true;
             s.stretchWidthEnabled = true;
         }},
        {"stretch height", R"(<N StretchHeightEnable="True" />)", [](LayoutComponentValues& s) { s.stretchHeightEnabled = true; }},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> scene = sceneFromXml(NodeReader::getInstance(), "Node", c.xml);
        e2d::Node* node = NodeReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(scene));
        ASSERT_NE(node, nullptr) << c.name;
        LayoutComponent* layout = layoutOf(node);
        ASSERT_NE(layout, nullptr) << c.name;
        // Starts from LayoutComponentValues' defaults, which the test takes to match a new
        // component's state, then applies the case's changes.
        LayoutComponentValues expected;
        c.expect(expected);
        EXPECT_EQ(describe(stateOf(*layout)), describe(expected)) << c.name;

        // Applied again, the options reuse the component.
        NodeReader::getInstance()->setPropsWithFlatBuffers(node, verifiedOptions(scene));
        EXPECT_EQ(layoutOf(node), layout) << c.name;
        EXPECT_EQ(describe(stateOf(*layout)), describe(expected)) << c.name;
    }

    // Options without a layout give the node no component.
    e2d::Node* plain = NodeReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(sceneOf(Fields())));
    EXPECT_EQ(layoutOf(plain), nullptr);
    EXPECT_EQ(plain->getComponent(LayoutComponent::COMPONENT_NAME), nullptr);
}

TEST_F(NodeReaderTest, ALayoutAppliedUnderAParentPlacesAndSizesTheNode)
{
    e2d::Node* parent = e2d::Node::create();
    parent->setContentSize(Size(200, 100));
    e2d::Node* node = e2d::Node::create();
    parent->addChild(node);
    // Position and Size are given but are overridden by the percentages. 0.25 of 200 and 0.5 of
    // 100 place the node at (50, 50); 0.5 of 200 and 0.1 of 100 size it 100 by 10. Anchor 0, 0
    // puts its corner on that point.
    const std::vector<uint8_t> scene = sceneFromXml(
        NodeReader::getInstance(), "Node",
        R"(<N PositionPercentXEnable="True" PositionPercentYEnable="True" PercentWidthEnable="True"
              PercentHeightEnable="True"><Position X="1" Y="1" /><Size X="5" Y="5" /><AnchorPoint ScaleX="0" ScaleY="0" />
              <PrePosition X="0.25" Y="0.5" /><PreSize X="0.5" Y="0.1" /></N>)");
    NodeReader::getInstance()->setPropsWithFlatBuffers(node, verifiedOptions(scene));
    EXPECT_EQ(node->getPosition(), Vec2(50, 50));
    EXPECT_EQ(node->getContentSize(), Size(100, 10));
    ASSERT_NE(layoutOf(node), nullptr);

    // The parent's new size carries over through the component.
    parent->setContentSize(Size(400, 200));
    // refreshLayout recomputes from the new 400 by 200: the position becomes (100, 100) and the
    // size 200 by 20.
    layoutOf(node)->refreshLayout();
    EXPECT_EQ(node->getPosition(), Vec2(100, 100));
    EXPECT_EQ(node->getContentSize(), Size(200, 20));
}

} // namespace
} // namespace editor::test
