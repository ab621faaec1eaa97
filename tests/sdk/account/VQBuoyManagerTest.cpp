/*
 * Tests VQBuoyManager, the shared manager of the floating VQBuoyView. It covers showing a single
 * button sized by device idiom and dismissing it along with tagged companion views and the account
 * tap. It also covers tucking the button half behind the nearer edge five seconds after the last
 * touch, holding the tuck while the menu is open, rebuilding the button on rotation, and
 * presenting the user centre. Time passes only through MainLoop::advance, so each delay is checked
 * on both sides of its deadline.
 */
#include "AccountFixture.h"

#include "host/ui/NavigationController.h"
#include "sdk/account/VQAccountCenterViewController.h"
#include "sdk/account/VQBuoyView.h"

namespace account_test {
namespace {

using host::ui::Point;
using host::ui::Rect;

class VQBuoyManagerTest : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        delegate = std::make_shared<RecordingDelegate>();
        VQAccount::sharedAccount().setDelegate(delegate);
    }
    VQBuoyManager& manager() { return VQBuoyManager::sharedManager(); }
    // Posts the button's move notice with bShowMenu set to "1" (menu open) or "0" (closed), which
    // the manager uses to cancel or restart its tuck timer.
    void postMove(const char* menuOpen)
    {
        host::NotificationCenter::defaultCenter().post(kVQBuoyViewMoveNotification, manager().bannerMV(),
                                                       ValueMap{{"bShowMenu", Value(menuOpen)}});
    }
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(VQBuoyManagerTest, ShowsOneButtonSizedForTheDeviceAtTheStoredPosition)
{
    manager().setBuoyPosition(Point(10, 100)); // before any show: only stored
    EXPECT_EQ(manager().bannerMV(), nullptr);
    manager().showBannerMenuView(root);
    VQBuoyView* button = manager().bannerMV();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(manager().isOpen());
    // On a phone the button is 40x40 at the stored origin with a menu width of 117. w and h are
    // 568 and 320 here.
    EXPECT_EQ(button->frame(), Rect(10, 100, 40, 40));
    EXPECT_FLOAT_EQ(button->nMenuWidth, 117);
    EXPECT_FLOAT_EQ(button->w, 568);
    EXPECT_FLOAT_EQ(button->h, 320);
    EXPECT_EQ(button->rootVc(), root);
    ASSERT_NE(button->viewWithTag(VQBuoyView::kLogoTag), nullptr);
    EXPECT_EQ(button->bannerMenuV()->tag(), VQBuoyView::kMenuTag);

    manager().showBannerMenuView(root); // a second show does nothing
    EXPECT_EQ(manager().bannerMV(), button);
    // Counts VQBuoyView children of the root view, to prove the second show added none.
    int buttons = 0;
    for (auto& subview : root->view()->subviews()) {
        buttons += dynamic_cast<VQBuoyView*>(subview.get()) != nullptr;
    }
    EXPECT_EQ(buttons, 1);

    manager().dismissBuoyView();
    // On a pad the button is 50x50 and the menu width is 137.
    host::device::setIdiom(host::InterfaceIdiom::Pad);
    manager().showBannerMenuView(root);
    EXPECT_EQ(manager().bannerMV()->frame(), Rect(10, 100, 50, 50));
    EXPECT_FLOAT_EQ(manager().bannerMV()->nMenuWidth, 137);
}

TEST_F(VQBuoyManagerTest, DismissTakesTheButtonAndItsCompanionsAway)
{
    manager().dismissBuoyView(); // nothing shown: nothing, no callback
    EXPECT_TRUE(delegate->calls().empty());

    manager().showBannerMenuView(root);
    // A shared handle keeps the button alive after dismissal, so its removed subviews can be
    // checked.
    std::shared_ptr<host::ui::View> button = manager().bannerMV()->handle();
    auto companion = std::make_shared<host::ui::View>(Rect(0, 0, 10, 10));
    // Any view in the root view tagged kCompanionTag is removed along with the button.
    companion->setTag(VQBuoyManager::kCompanionTag);
    root->view()->addSubview(companion);
    // The recognizer targets the manager. Dismissal removes its targets and clears accountTap.
    auto tap = std::make_shared<host::ui::GestureRecognizer>([](host::ui::GestureRecognizer&) {}, &manager());
    manager().setAccountTap(tap);

    manager().dismissBuoyView();
    EXPECT_FALSE(manager().isOpen());
    EXPECT_EQ(manager().bannerMV(), nullptr);
    EXPECT_EQ(button->superview(), nullptr);
    EXPECT_EQ(button->viewWithTag(VQBuoyView::kLogoTag), nullptr);
    EXPECT_EQ(button->viewWithTag(VQBuoyView::kMenuTag), nullptr);
    EXPECT_EQ(companion->superview(), nullptr);
    EXPECT_EQ(tap->targetCount(), 0u);
    EXPECT_EQ(manager().accountTap(), nullptr);
    EXPECT_EQ(delegate->calls(), std::vector<std::string>{"centerClose"});

    // A tuck still pending finds no button.
    host::MainLoop::main().advance(10);
}

TEST_F(VQBuoyManagerTest, TucksHalfBehindTheNearerEdgeFiveSecondsAfterTheLastTouch)
{
    struct Case {
        double x;
        double tuckedCentreX;
    } cases[] = {{10, 0}, {400, 568}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        manager().setBuoyPosition(Point(c.x, 100));
        manager().showBannerMenuView(root);
        VQBuoyView* button = manager().bannerMV();
        // At 4.99 seconds nothing has changed. At exactly 5 the button moves and fades.
        host::MainLoop::main().advance(4.99);
        EXPECT_FLOAT_EQ(button->alpha(), 1.0f);
        host::MainLoop::main().advance(0.01);
        EXPECT_DOUBLE_EQ(button->center().x, c.tuckedCentreX);
        // The y centre stays at 100 + 40 / 2 = 120.
        EXPECT_DOUBLE_EQ(button->center().y, 120);
        EXPECT_FLOAT_EQ(button->alpha(), VQBuoyManager::kTuckedAlpha);
        // Dismissed so the next case shows a fresh button at its own position.
        manager().dismissBuoyView();
    }
}

TEST_F(VQBuoyManagerTest, AnOpenMenuHoldsTheTuckUntilAClosingTouch)
{
    manager().setBuoyPosition(Point(10, 100));
    manager().showBannerMenuView(root);
    VQBuoyView* button = manager().bannerMV();
    host::MainLoop::main().advance(3);
    postMove("1"); // the menu opened: the pending tuck is cancelled, none scheduled
    host::MainLoop::main().advance(20);
    EXPECT_FLOAT_EQ(button->alpha(), 1.0f);

    postMove("0"); // closed again: tucked five seconds after this notice
    host::MainLoop::main().advance(4.9);
    EXPECT_FLOAT_EQ(button->alpha(), 1.0f);
    host::MainLoop::main().advance(0.1);
    EXPECT_FLOAT_EQ(button->alpha(), VQBuoyManager::kTuckedAlpha);

    // Each closing touch restarts the five seconds.
    button->setAlpha(1);
    postMove("0");
    host::MainLoop::main().advance(4);
    // The second notice at 4 seconds moves the deadline to 9 seconds, so at 8 the button is
    // untouched and at 9 it is tucked.
    postMove("0");
    host::MainLoop::main().advance(4);
    EXPECT_FLOAT_EQ(button->alpha(), 1.0f);
    host::MainLoop::main().advance(1);
    EXPECT_FLOAT_EQ(button->alpha(), VQBuoyManager::kTuckedAlpha);

    manager().isTouch = true; // the tuck then does nothing
    button->setAlpha(1);
    postMove("0");
    host::MainLoop::main().advance(6);
    // Six seconds is past the five-second deadline, yet the alpha is unchanged.
    EXPECT_FLOAT_EQ(button->alpha(), 1.0f);
}

TEST_F(VQBuoyManagerTest, RotationReplacesTheButtonAndReopensAnOpenMenu)
{
    manager().setBuoyPosition(Point(10, 100));
    manager().showBannerMenuView(root);
    VQBuoyView* button = manager().bannerMV();
    EXPECT_EQ(button->lastOrientation, static_cast<int64_t>(host::DeviceOrientation::LandscapeRight));

    // Face up and the orientation already handled change nothing.
    host::device::setOrientation(host::DeviceOrientation::FaceUp);
    // An explicit orientation notice while face up, and setting the orientation already recorded,
    // leave the origin where it was.
    host::NotificationCenter::defaultCenter().post(host::kOrientationDidChangeNotification);
    host::MainLoop::main().runPending();
    EXPECT_EQ(button->frame().origin, Point(10, 100));
    host::device::setOrientation(host::DeviceOrientation::LandscapeRight);
    host::MainLoop::main().runPending();
    EXPECT_EQ(button->frame().origin, Point(10, 100));

    // A real turn snaps the button to its edge, inside the root view.
    host::device::setOrientation(host::DeviceOrientation::LandscapeLeft);
    host::MainLoop::main().advance(0.1);
    // After a turn the button is snapped to the left edge: the centre x is 40 / 2 = 20, and y is
    // 120.
    EXPECT_EQ(button->center(), Point(20, 120));
    EXPECT_EQ(button->locationTag, VQBuoyView::kEdgeLeft);
    EXPECT_EQ(button->lastOrientation, static_cast<int64_t>(host::DeviceOrientation::LandscapeLeft));

    // With the menu open: closed, snapped, and opened again.
    bool opened = false;
    // Opens the menu with a 0.3-second animation. Once it is open, the frame widens to the menu
    // width of 117.
    button->showMenu(true, 0.3f, [&] { opened = true; });
    host::MainLoop::main().advance(0.31);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(button->bShowMenu);
    EXPECT_EQ(button->frame().width(), 117);
    host::device::setOrientation(host::DeviceOrientation::Portrait);
    // One second after the turn to portrait, the menu is open again at full width, not moving, and
    // the new orientation is recorded.
    host::MainLoop::main().advance(1);
    EXPECT_TRUE(button->bShowMenu);
    EXPECT_FALSE(button->bMoving);
    EXPECT_EQ(button->frame().width(), 117);
    EXPECT_FALSE(button->bannerMenuV()->isHidden());
    EXPECT_EQ(button->lastOrientation, static_cast<int64_t>(host::DeviceOrientation::Portrait));
}

TEST_F(VQBuoyManagerTest, UserCentreIsPresentedWithoutAnimationAndReported)
{
    manager().showBannerMenuView(root);
    // The centre is presented over the root without the help segment, and the delegate hears
    // centerShow.
    manager().showUserCenter();
    auto* navigation = dynamic_cast<host::ui::NavigationController*>(root->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    auto* centre = dynamic_cast<VQAccountCenterViewController*>(navigation->topViewController());
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->rootViewController(), root);
    EXPECT_FALSE(centre->isShowKefu);
    EXPECT_EQ(delegate->calls(), std::vector<std::string>{"centerShow"});
}

} // namespace
} // namespace account_test
