// The interstitial adapters over the network stand-ins, driven by the
// interstitial manager: how each turns its client's callbacks into events
// 0-5, the 15 s time-outs, registration only with a linked client library,
// that a callback told twice, or one from a client object an adapter no
// longer holds, counts for nothing, and what a player does on each network's
// screen.

#include "NetworkFixture.h"

#include "host/ads/AdMobClient.h"
#include "host/ads/AdScreen.h"
#include "host/ads/AppLovinClient.h"
#include "host/ads/BaiduClient.h"
#include "host/ads/GDTClient.h"
#include "host/ui/TouchInjector.h"
#include "sdk/ads/VQAdInstlAdapterAdMob.h"
#include "sdk/ads/VQAdInstlAdapterGDTMob.h"

namespace ads_test {
namespace {

namespace admob = host::ads::admob;
namespace applovin = host::ads::applovin;
namespace baidu = host::ads::baidu;
namespace gdt = host::ads::gdt;

using Codes = std::vector<int>;

class InstlDelegate : public VQAdInstlManagerDelegate {
public:
    std::string instltestDevices() override { return testDevice; }
    bool instlisGPS() override { return gps; }
    bool interstitialFailToLoadAd(VQAdInstlManager&, const std::optional<VQAdError>& error) override
    {
        reported.push_back(error);
        return true;
    }
    std::string testDevice;
    bool gps = false;
    std::vector<std::optional<VQAdError>> reported;
};

class InstlAdaptersTest : public NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        delegate = std::make_shared<InstlDelegate>();
    }
    VQAdInstlManager& start(const char* name, int type, ValueMap fields = ValueMap())
    {
        useNetwork(Kind::Instl, name, type, std::move(fields));
        return VQAdInstlManager::managerWithDelegate(delegate, controller);
    }
    VQAdInstlManager& manager() { return VQAdInstlManager::sharedManager(); }
    Codes events() { return eventsTaken(Kind::Instl); }

    std::shared_ptr<InstlDelegate> delegate;
};

TEST_F(InstlAdaptersTest, BaiduMobAdLoadsOneClientObjectAndMapsItsCallbacks)
{
    start("BaiduMobAd", 3, {{"key", Value("pub-1")}, {"InstlID", Value("tag-1")}});
    auto adapter = VQAdInstlAdapterBaiduMobAd::sharedBaiduMobAd();
    EXPECT_EQ(baidu::calls().calls(),
              (std::vector<std::string>{"interstitialCreate", "interstitialLoad adUnitTag=tag-1 type=5 publisher=pub-1"}));
    EXPECT_TRUE(logged("== BaiduMobAd Instl start loading ... 1"));
    settle();
    EXPECT_EQ(events(), (Codes{0}));

    // Show: presented, clicked, dismissed (told twice: once); landing page: nothing.
    EXPECT_TRUE(manager().showAdInstl());
    settle();
    adapter->interstitial()->click();
    adapter->interstitial()->dismiss();
    adapter->interstitial()->dismiss();
    adapter->interstitial()->dismissLandingPage();
    EXPECT_EQ(events(), (Codes{0, 4, 5, 2}));

    // The next load makes no new client object; a ready one is reported at
    // once (the manager hears on the next frame), with no time-out.
    manager().loadAdInstl();
    settle();
    manager().loadAdInstl();
    settle();
    EXPECT_TRUE(logged("== BaiduMobAd Instl start loading ... 2"));
    EXPECT_EQ(events(), (Codes{0, 4, 5, 2, 0, 0}));
    EXPECT_EQ(baidu::calls().count("interstitialCreate"), 1u);
    EXPECT_EQ(baidu::calls().count("interstitialLoad"), 2u);
    advance(60);
    EXPECT_EQ(events(), (Codes{0, 4, 5, 2, 0, 0}));
    EXPECT_TRUE(adapter->isReady());
}

TEST_F(InstlAdaptersTest, BaiduMobAdAndAppLovinLoadsTimeOutAfterFifteenSeconds)
{
    struct Case {
        const char* name;
        int type;
        host::ads::AnswerScript& loads;
    };
    for (const Case& c : {Case{"BaiduMobAd", 3, baidu::loads()}, Case{"AppLovin", 5, applovin::loads()}}) {
        SCOPED_TRACE(c.name);
        VQAdInstlManager::resetForTesting();
        clearLogs();
        // The first load's answer comes after 20 s; the manager's next load, after the
        // time-out, is never answered.
        c.loads.push(Answer::succeed(20));
        c.loads.setStanding(Answer::never());
        start(c.name, c.type);
        advance(14.9);
        EXPECT_EQ(events(), Codes{});
        advance(0.1);
        EXPECT_EQ(events(), (Codes{1}));
        advance(5); // the late answer still counts
        EXPECT_EQ(events(), (Codes{1, 0}));
        advance(60); // and the load it answered has nothing left to time out
        EXPECT_EQ(events(), (Codes{1, 0}));

        // Two loads, one time-out each: the second failure makes no new load.
        VQAdInstlManager::resetForTesting();
        clearLogs();
        c.loads.setStanding(Answer::never());
        start(c.name, c.type);
        manager().showAdInstl(); // whatever was ready is used up
        settle();
        clearLogs();
        manager().loadAdInstl();
        advance(15);
        EXPECT_EQ(events(), (Codes{1}));
        advance(15);
        EXPECT_EQ(events(), (Codes{1, 1}));
        advance(10);
        EXPECT_EQ(events(), (Codes{1, 1}));
    }
    EXPECT_TRUE(logged("== AppLovin load time out"));
}

TEST_F(InstlAdaptersTest, AppLovinWaitsForItsClientsOwnFetchesAndMapsItsCallbacks)
{
    applovin::loads().push(Answer::fail(-102));
    start("AppLovin", 5, {{"key", Value("al-instl")}});
    auto adapter = VQAdInstlAdapterAppLovin::sharedAppLovin();
    EXPECT_EQ(applovin::calls().calls(), (std::vector<std::string>{"sdk key=al-instl", "interstitialCreate key=al-instl",
                                                                    "interstitialFetch"}));
    settle();
    EXPECT_TRUE(logged("AppLovin  Interstitial failed to load with error code = -102"));
    EXPECT_EQ(events(), (Codes{1}));

    // The manager's next load waits for the client, which fetches again by itself.
    adapter->interstitial()->hide(); // nothing was shown: no event
    settle();
    EXPECT_TRUE(logged("AppLovin Interstitial Loaded"));
    EXPECT_EQ(events(), (Codes{1, 0}));

    // Ready for display at the next load: loaded at once (the manager hears on the next frame).
    manager().loadAdInstl();
    settle();
    EXPECT_TRUE(logged("== AppLovin Instl start loading ... 2"));
    EXPECT_EQ(events(), (Codes{1, 0, 0}));

    EXPECT_TRUE(manager().showAdInstl());
    settle();
    adapter->interstitial()->click();
    adapter->interstitial()->hide(); // hidden: the client fetches the next one by itself
    settle();
    EXPECT_EQ(events(), (Codes{1, 0, 0, 4, 5, 2})); // a fetch no load asked for is not reported
    EXPECT_EQ(applovin::calls().count("interstitialCreate"), 1u);
    EXPECT_TRUE(adapter->isReady());
}

TEST_F(InstlAdaptersTest, GDTMakesAClientPerLoadAndHearsOnlyTheNewest)
{
    delegate->gps = true;
    gdt::loads().push(Answer::succeed(3));
    start("GDT", 2, {{"key", Value("gdt-app")}, {"InstlID", Value("gdt-place")}});
    auto adapter = std::static_pointer_cast<VQAdInstlAdapterGDTMob>(manager().currAdapter());
    EXPECT_EQ(gdt::calls().calls(), (std::vector<std::string>{"interstitialCreate appKey=gdt-app placement=gdt-place",
                                                               "interstitialLoad placement=gdt-place gps=1"}));
    EXPECT_FALSE(manager().showAdInstl()); // not ready: no, and nothing reported
    EXPECT_EQ(events(), Codes{});

    // A second load on the same adapter: the first client object is no longer heard.
    auto first = adapter->GDTMobInstl();
    adapter->loadAdInstl(controller);
    settle();
    EXPECT_EQ(events(), (Codes{0}));
    advance(3); // the first object's answer: nobody listens
    EXPECT_EQ(events(), (Codes{0}));

    EXPECT_TRUE(manager().showAdInstl());
    settle();
    adapter->GDTMobInstl()->click();
    adapter->GDTMobInstl()->enterBackground();
    adapter->GDTMobInstl()->dismiss();
    adapter->GDTMobInstl()->dismiss(); // told twice: once
    EXPECT_EQ(events(), (Codes{0, 4, 5, 3, 2}));

    // Stopping forgets the client object.
    auto shown = adapter->GDTMobInstl();
    manager().stopDelegate();
    EXPECT_EQ(adapter->GDTMobInstl(), nullptr);
    EXPECT_EQ(shown->delegate(), nullptr);
}

TEST_F(InstlAdaptersTest, GDTAndAdMobRegisterOnlyWithTheirClientLibraryLinked)
{
    auto instlClassOf = [this](const char* name, int type) {
        useNetwork(Kind::Instl, name, type);
        return record(name)->instlClass;
    };
    EXPECT_EQ(instlClassOf("GDT", 2), &VQAdInstlAdapterGDTMob::classObject());
    EXPECT_EQ(instlClassOf("AdMob", 1), &VQAdInstlAdapterAdMob::classObject());

    host::clients::setLinked(gdt::kInterstitialClass, false);
    host::clients::setLinked(admob::kInterstitialClass, false);
    VQAdNetworkRegistry::resetForTesting();
    registerAdapterClasses();
    EXPECT_EQ(instlClassOf("GDT", 2), nullptr);
    EXPECT_EQ(instlClassOf("AdMob", 1), nullptr);
    EXPECT_NE(record("AdMob")->videoClass, nullptr); // the other kinds register as always
    EXPECT_NE(record("AdMob")->bannerClass, nullptr);

    // An adapter made anyway answers no to a load and reports nothing.
    auto adapter = std::make_shared<VQAdInstlAdapterGDTMob>();
    EXPECT_FALSE(adapter->loadAdInstl(controller));
    EXPECT_EQ(gdt::calls().calls(), std::vector<std::string>{});
}

TEST_F(InstlAdaptersTest, AdMobShowsFromTheControllerOfItsLastLoad)
{
    // No controller: no, and nothing asked of the client.
    useNetwork(Kind::Instl, "AdMob", 1, {{"InstlID", Value("ca-instl")}});
    VQAdInstlManager::managerWithDelegate(delegate, nullptr);
    EXPECT_EQ(admob::calls().calls(), std::vector<std::string>{});
    host::clients::setLinked(admob::kRequestClass, false);
    EXPECT_FALSE(manager().currAdapter()->loadAdInstl(controller));
    host::clients::setLinked(admob::kRequestClass, true);

    delegate->testDevice = "dev-3";
    admob::loads().push(Answer::never());
    VQAdInstlManager::managerWithDelegate(delegate, controller);
    auto adapter = std::static_pointer_cast<VQAdInstlAdapterAdMob>(manager().currAdapter());
    EXPECT_EQ(admob::calls().named("interstitialLoadRequest"),
              std::vector<std::string>{"interstitialLoadRequest adUnit=ca-instl testDevices=dev-3"});

    // Before anything loaded, a show still presents, from the load's controller.
    auto other = std::make_shared<host::ui::ViewController>();
    other->view();
    EXPECT_TRUE(adapter->showAdInstl(other));
    EXPECT_EQ(adapter->parent(), controller);
    EXPECT_EQ(admob::calls().named("interstitialPresent"),
              std::vector<std::string>{"interstitialPresent adUnit=ca-instl ready=0"});
    settle();
    adapter->AdmobInstl()->leaveApplication();
    adapter->AdmobInstl()->dismiss();
    EXPECT_EQ(events(), (Codes{4, 3, 2}));

    // An unusable controller: a failure and no.
    clearLogs();
    EXPECT_FALSE(adapter->showAdInstl(nullptr));
    EXPECT_EQ(events().front(), 1);
}

TEST_F(InstlAdaptersTest, FailuresReachTheDelegateWithTheClientsError)
{
    admob::loads().setStanding(Answer::fail(9, 0, "no fill here"));
    start("AdMob", 1);
    // The first failure loads again at once, the second waits for a load.
    settle();
    auto adapter = std::static_pointer_cast<VQAdInstlAdapterAdMob>(manager().currAdapter());
    EXPECT_EQ(events(), (Codes{1, 1}));
    adapter->loadAdInstl(controller); // the third
    settle();
    ASSERT_EQ(delegate->reported.size(), 1u);
    ASSERT_TRUE(delegate->reported[0].has_value());
    EXPECT_EQ(delegate->reported[0]->code, 9);
    EXPECT_EQ(delegate->reported[0]->description, "no fill here");

    // 30 s later the manager loads again, and this time the client has one.
    admob::loads().setStanding(Answer::succeed());
    advance(30);
    EXPECT_EQ(events(), (Codes{1, 1, 1, 0}));
}

// Each network's interstitial covers the presenting controller's view (for
// AppLovin, which shows itself, the key window's root controller's) until
// its close control dismisses it; a tap on it is the network's click (AdMob's
// leaves the application).
TEST_F(InstlAdaptersTest, EveryNetworksInterstitialCoversTheGameUntilItsCloseControl)
{
    std::shared_ptr<host::ui::Window> window = showControllerInKeyWindow();
    struct Case {
        const char* name;
        int type;
        Codes afterShow; // shown, tapped, closed
    };
    for (const Case& c : {Case{"AdMob", 1, {4, 3, 2}}, Case{"GDT", 2, {4, 5, 2}}, Case{"BaiduMobAd", 3, {4, 5, 2}},
                          Case{"AppLovin", 5, {4, 5, 2}}}) {
        SCOPED_TRACE(c.name);
        resetNetworkAdapters();
        clients::resetAllClients();
        VQAdInstlManager::resetForTesting();
        clearLogs();
        start(c.name, c.type, {{"InstlID", Value("unit")}});
        settle();
        ASSERT_EQ(events(), (Codes{0}));
        clearLogs();
        EXPECT_TRUE(manager().showAdInstl());
        settle();
        host::ads::AdScreen* screen = shownScreen();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->nameLabel()->text(), c.name);
        advance(60); // it stays until it is closed
        EXPECT_TRUE(host::ui::TouchInjector(window.get()).tap(host::ui::Point(100, 160)));
        EXPECT_TRUE(host::ui::TouchInjector(window.get()).tapView(screen->closeControl()));
        settle();
        EXPECT_TRUE(beginsWith(events(), c.afterShow)) << ::testing::PrintToString(events());
        EXPECT_TRUE(controller->view()->subviews().empty());
    }
    host::ui::Application::shared().reset();
}

} // namespace
} // namespace ads_test
