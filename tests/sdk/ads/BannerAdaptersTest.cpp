// The banner adapters over the network stand-ins, reporting to a recording
// banner view: how each builds and loads its network's banner view, how it
// turns the view's callbacks into events 0-7, what a missing client library
// does, what stopping, a memory warning or a released adapter leaves, and the
// face a received banner shows the player.

#include "NetworkFixture.h"

#include "host/ads/AdMobClient.h"
#include "host/ads/AdScreen.h"
#include "host/ads/GDTClient.h"
#include "sdk/ads/VQAdBannerAdapterAdMob.h"
#include "sdk/ads/VQAdBannerAdapterGDTMob.h"

namespace ads_test {
namespace {

namespace admob = host::ads::admob;
namespace gdt = host::ads::gdt;

using Codes = std::vector<int>;

// Stands in for the banner view: keeps every event with its view and error.
struct RecordingBannerView : VQAdBannerEvents {
    void adapterDidGetEvent(const std::shared_ptr<VQAdBannerAdapter>&, int code,
                            const std::shared_ptr<host::ui::View>& view,
                            const std::optional<VQAdError>& error) override
    {
        codes.push_back(code);
        views.push_back(view);
        errors.push_back(error);
    }
    Codes codes;
    std::vector<std::shared_ptr<host::ui::View>> views;
    std::vector<std::optional<VQAdError>> errors;
};

struct BannerListener : VQBannerDelegate {
    std::string bannertestDevices() override { return testDevice; }
    bool bannerisGPS() override { return gps; }
    std::string testDevice;
    bool gps = false;
};

class BannerAdaptersTest : public NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        recorder = std::make_shared<RecordingBannerView>();
        listener = std::make_shared<BannerListener>();
    }
    // An adapter of `Adapter` for the network `name`, reporting to the recorder.
    template <class Adapter>
    std::shared_ptr<Adapter> adapterFor(const char* name, int type, ValueMap fields)
    {
        useNetwork(Kind::Banner, name, type, std::move(fields));
        auto adapter = std::make_shared<Adapter>();
        adapter->initWithAdViewDelegate(listener, recorder, &config(), record(name), controller);
        return adapter;
    }

    std::shared_ptr<RecordingBannerView> recorder;
    std::shared_ptr<BannerListener> listener;
};

TEST_F(BannerAdaptersTest, GDTBuildsARefreshingViewAndReportsEverythingWithIt)
{
    auto adapter = adapterFor<VQAdBannerAdapterGDTMob>("GDT", 2, {{"key", Value("gdt-app")}, {"bannerID", Value("gdt-b")}});

    // Without the library: a log line and a failure with no view and no error.
    host::clients::setLinked(gdt::kBannerViewClass, false);
    adapter->getAd();
    EXPECT_TRUE(logged("== no GDTMob lib, can not create."));
    EXPECT_EQ(recorder->codes, (Codes{1}));
    EXPECT_EQ(recorder->views[0], nullptr);
    EXPECT_FALSE(recorder->errors[0].has_value());
    EXPECT_EQ(gdt::calls().calls(), std::vector<std::string>{});
    host::clients::setLinked(gdt::kBannerViewClass, true);

    listener->gps = true;
    recorder->codes.clear();
    recorder->views.clear();
    recorder->errors.clear();
    adapter->getAd();
    EXPECT_EQ(gdt::calls().calls(),
              (std::vector<std::string>{"bannerCreate appKey=gdt-app placement=gdt-b",
                                        "bannerLoadAndShow placement=gdt-b interval=30 closeButton=0 gps=1"}));
    auto view = adapter->bannerView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(adapter->adNetworkView, view);
    EXPECT_EQ(view->frame(), host::ui::Rect(0, 0, 320, 50));
    EXPECT_EQ(view->currentViewController.lock(), controller);
    EXPECT_TRUE(logged("== GDT benner start loading ..."));
    settle();
    view->expose();
    view->click();
    view->close();
    view->leaveApplication();
    view->presentFullScreen();
    view->dismissFullScreen();
    view->dismissFullScreen(); // told twice: once
    gdt::loads().push(Answer::fail(5, 0, "no banner"));
    advance(30); // the view refreshes by itself
    EXPECT_EQ(recorder->codes, (Codes{0, 2, 3, 4, 5, 6, 7, 1}));
    for (const auto& reported : recorder->views) {
        EXPECT_EQ(reported, view);
    }
    ASSERT_TRUE(recorder->errors.back().has_value());
    EXPECT_EQ(recorder->errors.back()->code, 5);

    // A memory warning: detached, and the view leaves the banner; later news reaches nobody.
    auto banner = std::make_shared<host::ui::View>();
    banner->addSubview(view);
    view->memoryWarning();
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(adapter->bannerView(), nullptr);
    EXPECT_EQ(adapter->adNetworkView, nullptr);
    EXPECT_EQ(adapter->viewController, nullptr);
    view->click();
    EXPECT_EQ(recorder->codes.size(), 8u);
}

TEST_F(BannerAdaptersTest, AdMobNeedsBothClassesAndPassesTheTestDevice)
{
    auto adapter =
        adapterFor<VQAdBannerAdapterAdMob>("AdMob", 1, {{"bannerID", Value("ca-banner")}});
    struct Case {
        const char* missing;
        const char* log;
    };
    for (const Case& c : {Case{admob::kBannerViewClass, "no Admob lib, can not create."},
                          Case{admob::kRequestClass, "no Admob lib, can't create"}}) {
        host::clients::reset();
        host::clients::setLinked(c.missing, false);
        clearLogs();
        adapter->getAd();
        EXPECT_TRUE(logged(c.log)) << c.missing;
    }
    host::clients::reset();
    EXPECT_EQ(recorder->codes, Codes{}); // only logs
    EXPECT_EQ(admob::calls().calls(), std::vector<std::string>{});

    // A test device of "" is none; another is the request's one entry.
    admob::loads().setStanding(Answer::never());
    adapter->getAd();
    listener->testDevice = "dev-5";
    adapter->getAd();
    EXPECT_EQ(admob::calls().named("bannerLoadRequest"),
              (std::vector<std::string>{"bannerLoadRequest adUnit=ca-banner testDevices= autoload=1",
                                        "bannerLoadRequest adUnit=ca-banner testDevices=dev-5 autoload=1"}));
    EXPECT_EQ(admob::calls().named("bannerCreate")[0], "bannerCreate width=320 height=50");
}

TEST_F(BannerAdaptersTest, AdMobMapsItsCallbacksAndKeepsListeningAfterStopping)
{
    auto adapter = adapterFor<VQAdBannerAdapterAdMob>("AdMob", 1, {{"bannerID", Value("ca-banner")}});
    admob::loads().push(Answer::succeed());
    admob::loads().push(Answer::fail(7, 0, "no banner"));
    adapter->getAd();
    auto view = std::dynamic_pointer_cast<admob::BannerView>(adapter->adNetworkView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->rootViewController.lock(), controller);
    EXPECT_TRUE(view->autoloadEnabled);
    settle();
    view->presentScreen();
    view->leaveApplication();
    view->dismissScreen();
    view->dismissScreen(); // told twice: once
    advance(admob::BannerView::kDefaultRefreshInterval); // an automatic refresh that fails
    EXPECT_EQ(recorder->codes, (Codes{0, 2, 5, 7, 1}));
    EXPECT_EQ(recorder->views[0], view);
    EXPECT_EQ(recorder->views[4], nullptr);
    EXPECT_EQ(recorder->errors[4]->description, "no banner");

    // Stopping clears the adapter's view and controller; the view keeps the adapter as its delegate.
    adapter->stopBeingDelegate();
    EXPECT_EQ(adapter->adNetworkView, nullptr);
    EXPECT_EQ(adapter->viewController, nullptr);
    EXPECT_EQ(view->delegate(), adapter);
    view->leaveApplication();
    EXPECT_EQ(recorder->codes.back(), 5);

    // Once the adapter is gone, the view's news reaches nobody, and it stops refreshing.
    std::weak_ptr<VQAdBannerAdapterAdMob> gone = adapter;
    adapter.reset();
    EXPECT_TRUE(gone.expired());
    size_t heard = recorder->codes.size();
    view->leaveApplication();
    advance(10 * admob::BannerView::kDefaultRefreshInterval);
    EXPECT_EQ(recorder->codes.size(), heard);
    EXPECT_LE(admob::calls().count("bannerLoadRequest"), 3u);
}

// A banner that arrived shows its network's colour and name, and a tap on it
// is the network's click: AdMob's leaves the application (event 5), GDT's is
// a click (event 3).
TEST_F(BannerAdaptersTest, AReceivedBannerShowsItsNetworksFaceAndTakesTaps)
{
    struct Case {
        const char* name;
        int type;
        host::ads::AdLook look;
        int tapEvent;
    };
    for (const Case& c : {Case{"AdMob", 1, host::ads::kAdMobLook, 5}, Case{"GDT", 2, host::ads::kGDTLook, 3}}) {
        SCOPED_TRACE(c.name);
        recorder->codes.clear();
        recorder->views.clear();
        std::shared_ptr<VQAdBannerAdapter> adapter =
            c.type == 1 ? std::static_pointer_cast<VQAdBannerAdapter>(
                              adapterFor<VQAdBannerAdapterAdMob>(c.name, c.type, {{"bannerID", Value("b")}}))
                        : std::static_pointer_cast<VQAdBannerAdapter>(
                              adapterFor<VQAdBannerAdapterGDTMob>(c.name, c.type, {{"bannerID", Value("b")}}));
        adapter->getAd();
        settle();
        ASSERT_EQ(recorder->codes, (Codes{0}));
        std::shared_ptr<host::ui::View> view = recorder->views[0];
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->backgroundColor(), c.look.color());
        ASSERT_EQ(view->subviews().size(), 1u);
        auto* face = dynamic_cast<host::ui::Button*>(view->subviews()[0].get());
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->currentTitle(), std::string(c.name) + " banner");
        face->sendActionsForControlEvents(host::ui::TouchUpInside);
        EXPECT_EQ(recorder->codes, (Codes{0, c.tapEvent}));
        adapter->stopBeingDelegate();
    }
}

} // namespace
} // namespace ads_test
