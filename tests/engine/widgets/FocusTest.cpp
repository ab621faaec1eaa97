// Focus navigation: stepping inside a container with and without
// wrap-around, skipping widgets that may not take the focus, handing the
// search to the parent and into the nearest child of a container, custom
// searches, and searches that end on pathological trees. The focus
// navigator: keyboard events moving the focus through those searches, the
// switch that turns it on, its end with the focused widget, and the keys of
// an SDL window (SDL's off-screen driver) driving it.

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventFocus.h"
#include "engine/core/Configuration.h"
#include "engine/core/EventKeyboard.h"
#include "engine/core/EventListener.h"
#include "engine/core/EventListenerKeyboard.h"
#include "engine/platform/linux/E2DSDLView.h"
#include "engine/widgets/FocusNavigator.h"
#include "engine/widgets/Layout.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/widgets/WidgetStage.h"
#include "tests/support/SdlInput.h"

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

// --- the focus navigator ----------------------------------------------------------------

using KeyCode = EventKeyboard::KeyCode;
using ui::FocusNavigator;

class FocusNavigatorTest : public FocusTest {
protected:
    void TearDown() override
    {
        Widget::enableFocusNavigation(false);
        FocusTest::TearDown();
    }

    // A column of two rows: top [A, B] above bottom [C, D].
    void buildGrid()
    {
        a = item("A", Vec2(0, 0));
        b = item("B", Vec2(40, 0));
        c = item("C", Vec2(0, 0));
        d = item("D", Vec2(40, 0));
        Layout* top = group("top", Layout::Type::HORIZONTAL, Vec2(0, 60), {a, b});
        Layout* bottom = group("bottom", Layout::Type::HORIZONTAL, Vec2(0, 10), {c, d});
        scene->addChild(group("column", Layout::Type::VERTICAL, Vec2::ZERO, {top, bottom}));
    }

    // A key pressed (and released), as a window sends it.
    void press(KeyCode key)
    {
        send(key, true);
        send(key, false);
    }
    void send(KeyCode key, bool pressed)
    {
        EventKeyboard event(key, pressed);
        director->getEventDispatcher()->dispatchEvent(&event);
    }

    static std::string focused()
    {
        Widget* widget = Widget::getCurrentFocusedWidget();
        return widget ? widget->getName() : "none";
    }

    Widget* a = nullptr;
    Widget* b = nullptr;
    Widget* c = nullptr;
    Widget* d = nullptr;
};

TEST_F(FocusNavigatorTest, TheKeysDoNothingUntilNavigationIsTurnedOn)
{
    buildGrid();
    EXPECT_EQ(Widget::getFocusNavigator(), nullptr);
    press(KeyCode::KEY_RIGHT_ARROW);
    press(KeyCode::KEY_TAB);
    EXPECT_EQ(focused(), "none");
    EXPECT_TRUE(events.empty());

    Widget::enableFocusNavigation(true);
    FocusNavigator* navigator = Widget::getFocusNavigator();
    ASSERT_NE(navigator, nullptr);
    EXPECT_TRUE(navigator->isEnabled());
    EXPECT_TRUE(navigator->getKeyboardListener()->isRegistered());
    navigator->setEnabled(false);
    press(KeyCode::KEY_RIGHT_ARROW);
    EXPECT_EQ(focused(), "none") << "a disabled navigator";

    Widget::enableFocusNavigation(false);
    EXPECT_EQ(Widget::getFocusNavigator(), nullptr);
}

TEST_F(FocusNavigatorTest, ArrowsAndTabMoveTheFocusThroughTheSearch)
{
    buildGrid();
    Widget::enableFocusNavigation(true);
    struct Step {
        const char* keys;
        KeyCode key;
        bool shift;
        const char* focused;
        std::vector<std::string> events;
    };
    const Step steps[] = {
        {"a first arrow brings the focus in", KeyCode::KEY_DOWN_ARROW, false, "A", {"none>A"}},
        {"right along the row", KeyCode::KEY_RIGHT_ARROW, false, "B", {"A>B"}},
        {"down into the nearest of the next row", KeyCode::KEY_DOWN_ARROW, false, "D", {"B>D"}},
        {"left", KeyCode::KEY_LEFT_ARROW, false, "C", {"D>C"}},
        {"up", KeyCode::KEY_UP_ARROW, false, "A", {"C>A"}},
        {"the row's edge", KeyCode::KEY_LEFT_ARROW, false, "A", {}},
        {"Tab: the next of a row", KeyCode::KEY_TAB, false, "B", {"A>B"}},
        {"Shift-Tab: the previous", KeyCode::KEY_TAB, true, "A", {"B>A"}},
        {"a key that moves nothing", KeyCode::KEY_SPACE, false, "A", {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        events.clear();
        if (step.shift) {
            send(KeyCode::KEY_LEFT_SHIFT, true);
        }
        press(step.key);
        if (step.shift) {
            send(KeyCode::KEY_LEFT_SHIFT, false);
        }
        EXPECT_EQ(focused(), step.focused);
        EXPECT_EQ(events, step.events);
        EXPECT_EQ(Widget::getFocusNavigator()->getFirstFocusedWidget(), Widget::getCurrentFocusedWidget());
    }

    // Tab follows a column downwards, Shift-Tab upwards.
    scene->removeAllChildren();
    Widget* x = item("X", Vec2(0, 40));
    Widget* y = item("Y", Vec2(0, 0));
    scene->addChild(group("list", Layout::Type::VERTICAL, Vec2::ZERO, {x, y}));
    focus(x);
    press(KeyCode::KEY_TAB);
    EXPECT_EQ(focused(), "Y");
    send(KeyCode::KEY_RIGHT_SHIFT, true);
    press(KeyCode::KEY_TAB);
    send(KeyCode::KEY_RIGHT_SHIFT, false);
    EXPECT_EQ(focused(), "X");
}

TEST_F(FocusNavigatorTest, TheNavigatorFollowsTheFocusAndGoesWithTheFocusedWidget)
{
    buildGrid();
    focus(b);
    Widget::enableFocusNavigation(true);
    FocusNavigator* navigator = Widget::getFocusNavigator();
    EXPECT_EQ(navigator->getFirstFocusedWidget(), b) << "it starts from the focused widget";
    focus(c); // moved by someone else
    EXPECT_EQ(navigator->getFirstFocusedWidget(), c);
    press(KeyCode::KEY_RIGHT_ARROW);
    EXPECT_EQ(focused(), "D");

    EventListenerKeyboard* listener = navigator->getKeyboardListener();
    listener->retain();
    d->removeFromParent();
    tick(); // the frame's pool lets it go
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), nullptr);
    EXPECT_EQ(Widget::getFocusNavigator(), nullptr);
    EXPECT_FALSE(listener->isRegistered()) << "its keyboard listener left the dispatcher";
    listener->release();
    press(KeyCode::KEY_RIGHT_ARROW);
    EXPECT_EQ(focused(), "none");
    tick();
    EXPECT_EQ(Widget::getFocusNavigator(), nullptr) << "nothing asked for another";
}

TEST_F(FocusNavigatorTest, TheSettingKeepsANavigatorThroughTheFocusedWidgetsEnd)
{
    Configuration::getInstance()->setValue(Widget::kFocusNavigationKey, Value(true));
    EXPECT_EQ(Widget::getFocusNavigator(), nullptr);
    buildGrid(); // widgets entering the running scene
    ASSERT_NE(Widget::getFocusNavigator(), nullptr);
    EXPECT_TRUE(Widget::getFocusNavigator()->isEnabled());

    press(KeyCode::KEY_RIGHT_ARROW);
    press(KeyCode::KEY_RIGHT_ARROW);
    EXPECT_EQ(focused(), "B");
    b->removeFromParent();
    tick(); // B goes, and its navigator
    EXPECT_EQ(focused(), "none");
    tick(); // the next frame makes another
    ASSERT_NE(Widget::getFocusNavigator(), nullptr);
    press(KeyCode::KEY_UP_ARROW);
    EXPECT_EQ(focused(), "A");
}

// The same navigation from the keys of an SDL window, turned on by the
// engine's setting as the game turns it on.
class FocusWindowTest : public FocusNavigatorTest {
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        GLContextAttrs attrs{8, 8, 8, 8, 24, 8};
        GLView::setGLContextAttrs(attrs);
        window = E2DSDLView::create("focus", Rect(0, 0, 128, 128), kEAGLColorFormatRGBA8, kGLDepth24Stencil8OES);
        if (!window) {
            GTEST_SKIP() << "SDL cannot make a GL ES window here";
        }
        keepLoadedLibraries();
        FocusNavigatorTest::SetUp();
    }
    GLViewImpl* createView() override { return GLViewImpl::createWithEAGLView(window); }
    void TearDown() override
    {
        FocusNavigatorTest::TearDown();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }

    void key(SDL_Keycode code, bool pressed)
    {
        const uint32_t id = window->getWindowID();
        ASSERT_TRUE(pushSdlEvent(pressed ? sdlKeyDown(id, code) : sdlKeyUp(id, code)));
    }
    void stroke(SDL_Keycode code)
    {
        key(code, true);
        key(code, false);
    }

    E2DSDLView* window = nullptr;
};

TEST_F(FocusWindowTest, TheWindowsKeysMoveTheFocus)
{
    Configuration::getInstance()->setValue(Widget::kFocusNavigationKey, Value(true));
    buildGrid();
    stroke(SDLK_RIGHT); // brings the focus in
    stroke(SDLK_TAB);
    stroke(SDLK_DOWN);
    view->pollEvents();
    EXPECT_EQ(focused(), "D");
    EXPECT_EQ(events, (std::vector<std::string>{"none>A", "A>B", "B>D"}));

    key(SDLK_LSHIFT, true);
    stroke(SDLK_TAB);
    key(SDLK_LSHIFT, false);
    view->pollEvents();
    EXPECT_EQ(focused(), "C");
    stroke(SDLK_TAB);
    view->pollEvents();
    EXPECT_EQ(focused(), "D") << "Shift was let go";

    // While the view holds the keyboard, keys type instead.
    view->setIMEKeyboardState(true);
    stroke(SDLK_LEFT);
    view->pollEvents();
    EXPECT_EQ(focused(), "D");
    view->setIMEKeyboardState(false);
    stroke(SDLK_LEFT);
    view->pollEvents();
    EXPECT_EQ(focused(), "C");
}

} // namespace
} // namespace e2d::test
