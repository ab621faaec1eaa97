// The floating video button under the finger: placed by the facade when the
// configuration allows, a tap asks for the video (with an alert when none is
// loaded), a drag moves it and it glides to the nearer side, and turning the
// device keeps it in place.

#include "SdkFixture.h"

#include "host/ui/TouchInjector.h"

namespace core_test {
namespace {

using host::ui::Point;

class VQVideoBuoyTest : public SdkFixture {
protected:
    void SetUp() override
    {
        SdkFixture::SetUp();
        host::device::setOrientation(host::DeviceOrientation::LandscapeRight);
        VQSdk::sharedSdk().showVideoBuoy(root);
        button = VQSdk::sharedSdk().bannerMV.get();
        ASSERT_NE(button, nullptr);
    }
    Point centre() const { return button->center(); }
    // The video manager with a video ready or not.
    void videoManager(bool ready)
    {
        writeBundleConfig(adConfiguration());
        VQSdk::sharedSdk().requestAdWithAdType(VQSdk::kVideo, sdkRecorder, root);
        settle();
        videoA.script.ready = videoB.script.ready = ready;
    }
    int shows() const
    {
        int count = 0;
        for (auto* network : {&videoA, &videoB}) {
            for (const auto& adapter : network->made) {
                count += adapter->record.shows;
            }
        }
        return count;
    }

    VQVideoBuoy* button = nullptr;
    host::ui::TouchInjector finger;
};

TEST_F(VQVideoBuoyTest, TheFacadePlacesOneButtonWhenTheConfigurationAllows)
{
    EXPECT_EQ(button->frame(), host::ui::Rect(0, 80, 60, 60));
    EXPECT_EQ(button->superview(), root->view());
    EXPECT_EQ(button->w, 568);
    EXPECT_EQ(button->h, 320);
    EXPECT_EQ(button->nMenuWidth, 97);
    EXPECT_EQ(button->locationTag, VQVideoBuoy::kSideNone);
    ASSERT_NE(button->bannerIV()->image(), nullptr);
    EXPECT_EQ(button->bannerIV()->tag(), VQVideoBuoy::kIconTag);
    EXPECT_TRUE(button->bannerMenuV()->isHidden());
    EXPECT_EQ(button->bannerMenuV()->viewWithTag(VQVideoBuoy::kPanelImageTag)->frame().width(), 37);

    // A second call replaces the button; with the configuration against it, nothing.
    std::shared_ptr<VQVideoBuoy> first = VQSdk::sharedSdk().bannerMV;
    VQSdk::sharedSdk().showVideoBuoy(root);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_NE(VQSdk::sharedSdk().bannerMV, first);
    EXPECT_EQ(root->view()->subviews().size(), 1u);
    VQSdk::resetForTesting();
    VQSdk::sharedSdk().showbuoy = false;
    VQSdk::sharedSdk().showVideoBuoy(root);
    EXPECT_EQ(VQSdk::sharedSdk().bannerMV, nullptr);
    // An iPad's button is larger.
    host::device::setIdiom(host::InterfaceIdiom::Pad);
    VQSdk::sharedSdk().showbuoy = true;
    VQSdk::sharedSdk().showVideoBuoy(root);
    EXPECT_EQ(VQSdk::sharedSdk().bannerMV->frame().width(), 70);
    EXPECT_EQ(VQSdk::sharedSdk().bannerMV->nMenuWidth, 100);
    host::device::setIdiom(host::InterfaceIdiom::Phone);
}

TEST_F(VQVideoBuoyTest, ATapAsksForTheVideoWithAnAlertWhenNoneIsLoaded)
{
    videoManager(false);
    Point c = centre();
    finger.begin(c);
    finger.end(Point(c.x + 3, c.y - 3));
    ASSERT_EQ(host::ui::AlertView::history().size(), 1u);
    EXPECT_EQ(host::ui::AlertView::history()[0]->message(), "视频还没加载好，请稍后再试一下哈");
    EXPECT_EQ(host::ui::AlertView::history()[0]->buttons(), std::vector<std::string>{"确定"});
    EXPECT_EQ(shows(), 1); // asked all the same
    EXPECT_TRUE(button->bShowMenu);
    EXPECT_EQ(button->center(), c); // a tap does not move it

    videoA.script.ready = videoB.script.ready = true;
    finger.tap(centre());
    EXPECT_EQ(host::ui::AlertView::history().size(), 1u);
    EXPECT_EQ(shows(), 2);
    EXPECT_FALSE(button->bShowMenu);
}

TEST_F(VQVideoBuoyTest, ADragMovesTheButtonAndItGlidesToTheNearerSide)
{
    struct Case {
        const char* name;
        double dropX;
        double expectedX;
        uint64_t side;
    } cases[] = {
        {"well left", 100, 30, VQVideoBuoy::kSideLeft},
        {"just left of the middle", 283, 30, VQVideoBuoy::kSideLeft},
        {"the middle", 284, 538, VQVideoBuoy::kSideRight},
        {"past the right edge", 600, 538, VQVideoBuoy::kSideRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finger.drag(centre(), Point(c.dropX, 150), 4);
        // Dragged: the centre followed the finger (inside the area), then glides.
        host::MainLoop::main().advance(0.11);
        EXPECT_EQ(button->center(), Point(c.expectedX, 150));
        EXPECT_EQ(button->locationTag, c.side);
        EXPECT_FALSE(button->bMoving);
    }
    EXPECT_TRUE(host::ui::AlertView::history().empty()); // no drag asked for the video
    // Dropped below the bottom: held inside.
    finger.drag(centre(), Point(300, 500), 4);
    host::MainLoop::main().advance(0.11);
    EXPECT_EQ(button->center().y, 290);
}

TEST_F(VQVideoBuoyTest, TurningTheDeviceKeepsTheButtonInItsArea)
{
    // Face up changes nothing.
    Point before = centre();
    host::device::setOrientation(host::DeviceOrientation::FaceUp);
    host::MainLoop::main().advance(0.2);
    EXPECT_EQ(centre(), before);
    EXPECT_EQ(button->lastOrientation, static_cast<int64_t>(host::DeviceOrientation::LandscapeRight));

    // Portrait: the area comes from the controller's view and the button snaps.
    root->view()->setFrame(host::ui::Rect(0, 0, 320, 568));
    host::device::setOrientation(host::DeviceOrientation::Portrait);
    host::MainLoop::main().advance(0.2);
    EXPECT_EQ(button->w, 320);
    EXPECT_EQ(button->h, 568);
    EXPECT_EQ(centre().x, 30);
    EXPECT_EQ(button->lastOrientation, static_cast<int64_t>(host::DeviceOrientation::Portrait));
    // Landscape: width and height swap.
    host::device::setOrientation(host::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(button->w, 568);
    EXPECT_EQ(button->h, 320);

    // With the button's flag set, a turn clears it and asks for the video.
    button->bShowMenu = true;
    host::device::setOrientation(host::DeviceOrientation::Portrait);
    EXPECT_FALSE(button->bShowMenu);
    EXPECT_EQ(host::ui::AlertView::history().size(), 1u);
}

} // namespace
} // namespace core_test
