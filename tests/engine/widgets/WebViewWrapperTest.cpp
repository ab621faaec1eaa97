// UIWebViewWrapper over the stand-in web view: base URLs fixed into the
// resource folder, the navigation decision (the JavaScript scheme, the
// schemes and files that may load, the game's own answer), page events
// routed to the callbacks, and the lazily made web view.

#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/widgets/linux/UIWebViewWrapper.h"
#include "host/runtime/FileURL.h"
#include "tests/engine/widgets/WidgetStage.h"
#include "tests/support/LocalHttpServer.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace e2d::test {
namespace {

using experimental::ui::UIWebViewWrapper;
using host::webview::WebView;

class WebViewWrapperTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        // The resource folder is "res" in the test's folder; "secret.html"
        // lies beside it.
        files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
        ASSERT_NE(files, nullptr);
        savedRoot = files->getBundleRoot();
        ASSERT_TRUE(folder.write("res/page.html", "<p>page</p>"));
        ASSERT_TRUE(folder.write("res/sub dir/x.html", "x"));
        ASSERT_TRUE(folder.write("secret.html", "secret"));
        ASSERT_EQ(symlink("../secret.html", folder.file("res/link.html").c_str()), 0);
        files->setBundleRoot(folder.file("res/"));

        wrapper = UIWebViewWrapper::webViewWrapper();
        wrapper->retain();
        wrapper->setDidFinishLoading([this](const std::string& url) { heard.push_back("finished " + url); });
        wrapper->setDidFailLoading([this](const std::string& url) { heard.push_back("failed " + url); });
        wrapper->setOnJsCallback([this](const std::string& url) { heard.push_back("js " + url); });
    }
    void TearDown() override
    {
        wrapper->release();
        files->setBundleRoot(savedRoot);
        WidgetStage::TearDown();
    }
    // Frames until `count` page events have come (or five seconds).
    void waitForEvents(size_t count)
    {
        for (int i = 0; i < 500 && heard.size() < count; ++i) {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    WebView* web() const { return wrapper->getWebView(); }
    std::string root() const { return folder.file("res"); }

    FileUtilsLinux* files = nullptr;
    std::string savedRoot;
    UIWebViewWrapper* wrapper = nullptr;
    std::vector<std::string> heard;
};

TEST_F(WebViewWrapperTest, TheWebViewIsMadeByTheFirstFrameURLFileOrScript)
{
    wrapper->loadHTMLString("<p>early</p>", "");
    wrapper->setVisible(false);
    EXPECT_EQ(web(), nullptr); // content loads do not make it

    wrapper->evaluateJS("document.title = 'x'");
    ASSERT_NE(web(), nullptr);
    EXPECT_EQ(web()->getSuperview(), view->getPlatformView());
    EXPECT_EQ(web()->evaluatedScripts(), (std::vector<std::string>{"document.title = 'x'"}));
    wrapper->setFrame(1, 2, 30, 40);
    EXPECT_EQ(web()->getFrame(), Rect(1, 2, 30, 40));
    wrapper->setVisible(false);
    EXPECT_TRUE(web()->isHidden());
    wrapper->setupWebView(); // once only
    EXPECT_EQ(view->getPlatformView()->getSubviews().size(), 1u);

    UIWebViewWrapper* other = UIWebViewWrapper::webViewWrapper();
    other->setFrame(0, 0, 10, 10);
    EXPECT_EQ(view->getPlatformView()->getSubviews().size(), 2u);
    other->retain();
    other->release(); // the pool's reference goes with the tear-down
}

TEST_F(WebViewWrapperTest, BaseURLsAreFileURLsOfFoldersInTheResourceFolder)
{
    wrapper->setupWebView();
    struct Case {
        std::string base;
        std::string fixed;
    } cases[] = {
        {"sub dir/pages", host::fileURLWithPath(root() + "/sub dir/pages/")},
        {"", host::fileURLWithPath(root() + "/")},
        {"/already/absolute/", "file:///already/absolute/"},
        {"/with space", "file:///with%20space/"},
    };
    for (const Case& c : cases) {
        wrapper->loadHTMLString("<p>hi</p>", c.base);
        EXPECT_EQ(web()->currentURL(), c.fixed) << "base \"" << c.base << "\"";
        wrapper->loadData("bytes", "application/octet-stream", "binary", c.base);
        EXPECT_EQ(web()->currentURL(), c.fixed) << "base \"" << c.base << "\"";
        EXPECT_EQ(web()->mimeType(), "application/octet-stream");
    }
    // The pages finish on the next frame; only the last one counts.
    tick();
    EXPECT_EQ(heard, (std::vector<std::string>{"finished file:///with%20space/"}));
    EXPECT_EQ(web()->content(), "bytes");
}

TEST_F(WebViewWrapperTest, NavigationsAreDecidedByScheme)
{
    // The http case starts a request thread; it is kept so that the test can
    // wait for it and deliver its answer before the test ends.
    static std::vector<std::thread> requests;
    network::HttpClient::setThreadLauncher([](std::function<void()> work, std::string*) {
        requests.emplace_back(std::move(work));
        return true;
    });
    wrapper->setJavascriptInterfaceScheme("game");
    std::vector<std::string> asked;
    wrapper->setShouldStartLoading([&asked](const std::string& url) {
        asked.push_back(url);
        return url.find("refuse") == std::string::npos;
    });
    wrapper->setupWebView();
    struct Case {
        std::string url;
        bool loads;
        bool asksTheGame;
    } cases[] = {
        {"game://jump?level=2", false, false},  // to the game, never loaded
        {"GAME:shout", false, false},          // schemes have no case
        {"http://127.0.0.1/a", true, true},
        {"https://127.0.0.1/refuse", false, true}, // the game says no
        {host::fileURLWithPath(root() + "/page.html"), true, true},
        {host::fileURLWithPath(root() + "/sub dir/x.html"), true, true},
        {host::fileURLWithPath(root() + "/../secret.html"), false, false},
        {host::fileURLWithPath(root() + "/link.html"), false, false}, // leads outside
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"data:text/html,<p>hi</p>", false, false},
        {"ftp://127.0.0.1/a", false, false},
        {"no scheme at all", false, false},
    };
    for (const Case& c : cases) {
        asked.clear();
        EXPECT_EQ(web()->navigate(c.url), c.loads) << c.url;
        EXPECT_EQ(asked.size(), c.asksTheGame ? 1u : 0u) << c.url;
        wrapper->stopLoading();
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"js game://jump?level=2", "js GAME:shout"}));

    // Without a callback the scheme still never loads.
    wrapper->setOnJsCallback(nullptr);
    EXPECT_FALSE(web()->navigate("game://jump"));

    for (std::thread& request : requests) {
        request.join();
    }
    requests.clear();
    network::HttpClient::setThreadLauncher(nullptr);
    tick(); // the stopped page's answer arrives and is dropped
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(WebViewWrapperTest, PageEventsReachTheirCallbacks)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.on("/ok", ScriptedResponse::text(200, "<p>ok</p>"));
    server.on("/gone", ScriptedResponse::text(404, "gone"));

    wrapper->loadUrl(server.url("/ok"));
    waitForEvents(1);
    wrapper->loadUrl(server.url("/gone"));
    waitForEvents(2);
    const std::string page = host::fileURLWithPath(root() + "/page.html");
    const std::string missing = host::fileURLWithPath(root() + "/missing.html");
    wrapper->loadFile(root() + "/page.html");
    wrapper->loadUrl(missing); // replaces the page before it finished
    waitForEvents(3);
    EXPECT_EQ(heard, (std::vector<std::string>{"finished " + server.url("/ok"), "failed " + server.url("/gone"),
                                               "failed " + missing}));
    EXPECT_EQ(web()->content(), "<p>ok</p>");

    // Back and forward are asked like any navigation; a failure that names
    // no URL reports nothing.
    EXPECT_TRUE(wrapper->canGoBack());
    EXPECT_FALSE(wrapper->canGoForward());
    heard.clear();
    wrapper->goBack();
    EXPECT_EQ(web()->currentURL(), page);
    web()->failLoading(host::webview::WebError{-1, "lost", std::nullopt});
    wrapper->goForward();
    web()->failLoading(host::webview::WebError{-1, "lost", missing});
    wrapper->reload();
    web()->finishLoading();
    EXPECT_EQ(heard, (std::vector<std::string>{"failed " + missing, "finished " + missing}));
}

TEST_F(WebViewWrapperTest, ACallbackMayEndTheWrapper)
{
    UIWebViewWrapper* doomed = UIWebViewWrapper::webViewWrapper();
    doomed->retain();
    tick(); // the pool lets its reference go
    doomed->setupWebView();
    const std::weak_ptr<WebView> watched = doomed->getWebView()->shared_from_this();
    doomed->setDidFinishLoading([doomed](const std::string&) { doomed->release(); });
    doomed->loadHTMLString("<p>bye</p>", "");
    tick();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(view->getPlatformView()->getSubviews().empty());
}

} // namespace
} // namespace e2d::test
