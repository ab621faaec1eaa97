// Widget touches injected through the GL view: which touches a widget
// claims (hit test, clipping containers, enabled and visible ancestors,
// touch switch, swallowing), the pressed look through began, moved, ended
// and cancelled, and the callbacks in order.

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/widgets/Layout.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <functional>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using Log = std::vector<std::string>;
using ui::Layout;
using ui::Widget;

// A widget that records its looks ("normal", "pressed", "disabled").
class LookRecorder : public Widget {
public:
    // The log pointer is stored before initAndAutorelease runs, so any look shown while the widget
    // initialises is already recorded; SetUp clears the log afterwards.
    static LookRecorder* create(Log* log)
    {
        auto* widget = new LookRecorder();
        widget->_log = log;
        return initAndAutorelease(widget);
    }

protected:
    void onPressStateChangedToNormal() override { record("normal"); }
    void onPressStateChangedToPressed() override { record("pressed"); }
    void onPressStateChangedToDisabled() override { record("disabled"); }

private:
    // A null log is allowed and drops the look; the swallowing test makes its front widget this
    // way so only its "front" callback reaches the shared log.
    void record(const char* look)
    {
        if (_log) {
            _log->push_back(look);
        }
    }
    Log* _log = nullptr;
};

// A container that records the touch reports of its descendants.
class InterceptRecorder : public Layout {
public:
    static InterceptRecorder* create(Log* log)
    {
        auto* layout = new InterceptRecorder();
        layout->_log = log;
        return initAndAutorelease(layout);
    }
    // Each report is logged as "intercept <n> <name>", where n is the touch type's integer value
    // (0 began, 1 moved, 2 ended, 3 canceled, in kEventNames' order). It is then handed on to
    // Layout so the container's own handling still runs.
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override
    {
        _log->push_back("intercept " + std::to_string(static_cast<int>(event)) + " " + sender->getName());
        Layout::interceptTouchEvent(event, sender, touch);
    }

private:
    Log* _log = nullptr;
};

// Indexed by the integer value of Widget::TouchEventType, so the order must stay began, moved,
// ended, canceled; the expected logs below rely on it.
const char* const kEventNames[] = {"began", "moved", "ended", "canceled"};

class WidgetTouchTest : public WidgetStage {
protected:
    // A 100 x 100 layout at (10, 10) holding a 40 x 40 touchable widget
    // centred at (30, 30) of the layout: the widget covers world 20 … 60.
    void SetUp() override
    {
        WidgetStage::SetUp();
        // Without a built stage there is no scene to add to, so the rest is skipped.
        if (HasFatalFailure()) {
            return;
        }
        container = InterceptRecorder::create(&log);
        container->setContentSize(Size(100, 100));
        container->setPosition(Vec2(10, 10));
        scene->addChild(container);

        widget = LookRecorder::create(&log);
        // With content adaptation off, the 40 x 40 size set next is the one the hit tests below
        // measure against.
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(Size(40, 40));
        widget->setPosition(Vec2(30, 30));
        widget->setName("w");
        widget->setTouchEnabled(true);
        widget->addTouchEventListener([this](Ref* sender, Widget::TouchEventType type) {
            log.push_back(std::string("touch ") + kEventNames[static_cast<int>(type)]);
        });
        widget->addClickEventListener([this](Ref*) { log.push_back("click"); });
        container->addChild(widget);

        // Whatever the widgets leave reaches this listener behind them.
        behind = EventListenerTouchOneByOne::create();
        // Returning false leaves the touch unclaimed, so this listener only notes that a touch got
        // through.
        behind->onTouchBegan = [this](Touch*, Event*) {
            log.push_back("behind");
            return false;
        };
        // Registered on the director's dispatcher at fixed priority 1 rather than under a node.
        // The tests read a "behind" entry as a touch that no widget claimed and swallowed.
        director->getEventDispatcher()->addEventListenerWithFixedPriority(behind, 1);
        // One tick runs before any touch, and the log is emptied so looks recorded while building
        // the fixture never count in a test.
        tick();
        log.clear();
    }

    // The looks and callbacks of one began-to-end touch.
    Log tap(const Vec2& at)
    {
        // Starting from an empty log, the result is exactly what one begin and one end at the same
        // point produced.
        log.clear();
        touchBegin(at);
        touchEnd(at);
        return log;
    }

public:
    // The case lambdas receive a WidgetTouchTest&, and the test body's derived class cannot reach
    // the protected scene through a base reference, so this public accessor hands it out.
    Scene* stage() const { return scene; }

    Log log;
    InterceptRecorder* container = nullptr;
    LookRecorder* widget = nullptr;
    EventListenerTouchOneByOne* behind = nullptr;
};

TEST_F(WidgetTouchTest, WhichTouchesAWidgetClaims)
{
    struct Case {
        const char* name;
        Vec2 at;
        // Left null when the case uses the fixture exactly as SetUp leaves it.
        std::function<void(WidgetTouchTest&)> arrange;
        bool claimed;
    };
    // Points are in world coordinates. The widget covers 20 … 60 on both axes, so (20, 60) is a
    // corner and still counts as inside, while (70, 40) lies 10 past its right side.
    const Case cases[] = {
        {"inside", Vec2(40, 40), nullptr, true},
        {"on the edge", Vec2(20, 60), nullptr, true},
        {"outside", Vec2(70, 40), nullptr, false},
        {"invisible", Vec2(40, 40), [](WidgetTouchTest& t) { t.widget->setVisible(false); }, false},
        {"disabled", Vec2(40, 40), [](WidgetTouchTest& t) { t.widget->setEnabled(false); }, false},
        {"touch switched off", Vec2(40, 40), [](WidgetTouchTest& t) { t.widget->setTouchEnabled(false); }, false},
        {"disabled widget ancestor", Vec2(40, 40), [](WidgetTouchTest& t) { t.container->setEnabled(false); }, false},
        {"disabled ancestor beyond a plain node", Vec2(40, 40),
         [](WidgetTouchTest& t) {
             // container > plain node > widget: the container still counts.
             Node* middle = Node::create();
             // The widget is retained across removeFromParent, which drops the container's hold on
             // it, and released only once middle holds it.
             t.widget->retain();
             t.widget->removeFromParent();
             middle->addChild(t.widget);
             t.widget->release();
             // Middle goes under the container, giving container > middle > widget.
             t.container->addChild(middle);
             t.container->setEnabled(false);
         },
         false},
        {"invisible plain ancestor", Vec2(40, 40),
         [](WidgetTouchTest& t) {
             Node* middle = Node::create();
             // The same retain-and-move for the container, placing a plain node between the scene
             // and the container that is then hidden.
             t.container->retain();
             t.container->removeFromParent();
             middle->addChild(t.container);
             t.container->release();
             t.stage()->addChild(middle);
             middle->setVisible(false);
         },
         false},
        {"inside a clipping container", Vec2(40, 40), [](WidgetTouchTest& t) { t.container->setClippingEnabled(true); },
         true},
        {"outside the clipping container", Vec2(5, 5),
         [](WidgetTouchTest& t) {
             t.widget->setPosition(Vec2(0, 0)); // covers world −10 … 30; the container starts at 10
             t.container->setClippingEnabled(true);
         },
         false},
        {"outside the clipping container, no clipping", Vec2(5, 5),
         [](WidgetTouchTest& t) { t.widget->setPosition(Vec2(0, 0)); }, true},
    };
    // TearDown and SetUp rebuild the whole fixture for each case, so one case's arrangement, such
    // as a disabled container or a moved widget, never carries into the next.
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        if (c.arrange) {
            c.arrange(*this);
        }
        // A tick after arranging, before the touch.
        tick();
        const Log events = tap(c.at);
        // A claimed touch logs the widget's "pressed" look first, while an unclaimed one logs only
        // "behind". The first entry therefore tells the two apart, and an empty log counts as
        // unclaimed.
        const bool claimed = !events.empty() && events.front() != "behind";
        EXPECT_EQ(claimed, c.claimed) << c.name;
        EXPECT_EQ(std::count(events.begin(), events.end(), "behind"), c.claimed ? 0 : 1)
            << c.name << ": a claimed touch is swallowed, any other goes on";
    }
}

TEST_F(WidgetTouchTest, ATouchMustLieInsideEveryClippingContainerAboveIt)
{
    // The outer container clips to world x 10 … 110, the inner one to
    // 60 … 120; the widget spans 40 … 120.
    Layout* inner = Layout::create();
    // In world x the inner container starts at 10 + 50 = 60 and ends at 120. The widget, 80 wide
    // and centred 20 into inner, spans 60 − 40 = 40 to 120. In y it spans 10 + 30 ± 20, that is 20
    // … 60.
    inner->setContentSize(Size(60, 100));
    inner->setPosition(Vec2(50, 0));
    inner->setClippingEnabled(true);
    // The inner container clips by scissor while the outer one keeps the type it was created with,
    // so two clipping types take part.
    inner->setClippingType(Layout::ClippingType::SCISSOR);
    // Retained across the move, as in the case table above.
    widget->retain();
    widget->removeFromParent();
    widget->setContentSize(Size(80, 40));
    widget->setPosition(Vec2(20, 30));
    inner->addChild(widget);
    widget->release();
    container->addChild(inner);
    container->setClippingEnabled(true);
    tick();

    struct Case {
        float x;
        bool claimed;
    };
    // All at y 40. x 50 is inside the outer container and the widget but left of the inner one. x
    // 70 is inside all three. x 115 is inside the inner container and the widget but past the
    // outer one's edge at 110.
    for (const Case& c : {Case{50, false}, Case{70, true}, Case{115, false}}) {
        const Log events = tap(Vec2(c.x, 40));
        EXPECT_EQ(!events.empty() && events.front() != "behind", c.claimed) << "x " << c.x;
    }
}

TEST_F(WidgetTouchTest, SwallowingKeepsTheTouchFromWidgetsBehind)
{
    // Made with no log, so its looks stay out of the shared log and only its began callback shows,
    // as "front".
    LookRecorder* front = LookRecorder::create(nullptr);
    front->ignoreContentAdaptWithSize(false);
    front->setContentSize(Size(40, 40));
    front->setPosition(Vec2(30, 30));
    front->setTouchEnabled(true);
    // Turned off so the container's intercept records do not mix into the log this test compares.
    front->setPropagateTouchEvents(false);
    front->addTouchEventListener([this](Ref*, Widget::TouchEventType type) {
        if (type == Widget::TouchEventType::BEGAN) {
            log.push_back("front");
        }
    });
    // Local z-order 1 puts front above the fixture's widget at the same spot.
    container->addChild(front, 1);
    tick();

    EXPECT_TRUE(front->isSwallowTouches());
    // With swallowing on, neither the widget behind nor the behind listener hears the touch, so
    // the log holds "front" alone.
    EXPECT_EQ(tap(Vec2(40, 40)), (Log{"front"}));

    front->setSwallowTouches(false);
    EXPECT_FALSE(front->isSwallowTouches());
    const Log events = tap(Vec2(40, 40));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "front");
    // With swallowing off the same touch reaches the widget behind, whose pressed look follows
    // front's callback.
    EXPECT_EQ(events[1], "pressed") << "the widget behind claims it too";
}

TEST_F(WidgetTouchTest, LooksAndCallbacksFollowTheTouch)
{
    struct Step {
        const char* phase;
        Vec2 at;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Log expected;
    };
    // in lies inside the widget (world 20 … 60), and out lies beyond it on both axes.
    const Vec2 in(40, 40);
    const Vec2 out(90, 90);
    // The expectations fix the order: each change of look comes first, then the container's
    // intercept record, then the widget's own callback. Leaving the widget drops it to "normal"
    // and coming back shows "pressed" again. A release outside is reported as canceled with no
    // click, and a cancel gives no intercept record.
    const Case cases[] = {
        {"tap",
         {{"begin", in}, {"end", in}},
         {"pressed", "intercept 0 w", "touch began", "intercept 2 w", "normal", "touch ended", "click"}},
        {"drag out and release outside",
         {{"begin", in}, {"move", out}, {"end", out}},
         {"pressed", "intercept 0 w", "touch began", "normal", "intercept 1 w", "touch moved", "intercept 2 w",
          "touch canceled"}},
        {"drag out and back, release inside",
         {{"begin", in}, {"move", out}, {"move", in}, {"end", in}},
         {"pressed", "intercept 0 w", "touch began", "normal", "intercept 1 w", "touch moved", "pressed",
          "intercept 1 w", "touch moved", "intercept 2 w", "normal", "touch ended", "click"}},
        {"cancelled: no report to the container",
         {{"begin", in}, {"cancel", in}},
         {"pressed", "intercept 0 w", "touch began", "normal", "touch canceled"}},
    };
    for (const Case& c : cases) {
        log.clear();
        for (const Step& step : c.steps) {
            // Any phase other than begin, move and end is taken as a cancel.
            const std::string phase = step.phase;
            if (phase == "begin") {
                touchBegin(step.at);
            } else if (phase == "move") {
                touchMove(step.at);
            } else if (phase == "end") {
                touchEnd(step.at);
            } else {
                touchCancel(step.at);
            }
        }
        EXPECT_EQ(log, c.expected) << c.name;
        // Whatever the path, no case leaves the widget highlighted.
        EXPECT_FALSE(widget->isHighlighted()) << c.name;
    }
    // Every case began at in, so the last recorded began position is in.
    EXPECT_TRUE(widget->getTouchBeganPosition().equals(in));
}

TEST_F(WidgetTouchTest, PropagationOffKeepsReportsFromTheContainer)
{
    // With propagation off the widget's reports stop reaching its container, yet its own click
    // still fires.
    widget->setPropagateTouchEvents(false);
    const Log events = tap(Vec2(40, 40));
    // rfind from position 0 matches only entries that start with "intercept".
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("intercept", 0) == 0; }),
              0);
    EXPECT_NE(std::find(events.begin(), events.end(), "click"), events.end());
}

TEST_F(WidgetTouchTest, BrightAndDisabledLooks)
{
    // setBright(true) shows the normal look even when it already shows.
    widget->setBright(true);
    EXPECT_EQ(log, (Log{"normal"}));
    EXPECT_EQ(widget->getBrightStyle(), Widget::BrightStyle::NORMAL);

    // Not bright: highlight changes show the disabled look.
    log.clear();
    touchBegin(Vec2(40, 40));
    // Turned off while pressed; from here on, each highlight change shows "disabled".
    widget->setBright(false);
    touchMove(Vec2(90, 90));
    touchMove(Vec2(40, 40));
    touchEnd(Vec2(40, 40));
    // Keeps only the looks, dropping callbacks and intercept records.
    const Log looks = [&] {
        Log only;
        for (const std::string& e : log) {
            if (e == "normal" || e == "pressed" || e == "disabled") {
                only.push_back(e);
            }
        }
        return only;
    }();
    // One "pressed" from the begin, then "disabled" four times: from setBright(false), the move
    // out, the move back and the end.
    EXPECT_EQ(looks, (Log{"pressed", "disabled", "disabled", "disabled", "disabled"}));
}

// An old-style listener: a method of a target object.
class Target : public Ref {
public:
    // Stores the integer value of each touch type it hears.
    void onTouch(Ref* sender, Widget::TouchEventType type) { events.push_back(static_cast<int>(type)); }
    std::vector<int> events;
};

TEST_F(WidgetTouchTest, OldStyleTargetsHearEveryPhase)
{
    Target target;
    // The member pointer is cast to SEL_TouchEvent, the type this overload takes together with a
    // target.
    widget->addTouchEventListener(&target, static_cast<Widget::SEL_TouchEvent>(&Target::onTouch));
    tap(Vec2(40, 40));
    touchBegin(Vec2(40, 40));
    touchMove(Vec2(90, 90));
    touchEnd(Vec2(90, 90));
    // The tap gives 0 and 2 (began, ended). The drag gives 0 began, 1 moved and 3 canceled,
    // because it ends outside the widget.
    EXPECT_EQ(target.events, (std::vector<int>{0, 2, 0, 1, 3}));
}

TEST_F(WidgetTouchTest, ACallbackMayRemoveTheWidget)
{
    // The lambda captures the widget's raw pointer at the time it is added.
    widget->addClickEventListener([this, w = widget](Ref*) {
        w->removeFromParent();
        log.push_back("removed");
    });
    // Cleared so that nothing in the fixture uses the widget after the click removes it.
    widget = nullptr;
    tap(Vec2(40, 40));
    // Nothing is logged after the removal within the same tap.
    EXPECT_EQ(log.back(), "removed");
    // A tick after the removal, before the same spot is touched again.
    tick();
    EXPECT_EQ(tap(Vec2(40, 40)), (Log{"behind"})) << "the listener went with the widget";
}

} // namespace
} // namespace e2d::test
