/*
 * Tests the host UI toolkit against the window and root controller that UiFixture provides,
 * covering layout, hit testing, controller containment and presentation, navigation, controls,
 * gestures, HUDs and animations. Timed behaviour is driven by advancing the main loop's virtual
 * clock, so each check pins the exact moment a completion fires rather than sleeping.
 * TracingController appends "name:event" strings to a vector owned by the test, so a whole
 * sequence of lifecycle calls can be compared in one expectation. TouchCounter shows which touches
 * bubble up the responder chain to a parent view.
 */
#include "UiFixture.h"

#include "host/runtime/MainLoop.h"
#include "host/ui/Button.h"
#include "host/ui/NavigationController.h"
#include "host/ui/ProgressHUD.h"
#include "host/ui/TouchInjector.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace host::ui;

namespace {

// Records its appearance calls and containment moves.
class TracingController : public ViewController {
public:
    explicit TracingController(std::vector<std::string>* log, std::string name) : _log(log), _name(std::move(name)) {}
    void viewDidLoad() override { note("load"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    // A null parent marks removal from a container, so the log tells adding ("willMove") apart
    // from removing ("willMoveNone").
    void willMoveToParentViewController(ViewController* p) override { note(p ? "willMove" : "willMoveNone"); }
    void didMoveToParentViewController(ViewController* p) override { note(p ? "didMove" : "didMoveNone"); }

private:
    // The log pointer is not owned; each test keeps the vector alive longer than its controllers.
    void note(const std::string& what) { _log->push_back(_name + ":" + what); }
    std::vector<std::string>* _log;
    std::string _name;
};

class ViewTreeTest : public UiFixture {};

// With all four margins flexible, the change in size is split between the opposite margins in
// proportion to them. Going from 568x320 to 320x568, width shrinks by 248 and the equal 124-point
// side margins each lose 124 (left becomes 0). Height grows by 248 and the 30-point top and bottom
// margins each gain 124 (top becomes 154). The stretch view keeps its margins and absorbs the
// whole change: 548-248=300 wide, 300+248=548 high.
TEST_F(ViewTreeTest, FlexibleMarginsKeepACentredPanelCentred)
{
    auto container = std::make_shared<View>(Rect(0, 0, 568, 320));
    auto panel = std::make_shared<View>(Rect(0, 0, 320, 260));
    // The centre of 568x320 is (284,160), so the 320x260 panel starts at (284-160, 160-130) =
    // (124,30).
    panel->setCenter(container->center());
    panel->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
    auto stretch = std::make_shared<View>(Rect(10, 10, 548, 300));
    stretch->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    container->addSubview(panel);
    container->addSubview(stretch);
    EXPECT_EQ(panel->frame(), Rect(124, 30, 320, 260));

    container->setFrame(Rect(0, 0, 320, 568));
    EXPECT_EQ(panel->frame(), Rect(0, 154, 320, 260));
    EXPECT_EQ(panel->center(), Point(160, 284));
    EXPECT_EQ(stretch->frame(), Rect(10, 10, 300, 548));
}

TEST_F(ViewTreeTest, HitTestingFollowsStackingVisibilityAndInteraction)
{
    auto below = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto above = std::make_shared<View>(Rect(50, 50, 100, 100));
    auto child = std::make_shared<View>(Rect(10, 10, 20, 20));
    above->addSubview(child);
    root->view()->addSubview(below);
    root->view()->addSubview(above);

    // The child sits at (10,10) inside above, which sits at (50,50), so it covers (60,60)-(80,80)
    // and wins over both ancestors at (60,60).
    EXPECT_EQ(window->hitTest(Point(60, 60)), child.get());
    EXPECT_EQ(window->hitTest(Point(55, 55)), above.get());
    EXPECT_EQ(window->hitTest(Point(20, 20)), below.get());
    // Each of alpha 0, hidden and interaction disabled makes above and its child invisible to hit
    // testing, so the point falls through to below. Each is restored before the next one is tried.
    above->setAlpha(0);
    EXPECT_EQ(window->hitTest(Point(60, 60)), below.get());
    above->setAlpha(1);
    above->setHidden(true);
    EXPECT_EQ(window->hitTest(Point(60, 60)), below.get());
    above->setHidden(false);
    above->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest(Point(60, 60)), below.get());
    above->setUserInteractionEnabled(true);
    // Below spans (0,0)-(100,100) and is now the frontmost sibling, so it takes (60,60) even
    // though above is visible again.
    root->view()->bringSubviewToFront(below.get());
    EXPECT_EQ(window->hitTest(Point(60, 60)), below.get());

    // A null target means window coordinates. The child's origin is at (60,60), so (1,2) maps to
    // (61,62), and below sits at the window origin, so the reverse conversion gives (1,2) back.
    EXPECT_EQ(child->convertPointTo(Point(1, 2), nullptr), Point(61, 62));
    EXPECT_EQ(child->convertPointFrom(Point(61, 62), below.get()), Point(1, 2));
    // The root view's own tag is 0 here, and it is checked before its subviews, so it answers for
    // itself.
    EXPECT_EQ(root->view()->viewWithTag(0), root->view());
    child->setTag(9);
    EXPECT_EQ(root->view()->viewWithTag(9), child.get());
    EXPECT_EQ(child->window(), window.get());
    // Removing an ancestor detaches the whole subtree from the window, so window() becomes null
    // for the child as well.
    above->removeFromSuperview();
    EXPECT_EQ(child->window(), nullptr);
}

TEST_F(ViewTreeTest, ControllersHearAppearanceWhenTheirViewsEnterAndLeaveTheWindow)
{
    std::vector<std::string> log;
    auto a = std::make_shared<TracingController>(&log, "a");
    auto b = std::make_shared<TracingController>(&log, "b");
    // Adding a child only sends willMove. No didMove appears in the expected log, because the test
    // never completes the containment.
    root->addChildViewController(a);
    root->addChildViewController(b);
    a->view();
    b->view();
    // Only a's view enters the window, so only a gets appearance calls, even though both views
    // were loaded first.
    root->view()->addSubview(a->viewHandle());
    EXPECT_EQ(log, (std::vector<std::string>{"a:willMove", "b:willMove", "a:load", "b:load", "a:willAppear",
                                             "a:didAppear"}));

    log.clear();
    // The transition logs the outgoing controller's disappearance before the incoming one's
    // appearance, and the views are swapped by the time it returns, despite the 0.1-second
    // duration.
    root->transitionFromViewController(a.get(), b.get(), 0.1, TransitionCrossDissolve, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a:willDisappear", "a:didDisappear", "b:willAppear", "b:didAppear"}));
    EXPECT_EQ(b->view()->superview(), root->view());
    EXPECT_EQ(a->view()->superview(), nullptr);

    log.clear();
    // The view leaves first, which gives the disappearance calls. Removal from the parent then
    // logs only didMoveNone because no willMove(nullptr) was sent.
    b->view()->removeFromSuperview();
    b->removeFromParentViewController();
    EXPECT_EQ(log, (std::vector<std::string>{"b:willDisappear", "b:didDisappear", "b:didMoveNone"}));
    // Only b was removed, so a remains the single child.
    EXPECT_EQ(root->childViewControllers().size(), 1u);
}

TEST_F(ViewTreeTest, PresentationCoversTheWindowAndCompletesOnTheVirtualClock)
{
    std::vector<std::string> log;
    auto shown = std::make_shared<TracingController>(&log, "p");
    bool presented = false;
    // The presented view is sized to the window and placed as its topmost subview at once. The
    // completion waits for the animation to end on the virtual clock.
    root->presentViewController(shown, true, [&] { presented = true; });
    EXPECT_EQ(root->presentedViewController(), shown.get());
    EXPECT_EQ(shown->presentingViewController(), root.get());
    EXPECT_EQ(shown->view()->frame(), window->bounds());
    EXPECT_EQ(window->subviews().back(), shown->viewHandle());
    EXPECT_FALSE(presented);
    // The completion has not run at 0.2 virtual seconds but has run by 0.3, so it fires somewhere
    // in (0.2, 0.3].
    host::MainLoop::main().advance(0.2);
    EXPECT_FALSE(presented);
    host::MainLoop::main().advance(0.1);
    EXPECT_TRUE(presented);

    // A second presentation while one is shown is refused.
    auto another = std::make_shared<ViewController>();
    root->presentViewController(another, false);
    EXPECT_EQ(root->presentedViewController(), shown.get());

    bool dismissed = false;
    // A dismissal without animation clears the presentation and removes the view synchronously.
    // The completion is only queued, so it needs runPending to run.
    shown->dismissViewController(false, [&] { dismissed = true; });
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(shown->view()->window(), nullptr);
    host::MainLoop::main().runPending();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(log.back(), "p:didDisappear");
}

TEST_F(ViewTreeTest, NavigationShowsTheTopControllerUnderItsBarAndBackPops)
{
    // The bar appearance is global state, so it is reset here and again at the end to keep other
    // tests from seeing the white tint.
    NavigationBar::appearance() = NavigationBar::Appearance();
    NavigationBar::appearance().hasBarTintColor = true;
    NavigationBar::appearance().barTintColor = Color::whiteColor();
    auto first = std::make_shared<ViewController>();
    first->setTitle("first");
    bool closed = false;
    first->navigationItem().rightBarButtonItem =
        std::make_shared<BarButtonItem>("x", BarButtonItem::Style::Plain, [&](BarButtonItem&) { closed = true; });
    auto navigation = std::make_shared<NavigationController>(first);
    root->presentViewController(navigation, false);
    NavigationBar* bar = navigation->navigationBar();
    EXPECT_EQ(bar->barTintColor(), Color::whiteColor());
    // In a 568x320 window, a 44-point bar leaves a content frame of 320-44 = 276 points high,
    // starting below the bar.
    EXPECT_EQ(first->view()->frame(), Rect(0, 44, 568, 276));
    EXPECT_EQ(bar->titleLabel()->text(), "first");
    EXPECT_EQ(first->navigationController(), navigation.get());

    TouchInjector touch;
    // Tapping the bar's right button invokes the item's action closure, which captured the local
    // flag.
    ASSERT_TRUE(touch.tapView(bar->rightButton()));
    EXPECT_TRUE(closed);

    auto second = std::make_shared<ViewController>();
    // Pushing takes the previous top controller's view out of the window and gives the bar a back
    // button.
    navigation->pushViewController(second, true);
    EXPECT_EQ(navigation->topViewController(), second.get());
    EXPECT_EQ(first->view()->window(), nullptr);
    ASSERT_NE(bar->backButton(), nullptr);
    // The back button pops the top controller and detaches it from the navigation controller.
    ASSERT_TRUE(touch.tapView(bar->backButton()));
    EXPECT_EQ(navigation->topViewController(), first.get());
    EXPECT_EQ(second->parentViewController(), nullptr);

    // With the bar hidden, the content takes the whole window and the bar leaves the view tree.
    navigation->setNavigationBarHidden(true);
    EXPECT_EQ(first->view()->frame(), Rect(0, 0, 568, 320));
    EXPECT_EQ(bar->superview(), nullptr);
    NavigationBar::appearance() = NavigationBar::Appearance();
}

TEST_F(ViewTreeTest, ButtonsSendTouchUpInsideOnlyWhenReleasedInsideWhileEnabled)
{
    // The button covers (100,100)-(245,145), so (120,120) is inside and (400,300) is outside.
    auto button = std::make_shared<Button>(ButtonType::Custom, Rect(100, 100, 145, 45));
    button->setTitle("登录");
    button->setTitle("sel", StateSelected);
    button->setTitleColor(Color::whiteColor());
    int taps = 0;
    int outside = 0;
    button->addTarget(nullptr, TouchUpInside, [&](Control&) { ++taps; });
    // The target pointer identifies the registration, so removeTarget(nullptr, ...) later removes
    // only the nullptr one.
    button->addTarget(&outside, TouchUpOutside, [&](Control&) { ++outside; });
    root->view()->addSubview(button);

    TouchInjector touch;
    EXPECT_TRUE(touch.tap(Point(120, 120)));
    EXPECT_EQ(taps, 1);
    // A press released outside the bounds sends TouchUpOutside instead of TouchUpInside.
    EXPECT_TRUE(touch.drag(Point(120, 120), Point(400, 300)));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(outside, 1);
    // A disabled button sends no actions, so the tap count stays at 1.
    button->setEnabled(false);
    touch.tap(Point(120, 120));
    EXPECT_EQ(taps, 1);
    button->setEnabled(true);

    EXPECT_EQ(button->currentTitle(), "登录");
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "sel");
    EXPECT_EQ(button->currentTitleColor(), Color::whiteColor()); // falls back to normal
    // Only the action registered with a nullptr target for TouchUpInside is removed, leaving none
    // for that event.
    button->removeTarget(nullptr, TouchUpInside);
    EXPECT_EQ(button->actionCount(TouchUpInside), 0u);
}

// Counts the touches that reach it through the responder chain.
class TouchCounter : public View {
public:
    using View::View;
    // These run only for touches that reach the holder, either on it directly or passed up from
    // the item, which does not handle them.
    void touchesEnded(const Touches&) override { ++ended; }
    void touchesCancelled(const Touches&) override { ++cancelled; }
    int ended = 0;
    int cancelled = 0;
};

TEST_F(ViewTreeTest, TapRecognisersFireAndCancelTheTouchesOfTheirViews)
{
    auto holder = std::make_shared<TouchCounter>(Rect(0, 0, 200, 100));
    auto item = std::make_shared<View>(Rect(10, 10, 50, 50));
    holder->addSubview(item);
    root->view()->addSubview(holder);
    int fired = 0;
    int owner = 0;
    // The second argument is the target key that removeTarget uses later to turn the recogniser's
    // action off.
    item->addGestureRecognizer(std::make_shared<GestureRecognizer>([&](GestureRecognizer&) { ++fired; }, &owner));

    TouchInjector touch;
    touch.tap(Point(30, 30));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(holder->cancelled, 1); // passed up from the item, cancelled
    EXPECT_EQ(holder->ended, 0);

    touch.drag(Point(30, 30), Point(55, 30)); // moved 25 points: no tap
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(holder->ended, 1);

    touch.tap(Point(150, 50)); // outside the item: the holder's own touch
    EXPECT_EQ(holder->ended, 2);

    // Removing the only target leaves the recogniser attached but with no action to call, so a tap
    // no longer fires.
    item->gestureRecognizers().front()->removeTarget(&owner);
    touch.tap(Point(30, 30));
    EXPECT_EQ(fired, 1);
}

TEST_F(ViewTreeTest, ProgressHUDsRecordWhatTheyShowAndHideOnTheVirtualClock)
{
    // The history is static and shared between tests, so it is cleared before counting records.
    ProgressHUD::clearHistory();
    std::shared_ptr<ProgressHUD> first = ProgressHUD::showHUDAddedTo(window.get(), true);
    first->setLabelText("正在努力加载中...");
    std::shared_ptr<ProgressHUD> second = ProgressHUD::showHUDAddedTo(window.get(), true);
    second->setMode(ProgressHUD::Mode::Text);
    second->setLabelText("用户名或密码错误");
    // Hiding after a 2.0-second delay leaves the HUD visible until the virtual clock reaches that
    // delay.
    second->hide(true, 2.0);
    // With two HUDs on the same view, the lookup returns the one added last.
    EXPECT_EQ(ProgressHUD::HUDForView(window.get()), second.get());

    host::MainLoop::main().advance(1.9);
    ASSERT_EQ(ProgressHUD::visible().size(), 2u);
    // At exactly 2.0 seconds the delayed hide has run: one HUD remains, and the lookup falls back
    // to first.
    host::MainLoop::main().advance(0.1);
    std::vector<ProgressHUD::Record> shown = ProgressHUD::visible();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "正在努力加载中...");
    EXPECT_EQ(ProgressHUD::HUDForView(window.get()), first.get());

    std::vector<ProgressHUD::Record> all = ProgressHUD::history();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].text, "用户名或密码错误");
    EXPECT_EQ(all[1].mode, ProgressHUD::Mode::Text);
    // The record keeps virtual-clock times, so the gap equals the 2.0-second delay exactly.
    EXPECT_DOUBLE_EQ(all[1].hiddenAt - all[1].shownAt, 2.0);
    EXPECT_EQ(all[1].host, window.get());

    // The first call hides the remaining HUD; the second finds none and returns false.
    EXPECT_TRUE(ProgressHUD::hideHUDForView(window.get(), true));
    EXPECT_FALSE(ProgressHUD::hideHUDForView(window.get(), true));
    EXPECT_TRUE(ProgressHUD::visible().empty());
}

TEST_F(ViewTreeTest, AnimationsSetFinalValuesAtOnceAndCompleteAfterTheirDuration)
{
    auto view = std::make_shared<View>(Rect(0, 0, 40, 40));
    bool finished = false;
    int before = View::animationsInFlight();
    // Values set inside the block take effect at once. Only the completion waits for the duration,
    // and it is passed true.
    View::animate(0.5, [&] { view->setCenter(Point(100, 100)); }, [&](bool done) { finished = done; });
    EXPECT_EQ(view->center(), Point(100, 100));
    EXPECT_EQ(View::animationsInFlight(), before + 1);
    // Just short of 0.5 seconds the completion has not run, and the in-flight count drops back
    // only after it does.
    host::MainLoop::main().advance(0.49);
    EXPECT_FALSE(finished);
    host::MainLoop::main().advance(0.01);
    EXPECT_TRUE(finished);
    EXPECT_EQ(View::animationsInFlight(), before);
}

} // namespace
