/*
 * Tests for the one shared interstitial manager, driven through scriptable fake adapters. Each
 * test configures networks, fixes the draw with drawAlways, starts the manager with start() and
 * then reaches it through manager(). The fake classes (instlAdMob, instlVQ and the rest) count
 * allocations, keep every adapter they made and record its loads, shows and stops, so a test can
 * check which adapter the manager chose and what it asked of it. The tests cover the first start's
 * double load, readiness, the priority mode's saved state, failure counting with its 30 s retry,
 * the pace of reloads, stopping and restarting, and load-and-show.
 */
#include "AdsFixture.h"

namespace ads_test {
namespace {

// Records each delegate message by name, in order, and answers every failure report with true.
class RecordingInstlDelegate : public VQAdInstlManagerDelegate {
public:
    void interstitialDidLoadAd(VQAdInstlManager&) override { calls.push_back("load"); }
    bool interstitialFailToLoadAd(VQAdInstlManager&, const std::optional<VQAdError>&) override
    {
        calls.push_back("fail");
        return true;
    }
    void interstitialDidPresentScreen(VQAdInstlManager&) override { calls.push_back("present"); }
    void interstitialDidDismissScreen(VQAdInstlManager&) override { calls.push_back("dismiss"); }
    void interstitialClicked(VQAdInstlManager&) override { calls.push_back("click"); }
    void interstitialApplicationWillEnterBackground(VQAdInstlManager&) override { calls.push_back("background"); }
    std::vector<std::string> calls;
};

// current() assumes the manager has a current adapter and that it is a FakeInstlAdapter; it is
// used only after start().
class VQAdInstlManagerTest : public AdsFixture {
protected:
    void SetUp() override
    {
        AdsFixture::SetUp();
        delegate = std::make_shared<RecordingInstlDelegate>();
    }
    // AdMob, GDT, BaiduMobAd, AppLovin (one per process) and the house ads at
    // weight 2 each: draws 9-10 AdMob, 7-8 GDT, 3-6 AppLovin (BaiduMobAd's
    // weight widens its band), 1-2 house ads.
    void useInstlNetworks(const Value& control = Value(), int highestRank = 0)
    {
        ValueMap ranked;
        // Only the house-ads record "VQ" takes the rank, with a count of 1; the other four records
        // stay unranked.
        if (highestRank) {
            ranked["priority"] = Value(highestRank);
            ranked["count"] = Value(1);
        }
        // No priority lists are passed, so the choice rests on the interstitial weights alone;
        // ReadinessLastsUntilTheNextLoad shows that this mode saves no state.
        useConfiguration(configuration(
            {network("AdMob", Value(1)), network("GDT", Value(2)), network("BaiduMobAd", Value(3)),
             network("AppLovin", Value(5)), network("VQ", Value(8), ranked)},
            perKind({},
                    {rate("AdMob", Value(2)), rate("GDT", Value(2)), rate("BaiduMobAd", Value(2)),
                     rate("AppLovin", Value(2)), rate("VQ", Value(2))},
                    {}),
            Value(), control));
    }
    VQAdInstlManager& start() { return VQAdInstlManager::managerWithDelegate(delegate, controller); }
    VQAdInstlManager& manager() { return VQAdInstlManager::sharedManager(); }
    FakeInstlAdapter& current() { return static_cast<FakeInstlAdapter&>(*manager().currAdapter()); }

    std::shared_ptr<RecordingInstlDelegate> delegate;
    using Calls = std::vector<std::string>;
};

TEST_F(VQAdInstlManagerTest, TheFirstLoadLoadsTheChosenNetworkTwice)
{
    useInstlNetworks();
    // Draw 4 falls in the 3-6 band, so AppLovin is chosen.
    drawAlways(4);
    start();
    EXPECT_TRUE(manager().isAllAdapterInit());
    // The one AppLovin adapter gets both requests: the pre-load and the load.
    EXPECT_EQ(instlAppLovin.allocations, 2);
    ASSERT_EQ(instlAppLovin.made.size(), 1u);
    EXPECT_EQ(instlAppLovin.made[0]->record.loads, 2);
    EXPECT_EQ(manager().currAdapter(), instlAppLovin.made[0]);
    EXPECT_EQ(instlAdMob.allocations + instlGDT.allocations + instlBaidu.allocations + instlVQ.allocations, 0);

    // An ordinary class gets two adapters.
    VQAdInstlManager::resetForTesting();
    // Draw 1 falls in the house ads' band, 1-2.
    drawAlways(1);
    start();
    ASSERT_EQ(instlVQ.made.size(), 2u);
    EXPECT_EQ(instlVQ.made[0]->record.loads, 1);
    EXPECT_EQ(instlVQ.made[1]->record.loads, 1);
    // Of the two adapters made, the second becomes current.
    EXPECT_EQ(manager().currAdapter(), instlVQ.made[1]);
    manager().loadAdInstl(); // later loads pre-load nothing
    EXPECT_EQ(instlVQ.made.size(), 3u);
}

TEST_F(VQAdInstlManagerTest, ReadinessLastsUntilTheNextLoad)
{
    useInstlNetworks();
    // Draw 9 falls in AdMob's band, 9-10.
    drawAlways(9);
    start();
    EXPECT_FALSE(manager().isReady());
    // The scripted show answers no, so the false result comes from the adapter, which still counts
    // the call.
    instlAdMob.script.showAnswer = false;
    EXPECT_FALSE(manager().showAdInstl()); // asked anyway, before any load finished
    EXPECT_EQ(current().record.shows, 1);
    instlAdMob.script.showAnswer = true;

    current().emit(kInstlLoaded);
    EXPECT_TRUE(manager().isReady());
    EXPECT_TRUE(manager().showAdInstl());
    current().emit(kInstlShown);
    current().emit(kInstlClicked);
    current().emit(kInstlLeavingApp);
    current().emit(kInstlDismissed);
    current().emit(6); // not an interstitial event: nothing
    EXPECT_EQ(delegate->calls, (Calls{"load", "present", "click", "background", "dismiss"}));
    EXPECT_TRUE(logged("== FakeAdMob Instl load finised "));
    EXPECT_TRUE(logged("== FakeAdMob Instl will ebter background "));
    EXPECT_TRUE(manager().isReady()); // showing and dismissing keep it
    // One shown event gives a success count of 1.
    EXPECT_EQ(manager().currAdapterAdSuccessCount(), 1);
    // Waiting for any pending write means the empty read below shows that nothing was saved.
    VQAdChoiceStateFile::waitUntilSaved();
    EXPECT_EQ(VQAdChoiceStateFile::read().getType(), Value::Type::NONE); // the rate mode saves nothing

    instlAdMob.script.loadAnswer = false;
    EXPECT_FALSE(manager().loadAdInstl()); // the adapter's answer
    EXPECT_FALSE(manager().isReady());
}

TEST_F(VQAdInstlManagerTest, AShownAdIsCountedAndSavedInThePriorityMode)
{
    // GDT alone is ranked 1 for interstitials with a count of 3; "adCustom" selects the priority
    // mode.
    useConfiguration(configuration({network("GDT", Value(2))}, perKind({}, {}, {}),
                                   perKind({}, {rank("GDT", Value(1), Value(3))}, {}), Value("adCustom")));
    start();
    EXPECT_EQ(manager().netConfig(), record("GDT"));
    EXPECT_EQ(manager().currAdapterAdCount(), 3);
    current().emit(kInstlShown);
    current().emit(kInstlShown);
    // Two shown events leave the success count at "2", saved as a string, while CurrAdCount and
    // CurrAdPriority stay numbers.
    Value saved = savedState("currentAdInstlConfig");
    EXPECT_EQ(host::json::write(host::member(saved, "InstlConfig")),
              R"({"CurrAdCount":3,"CurrAdName":"GDT","CurrAdPriority":1,"currAdSuccessCount":"2"})");
}

TEST_F(VQAdInstlManagerTest, LoadsDoNotResetTheFailureCount)
{
    useInstlNetworks();
    drawAlways(9);
    start();
    // Two failures stay below the reporting threshold, so the delegate hears nothing.
    current().emit(kInstlFailed);
    current().emit(kInstlFailed);
    EXPECT_TRUE(delegate->calls.empty());
    manager().loadAdInstl();
    current().emit(kInstlLoaded);
    EXPECT_EQ(manager().failureCount(), 2); // neither the load nor the success reset it
    // The reload above made a new AdMob adapter, and it is the current one.
    std::shared_ptr<FakeInstlAdapter> failing = instlAdMob.last();
    failing->emit(kInstlFailed);
    EXPECT_EQ(delegate->calls, (Calls{"load", "fail"}));
    // The third failure is reported and the count starts again from 0.
    EXPECT_EQ(manager().failureCount(), 0);
    EXPECT_FALSE(manager().isReady());
    EXPECT_EQ(manager().currAdapter(), failing); // no rank: no load at once
    // Thirty seconds later the retry makes a new adapter.
    host::MainLoop::main().advance(30);
    EXPECT_NE(manager().currAdapter(), failing);
}

TEST_F(VQAdInstlManagerTest, WithRanksTheThirdFailureReloadsAtOnceAndLater)
{
    // The rank goes to the VQ record, but draw 9 still picks AdMob; with a highest rank of 3, each
    // of the first three failures reloads at once.
    useInstlNetworks(Value(), 3);
    drawAlways(9);
    start();
    size_t made = instlAdMob.made.size();
    for (int i = 1; i <= 3; ++i) {
        current().emit(kInstlFailed);
        EXPECT_EQ(instlAdMob.made.size(), made + i); // at once, every time
    }
    EXPECT_EQ(delegate->calls, (Calls{"fail"}));
    host::MainLoop::main().advance(30);
    EXPECT_EQ(instlAdMob.made.size(), made + 4); // and once more later
}

// The house ads' first launch: every load fails inside the adapter's own
// load (the list is empty), and the delegate, like the facade, loads again
// when it hears. The failures reach the manager one frame later, the count
// starts again before the delegate hears, and so the loads keep a steady
// pace instead of recursing until the stack runs out.
class ReloadingInstlDelegate : public RecordingInstlDelegate {
public:
    // Reads the count at the moment of the report, then loads again from inside the report, as the
    // facade does.
    bool interstitialFailToLoadAd(VQAdInstlManager& manager, const std::optional<VQAdError>& error) override
    {
        countsSeen.push_back(manager.failureCount());
        RecordingInstlDelegate::interstitialFailToLoadAd(manager, error);
        manager.loadAdInstl();
        return true;
    }
    std::vector<int> countsSeen;
};

TEST_F(VQAdInstlManagerTest, FailuresInsideTheLoadComeOnTheNextFrameAndKeepASteadyPace)
{
    for (int highestRank : {3, 10}) {
        SCOPED_TRACE("highest rank " + std::to_string(highestRank));
        VQAdInstlManager::resetForTesting();
        // Clearing the list lets each pass count only its own adapters.
        instlAdMob.made.clear();
        useInstlNetworks(Value(), highestRank);
        drawAlways(9);
        // From here on, every AdMob load fails inside the adapter's own load.
        instlAdMob.script.onLoad = FakeScript::OnLoad::Failed;
        auto reloading = std::make_shared<ReloadingInstlDelegate>();
        VQAdInstlManager::managerWithDelegate(reloading, controller);
        EXPECT_EQ(manager().failureCount(), 0) << "the failure waits for the next frame";
        // Two adapters, for the pre-load and the load, as on any first start of an ordinary class.
        EXPECT_EQ(instlAdMob.made.size(), 2u);

        constexpr int kFrames = 600; // ten seconds at 60 frames a second
        for (int frame = 0; frame < kFrames; ++frame) {
            // Each frame delivers the failures queued on the frame before, which is what keeps the
            // reloads from recursing.
            host::MainLoop::main().frame(1.0 / 60);
        }
        // At most a few loads a frame, whatever the ranks.
        EXPECT_GE(instlAdMob.made.size(), 3u);
        // A bound of three loads per frame over the 600 frames.
        EXPECT_LE(instlAdMob.made.size(), 3u * kFrames);
        ASSERT_FALSE(reloading->countsSeen.empty());
        for (int seen : reloading->countsSeen) {
            EXPECT_EQ(seen, 0) << "the count starts again before the delegate hears";
        }
        // Because the count restarts on each report, it stays below the threshold at the end.
        EXPECT_LT(manager().failureCount(), VQAdManager::kFailuresReported);
    }
    // Sets the script back so later AdMob loads fail no more.
    instlAdMob.script.onLoad = FakeScript::OnLoad::Nothing;
}

TEST_F(VQAdInstlManagerTest, StoppingDetachesTheAdapterAndForgetsTheConfiguration)
{
    useInstlNetworks();
    drawAlways(9);
    start();
    std::shared_ptr<FakeInstlAdapter> detached = instlAdMob.last();
    // Stopping tells the adapter to stop, then clears both adapters, the controller and the
    // configuration.
    manager().stopDelegate();
    EXPECT_EQ(detached->record.stops, 1);
    EXPECT_EQ(manager().currAdapter(), nullptr);
    EXPECT_EQ(manager().lastAdapter(), nullptr);
    EXPECT_EQ(manager().parent(), nullptr);
    EXPECT_EQ(manager().netConfig(), nullptr);
    detached->emit(kInstlLoaded); // nobody listens any more
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_FALSE(manager().isReady());
    EXPECT_FALSE(manager().showAdInstl());

    // A new start reads the configuration cached meanwhile.
    ASSERT_TRUE(sdk::saveOneKeyPlist(
        configuration({network("AdMob", Value(1), ValueMap{{"key", Value("fresh")}})},
                      perKind({}, {rate("AdMob", Value(10))}, {})),
        sdk::cachesFilePath("/VQadconfig.plist"), "adConfig"));
    auto next = std::make_shared<RecordingInstlDelegate>();
    VQAdInstlManager::managerWithDelegate(next, controller);
    ASSERT_NE(manager().netConfig(), nullptr);
    EXPECT_EQ(manager().netConfig()->key.asString(), "fresh");
    // With AdMob the only weighted record, draw 9 still chooses it.
    EXPECT_EQ(manager().currAdapter(), instlAdMob.last());
    EXPECT_EQ(manager().parent(), controller);
    current().emit(kInstlLoaded);
    EXPECT_EQ(next->calls, (Calls{"load"}));
}

TEST_F(VQAdInstlManagerTest, WithoutANetworkLoadsAndShowsAnswerNo)
{
    // No interstitial adapter is chosen for Unity here, so the manager logs the no-platform line.
    useConfiguration(configuration({network("Unity", Value(4))}, perKind({}, {rate("Unity", Value(3))}, {})));
    start();
    EXPECT_TRUE(logged("== Not find the right platform. please try again."));
    EXPECT_FALSE(manager().loadAdInstl());
    EXPECT_FALSE(manager().showAdInstl());
    EXPECT_FALSE(manager().isReady());
    // The load-and-show request is still recorded even though nothing can load.
    manager().instlLoadAdShow();
    EXPECT_TRUE(manager().isLoadAndShow());
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(VQAdInstlManagerTest, LoadAndShowShowsOnceLoaded)
{
    useInstlNetworks();
    // Draw 7 picks GDT for the start; the next draw, 1, makes load-and-show choose the house ads.
    drawAlways(7);
    start();
    drawAlways(1);
    manager().instlLoadAdShow();
    EXPECT_EQ(manager().currAdapter(), instlVQ.last());
    EXPECT_EQ(current().record.shows, 0);
    // The finished load triggers the show on the manager's controller.
    current().emit(kInstlLoaded);
    EXPECT_EQ(current().record.shows, 1);
    EXPECT_EQ(current().record.controllers.back(), controller.get());
}

} // namespace
} // namespace ads_test
