// The house-ad banner: its three built-in entries rotating every 5 s, touches
// opening the landing address, page failures, the close button. Its pages
// are scripted (the built-in ones lie on public hosts: nothing here may reach
// them), and the HTTP transport refuses everything besides.

#include "AdsFixture.h"

#include "host/device/URLOpener.h"
#include "host/http/HttpClient.h"
#include "host/ui/TouchInjector.h"
#include "host/ui/Window.h"
#include "sdk/ads/VQBanner.h"

namespace ads_test {
namespace {

namespace ui = host::ui;
using Heard = std::vector<std::string>;

// Records each delegate message as text, in arrival order; a failure carries its error code, so
// code -1100 is heard as "fail -1100".
class HouseBannerListener : public VQBannerDelegate {
public:
    void BannerDidShow() override { heard.push_back("show"); }
    void BannerDidReceiveAd() override { heard.push_back("receive"); }
    void BannerDidFailToReceiveAdWithError(const VQAdError& error) override
    {
        heard.push_back("fail " + std::to_string(error.code));
    }
    // Tests compare this whole vector, or clear it first so that only the messages after a given
    // step are checked.
    Heard heard;
};

class VQBannerTest : public AdsFixture {
protected:
    // Installs the recording transport so that any HTTP request is counted instead of sent. It
    // then clears the page scripts and scripts each built-in entry's "url" with a default page, so
    // loading never needs a network. The clear must come before the scripting, or the scripts
    // would be wiped.
    void SetUp() override
    {
        AdsFixture::SetUp();
        transport = std::make_shared<host::http::RecordingTransport>();
        host::http::setTransport(transport);
        ui::WebView::clearScripts();
        host::urls::reset();
        for (const Value& entry : VQBanner::builtInEntries()) {
            ui::WebView::scriptPage(host::member(entry, "url").asString(), ui::WebPageScript());
        }
        listener = std::make_shared<HouseBannerListener>();
    }
    // Undoes SetUp and resets the shared application before the fixture tears down, so windows and
    // opened URLs don't carry over into the next test.
    void TearDown() override
    {
        host::http::setTransport(nullptr);
        ui::WebView::clearScripts();
        host::urls::reset();
        ui::Application::shared().reset();
        AdsFixture::TearDown();
    }
    // at() throws for an index past the built-in list, so a wrong index fails the test instead of
    // reading garbage.
    static std::string entry(int i, const char* key)
    {
        return host::member(VQBanner::builtInEntries().at(i), key).asString();
    }
    // The entry on screen: the landing address of the banner's web view, and
    // that the close button lies on top.
    static std::string onScreen(const VQBanner& banner)
    {
        // Exactly two subviews are expected: the entry's web view first, and the close button
        // last, drawn on top.
        const auto& views = banner.subviews();
        EXPECT_EQ(views.size(), 2u);
        EXPECT_EQ(views.back(), banner.closeBtn());
        // A front view of another type gives "", which makes the caller's comparison fail instead
        // of crashing.
        auto page = std::dynamic_pointer_cast<VQBennerWebView>(views.front());
        return page ? page->url() : "";
    }

    std::shared_ptr<host::http::RecordingTransport> transport;
    std::shared_ptr<HouseBannerListener> listener;
};

TEST_F(VQBannerTest, RotatesItsThreeEntriesEveryFiveSecondsFromTheSecond)
{
    auto banner = VQBanner::initWithFrame(ui::Rect(0, 0, 320, 50), "app-1");
    EXPECT_EQ(banner->appid(), "app-1");
    // Creating the banner loads entry 0 off screen, but nothing is added until loadAdAndShow.
    EXPECT_TRUE(banner->subviews().empty()); // entry 0 loads, nothing is shown
    EXPECT_EQ(banner->currWebView()->url(), entry(0, "openUrl"));
    EXPECT_EQ(banner->closeBtn()->frame(), ui::Rect(300, 0, 20, 20));
    EXPECT_EQ(banner->closeBtn()->currentTitle(), " X ");
    EXPECT_EQ(banner->closeBtn()->currentTitleColor(), ui::Color::redColor());

    banner->setDelegate(listener);
    banner->loadAdAndShow();
    EXPECT_EQ(listener->heard, Heard{"show"});
    // loadAdAndShow shows the next entry, so the first one on screen is entry 1.
    EXPECT_EQ(onScreen(*banner), entry(1, "openUrl"));
    EXPECT_EQ(banner->currWebView()->request().url, entry(1, "url"));
    EXPECT_EQ(banner->currWebView()->request().timeoutSeconds, 20);
    host::MainLoop::main().runPending();
    EXPECT_EQ(listener->heard, (Heard{"show", "receive"})); // only the page still held tells

    std::vector<std::string> shown;
    // Each interval steps the index modulo three. From entry 1 that gives 2, 0, 1, 2.
    for (int turn = 0; turn < 4; ++turn) {
        host::MainLoop::main().advance(VQBanner::kRotationInterval);
        shown.push_back(onScreen(*banner));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{entry(2, "openUrl"), entry(0, "openUrl"), entry(1, "openUrl"),
                                               entry(2, "openUrl")}));
    // After the turns, no previous page is still held.
    EXPECT_EQ(banner->lastWebView(), nullptr);
    EXPECT_EQ(transport->requestCount(), 0u); // every page was scripted
}

TEST_F(VQBannerTest, TouchesOpenTheLandingAddressAndTheCloseButtonEndsTheRotation)
{
    auto game = std::make_shared<ui::ViewController>();
    auto window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window->setRootViewController(game);
    window->makeKeyAndVisible();
    // With the banner at (100,200), the tap at (150,225) lands 50 in and 25 down inside it. That
    // is well away from the close button at x 300 to 320 of the banner.
    auto banner = VQBanner::initWithFrame(ui::Rect(100, 200, 320, 50), "app-1");
    game->view()->addSubview(banner);
    banner->setDelegate(listener);
    banner->loadAdAndShow();
    host::MainLoop::main().runPending();
    listener->heard.clear();

    ui::TouchInjector finger(window.get());
    ASSERT_TRUE(finger.tap(ui::Point(150, 225)));
    EXPECT_EQ(host::urls::openedURLs(), std::vector<std::string>{entry(1, "openUrl")});
    // In this test a touch on the banner is also heard as "receive".
    EXPECT_EQ(listener->heard, Heard{"receive"});
    EXPECT_TRUE(logged("点击了我"));

    // A page that fails is told; one that is cancelled is not.
    ui::WebPageScript broken;
    broken.outcome = ui::WebPageScript::Outcome::Fail;
    broken.errorCode = -1100;
    ui::WebView::scriptPage(entry(2, "url"), broken);
    // One interval moves on from entry 1 to entry 2, whose page is scripted to fail.
    host::MainLoop::main().advance(VQBanner::kRotationInterval);
    EXPECT_EQ(listener->heard.back(), "fail -1100");
    EXPECT_EQ(onScreen(*banner), entry(2, "openUrl")); // the failed page stays for its turn
    ui::WebPageScript slow;
    // A 3 s delay keeps entry 0's page loading after the turn, so stopLoading cancels it mid-load.
    slow.delay = 3;
    ui::WebView::scriptPage(entry(0, "url"), slow);
    host::MainLoop::main().advance(VQBanner::kRotationInterval);
    size_t heard = listener->heard.size();
    banner->currWebView()->stopLoading();
    EXPECT_EQ(listener->heard.size(), heard);

    // The close button: off screen, and no more turns.
    ASSERT_TRUE(finger.tapView(banner->closeBtn().get()));
    EXPECT_EQ(banner->superview(), nullptr);
    EXPECT_FALSE(banner->isRotating());
    size_t loads = ui::WebView::loadedURLs().size();
    // Thirty seconds is six intervals; no page may load during them once the banner is closed.
    host::MainLoop::main().advance(30);
    EXPECT_EQ(ui::WebView::loadedURLs().size(), loads);
}

TEST_F(VQBannerTest, AReplacedListIsUsedAndTheTimerLetsTheBannerGo)
{
    auto banner = VQBanner::initWithFrame(ui::Rect(0, 0, 320, 50), "app-1");
    ValueVector entries;
    // Four entries are scripted, so that a fourth entry which never shows can be seen to be
    // skipped.
    for (const char* name : {"a", "b", "c", "d"}) {
        std::string url = std::string("https://img.example.com/e2d/") + name + ".png";
        ui::WebView::scriptPage(url, ui::WebPageScript());
        entries.push_back(Value(ValueMap{{"url", Value(url)}, {"openUrl", Value(std::string("https://") + name)}}));
    }
    banner->setWebUrl(entries);
    banner->loadAdAndShow();
    // The first entry on screen is "b", entry 1, as with the built-in list. The turns then give c,
    // a, b, never d.
    std::vector<std::string> shown{onScreen(*banner)};
    for (int turn = 0; turn < 3; ++turn) {
        host::MainLoop::main().advance(VQBanner::kRotationInterval);
        shown.push_back(onScreen(*banner));
    }
    // Only the first three entries ever show.
    EXPECT_EQ(shown, (std::vector<std::string>{"https://b", "https://c", "https://a", "https://b"}));

    // Its request helper: the indented JSON, no content type.
    banner->requestWithType("PUT", "http://127.0.0.1:9/ping", Value(ValueMap{{"a", Value(1)}}));
    ASSERT_TRUE(transport->waitForRequests(1));
    host::http::Request sent = transport->requests().at(0);
    EXPECT_EQ(sent.method, "PUT");
    // The body must match the JSON written with indentation turned on.
    EXPECT_EQ(sent.body, host::json::write(Value(ValueMap{{"a", Value(1)}}), true));
    EXPECT_EQ(sent.header("Content-Type"), "");

    // An expired weak pointer shows that the rotation timer holds no strong reference to the
    // banner. Advancing afterwards lets any pending turn fire with the banner gone, and the test
    // expects it to pass quietly.
    std::weak_ptr<VQBanner> gone = banner;
    banner.reset();
    EXPECT_TRUE(gone.expired());
    host::MainLoop::main().advance(30);
}

} // namespace
} // namespace ads_test
