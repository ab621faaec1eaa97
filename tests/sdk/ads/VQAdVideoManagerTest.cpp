/*
 * Checks the shared video manager. Its start, through managerWithDelegate, draws a network,
 * pre-loads every video network on the first rate choice, and then makes and loads the chosen
 * adapter. Events are handled only from adapters of the current adapter's class or a subclass of
 * it. They reach the recording delegate on the main loop, in the order they were emitted. A
 * failure either starts a new choice at once or is counted; from the third counted failure on, it
 * is reported and a reload is scheduled 30 seconds later. The fake networks videoAdMob, videoUnity
 * and videoAppLovin record the adapters they make and the loads and shows each one receives.
 */
#include "AdsFixture.h"

#include <thread>

namespace ads_test {
namespace {

// Remembers every message in order, and whether each came on the main loop.
class RecordingVideoDelegate : public VQAdVideoManagerDelegate {
public:
    void videoDidLoadAd(VQAdVideoManager&) override { note("load"); }
    bool videoFailToLoadAd(VQAdVideoManager&, const std::optional<VQAdError>& error) override
    {
        note("fail");
        lastError = error;
        return handlesFailure;
    }
    void videoDidPresentScreen(VQAdVideoManager&) override { note("present"); }
    void videoDidDismissScreen(VQAdVideoManager&) override { note("dismiss"); }
    void videoApplicationWillEnterBackground(VQAdVideoManager&) override { note("background"); }
    void videoClicked(VQAdVideoManager&) override { note("click"); }
    void videoRewardCompleted(VQAdVideoManager&) override { note("reward"); }

    // allOnMain only ever goes from true to false, so a single message delivered off the main loop
    // is enough to fail the check.
    void note(const char* what)
    {
        calls.push_back(what);
        allOnMain = allOnMain && host::MainLoop::main().isMainThread();
    }
    std::vector<std::string> calls;
    std::optional<VQAdError> lastError;
    // Returned from videoFailToLoadAd. When it is false the manager does not reset its failure
    // count, and every later failure is reported again.
    bool handlesFailure = true;
    bool allOnMain = true;
};

class VQAdVideoManagerTest : public AdsFixture {
protected:
    // Each test gets a new delegate, so calls noted in one test never show up in the next.
    void SetUp() override
    {
        AdsFixture::SetUp();
        delegate = std::make_shared<RecordingVideoDelegate>();
    }
    // AdMob, BaiduMobAd (no video adapter), Unity and AppLovin; video weights
    // 3, 2, 5 (AppLovin none): draws 8-10 choose AdMob, 1-5 Unity.
    // `control` "adCustom" selects the priority mode (each parse sets the mode).
    void useVideoNetworks(ValueMap admobExtra = ValueMap(), const Value& priorities = Value(),
                          const char* control = nullptr)
    {
        // admobExtra is added to AdMob's network entry, for example "priority" and "count", which
        // the priority-mode checks need. `priorities` fills the per-kind rank lists.
        useConfiguration(configuration(
            {network("AdMob", Value(1), admobExtra), network("BaiduMobAd", Value(3)), network("Unity", Value(4)),
             network("AppLovin", Value(5))},
            perKind({}, {}, {rate("AdMob", Value(3)), rate("BaiduMobAd", Value(2)), rate("Unity", Value("5"))}),
            priorities, control ? Value(control) : Value()));
    }
    VQAdVideoManager& start()
    {
        return VQAdVideoManager::managerWithDelegate(delegate, controller);
    }
    VQAdVideoManager& manager() { return VQAdVideoManager::sharedManager(); }
    // The static_cast assumes the current adapter exists and was made by a fake video network;
    // call it only after a load has chosen one.
    FakeVideoAdapter& current() { return static_cast<FakeVideoAdapter&>(*manager().currAdapter()); }

    std::shared_ptr<RecordingVideoDelegate> delegate;
    using Calls = std::vector<std::string>;
};

TEST_F(VQAdVideoManagerTest, TheFirstRateChoicePreloadsEveryNetworkThenLoadsTheChosenOne)
{
    useVideoNetworks();
    // Draw 9 lands in AdMob's band, 8 to 10.
    drawAlways(9);
    start();
    EXPECT_TRUE(manager().isAllAdapterInit());
    EXPECT_EQ(manager().index(), 9);
    EXPECT_EQ(manager().netConfig(), record("AdMob"));
    // One pre-loaded adapter per record with a video class, then the chosen
    // network's adapter once more as the current one.
    ASSERT_EQ(videoAdMob.made.size(), 2u);
    EXPECT_EQ(manager().currAdapter(), videoAdMob.made[1]);
    EXPECT_EQ(videoAdMob.made[0]->record.loads, 1);
    EXPECT_EQ(videoAdMob.made[1]->record.loads, 1);
    // Unity and AppLovin are each loaded once by the pre-load, AppLovin even though it has no
    // weight. BaiduMobAd has no video class, so nothing is made for it.
    EXPECT_EQ(videoUnity.totalLoads(), 1);
    EXPECT_EQ(videoAppLovin.totalLoads(), 1);
    // The adapter is given the controller, the delegate, the manager, its own record and the
    // configuration.
    EXPECT_EQ(videoAdMob.made[1]->record.controllers[0], controller.get());
    EXPECT_EQ(videoAdMob.made[1]->delegate(), delegate);
    EXPECT_EQ(videoAdMob.made[1]->videoManager(), &manager());
    EXPECT_EQ(videoAdMob.made[1]->netConfig(), record("AdMob"));
    EXPECT_EQ(videoAdMob.made[1]->config(), &config());

    // Later loads pre-load nothing.
    drawAlways(2);
    manager().loadAdVideo();
    EXPECT_EQ(videoAdMob.made.size(), 2u);
    // Unity's class gives out a single instance, so the current adapter is the one made by the
    // pre-load, now loaded a second time.
    EXPECT_EQ(videoUnity.totalLoads(), 2);
    // The adapter being replaced is kept as lastAdapter.
    EXPECT_EQ(manager().lastAdapter(), videoAdMob.made[1]);
    EXPECT_EQ(manager().currAdapter(), videoUnity.made[0]);

    // In the priority mode the first load pre-loads nothing.
    VQAdVideoManager::resetForTesting();
    useVideoNetworks(ValueMap{{"priority", Value(1)}, {"count", Value(1)}}, Value(), "adCustom");
    start();
    EXPECT_FALSE(manager().isAllAdapterInit());
    // Only one adapter is added to the two made earlier: the chosen AdMob one, with no pre-load in
    // priority mode.
    EXPECT_EQ(videoAdMob.made.size(), 3u);
    EXPECT_EQ(manager().currAdapter(), videoAdMob.made[2]);
}

TEST_F(VQAdVideoManagerTest, OnlyEventsOfTheCurrentAdaptersClassCount)
{
    useVideoNetworks();
    drawAlways(9);
    start();
    // Unity's adapter is not of the current adapter's class, AdMob's, so its events produce no
    // delegate call and no log line.
    videoUnity.last()->emit(kVideoLoaded); // pre-loaded, another class: ignored
    videoUnity.last()->emit(kVideoLeavingApp);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_FALSE(manager().isready());
    EXPECT_FALSE(logged("Unity"));

    // This adapter came from the pre-load, not the current slot, but it has the current adapter's
    // class, so its load counts and makes the manager ready.
    videoAdMob.made[0]->emit(kVideoLoaded); // pre-loaded, same class: handled
    EXPECT_EQ(delegate->calls, (Calls{"load"}));
    EXPECT_TRUE(manager().isready());
    EXPECT_TRUE(logged("== FakeAdMob video load finished "));

    // The entry gives a class name, network type 1, an allocation that is not single-instance, and
    // AdMob's class as parent. Events from a subclass of the current class are handled too.
    FakeVideoNetwork subclass{"VQAdVideoAdapterFakeAdMobTwo", 1, false, &videoAdMob.adapterClass};
    auto child = subclass.adapterClass.allocateAs<FakeVideoAdapter>();
    child->initWithIndtlDelegate(delegate, &manager(), record("AdMob"), &config());
    child->emit(kVideoClicked);
    EXPECT_EQ(delegate->calls, (Calls{"load", "click"}));
    EXPECT_TRUE(logged("== FakeAdMobTwo video click ad "));

    clearLogs();
    // Codes outside the known events produce neither a delegate call nor a log line.
    current().emit(9); // unknown codes: nothing at all
    current().emit(-1);
    EXPECT_EQ(delegate->calls, (Calls{"load", "click"}));
    EXPECT_TRUE(logs().empty());
}

TEST_F(VQAdVideoManagerTest, AWatchedVideoIsPresentedRewardedAndDismissedInOrder)
{
    useVideoNetworks();
    drawAlways(9);
    start();
    current().emit(kVideoShown);
    current().emit(kVideoRewarded);
    current().emit(kVideoClosed);
    current().emit(kVideoLeavingApp);
    EXPECT_EQ(delegate->calls, (Calls{"present", "reward", "dismiss", "background"}));
    // The reward counts as a success for the current adapter.
    EXPECT_EQ(manager().currAdapterAdSuccessCount(), 1);
    // The rate mode counts the reward but saves nothing.
    VQAdChoiceStateFile::waitUntilSaved();
    EXPECT_EQ(VQAdChoiceStateFile::read().getType(), Value::Type::NONE);

    setPriorityMode(true);
    // In priority mode the same reward also writes the video record, with the running count of 2.
    current().emit(kVideoRewarded);
    EXPECT_EQ(manager().currAdapterAdSuccessCount(), 2);
    Value saved = savedState("currentAdVideoConfig");
    EXPECT_EQ(host::member(saved, "VideoConfig", "CurrAdName").asString(), "AdMob");
    EXPECT_EQ(host::member(saved, "VideoConfig", "currAdSuccessCount").asString(), "2");
    EXPECT_TRUE(delegate->allOnMain);
}

TEST_F(VQAdVideoManagerTest, EventsFromOtherThreadsReachTheDelegateOnTheMainLoopInOrder)
{
    useVideoNetworks();
    drawAlways(9);
    start();
    std::shared_ptr<FakeVideoAdapter> adapter = videoAdMob.last();
    // Events emitted off the main loop are queued for it and not delivered on this thread.
    std::thread network([adapter] {
        adapter->emit(kVideoLoaded);
        adapter->emit(kVideoShown);
        adapter->emit(kVideoRewarded);
    });
    network.join();
    EXPECT_TRUE(delegate->calls.empty()); // nothing touched off the main loop
    EXPECT_FALSE(manager().isready());
    // An event emitted on the main loop first delivers the ones still queued, so the delegate
    // still sees them in the order they were emitted.
    adapter->emit(kVideoClosed); // on the main loop: after the ones waiting
    EXPECT_EQ(delegate->calls, (Calls{"load", "present", "reward", "dismiss"}));
    // The queued events have already been delivered, so the drain posted for them finds nothing
    // left.
    host::MainLoop::main().runPending(); // the posted drain finds nothing more
    EXPECT_EQ(delegate->calls.size(), 4u);
    EXPECT_TRUE(delegate->allOnMain);
    EXPECT_TRUE(manager().isready());
}

TEST_F(VQAdVideoManagerTest, AFailureMovesOnAtOnceWhileRanksAllowIt)
{
    // AdMob's entry carries a rank, so a failure moves on to a new choice at once instead of being
    // counted toward a report.
    useVideoNetworks(ValueMap{{"priority", Value("1")}});
    drawAlways(9);
    start();
    std::shared_ptr<FakeVideoAdapter> failing = videoAdMob.last();
    // The new choice draws 3, which lands in Unity's band.
    drawAlways(3);
    failing->emit(kVideoFailed, VQAdError{"net", 3, "no fill"});
    EXPECT_TRUE(logged("== FakeAdMob video load error "));
    EXPECT_TRUE(manager().isCurrAdapterLoadFail());
    EXPECT_EQ(manager().currAdapter(), videoUnity.last()); // a new draw, a new load
    // Unity is loaded twice: once by the pre-load and once as the new choice.
    EXPECT_EQ(videoUnity.totalLoads(), 2);
    EXPECT_EQ(manager().failureCount(), 0); // the load started the count again
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(host::MainLoop::main().pendingCount(), 0u); // no retry scheduled
}

TEST_F(VQAdVideoManagerTest, RepeatedFailuresAreReportedAndRetriedThirtySecondsLater)
{
    // AdMob's entry has no rank here, so failures are counted instead of moving on at once.
    useVideoNetworks(); // no ranks: no load at once
    drawAlways(9);
    start();
    std::shared_ptr<FakeVideoAdapter> failing = videoAdMob.last();
    failing->emit(kVideoFailed);
    failing->emit(kVideoFailed);
    EXPECT_EQ(manager().failureCount(), 2);
    EXPECT_EQ(manager().currAdapter(), failing);
    EXPECT_TRUE(delegate->calls.empty());
    // The third failure is reported with its error, and the count starts again from 0.
    failing->emit(kVideoFailed, VQAdError{"net", 9, "timed out"});
    EXPECT_EQ(delegate->calls, (Calls{"fail"}));
    ASSERT_TRUE(delegate->lastError.has_value());
    EXPECT_EQ(delegate->lastError->code, 9);
    EXPECT_EQ(manager().failureCount(), 0);
    EXPECT_FALSE(manager().isready());

    // At 29.9 seconds the scheduled reload has not run yet, so the failing adapter is still the
    // current one.
    host::MainLoop::main().advance(29.9);
    EXPECT_EQ(manager().currAdapter(), failing);
    host::MainLoop::main().advance(0.1);
    EXPECT_NE(manager().currAdapter(), failing); // loaded again
    // Two AdMob adapters from the start plus one from the reload, which drew 9 again and chose
    // AdMob.
    EXPECT_EQ(videoAdMob.made.size(), 3u);
}

TEST_F(VQAdVideoManagerTest, ADelegateThatIgnoresFailuresGetsAReloadPerFailure)
{
    delegate->handlesFailure = false;
    useVideoNetworks();
    drawAlways(9);
    start();
    std::shared_ptr<FakeVideoAdapter> failing = videoAdMob.last();
    // Because the delegate does not handle failures, the count is never reset. Failures 3, 4 and 5
    // are each reported and each schedule a reload.
    for (int i = 0; i < 5; ++i) {
        failing->emit(kVideoFailed);
    }
    EXPECT_EQ(manager().failureCount(), 5); // never reset by a report
    EXPECT_EQ(delegate->calls, (Calls{"fail", "fail", "fail"}));
    size_t before = videoAdMob.made.size();
    host::MainLoop::main().advance(30);
    // The three reloads all fire at the 30-second mark, and each makes a new AdMob adapter.
    EXPECT_EQ(videoAdMob.made.size(), before + 3); // three loads scheduled, three made
    EXPECT_EQ(manager().failureCount(), 0);
}

TEST_F(VQAdVideoManagerTest, WithoutANetworkThereIsNoAdapterAndShowingReloads)
{
    // BaiduMobAd is the only network and has no video class, so no adapter can be chosen.
    useConfiguration(configuration({network("BaiduMobAd", Value(3))}, perKind({}, {}, {rate("BaiduMobAd", Value(5))})));
    start();
    EXPECT_TRUE(logged("== Not find the right platform. please try again."));
    EXPECT_EQ(manager().currAdapter(), nullptr);
    EXPECT_FALSE(manager().isReady());
    clearLogs();
    // With no video ready, showing starts a new load, which fails to find a network and logs the
    // message again.
    EXPECT_FALSE(manager().showAdVideo());
    EXPECT_TRUE(logged("== Not find the right platform. please try again.")); // it reloaded
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(VQAdVideoManagerTest, ShowingReloadsOnlyWhenNoVideoIsReady)
{
    useVideoNetworks();
    drawAlways(9);
    start();
    std::shared_ptr<FakeVideoAdapter> first = videoAdMob.last();
    // The fake adapter now answers that it is ready, so showing does not reload.
    videoAdMob.script.ready = true;
    EXPECT_TRUE(manager().isReady());
    EXPECT_TRUE(manager().showAdVideo());
    EXPECT_EQ(first->record.shows, 1);
    EXPECT_EQ(manager().currAdapter(), first);

    videoAdMob.script.ready = false;
    videoAdMob.script.showAnswer = false;
    VQAdVideoManager::resetForTesting();
    // The priority mode: no pre-load, isAllAdapterInit stays false until a show.
    useVideoNetworks(ValueMap{{"priority", Value(1)}, {"count", Value(1)}}, Value(), "adCustom");
    start();
    EXPECT_FALSE(manager().isAllAdapterInit());
    std::shared_ptr<FakeVideoAdapter> loaded = videoAdMob.last();
    // Nothing is ready, so showing loads a new adapter and shows it at once. It returns that
    // adapter's answer, which showAnswer has set to false.
    EXPECT_FALSE(manager().showAdVideo()); // the new adapter's answer
    EXPECT_TRUE(manager().isAllAdapterInit());
    EXPECT_NE(manager().currAdapter(), loaded);
    EXPECT_EQ(videoAdMob.last()->record.shows, 1);
    // The new adapter has been loaded once and shown once.
    EXPECT_EQ(videoAdMob.last()->record.loads, 1);
}

TEST_F(VQAdVideoManagerTest, LoadAndShowUsesTheRateChoiceAndShowsOnceLoaded)
{
    // Priority mode with one AdMob rank, to show that load-and-show does not use it.
    useVideoNetworks(ValueMap{{"priority", Value(1)}, {"count", Value(3)}},
                     perKind({}, {}, {rank("AdMob", Value(1), Value(3))}), "adCustom");
    start();
    int priority = manager().choice().currentPriority();
    int choices = manager().adLoadFinishedCount();
    drawAlways(2);
    // Draw 2 lands in Unity's band. The priority position and the count of priority choices are
    // left untouched.
    manager().videoLoadAdShow();
    EXPECT_TRUE(manager().isLoadAndShow());
    EXPECT_EQ(manager().currAdapter(), videoUnity.last()); // the rate choice, whatever the mode
    EXPECT_EQ(manager().choice().currentPriority(), priority);
    EXPECT_EQ(manager().adLoadFinishedCount(), choices);
    EXPECT_EQ(current().record.shows, 0);
    current().emit(kVideoLoaded);
    EXPECT_EQ(current().record.shows, 1); // shown as soon as it loaded
    EXPECT_EQ(delegate->calls, (Calls{"load"}));

    // An ordinary load clears the load-and-show flag, so the next loaded event does not show the
    // ad.
    manager().loadAdVideo();
    EXPECT_FALSE(manager().isLoadAndShow());
    current().emit(kVideoLoaded);
    EXPECT_EQ(current().record.shows, 0);

    // A new delegate reaches the current adapter too.
    auto other = std::make_shared<RecordingVideoDelegate>();
    // setDelegate also replaces the delegate held by the current adapter, so its events reach the
    // new one.
    manager().setDelegate(other);
    EXPECT_EQ(current().delegate(), other);
    current().emit(kVideoClicked);
    EXPECT_EQ(other->calls, (Calls{"click"}));
}

} // namespace
} // namespace ads_test
