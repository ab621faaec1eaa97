// The widgets' web view over the browser engine, in the director's frames:
// the widget's page drawn in its rectangle over the scene, a touch on a link
// loading the next page, scripts answering, the page calling the game
// through the script interface scheme, navigations outside the rules never
// loading, and an unreachable page reported as failed.

#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "engine/widgets/WebView.h"
#include "engine/widgets/linux/UIWebViewWrapper.h"
#include "host/runtime/FileURL.h"
#include "tests/engine/widgets/WidgetStage.h"
#include "tests/host/webengine/PageFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using experimental::ui::UIWebViewWrapper;
using experimental::ui::WebView;

// The colour of the "/next" page's background, checked after the link is touched.
constexpr Rgba kYellow{255, 255, 0, 255};

// Each test gets a 160 x 120 web view widget over the scene. Its four callbacks write lines such
// as "ask URL", "finished URL", "failed URL" and "js URL" into `heard`, and the tests wait for
// those lines.
class WebViewWidgetTest : public WidgetStage {
protected:
    WebViewWidgetTest() : WidgetStage(256) {}

    void SetUp() override
    {
        WidgetStage::SetUp();
        installEngine();
        ASSERT_TRUE(server.start());
        // The engine's file utilities must be the Linux ones to swap the bundle root; a null from
        // the cast stops the test before any file is served.
        files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
        ASSERT_NE(files, nullptr);
        savedRoot = files->getBundleRoot();
        // Resource loads such as loadFile("index.html") then resolve inside the temporary folder's
        // res/. TearDown puts the saved root back.
        files->setBundleRoot(folder.file("res/"));

        widget = WebView::create();
        // With the anchor at zero, the position is the widget's bottom left. In GL coordinates (y
        // up) it spans x 48..208 and y 64..184.
        widget->setAnchorPoint(Vec2::ZERO);
        widget->setContentSize(Size(160, 120));
        widget->setPosition(Vec2(48, 64));
        // Answers true to every question. Any navigation that is refused in these tests is
        // therefore refused by the widget itself, not by this callback.
        widget->setOnShouldStartLoading([this](WebView*, const std::string& url) {
            heard.push_back("ask " + url);
            return true;
        });
        widget->setOnDidFinishLoading([this](WebView*, const std::string& url) { heard.push_back("finished " + url); });
        widget->setOnDidFailLoading([this](WebView*, const std::string& url) { heard.push_back("failed " + url); });
        widget->setOnJSCallback([this](WebView*, const std::string& url) { heard.push_back("js " + url); });
        scene->addChild(widget);
        // One frame after adding the widget, so it is part of the scene before a test loads
        // anything.
        tick();
    }
    void TearDown() override
    {
        // The widget leaves the scene before the root is restored and the server stops, so no load
        // outlives what it reads.
        widget->removeFromParent();
        files->setBundleRoot(savedRoot);
        server.stop();
        WidgetStage::TearDown();
    }

    // Frames, with the engine's work between them, until `done`.
    bool framesUntil(const std::function<bool()>& done) { return pumpUntil(done, 20.0, [this] { tick(); }); }
    // Half a second of frames, for what must not happen.
    void settle() { pumpUntil([] { return false; }, 0.5, [this] { tick(); }); }
    bool heardLine(const std::string& line) const
    {
        return std::find(heard.begin(), heard.end(), line) != heard.end();
    }
    // Waits up to the frame budget for the pixel to match within a tolerance of 8, since the page
    // draws in its own time.
    bool shows(int x, int y, Rgba colour)
    {
        return framesUntil([&] { return pixelIs(x, y, colour, 8); });
    }

    LocalHttpServer server;
    FileUtilsLinux* files = nullptr;
    std::string savedRoot;
    WebView* widget = nullptr;
    std::vector<std::string> heard;
};

TEST_F(WebViewWidgetTest, ThePageShowsInTheWidgetsRectangleAndALinkTouchedLoadsTheNextPage)
{
    // Left half a green link, right half painted blue by the page's script.
    server.on("/first", htmlReply("<a href='/next' style='position:absolute;left:0;top:0;width:80px;height:120px;"
                                  "background:#00ff00'></a><div id='b' style='position:absolute;left:80px;top:0;"
                                  "width:80px;height:120px'></div>"
                                  "<script>document.getElementById('b').style.background='#0000ff'</script>",
                                  "body{background:#ff0000}"));
    server.on("/next", htmlReply("", "html,body{background:#ffff00;height:100%}"));
    widget->loadURL(server.url("/first"));
    ASSERT_TRUE(framesUntil([&] { return heardLine("finished " + server.url("/first")); }));
    // Point (88, 124) is 40 points into the widget and 60 up from its bottom, which is inside the
    // left half that holds the link.
    ASSERT_TRUE(shows(88, 124, kGreen));
    // Point (168, 124) is 120 points in, on the script's right half. Point (49, 183) is one point
    // inside the top-left corner, which is on the link. Points 40 and 190 lie just outside the x
    // 48..208 and y 64..184 span.
    expectPixels({{"the script's blue half", 168, 124, kBlue},
                  {"the page's corner", 49, 183, kGreen},
                  {"outside the rectangle, left", 40, 124, kClear},
                  {"outside the rectangle, above", 88, 190, kClear}},
                 "the first page");

    touchBegin(Vec2(88, 124));
    touchEnd(Vec2(88, 124));
    ASSERT_TRUE(framesUntil([&] { return heardLine("finished " + server.url("/next")); })) << heard.size();
    EXPECT_TRUE(heardLine("ask " + server.url("/next"))) << "the page's own navigation is asked first";
    EXPECT_TRUE(shows(168, 124, kYellow));
    // "/next" came as a second load after "/first", so there is a page to go back to.
    EXPECT_TRUE(widget->canGoBack());
}

TEST_F(WebViewWidgetTest, ScriptsAnswerAndThePageCallsTheGameThroughTheInterfaceScheme)
{
    server.on("/calls", htmlReply("<script>function ping(){location.href='game://hello?from=page'}</script>"));
    // Navigations to "game:" reach the JS callback instead of loading.
    widget->setJavascriptInterfaceScheme("game");
    widget->loadURL(server.url("/calls"));
    ASSERT_TRUE(framesUntil([&] { return heardLine("finished " + server.url("/calls")); }));

    // Results come back as text, so 6 * 7 reads "42".
    EXPECT_EQ(widget->evaluateJS("6 * 7"), "42");
    EXPECT_EQ(widget->evaluateJS("location.pathname"), "/calls");
    widget->evaluateJS("ping()");
    ASSERT_TRUE(framesUntil([&] { return heardLine("js game://hello?from=page"); }));
    EXPECT_FALSE(heardLine("ask game://hello?from=page")) << "the game's own calls are not asked about";
    settle(); // nothing more comes of it
    EXPECT_EQ(widget->evaluateJS("location.href"), server.url("/calls"));
}

TEST_F(WebViewWidgetTest, NavigationsOutsideTheRulesNeverLoad)
{
    // The secret page is written beside res/, not inside it, so it lies outside the bundle root.
    ASSERT_TRUE(folder.write("secret.html", "<p id='s'>secret</p>"));
    const std::string secret = host::fileURLWithPath(folder.file("secret.html"));
    ASSERT_TRUE(folder.write("res/index.html", htmlPage("<a id='out' href='" + secret + "'>out</a>"
                                                        "<a id='data' href='data:text/html,<p>data</p>'>data</a>"
                                                        "<a id='in' href='inner.html'>in</a>")));
    ASSERT_TRUE(folder.write("res/inner.html", htmlPage("<p id='inner'>inner</p>")));
    // The server answers "/bounce" with a 302 redirect to the secret page's file URL.
    server.on("/bounce", ScriptedResponse::redirect(302, secret));
    const std::string index = host::fileURLWithPath(folder.file("res/index.html"));

    widget->loadFile("index.html");
    ASSERT_TRUE(framesUntil([&] { return heardLine("finished " + index); })) << (heard.empty() ? "" : heard.back());
    struct Case {
        const char* what;
        const char* click;
    } refused[] = {
        {"a file outside the resources", "out"},
        {"a data URL", "data"},
    };
    // After each click, half a second of frames passes; the location must still be the index page.
    for (const Case& c : refused) {
        widget->evaluateJS(std::string("document.getElementById('") + c.click + "').click()");
        settle();
        EXPECT_EQ(widget->evaluateJS("location.href"), index) << c.what;
    }
    // A file inside the resources loads.
    widget->evaluateJS("document.getElementById('in').click()");
    ASSERT_TRUE(framesUntil([&] { return widget->evaluateJS("document.getElementById('inner') ? 1 : 0") == "1"; }));

    // A server that sends the page on to a file: the redirect is not
    // followed (the load ends, one way or the other, without the file).
    heard.clear();
    widget->loadURL(server.url("/bounce"));
    // Finishing or failing are both accepted. The checks that follow require only that the secret
    // page never finished and that its element never appeared.
    EXPECT_TRUE(framesUntil([&] {
        return heardLine("finished " + server.url("/bounce")) || heardLine("failed " + server.url("/bounce")) ||
               heardLine("failed " + secret);
    })) << ::testing::PrintToString(heard);
    EXPECT_FALSE(heardLine("finished " + secret));
    EXPECT_NE(widget->evaluateJS("document.getElementById('s') ? 'shown' : ''"), "shown");
}

TEST_F(WebViewWidgetTest, AnUnreachablePageReportsItsFailure)
{
    // A port with nothing listening, so the load can only fail and must never be reported as
    // finished.
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/notices";
    widget->loadURL(url);
    ASSERT_TRUE(framesUntil([&] { return heardLine("failed " + url); })) << (heard.empty() ? "" : heard.back());
    EXPECT_FALSE(heardLine("finished " + url));
}

} // namespace
} // namespace e2d::test
