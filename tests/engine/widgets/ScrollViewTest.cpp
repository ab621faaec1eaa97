// ScrollView driven by touches injected through the GL view and by its
// motion update called at fixed frame times: drags clamped at the edges
// with and without bounce, inertia after a flick, the bounce-back, timed
// and immediate scrolls, the take-over of a child's touch, the inner
// container's size rules, the exact event codes, cloning and clipping.

#include "engine/scene/Layer.h"
#include "engine/widgets/ScrollView.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <cmath>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using ui::Layout;
using ui::ScrollView;
using ui::Widget;
using Codes = std::vector<int>;
using Direction = ScrollView::Direction;

// The view covers world (10, 10) … (110, 110).
constexpr float kLeft = 10;
constexpr float kBottom = 10;

// Each test starts from a fresh view: 100 x 100 at world (10, 10), vertical, with a 100 x 300
// inner container. This leaves 200 points of vertical travel, from inner y -200 (top edges
// together) to 0 (bottom edges together). Every event type the view reports is appended to `codes`
// as its integer value.
class ScrollViewTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        // A fatal failure in the stage's own setup leaves no scene to add the view to.
        if (HasFatalFailure()) {
            return;
        }
        view = ScrollView::create();
        view->setContentSize(Size(100, 100));
        view->setPosition(Vec2(kLeft, kBottom));
        view->setInnerContainerSize(Size(100, 300));
        // The tests compare `codes` with these raw integers. Judging by the expectations below, 4
        // comes with each scroll step, 0, 1 and 2 with reaching the top, bottom and left edges,
        // and 5, 6 and 7 with a bounce ending at the top, bottom or left.
        view->addEventListener(
            [this](Ref*, ScrollView::EventType type) { codes.push_back(static_cast<int>(type)); });
        scene->addChild(view);
        tick();
        // Clearing after the first tick keeps events from adding and laying out the view out of
        // every test's expectations.
        codes.clear();
    }

    // The inner container's bottom-left corner in the view.
    Vec2 inner() const { return view->getInnerContainer()->getPosition(); }

    // The motion update, `frames` times at `dt` seconds.
    void run(int frames, float dt = 1.0f / 60)
    {
        // Calling `update` directly, instead of through a frame, makes each step exactly `dt`
        // seconds long.
        for (int i = 0; i < frames; ++i) {
            view->update(dt);
        }
    }

    // A drag along `steps` (world points), the first being where it begins;
    // the motion update runs `dt` between two steps.
    void drag(const std::vector<Vec2>& steps, float dt = 0)
    {
        touchBegin(steps.front());
        for (size_t i = 1; i < steps.size(); ++i) {
            // With no `dt`, all moves reach the view at the same instant. The inertia tests pass a
            // `dt` to give the drag a duration, and so a speed.
            if (dt > 0) {
                view->update(dt);
            }
            touchMove(steps[i]);
        }
        // The release is at the last move's point, so it adds no movement of its own.
        touchEnd(steps.back());
    }

    ScrollView* view = nullptr;
    Codes codes;
};

::testing::AssertionResult near(const Vec2& actual, const Vec2& expected, float tolerance = 0.01f)
{
    // Each axis is checked separately against the tolerance. The failure message prints both
    // points.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") instead of (" << expected.x
                                         << ", " << expected.y << ")";
}

// --- drags --------------------------------------------------------------------------------

TEST_F(ScrollViewTest, StartsWithTheTopEdgeOnTheViewsTop)
{
    // 300 high in a 100-high view: the inner container's top edge meets the view's top when its
    // bottom is at 300 - 100 = 200 below.
    EXPECT_TRUE(near(inner(), Vec2(0, -200)));
    EXPECT_TRUE(view->getInnerContainerSize().equals(Size(100, 300)));
    EXPECT_EQ(view->getDirection(), Direction::VERTICAL);
    EXPECT_TRUE(view->isClippingEnabled());
    EXPECT_TRUE(view->isInertiaScrollEnabled());
    EXPECT_FALSE(view->isBounceEnabled());
    EXPECT_FALSE(view->getInnerContainer()->isTouchEnabled());
    EXPECT_EQ(view->getInnerContainer()->getLocalZOrder(), 1);
    EXPECT_EQ(view->getInnerContainer()->getTag(), 1);
}

TEST_F(ScrollViewTest, DragsAreClampedAtTheEdgesWithEveryMove)
{
    // `toY` is the touch's world y for one move and `innerY` the inner container's y after it.
    // `codes` holds the events from that move alone. Moves shift the content by the touch's step,
    // not from a clamped position. For example, 300 to 200 takes the held 0 to -110.
    struct Step {
        float toY;
        float innerY;
        Codes codes;
    };
    struct Case {
        const char* name;
        bool bounce;
        std::vector<Step> steps;
    };
    // Bounce off, 50 to 300 would carry -170 to +50, so it is held at the bottom edge. 200 to -400
    // would reach -710, so it is held at the top, -200. With bounce on, the same moves stop a
    // third of the view (33.3) beyond each edge instead.
    const Case cases[] = {
        {"bounce off",
         false,
         {{80, -170, {4}},
          {300, 0, {4, 1}},  // up past the bottom edge: held at 0
          {310, 0, {4, 1}},  // every clamped move reports it again
          {200, -110, {4}},
          {-400, -200, {4, 0}}}}, // down past the top edge
        {"bounce on",
         true,
         {{80, -170, {4}},
          {300, 100.0f / 3, {4, 1}}, // a third of the view inside, then held
          {-400, -200 - 100.0f / 3, {4, 0}}}},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case keeps one case's bounce setting and position out of the next.
        TearDown();
        SetUp();
        view->setBounceEnabled(c.bounce);
        Vec2 at(60, 50);
        touchBegin(at);
        for (const Step& step : c.steps) {
            codes.clear();
            at = Vec2(60, step.toY);
            touchMove(at);
            EXPECT_TRUE(near(inner(), Vec2(0, step.innerY))) << c.name << " to y " << step.toY;
            EXPECT_EQ(codes, step.codes) << c.name << " to y " << step.toY;
        }
        // A cancel ends the held touch, so the next case's setup starts with no finger down.
        touchCancel(at);
    }
}

TEST_F(ScrollViewTest, EachDirectionMovesOnlyItsAxes)
{
    struct Case {
        Direction direction;
        Vec2 expected;
    };
    // The drag below moves 10 left and 10 up. Only the axes in the direction follow it. NONE
    // leaves the content at its start.
    for (const Case& c : {Case{Direction::NONE, Vec2(0, -200)}, Case{Direction::VERTICAL, Vec2(0, -190)},
                          Case{Direction::HORIZONTAL, Vec2(-10, -200)}, Case{Direction::BOTH, Vec2(-10, -190)}}) {
        TearDown();
        SetUp();
        view->setDirection(c.direction);
        // A 300-wide inner container gives the horizontal axis 200 points of room, so a 10-point
        // move left is not clamped.
        view->setInnerContainerSize(Size(300, 300));
        drag({Vec2(60, 60), Vec2(50, 70)});
        EXPECT_TRUE(near(inner(), c.expected)) << static_cast<int>(c.direction);
    }
}

TEST_F(ScrollViewTest, BothWaysTestsOnlyTheEdgesItMovesTowards)
{
    view->setDirection(Direction::BOTH);
    view->setInnerContainerSize(Size(300, 300));
    struct Case {
        const char* name;
        Vec2 by;
        Codes codes;
    };
    const Case cases[] = {
        {"right and up, content at the left edge", Vec2(5, 5), {4, 2}},
        {"left and up", Vec2(-5, 5), {4}},
        {"left and down, past the top", Vec2(-5, -5), {4, 0}},
        {"straight left", Vec2(-5, 0), {4}},
        {"nowhere", Vec2(0, 0), {4}},
    };
    for (const Case& c : cases) {
        view->getInnerContainer()->setPosition(Vec2(0, -200));
        codes.clear();
        // `scrollChildren` returns true exactly when no edge code accompanies the scroll code.
        // From (0, -200) the content sits on both the left and the top edge. Only a step towards
        // one of those edges reports it: rightwards gives 2 and downwards gives 0.
        EXPECT_EQ(view->scrollChildren(c.by.x, c.by.y), c.codes.size() == 1) << c.name;
        EXPECT_EQ(codes, c.codes) << c.name;
    }
}

// --- inertia and bounce --------------------------------------------------------------------

TEST_F(ScrollViewTest, AFlickGoesOnDeceleratingAndAShortDragDoesNot)
{
    // 3000 points of height keep every flick here far from the bottom edge.
    view->setInnerContainerSize(Size(100, 3000));
    struct Case {
        const char* name;
        float dragSeconds; // the motion update while the finger is down
        float distance;
        float firstStep; // of the inertia, at 0.05 s a frame
    };
    // Speed is distance over the drag's time, capped at 1000 points/s. For example, 30 / 0.05 =
    // 600 and 90 / 0.05 = 1800, which is capped to 1000. The first inertia frame moves at the
    // speed half a frame in, at 1000 points/s² slower. The 0.016 s drag gives no inertia at all.
    const Case cases[] = {
        {"0.016 s: no inertia", 0.016f, 30, 0},
        {"0.05 s over 30 points: 600 points/s", 0.05f, 30, (600 - 1000 * 0.025f) * 0.05f},
        {"0.05 s over 90 points: capped at 1000 points/s", 0.05f, 90, (1000 - 1000 * 0.025f) * 0.05f},
    };
    for (const Case& c : cases) {
        view->jumpToTop();
        // Measured after the jump, so each case moves from the same place whatever the last case
        // left.
        const float startY = inner().y;
        touchBegin(Vec2(60, 20));
        view->update(c.dragSeconds);
        touchMove(Vec2(60, 20 + c.distance));
        touchEnd(Vec2(60, 20 + c.distance));
        // The release itself moves nothing: the content is exactly where the drag put it.
        EXPECT_TRUE(near(inner(), Vec2(0, startY + c.distance))) << c.name;
        view->update(0.05f);
        EXPECT_NEAR(inner().y, startY + c.distance + c.firstStep, 0.01f) << c.name;
    }

    // 600 points/s slowing by 1000 points/s²: at 0.07 s a frame, eight
    // frames move (to 0.56 s, 179.2 points) and the ninth finds it stopped.
    view->jumpToTop();
    const float startY = inner().y;
    // 30 points in one 0.05 s step is the 600 points/s case. Stopping takes 0.6 s, and 600 × 0.56
    // − ½ × 1000 × 0.56² = 179.2.
    drag({Vec2(60, 20), Vec2(60, 50)}, 0.05f);
    codes.clear();
    run(12, 0.07f);
    EXPECT_NEAR(inner().y, startY + 30 + 179.2f, 0.01f);
    // `Codes(8, 4)` is eight 4s, one per moving frame, not the pair {8, 4}.
    EXPECT_EQ(codes, Codes(8, 4)) << "scrolling, nothing else";
}

TEST_F(ScrollViewTest, InertiaStopsAtAnEdgeAndBouncesBack)
{
    view->setBounceEnabled(true);
    // Flicked up fast near the bottom: inertia runs into the bounce limit.
    view->jumpToBottom();
    // 20 points above the bottom edge. A 10-point drag in 0.02 s gives 500 points/s upwards.
    view->getInnerContainer()->setPosition(Vec2(0, -20));
    drag({Vec2(60, 20), Vec2(60, 30)}, 0.02f);
    ASSERT_TRUE(near(inner(), Vec2(0, -10)));
    codes.clear();
    run(10, 0.05f);
    EXPECT_TRUE(near(inner(), Vec2::ZERO)) << "bounced back to the bottom edge";
    // Scrolling up to the bounce limit (a third of the view), clamped there
    // (1), a bounce check (1), then back down until the bottom edge (6).
    ASSERT_GE(codes.size(), 4u);
    // The iterator range picks the three codes just before the last one. Earlier frames add as
    // many 4s as the inertia needs, so only the tail is fixed.
    EXPECT_EQ(Codes(codes.end() - 4, codes.end() - 1), (Codes{4, 1, 1})) << ::testing::PrintToString(codes);
    EXPECT_EQ(codes.back(), 6);
}

TEST_F(ScrollViewTest, ReleasingWithGapsAtTwoEdgesBouncesToTheCorner)
{
    view->setDirection(Direction::BOTH);
    view->setBounceEnabled(true);
    view->setInnerContainerSize(Size(300, 300));
    // Pulled 20 right and 20 down: gaps at the left and at the top.
    drag({Vec2(60, 60), Vec2(80, 40)});
    EXPECT_TRUE(near(inner(), Vec2(20, -220)));
    EXPECT_EQ(Codes(codes.end() - 2, codes.end()), (Codes{0, 2})) << "top, then left, on release";

    // Straight towards the top-left corner, 28.28 points in 0.2 s: 6 points
    // each way per 0.06 s frame; the fourth frame reaches both edges.
    codes.clear();
    // 28.28 is √(20² + 20²), so 141.4 points/s along the diagonal, 100 points/s per axis.
    run(1, 0.06f);
    EXPECT_TRUE(near(inner(), Vec2(14, -214)));
    run(2, 0.06f);
    EXPECT_TRUE(near(inner(), Vec2(2, -202)));
    EXPECT_TRUE(codes.empty());
    // A full fourth step would carry the content 4 points past both edges. It ends exactly on
    // them, and each edge reports once.
    run(1, 0.06f);
    EXPECT_TRUE(near(inner(), Vec2(0, -200)));
    EXPECT_EQ(codes, (Codes{7, 5})) << "bounce left, bounce top";
    codes.clear();
    run(3, 0.06f);
    EXPECT_TRUE(codes.empty()) << "the bounce is over";
}

TEST_F(ScrollViewTest, PressingStopsMotionAndStopAlsoEndsABounce)
{
    view->setInnerContainerSize(Size(100, 3000));
    // An even-speed scroll lasting 1 s, one tenth done after the next frame.
    view->scrollToBottom(1, false);
    run(1, 0.1f);
    const Vec2 during = inner();
    touchBegin(Vec2(60, 60));
    run(3, 0.1f);
    EXPECT_TRUE(near(inner(), during)) << "the press stops the automatic scroll";
    touchCancel(Vec2(60, 60));

    view->setBounceEnabled(true);
    view->getInnerContainer()->setPosition(Vec2(0, 20));
    // A press and release with no movement leaves the content 20 above the bottom edge. The
    // release alone starts the bounce that the two stops then end.
    drag({Vec2(60, 60), Vec2(60, 60)});
    view->stopAutoScrollChildren();
    view->stopBounceChildren();
    run(5, 0.1f);
    EXPECT_TRUE(near(inner(), Vec2(0, 20))) << "no bounce after stopping";
}

// --- timed and immediate scrolls -------------------------------------------------------------

TEST_F(ScrollViewTest, JumpsPlaceTheContentAtOnceWithoutEvents)
{
    view->jumpToBottom();
    EXPECT_TRUE(near(inner(), Vec2::ZERO));
    view->jumpToTop();
    EXPECT_TRUE(near(inner(), Vec2(0, -200)));
    EXPECT_TRUE(codes.empty());

    // Never past the top edge along a scrolling axis.
    view->jumpInnerContainerTo(Vec2(-50, -500));
    EXPECT_TRUE(near(inner(), Vec2(-50, -200))) << "x is not a scrolling axis here";
}

TEST_F(ScrollViewTest, TimedScrollsArriveOnTime)
{
    struct Case {
        const char* name;
        bool attenuated;
    };
    for (const Case& c : {Case{"slowing down", true}, Case{"even speed", false}}) {
        view->jumpToTop();
        // From -200 to 0 over 0.5 s. After 0.25 s the even scroll is at -100, and the slowing one
        // three quarters of the way, at -50.
        view->scrollToBottom(0.5f, c.attenuated);
        run(5, 0.05f);
        if (c.attenuated) {
            // Half the time covers three quarters of the way.
            EXPECT_NEAR(inner().y, -200 + 150, 0.05f) << c.name;
        } else {
            EXPECT_NEAR(inner().y, -100, 0.05f) << c.name;
        }
        // Frames ending at 0.49 s and 0.55 s: slowing down, the content is
        // within 0.1 point of the bottom at 0.49 s and stops; at even speed
        // it stops exactly there.
        run(5, 0.06f);
        EXPECT_NEAR(inner().y, 0, c.attenuated ? 0.1f : 0.001f) << c.name;
        const Vec2 there = inner();
        run(5, 0.05f);
        EXPECT_TRUE(near(inner(), there)) << c.name << ": stopped";
    }
    // 20 frames of 0.05 s run well past the 0.3 s, so this checks the stop position, not the
    // timing.
    view->scrollToTop(0.3f, false);
    run(20, 0.05f);
    EXPECT_TRUE(near(inner(), Vec2(0, -200))) << "to the top, exactly";
}

TEST_F(ScrollViewTest, ATimedScrollOfNoTimeJumpsAtOnce)
{
    // Zero, negative and NaN durations all take the immediate path, and no NaN reaches the
    // position.
    for (float time : {0.0f, -1.0f, std::nanf("")}) {
        view->jumpToTop();
        view->scrollToBottom(time, true);
        EXPECT_TRUE(near(inner(), Vec2::ZERO)) << time;
        run(3);
        EXPECT_TRUE(near(inner(), Vec2::ZERO)) << time;
        EXPECT_FALSE(std::isnan(inner().y));
        view->scrollToTop(time, false);
        EXPECT_TRUE(near(inner(), Vec2(0, -200))) << time;
    }
}

TEST_F(ScrollViewTest, ATimedScrollToWhereTheContentIsEndsBothWays)
{
    view->setDirection(Direction::BOTH);
    view->setInnerContainerSize(Size(300, 300));
    view->jumpToTop();
    // A scroll with no distance to go. After two frames it must have ended and report no more
    // scroll codes.
    view->scrollToTop(0.5f, false);
    run(2);
    codes.clear();
    run(2);
    EXPECT_TRUE(codes.empty()) << "no endless scrolling in place";
}

// --- touches on children -------------------------------------------------------------------

TEST_F(ScrollViewTest, AChildsTouchIsTakenOverAfterFivePoints)
{
    Widget* child = Widget::create();
    child->ignoreContentAdaptWithSize(false);
    child->setContentSize(Size(60, 60));
    // The child's anchor is its centre. The view's (10, 10) plus the inner's (0, -200) plus (50,
    // 250) puts that centre at world (60, 60).
    child->setPosition(Vec2(50, 250)); // world (30, 30) … (90, 90) at the start
    child->setTouchEnabled(true);
    std::vector<int> childEvents;
    child->addTouchEventListener(
        [&childEvents](Ref*, Widget::TouchEventType type) { childEvents.push_back(static_cast<int>(type)); });
    view->addChild(child);
    // Children added to the view are placed in its inner container.
    ASSERT_EQ(child->getParent(), view->getInnerContainer());

    touchBegin(Vec2(60, 40));
    EXPECT_TRUE(child->isHighlighted());
    touchMove(Vec2(60, 43));
    touchMove(Vec2(60, 45));
    EXPECT_TRUE(child->isHighlighted()) << "5 points: still the child's";
    EXPECT_TRUE(near(inner(), Vec2(0, -200)));
    // Eight points from where the touch began, past the five-point threshold. The content moves
    // only by this move's 3, not the whole 8.
    touchMove(Vec2(60, 48));
    EXPECT_FALSE(child->isHighlighted()) << "beyond 5 points the highlight goes";
    EXPECT_TRUE(near(inner(), Vec2(0, -197))) << "and the content follows the last step";
    touchMove(Vec2(60, 58));
    EXPECT_TRUE(near(inner(), Vec2(0, -187)));
    touchEnd(Vec2(60, 58));
    // Began, four moves, then cancelled (3), where a click would end with 2.
    EXPECT_EQ(childEvents, (std::vector<int>{0, 1, 1, 1, 1, 3})) << "no click: the release is cancelled";

    // A tap stays the child's.
    childEvents.clear();
    touchBegin(Vec2(60, 50));
    // A move of about 2.8 points stays under the threshold, so the tap ends normally (2) and the
    // content stays put.
    touchMove(Vec2(62, 52));
    touchEnd(Vec2(62, 52));
    EXPECT_EQ(childEvents, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(near(inner(), Vec2(0, -187)));
}

// --- inner size ---------------------------------------------------------------------------

TEST_F(ScrollViewTest, InnerSizeRules)
{
    struct Case {
        const char* name;
        Direction direction;
        Vec2 start;
        Size size;
        Size expectedSize;
        Vec2 expected;
    };
    // After a resize, the top edge keeps its place when the container is still at least the view's
    // height. Otherwise the position is clamped into the new range. For example, top at -50 + 300
    // = 250 and a 400 height give 250 − 400 = -150. The horizontal cases keep the left edge unless
    // the right edge would leave the view: -250 is clamped to 100 − 200 = -100. Sizes below the
    // view's are raised to it.
    const Case cases[] = {
        {"smaller than the view", Direction::VERTICAL, Vec2(0, -200), Size(50, 50), Size(100, 100), Vec2(0, 0)},
        {"taller keeps the top edge", Direction::VERTICAL, Vec2(0, -200), Size(100, 500), Size(100, 500),
         Vec2(0, -400)},
        {"taller keeps the top edge, scrolled", Direction::VERTICAL, Vec2(0, -50), Size(100, 400), Size(100, 400),
         Vec2(0, -150)},
        {"shorter is pulled back inside", Direction::VERTICAL, Vec2(0, -200), Size(100, 150), Size(100, 150),
         Vec2(0, -50)},
        {"wider keeps the left edge", Direction::HORIZONTAL, Vec2(0, -200), Size(400, 300), Size(400, 300),
         Vec2(0, -200)},
        {"narrower is pulled back to the right edge", Direction::HORIZONTAL, Vec2(-250, -200), Size(200, 300),
         Size(200, 300), Vec2(-100, -200)},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        view->setDirection(c.direction);
        if (c.direction == Direction::HORIZONTAL) {
            // 350 wide gives x room from -250 to 0 for the start positions.
            view->setInnerContainerSize(Size(350, 300));
        }
        view->getInnerContainer()->setPosition(c.start);
        view->setInnerContainerSize(c.size);
        EXPECT_TRUE(view->getInnerContainerSize().equals(c.expectedSize)) << c.name;
        EXPECT_TRUE(near(inner(), c.expected)) << c.name;
    }

    // A view that grows takes its inner container along, its top edge on
    // the view's.
    view->setContentSize(Size(120, 400));
    // After the last case the inner container is 200 x 300. Its width stays above the view's 120,
    // and its height is raised to 400.
    EXPECT_TRUE(view->getInnerContainerSize().equals(Size(200, 400)));
    EXPECT_TRUE(near(inner(), Vec2::ZERO));
}

TEST_F(ScrollViewTest, ChildrenAreTheInnerContainers)
{
    Node* a = Node::create();
    Node* b = Node::create();
    // Tag 7 and the name "b" are looked up through the view below, which searches the inner
    // container's children.
    view->addChild(a, 3, 7);
    view->addChild(b, 1, "b");
    EXPECT_EQ(view->getChildrenCount(), 2);
    EXPECT_EQ(view->getInnerContainer()->getChildrenCount(), 2);
    EXPECT_EQ(view->getChildByTag(7), a);
    EXPECT_EQ(view->getChildByName("b"), b);
    EXPECT_EQ(a->getLocalZOrder(), 3);
    view->removeChild(a);
    EXPECT_EQ(view->getChildren().size(), 1);
    view->removeAllChildren();
    EXPECT_EQ(view->getInnerContainer()->getChildrenCount(), 0);

    // The view's layout type is read back from, and set on, the inner container.
    view->setLayoutType(Layout::Type::VERTICAL);
    EXPECT_EQ(view->getInnerContainer()->getLayoutType(), Layout::Type::VERTICAL);
    EXPECT_EQ(view->getLayoutType(), Layout::Type::VERTICAL);
}

// --- events, cloning, drawing --------------------------------------------------------------------

TEST_F(ScrollViewTest, TheEditorCallbackHearsEachCodeAfterTheScrollCallback)
{
    std::vector<std::string> heard;
    view->addEventListener([&heard](Ref*, ScrollView::EventType type) {
        heard.push_back("scroll " + std::to_string(static_cast<int>(type)));
    });
    view->addEditorEventListener([&heard](Ref*, int code) { heard.push_back("editor " + std::to_string(code)); });
    // From the top edge, 10 down gives a scroll code and a top code. Each code reaches the scroll
    // listener before the editor listener.
    view->scrollChildren(0, -10);
    EXPECT_EQ(heard, (std::vector<std::string>{"scroll 4", "editor 4", "scroll 0", "editor 0"}));
}

TEST_F(ScrollViewTest, ACallbackMayRemoveTheView)
{
    // From a scroll step called directly, and from the frame's update.
    for (bool fromUpdate : {false, true}) {
        TearDown();
        SetUp();
        ScrollView* removing = view;
        // From here only `removing` refers to the view, which its own callback takes out of the
        // scene.
        view = nullptr;
        const ssize_t before = scene->getChildrenCount();
        bool removed = false;
        // The flag makes the removal happen once, though further codes may follow in the same
        // call.
        removing->addEventListener([removing, &removed](Ref*, ScrollView::EventType) {
            if (!removed) {
                removed = true;
                removing->removeFromParent();
            }
        });
        if (fromUpdate) {
            removing->scrollToBottom(1, false);
            // The timed scroll emits its first code during the frame's update, so the removal
            // happens inside that update.
            tick();
        } else {
            removing->scrollChildren(0, -10);
        }
        EXPECT_TRUE(removed) << fromUpdate;
        EXPECT_EQ(scene->getChildrenCount(), before - 1) << fromUpdate;
        // A frame after the removal must run with the view gone from the scene.
        tick();
    }
}

TEST_F(ScrollViewTest, AClonedViewHasTheModelsSettings)
{
    view->setDirection(Direction::BOTH);
    view->setBounceEnabled(true);
    view->setInertiaScrollEnabled(false);
    view->setInnerContainerSize(Size(250, 400));
    view->setLayoutType(Layout::Type::VERTICAL);
    Widget* child = Widget::create();
    child->setName("child");
    view->addChild(child);

    // `clone` returns a widget pointer. The cast checks it is really a ScrollView.
    auto* copy = dynamic_cast<ScrollView*>(view->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDescription(), "ScrollView");
    EXPECT_EQ(copy->getDirection(), Direction::BOTH);
    EXPECT_TRUE(copy->isBounceEnabled());
    EXPECT_FALSE(copy->isInertiaScrollEnabled());
    EXPECT_TRUE(copy->getInnerContainerSize().equals(Size(250, 400)));
    EXPECT_EQ(copy->getLayoutType(), Layout::Type::VERTICAL);
    ASSERT_EQ(copy->getChildrenCount(), 1);
    EXPECT_EQ(copy->getChildren().at(0)->getName(), "child");
    // The child is copied, not shared with the model.
    EXPECT_NE(copy->getChildren().at(0), child);

    codes.clear();
    // One point up from -200 touches no edge, so the copied listener reports a single scroll code
    // into this fixture's `codes`.
    copy->scrollChildren(0, 1);
    EXPECT_EQ(codes, (Codes{4})) << "the scroll callback came along";
}

TEST_F(ScrollViewTest, ShowsTheContentOnlyInsideItself)
{
    // Green over the inner container's top 100 points, red below.
    view->addChild(LayerColor::createWithColor(Color4B(0, 255, 0, 255), 100, 100), 0, 0);
    // The green layer covers inner y 200 … 300, which at inner y -200 is world 10 … 110: the whole
    // view.
    view->getChildren().at(0)->setPosition(Vec2(0, 200));
    LayerColor* red = LayerColor::createWithColor(Color4B(255, 0, 0, 255), 100, 200);
    view->addChild(red);
    frame();
    expectPixels({{"inside", 60, 60, kGreen}, {"below the view", 60, 5, kClear}, {"above", 60, 115, kClear}},
                 "at the top");
    // 50 up puts the inner container at -150. Green then covers world 60 … 160, and red, at inner
    // y 0 … 200, covers world -140 … 60. Only the part inside 10 … 110 is drawn.
    drag({Vec2(60, 20), Vec2(60, 70)});
    frame();
    expectPixels({{"upper part", 60, 100, kGreen}, {"lower part", 60, 30, kRed}, {"below the view", 60, 5, kClear}},
                 "scrolled 50 up");
}

} // namespace
} // namespace e2d::test
