// Layout managers: vertical and horizontal stacking with gravity and
// margins, the 21 relative placements, the sweeps that place siblings
// first, and when a layout arranges its children.

#include "engine/widgets/Layout.h"
#include "engine/widgets/LayoutParameter.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

using ui::Layout;
using ui::LinearLayoutParameter;
using ui::Margin;
using ui::RelativeLayoutParameter;
using ui::Widget;
using Gravity = LinearLayoutParameter::LinearGravity;
using Align = RelativeLayoutParameter::RelativeAlign;

// Builds a bare widget of a fixed content size. The anchor defaults to the bottom-left corner, so
// unless a case says otherwise an expected position is the child's lower-left corner.
Widget* box(float width, float height, const Vec2& anchor = Vec2::ZERO)
{
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(width, height));
    widget->setAnchorPoint(anchor);
    return widget;
}

// Children added after this get the layout parameter for this type, which linearOf and relativeOf
// rely on finding.
Layout* container(Layout::Type type, float width, float height)
{
    Layout* layout = Layout::create();
    layout->setLayoutType(type);
    layout->setContentSize(Size(width, height));
    return layout;
}

// Null when the widget has no parameter or one of another kind; the callers here dereference it at
// once.
LinearLayoutParameter* linearOf(Widget* widget)
{
    return dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter());
}

RelativeLayoutParameter* relativeOf(Widget* widget)
{
    return dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
}

std::string at(const Vec2& p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// One child of a linear layout and where it must land.
struct LinearChild {
    Size size;
    Vec2 anchor;
    Gravity gravity;
    Margin margin;
    // Where the anchor point must land, in the container's coordinates.
    Vec2 expected;
};
struct LinearCase {
    const char* name;
    std::vector<LinearChild> children;
};

// Lays each case's children out in a 200 x 100 layout of `type`.
void expectLinearPlacements(Layout::Type type, const std::vector<LinearCase>& cases)
{
    for (const LinearCase& c : cases) {
        // A fresh layout per case, so no children carry over between cases.
        Layout* layout = container(type, 200, 100);
        std::vector<Widget*> widgets;
        for (const LinearChild& child : c.children) {
            Widget* widget = box(child.size.width, child.size.height, child.anchor);
            layout->addChild(widget);
            // Gravity and margin are set only after addChild: box gives no parameter, so the
            // linear one exists once the layout has supplied it.
            linearOf(widget)->setGravity(child.gravity);
            linearOf(widget)->setMargin(child.margin);
            widgets.push_back(widget);
        }
        // Arranges now instead of waiting for a frame.
        layout->forceDoLayout();
        for (size_t i = 0; i < widgets.size(); ++i) {
            EXPECT_TRUE(widgets[i]->getPosition().equals(c.children[i].expected))
                << c.name << ", child " << i << " at " << at(widgets[i]->getPosition());
        }
    }
}

using LayoutManagerTest = WidgetStage;

// The running edge starts at the container's top; each child's top sits on it, and it then drops
// by the child's height plus top and bottom margins. Gravity only picks the horizontal spot.
// Heights 10, 20, 30 in 100 give tops 100, 90, 70, so lower-left corners at 90, 70, 40.
TEST_F(LayoutManagerTest, VerticalStacksFromTheTop)
{
    // Gravity case: anchor (0.5, 0.5) centred gives x 80 + 20 = 100, y 90 + 5 = 95; RIGHT with
    // anchor y 1 gives (200 - 40, 70 + 20); BOTTOM acts as none. Margins case: (5, 100 - 2 - 10 =
    // 88), the edge then drops by 3 to 85, and the right child lands at 160 + 5 = 165, 85 - 4 - 10
    // = 71.
    expectLinearPlacements(Layout::Type::VERTICAL, {
        {"heights 10, 20, 30",
         {{Size(40, 10), Vec2::ZERO, Gravity::NONE, Margin(), Vec2(0, 90)},
          {Size(40, 20), Vec2::ZERO, Gravity::NONE, Margin(), Vec2(0, 70)},
          {Size(40, 30), Vec2::ZERO, Gravity::NONE, Margin(), Vec2(0, 40)}}},
        {"gravity and anchors",
         {{Size(40, 10), Vec2(0.5f, 0.5f), Gravity::CENTER_HORIZONTAL, Margin(), Vec2(100, 95)},
          {Size(40, 20), Vec2(0, 1), Gravity::RIGHT, Margin(), Vec2(160, 90)},
          {Size(40, 20), Vec2(1, 0), Gravity::LEFT, Margin(), Vec2(40, 50)},
          {Size(40, 10), Vec2::ZERO, Gravity::BOTTOM, Margin(), Vec2(0, 40)}}},
        {"margins",
         {{Size(40, 10), Vec2::ZERO, Gravity::NONE, Margin(5, 2, 7, 3), Vec2(5, 88)},
          // Whatever the gravity, the left margin moves the child right.
          {Size(40, 10), Vec2::ZERO, Gravity::RIGHT, Margin(5, 4, 7, 0), Vec2(165, 71)}}},
    });
}

// Across, the edge starts at the left and grows by width plus left and right margins: 5 + 30 + 5 =
// 40 puts the second child at 45, and 45 + 20 + 5 = 70 puts the third at 75.
TEST_F(LayoutManagerTest, HorizontalRunsFromTheLeft)
{
    // CENTER_VERTICAL centres a 20-high child at 40 + 10 = 50; BOTTOM with anchor y 1 gives 0 + 20
    // = 20; RIGHT acts as none, so the last hangs from the top at 100 - 3 - 20 = 77.
    expectLinearPlacements(Layout::Type::HORIZONTAL, {
        {"margins 5 and 5: each child 10 after the previous one",
         {{Size(30, 10), Vec2::ZERO, Gravity::NONE, Margin(5, 0, 5, 0), Vec2(5, 90)},
          {Size(20, 10), Vec2::ZERO, Gravity::NONE, Margin(5, 0, 5, 0), Vec2(45, 90)},
          {Size(10, 10), Vec2::ZERO, Gravity::NONE, Margin(5, 0, 5, 0), Vec2(75, 90)}}},
        {"gravity and anchors",
         {{Size(30, 20), Vec2(0.5f, 0.5f), Gravity::CENTER_VERTICAL, Margin(), Vec2(15, 50)},
          {Size(20, 20), Vec2(0, 1), Gravity::BOTTOM, Margin(), Vec2(30, 20)},
          {Size(20, 20), Vec2::ZERO, Gravity::RIGHT, Margin(0, 3, 0, 0), Vec2(50, 77)}}},
    });
}

TEST_F(LayoutManagerTest, LinearManagersSkipChildrenWithoutALinearParameter)
{
    // The plain node has no parameter and other gets a relative one, so both keep their hand-set
    // spots and the edge stays where the first child left it.
    for (Layout::Type type : {Layout::Type::VERTICAL, Layout::Type::HORIZONTAL}) {
        Layout* layout = container(type, 200, 100);
        Widget* first = box(20, 10);
        Node* plain = Node::create();
        plain->setPosition(Vec2(7, 7));
        Widget* other = box(20, 10);
        Widget* last = box(20, 10);
        layout->addChild(first);
        layout->addChild(plain);
        layout->addChild(other);
        layout->addChild(last);
        other->setLayoutParameter(RelativeLayoutParameter::create());
        other->setPosition(Vec2(9, 9));
        layout->forceDoLayout();
        EXPECT_TRUE(plain->getPosition().equals(Vec2(7, 7)));
        EXPECT_TRUE(other->getPosition().equals(Vec2(9, 9)));
        const Vec2 expected = type == Layout::Type::VERTICAL ? Vec2(0, 80) : Vec2(20, 90);
        EXPECT_TRUE(last->getPosition().equals(expected)) << "the running edge is not moved by skipped children";
    }
}

TEST_F(LayoutManagerTest, RelativePlacementsAgainstTheContainerAndASibling)
{
    // Container 200 x 100; sibling A (40 x 20) centred in it: left 80, right
    // 120, bottom 40, top 60. The placed widget: 20 x 10, anchor (0.25,
    // 0.5), margins left 1, top 2, right 3, bottom 4.
    struct Case {
        int align;
        Vec2 expected;
    };
    // The widget's anchor sits 5 right and 5 up from its corner. Value 3: (200 - 3 - 20 + 5, 100 -
    // 2 - 10 + 5) = (182, 93). Value 10: (80 + 1 + 5, 60 + 4 + 5) = (86, 69). Value 13: (80 - 3 -
    // 20 + 5, 60 - 2 - 10 + 5) = (62, 53). Centring ignores that axis's margins: (200 - 20) / 2 +
    // 5 = 95. Value 22 expects exactly (0, 0).
    const Case cases[] = {
        {0, Vec2(6, 93)},    {1, Vec2(6, 93)},    {2, Vec2(95, 93)},   {3, Vec2(182, 93)},  {4, Vec2(6, 50)},
        {5, Vec2(95, 50)},   {6, Vec2(182, 50)},  {7, Vec2(6, 9)},     {8, Vec2(95, 9)},    {9, Vec2(182, 9)},
        {10, Vec2(86, 69)},  {11, Vec2(95, 69)},  {12, Vec2(102, 69)}, {13, Vec2(62, 53)},  {14, Vec2(62, 50)},
        {15, Vec2(62, 49)},  {16, Vec2(126, 53)}, {17, Vec2(126, 50)}, {18, Vec2(126, 49)}, {19, Vec2(86, 33)},
        {20, Vec2(95, 33)},  {21, Vec2(102, 33)}, {22, Vec2(0, 0)},
    };
    for (const Case& c : cases) {
        // Both child orders run, so a widget whose sibling comes later must still be placed.
        for (bool siblingFirst : {true, false}) {
            Layout* layout = container(Layout::Type::RELATIVE, 200, 100);
            Widget* sibling = box(40, 20, Vec2(0.5f, 0.5f));
            Widget* widget = box(20, 10, Vec2(0.25f, 0.5f));
            // The widget may come first: it is then placed in the second sweep.
            layout->addChild(siblingFirst ? sibling : widget);
            layout->addChild(siblingFirst ? widget : sibling);
            relativeOf(sibling)->setAlign(Align::CENTER_IN_PARENT);
            relativeOf(sibling)->setRelativeName("A");
            relativeOf(widget)->setAlign(static_cast<Align>(c.align));
            relativeOf(widget)->setRelativeToWidgetName("A");
            relativeOf(widget)->setMargin(Margin(1, 2, 3, 4));
            // A start far away shows that each expected spot, (0, 0) included, is written by the
            // layout.
            widget->setPosition(Vec2(-50, -50));
            layout->forceDoLayout();
            ASSERT_TRUE(sibling->getPosition().equals(Vec2(100, 50)));
            EXPECT_TRUE(widget->getPosition().equals(c.expected))
                << "align " << c.align << (siblingFirst ? "" : ", widget first") << ": at "
                << at(widget->getPosition());
            EXPECT_TRUE(relativeOf(widget)->isPut());
        }
    }
}

TEST_F(LayoutManagerTest, RelativeNamesThatLeadNowhere)
{
    // An unknown target name falls back to the container: (0, 0) moved by left margin 1 and bottom
    // margin 4. A widget naming itself, a pair naming each other, and a child with a linear
    // parameter are never placed.
    Layout* layout = container(Layout::Type::RELATIVE, 200, 100);
    Widget* unknown = box(20, 10);
    Widget* self = box(20, 10);
    Widget* cycleA = box(20, 10);
    Widget* cycleB = box(20, 10);
    Widget* noParameter = box(20, 10);
    for (Widget* widget : {unknown, self, cycleA, cycleB, noParameter}) {
        layout->addChild(widget);
        widget->setPosition(Vec2(-5, -5));
    }
    relativeOf(unknown)->setAlign(Align::LOCATION_ABOVE_LEFTALIGN);
    relativeOf(unknown)->setRelativeToWidgetName("nobody");
    relativeOf(unknown)->setMargin(Margin(1, 2, 3, 4));
    relativeOf(self)->setRelativeName("self");
    relativeOf(self)->setRelativeToWidgetName("self");
    relativeOf(self)->setAlign(Align::LOCATION_BELOW_CENTER);
    relativeOf(cycleA)->setRelativeName("a");
    relativeOf(cycleA)->setRelativeToWidgetName("b");
    relativeOf(cycleA)->setAlign(Align::LOCATION_RIGHT_OF_CENTER);
    relativeOf(cycleB)->setRelativeName("b");
    relativeOf(cycleB)->setRelativeToWidgetName("a");
    relativeOf(cycleB)->setAlign(Align::LOCATION_LEFT_OF_CENTER);
    noParameter->setLayoutParameter(LinearLayoutParameter::create());

    layout->forceDoLayout();
    EXPECT_TRUE(unknown->getPosition().equals(Vec2(1, 4))) << "(0, 0) plus its margins: " << at(unknown->getPosition());
    EXPECT_TRUE(self->getPosition().equals(Vec2(-5, -5))) << "depends on itself";
    EXPECT_TRUE(cycleA->getPosition().equals(Vec2(-5, -5))) << "a cycle";
    EXPECT_TRUE(cycleB->getPosition().equals(Vec2(-5, -5))) << "a cycle";
    EXPECT_TRUE(noParameter->getPosition().equals(Vec2(-5, -5))) << "another kind of parameter";
}

TEST_F(LayoutManagerTest, AChainOfSiblingsInReverseOrder)
{
    // Each widget stands right of the next one in child order.
    Layout* layout = container(Layout::Type::RELATIVE, 200, 100);
    std::vector<Widget*> chain;
    for (int i = 0; i < 4; ++i) {
        chain.push_back(box(20, 10));
        layout->addChild(chain.back());
    }
    // w0 to w2 each point at the next child, so each target comes later in child order; only w3 is
    // placed against the container.
    for (int i = 0; i < 4; ++i) {
        RelativeLayoutParameter* parameter = relativeOf(chain[i]);
        parameter->setRelativeName("w" + std::to_string(i));
        if (i < 3) {
            parameter->setRelativeToWidgetName("w" + std::to_string(i + 1));
            parameter->setAlign(Align::LOCATION_RIGHT_OF_TOPALIGN);
        } else {
            parameter->setAlign(Align::PARENT_TOP_LEFT);
        }
    }
    layout->forceDoLayout();
    for (int i = 0; i < 4; ++i) {
        // w3 sits at (0, 90) and each earlier one is 20 further right, so w0 lands at 60.
        EXPECT_TRUE(chain[i]->getPosition().equals(Vec2(20.0f * static_cast<float>(3 - i), 90))) << "w" << i;
    }
}

TEST_F(LayoutManagerTest, ChildrenGetParametersOfTheLayoutsKindAndAreArrangedWhenDirty)
{
    Layout* layout = container(Layout::Type::ABSOLUTE, 200, 100);
    Widget* widget = box(20, 10);
    widget->setPosition(Vec2(33, 44));
    layout->addChild(widget);
    // Switching the type below swaps in the matching kind of parameter on an existing child.
    EXPECT_EQ(widget->getLayoutParameter(), nullptr) << "absolute layouts supply none";

    layout->setLayoutType(Layout::Type::VERTICAL);
    ASSERT_NE(linearOf(widget), nullptr);
    layout->setLayoutType(Layout::Type::RELATIVE);
    ASSERT_NE(relativeOf(widget), nullptr);
    layout->setLayoutType(Layout::Type::HORIZONTAL);
    EXPECT_NE(linearOf(widget), nullptr);

    // Arranged once before drawing, then only when something changed.
    scene->addChild(layout);
    // The first tick in the scene arranges the layout: 100 - 10 = 90.
    tick();
    EXPECT_TRUE(widget->getPosition().equals(Vec2(0, 90)));
    widget->setPosition(Vec2(33, 44));
    tick();
    EXPECT_TRUE(widget->getPosition().equals(Vec2(33, 44))) << "not dirty";
    layout->addChild(box(5, 5));
    tick();
    EXPECT_TRUE(widget->getPosition().equals(Vec2(0, 90))) << "a new child";
    widget->setPosition(Vec2(33, 44));
    layout->removeChild(layout->getChildren().back());
    tick();
    EXPECT_TRUE(widget->getPosition().equals(Vec2(0, 90))) << "a removed child";
    widget->setPosition(Vec2(33, 44));
    // The top drops to 50, so the child lands at 50 - 10 = 40.
    layout->setContentSize(Size(200, 50));
    tick();
    EXPECT_TRUE(widget->getPosition().equals(Vec2(0, 40))) << "a new size";

    // With the extra box removed, only the one widget is left to arrange.
    EXPECT_EQ(layout->getLayoutElements().size(), 1);
    EXPECT_TRUE(layout->getLayoutContentSize().equals(Size(200, 50)));
}

} // namespace
} // namespace e2d::test
