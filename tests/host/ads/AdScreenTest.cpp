// What the stand-in networks show a player: a full-screen ad over the
// presenting controller's view with the network's face and a close control,
// touched as a player touches it; a video that counts down, fills its bar and
// ends by itself; a banner's face; and the networks' own objects putting
// their screens up and taking them down.

#include "host/ads/AdMobClient.h"
#include "host/ads/AdScreen.h"
#include "host/ads/GDTClient.h"
#include "host/ads/UnityClient.h"
#include "host/runtime/MainLoop.h"
#include "host/ui/TouchInjector.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace ads = host::ads;
namespace ui = host::ui;
using ads::AdScreen;

class AdScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::MainLoop::main().reset();
        host::MainLoop::main().bindToCurrentThread();
        ads::resetAllClients();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 480, 320));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        root->view()->setFrame(window->bounds());
    }
    void TearDown() override
    {
        ads::resetAllClients();
        host::MainLoop::main().reset();
    }

    // Presents a screen of `kind` that notes how it ended and its clicks.
    std::shared_ptr<AdScreen> present(AdScreen::Kind kind, const ads::AdLook& look = ads::kAdMobLook)
    {
        return AdScreen::present(
            root.get(), look, kind, [this](double watched) { endings.push_back(watched); }, [this] { ++clicks; });
    }
    bool tap(double x, double y) { return ui::TouchInjector(window.get()).tap(ui::Point(x, y)); }
    ui::View* topmost() const
    {
        const auto& views = root->view()->subviews();
        return views.empty() ? nullptr : views.back().get();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::vector<double> endings;
    int clicks = 0;
};

TEST_F(AdScreenTest, AnInterstitialCoversTheGameWithTheNetworksFaceUntilItsCloseControl)
{
    EXPECT_EQ(AdScreen::present(nullptr, ads::kAdMobLook, AdScreen::Kind::Interstitial, nullptr), nullptr);
    root->view()->addSubview(std::make_shared<ui::View>(ui::Rect(0, 0, 50, 50))); // the game's own view

    std::shared_ptr<AdScreen> screen = present(AdScreen::Kind::Interstitial);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(topmost(), screen.get());
    EXPECT_EQ(screen->frame(), root->view()->bounds());
    EXPECT_EQ(screen->backgroundColor(), ui::Color::rgb255(66, 133, 244));
    EXPECT_EQ(screen->nameLabel()->text(), "AdMob");
    EXPECT_EQ(screen->closeControl()->currentTitle(), " X ");
    EXPECT_EQ(screen->closeControl()->frame(), ui::Rect(480 - 8 - 36, 8, 36, 36));
    EXPECT_EQ(screen->countdownLabel(), nullptr);

    // A touch anywhere else is a click on the ad, and the game beneath hears nothing.
    EXPECT_TRUE(tap(20, 20));
    EXPECT_TRUE(tap(240, 140)); // on the name
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(endings.empty());
    host::MainLoop::main().advance(60); // an interstitial stays until it is closed
    EXPECT_TRUE(screen->isShown());

    EXPECT_TRUE(tap(480 - 8 - 18, 8 + 18));
    EXPECT_EQ(endings, std::vector<double>{0});
    EXPECT_FALSE(screen->isShown());
    EXPECT_EQ(clicks, 2);
}

TEST_F(AdScreenTest, AVideoCountsDownFillsItsBarAndEndsWatchedOrSkipped)
{
    std::shared_ptr<AdScreen> screen = present(AdScreen::Kind::Video, ads::kUnityLook);
    ASSERT_NE(screen->countdownLabel(), nullptr);
    EXPECT_EQ(screen->countdownLabel()->text(), "Reward in 5 s");
    EXPECT_EQ(screen->progressBar()->frame().width(), 0);

    host::MainLoop::main().advance(2.1);
    EXPECT_EQ(screen->countdownLabel()->text(), "Reward in 3 s");
    EXPECT_NEAR(screen->progressBar()->frame().width(), 480 * 2.0 / 5, 480 * 0.1 / 5 + 1e-6);
    EXPECT_TRUE(endings.empty());
    host::MainLoop::main().advance(2.9);
    EXPECT_EQ(endings, std::vector<double>{1.0});
    EXPECT_FALSE(screen->isShown());
    host::MainLoop::main().advance(10);
    EXPECT_EQ(endings.size(), 1u);
    EXPECT_EQ(host::MainLoop::main().pendingCount(), 0u);

    // Closed after two of its five seconds: skipped, with the share played.
    screen = present(AdScreen::Kind::Video);
    host::MainLoop::main().advance(2);
    EXPECT_TRUE(tap(480 - 8 - 18, 8 + 18));
    ASSERT_EQ(endings.size(), 2u);
    EXPECT_NEAR(endings[1], 0.4, 1e-9);
    host::MainLoop::main().advance(10);
    EXPECT_EQ(endings.size(), 2u);

    // Taken down by its network: gone without a word.
    screen = present(AdScreen::Kind::Video);
    screen->remove();
    host::MainLoop::main().advance(10);
    EXPECT_EQ(endings.size(), 2u);
    EXPECT_EQ(topmost(), nullptr);
}

TEST_F(AdScreenTest, ABannersFaceIsTheNetworksColourAndNameAndTakesTaps)
{
    auto banner = std::make_shared<ui::View>(ui::Rect(0, 270, 320, 50));
    root->view()->addSubview(banner);
    int tapped = 0;
    ads::dressBanner(*banner, ads::kGDTLook, [&] { ++tapped; });
    ads::dressBanner(*banner, ads::kGDTLook, [&] { tapped += 10; }); // a refresh: one face, the new action
    EXPECT_EQ(banner->backgroundColor(), ui::Color::rgb255(32, 168, 90));
    ASSERT_EQ(banner->subviews().size(), 1u);
    auto* face = dynamic_cast<ui::Button*>(banner->subviews()[0].get());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->currentTitle(), "GDT banner");
    EXPECT_EQ(face->frame(), banner->bounds());
    EXPECT_TRUE(tap(160, 290));
    EXPECT_EQ(tapped, 10);
}

// The networks' own objects: the screen comes with the presentation, its
// controls are the player's side, and the network's own end takes it down.
TEST_F(AdScreenTest, NetworksPutTheirScreensUpAndTakeThemDown)
{
    struct VideoListener : ads::admob::RewardedVideoDelegate {
        void rewardedVideoDidOpen(ads::admob::RewardedVideo&) override { heard.push_back("open"); }
        void rewardedVideoDidRewardUser(ads::admob::RewardedVideo&, const std::string&, double) override
        {
            heard.push_back("reward");
        }
        void rewardedVideoDidClose(ads::admob::RewardedVideo&) override { heard.push_back("close"); }
        std::vector<std::string> heard;
    };
    auto listener = std::make_shared<VideoListener>();
    auto video = ads::admob::RewardedVideo::sharedInstance();
    video->setDelegate(listener);
    video->loadRequest(*ads::admob::Request::request(), "unit");
    host::MainLoop::main().runPending();
    video->presentFromRootViewController(root.get());
    ASSERT_NE(video->screen(), nullptr);
    EXPECT_EQ(topmost(), video->screen());
    host::MainLoop::main().advance(AdScreen::kVideoSeconds);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"open", "reward", "close"}));
    EXPECT_EQ(video->screen(), nullptr);
    EXPECT_EQ(topmost(), nullptr);

    // An interstitial closed from the network's side (the player's side of
    // the stand-in) takes its screen with it; a tap on it clicks.
    struct GdtListener : ads::gdt::InterstitialDelegate {
        void interstitialClicked(ads::gdt::Interstitial&) override { heard.push_back("click"); }
        void interstitialDidDismissScreen(ads::gdt::Interstitial&) override { heard.push_back("dismiss"); }
        std::vector<std::string> heard;
    };
    auto gdtListener = std::make_shared<GdtListener>();
    auto interstitial = ads::gdt::Interstitial::create("key", "place");
    interstitial->setDelegate(gdtListener);
    interstitial->presentFromRootViewController(root.get());
    EXPECT_EQ(topmost()->backgroundColor(), ui::Color::rgb255(32, 168, 90));
    EXPECT_TRUE(tap(100, 100));
    interstitial->dismiss();
    EXPECT_EQ(gdtListener->heard, (std::vector<std::string>{"click", "dismiss"}));
    EXPECT_EQ(topmost(), nullptr);

    // A client that goes takes its screen along.
    interstitial->presentFromRootViewController(root.get());
    EXPECT_NE(topmost(), nullptr);
    interstitial.reset();
    EXPECT_EQ(topmost(), nullptr);

    // A class-level client: the Unity video skipped with the close control.
    struct UnityListener : ads::unity::Delegate {
        void unityAdsDidFinish(int state) override { states.push_back(state); }
        std::vector<int> states;
    };
    auto unityListener = std::make_shared<UnityListener>();
    ads::unity::initialize("game", unityListener);
    host::MainLoop::main().runPending();
    ads::unity::show(root.get());
    host::MainLoop::main().advance(1);
    ASSERT_NE(ads::unity::screen(), nullptr);
    EXPECT_TRUE(tap(480 - 8 - 18, 8 + 18));
    EXPECT_EQ(unityListener->states, std::vector<int>{ads::unity::kFinishSkipped});
    EXPECT_EQ(ads::unity::screen(), nullptr);
}

} // namespace
