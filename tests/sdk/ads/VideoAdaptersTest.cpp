// The video adapters over the network stand-ins, driven by the video manager:
// how each turns its client's callbacks into events 0-6, its time-out or
// polling, its "not linked" answer, that a callback told twice, or one that
// comes after its adapter is gone, counts for nothing, and what each
// network's video screen brings when it plays to its end or is closed.

#include "NetworkFixture.h"

#include "host/ads/AdMobClient.h"
#include "host/ads/AdScreen.h"
#include "host/ads/AppLovinClient.h"
#include "host/ads/UnityClient.h"
#include "host/ads/VungleClient.h"
#include "host/ads/YouMiClient.h"
#include "sdk/ads/VQAdVideoAdapterAdMob.h"

namespace ads_test {
namespace {

namespace admob = host::ads::admob;
namespace applovin = host::ads::applovin;
namespace unity = host::ads::unity;
namespace vungle = host::ads::vungle;
namespace youmi = host::ads::youmi;

using Codes = std::vector<int>;

class VideoDelegate : public VQAdVideoManagerDelegate {
public:
    std::string videotestDevices() override { return testDevice; }
    bool videoFailToLoadAd(VQAdVideoManager&, const std::optional<VQAdError>& error) override
    {
        reported.push_back(error);
        return true;
    }
    std::string testDevice;
    std::vector<std::optional<VQAdError>> reported;
};

class VideoAdaptersTest : public NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        delegate = std::make_shared<VideoDelegate>();
    }
    // The manager starts (its first load) with `name` as its only network.
    VQAdVideoManager& start(const char* name, int type, ValueMap fields = ValueMap())
    {
        useNetwork(Kind::Video, name, type, std::move(fields));
        return VQAdVideoManager::managerWithDelegate(delegate, controller);
    }
    VQAdVideoManager& manager() { return VQAdVideoManager::sharedManager(); }
    Codes events() { return eventsTaken(Kind::Video); }

    std::shared_ptr<VideoDelegate> delegate;
};

TEST_F(VideoAdaptersTest, VungleStartsOnceOwesOneLoadedEventPerLoadAndRewardsACompletedView)
{
    start("Vungle", 6, {{"key", Value("vungle-app")}});
    auto adapter = VQAdVideoAdapterVungle::sharedVungle();
    EXPECT_EQ(vungle::calls().named("start"), std::vector<std::string>{"start appId=vungle-app"});
    EXPECT_TRUE(logged("== Vungle video start loading... 1"));
    settle(); // playable, then a cached ad: one loaded event
    EXPECT_EQ(events(), (Codes{0}));
    EXPECT_TRUE(adapter->isFileReady());
    EXPECT_TRUE(manager().isReady());

    // A load while an ad is playable: loaded at once (the manager hears on
    // the next frame), and nothing more from later news.
    manager().loadAdVideo();
    settle();
    EXPECT_TRUE(logged("== Vungle video start loading... 2"));
    EXPECT_EQ(events(), (Codes{0, 0}));
    vungle::Sdk::shared()->setPlayable(true);
    vungle::Sdk::shared()->cacheAd();
    EXPECT_EQ(events(), (Codes{0, 0}));
    EXPECT_EQ(vungle::calls().count("start"), 1u);

    // Show: shown; a completed view closes before the reward; a close told twice counts once.
    EXPECT_TRUE(manager().showAdVideo());
    const e2d::ValueMap& options = vungle::Sdk::shared()->lastPlayOptions();
    EXPECT_EQ(options.at(vungle::kPlayPlacementKey).asString(), "StoreFront");
    EXPECT_EQ(options.at(vungle::kPlayAlertTitleKey).asString(), "广告还没有播放完成，退出无法获得奖励");
    EXPECT_EQ(options.at(vungle::kPlayExtraInfoKey).asValueVector().at(1).asString(), "Female");
    settle();
    vungle::loads().push(Answer::never()); // the next ad never caches
    vungle::Sdk::shared()->closeAd(true);
    vungle::Sdk::shared()->closeAd(true);
    EXPECT_EQ(events(), (Codes{0, 0, 4, 2, 6}));

    // Not playable after a show: nothing; without a show since the load: a load error.
    vungle::Sdk::shared()->setPlayable(false);
    EXPECT_EQ(events(), (Codes{0, 0, 4, 2, 6}));
    manager().loadAdVideo();
    vungle::Sdk::shared()->setPlayable(false);
    EXPECT_EQ(events(), (Codes{0, 0, 4, 2, 6, 1}));
    EXPECT_TRUE(adapter->isReady()); // whatever the client holds
}

TEST_F(VideoAdaptersTest, VungleAndUnityLoadsTimeOutAfterTwentySecondsOncePerLoad)
{
    struct Case {
        const char* name;
        int type;
        const char* timeoutLog;
    };
    for (const Case& c : {Case{"Vungle", 6, "== Vungle load time out"}, Case{"Unity", 4, "== unity load time out"}}) {
        SCOPED_TRACE(c.name);
        VQAdVideoManager::resetForTesting();
        clearLogs();
        vungle::loads().setStanding(Answer::never());
        unity::loads().setStanding(Answer::never());
        start(c.name, c.type);
        advance(19.9);
        EXPECT_EQ(events(), Codes{});
        advance(0.1);
        EXPECT_EQ(events(), (Codes{1}));
        EXPECT_TRUE(logged(c.timeoutLog));
        // The failure makes the manager load again at once: that load times out 20 s later, once.
        advance(19.9);
        EXPECT_EQ(events(), (Codes{1}));
        advance(0.1);
        EXPECT_EQ(events(), (Codes{1, 1}));

        // A loaded callback before the time-out leaves the check nothing to report.
        VQAdVideoManager::resetForTesting();
        clearLogs();
        vungle::loads().setStanding(Answer::succeed(5));
        unity::loads().setStanding(Answer::succeed(5));
        if (c.type == 6) {
            vungle::Sdk::shared()->startWithAppId("again"); // an ad is cached 5 s from now
        } else {
            unity::finish(unity::kFinishSkipped); // the client fills up 5 s from now
        }
        start(c.name, c.type);
        advance(30);
        EXPECT_EQ(events(), (Codes{0}));
    }
}

TEST_F(VideoAdaptersTest, VungleLoadsTenSecondsApartKeepTheirOwnTimeOut)
{
    vungle::loads().setStanding(Answer::never());
    start("Vungle", 6);
    advance(10);
    manager().loadAdVideo(); // the first load's check must not end this one early
    advance(15);
    EXPECT_EQ(events(), Codes{});
    advance(5);
    EXPECT_EQ(events(), (Codes{1}));
}

TEST_F(VideoAdaptersTest, UnityCountsOneReadyPerCycleAndRewardsAFinishedVideo)
{
    host::clients::setLinked(unity::kAdsClass, false);
    start("Unity", 4, {{"key", Value("game-7")}});
    auto adapter = VQAdVideoAdapterUnity::sharedUnity();
    EXPECT_FALSE(adapter->loadAdVideo(controller)); // not linked: no and nothing
    EXPECT_EQ(unity::calls().calls(), std::vector<std::string>{});
    host::clients::setLinked(unity::kAdsClass, true);

    manager().loadAdVideo();
    EXPECT_EQ(unity::calls().calls(), (std::vector<std::string>{"initialize gameId=game-7", "setDebugMode on=0"}));
    settle();
    unity::becomeReady();
    unity::becomeReady();
    EXPECT_EQ(events(), (Codes{0})); // three ready callbacks, one loaded event
    EXPECT_EQ(adapter->isLoadFinished(), 3);

    // A second creation by the manager: the same adapter, the short path.
    manager().loadAdVideo();
    settle(); // loaded at once: the manager hears on the next frame
    EXPECT_EQ(manager().currAdapter(), adapter);
    EXPECT_TRUE(logged("== unity start loading ...3"));
    EXPECT_EQ(events(), (Codes{0, 0}));

    // Completed: the reward before the close; skipped: the close alone.
    unity::loads().setStanding(Answer::never());
    EXPECT_TRUE(manager().showAdVideo());
    settle();
    unity::finish(unity::kFinishCompleted);
    unity::finish(unity::kFinishCompleted); // told twice: once
    EXPECT_EQ(events(), (Codes{0, 0, 4, 6, 2}));
    unity::becomeReady();
    EXPECT_EQ(events(), (Codes{0, 0, 4, 6, 2, 0})); // the first ready since the start
    EXPECT_TRUE(manager().showAdVideo());
    settle();
    unity::finish(unity::kFinishSkipped);
    EXPECT_EQ(events(), (Codes{0, 0, 4, 6, 2, 0, 4, 2}));

    // Nothing ready: no; a controller being dismissed: a failure and no.
    EXPECT_FALSE(adapter->showAdVideo(controller));
    auto presenter = std::make_shared<host::ui::ViewController>();
    auto window = std::make_shared<host::ui::Window>(host::ui::Screen::main().bounds());
    window->setRootViewController(presenter);
    presenter->presentViewController(controller, false);
    presenter->dismissViewController(true);
    clearLogs();
    EXPECT_FALSE(adapter->showAdVideo(controller));
    EXPECT_EQ(events(), (Codes{1}));
    clearLogs();
    EXPECT_FALSE(adapter->showAdVideo(nullptr));
    EXPECT_EQ(events(), (Codes{1}));
}

TEST_F(VideoAdaptersTest, YouMiPollsUntilAVideoIsThereAndReportsItOnce)
{
    youmi::loads().push(Answer::fail());
    youmi::loads().push(Answer::fail());
    start("YouMi", 7, {{"key", Value("ym-app")}, {"videoID", Value("ym-key")}});
    EXPECT_EQ(youmi::calls().calls(), (std::vector<std::string>{"setup appId=ym-app appKey=ym-key cache=1",
                                                                 "allowCellular allow=1"}));
    advance(0.9);
    EXPECT_EQ(youmi::calls().count("checkVideoAvailable"), 0u);
    advance(0.1); // the first check after 1 s: none
    advance(2);   // again: none
    EXPECT_EQ(events(), Codes{});
    EXPECT_EQ(youmi::calls().count("checkVideoAvailable"), 2u);
    advance(2); // the third: there is one
    EXPECT_EQ(events(), (Codes{0}));
    EXPECT_EQ(youmi::calls().count("checkVideoAvailable"), 3u);
    advance(20); // no more questions
    EXPECT_EQ(youmi::calls().count("checkVideoAvailable"), 3u);
    int empty = 0;
    for (const std::string& line : logs()) {
        empty += line.find("没有视频可以播放") != std::string::npos;
    }
    EXPECT_EQ(empty, 2);

    // Two loads while the inventory is empty: one chain of questions, one loaded event.
    youmi::loads().setStanding(Answer::fail());
    manager().loadAdVideo();
    EXPECT_TRUE(logged("YouMi video start loading... 2"));
    advance(0.5); // asked from the worker pool
    manager().loadAdVideo();
    advance(3);
    youmi::loads().setStanding(Answer::succeed());
    advance(10);
    EXPECT_EQ(events(), (Codes{0, 0}));

    // Show: will play, then the valid view's reward and the close; a failed download.
    manager().showAdVideo();
    youmi::finishPlaying(true);
    youmi::failDownload();
    settle();
    EXPECT_EQ(events(), (Codes{0, 0, 4, 6, 2, 1}));
    EXPECT_EQ(youmi::calls().count("setup"), 1u);
}

TEST_F(VideoAdaptersTest, AppLovinPreloadsEveryLoadAndRewardsAnyEndOfPlayback)
{
    applovin::loads().push(Answer::fail(204));
    applovin::loads().push(Answer::never()); // the manager's next load, at once after the failure
    start("AppLovin", 5, {{"key", Value("al-key")}});
    auto adapter = VQAdVideoAdapterAppLovin::sharedAppLovin();
    settle();
    EXPECT_EQ(events(), (Codes{1}));
    std::vector<std::string> calls = applovin::calls().calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "sdk key=al-key");
    EXPECT_EQ(calls[1], "incentivizedCreate key=al-key");
    EXPECT_EQ(applovin::calls().count("incentivizedPreload"), 2u);
    EXPECT_FALSE(manager().isReady());

    // A show with nothing ready starts a new preload and still answers yes.
    EXPECT_TRUE(adapter->showAdVideo(controller));
    EXPECT_TRUE(logged("== AppLovin video start loading... 2"));
    settle();
    EXPECT_EQ(events(), (Codes{1, 0}));
    EXPECT_TRUE(manager().isReady());

    // A quarter of the video still earns the reward; the ad hides afterwards.
    EXPECT_TRUE(manager().showAdVideo());
    settle();
    adapter->incentivizedInterstitial()->click();
    adapter->incentivizedInterstitial()->finishPlayback(25);
    EXPECT_EQ(events(), (Codes{1, 0, 4, 5, 6, 2}));
    EXPECT_EQ(adapter->rewardCurrency(), "coins");
    EXPECT_EQ(adapter->rewardAmount(), 10);
    EXPECT_EQ(applovin::calls().count("incentivizedCreate"), 1u);
}

TEST_F(VideoAdaptersTest, AdMobNeedsAControllerAndItsLibraryAndHearsOnlyItsOwnLoad)
{
    useNetwork(Kind::Video, "AdMob", 1, {{"videoID", Value("ca-video")}});
    // No controller: no, and nothing asked of the client.
    VQAdVideoManager::managerWithDelegate(delegate, nullptr);
    EXPECT_EQ(admob::calls().calls(), std::vector<std::string>{});
    host::clients::setLinked(admob::kRequestClass, false);
    VQAdVideoManager::managerWithDelegate(delegate, controller);
    EXPECT_EQ(admob::calls().calls(), std::vector<std::string>{});
    EXPECT_FALSE(manager().currAdapter()->loadAdVideo(controller));
    host::clients::setLinked(admob::kRequestClass, true);

    delegate->testDevice = "dev-9";
    admob::loads().push(Answer::fail(3, 0, "no fill"));
    manager().loadAdVideo();
    auto first = std::static_pointer_cast<VQAdVideoAdapterAdMob>(manager().currAdapter());
    EXPECT_EQ(admob::calls().named("videoLoadRequest"),
              std::vector<std::string>{"videoLoadRequest adUnit=ca-video testDevices=dev-9"});
    EXPECT_EQ(first->parent(), controller);
    settle();
    // The failure moves the manager on to its next load at once (a new adapter), which succeeds.
    EXPECT_EQ(events(), (Codes{1, 0}));
    EXPECT_NE(manager().currAdapter(), first);

    // The video: opened, the player leaves, earns the reward, closes.
    EXPECT_TRUE(manager().showAdVideo());
    settle();
    auto video = admob::RewardedVideo::sharedInstance();
    video->leaveApplication();
    video->finishPlaying(true);
    video->finishPlaying(true); // told twice: once
    EXPECT_EQ(events(), (Codes{1, 0, 4, 3, 6, 2}));
    auto current = std::static_pointer_cast<VQAdVideoAdapterAdMob>(manager().currAdapter());
    EXPECT_EQ(current->openDate(), kNow);
    EXPECT_EQ(current->closeDate(), kNow);
    EXPECT_FALSE(manager().isReady()); // shown: nothing loaded until the next load
}

// The player's side of every network through its screen: a video left to
// play to its end earns the reward; one closed early does not (except on
// AppLovin, whose adapter rewards any end of playback). The screen covers the
// presenting controller's view (for AppLovin, which shows itself, the key
// window's root controller's) and goes when the video ends.
TEST_F(VideoAdaptersTest, EveryNetworksVideoPlaysOnItsScreenAndEndsWatchedOrSkipped)
{
    using host::ads::AdScreen;
    std::shared_ptr<host::ui::Window> window = showControllerInKeyWindow();
    struct Case {
        const char* name;
        int type;
        Codes watched; // after the loaded event
        Codes skipped;
    };
    const Case cases[] = {
        {"AdMob", 1, {4, 6, 2}, {4, 2}},
        {"Unity", 4, {4, 6, 2}, {4, 2}},
        {"AppLovin", 5, {4, 6, 2}, {4, 6, 2}},
        {"Vungle", 6, {4, 2, 6}, {4, 2}},
        {"YouMi", 7, {4, 6, 2}, {4, 2}},
    };
    for (const Case& c : cases) {
        for (bool toTheEnd : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (toTheEnd ? ", watched" : ", skipped"));
            resetNetworkAdapters();
            clients::resetAllClients();
            VQAdVideoManager::resetForTesting();
            clearLogs();
            start(c.name, c.type);
            advance(2); // loaded (YouMi asks a second after its set-up)
            ASSERT_EQ(events(), (Codes{0}));
            clearLogs();
            ASSERT_TRUE(manager().showAdVideo());
            settle();
            AdScreen* screen = shownScreen();
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->nameLabel()->text(), c.name);
            if (toTheEnd) {
                advance(AdScreen::kVideoSeconds);
            } else {
                advance(2);
                screen->closeControl()->sendActionsForControlEvents(host::ui::TouchUpInside);
            }
            settle();
            // What follows the close is the network's next load (Unity fills up again).
            EXPECT_TRUE(beginsWith(events(), toTheEnd ? c.watched : c.skipped)) << ::testing::PrintToString(events());
            EXPECT_TRUE(controller->view()->subviews().empty());
        }
    }
    host::ui::Application::shared().reset();
}

} // namespace
} // namespace ads_test
