// ListView: items inserted, removed and cloned from the item model, the
// inner size refreshed from the items and margins, the layout parameters
// and positions each gravity and margin gives, the lazy refresh, and the
// selection codes that reach the editor callback only.

#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/ListView.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using ui::LinearLayoutParameter;
using ui::ListView;
using ui::Margin;
using ui::ScrollView;
using ui::Widget;
using Gravity = ListView::Gravity;
using LinearGravity = LinearLayoutParameter::LinearGravity;

// A widget of its own size, named.
Widget* item(float width, float height, const std::string& name = "")
{
    // No anchor is set; the expected positions below place it at the item's centre.
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(width, height));
    widget->setName(name);
    return widget;
}

LinearLayoutParameter* parameterOf(Widget* widget)
{
    return dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter());
}

class ListViewTest : public WidgetStage {
protected:
    // Both listeners append to heard. The tick and clear drop whatever joining the scene emitted,
    // so each test starts with nothing heard. The list sits at (10, 10), so world touch points are
    // local ones plus 10.
    void SetUp() override
    {
        WidgetStage::SetUp();
        // Builds no list once the stage has failed.
        if (HasFatalFailure()) {
            return;
        }
        list = ListView::create();
        list->setContentSize(Size(100, 100));
        list->setPosition(Vec2(10, 10));
        list->addEventListener([this](Ref*, ScrollView::EventType type) {
            heard.push_back("scroll " + std::to_string(static_cast<int>(type)));
        });
        list->addEditorEventListener([this](Ref*, int code) { heard.push_back("editor " + std::to_string(code)); });
        scene->addChild(list);
        tick();
        heard.clear();
    }

    ListView* list = nullptr;
    std::vector<std::string> heard;
};

TEST_F(ListViewTest, StartsVerticalWithAVerticalInnerContainer)
{
    EXPECT_EQ(list->getDescription(), "ListView");
    EXPECT_EQ(list->getDirection(), ScrollView::Direction::VERTICAL);
    EXPECT_EQ(list->getInnerContainer()->getLayoutType(), ui::Layout::Type::VERTICAL);
    EXPECT_EQ(list->getGravity(), Gravity::CENTER_VERTICAL);
    EXPECT_EQ(list->getItemsMargin(), 0);

    // BOTH and NONE leave the direction as it was; only a real change of axis switches the inner
    // container's layout type.
    list->setDirection(ScrollView::Direction::BOTH);
    list->setDirection(ScrollView::Direction::NONE);
    EXPECT_EQ(list->getDirection(), ScrollView::Direction::VERTICAL) << "both and none are ignored";
    EXPECT_EQ(list->getInnerContainer()->getLayoutType(), ui::Layout::Type::VERTICAL);
    list->setDirection(ScrollView::Direction::HORIZONTAL);
    EXPECT_EQ(list->getInnerContainer()->getLayoutType(), ui::Layout::Type::HORIZONTAL);
}

TEST_F(ListViewTest, TheInnerSizeIsTheItemsAndMargins)
{
    struct Case {
        const char* name;
        ScrollView::Direction direction;
        std::vector<float> lengths;
        float margin;
        Size expected;
    };
    // Margins go only between items: 3 * 40 + 2 * 8 = 136, and one item of 130 needs none. A total
    // under the view's 100, such as 20 + 8 + 20 = 48, is raised to the view's size. Across: 50 +
    // 60 + 70 + 2 * 5 = 190.
    const Case cases[] = {
        {"three of 40, margin 8", ScrollView::Direction::VERTICAL, {40, 40, 40}, 8, Size(100, 136)},
        {"two of 20: the view's height", ScrollView::Direction::VERTICAL, {20, 20}, 8, Size(100, 100)},
        {"none, margin 10: the view's size", ScrollView::Direction::VERTICAL, {}, 10, Size(100, 100)},
        {"one of 130: no margin", ScrollView::Direction::VERTICAL, {130}, 10, Size(100, 130)},
        {"across: 50, 60, 70, margin 5", ScrollView::Direction::HORIZONTAL, {50, 60, 70}, 5, Size(190, 100)},
    };
    for (const Case& c : cases) {
        // A fresh list and an empty heard per case.
        TearDown();
        SetUp();
        list->setDirection(c.direction);
        list->setItemsMargin(c.margin);
        for (float length : c.lengths) {
            list->pushBackCustomItem(c.direction == ScrollView::Direction::VERTICAL ? item(30, length)
                                                                                      : item(length, 30));
        }
        list->forceDoLayout();
        EXPECT_TRUE(list->getInnerContainerSize().equals(c.expected))
            << c.name << ": " << list->getInnerContainerSize().width << " x " << list->getInnerContainerSize().height;
    }
}

TEST_F(ListViewTest, GravityAndMarginPlaceTheItems)
{
    struct Case {
        const char* name;
        ScrollView::Direction direction;
        Gravity gravity;
        LinearGravity expectedGravity;
        float across; // the items' centre across the list
    };
    using D = ScrollView::Direction;
    // Three 30-point items with margin 8 make a 106-point inner container, so the first centre is
    // at 106 - 15 = 91 and each next one 30 + 8 = 38 further on. Across: 15 at one side, 100 - 15
    // = 85 at the other, 50 centred. A gravity of the other axis maps to NONE, leaving vertical
    // lists at the left and horizontal ones at the top.
    const Case cases[] = {
        {"vertical, left", D::VERTICAL, Gravity::LEFT, LinearGravity::LEFT, 15},
        {"vertical, right", D::VERTICAL, Gravity::RIGHT, LinearGravity::RIGHT, 85},
        {"vertical, centre", D::VERTICAL, Gravity::CENTER_HORIZONTAL, LinearGravity::CENTER_HORIZONTAL, 50},
        {"vertical, top: left as it was", D::VERTICAL, Gravity::TOP, LinearGravity::NONE, 15},
        {"horizontal, top", D::HORIZONTAL, Gravity::TOP, LinearGravity::TOP, 85},
        {"horizontal, bottom", D::HORIZONTAL, Gravity::BOTTOM, LinearGravity::BOTTOM, 15},
        {"horizontal, centre (the default)", D::HORIZONTAL, Gravity::CENTER_VERTICAL, LinearGravity::CENTER_VERTICAL,
         50},
        {"horizontal, left: top as it was", D::HORIZONTAL, Gravity::LEFT, LinearGravity::NONE, 85},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        list->setDirection(c.direction);
        list->setGravity(c.gravity);
        list->setItemsMargin(8);
        for (int i = 0; i < 3; ++i) {
            list->pushBackCustomItem(item(30, 30, std::to_string(i)));
        }
        frame();
        const bool vertical = c.direction == D::VERTICAL;
        for (int i = 0; i < 3; ++i) {
            Widget* w = list->getItem(i);
            ASSERT_NE(parameterOf(w), nullptr) << c.name;
            EXPECT_EQ(parameterOf(w)->getGravity(), c.expectedGravity) << c.name << " item " << i;
            // Only items after the first carry the margin, on the leading side: top when vertical,
            // left when horizontal.
            const Margin expectedMargin = i == 0 ? Margin::ZERO : vertical ? Margin(0, 8, 0, 0) : Margin(8, 0, 0, 0);
            EXPECT_TRUE(parameterOf(w)->getMargin().equals(expectedMargin)) << c.name << " item " << i;
            EXPECT_EQ(w->getLocalZOrder(), i);
            // One after another from the top of the 106-point inner
            // container, or from the left, 38 points apart.
            const Vec2 expected = vertical ? Vec2(c.across, 91 - 38.0f * i) : Vec2(15 + 38.0f * i, c.across);
            EXPECT_TRUE(w->getPosition().equals(expected))
                << c.name << " item " << i << " at (" << w->getPosition().x << ", " << w->getPosition().y << ")";
        }
    }
}

TEST_F(ListViewTest, ItemsComeAndGo)
{
    // With no model nothing is added, and a null model is accepted.
    list->pushBackDefaultItem();
    EXPECT_TRUE(list->getItems().empty()) << "no model, no item";
    list->setItemModel(nullptr);

    Widget* model = item(40, 20, "model");
    list->setItemModel(model);
    // Each default item is a separate clone of the model, taken at push time.
    list->pushBackDefaultItem();
    list->pushBackDefaultItem();
    model->setName("renamed");
    ASSERT_EQ(list->getItems().size(), 2);
    EXPECT_NE(list->getItem(0), model);
    EXPECT_NE(list->getItem(0), list->getItem(1));
    EXPECT_EQ(list->getItem(1)->getName(), "model") << "clones taken before the change keep the old name";

    // Every widget child is an item, in the order of adding; plain nodes are not.
    list->addChild(item(40, 20, "child"));
    list->addChild(Node::create());
    list->pushBackCustomItem(item(40, 20, "custom"));
    EXPECT_EQ(list->getItems().size(), 4);
    EXPECT_EQ(list->getChildrenCount(), 5);
    EXPECT_EQ(list->getItem(2)->getName(), "child");
    EXPECT_EQ(list->getIndex(list->getItem(3)), 3);

    // Index -1 and one past the end are ignored by removeItem, and getItem gives null for them.
    for (ssize_t bad : {ssize_t(-1), list->getItems().size()}) {
        list->removeItem(bad);
        EXPECT_EQ(list->getItems().size(), 4) << bad;
        EXPECT_EQ(list->getItem(bad), nullptr) << bad;
    }
    // Items were clone, clone, child, custom; removing the last and then the first leaves the
    // second clone at index 0.
    list->removeLastItem();
    EXPECT_EQ(list->getItems().size(), 3);
    list->removeItem(0);
    EXPECT_EQ(list->getItem(0)->getName(), "model");
    // Removing an item as a child also drops it from the items, leaving that clone and the plain
    // node.
    list->removeChild(list->getItem(1));
    EXPECT_EQ(list->getItems().size(), 1);
    EXPECT_EQ(list->getChildrenCount(), 2);
    // Every child goes, the plain node included, and removeLastItem on an empty list must do
    // nothing.
    list->removeAllItems();
    EXPECT_TRUE(list->getItems().empty());
    EXPECT_EQ(list->getChildrenCount(), 0);
    list->removeLastItem();
}

TEST_F(ListViewTest, RefreshesOnlyWhenSomethingChanged)
{
    list->pushBackCustomItem(item(30, 30));
    frame();
    // Setting the inner size during a refresh emits scroll events, so anything heard after a frame
    // marks a refresh.
    ASSERT_FALSE(heard.empty()) << "a refresh sets the inner size, which scrolls";

    // Clears heard, applies the change, runs a frame and reports whether any event came.
    auto refreshes = [this](const std::function<void()>& change) {
        heard.clear();
        change();
        frame();
        return !heard.empty();
    };
    EXPECT_FALSE(refreshes([] {})) << "nothing changed";
    EXPECT_FALSE(refreshes([this] { list->setItemsMargin(0); })) << "the same margin";
    EXPECT_FALSE(refreshes([this] { list->setGravity(Gravity::CENTER_VERTICAL); })) << "the same gravity";
    EXPECT_TRUE(refreshes([this] { list->setItemsMargin(4); }));
    EXPECT_TRUE(refreshes([this] { list->setGravity(Gravity::LEFT); }));
    EXPECT_TRUE(refreshes([this] { list->pushBackCustomItem(item(30, 30)); }));
    EXPECT_TRUE(refreshes([this] { list->removeItem(0); }));
    EXPECT_TRUE(refreshes([this] { list->setContentSize(Size(100, 90)); }));
    // Unlike pushBackCustomItem, a widget added with addChild does not trigger a refresh, though
    // it counts as an item.
    EXPECT_FALSE(refreshes([this] { list->addChild(item(30, 30)); })) << "a child added directly";
}

TEST_F(ListViewTest, SelectionCodesReachTheEditorCallbackOnly)
{
    Widget* button = item(80, 30, "button");
    button->setTouchEnabled(true);
    list->pushBackCustomItem(button);
    // Default gravity leaves the item at the left, and the 100-point inner container puts its top
    // at 100: local (0, 70) to (80, 100), plus the list's (10, 10).
    frame(); // the button covers world (10, 80) … (90, 110)
    heard.clear();

    touchBegin(Vec2(60, 95));
    touchEnd(Vec2(60, 95));
    // A tap yields editor codes 0 then 1 and nothing else, no scroll event included.
    EXPECT_EQ(heard, (std::vector<std::string>{"editor 0", "editor 1"})) << "a tap";

    heard.clear();
    touchBegin(Vec2(60, 95));
    // A 10-point drag still reports code 0 first, but code 1 never follows.
    touchMove(Vec2(60, 90));
    touchMove(Vec2(60, 85));
    touchEnd(Vec2(60, 85));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "editor 0");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "editor 1"), 0) << "dragged off: no selection";
}

TEST_F(ListViewTest, AClonedListHasTheModelsItemsAndSettings)
{
    // Every setting differs from its default, so the copy must carry it over, not match it by
    // chance.
    list->setDirection(ScrollView::Direction::HORIZONTAL);
    list->setItemsMargin(6);
    list->setGravity(Gravity::BOTTOM);
    list->setItemModel(item(10, 10, "model"));
    list->pushBackCustomItem(item(20, 20, "a"));
    list->pushBackCustomItem(item(20, 20, "b"));

    auto* copy = dynamic_cast<ListView*>(list->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDirection(), ScrollView::Direction::HORIZONTAL);
    EXPECT_EQ(copy->getInnerContainer()->getLayoutType(), ui::Layout::Type::HORIZONTAL);
    EXPECT_EQ(copy->getItemsMargin(), 6);
    EXPECT_EQ(copy->getGravity(), Gravity::BOTTOM);
    ASSERT_EQ(copy->getItems().size(), 2);
    EXPECT_EQ(copy->getItem(0)->getName(), "a");
    EXPECT_EQ(copy->getItem(1)->getName(), "b");
    EXPECT_NE(copy->getItem(0), list->getItem(0));
    // Two items and two children: nothing was copied twice.
    EXPECT_EQ(copy->getChildrenCount(), 2) << "each item once";
    // The copy also gets its own clone of the model, so it can still make default items.
    copy->pushBackDefaultItem();
    EXPECT_EQ(copy->getItem(2)->getName(), "model");
}

} // namespace
} // namespace e2d::test
