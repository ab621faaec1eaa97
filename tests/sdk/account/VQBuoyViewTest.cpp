// The floating account button under the finger: the five-point rule between
// a tap and a drag, the drag clamped to the screen, the snap to the nearer
// edge, the menu and its items.

#include "ScreensFixture.h"

#include "host/ui/NavigationController.h"
#include "sdk/account/VQAccountCenterViewController.h"
#include "sdk/account/VQBuoyView.h"

namespace account_test {
namespace {

using host::ui::Point;

// Fixture that listens for the button's move notifications and shows the button over the root
// controller at (10, 100). It keeps a pointer to the button for the tests.
class VQBuoyViewTest : public ScreensFixture {
protected:
    void SetUp() override
    {
        ScreensFixture::SetUp();
        // Each move notification's "bShowMenu" entry is kept as a string, so "1" means the menu
        // opened and "0" means it closed.
        host::NotificationCenter::defaultCenter().addObserver(this, kVQBuoyViewMoveNotification,
                                                              [this](const host::Notification& n) {
                                                                  auto found = n.userInfo.find("bShowMenu");
                                                                  moves.push_back(found->second.asString());
                                                              });
        // The position is set before the button is shown, so every test starts from the same
        // place.
        VQBuoyManager::sharedManager().setBuoyPosition(Point(10, 100));
        VQBuoyManager::sharedManager().showBannerMenuView(root);
        button = VQBuoyManager::sharedManager().bannerMV();
    }
    void TearDown() override
    {
        // The observer lambda captures this, so it is removed before the fixture goes away.
        host::NotificationCenter::defaultCenter().removeObserver(this);
        ScreensFixture::TearDown();
    }
    Point logoCentre() const
    {
        // Centre of the logo image, converted from the banner image view's coordinates to window
        // coordinates with a null target. Every gesture in these tests starts here.
        return button->bannerIV()->convertPointTo(Point(button->nLogoWidth / 2, button->nLogoHeight / 2), nullptr);
    }
    VQBuoyView* button = nullptr;
    std::vector<std::string> moves;
};

TEST_F(VQBuoyViewTest, FivePointRule)
{
    // Each row pairs a finger offset with whether isMove calls it a drag. The sign matters as well
    // as the size: (0, -6) is a move but (0, 6) is not, and (3, 20) is a move but (-3, 20) is not.
    struct Case {
        double dx, dy;
        bool move;
    } cases[] = {{3, -20, false}, {3, 20, true}, {5, 5, false}, {6, 0, true}, {1, 6, true},
                 {-6, 0, true},   {-1, -6, true}, {0, 6, false}, {0, -6, true}, {-3, 20, false}};
    for (const Case& c : cases) {
        // The offsets are streamed into the failure message so a broken row can be identified.
        EXPECT_EQ(VQBuoyView::isMove(c.dx, c.dy), c.move) << c.dx << ", " << c.dy;
    }
}

TEST_F(VQBuoyViewTest, ATapTogglesTheMenuAndADragSnapsToTheNearerEdge)
{
    // Up 3 to the right and 20 higher: a tap, the menu opens towards the middle.
    Point c = logoCentre();
    // The lift at (3, -20) is a row that FivePointRule counts as no move, so this is a tap.
    finger.begin(c);
    finger.end(Point(c.x + 3, c.y - 20));
    EXPECT_TRUE(button->bShowMenu);
    EXPECT_FALSE(button->bannerMenuV()->isHidden());
    // With the menu open the button widens to 117.
    EXPECT_EQ(button->frame().width(), 117);
    EXPECT_EQ(moves, std::vector<std::string>{"1"});
    // The menu's images and the account item's subview exist only after 0.31 s of main-loop time.
    host::MainLoop::main().advance(0.31);
    EXPECT_NE(button->zhImg(), nullptr);
    EXPECT_NE(button->kefuImg(), nullptr);
    EXPECT_EQ(button->accountV()->subviews().size(), 1u);

    // With the menu open a drag moves nothing, and lifting closes the menu.
    Point before = button->center();
    // The drag ends with the menu open: the button stays at its height and the lift closes the
    // menu.
    finger.drag(logoCentre(), Point(300, 200));
    EXPECT_EQ(button->center().y, before.y);
    EXPECT_FALSE(button->bShowMenu);
    EXPECT_EQ(moves.back(), "0");
    // After the same delay the menu's images and subviews are removed again.
    host::MainLoop::main().advance(0.31);
    EXPECT_EQ(button->zhImg(), nullptr);
    EXPECT_EQ(button->accountV()->subviews().size(), 0u);

    // Drags: the centre follows the finger, then glides to the nearer edge,
    // inside the screen.
    struct Case {
        Point to;
        Point snapped;
    } cases[] = {{Point(283, 150), Point(20, 150)},
                 {Point(284, 150), Point(548, 150)},
                 {Point(566, 318), Point(548, 300)},
                 {Point(2, 2), Point(20, 20)}};
    // The centre ends at x 20 below 284 and at x 548 from 284 on, so 283 goes left and 284 goes
    // right. The y value is clamped to 20..300: (566, 318) gives (548, 300) and (2, 2) gives (20,
    // 20).
    for (const Case& k : cases) {
        SCOPED_TRACE(k.to.x);
        finger.drag(logoCentre(), k.to);
        EXPECT_FALSE(button->bShowMenu);
        EXPECT_EQ(moves.back(), "0");
        EXPECT_EQ(button->center(), k.snapped);
        // The recorded edge uses the same split at x 284 as the snap.
        EXPECT_EQ(button->locationTag, k.snapped.x < 284 ? VQBuoyView::kEdgeLeft : VQBuoyView::kEdgeRight);
        // After 0.1 s the glide is over and the moving flag is cleared.
        host::MainLoop::main().advance(0.1);
        EXPECT_FALSE(button->bMoving);
    }
}

TEST_F(VQBuoyViewTest, MenuItemsOpenTheUserCentreOnTheirPage)
{
    // Opens the menu and lets its items be built before they are tapped.
    finger.tap(logoCentre());
    host::MainLoop::main().advance(0.31);
    struct Case {
        host::ui::View* item;
        bool kefu;
    } cases[] = {{button->kefuV(), true}, {button->accountV(), false}};
    for (const Case& c : cases) {
        tap(c.item);
        // Tapping either item presents a navigation controller from the root, with the user centre
        // on top.
        auto* navigation = dynamic_cast<host::ui::NavigationController*>(root->presentedViewController());
        ASSERT_NE(navigation, nullptr);
        auto* centre = dynamic_cast<VQAccountCenterViewController*>(navigation->topViewController());
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(centre->isShowKefu, c.kefu);
        // The customer-service item opens on segment 0, and the account item opens on segment 1.
        EXPECT_EQ(centre->segControl()->selectedSegmentIndex(), c.kefu ? 0 : 1);
        navigation->dismissViewController(false);
        // runPending finishes the dismissal so the next row finds a fresh presented controller.
        host::MainLoop::main().runPending();
    }
    // The delegate hears centerShow once for each item tapped.
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"centerShow", "centerShow"}));
    EXPECT_TRUE(button->bShowMenu); // the menu stays open
}

} // namespace
} // namespace account_test
