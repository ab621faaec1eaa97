// The banner view with scriptable fake banner adapters: placement, an
// adapter per request, the choice's bands and pre-creation, events and their
// delegate messages, failure and the 30 s retry, and stopping.

#include "AdsFixture.h"

#include "host/ui/Window.h"

namespace ads_test {
namespace {

class RecordingBannerDelegate : public VQBannerDelegate {
public:
    void bannerDidReceiveAdView(VQAdBannerView&) override { calls.push_back("receive"); }
    bool bannerFailRequestAdView(VQAdBannerView&, const std::optional<VQAdError>& error) override
    {
        calls.push_back("fail");
        lastError = error;
        return handlesFailure;
    }
    void bannerDidPresentAd(VQAdBannerView&) override { calls.push_back("present"); }
    void bannerDidDismissAd(VQAdBannerView&) override { calls.push_back("dismiss"); }
    void bannerApplicationWillEnterBackground(VQAdBannerView&) override { calls.push_back("background"); }
    void bannerClicked(VQAdBannerView&) override { calls.push_back("click"); }
    std::vector<std::string> calls;
    std::optional<VQAdError> lastError;
    bool handlesFailure = true;
};

using Calls = std::vector<std::string>;

class VQAdBannerViewTest : public AdsFixture {
protected:
    void SetUp() override
    {
        AdsFixture::SetUp();
        delegate = std::make_shared<RecordingBannerDelegate>();
        controller->view();
    }
    // AdMob, GDT and BaiduMobAd (no banner adapter) with banner weights 5, 3
    // and 2: draws 6-10 AdMob, 3-5 GDT, 1-2 BaiduMobAd. `ranks` gives every
    // record that rank.
    void useBannerNetworks(int ranks = 0)
    {
        ValueMap ranked;
        if (ranks) {
            ranked["priority"] = Value(ranks);
        }
        useConfiguration(configuration(
            {network("AdMob", Value(1), ranked), network("GDT", Value(2), ranked),
             network("BaiduMobAd", Value(3), ranked)},
            perKind({rate("AdMob", Value(5)), rate("GDT", Value(3)), rate("BaiduMobAd", Value(2))}, {}, {})));
    }
    std::shared_ptr<VQAdBannerView> make() { return VQAdBannerView::initWithDelegate(delegate, controller); }
    static FakeBannerAdapter& current(const VQAdBannerView& view)
    {
        return static_cast<FakeBannerAdapter&>(*view.currAdapter());
    }
    std::string currentClass(const VQAdBannerView& view)
    {
        return view.currAdapter() ? view.currAdapter()->adapterClass().name() : "none";
    }

    std::shared_ptr<RecordingBannerDelegate> delegate;
};

TEST_F(VQAdBannerViewTest, PlacesItselfAtAPointOrAnEdgeAndCountsEveryShowCall)
{
    useConfiguration(configuration({network("AdMob", Value(1))}, perKind({}, {}, {}),
                                   perKind({rank("AdMob", Value(1), Value(9))}, {}, {}), Value("adCustom")));
    auto view = make();
    EXPECT_EQ(view->frame(), host::ui::Rect(0, 0, 320, 50));
    EXPECT_TRUE(view->clipsToBounds());
    EXPECT_EQ(view->backgroundColor(), host::ui::Color::clearColor());
    EXPECT_EQ(view->superview(), nullptr); // nothing requested, nothing placed
    view->requestAd();

    host::ui::View* screen = controller->view();
    view->showBannerWithPoint(host::ui::Point(10, 20));
    EXPECT_EQ(view->frame(), host::ui::Rect(10, 20, 320, 50));
    EXPECT_EQ(view->autoresizingMask(), 5u);
    EXPECT_EQ(view->superview(), screen);

    struct Case {
        int type;
        host::ui::Point center;
    };
    double x = screen->center().x;
    for (const Case& c : {Case{1, {x, 25}}, Case{2, {x, host::ui::Screen::main().bounds().height() - 25}}}) {
        view->showBannerWithPointType(c.type);
        EXPECT_EQ(view->center(), c.center) << c.type;
        EXPECT_EQ(view->autoresizingMask(), 45u);
        EXPECT_EQ(screen->subviews().back(), view);
    }
    host::ui::Rect before = view->frame();
    view->showBannerWithPointType(3); // places nothing, still counts
    EXPECT_EQ(view->frame(), before);
    EXPECT_EQ(view->currAdapterAdSuccessCount(), 4);
    Value saved = savedState("currentAdBannerConfig");
    EXPECT_EQ(host::member(saved, "BannerConfig", "currAdSuccessCount").asString(), "4");
    EXPECT_EQ(host::member(saved, "BannerConfig", "CurrAdName").asString(), "AdMob");
    EXPECT_EQ(host::member(saved, "occurtime").asString(), std::to_string(kNow));

    // As the facade lets it go: stopped (its adapter holds the controller), then off screen.
    view->stopDelegate();
    view->removeFromSuperview();
}

TEST_F(VQAdBannerViewTest, TheDrawChoosesTheBandsNetworkAndAnAdapterPerRequest)
{
    useBannerNetworks();
    struct Case {
        int draw;
        const char* adapter;
    };
    const Case cases[] = {
        {10, "VQAdBannerAdapterFakeAdMob"}, {6, "VQAdBannerAdapterFakeAdMob"}, {5, "VQAdBannerAdapterFakeGDTMob"},
        {3, "VQAdBannerAdapterFakeGDTMob"}, {2, "none"}, {1, "none"},
    };
    for (const Case& c : cases) {
        drawAlways(c.draw);
        clearLogs();
        auto view = VQAdBannerView::requestAdViewViewWithDelegate(delegate, controller);
        EXPECT_EQ(currentClass(*view), c.adapter) << "draw " << c.draw;
        EXPECT_EQ(logged("== Not find the right platform. please try again."), std::string(c.adapter) == "none");
        if (view->currAdapter()) {
            EXPECT_EQ(current(*view).gets, 1);
            EXPECT_EQ(current(*view).viewController, controller);
            EXPECT_EQ(current(*view).adViewDelegate(), delegate);
        }
    }

    // The first choice of a view pre-creates one adapter for the chosen record; later ones do not.
    drawAlways(8);
    bannerAllocations = 0;
    auto view = VQAdBannerView::requestAdViewViewWithDelegate(delegate, controller);
    EXPECT_EQ(bannerAllocations, 2);
    EXPECT_TRUE(view->isAllAdapterInit());
    auto first = view->currAdapter();
    view->requestAd();
    EXPECT_EQ(bannerAllocations, 3);
    EXPECT_NE(view->currAdapter(), first);
    EXPECT_EQ(view->lastAdapter(), first); // kept alive here: it was told to stop
    EXPECT_EQ(static_cast<FakeBannerAdapter&>(*first).stops, 1);

    // All weights 0: nothing chosen.
    useConfiguration(configuration({network("AdMob", Value(1))}, perKind({rate("AdMob", Value(0))}, {}, {})));
    clearLogs();
    auto empty = VQAdBannerView::requestAdViewViewWithDelegate(delegate, controller);
    EXPECT_EQ(empty->currAdapter(), nullptr);
    EXPECT_TRUE(logged("== Not find the right platform. please try again."));
}

TEST_F(VQAdBannerViewTest, EventsOfTheCurrentClassReachTheDelegate)
{
    useBannerNetworks();
    drawAlways(8);
    auto view = VQAdBannerView::requestAdViewViewWithDelegate(delegate, controller);
    FakeBannerAdapter& adapter = current(*view);
    auto networkView = std::make_shared<host::ui::View>(host::ui::Rect(0, 0, 320, 50));
    adapter.emit(kBannerLoaded, networkView);
    EXPECT_EQ(networkView->superview(), view.get());
    EXPECT_TRUE(view->currentAdIsLoadFinished());
    EXPECT_EQ(networkView->window(), nullptr); // loaded, but off screen until placed
    adapter.emit(kBannerShown);
    adapter.emit(kBannerClicked);
    adapter.emit(kBannerClosed);
    adapter.emit(kBannerLeavingApp);
    clearLogs();
    adapter.emit(kBannerPagePresented);
    adapter.emit(kBannerPageDismissed);
    EXPECT_TRUE(logs().empty());
    EXPECT_EQ(delegate->calls, (Calls{"receive", "present", "click", "dismiss", "background"}));

    // An adapter of another class: nothing, not even a log line.
    auto stranger = bannerGDT.allocateAs<FakeBannerAdapter>();
    stranger->initWithAdViewDelegate(delegate, std::weak_ptr<VQAdBannerEvents>(view), &config(), {}, controller);
    stranger->emit(kBannerClicked);
    EXPECT_TRUE(logs().empty());
    EXPECT_EQ(delegate->calls.size(), 5u);

    adapter.emit(kBannerLoaded);
    EXPECT_EQ(logs(), std::vector<std::string>{"== FakeAdMob banner load finished "});
}

TEST_F(VQAdBannerViewTest, FailuresMoveOnAndRetryThirtySecondsAfterTheyPileUp)
{
    // No rank above 0: a failure makes no new request at once.
    useBannerNetworks();
    drawAlways(8);
    auto view = VQAdBannerView::requestAdViewViewWithDelegate(delegate, controller);
    bannerAllocations = 0;
    current(*view).emit(kBannerFailed, nullptr, VQAdError{"net", -3, "no fill"});
    current(*view).emit(kBannerFailed);
    EXPECT_EQ(bannerAllocations, 0);
    EXPECT_TRUE(view->isCurrAdapterLoadFail());
    current(*view).emit(kBannerFailed, nullptr, VQAdError{"net", -5, "still none"});
    EXPECT_EQ(delegate->calls, Calls{"fail"});
    EXPECT_EQ(delegate->lastError->code, -5);
    EXPECT_EQ(view->failureCount(), 0); // the delegate handled it
    host::MainLoop::main().advance(29.9);
    EXPECT_EQ(bannerAllocations, 0);
    host::MainLoop::main().advance(0.1);
    EXPECT_EQ(bannerAllocations, 1);

    // The count is shared by every banner view; a success does not reset it.
    auto other = VQAdBannerView::requestAdViewViewWithDelegate(delegate, controller);
    current(*view).emit(kBannerFailed);
    current(*view).emit(kBannerLoaded);
    EXPECT_EQ(other->failureCount(), 1);

    // Ranks up to 2: the first two failures each request again at once.
    VQAdBannerView::resetForTesting();
    useBannerNetworks(2);
    auto ranked = VQAdBannerView::requestAdViewViewWithDelegate(delegate, controller);
    bannerAllocations = 0;
    current(*ranked).emit(kBannerFailed);
    current(*ranked).emit(kBannerFailed);
    EXPECT_EQ(bannerAllocations, 2);
    current(*ranked).emit(kBannerFailed);
    EXPECT_EQ(bannerAllocations, 2);

    // A delegate that does not handle the report leaves the count growing.
    delegate->handlesFailure = false;
    current(*ranked).emit(kBannerFailed);
    current(*ranked).emit(kBannerFailed);
    current(*ranked).emit(kBannerFailed);
    EXPECT_EQ(ranked->failureCount(), 3);
}

TEST_F(VQAdBannerViewTest, StoppingDetachesEverythingAndCancelsTheRetry)
{
    useBannerNetworks();
    drawAlways(8);
    auto view = VQAdBannerView::requestAdViewViewWithDelegate(delegate, controller);
    auto adapter = std::static_pointer_cast<FakeBannerAdapter>(view->currAdapter());
    adapter->adNetworkView = std::make_shared<host::ui::View>();
    for (int i = 0; i < 3; ++i) {
        adapter->emit(kBannerFailed);
    }
    bannerAllocations = 0;
    view->stopDelegate();
    EXPECT_EQ(adapter->stops, 1);
    EXPECT_EQ(adapter->adNetworkView, nullptr);
    EXPECT_EQ(adapter->viewController, nullptr);
    EXPECT_EQ(view->currAdapter(), nullptr);
    EXPECT_EQ(view->viewController(), nullptr);
    EXPECT_EQ(view->delegate(), nullptr);
    EXPECT_EQ(view->netConfig(), nullptr);
    host::MainLoop::main().advance(60);
    EXPECT_EQ(bannerAllocations, 0); // the retry was cancelled

    clearLogs();
    adapter->emit(kBannerClicked); // nothing is current any more
    EXPECT_TRUE(logs().empty());

    // Dropping the view with a retry pending is safe too.
    auto dropped = VQAdBannerView::requestAdViewViewWithDelegate(delegate, controller);
    for (int i = 0; i < 3; ++i) {
        current(*dropped).emit(kBannerFailed);
    }
    dropped.reset();
    host::MainLoop::main().advance(60);
}

} // namespace
} // namespace ads_test
