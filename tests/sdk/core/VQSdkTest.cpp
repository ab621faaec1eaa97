// The SDK facade against the loopback servers and fake ad networks: its start
// (tracking key and its retries, ad switch, configuration from the saved
// file, the bundle and the server, the payment start, the start event), its
// ad requests with the switch guard and the relays (banner, interstitial,
// rewarded video), and its payment, login and extra-data calls.

#include "SdkFixture.h"

namespace core_test {
namespace {

class VQSdkTest : public SdkFixture {};

std::string member(const MakerRequest& request, const char* key)
{
    return host::stringValue(host::member(request.json, key));
}

TEST_F(VQSdkTest, TheStartAsksForTheSwitchTheTrackingKeyAndTheConfiguration)
{
    writeBundleConfig(adConfiguration());
    servers.scriptConfig("iosad", MakerReply::json(adConfiguration(false, "8")));
    startSdk();
    ASSERT_TRUE(waitForSdk("AdInitDidFinished")) << ::testing::PrintToString(sdkRecorder->calls);
    settle();

    auto ad = servers.configRequests("ad");
    ASSERT_EQ(ad.size(), 1u);
    EXPECT_EQ(host::json::write(ad[0].json),
              R"({"rqType":"ad","versionName":"1.5","vqAppId":"1001","vqChannelId":"200"})");
    EXPECT_EQ(ad[0].header("Content-Type"), "text/html");
    auto track = servers.configRequests("iOSInit");
    ASSERT_EQ(track.size(), 1u);
    EXPECT_EQ(host::json::write(track[0].json), R"({"rqType":"iOSInit","versionName":"1.5","vqAppId":"1001"})");
    auto config = servers.configRequests("iosad");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0].header("Content-Type"), "application/json");
    EXPECT_EQ(member(config[0], "vqChannelId"), "200");

    // The tracking client runs with the server's key.
    auto started = tracked("start");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0][0].asString(), "loopback-track-key");
    EXPECT_EQ(started[0][1].asString(), "_default_");
    // The reply's reward and control, and the saved configuration.
    VQSdk& sdk = VQSdk::sharedSdk();
    EXPECT_EQ(sdk.reward, std::optional<std::string>("8"));
    EXPECT_TRUE(sdk.showbuoy);
    EXPECT_EQ(host::UserDefaults::standard().stringForKey("AdControl"), "adRate");
    EXPECT_TRUE(hasSavedConfig());
    // The payment side started, and the run's start event opened the event queue.
    EXPECT_EQ(servers.configRequests("vqPlatformPaySwitch").size(), 1u);
    ASSERT_TRUE(drive([&] { return !eventsOfType("1").empty() || !servers.requests(MakerServer::Open, "/event").empty(); }));
    EXPECT_EQ(sdk.getVersionName(), "1.5");
    EXPECT_EQ(sdk.channelID(), "200");
}

TEST_F(VQSdkTest, TheTrackingKeyIsAskedForElevenTimesAtMost)
{
    servers.scriptConfig("iOSInit", MakerReply::dropped());
    startSdk(false, false);
    ASSERT_TRUE(waitUntil([&] { return logged("== Load TrackKey Fail"); }));
    settle();
    EXPECT_EQ(servers.configRequests("iOSInit").size(), 11u);
    EXPECT_EQ(VQSdk::sharedSdk().requestTrackCount, 11);
    EXPECT_TRUE(tracked("start").empty());
    EXPECT_TRUE(logged("== pay no open "));
    EXPECT_TRUE(servers.configRequests("ad").empty());
}

TEST_F(VQSdkTest, TheServerCanSwitchAdsOffForTheProcess)
{
    struct Case {
        const char* name;
        MakerReply reply;
    } cases[] = {
        {"showAD 0", MakerReply::json(Value(ValueMap{
                         {"ad", Value(ValueMap{{"result", Value(ValueMap{{"showAD", Value(0)}})}})}}))},
        {"no showAD", MakerReply::json(Value(ValueMap{{"ad", Value(ValueMap())}}))},
        {"an error page", MakerReply::notJson()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VQSdk::resetForTesting();
        sdkRecorder->calls.clear();
        servers.scriptConfigOnce("ad", c.reply);
        size_t configs = servers.configRequests("iosad").size();
        startSdk(true, false);
        ASSERT_TRUE(waitForSdk("AdItDidFailed:-4"));
        settle();
        EXPECT_FALSE(VQSdk::adSwitch());
        EXPECT_EQ(servers.configRequests("iosad").size(), configs);
        // Requests still record the delegate and controller, and answer the facade.
        VQSdk& sdk = VQSdk::sharedSdk();
        EXPECT_EQ(&sdk.requestAdWithAdType(VQSdk::kVideo, sdkRecorder, root), &sdk);
        EXPECT_EQ(sdk.viewController, root);
        EXPECT_EQ(sdk.videoManager, nullptr);
        sdk.requestAdWithAdType(VQSdk::kBanner, sdkRecorder, root);
        EXPECT_EQ(sdk.adview, nullptr);
        EXPECT_FALSE(sdk.showBannerWithPointType(VQAdBannerView::kBottom));
        EXPECT_FALSE(sdk.showAdVideo());
        EXPECT_FALSE(sdk.loadAdVideo());
        EXPECT_FALSE(sdk.videoIsReady());
        EXPECT_FALSE(sdk.showAdInstlView());
    }
    // No answer at all leaves ads on.
    VQSdk::resetForTesting();
    servers.scriptConfigOnce("ad", MakerReply::dropped());
    startSdk(true, false);
    ASSERT_TRUE(waitUntil([&] { return servers.configRequests("iosad").size() == 1; }));
    EXPECT_TRUE(VQSdk::adSwitch());
}

TEST_F(VQSdkTest, TheConfigurationComesFromTheSavedFileTheBundleOrTheServer)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        MakerReply reply;
        bool savedBeforeServer;
        const char* outcome;
        const char* reward;
    } cases[] = {
        // A saved configuration is in force; the bundle is not read.
        {"saved", [] {
             ASSERT_TRUE(sdk::saveOneKeyPlist(adConfiguration(), sdk::cachesFilePath("/VQadconfig.plist"), "adConfig"));
         },
         MakerReply::dropped(), true, "AdInitDidFinished", "5"},
        // A bundle of two networks is saved before the server is asked, and stays.
        {"bundle of two", [this] { writeBundleConfig(adConfiguration(false, "7")); },
         MakerReply::notJson(), true, "AdInitDidFinished", "5"},
        // A bundle of one network is not saved, but the server is still asked
        // and the bundle's configuration is in force.
        {"bundle of one", [this] { writeBundleConfig(adConfiguration(true)); },
         MakerReply::dropped(), false, "AdInitDidFinished", "5"},
        // Nothing anywhere: ads could not start.
        {"none", [] {}, MakerReply::dropped(), false, "AdItDidFailed:-5", "5"},
        // The server's configuration replaces whatever was there.
        {"server", [] {}, MakerReply::json(adConfiguration(true, "9")), false, "AdInitDidFinished", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VQSdk::resetForTesting();
        sdkRecorder->calls.clear();
        ::unlink(sdk::cachesFilePath("/VQadconfig.plist").c_str());
        ::unlink((resources + "VQSDK.bundle/vqad_config.json").c_str());
        c.arrange();
        servers.scriptConfigOnce("iosad", c.reply.after(100));
        size_t configs = servers.configRequests("iosad").size();
        startSdk(true, false);
        ASSERT_TRUE(waitUntil([&] { return servers.configRequests("iosad").size() == configs + 1; }));
        EXPECT_EQ(hasSavedConfig(), c.savedBeforeServer);
        ASSERT_TRUE(waitForSdk(c.outcome)) << ::testing::PrintToString(sdkRecorder->calls);
        EXPECT_EQ(VQSdk::sharedSdk().reward, std::optional<std::string>(c.reward));
        EXPECT_TRUE(VQSdk::sharedSdk().showbuoy);
    }
}

TEST_F(VQSdkTest, AdObjectsAreMadeOnRequestAndTheirOutcomesRelayed)
{
    writeBundleConfig(adConfiguration());
    VQSdk& sdk = VQSdk::sharedSdk();
    sdk.requestAdWithAdType(VQSdk::kInterstitial, sdkRecorder, root);
    sdk.requestAdWithAdType(VQSdk::kVideo, sdkRecorder, root);
    sdk.requestAdWithAdType(7, sdkRecorder, root); // no such type: nothing
    ASSERT_EQ(sdk.videoManager, &VQAdVideoManager::sharedManager());
    ASSERT_EQ(sdk.instlmanager, &VQAdInstlManager::sharedManager());
    settle();
    auto video = [&] { return VQAdVideoManager::sharedManager().currAdapter(); };
    auto instl = [&] { return VQAdInstlManager::sharedManager().currAdapter(); };
    ASSERT_NE(video(), nullptr);
    ASSERT_NE(instl(), nullptr);
    auto emitVideo = [&](int code) {
        std::static_pointer_cast<ads_test::FakeVideoAdapter>(video())->emit(code);
        settle();
    };
    auto emitInstl = [&](int code) {
        std::static_pointer_cast<ads_test::FakeInstlAdapter>(instl())->emit(code);
        settle();
    };
    auto loads = [](auto& a, auto& b) { return a.totalLoads() + b.totalLoads(); };

    // Video: loaded, shown, rewarded, closed (reloads at once).
    sdk.reward = std::string("5");
    emitVideo(kVideoLoaded);
    emitVideo(kVideoShown);
    emitVideo(kVideoRewarded);
    int videoLoads = loads(videoA, videoB);
    emitVideo(kVideoClosed);
    EXPECT_EQ(loads(videoA, videoB), videoLoads + 1);
    // Instl: loaded, shown, left, closed (reloads).
    emitInstl(kInstlLoaded);
    emitInstl(kInstlShown);
    emitInstl(kInstlLeavingApp);
    int instlLoads = loads(instlA, instlB);
    emitInstl(kInstlDismissed);
    EXPECT_EQ(loads(instlA, instlB), instlLoads + 1);
    EXPECT_EQ(sdkRecorder->calls,
              (std::vector<std::string>{"videoDidLoadAd", "videoDidPresentScreen", "videoRewardCompleted:5",
                                        "videoDidDismissScreen", "interstitialDidLoadAd",
                                        "interstitialDidPresentScreen", "interstitialApplicationWillEnterBackground",
                                        "interstitialDidDismissScreen"}));

    // With no reward configured it comes as "0", and stays so.
    sdk.reward.reset();
    emitVideo(kVideoRewarded);
    EXPECT_EQ(sdkRecorder->calls.back(), "videoRewardCompleted:0");
    EXPECT_EQ(sdk.reward, std::optional<std::string>("0"));

    // The operations reach the managers while ads are on.
    videoA.script.ready = videoB.script.ready = true;
    EXPECT_TRUE(sdk.videoIsReady());
    EXPECT_TRUE(sdk.showAdVideo());
    sdk.stopVideoDelegate();
    EXPECT_EQ(sdk.videoManager, nullptr);
    EXPECT_FALSE(sdk.showAdVideo());
    sdk.stopInstlDelegate();
    EXPECT_EQ(sdk.instlmanager, nullptr);
    EXPECT_FALSE(sdk.loadAdInstlView());
}

TEST_F(VQSdkTest, TheBannerIsPlacedRelayedHiddenAndStopped)
{
    writeBundleConfig(adConfiguration());
    VQSdk& sdk = VQSdk::sharedSdk();
    sdk.requestAdWithAdType(VQSdk::kBanner, sdkRecorder, root);
    ASSERT_NE(sdk.adview, nullptr);
    std::shared_ptr<VQAdBannerView> view = sdk.adview;
    settle();
    auto current = [&] { return std::static_pointer_cast<ads_test::FakeBannerAdapter>(view->currAdapter()); };
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->gets, 1);

    // Placed at a point of the controller's view, or at the bottom centre.
    EXPECT_TRUE(sdk.showBannerWithPoint(host::ui::Point(10, 20)));
    EXPECT_TRUE(sdk.bennerIsShow);
    EXPECT_EQ(view->superview(), root->view());
    EXPECT_EQ(view->frame(), host::ui::Rect(10, 20, 320, 50));
    EXPECT_TRUE(sdk.showBannerWithPointType(VQAdBannerView::kBottom));
    EXPECT_EQ(view->center().x, root->view()->center().x);
    // A new request starts over without a show.
    sdk.requestAdWithAdType(VQSdk::kVideo, sdkRecorder, root);
    EXPECT_FALSE(sdk.bennerIsShow);

    // Its outcomes reach the delegate; a click is not one of them.
    auto emit = [&](int code, const std::optional<VQAdError>& error = std::nullopt) {
        current()->emit(code, std::make_shared<host::ui::View>(), error);
        settle();
    };
    for (int code : {kBannerLoaded, kBannerShown, kBannerClicked, kBannerClosed, kBannerLeavingApp}) {
        emit(code);
    }
    EXPECT_EQ(sdkRecorder->calls,
              (std::vector<std::string>{"bannerDidReceiveAdView", "bannerDidPresentAd", "bannerDidDismissAd",
                                        "bannerApplicationWillEnterBackground"}));
    // Failures that pile up are relayed with their error.
    sdkRecorder->calls.clear();
    for (int failure = 0; failure < 3 && sdkRecorder->calls.empty(); ++failure) {
        emit(kBannerFailed, VQAdError{"fake", 9, "no fill"});
    }
    EXPECT_EQ(sdkRecorder->calls, std::vector<std::string>{"bannerFailRequestAdView:9"});

    // Hidden: off the screen, and it asks again.
    int gets = 0;
    for (const auto& banner : banners) {
        gets += banner->gets;
    }
    sdk.hideBenner();
    EXPECT_EQ(view->superview(), nullptr);
    settle();
    for (const auto& banner : banners) {
        gets -= banner->gets;
    }
    EXPECT_LT(gets, 0);
    // Stopped: its adapter is let go and the facade drops it.
    EXPECT_TRUE(sdk.showBannerWithPoint(host::ui::Point(0, 0)));
    std::shared_ptr<ads_test::FakeBannerAdapter> last = current();
    sdk.stopBannerDelegate();
    EXPECT_EQ(sdk.adview, nullptr);
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_GT(last->stops, 0);
    EXPECT_FALSE(sdk.showBannerWithPoint(host::ui::Point(0, 0)));
}

TEST_F(VQSdkTest, FailedLoadsAreRelayedAndLoadedAgainAtOnce)
{
    writeBundleConfig(adConfiguration());
    VQSdk& sdk = VQSdk::sharedSdk();
    sdk.requestAdWithAdType(VQSdk::kVideo, sdkRecorder, root);
    settle();
    // Three failures in a row reach the facade, which relays and loads again at once.
    int before = 0;
    for (int failure = 0; failure < 3; ++failure) {
        before = videoA.totalLoads() + videoB.totalLoads();
        std::static_pointer_cast<ads_test::FakeVideoAdapter>(VQAdVideoManager::sharedManager().currAdapter())
            ->emit(kVideoFailed, VQAdError{"fake", 7, "no fill"});
        settle();
    }
    EXPECT_EQ(sdkRecorder->calls, std::vector<std::string>{"videoFailToLoadAd:7"});
    EXPECT_GT(videoA.totalLoads() + videoB.totalLoads(), before);
}

TEST_F(VQSdkTest, PurchasesAndLoginsAreTrackedAndRelayed)
{
    VQSdk& sdk = VQSdk::sharedSdk();
    sdk.setDelegate(sdkRecorder);
    auto record = purchase(3, "600");
    servers.script(MakerServer::Open, "/vq/online/app/init", initReply());
    sdk.payWithProduct(record); // the payment side is not started: it starts and resumes later
    auto starts = tracked("paymentStart");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0][0].asString(), "3");
    EXPECT_EQ(starts[0][1].asString(), "vqPay");
    EXPECT_EQ(starts[0][2].asString(), "CNY");
    EXPECT_FLOAT_EQ(starts[0][3].asFloat(), 6.0f);

    sdk.paySuccessWithProduct(record);
    ASSERT_EQ(tracked("payment").size(), 1u);
    EXPECT_FLOAT_EQ(tracked("payment")[0][3].asFloat(), 6.0f);
    sdk.paySuccessWithProduct(nullptr);
    EXPECT_EQ(tracked("payment")[1][0].asString(), "0");
    sdk.payFailedWithProduct(record);
    EXPECT_EQ(sdkRecorder->calls, (std::vector<std::string>{"paySuccess:3", "paySuccess:none", "payFailed:3"}));
    sdkRecorder->calls.clear();

    // A login keeps the account id and reports it; a reply without one removes it.
    sdk.LoginSuccessCallBack(Value(ValueMap{{"user", Value(ValueMap{{"a", Value("player-9")}})}}));
    EXPECT_EQ(host::UserDefaults::standard().stringForKey("vquserId"), "player-9");
    sdk.LoginSuccessCallBack(Value("not a dictionary"));
    EXPECT_FALSE(host::UserDefaults::standard().hasKey("vquserId"));
    auto logins = tracked("login");
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0][0].asString(), "player-9");
    EXPECT_EQ(logins[1][0].getType(), Value::Type::NONE);
    // A registration is tracked (the device id when the reply has no account) and not relayed.
    sdk.RegisterSuccess(Value(ValueMap{{"user", Value(ValueMap{{"a", Value("new-1")}})}}));
    sdk.RegisterSuccess(Value(ValueMap()));
    auto registrations = tracked("register");
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[0][0].asString(), "new-1");
    EXPECT_EQ(registrations[1][0].asString(), host::device::advertisingIdentifier());
    sdk.Logout();
    sdk.CenterDidShowCallBack();
    sdk.CenterDidCloseCallBack();
    sdk.LoginFailed();
    EXPECT_EQ(sdkRecorder->calls, (std::vector<std::string>{"LoginSuccessCallBack", "LoginSuccessCallBack", "Logout",
                                                              "CenterDidShowCallBack", "CenterDidCloseCallBack",
                                                              "LoginFailed"}));
}

TEST_F(VQSdkTest, ExtraDataSendsMilestonesOrTheRoleRecord)
{
    VQSdk& sdk = VQSdk::sharedSdk();
    VQUserExtraData level;
    level.callType = 1;
    for (const char* roleLevel : {"5", "10", "7"}) {
        level.roleLevel = roleLevel;
        sdk.submitExtraData(level);
    }
    auto events = tracked("event");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0][0].asString(), "event_1");
    EXPECT_EQ(events[1][0].asString(), "event_2");
    EXPECT_TRUE(servers.requests(MakerServer::Open, "/vq/user/app/10/0/0").empty());

    sdk.submitExtraData(VQUserExtraData());
    ASSERT_TRUE(drive([&] { return !servers.requests(MakerServer::Open, "/vq/user/app/10/0/0").empty(); }));
    MakerRequest posted = servers.requests(MakerServer::Open, "/vq/user/app/10/0/0")[0];
    EXPECT_EQ(posted.header("Content-Type"), "application/json");
    Value role = host::member(posted.json, "role");
    EXPECT_EQ(host::json::write(host::member(posted.json, "version")), R"({"a":"1.1.0"})");
    struct Field {
        const char* key;
        std::string value;
    } fields[] = {{"a", "200"},       {"b", "200"},         {"c", "unknow"},  {"d", "1"},
                  {"e", host::device::advertisingIdentifier()}, {"f", "1"}, {"g", "1"},
                  {"h", "server1"},   {"i", "1"},           {"zoneId", "1"},  {"zoneName", "zone1"},
                  {"gameName", "1"}};
    for (const Field& f : fields) {
        EXPECT_EQ(host::stringValue(host::member(role, f.key)), f.value) << f.key;
    }
    EXPECT_EQ(role.asValueMap().size(), 12u);
}

} // namespace
} // namespace core_test
