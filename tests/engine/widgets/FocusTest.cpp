// Focus navigation: stepping inside a container with and without
// wrap-around, skipping widgets that may not take the focus, handing the
// search to the parent and into the nearest child of a container, custom
// searches, and searches that end on pathological trees.

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventFocus.h"
#include "engine/core/EventListener.h"
#include "engine/widgets/Layout.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

using ui::Layout;
using ui::Widget;
using Direction = Widget::FocusDirection;

// Hears the focus events of the director's dispatcher as "lost>got".
class FocusEvents : public EventListener {
public:
    static FocusEvents* create(std::vector<std::string>* heard)
    {
        auto* listener = new FocusEvents();
        listener->init(Type::FOCUS, "__ge_focus_event", [heard](Event* event) {
            auto* focus = static_cast<EventFocus*>(event);
            heard->push_back(nameOf(focus->getWidgetLoseFocus()) + ">" + nameOf(focus->getWidgetGetFocus()));
        });
        listener->autorelease();
        return listener;
    }
    EventListener* clone() override { return nullptr; }

private:
    static std::string nameOf(Widget* widget) { return widget ? widget->getName() : "none"; }
};

class FocusTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        director->getEventDispatcher()->addEventListenerWithFixedPriority(FocusEvents::create(&events), 1);
    }

    // A 10 x 10 widget at `position` (its lower-left corner).
    static Widget* item(const std::string& name, const Vec2& position, bool focusable = true)
    {
        Widget* widget = Widget::create();
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(Size(10, 10));
        widget->setAnchorPoint(Vec2::ZERO);
        widget->setPosition(position);
        widget->setName(name);
        widget->setFocusEnabled(focusable);
        return widget;
    }

    static Layout* group(const std::string& name, Layout::Type type, const Vec2& position,
                         const std::vector<Node*>& children)
    {
        Layout* layout = Layout::create();
        layout->setName(name);
        layout->setLayoutType(type);
        layout->setPosition(position);
        for (Node* child : children) {
            layout->addChild(child);
        }
        return layout;
    }

    // Gives `widget` the focus and forgets the event.
    void focus(Widget* widget)
    {
        widget->moveFocus(Widget::getCurrentFocusedWidget(), widget);
        events.clear();
    }

    // The search from the focused widget, as a caller runs it.
    Widget* move(Direction direction)
    {
        Widget* current = Widget::getCurrentFocusedWidget();
        return current->findNextFocusedWidget(direction, current);
    }

    std::vector<std::string> events;
};

TEST_F(FocusTest, SteppingInARowWithAndWithoutWrapAround)
{
    Widget* a = item("A", Vec2(0, 0));
    Widget* b = item("B", Vec2(20, 0));
    Widget* c = item("C", Vec2(40, 0));
    Layout* row = group("row", Layout::Type::HORIZONTAL, Vec2::ZERO, {a, b, c});
    scene->addChild(row);

    focus(c);
    EXPECT_EQ(move(Direction::RIGHT), c) << "the end of the row without wrap-around";
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(move(Direction::UP), c) << "across a row with nothing around it";
    EXPECT_TRUE(events.empty());

    row->setLoopFocus(true);
    EXPECT_EQ(move(Direction::RIGHT), a);
    EXPECT_EQ(events, (std::vector<std::string>{"C>A"}));
    EXPECT_TRUE(a->isFocused());
    EXPECT_FALSE(c->isFocused());
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), a);

    events.clear();
    EXPECT_EQ(move(Direction::LEFT), c) << "backwards round the start";
    EXPECT_EQ(move(Direction::LEFT), b);
    EXPECT_EQ(events, (std::vector<std::string>{"A>C", "C>B"}));
}

TEST_F(FocusTest, WidgetsThatMayNotTakeTheFocusAreSkippedSilently)
{
    Widget* a = item("A", Vec2(0, 0));
    Widget* x = item("X", Vec2(20, 0), false);
    Widget* b = item("B", Vec2(40, 0));
    scene->addChild(group("row", Layout::Type::HORIZONTAL, Vec2::ZERO, {a, Node::create(), x, b}));

    focus(a);
    EXPECT_EQ(move(Direction::RIGHT), b);
    EXPECT_EQ(move(Direction::LEFT), a);
    EXPECT_EQ(events, (std::vector<std::string>{"A>B", "B>A"}));
}

TEST_F(FocusTest, LeavingARowHandsTheSearchToTheColumnAndIntoTheNearestChild)
{
    // column: top row [A, B] above bottom row [C, D].
    Widget* a = item("A", Vec2(0, 0));
    Widget* b = item("B", Vec2(40, 0));
    Widget* c = item("C", Vec2(0, 0));
    Widget* d = item("D", Vec2(40, 0));
    Layout* top = group("top", Layout::Type::HORIZONTAL, Vec2(0, 60), {a, b});
    Layout* bottom = group("bottom", Layout::Type::HORIZONTAL, Vec2(0, 10), {c, d});
    Layout* column = group("column", Layout::Type::VERTICAL, Vec2::ZERO, {top, bottom});
    scene->addChild(column);

    struct Case {
        Widget* from;
        Direction direction;
        Widget* expected;
    };
    const Case cases[] = {
        {a, Direction::DOWN, c}, {b, Direction::DOWN, d}, {d, Direction::UP, b},
        {c, Direction::DOWN, c}, // the bottom edge, no wrap-around
        {a, Direction::UP, a},
    };
    for (const Case& k : cases) {
        focus(k.from);
        EXPECT_EQ(move(k.direction), k.expected)
            << k.from->getName() << " " << static_cast<int>(k.direction) << " gave "
            << Widget::getCurrentFocusedWidget()->getName();
        EXPECT_EQ(Widget::getCurrentFocusedWidget(), k.expected);
    }

    // A column that wraps: from the bottom row down to the top row, which
    // now lies the other way, so the search takes the farthest child.
    column->setLoopFocus(true);
    focus(c);
    EXPECT_EQ(move(Direction::DOWN), b);
    EXPECT_EQ(events, (std::vector<std::string>{"C>B"}));
}

TEST_F(FocusTest, EnteringAContainerComparesWholeDistances)
{
    // From T down into a container of two containers: W1 lies 10.9 from T,
    // W2 10.2. As whole numbers they tie, and the first container wins.
    Widget* t = item("T", Vec2(0, 100));
    Widget* w1 = item("W1", Vec2(0, 100 - 10.9f));
    Widget* w2 = item("W2", Vec2(10.2f, 100));
    Layout* first = group("L1", Layout::Type::VERTICAL, Vec2::ZERO, {w1});
    Layout* second = group("L2", Layout::Type::VERTICAL, Vec2::ZERO, {w2});
    Layout* inner = group("inner", Layout::Type::VERTICAL, Vec2::ZERO, {first, second});
    scene->addChild(group("outer", Layout::Type::VERTICAL, Vec2::ZERO, {t, inner}));

    focus(t);
    EXPECT_EQ(move(Direction::DOWN), w1);
    EXPECT_EQ(events, (std::vector<std::string>{"T>W1"}));
}

TEST_F(FocusTest, ACustomSearchWinsAndStillSendsTheEvent)
{
    Widget* a = item("A", Vec2(0, 0));
    Widget* b = item("B", Vec2(20, 0));
    Widget* elsewhere = item("E", Vec2(100, 100));
    scene->addChild(group("row", Layout::Type::HORIZONTAL, Vec2::ZERO, {a, b}));
    scene->addChild(elsewhere);

    int calls = 0;
    a->onNextFocusedWidget = [&](Direction) {
        ++calls;
        return elsewhere;
    };
    focus(a);
    EXPECT_EQ(move(Direction::RIGHT), elsewhere);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"A>E"}));
    EXPECT_TRUE(elsewhere->isFocused());

    // Answering null leaves the containers' rules in charge.
    b->onNextFocusedWidget = [](Direction) { return nullptr; };
    focus(b);
    EXPECT_EQ(move(Direction::LEFT), a);
}

TEST_F(FocusTest, SearchesEndOnPathologicalTrees)
{
    {
        // A focused widget that may not take the focus, before a plain node:
        // the search comes back to it and gives up after one turn.
        Widget* x = item("X", Vec2(0, 0), false);
        scene->addChild(group("row", Layout::Type::HORIZONTAL, Vec2::ZERO, {x, Node::create()}));
        focus(x);
        EXPECT_EQ(move(Direction::RIGHT), x);
        EXPECT_TRUE(events.empty());
        scene->removeAllChildren();
    }
    {
        // Wrap-around in a row where nothing may take the focus.
        Widget* x1 = item("X1", Vec2(0, 0), false);
        Widget* x2 = item("X2", Vec2(20, 0), false);
        Layout* row = group("row", Layout::Type::HORIZONTAL, Vec2::ZERO, {x1, x2});
        row->setLoopFocus(true);
        scene->addChild(row);
        focus(x1);
        EXPECT_EQ(move(Direction::RIGHT), x1);
        EXPECT_EQ(move(Direction::LEFT), x1);
        scene->removeAllChildren();
    }
    {
        // A focusable container holding nothing focusable inside another
        // container: each hands the search back to the other.
        Widget* a = item("A", Vec2(0, 0));
        Layout* empty = group("empty", Layout::Type::VERTICAL, Vec2::ZERO, {item("X", Vec2(0, 0), false)});
        Layout* holder = group("holder", Layout::Type::VERTICAL, Vec2(40, 0), {empty});
        scene->addChild(group("root", Layout::Type::HORIZONTAL, Vec2::ZERO, {a, holder}));
        focus(a);
        LogCapture log;
        move(Direction::RIGHT);
        EXPECT_TRUE(log.contains("focus search abandoned"));
        // Later searches run normally.
        focus(a);
        EXPECT_EQ(move(Direction::LEFT), a);
    }
}

TEST_F(FocusTest, AFocusedWidgetThatDiesLeavesNoFocus)
{
    Widget* a = item("A", Vec2(0, 0));
    scene->addChild(a);
    focus(a);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), a);
    a->removeFromParent();
    tick();
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), nullptr);
}

} // namespace
} // namespace e2d::test
