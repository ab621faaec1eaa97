// The sdk and jni_call rows of lib2d through the real host and the SDK over
// the loopback servers and fakes: argument checks, the analytics reports and
// online parameters, the rewarded video and the interstitial with their
// onJniCall events (5 and the reward id), purchases (1 and 2) and restores,
// and the banner's placement rules.

#include "tests/game/SdkScriptFixture.h"

namespace e2d::test {
namespace {

using host::analytics::AnalyticsClient;

// Adds two readers over the analytics client reached through AnalyticsClient::shared(), so every
// test compares what the SDK rows logged rather than what they returned.
class SdkBindingsTest : public SdkScriptTest {
protected:
    // Every value list logged under the call name, oldest first (buys[0] below is the first
    // purchase); an empty vector when the call was never reported.
    std::vector<ValueVector> reported(const char* call)
    {
        return AnalyticsClient::shared().log().valuesOf(call);
    }
    std::string lastReport(const char* call)
    {
        auto all = reported(call);
        return all.empty() ? std::string("<none>") : host::json::write(Value(all.back()));
    }
};

// A refused call must raise a Lua argument error naming the first bad slot, and nothing must be
// reported or started because of it.
TEST_F(SdkBindingsTest, EveryRowChecksItsArguments)
{
    launchWithSdk();
    // Every expression below, and the helpers that evaluate them, use the short global P for the
    // lib2d table.
    run("P = lib2d");
    // Checking stops at the first bad slot: in jni_call_v_iiss('a', 'b', 1, 'x', 'c', 'd') slot 4
    // wants a number, so 'x' is named even though the later slots are fine; a missing argument is
    // named by its position, as #5 for sdk_pay with four.
    expectWrongCalls({
        {"P.sdk_showVideo()", "error:bad argument #1"},
        {"P.sdk_showVideo('seven')", "error:bad argument #1"},
        {"P.sdk_showBanner(1, 2, 3)", "error:bad argument #4"},
        {"P.sdk_restore()", "error:bad argument #1"},
        {"P.sdk_pay(3, 'a', 'b', '600')", "error:bad argument #5"},
        {"P.sdk_pay('x', 'a', 'b', '600', 'e')", "error:bad argument #1"},
        {"P.sdk_startStage()", "error:bad argument #1"},
        {"P.sdk_passStage({})", "error:bad argument #1"},
        {"P.sdk_failStage()", "error:bad argument #1"},
        {"P.sdk_setCoinCount(1)", "error:bad argument #2"},
        {"P.sdk_addCoin(1, 2, 'gold')", "error:bad argument #4"},
        {"P.sdk_addCoinInStage(1, 2, 'gold', 'r')", "error:bad argument #5"},
        {"P.sdk_loginPlayer()", "error:bad argument #1"},
        {"P.sdk_setPlayerLevel('x')", "error:bad argument #1"},
        {"P.sdk_useItem('a', 'b', 'c', 'd')", "error:bad argument #3"},
        {"P.sdk_useItemInStage('a', 'b', 1, 'd')", "error:bad argument #5"},
        {"P.sdk_gainItem('a', 'b', 1)", "error:bad argument #4"},
        {"P.sdk_gainItemInStage('a', 'b', 1, 'd')", "error:bad argument #5"},
        {"P.sdk_buyItemWithGold('a', 'b', 1, 'p', 'c')", "error:bad argument #4"},
        {"P.sdk_buyItemWithDiamond('a', 'b', 1, 2)", "error:bad argument #5"},
        {"P.sdk_onEvent()", "error:bad argument #1"},
        {"P.sdk_onEventLabel('e')", "error:bad argument #2"},
        {"P.sdk_paySuccess('a', 'b')", "error:bad argument #3"},
        {"P.sdk_paySuccessInStage('a', 'b', 'c')", "error:bad argument #4"},
        {"P.sdk_getIntParams('k')", "error:bad argument #2"},
        {"P.sdk_getStringParams('k')", "error:bad argument #2"},
        {"P.sdk_reportError('t')", "error:bad argument #2"},
        {"P.jni_call_v_s('a', 'b')", "error:bad argument #3"},
        {"P.jni_call_v_ss('a', 'b', 'c')", "error:bad argument #4"},
        {"P.jni_call_v_sss('a', 'b', 'c', 'd')", "error:bad argument #5"},
        {"P.jni_call_v_ssss('a', 'b', 'c', 'd', 'e')", "error:bad argument #6"},
        {"P.jni_call_v_iiss('a', 'b', 1, 'x', 'c', 'd')", "error:bad argument #4"},
        {"P.jni_call_v_iisss('a', 'b', 1, 2, 'c', 'd')", "error:bad argument #7"},
        {"P.jni_call_v_ssis('a', 'b', 'c', 'd', {}, 'e')", "error:bad argument #5"},
        {"P.jni_call_v_ssiis('a', 'b', 'c', 'd', 1, 2)", "error:bad argument #7"},
        {"P.jni_call_v_ssiss('a', 'b', 'c', 'd', 1, 'e')", "error:bad argument #7"},
        {"P.jni_call_v_i('a', 'b', 'x')", "error:bad argument #3"},
        {"P.jni_call_v_is('a', 'b', 1)", "error:bad argument #4"},
        {"P.jni_call_v('a')", "error:bad argument #2"},
        {"P.jni_call_b()", "error:bad argument #1"},
        {"P.jni_call_s('a', {})", "error:bad argument #2"},
        {"P.jni_call_i(nil, 'b')", "error:bad argument #1"},
        {"P.jni_call_i_si('a', 'b', 'c')", "error:bad argument #4"},
        {"P.jni_call_s_ss('a', 'b', 'c')", "error:bad argument #4"},
    });
    // A refused call did nothing: no purchase began, no report was made.
    EXPECT_FALSE(VQPay::sharedPay().isPay);
    // The refused sdk_startStage() above made no levelBegin report.
    EXPECT_TRUE(reported("levelBegin").empty());

    // The platform calls answer nothing, or one nil; numbers pass as texts.
    EXPECT_EQ(eval("select('#', P.jni_call_v('a', 'b'))"), "0");
    // jni_call_b yields exactly one value, where jni_call_v yields none.
    EXPECT_EQ(eval("select('#', P.jni_call_b('a', 'b'))"), "1");
    EXPECT_EQ(eval("P.jni_call_b('a', 'b')"), "nil");
    // 7 in a text slot and 1.5 in an integer slot are both accepted; the answer is still nil.
    EXPECT_EQ(eval("P.jni_call_i_si('a', 'b', 7, 1.5)"), "nil");
    // With all seven slots filled, the call that failed at #7 above goes through and answers
    // nothing.
    EXPECT_EQ(eval("select('#', P.jni_call_v_iisss('a', 'b', 1, 2, 'c', 'd', 'e'))"), "0");
    // The sdk rows' plain answers.
    EXPECT_EQ(eval("P.sdk_getChannelID()"), "AppStore");
    EXPECT_EQ(eval("P.sdk_getVersionName()"), "1.0");
    // The device id is a 32-character text.
    EXPECT_EQ(eval("#P.sdk_getDeviceID()"), "32");
    // Once the client has no device id, the row answers nil rather than an empty text.
    AnalyticsClient::shared().setDeviceId(std::nullopt);
    EXPECT_EQ(eval("P.sdk_getDeviceID()"), "nil");
}

TEST_F(SdkBindingsTest, StatisticsReachTheAnalyticsClient)
{
    launchWithSdk();
    // Set before the script runs, because the login report joins it to the player id: 'p42' is
    // logged as "dev1p42".
    AnalyticsClient::shared().setDeviceId(std::string("dev1"));
    ASSERT_EQ(run(R"(
      local P = lib2d
      P.sdk_startStage('1-1'); P.sdk_passStage('1-1'); P.sdk_failStage('1-2')
      P.sdk_setCoinCount(12.9, 'gold')
      P.sdk_addCoin(0, 10, 'gold', 'shop'); P.sdk_addCoin(1, 11, 'gold', 'quest')
      P.sdk_addCoinInStage(-3, 8, 'gold', 'trap', '1-2')
      P.sdk_loginPlayer('p42'); P.sdk_setPlayerLevel(7)
      P.sdk_useItem('potion', 'heal', 2, 'fight'); P.sdk_gainItemInStage('gem', 'loot', 1, 'chest', '1-3')
      P.sdk_buyItemWithGold('sword', 'arms', 1, 300, 'smith')
      P.sdk_buyItemWithDiamond('shield', 'arms', 1, 5, 'smith')
      P.sdk_onEvent('open'); P.sdk_onEventLabel('open', 'menu')
      P.sdk_paySuccess('gems', '6.5', 'store'); P.sdk_paySuccessInStage('gems', '6.5', 'store', '1-3')
      P.sdk_paySuccess('gems', 'six', 'store'); P.sdk_paySuccess('gems', '0x10', 'store')
      P.sdk_reportError('oops', 'stack')
    )"),
              "");
    EXPECT_EQ(lastReport("levelBegin"), R"(["1-1"])");
    EXPECT_EQ(lastReport("levelComplete"), R"(["1-1"])");
    // With no second value given, the fail report carries the text "null" in its second slot.
    EXPECT_EQ(lastReport("levelFail"), R"(["1-2","null"])");
    // 12.9 is reported as 12: the count is cut to a whole number, not rounded.
    EXPECT_EQ(lastReport("coinCount"), R"([12,"gold"])");
    // A delta of 0 is a loss of 0, a delta of 1 a gain.
    EXPECT_EQ(lastReport("coinLoss"), R"(["shop","gold",0,10])");
    EXPECT_EQ(lastReport("coinGain"), R"(["quest","gold",1,11])");
    // The in-stage variant keeps the sign: a delta of -3 is logged as -3 in the loss report.
    EXPECT_EQ(lastReport("coinLossInLevel"), R"(["trap","gold",-3,8,"1-2"])");
    EXPECT_EQ(lastReport("login"), R"(["dev1p42"])");
    EXPECT_EQ(lastReport("setAccountLevel"), R"([7])");
    EXPECT_EQ(lastReport("itemConsume"), R"(["potion","heal",2,"fight"])");
    EXPECT_EQ(lastReport("itemGetInLevel"), R"(["gem","loot",1,"chest","1-3"])");
    auto buys = reported("itemBuy");
    ASSERT_EQ(buys.size(), 2u);
    // A gold purchase gains a currency label in its fifth slot; the diamond purchase checked next
    // carries a different label there.
    EXPECT_EQ(host::json::write(Value(buys[0])), R"(["sword","arms",1,300,"金币","smith"])");
    EXPECT_EQ(buys[1][4].asString(), "钻石");
    EXPECT_EQ(lastReport("eventWithLabel"), R"(["open","menu"])");
    auto payments = reported("paymentSuccess");
    ASSERT_EQ(payments.size(), 3u);
    // The amount text '6.5' becomes the number 6.5, with "null" in the first slot and "CNY" added
    // as the currency.
    EXPECT_EQ(host::json::write(Value(payments[0])), R"(["null","gems",6.5,"CNY","store"])");
    EXPECT_EQ(payments[1][2].asDouble(), 0.0); // no number at the start
    EXPECT_EQ(payments[2][2].asDouble(), 0.0); // only decimal numbers count
    // The in-stage variant reports '6.5' as 6.0, so there the fractional part is dropped.
    EXPECT_EQ(reported("paymentSuccessInLevel")[0][2].asDouble(), 6.0);
    EXPECT_EQ(lastReport("reportError"), R"(["oops","stack"])");
}

TEST_F(SdkBindingsTest, OnlineParametersAndTheirReadyEvent)
{
    launchWithSdk();
    // The start's refresh: event 800 once.
    ASSERT_TRUE(framesUntil([&] { return heard("800"); }));
    // Keys the fake parameters hold answer their value ('level_cap' gives 40); unknown keys answer
    // the default passed in.
    EXPECT_EQ(eval("lib2d.sdk_getIntParams('level_cap', 1)"), "40");
    EXPECT_EQ(eval("lib2d.sdk_getIntParams('missing', 9)"), "9");
    EXPECT_EQ(eval("lib2d.sdk_getStringParams('greeting', 'x')"), "hello");
    EXPECT_EQ(eval("lib2d.sdk_getStringParams('missing', 'fallback')"), "fallback");
    // Two refreshes: three events in all.
    ASSERT_EQ(run("lib2d.sdk_sendConfigParamsRequest(); lib2d.sdk_sendConfigParamsRequest()"), "");
    // events() joins the heard ids with spaces: the start's 800 plus one per refresh makes three.
    ASSERT_TRUE(framesUntil([&] { return events() == "800 800 800"; })) << events();
    // The start's values.
    auto& log = AnalyticsClient::shared().log();
    // The first start report holds a fixed key text and a channel spelt "appStore", unlike the
    // "AppStore" answered by sdk_getChannelID.
    EXPECT_EQ(host::json::write(Value(log.valuesOf("start")[0])), R"(["8c1f6e2b9d4a47e3b05c7f21a96d3e48","appStore"])");
    // The start also sets the report mode, a 30 upload interval, account type 0 and debug mode
    // off.
    EXPECT_EQ(log.valuesOf("setReportMode")[0][0].asInt(), 1);
    EXPECT_EQ(log.valuesOf("setUploadInterval")[0][0].asInt(), 30);
    EXPECT_EQ(log.valuesOf("setAccountType")[0][0].asInt(), 0);
    EXPECT_FALSE(log.valuesOf("setDebugMode")[0][0].asBool());
}

TEST_F(SdkBindingsTest, ARewardedVideoComesBackAsItsRewardId)
{
    // Launched without the ad requests of the launcher: the first call loads.
    launch(std::string(kEventRecorder));
    host::attachMainLoop(*director->getScheduler());
    VqSdkImp::initSDK();
    // Launched without the launcher's ad requests, nothing is loaded yet, so this call only starts
    // a load.
    ASSERT_EQ(run("lib2d.sdk_showVideo(7)"), "");
    frames(2);
    EXPECT_EQ(eval("lib2d.sdk_isOpen()"), "true"); // loaded, not shown
    EXPECT_EQ(video()->record.shows, 0);
    // With no later call the reward is 7's.
    videoEvent(kVideoShown);
    videoEvent(kVideoRewarded);
    // 5 is the shown event and 7 the reward id from the only call so far.
    EXPECT_EQ(events(), "5 7");
    // A later call shows, and its id replaces the earlier one; two rewards post once.
    ASSERT_EQ(run("lib2d.sdk_showVideo(7.9)"), "");
    ASSERT_EQ(run("lib2d.sdk_showVideo(9)"), "");
    videoEvent(kVideoRewarded);
    videoEvent(kVideoRewarded);
    EXPECT_EQ(events(), "5 7 9");
    // Closing loads again (the facade and the game bridge each ask).
    int loads = videoA.totalLoads() + videoB.totalLoads();
    videoEvent(kVideoClosed);
    EXPECT_GT(videoA.totalLoads() + videoB.totalLoads(), loads);
    // Id 0 never leads to an event.
    ASSERT_EQ(run("lib2d.sdk_showVideo(0)"), "");
    videoEvent(kVideoRewarded);
    EXPECT_EQ(events(), "5 7 9");
    // A failed load clears isOpen.
    VqSdkImp::delegate()->videoFailToLoadAd(std::nullopt);
    EXPECT_EQ(eval("lib2d.sdk_isOpen()"), "false");
}

TEST_F(SdkBindingsTest, AnInterstitialShowsAfterItsFirstLoadAndReloadsWhenClosed)
{
    launch(std::string(kEventRecorder));
    host::attachMainLoop(*director->getScheduler());
    VqSdkImp::initSDK();
    // The first call only loads: after two frames an interstitial exists but has not been shown.
    ASSERT_EQ(run("lib2d.sdk_showInstl()"), "");
    frames(2);
    ASSERT_NE(interstitial(), nullptr);
    EXPECT_EQ(interstitial()->record.shows, 0);
    ASSERT_EQ(run("lib2d.sdk_showInstl()"), "");
    // Once loaded, the next call shows it at once.
    EXPECT_EQ(interstitial()->record.shows, 1);
    instlEvent(kInstlShown);
    int loads = instlA.totalLoads() + instlB.totalLoads();
    instlEvent(kInstlDismissed);
    EXPECT_EQ(events(), "5"); // once
    // Dismissing the shown interstitial asks for a new load.
    EXPECT_GT(instlA.totalLoads() + instlB.totalLoads(), loads);
}

TEST_F(SdkBindingsTest, PurchasesComeBackAsEventsOneAndTwo)
{
    launchWithSdk();
    // Orders are scripted only after the pay module reports it is initialised.
    ASSERT_TRUE(framesUntil([&] { return VQPay::sharedPay().isInit; }));
    // scriptOnce answers just the next order request, so each purchase below scripts its own
    // reply.
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay",
                       MakerReply::json(Value(ValueMap{
                           {"resultCode", Value(0)},
                           {"result", Value(ValueMap{{"orderId", Value("ORD-1")}, {"payCode", Value(kGems)}})}})));
    ASSERT_EQ(run("lib2d.sdk_pay(3, 'Gems', 'A pouch', '600', 'player-7')"), "");
    // Event 1 carries the product id passed to sdk_pay: "1:3".
    ASSERT_TRUE(framesUntil([&] { return heard("1:3"); })) << events();
    auto order = servers.requests(MakerServer::Open, "/vq/online/app/pay");
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(host::stringValue(host::member(order[0].json, "extension")), "player-7");
    // The price travels as the text '600'; the tracking client, checked next, reports it as 6.0.
    EXPECT_EQ(host::stringValue(host::member(order[0].json, "price")), "600");
    // The tracking client heard the purchase start (6 yuan).
    auto starts = host::tracking::TrackingClient::shared().log().valuesOf("paymentStart");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_FLOAT_EQ(starts[0][3].asFloat(), 6.0f);

    // A declined payment: event 2 with the state and the order id.
    host::store::StoreScript::shared().setPaymentOutcome(host::store::PaymentOutcome::Failed);
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay",
                       MakerReply::json(Value(ValueMap{
                           {"resultCode", Value(0)},
                           {"result", Value(ValueMap{{"orderId", Value("ORD-2")}, {"payCode", Value(kGems)}})}})));
    ASSERT_EQ(run("lib2d.sdk_pay(3, 'Gems', 'A pouch', '600', 'player-7')"), "");
    ASSERT_TRUE(framesUntil([&] { return heard("2:-3:ORD-2"); })) << events();
    // No answer to the order request: event 2 with -1 and no order id.
    servers.scriptOnce(MakerServer::Open, "/vq/online/app/pay", MakerReply::dropped());
    ASSERT_EQ(run("lib2d.sdk_pay(3, 'Gems', 'A pouch', '600', 'player-7')"), "");
    ASSERT_TRUE(framesUntil([&] { return heard("2:-1:"); })) << events();
    EXPECT_EQ(events(), "800 1:3 2:-3:ORD-2 2:-1:"); // 800: the analytics parameters at start

    // A restore of the earlier purchase: event 1 again.
    ASSERT_EQ(run("lib2d.sdk_restore('any')"), "");
    // Four events were heard before the restore, so a fifth one means the restore answered.
    ASSERT_TRUE(framesUntil([&] { return eval("#events") == "5"; })) << events();
    EXPECT_EQ(eval("events[5]"), "1:3");
}

TEST_F(SdkBindingsTest, TheBridgesLoadingViewDimsTheRootViewOnce)
{
    launchWithSdk();
    VqSdkCB& delegate = *VqSdkImp::delegate();
    // Adding twice must still leave a single loading view on the root view, as the subview count
    // below checks.
    delegate.addLoadingView();
    delegate.addLoadingView();
    host::ui::View* root = AppController::getInstance()->view();
    ASSERT_NE(delegate.loadingView(), nullptr);
    EXPECT_EQ(delegate.loadingView()->superview(), root);
    // The view covers the whole 568 x 320 root view, dimmed to 0.6 with rounded corners.
    EXPECT_EQ(delegate.loadingView()->frame(), host::ui::Rect(0, 0, 568, 320));
    EXPECT_FLOAT_EQ(delegate.loadingView()->alpha(), 0.6f);
    EXPECT_EQ(delegate.loadingView()->cornerRadius(), 8);
    EXPECT_EQ(root->subviews().size(), 1u);
    delegate.removeLoadingView();
    // A second removal finds no view and leaves the root view empty.
    delegate.removeLoadingView();
    EXPECT_EQ(delegate.loadingView(), nullptr);
    EXPECT_TRUE(root->subviews().empty());
    EXPECT_EQ(delegate.testDevices().size(), 32u);
    EXPECT_FALSE(delegate.isGPS());
}

TEST_F(SdkBindingsTest, ABannerNeedsADesignSpace)
{
    launchWithSdk();
    // A design width of 0 cannot scale the banner: a log line says so and no banner is shown.
    ASSERT_EQ(run("lib2d.sdk_showBanner(10, 20, 0, 640)"), "");
    EXPECT_TRUE(logCapture.contains("cannot place a banner")) << ::testing::PrintToString(logCapture.lines());
    EXPECT_FALSE(VQSdk::sharedSdk().bennerIsShow);
    ASSERT_EQ(run("lib2d.sdk_showBanner(10, 20, 960, 640)"), "");
    EXPECT_TRUE(VQSdk::sharedSdk().bennerIsShow);
    // The design point scaled to the root view (568 x 320 points).
    std::shared_ptr<VQAdBannerView> banner = VQSdk::sharedSdk().adview;
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->superview(), AppController::getInstance()->view());
    // The design point is scaled by the root width over the design width: 10 x 568 / 960 is about
    // 5.92 points.
    EXPECT_FLOAT_EQ(static_cast<float>(banner->frame().origin.x), 10 * (568.0f / 960));
    EXPECT_FLOAT_EQ(static_cast<float>(banner->frame().origin.y), 10);
    // Hiding twice leaves no banner handle, no ad view, and the old banner detached from the root
    // view.
    ASSERT_EQ(run("lib2d.sdk_hideBanner(); lib2d.sdk_hideBanner()"), "");
    EXPECT_EQ(VqSdkImp::bannerHandle(), nullptr);
    EXPECT_EQ(VQSdk::sharedSdk().adview, nullptr);
    EXPECT_EQ(banner->superview(), nullptr);
    // The next show asks for a new banner.
    ASSERT_EQ(run("lib2d.sdk_showBanner(0, 0, 960, 640)"), "");
    ASSERT_NE(VQSdk::sharedSdk().adview, nullptr);
    EXPECT_NE(VQSdk::sharedSdk().adview, banner);
    EXPECT_EQ(VQSdk::sharedSdk().adview->superview(), AppController::getInstance()->view());
}

} // namespace
} // namespace e2d::test
