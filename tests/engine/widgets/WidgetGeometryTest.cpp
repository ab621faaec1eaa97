// Widget geometry: sizes and positions as fractions of the parent (directly
// and through the layout component), content adaptation, mirroring by the
// sign of the scale, layout parameters and cloning.

#include "engine/core/ObjectFactory.h"
#include "engine/scene/Layer.h"
#include "engine/widgets/Helper.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/LayoutParameter.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using ui::Layout;
using ui::LayoutComponent;
using ui::LayoutParameter;
using ui::LinearLayoutParameter;
using ui::Margin;
using ui::RelativeLayoutParameter;
using ui::Widget;

::testing::AssertionResult near(const Vec2& actual, const Vec2& expected)
{
    // Both axes must land within 1e-3 of the expected point, because percentage maths in float
    // does not give exact values; for example, 0.1f times 100 need not be exactly 10.
    if (std::abs(actual.x - expected.x) < 1e-3f && std::abs(actual.y - expected.y) < 1e-3f) {
        return ::testing::AssertionSuccess();
    }
    // The message gives both points, and any text the caller streams after the check, such as "on
    // entering", is added after it.
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") instead of (" << expected.x
                                         << ", " << expected.y << ")";
}

::testing::AssertionResult near(const Size& actual, const Size& expected)
{
    // A size is compared as a point, with width as x and height as y, so sizes get the same
    // tolerance per axis.
    return near(Vec2(actual.width, actual.height), Vec2(expected.width, expected.height));
}

// A widget of its own size (content adaptation off).
Widget* sizedWidget(const Size& size)
{
    Widget* widget = Widget::create();
    // Adaptation is turned off before the size is set, so the size given here is the one the tests
    // measure from.
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(size);
    return widget;
}

using WidgetGeometryTest = WidgetStage;

TEST_F(WidgetGeometryTest, PercentSizeAndPositionFollowTheParent)
{
    Layout* parent = Layout::create();
    parent->setContentSize(Size(200, 100));
    scene->addChild(parent);

    Widget* child = sizedWidget(Size(10, 10));
    child->setSizeType(Widget::SizeType::PERCENT);
    child->setSizePercent(Vec2(0.5f, 0.25f));
    child->setPositionType(Widget::PositionType::PERCENT);
    child->setPositionPercent(Vec2(0.5f, 0.5f));
    parent->addChild(child);
    // The percentages apply as soon as the child is added: 0.5 × 200 = 100 and 0.25 × 100 = 25 for
    // the size, 0.5 × 200 = 100 and 0.5 × 100 = 50 for the position.
    EXPECT_TRUE(near(child->getContentSize(), Size(100, 25))) << "on entering";
    EXPECT_TRUE(near(child->getPosition(), Vec2(100, 50)));

    // When the parent grows to 400 × 200 the percent child is recomputed to 200 × 50 at (200,
    // 100), and its custom size follows as well.
    parent->setContentSize(Size(400, 200));
    EXPECT_TRUE(near(child->getContentSize(), Size(200, 50))) << "after the parent grew";
    EXPECT_TRUE(near(child->getPosition(), Vec2(200, 100)));
    EXPECT_TRUE(near(child->getCustomSize(), Size(200, 50)));

    // An absolute child records its size and position as fractions.
    Widget* fixed = sizedWidget(Size(100, 50));
    fixed->setPosition(Vec2(100, 20));
    parent->addChild(fixed);
    // The absolute child is measured against the 400 × 200 parent: 100/400 = 0.25 and 50/200 =
    // 0.25 for the size, 100/400 = 0.25 and 20/200 = 0.1 for the position.
    EXPECT_TRUE(near(fixed->getSizePercent(), Vec2(0.25f, 0.25f)));
    EXPECT_TRUE(near(fixed->getPositionPercent(), Vec2(0.25f, 0.1f)));
    fixed->setPosition(Vec2(200, 50));
    // Moving the child updates its fractions at once: 200/400 = 0.5 and 50/200 = 0.25.
    EXPECT_TRUE(near(fixed->getPositionPercent(), Vec2(0.5f, 0.25f)));
    // Shrinking the parent leaves the absolute child as it was, even though (200, 50) now lies
    // outside the 100 × 100 parent.
    parent->setContentSize(Size(100, 100));
    EXPECT_TRUE(near(fixed->getContentSize(), Size(100, 50))) << "absolute sizes stay";
    EXPECT_TRUE(near(fixed->getPosition(), Vec2(200, 50))) << "absolute positions stay";

    // Running percentages follow the parent at once.
    child->setSizePercent(Vec2(1, 1));
    // The parent is now 100 × 100, so 1 × 1 gives 100 × 100, and (0.1, 0.2) gives (10, 20).
    EXPECT_TRUE(near(child->getContentSize(), Size(100, 100)));
    child->setPositionPercent(Vec2(0.1f, 0.2f));
    EXPECT_TRUE(near(child->getPosition(), Vec2(10, 20)));
}

TEST_F(WidgetGeometryTest, AParentWithoutWidthOrHeightGivesZeroFractions)
{
    Layout* parent = Layout::create();
    // The parent has no width but is 100 high.
    parent->setContentSize(Size(0, 100));
    scene->addChild(parent);
    Widget* child = sizedWidget(Size(10, 10));
    parent->addChild(child);

    child->setPosition(Vec2(30, 40));
    // With a zero-width parent, the test expects both position fractions to be zero.
    EXPECT_TRUE(near(child->getPositionPercent(), Vec2::ZERO));
    // Here the x fraction is 10/50 = 0.2, and the y fraction is 0 because the given height is 0.
    child->applyParentSize(Size(50, 0));
    EXPECT_TRUE(near(child->getSizePercent(), Vec2(0.2f, 0)));
}

TEST_F(WidgetGeometryTest, ContentAdaptationAndUnifiedSize)
{
    // The base widget's renderer is itself: ignoring its size keeps the
    // content size, while the custom size records what was asked.
    Widget* widget = Widget::create();
    EXPECT_TRUE(widget->isIgnoreContentAdaptWithSize()) << "init ignores the size";
    // A fresh widget is anchored at its centre.
    EXPECT_TRUE(near(widget->getAnchorPoint(), Vec2(0.5f, 0.5f)));
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(30, 20));
    EXPECT_TRUE(near(widget->getCustomSize(), Size(30, 20)));
    // The anchor in points is the anchor fraction times the custom size: 0.5 × 30 = 15 and 0.5 ×
    // 20 = 10.
    EXPECT_TRUE(near(widget->getAnchorPointInPoints(), Vec2(15, 10)));

    widget->setUnifySizeEnabled(true);
    widget->setContentSize(Size(50, 40));
    // With unified size on, asking to ignore the size changes nothing: the flag stays false and
    // the 50 × 40 size stays.
    widget->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(widget->isIgnoreContentAdaptWithSize()) << "unify bypasses adaptation";
    EXPECT_TRUE(near(widget->getContentSize(), Size(50, 40)));

    Layout* layout = Layout::create();
    // A Layout starts the other way from a plain widget: adaptation is off, it is anchored at its
    // bottom-left corner, and its size is zero.
    EXPECT_FALSE(layout->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(near(layout->getAnchorPoint(), Vec2::ZERO));
    EXPECT_TRUE(near(layout->getContentSize(), Size::ZERO));
}

TEST_F(WidgetGeometryTest, MirroringKeepsTheScaleInItsSign)
{
    Widget* widget = Widget::create();
    widget->setScaleX(2);
    widget->setFlippedX(true);
    EXPECT_FLOAT_EQ(widget->getScaleX(), 2);
    // The public getter gives the magnitude, while Node's own getter shows the stored negative
    // scale.
    EXPECT_FLOAT_EQ(widget->Node::getScaleX(), -2) << "stored mirrored";
    widget->setScale(3);
    // setScale keeps the mirror sign on the flipped axis only: x is stored as −3 and y as +3.
    EXPECT_FLOAT_EQ(widget->Node::getScaleX(), -3);
    EXPECT_FLOAT_EQ(widget->Node::getScaleY(), 3);
    EXPECT_FLOAT_EQ(widget->getScale(), 3);
    widget->setFlippedX(false);
    EXPECT_FLOAT_EQ(widget->Node::getScaleX(), 3);

    widget->setFlippedY(true);
    // Setting separate scales after flipping y stores −5 for y while the getter reports 5.
    widget->setScale(4, 5);
    EXPECT_FLOAT_EQ(widget->getScaleY(), 5);
    EXPECT_FLOAT_EQ(widget->Node::getScaleY(), -5);
    EXPECT_TRUE(widget->isFlippedY());

    // A mirrored widget is hit where it is drawn.
    Widget* touched = sizedWidget(Size(20, 10));
    touched->setAnchorPoint(Vec2::ZERO);
    touched->setPosition(Vec2(50, 50));
    // The box is anchored at its left edge at x = 50 and is 20 wide, so mirroring swings it to 30
    // … 50 instead of 50 … 70.
    touched->setFlippedX(true); // now covers world x 30 … 50
    scene->addChild(touched);
    EXPECT_TRUE(touched->hitTest(Vec2(40, 55)));
    // Point 60 would be inside the box without the mirror; with it, the point misses.
    EXPECT_FALSE(touched->hitTest(Vec2(60, 55)));
}

TEST_F(WidgetGeometryTest, BoundariesAreInTheParentsSpace)
{
    Widget* widget = sizedWidget(Size(40, 20));
    widget->setAnchorPoint(Vec2(0.25f, 0.5f));
    widget->setPosition(Vec2(100, 50));
    // Left = 100 − 0.25 × 40 = 90 and right = 90 + 40 = 130; bottom = 50 − 0.5 × 20 = 40 and top =
    // 40 + 20 = 60.
    EXPECT_FLOAT_EQ(widget->getLeftBoundary(), 90);
    EXPECT_FLOAT_EQ(widget->getRightBoundary(), 130);
    EXPECT_FLOAT_EQ(widget->getBottomBoundary(), 40);
    EXPECT_FLOAT_EQ(widget->getTopBoundary(), 60);
}

TEST_F(WidgetGeometryTest, OneLayoutParameterPerKindAndTheCurrentKind)
{
    Widget* widget = Widget::create();
    EXPECT_EQ(widget->getLayoutParameter(), nullptr);
    widget->setLayoutParameter(nullptr);
    EXPECT_EQ(widget->getLayoutParameter(), nullptr) << "null is ignored";

    LinearLayoutParameter* first = LinearLayoutParameter::create();
    // The extra reference keeps the first parameter alive after the widget replaces it, so its
    // count can still be read.
    first->retain();
    widget->setLayoutParameter(first);
    EXPECT_EQ(first->getReferenceCount(), 3u) << "ours, the pool's and the widget's";
    RelativeLayoutParameter* relative = RelativeLayoutParameter::create();
    // A parameter of a different kind is kept beside the linear one, and it becomes the current
    // one.
    widget->setLayoutParameter(relative);
    EXPECT_EQ(widget->getLayoutParameter(), relative) << "the last kind set is current";
    LinearLayoutParameter* second = LinearLayoutParameter::create();
    // A second linear parameter takes the first one's place, so the first drops back to our
    // reference and the pool's.
    widget->setLayoutParameter(second);
    EXPECT_EQ(widget->getLayoutParameter(), second);
    EXPECT_EQ(first->getReferenceCount(), 2u) << "replaced and released";
    // This gives back the reference taken above.
    first->release();

    // Clones copy their own kind's values only.
    second->setMargin(Margin(1, 2, 3, 4));
    second->setGravity(LinearLayoutParameter::LinearGravity::RIGHT);
    // clone returns a new object of the same kind, so the cast must succeed and the result must
    // differ from the source.
    auto* copy = dynamic_cast<LinearLayoutParameter*>(second->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, second);
    EXPECT_TRUE(copy->getMargin().equals(Margin(1, 2, 3, 4)));
    EXPECT_EQ(copy->getGravity(), LinearLayoutParameter::LinearGravity::RIGHT);

    relative->setAlign(RelativeLayoutParameter::RelativeAlign::LOCATION_BELOW_CENTER);
    relative->setRelativeName("me");
    relative->setRelativeToWidgetName("you");
    relative->setPut(true);
    auto* relativeCopy = dynamic_cast<RelativeLayoutParameter*>(relative->clone());
    ASSERT_NE(relativeCopy, nullptr);
    EXPECT_EQ(relativeCopy->getAlign(), RelativeLayoutParameter::RelativeAlign::LOCATION_BELOW_CENTER);
    EXPECT_EQ(relativeCopy->getRelativeName(), "me");
    EXPECT_EQ(relativeCopy->getRelativeToWidgetName(), "you");
    // The put flag is expected not to be copied by clone.
    EXPECT_FALSE(relativeCopy->isPut());
    // Copying from a relative parameter into a linear one takes only the margin both kinds share;
    // the relative parameter's margin is still zero, and the linear gravity is kept.
    copy->copyProperties(relative);
    EXPECT_TRUE(copy->getMargin().equals(Margin::ZERO)) << "the margin of any kind";
    EXPECT_EQ(copy->getGravity(), LinearLayoutParameter::LinearGravity::RIGHT) << "not another kind's values";
}

TEST_F(WidgetGeometryTest, AClonesPropertiesCallbacksParametersAndWidgetChildren)
{
    int clicks = 0;
    Widget* model = sizedWidget(Size(40, 30));
    model->setName("model");
    model->setTag(7);
    model->setActionTag(9);
    model->setLocalZOrder(3);
    model->setPosition(Vec2(60, 60));
    model->setAnchorPoint(Vec2(0.5f, 0.5f));
    model->setScaleX(2);
    model->setFlippedY(true);
    model->setRotation(0);
    model->setColor(Color3B(10, 20, 30));
    model->setOpacity(99);
    model->setBright(false);
    model->setTouchEnabled(true);
    model->setPropagateTouchEvents(false);
    model->setFocusEnabled(false);
    model->addClickEventListener([&clicks](Ref*) { ++clicks; });
    // The relative parameter is set first and the linear one last, so the linear one is the
    // current kind the clone must keep.
    RelativeLayoutParameter* relative = RelativeLayoutParameter::create();
    relative->setRelativeName("r");
    model->setLayoutParameter(relative);
    LinearLayoutParameter* linear = LinearLayoutParameter::create();
    linear->setMargin(Margin(5, 0, 0, 0));
    model->setLayoutParameter(linear);
    model->addChild(sizedWidget(Size(5, 5)), 0, "widget child");
    // A plain Node child is added so the test can show that clone skips it.
    model->addChild(Node::create(), 0, "plain child");

    Widget* copy = model->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), "model");
    EXPECT_EQ(copy->getTag(), 7);
    EXPECT_EQ(copy->getActionTag(), 9);
    EXPECT_EQ(copy->getLocalZOrder(), 3);
    EXPECT_TRUE(near(copy->getContentSize(), Size(40, 30)));
    EXPECT_TRUE(near(copy->getPosition(), Vec2(60, 60)));
    EXPECT_FLOAT_EQ(copy->getScaleX(), 2);
    EXPECT_TRUE(copy->isFlippedY());
    // The y scale of 1 is stored as −1 because the copy is flipped in y.
    EXPECT_FLOAT_EQ(copy->Node::getScaleY(), -1);
    EXPECT_EQ(copy->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(copy->getOpacity(), 99);
    EXPECT_FALSE(copy->isBright());
    EXPECT_FALSE(copy->isPropagateTouchEvents());
    EXPECT_FALSE(copy->isFocusEnabled());

    // Its own parameters, the model's current kind still current.
    auto* copiedLinear = dynamic_cast<LinearLayoutParameter*>(copy->getLayoutParameter());
    ASSERT_NE(copiedLinear, nullptr);
    // The copy has its own parameter object that carries the copied margin.
    EXPECT_NE(copiedLinear, linear);
    EXPECT_FLOAT_EQ(copiedLinear->getMargin().left, 5);

    // Widget children are cloned; plain nodes are not.
    ASSERT_EQ(copy->getChildrenCount(), 1);
    EXPECT_EQ(copy->getChildren().at(0)->getName(), "widget child");
    EXPECT_NE(copy->getChildren().at(0), model->getChildByName("widget child"));

    // A listener of its own, with the model's callbacks.
    EXPECT_TRUE(copy->isTouchEnabled());
    // The model was set not bright; the copy is made bright before it is touched.
    copy->setBright(true);
    scene->addChild(copy);
    tick();
    // The copy is 40 × 30, anchored at its centre at (60, 60), so this touch lands inside it. The
    // click counter then shows that the model's callback fired through the copy's own listener.
    touchBegin(Vec2(60, 60));
    touchEnd(Vec2(60, 60));
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetGeometryTest, AClonedLayoutKeepsItsBackgroundTypeAndClipping)
{
    Layout* model = Layout::create();
    model->setContentSize(Size(50, 40));
    model->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    model->setBackGroundColorGradient(Color3B(1, 2, 3), Color3B(4, 5, 6));
    model->setBackGroundColorOpacity(77);
    model->setBackGroundColorVector(Vec2(1, 0));
    model->setLayoutType(Layout::Type::HORIZONTAL);
    model->setClippingType(Layout::ClippingType::SCISSOR);
    model->setClippingEnabled(true);
    model->setLoopFocus(true);
    model->setPassFocusToChild(false);

    // clone is declared to return a Widget, so the cast checks that the copy really is a Layout.
    auto* copy = dynamic_cast<Layout*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDescription(), "Layout");
    EXPECT_EQ(copy->getBackGroundColorType(), Layout::BackGroundColorType::GRADIENT);
    // The copy must have its own gradient layer, and that layer must carry both colours.
    ASSERT_NE(copy->getBackGroundGradientLayer(), nullptr);
    EXPECT_EQ(copy->getBackGroundGradientLayer()->getStartColor(), Color3B(1, 2, 3));
    EXPECT_EQ(copy->getBackGroundGradientLayer()->getEndColor(), Color3B(4, 5, 6));
    EXPECT_EQ(copy->getBackGroundColorOpacity(), 77);
    EXPECT_TRUE(near(copy->getBackGroundColorVector(), Vec2(1, 0)));
    EXPECT_EQ(copy->getLayoutType(), Layout::Type::HORIZONTAL);
    EXPECT_TRUE(copy->isClippingEnabled());
    EXPECT_EQ(copy->getClippingType(), Layout::ClippingType::SCISSOR);
    EXPECT_TRUE(copy->isLoopFocus());
    EXPECT_FALSE(copy->isPassFocusToChild());
}

TEST_F(WidgetGeometryTest, TheObjectFactoryKnowsTheWidgetClasses)
{
    struct Case {
        const char* name;
        const char* description;
    };
    for (const Case& c : {Case{"Widget", "Widget"}, Case{"Layout", "Layout"}}) {
        // Each class is looked up by name. Its entry's creator function must exist and must make a
        // Widget whose description matches the name.
        const ObjectFactory::TypeEntry* entry = ObjectFactory::getInstance()->findType(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        ASSERT_NE(entry->_fun, nullptr) << c.name;
        auto* widget = dynamic_cast<Widget*>(entry->_fun());
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->getDescription(), c.description);
    }
}

// --- the layout component -----------------------------------------------------------

class LayoutComponentTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        // If the base set-up stopped with a fatal failure, the stage may be incomplete, so
        // building on it would touch missing objects.
        if (HasFatalFailure()) {
            return;
        }
        parent = Node::create();
        // The parent is 100 × 80 and the owner is 40 × 20 and anchored at its centre; the expected
        // positions below come from these numbers.
        parent->setContentSize(Size(100, 80));
        scene->addChild(parent);
        owner = Node::create();
        owner->setContentSize(Size(40, 20));
        owner->setAnchorPoint(Vec2(0.5f, 0.5f));
        parent->addChild(owner);
        // The component is bound after the owner has a parent, so the setters can measure against
        // the parent.
        component = LayoutComponent::bindLayoutComponent(owner);
    }

    Node* parent = nullptr;
    Node* owner = nullptr;
    LayoutComponent* component = nullptr;
};

TEST_F(LayoutComponentTest, BindingFindsOrAttachesTheComponent)
{
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getName(), "__ui_layout");
    EXPECT_EQ(owner->getComponent("__ui_layout"), component);
    // Binding a second time returns the component already attached instead of adding another one.
    EXPECT_EQ(LayoutComponent::bindLayoutComponent(owner), component);
}

TEST_F(LayoutComponentTest, RefreshPlacesAndSizesByEdgesMarginsAndPercentages)
{
    using H = LayoutComponent::HorizontalEdge;
    using V = LayoutComponent::VerticalEdge;
    struct Case {
        const char* name;
        std::function<void(LayoutComponent*)> set;
        Vec2 position;
        Size size;
    };
    const Case cases[] = {
        {"left edge: margin plus the anchor's share",
         [](LayoutComponent* c) {
             // x = 10 + 0.5 × 40 = 30, and y stays at 40.
             c->setHorizontalEdge(H::Left);
             c->setLeftMargin(10);
         },
         Vec2(30, 40), Size(40, 20)},
        {"right edge",
         [](LayoutComponent* c) {
             // x = 100 − 10 − 0.5 × 40 = 70.
             c->setHorizontalEdge(H::Right);
             c->setRightMargin(10);
         },
         Vec2(70, 40), Size(40, 20)},
        {"bottom and top edges",
         [](LayoutComponent* c) {
             // y = 80 − 5 − 0.5 × 20 = 65.
             c->setVerticalEdge(V::Top);
             c->setTopMargin(5);
         },
         Vec2(50, 65), Size(40, 20)},
        {"centre edge stretched between the margins",
         [](LayoutComponent* c) {
             // The width becomes 100 − 10 − 30 = 60, and x = 10 + 0.5 × 60 = 40.
             c->setHorizontalEdge(H::Center);
             c->setStretchWidthEnabled(true);
             c->setLeftMargin(10);
             c->setRightMargin(30);
         },
         Vec2(40, 40), Size(60, 20)},
        {"centre edge, margins wider than the parent: width 0",
         [](LayoutComponent* c) {
             // The margins add up to 110, which is more than 100, so the width is clamped to 0,
             // and x = 30 + 0 = 30.
             c->setHorizontalEdge(H::Center);
             c->setStretchWidthEnabled(true);
             c->setLeftMargin(30);
             c->setRightMargin(80);
         },
         Vec2(30, 40), Size(0, 20)},
        {"position and size as percentages",
         [](LayoutComponent* c) {
             // x = 0.25 × 100 = 25 and y = 0.5 × 80 = 40; the size is 0.5 × 100 by 0.5 × 80, that
             // is 50 × 40.
             c->setPositionPercentXEnabled(true);
             c->setPositionPercentYEnabled(true);
             c->setUsingPercentContentSize(true);
             c->setPositionPercentX(0.25f);
             c->setPositionPercentY(0.5f);
             c->setPercentContentSize(Vec2(0.5f, 0.5f));
         },
         Vec2(25, 40), Size(50, 40)},
        {"stretch without an edge: the percentage from the left margin",
         [](LayoutComponent* c) {
             // The height becomes 0.5 × 80 = 40, and y = 4 + 0.5 × 40 = 24; the width stays 40.
             c->setStretchHeightEnabled(true);
             c->setPercentHeight(0.5f);
             c->setBottomMargin(4);
         },
         Vec2(50, 24), Size(40, 40)},
    };
    for (const Case& c : cases) {
        // Each case starts on a freshly bound component with the owner reset, so no setting from
        // an earlier case carries over.
        owner->removeComponent(component);
        owner->setPosition(Vec2(50, 40));
        owner->setContentSize(Size(40, 20));
        component = LayoutComponent::bindLayoutComponent(owner);
        c.set(component);
        // The parent is set back to 100 × 80 before the refresh, so every case measures against
        // the same size.
        parent->setContentSize(Size(100, 80));
        component->refreshLayout();
        EXPECT_TRUE(near(owner->getPosition(), c.position)) << c.name;
        EXPECT_TRUE(near(owner->getContentSize(), c.size)) << c.name;
    }
}

TEST_F(LayoutComponentTest, SettersRecordTheOwnersGeometry)
{
    owner->setPosition(Vec2(50, 40));
    component->setHorizontalEdge(LayoutComponent::HorizontalEdge::Left);
    // The owner's left edge is at 50 − 20 = 30, its right edge is at 70, leaving 100 − 70 = 30,
    // and x is 50/100 = 0.5.
    EXPECT_FLOAT_EQ(component->getLeftMargin(), 30);
    EXPECT_FLOAT_EQ(component->getRightMargin(), 30);
    EXPECT_FLOAT_EQ(component->getPositionPercentX(), 0.5f);

    // The width follows the percentage at once, whether or not it is on.
    component->setPercentWidth(0.5f);
    // The width is set to 0.5 × 100 = 50 as soon as the percentage is set.
    EXPECT_FLOAT_EQ(owner->getContentSize().width, 50);
    owner->setContentSize(Size(70, 20));
    component->setHorizontalEdge(LayoutComponent::HorizontalEdge::None);
    component->refreshLayout();
    // Percentage width was never enabled, so the refresh keeps the 70 that was set by hand.
    EXPECT_FLOAT_EQ(owner->getContentSize().width, 70) << "percentage width off: kept";

    // Exclusive flags.
    component->setPositionPercentXEnabled(true);
    // Choosing the right edge turns off the x position percentage.
    component->setHorizontalEdge(LayoutComponent::HorizontalEdge::Right);
    EXPECT_FALSE(component->isPositionPercentXEnabled());
    component->setStretchWidthEnabled(true);
    // Turning on percentage width turns off stretching.
    component->setPercentWidthEnabled(true);
    EXPECT_FALSE(component->isStretchWidthEnabled());

    // A parent without width: the percentage drops to 0 and, with position
    // percentages on, the owner moves to x = 0.
    parent->setContentSize(Size(0, 80));
    owner->setPosition(Vec2(50, 40));
    component->setPositionPercentXEnabled(true);
    component->setHorizontalEdge(LayoutComponent::HorizontalEdge::None);
    EXPECT_FLOAT_EQ(component->getPositionPercentX(), 0);
    EXPECT_TRUE(near(owner->getPosition(), Vec2(0, 40)));
    component->setPositionPercentXEnabled(false);
    owner->setPosition(Vec2(50, 40));
    // With the x percentage off, the owner stays where it was put.
    component->setHorizontalEdge(LayoutComponent::HorizontalEdge::None);
    EXPECT_TRUE(near(owner->getPosition(), Vec2(50, 40)));
}

TEST_F(LayoutComponentTest, RefreshReachesTheWholeSubtreeAndNeedsAParent)
{
    Node* grandchild = Node::create();
    grandchild->setContentSize(Size(10, 10));
    owner->addChild(grandchild);
    LayoutComponent* inner = LayoutComponent::bindLayoutComponent(grandchild);
    inner->setPercentWidthEnabled(true);
    // The grandchild takes its whole parent's width, and the owner takes half of its parent's
    // width.
    inner->setPercentWidth(1);
    component->setPercentWidthEnabled(true);
    component->setPercentWidth(0.5f);

    parent->setContentSize(Size(200, 80));
    // The parent is 200 wide, so the owner becomes 100, and the grandchild then becomes 100 from
    // the owner's new width.
    ui::Helper::doLayout(parent);
    EXPECT_FLOAT_EQ(owner->getContentSize().width, 100);
    EXPECT_FLOAT_EQ(grandchild->getContentSize().width, 100) << "refreshed through the owner";

    // Without a parent nothing moves.
    Node* orphan = Node::create();
    orphan->setContentSize(Size(10, 10));
    LayoutComponent* alone = LayoutComponent::bindLayoutComponent(orphan);
    // These 300% values would change the orphan if they were applied, so the unchanged size and
    // position below show that nothing was applied.
    alone->setPercentWidth(3);
    alone->setPositionPercentX(3);
    alone->refreshLayout();
    EXPECT_TRUE(near(orphan->getContentSize(), Size(10, 10)));
    EXPECT_TRUE(near(orphan->getPosition(), Vec2::ZERO));
}

TEST_F(LayoutComponentTest, AWidgetRoutesItsPercentagesThroughTheComponent)
{
    Widget* widget = sizedWidget(Size(10, 10));
    // With the component on, the widget's percentage setters go through the component.
    widget->setLayoutComponentEnabled(true);
    parent->addChild(widget);
    widget->setSizePercent(Vec2(0.5f, 0.25f));
    widget->setPositionPercent(Vec2(0.1f, 0.5f));
    // The size is 0.5 × 100 by 0.25 × 80, that is 50 × 20; the position is 0.1 × 100 = 10 and 0.5
    // × 80 = 40.
    EXPECT_TRUE(near(widget->getContentSize(), Size(50, 20)));
    EXPECT_TRUE(near(widget->getPosition(), Vec2(10, 40)));
    auto* attached = dynamic_cast<LayoutComponent*>(widget->getComponent("__ui_layout"));
    ASSERT_NE(attached, nullptr);
    EXPECT_TRUE(attached->isUsingPercentContentSize());
    widget->setPositionType(Widget::PositionType::PERCENT);
    // The percent position type switches on both the x and the y percentages of the component.
    EXPECT_TRUE(attached->isPositionPercentXEnabled());
    EXPECT_TRUE(attached->isPositionPercentYEnabled());
    widget->setSizeType(Widget::SizeType::ABSOLUTE);
    // Going back to an absolute size turns the percentage width off.
    EXPECT_FALSE(attached->isPercentWidthEnabled());
}

} // namespace
} // namespace e2d::test
