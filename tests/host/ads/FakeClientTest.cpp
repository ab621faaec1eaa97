// The network stand-ins: scripted answers on the virtual clock, the call log,
// delegates held weakly, clients that go away, banners that refresh.

#include "host/ads/AdMobClient.h"
#include "host/ads/GDTClient.h"
#include "host/ads/UnityClient.h"
#include "host/runtime/MainLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace ads = host::ads;

// Each test starts with the shared main loop emptied and bound to this thread and every fake
// client reset, because the answer queues and call counts checked below assume nothing is left
// over from an earlier test.
class FakeClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::MainLoop::main().reset();
        host::MainLoop::main().bindToCurrentThread();
        ads::resetAllClients();
    }
    void TearDown() override
    {
        // Reset again after the test so timers still pending from it cannot fire in the next one.
        host::MainLoop::main().reset();
        ads::resetAllClients();
    }
};

// Records each callback as a short string so a test can compare the whole sequence and its order
// with one vector.
struct InterstitialListener : ads::admob::InterstitialDelegate {
    void interstitialDidReceiveAd(ads::admob::Interstitial&) override { heard.push_back("received"); }
    void interstitialDidFailToReceiveAd(ads::admob::Interstitial&, const ads::ClientError& e) override
    {
        // A failure with code 3 is recorded as "failed 3".
        heard.push_back("failed " + std::to_string(e.code));
    }
    std::vector<std::string> heard;
};

TEST_F(FakeClientTest, AnswersAsScriptedOnTheVirtualClockAndLogsEveryCall)
{
    // Queued answers are used in order, one per load: the first load succeeds after 2 virtual
    // seconds and the second never answers.
    ads::admob::loads().push(ads::Answer::succeed(2.0));
    ads::admob::loads().push(ads::Answer::never());
    // Once the queue is empty, every further load gets the standing answer: a failure with code 3
    // after 1 second.
    ads::admob::loads().setStanding(ads::Answer::fail(3, 1.0));
    auto listener = std::make_shared<InterstitialListener>();
    auto ad = ads::admob::Interstitial::create("unit-7");
    ad->setDelegate(listener);
    auto request = ads::admob::Request::request();
    request->testDevices = {"dev-1"};

    ad->loadRequest(*request); // succeeds 2 s later
    // At 1.9 virtual seconds the 2 s answer has not fired; the next 0.1 s reaches exactly 2.0 and
    // delivers it.
    host::MainLoop::main().advance(1.9);
    EXPECT_TRUE(listener->heard.empty());
    EXPECT_FALSE(ad->isReady());
    host::MainLoop::main().advance(0.1);
    EXPECT_EQ(listener->heard, std::vector<std::string>{"received"});
    EXPECT_TRUE(ad->isReady());

    ad->loadRequest(*request); // never answers
    ad->loadRequest(*request); // the standing answer: fails after 1 s
    // Sixty seconds is well past the standing answer's 1 s delay, and the answer that never comes
    // adds nothing.
    host::MainLoop::main().advance(60);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"received", "failed 3"}));

    // All three loads are logged, including the one that never answered.
    EXPECT_EQ(ads::admob::calls().count("interstitialLoadRequest"), 3u);
    // A log entry is the call name followed by its arguments as key=value pairs.
    EXPECT_EQ(ads::admob::calls().named("interstitialCreate"), std::vector<std::string>{"interstitialCreate adUnit=unit-7"});
    EXPECT_EQ(ads::admob::calls().named("interstitialLoadRequest")[0],
              "interstitialLoadRequest adUnit=unit-7 testDevices=dev-1");
}

TEST_F(FakeClientTest, CallbacksReachOnlyTheDelegateAndObjectOfTheirMoment)
{
    ads::admob::loads().setStanding(ads::Answer::succeed(1.0));
    auto listener = std::make_shared<InterstitialListener>();

    // The delegate goes before the answer comes.
    auto ad = ads::admob::Interstitial::create("unit");
    ad->setDelegate(listener);
    ad->loadRequest(*ads::admob::Request::request());
    std::weak_ptr<InterstitialListener> gone;
    {
        auto shortLived = std::make_shared<InterstitialListener>();
        // Replacing the delegate before the answer arrives shows that the answer goes to the
        // delegate set at that moment, not to the one set when the load began.
        ad->setDelegate(shortLived);
        gone = shortLived;
    }
    host::MainLoop::main().advance(1);
    // The short-lived delegate expired as soon as its scope ended, so the ad holds it only weakly.
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(listener->heard.empty());

    // The object goes before the answer comes.
    ad->setDelegate(listener);
    ad->loadRequest(*ads::admob::Request::request());
    // The ad is destroyed while its answer is still pending, and the delegate must then hear
    // nothing.
    ad.reset();
    host::MainLoop::main().advance(1);
    EXPECT_TRUE(listener->heard.empty());

    // The class-level client keeps its delegate weakly too.
    struct UnityListener : ads::unity::Delegate {
        void unityAdsReady() override { ++ready; }
        int ready = 0;
    };
    auto unity = std::make_shared<UnityListener>();
    ads::unity::initialize("game", unity);
    // The ready callback is posted to the main loop rather than called inside initialize, so it
    // arrives only when the loop runs.
    host::MainLoop::main().runPending();
    EXPECT_EQ(unity->ready, 1);
    EXPECT_TRUE(ads::unity::isReady());
    unity.reset();
    // Called with the delegate already destroyed; the test only expects this call to return
    // normally.
    ads::unity::becomeReady(); // nobody to tell
}

TEST_F(FakeClientTest, BannersRefreshWhileTheyHaveADelegate)
{
    struct Listener : ads::gdt::BannerViewDelegate {
        void bannerViewDidReceived(ads::gdt::BannerView&) override { ++received; }
        void bannerViewFailToReceived(ads::gdt::BannerView&, const ads::ClientError&) override { ++failed; }
        int received = 0;
        int failed = 0;
    };
    // Two answers are queued and no standing answer is set; the third load must still succeed for
    // the count of received ads to reach 2.
    ads::gdt::loads().push(ads::Answer::succeed());
    ads::gdt::loads().push(ads::Answer::fail());
    auto listener = std::make_shared<Listener>();
    auto banner = ads::gdt::BannerView::create(host::ui::Rect(0, 0, 320, 50), "key", "place");
    banner->setDelegate(listener);
    // The banner loads again every 30 virtual seconds.
    banner->interval = 30;
    banner->loadAdAndShow();
    // An answer with no delay is delivered on the next run of pending work.
    host::MainLoop::main().runPending();
    EXPECT_EQ(listener->received, 1);
    host::MainLoop::main().advance(30); // a refresh that fails
    EXPECT_EQ(listener->failed, 1);
    host::MainLoop::main().advance(30);
    EXPECT_EQ(listener->received, 2);
    // The first load plus two refreshes make three calls.
    EXPECT_EQ(ads::gdt::calls().count("bannerLoadAndShow"), 3u);

    // Without a delegate, the refresh at 90 s still loads but schedules nothing after it, so there
    // are four calls and no timer is left.
    listener.reset(); // no delegate: the next refresh is the last
    host::MainLoop::main().advance(300);
    EXPECT_EQ(ads::gdt::calls().count("bannerLoadAndShow"), 4u);
    EXPECT_EQ(host::MainLoop::main().pendingCount(), 0u);
}

} // namespace
