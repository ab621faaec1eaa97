// The house-ad interstitial against the maker's servers on the loopback
// address: the list request and its cache file, pages loaded in turn over
// HTTP, showing, clicking through the open-URL stand-in, closing, the
// server's refusals and the 5 s retry, the views and the orientation, and
// the house-ad events written to the event file. Also its records, and the
// house-ad adapter driven by the interstitial manager.

#include "NetworkFixture.h"

#include "host/device/DeviceInfo.h"
#include "host/http/HttpClient.h"
#include "host/runtime/NotificationCenter.h"
#include "host/ui/TouchInjector.h"
#include "sdk/core/EventFile.h"
#include "sdk/core/SdkServers.h"
#include "sdk/core/VQAdEventManager.h"
#include "tests/support/MakerServers.h"

#include <sys/stat.h>

namespace ads_test {
namespace {

using e2d::test::MakerReply;
using e2d::test::MakerRequest;
using e2d::test::MakerServer;
using e2d::test::MakerServers;
namespace ui = host::ui;

using Heard = std::vector<std::string>;

// Every message of the house-ad interstitial, as text; some come from the
// URL-loading queue.
class HouseListener : public VQInterstitialDelegate {
public:
    void InterstitialLoadFinished() override { note("finished"); }
    void InterstitialLoadError(const std::optional<VQAdError>& error) override
    {
        note(error ? "error " + error->domain + " " + std::to_string(error->code) : "error none");
    }
    void InterstitialDidShow() override { note("show"); }
    void InterstitialDismiss() override { note("dismiss"); }
    void interstitialClicked() override { note("click"); }
    void InterstitialShowAdError(const VQAdError& error) override { note("showError " + error.domain); }

    void note(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back(what);
    }
    Heard all() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return heard;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        heard.clear();
    }
    mutable std::mutex mutex;
    Heard heard;
};

// The game's controller: remembers every touch that reaches it.
class GameController : public ui::ViewController {
public:
    void touchesBegan(const ui::Touches&) override { ++touches; }
    int touches = 0;
};

class VQInterstitialTest : public NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        ASSERT_TRUE(servers.start());
        host::http::setTransport(nullptr);
        host::http::setMaximumTimeout(5);
        sdk::servers::setAdEventServer(servers.adEventBase());
        VQAdEventManager::resetForTesting();
        screen = ui::Screen::main().bounds();
        orientation = host::device::orientation();
        listener = std::make_shared<HouseListener>();
        houseAds().setDelegate(listener);
    }
    void TearDown() override
    {
        settleNetwork();
        VQInterstitial::resetForTesting();
        VQAdEventManager::resetForTesting();
        ui::Screen::main().setBounds(screen);
        ui::Application::shared().reset();
        ui::Application::shared().setStatusBarOrientation(ui::InterfaceOrientation::LandscapeRight);
        host::device::setOrientation(orientation);
        sdk::servers::setAdEventServer("");
        host::http::setMaximumTimeout(0);
        NetworkFixture::TearDown();
    }

    static VQInterstitial& houseAds() { return VQInterstitial::sharedInterstitial(); }

    // `count` items: pages p0, p1, ... on the loopback server, unless `pages` names them.
    ValueVector items(int count, const std::vector<std::string>& pages = {})
    {
        ValueVector list;
        for (int i = 0; i < count; ++i) {
            std::string n = std::to_string(i);
            std::string page = i < static_cast<int>(pages.size()) ? pages[i] : servers.pageUrl("p" + n + ".html");
            list.push_back(Value(ValueMap{{"f", Value(page)},
                                          {"g", Value("g" + n)},
                                          {"h", Value("https://shop.example.com/item/" + n)},
                                          {"i", Value("")},
                                          {"b", Value("res" + n)}}));
        }
        return list;
    }
    // A list reply with `list` that takes 300 ms.
    static MakerReply slowList(const ValueVector& list)
    {
        return MakerReply::json(
                   Value(ValueMap{{"result", Value(ValueMap{{"a", Value(2000)}})}, {"resource", Value(list)}}))
            .after(300);
    }
    std::vector<MakerRequest> listRequests(int path = 2)
    {
        return servers.requests(MakerServer::AdEvent, "/vq/a/" + std::to_string(path) + "/0/0");
    }
    // Lets the exchanges under way end and their replies be handled.
    void settleNetwork()
    {
        for (int round = 0; round < 4; ++round) {
            host::globalQueue().waitUntilIdle(10);
            host::urlLoadingQueue().waitUntilIdle(10);
            host::MainLoop::main().runPending();
        }
    }
    // Sets up and waits for the list request's reply.
    void askForList(const std::string& placement = "place-9")
    {
        size_t before = listRequests().size();
        size_t all = servers.requestCount();
        houseAds().setupSDKWithAppid(placement);
        ASSERT_TRUE(servers.waitForRequests(all + 1, 5000));
        settleNetwork();
        ASSERT_EQ(listRequests().size(), before + 1);
    }
    // Loads the next item and waits for its page's outcome.
    void loadPage()
    {
        size_t heard = listener->all().size();
        houseAds().load();
        ASSERT_TRUE(host::MainLoop::main().runUntil([&] { return listener->all().size() > heard; }, 10));
    }
    // The house-ad events in the event file: type, then the resource id ("-" for none).
    std::vector<std::string> houseEvents()
    {
        VQInterstitial::waitForEvents();
        std::vector<std::string> events;
        for (const Value& entry : sdk::EventFile::read()) {
            if (sdk::EventFile::isHouseAdEntry(entry)) {
                const Value& data = host::member(entry, "data");
                std::string resource = host::stringValue(host::member(data, "a"));
                events.push_back(host::stringValue(host::member(data, "c")) + " " +
                                 (resource.empty() ? "-" : resource));
            }
        }
        return events;
    }
    std::string currentResource() { return houseAds().urldata() ? houseAds().urldata()->b.value_or("") : ""; }

    MakerServers servers;
    std::shared_ptr<HouseListener> listener;
    ui::Rect screen;
    host::DeviceOrientation orientation = host::DeviceOrientation::Unknown;
};

TEST_F(VQInterstitialTest, FirstStartAsksForTheListCachesItAndLoadsPagesInTurn)
{
    // The reply takes a moment, so the first load comes before it.
    servers.scriptOnce(MakerServer::AdEvent, "/vq/a/2/0/0", slowList(items(3)));
    houseAds().setupSDKWithAppid("place-9");
    houseAds().load(); // no cache yet and no reply yet: nothing to load
    EXPECT_EQ(listener->all(), Heard{"error none"});
    EXPECT_FALSE(houseAds().isReady());
    ASSERT_TRUE(servers.waitForRequests(1, 5000));
    settleNetwork();

    std::vector<MakerRequest> requests = listRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "text/html");
    EXPECT_EQ(host::json::write(requests[0].json),
              "{\"resource\":{\"a\":\"place-9\",\"c\":\"0\",\"d\":1,\"e\":\"300*300\",\"j\":10},"
              "\"version\":{\"a\":\"1.1.0\"}}");
    EXPECT_NE(requests[0].body.find("\n"), std::string::npos); // indented
    EXPECT_EQ(VQInterstitial::requestCount(), 1);

    // The reply's list is kept whole in the cache file, owner-only.
    std::string cachePath = sdk::cachesFilePath("/ad_config.dat");
    ValueMap cache;
    ASSERT_TRUE(sdk::readPlistDictionary(cachePath, cache));
    ASSERT_EQ(cache["adConfig"].asValueVector().size(), 3u);
    EXPECT_EQ(host::member(cache["adConfig"].asValueVector()[2], "b").asString(), "res2");
    struct stat st {};
    ASSERT_EQ(stat(cachePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(listener->all(), Heard{"error none"}); // the reply itself tells nobody

    // Pages in turn: 0, 1, 2, 0.
    std::vector<std::string> taken;
    for (int round = 0; round < 4; ++round) {
        loadPage();
        taken.push_back(currentResource());
        EXPECT_TRUE(houseAds().isReady());
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"res0", "res1", "res2", "res0"}));
    EXPECT_EQ(listener->all(), (Heard{"error none", "finished", "finished", "finished", "finished"}));
    EXPECT_EQ(houseAds().web()->request().url, servers.pageUrl("p0.html"));
    EXPECT_EQ(houseAds().web()->request().timeoutSeconds, 20);
    EXPECT_EQ(houseAds().web()->url(), "https://shop.example.com/item/0");
    EXPECT_TRUE(houseAds().web()->scalesPageToFit());

    EXPECT_EQ(houseEvents(), (std::vector<std::string>{"1 -", "2 res0", "3 res0", "2 res1", "3 res1", "2 res2",
                                                       "3 res2", "2 res0", "3 res0"}));
    ValueVector entries = sdk::EventFile::read();
    const Value& data = host::member(entries.at(1), "data");
    EXPECT_EQ(host::member(data, "b").asString(), "place-9");
    EXPECT_EQ(host::member(data, "e").asString(), host::device::advertisingIdentifier());
    EXPECT_EQ(host::intValue(host::member(data, "f")), 2);
    EXPECT_EQ(host::intValue(host::member(data, "d")), kNow);
    EXPECT_EQ(host::UserDefaults::standard().stringForKey("sidindex"), "9");
}

TEST_F(VQInterstitialTest, AFailedPageSkipsAnItemAndAShrunkenListStartsOver)
{
    servers.setHouseAds(items(3, {servers.pageUrl("p0.html"), servers.adEventBase() + "/missing/p1.html"}));
    askForList();
    loadPage();
    loadPage(); // 404
    EXPECT_EQ(listener->all().back(), "error WebKitErrorDomain -1011");
    EXPECT_FALSE(houseAds().isReady());
    loadPage(); // the item after the failed one is skipped
    EXPECT_EQ(currentResource(), "res0");
    EXPECT_EQ(houseEvents(), (std::vector<std::string>{"1 -", "2 res0", "3 res0", "2 res1", "14 res1", "2 res0",
                                                       "3 res0"}));

    // A new reply with one item: the next load starts again at the top.
    servers.setHouseAds(items(1, {servers.pageUrl("only.html")}));
    askForList();
    loadPage();
    EXPECT_EQ(houseAds().web()->request().url, servers.pageUrl("only.html"));

    // A new process reads the list from the cache file, without a request.
    VQInterstitial::resetForTesting();
    houseAds().setDelegate(listener);
    loadPage();
    EXPECT_EQ(listener->all().back(), "finished");
    EXPECT_EQ(houseAds().web()->request().url, servers.pageUrl("only.html"));
    EXPECT_EQ(listRequests().size(), 2u);
}

TEST_F(VQInterstitialTest, ShowsOverTheGameClicksThroughAndClosesToTheNextPage)
{
    auto game = std::make_shared<GameController>();
    auto window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window->setRootViewController(game);
    window->makeKeyAndVisible();
    servers.setHouseAds(items(2));
    askForList();

    // Not ready: nothing shown, the delegate told (it answers that message).
    houseAds().showInterstitialWithViewController(game);
    EXPECT_EQ(listener->all(), Heard{"showError Vqad Current Ad Not Ready"});
    EXPECT_EQ(game->childViewControllers().size(), 0u);

    loadPage();
    listener->clear();
    houseAds().showInterstitialWithViewController(game);
    EXPECT_EQ(listener->all(), Heard{"show"});
    EXPECT_FALSE(houseAds().isReady());
    ASSERT_EQ(game->childViewControllers().size(), 1u);
    EXPECT_EQ(game->childViewControllers()[0], houseAds().adVc());
    EXPECT_EQ(game->view()->subviews().back(), houseAds().adVc()->viewHandle());

    // A touch on the page is a click: the item's address is opened.
    ui::TouchInjector finger(window.get());
    ui::Rect square = houseAds().view()->convertRectTo(houseAds().view()->bounds(), nullptr);
    ASSERT_TRUE(finger.tap(ui::Point(square.midX(), square.midY() + 40)));
    EXPECT_EQ(listener->all(), (Heard{"show", "click"}));
    EXPECT_EQ(host::urls::openedURLs(), std::vector<std::string>{"https://shop.example.com/item/0"});

    // A touch on the dimmed layer does nothing and never reaches the game.
    ASSERT_TRUE(finger.tap(ui::Point(5, 5)));
    EXPECT_EQ(listener->all().size(), 2u);
    EXPECT_EQ(game->touches, 0);

    // The close button closes it (no click), and the next item's page loads at once.
    ASSERT_TRUE(finger.tapView(houseAds().closeBtn().get()));
    EXPECT_EQ(listener->all(), (Heard{"show", "click", "dismiss"}));
    EXPECT_EQ(houseAds().adVc()->view()->superview(), nullptr);
    EXPECT_EQ(game->childViewControllers().size(), 0u);
    ASSERT_TRUE(host::MainLoop::main().runUntil([&] { return listener->all().size() == 4; }, 10));
    EXPECT_EQ(listener->all().back(), "finished");
    EXPECT_EQ(currentResource(), "res1");
    EXPECT_EQ(houseEvents(), (std::vector<std::string>{"1 -", "14 -", "2 res0", "3 res0", "4 res0", "6 res0",
                                                       "8 res0", "5 res0", "2 res1", "3 res1"}));
}

TEST_F(VQInterstitialTest, ClicksOnShopPagesOpenTheShopsAppWhenItCanBeOpened)
{
    struct Case {
        const char* address;
        const char* scheme;
        bool registered;
        const char* opened;
    };
    const Case cases[] = {
        {"https://item.taobao.com/i?id=1", "taobao", true, "taobao://item.taobao.com/i?id=1"},
        {"https://item.taobao.com/i?id=1", "taobao", false, "https://item.taobao.com/i?id=1"},
        {"http://openapp.jdmobile.example.com/x", "jdmobile", true, "jdmobile://openapp.jdmobile.example.com/x"},
        {"https://shop.example.com/a", "taobao", true, "https://shop.example.com/a"},
        {"https://item.taobao.com/b", "", true, "https://item.taobao.com/b"},
    };
    for (const Case& c : cases) {
        host::urls::reset();
        if (c.registered && *c.scheme) {
            host::urls::registerScheme(c.scheme);
        }
        ValueVector list{Value(ValueMap{{"f", Value(servers.pageUrl("p.html"))},
                                        {"h", Value(c.address)},
                                        {"i", Value(c.scheme)},
                                        {"b", Value("shop")}})};
        servers.setHouseAds(list);
        askForList();
        loadPage();
        houseAds().click();
        EXPECT_EQ(host::urls::openedURLs(), std::vector<std::string>{c.opened}) << c.address << " " << c.scheme;
    }
}

TEST_F(VQInterstitialTest, RefusalsAreReportedAndReplyingWithoutItemsRetriesAfterFiveSeconds)
{
    // A reply without items: a new set-up 5 s later, one at a time, told to the
    // delegate only from the fourth request on.
    servers.script(MakerServer::AdEvent, "/vq/a/2/0/0", MakerReply::code(2007));
    askForList();
    // The driver's next set-ups before the retry ask nothing: the retry asks.
    for (int setUp = 0; setUp < 3; ++setUp) {
        houseAds().setupSDKWithAppid("place-9");
        host::MainLoop::main().advance(1);
        settleNetwork();
    }
    EXPECT_EQ(listRequests().size(), 1u);
    EXPECT_EQ(listener->all(), Heard{});
    host::MainLoop::main().advance(1.9);
    settleNetwork();
    EXPECT_EQ(listRequests().size(), 1u);
    host::MainLoop::main().advance(0.1);
    ASSERT_TRUE(servers.waitForRequests(2, 5000));
    settleNetwork();
    for (size_t request = 3; request <= 4; ++request) {
        EXPECT_EQ(listener->all(), Heard{});
        host::MainLoop::main().advance(5);
        ASSERT_TRUE(servers.waitForRequests(request, 5000));
        settleNetwork();
    }
    EXPECT_EQ(listener->all(), Heard{"error vqad current no ad -1"});
    EXPECT_EQ(listRequests().size(), 4u);
    EXPECT_EQ(houseEvents(), (std::vector<std::string>{"1 -", "13 -", "1 -", "13 -", "1 -", "13 -", "1 -", "13 -"}));

    struct Case {
        MakerReply reply;
        const char* heard;
        bool recorded;
    };
    const Case cases[] = {
        {MakerReply::code(2004), "error VqAd This Appid  Not Ad  -4", true},
        {MakerReply::code(2002), "error VqAd Param Error. Please Check Param  -3", true},
        {MakerReply::dropped(), "error Please Check Network -1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        host::MainLoop::main().reset();
        VQInterstitial::resetForTesting();
        ASSERT_TRUE(sdk::EventFile::write({}));
        houseAds().setDelegate(listener);
        listener->clear();
        servers.clearScripts();
        servers.script(MakerServer::AdEvent, "/vq/a/2/0/0", c.reply);
        size_t before = listRequests().size();
        size_t all = servers.requestCount();
        houseAds().setupSDKWithAppid("place-9");
        ASSERT_TRUE(servers.waitForRequests(all + 1, 5000));
        settleNetwork();
        EXPECT_EQ(listener->all(), Heard{c.heard});
        EXPECT_EQ(houseEvents(), c.recorded ? (std::vector<std::string>{"1 -", "13 -"}) : std::vector<std::string>{"1 -"});
        host::MainLoop::main().advance(10);
        settleNetwork();
        EXPECT_EQ(listRequests().size(), before + 1); // no retry
    }
}

TEST_F(VQInterstitialTest, ASetUpWhileTheRetrysRequestIsUnansweredAsksNothing)
{
    // A reply without items; the retry's request is answered a second late.
    // The driver's set-up that comes meanwhile (as a load may in the same
    // turn as the retry, 5 s after the last failure) asks nothing: the
    // retry's reply decides, and its failure brings the next retry.
    servers.script(MakerServer::AdEvent, "/vq/a/2/0/0", MakerReply::code(2007));
    askForList();
    servers.scriptOnce(MakerServer::AdEvent, "/vq/a/2/0/0", MakerReply::code(2007).after(1000));
    host::MainLoop::main().advance(5);
    ASSERT_TRUE(host::MainLoop::main().runUntil([&] { return listRequests().size() == 2; }, 10));
    houseAds().setupSDKWithAppid("place-9");
    settleNetwork();
    EXPECT_EQ(listRequests().size(), 2u);
    host::MainLoop::main().advance(4.9);
    settleNetwork();
    EXPECT_EQ(listRequests().size(), 2u);
    host::MainLoop::main().advance(0.1);
    ASSERT_TRUE(host::MainLoop::main().runUntil([&] { return listRequests().size() == 3; }, 10));
    settleNetwork();
    EXPECT_EQ(listRequests().size(), 3u);
}

TEST_F(VQInterstitialTest, SetUpsBuildTheViewsOnceAndTheyFollowTheOrientation)
{
    servers.setHouseAds(items(1));
    askForList();
    auto adVc = houseAds().adVc();
    auto web = houseAds().web();
    askForList();
    EXPECT_EQ(houseAds().adVc(), adVc);
    EXPECT_EQ(houseAds().web(), web);
    EXPECT_EQ(host::NotificationCenter::defaultCenter().observerCount(&houseAds(),
                                                                      host::kOrientationDidChangeNotification),
              1u);

    // Landscape, 568 x 320: a square of 0.9 x 320 in the middle, the close button in its corner.
    EXPECT_FLOAT_EQ(houseAds().w(), 288);
    EXPECT_FLOAT_EQ(static_cast<float>(host::UserDefaults::standard().doubleForKey("width")), 288);
    EXPECT_EQ(adVc->view()->frame(), ui::Rect(0, 0, 568, 320));
    EXPECT_EQ(houseAds().view()->frame(), ui::Rect(140, 16, 288, 288));
    EXPECT_EQ(web->frame(), ui::Rect(0, 0, 288, 288));
    EXPECT_EQ(houseAds().closeBtn()->frame(), ui::Rect(260, 0, 28, 28));
    EXPECT_EQ(houseAds().closeBtn()->currentTitle(), " X ");
    EXPECT_EQ(houseAds().closeBtn()->cornerRadius(), 15);
    EXPECT_EQ(adVc->view()->backgroundColor(), ui::Color::rgb255(36, 33, 28, 0.8f));
    EXPECT_EQ(houseAds().view()->subviews().back(), houseAds().closeBtn());

    // Face down changes nothing; landscape again lays out for the screen as it is now.
    ui::Screen::main().setBounds(ui::Rect(0, 0, 1000, 600));
    host::device::setOrientation(host::DeviceOrientation::FaceDown);
    EXPECT_EQ(houseAds().view()->frame(), ui::Rect(140, 16, 288, 288));
    host::device::setOrientation(host::DeviceOrientation::LandscapeLeft);
    EXPECT_FLOAT_EQ(houseAds().w(), 540);
    EXPECT_EQ(houseAds().view()->frame(), ui::Rect(230, 30, 540, 540));
    EXPECT_EQ(adVc->view()->subviews().size(), 1u);

    // Portrait status bar: 0.9 x the width.
    ui::Application::shared().setStatusBarOrientation(ui::InterfaceOrientation::Portrait);
    host::device::setOrientation(host::DeviceOrientation::Portrait);
    EXPECT_FLOAT_EQ(houseAds().w(), 900);
}

TEST_F(VQInterstitialTest, TheFirstVariantSendsTheAppIdsItHasToPathOne)
{
    VQAdVqPlatformParam bare;
    bare.adId = "place-1";
    houseAds().vqSetSDKWithAppid(bare);
    ASSERT_TRUE(servers.waitForRequests(1, 5000));
    VQAdVqPlatformParam full = bare;
    full.vqAppid = "app-1";
    full.vqChannelId = "chan-1";
    houseAds().vqSetSDKWithAppid(full);
    ASSERT_TRUE(servers.waitForRequests(2, 5000));
    settleNetwork();
    std::vector<MakerRequest> requests = listRequests(1);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(host::json::write(host::member(requests[0].json, "resource")),
              "{\"a\":\"place-1\",\"c\":\"0\",\"d\":1,\"e\":\"300*300\",\"j\":10}");
    EXPECT_EQ(host::json::write(host::member(requests[1].json, "resource")),
              "{\"a\":\"place-1\",\"c\":\"0\",\"d\":1,\"e\":\"300*300\",\"j\":10,\"k\":\"app-1\",\"l\":\"chan-1\"}");
    EXPECT_EQ(houseAds().vqAppid(), "app-1");
    EXPECT_EQ(houseAds().vqchannel(), "chan-1");
}

TEST_F(VQInterstitialTest, TheHouseAdapterTurnsTheMessagesIntoTheManagersEvents)
{
    servers.script(MakerServer::AdEvent, "/vq/a/2/0/0", slowList(items(2)));
    useNetwork(Kind::Instl, "VQ", 8, {{"InstlID", Value("place-3")}});
    // The first load finds no list yet (an error, which the manager hears on
    // the next frame), and so does the load the manager starts then; the
    // replies fill the list.
    VQAdInstlManager::managerWithDelegate(nullptr, controller);
    host::MainLoop::main().runPending();
    host::MainLoop::main().runPending();
    EXPECT_EQ(eventsTaken(Kind::Instl), (std::vector<int>{1, 1}));
    ASSERT_TRUE(servers.waitForRequests(2, 5000));
    settleNetwork();
    EXPECT_EQ(host::member(listRequests().at(0).json, "resource", "a").asString(), "place-3");

    VQAdInstlManager& manager = VQAdInstlManager::sharedManager();
    manager.loadAdInstl();
    ASSERT_TRUE(host::MainLoop::main().runUntil([&] { return manager.isReady(); }, 10));
    EXPECT_TRUE(manager.currAdapter()->isReady());
    EXPECT_TRUE(manager.showAdInstl());
    houseAds().click();
    houseAds().dismiss();
    EXPECT_EQ(eventsTaken(Kind::Instl), (std::vector<int>{1, 1, 0, 4, 5, 2}));
}

TEST(VQInterstitialDataTest, MakesOneRecordPerItemDictionary)
{
    EXPECT_TRUE(VQInterstitialData::interstitialData(Value()).empty());
    EXPECT_TRUE(VQInterstitialData::interstitialData(Value(ValueVector())).empty());
    EXPECT_TRUE(VQInterstitialData::interstitialData(Value("not a list")).empty());
    ValueVector list{
        Value(ValueMap{{"f", Value("page-a")}, {"h", Value("click-a")}, {"b", Value("id-a")}}),
        Value("not an item"),
        Value(ValueMap{{"f", Value("page-b")}, {"g", Value("g-b")}, {"i", Value("app-b")}, {"b", Value(17)},
                       {"h", Value(ValueVector())}, {"x", Value("ignored")}}),
    };
    VQInterstitialData::List records = VQInterstitialData::interstitialData(Value(list));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->f, "page-a");
    EXPECT_FALSE(records[0]->g.has_value());
    EXPECT_FALSE(records[0]->i.has_value());
    EXPECT_EQ(records[1]->b, "17");            // a number stands as its text
    EXPECT_FALSE(records[1]->h.has_value());   // a list is no text
    EXPECT_EQ(records[1]->description(), "f:page-b\ng:g-b\nh:(null)\ni:app-b\nk:17");
}

} // namespace
} // namespace ads_test
