// The SDK's web view: pages over HTTP from a loopback server (2xx finishes,
// anything else fails), scripted pages, cancelled loads, refused loads.

#include "host/http/HttpClient.h"
#include "host/runtime/MainLoop.h"
#include "host/uiweb/WebView.h"
#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using e2d::test::LocalHttpServer;
using e2d::test::ScriptedResponse;
namespace ui = host::ui;

// Logs every delegate callback in order. When a finish arrives while the view is still loading, it
// is recorded as a frame, so a page of two frames logs "frame", "frame", "finish".
struct Recorder : ui::WebViewDelegate {
    bool webViewShouldStartLoad(ui::WebView&, const host::http::Request& request, ui::WebNavigationType type) override
    {
        asked.push_back(request.url);
        navigation = type;
        // Returning false refuses the load before any start is reported.
        return allow;
    }
    void webViewDidStartLoad(ui::WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(ui::WebView& view) override
    {
        events.push_back(view.isLoading() ? "frame" : "finish");
    }
    void webViewDidFailLoad(ui::WebView&, const ui::WebError& error) override
    {
        events.push_back("fail " + std::to_string(error.code));
        lastError = error;
    }
    bool allow = true;
    std::vector<std::string> asked;
    std::vector<std::string> events;
    ui::WebNavigationType navigation = ui::WebNavigationType::LinkClicked;
    ui::WebError lastError;
};

class WebViewTest : public ::testing::Test {
protected:
    // Each test starts with a running loopback server, the default transport, a main loop bound to
    // this thread with a reset clock, and no scripted pages left over from another test.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        host::http::setTransport(nullptr);
        host::http::setMaximumTimeout(5);
        host::MainLoop::main().reset();
        host::MainLoop::main().bindToCurrentThread();
        ui::WebView::clearScripts();
        view = std::make_shared<ui::WebView>(ui::Rect(0, 0, 300, 300));
        recorder = std::make_shared<Recorder>();
        view->setDelegate(recorder);
    }
    void TearDown() override
    {
        // The view is released before the loop is reset, so any work it queued is cleared with the
        // loop.
        view.reset();
        host::MainLoop::main().reset();
        host::http::setMaximumTimeout(0);
        ui::WebView::clearScripts();
    }
    static host::http::Request get(const std::string& url)
    {
        host::http::Request request;
        request.url = url;
        request.timeoutSeconds = 20;
        return request;
    }
    bool waitFor(size_t events)
    {
        // Runs the main loop until the delegate has logged at least this many events, for at most
        // 10 seconds, and returns false on timeout.
        return host::MainLoop::main().runUntil([&] { return recorder->events.size() >= events; }, 10);
    }

    LocalHttpServer server;
    std::shared_ptr<ui::WebView> view;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(WebViewTest, PagesOverHttpFinishOn2xxAndFailOtherwise)
{
    server.on("/page", ScriptedResponse::text(200, "<html>ad</html>"));
    server.on("/gone", ScriptedResponse::text(404, "no"));

    view->loadRequest(get(server.url("/page")));
    EXPECT_TRUE(view->isLoading());
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "finish"}));
    // A load started by loadRequest is reported to the delegate as Other, not LinkClicked, the
    // value the recorder starts with.
    EXPECT_EQ(recorder->navigation, ui::WebNavigationType::Other);
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(view->pageBody(), "<html>ad</html>");
    EXPECT_EQ(server.requests().at(0).method, "GET");

    view->loadRequest(get(server.url("/gone")));
    // Each load logs a start followed by one outcome, so the second load's outcome is at index 3,
    // the third's at 5 and the fourth's at 7.
    ASSERT_TRUE(waitFor(4));
    EXPECT_EQ(recorder->events[3], "fail " + std::to_string(ui::kWebErrorBadServerResponse));
    EXPECT_EQ(recorder->lastError.failingURL, server.url("/gone"));

    server.stop(); // nobody listens any more
    view->loadRequest(get(server.url("/page")));
    ASSERT_TRUE(waitFor(6));
    EXPECT_EQ(recorder->events[5], "fail " + std::to_string(ui::kWebErrorCannotConnect));

    // Even a URL with an unsupported scheme reports a start before its failure.
    view->loadRequest(get("ftp://127.0.0.1/page"));
    ASSERT_TRUE(waitFor(8));
    EXPECT_EQ(recorder->events[7], "fail " + std::to_string(ui::kWebErrorUnsupportedURL));
}

TEST_F(WebViewTest, StoppedAndReplacedLoadsFailAsCancelledAndTheirPagesAreDropped)
{
    ScriptedResponse slow = ScriptedResponse::text(200, "late");
    slow.delayMs = 300;
    server.on("/slow", slow);
    server.on("/page", ScriptedResponse::text(200, "page"));

    view->loadRequest(get(server.url("/slow")));
    // Stopping fails the load synchronously with code -999 and clears isLoading.
    view->stopLoading();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "fail -999"}));
    EXPECT_FALSE(view->isLoading());
    view->stopLoading(); // nothing under way: nothing happens

    view->loadRequest(get(server.url("/slow")));
    // Starting a new load cancels the one under way, which logs its own -999 before the new start.
    view->loadRequest(get(server.url("/page"))); // the slow one is cancelled
    ASSERT_TRUE(waitFor(6));
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"start", "fail -999", "start", "fail -999", "start", "finish"}));
    // All three requests reach the server, and the two slow replies arrive later.
    ASSERT_TRUE(server.waitForRequests(3, 5000));
    // Running the loop for 0.5 seconds lets the slow replies, delayed 300 ms, arrive. They add no
    // events and leave the body from /page in place.
    host::MainLoop::main().runUntil([] { return false; }, 0.5); // the slow replies come and are dropped
    EXPECT_EQ(recorder->events.size(), 6u);
    EXPECT_EQ(view->pageBody(), "page");
}

TEST_F(WebViewTest, ScriptedPagesAnswerWithoutTheNetworkAtTheirTime)
{
    ui::WebPageScript frames;
    frames.delay = 2;
    frames.frames = 2;
    frames.body = "framed";
    // Scripted pages answer from the view itself, never from the server. This one finishes after 2
    // virtual seconds and reports two frames before it finishes.
    ui::WebView::scriptPage("https://img.example.com/a.png", frames);
    ui::WebPageScript broken;
    broken.outcome = ui::WebPageScript::Outcome::Fail;
    broken.errorCode = -1001;
    ui::WebView::scriptPage("https://img.example.com/b.png", broken);

    view->loadRequest(get("https://img.example.com/a.png"));
    // At 1.9 seconds only the start has been logged; at 2.0 the frames and the finish all arrive
    // together.
    host::MainLoop::main().advance(1.9);
    EXPECT_EQ(recorder->events, std::vector<std::string>{"start"});
    host::MainLoop::main().advance(0.1);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"start", "frame", "frame", "finish"}));
    EXPECT_EQ(view->pageBody(), "framed");

    view->loadRequest(get("https://img.example.com/b.png"));
    host::MainLoop::main().runPending();
    EXPECT_EQ(recorder->events.back(), "fail -1001");

    // A delegate that refuses the load: nothing starts.
    recorder->allow = false;
    view->loadRequest(get("https://img.example.com/a.png"));
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(recorder->asked.back(), "https://img.example.com/a.png");
    // The refused load is not added, so only the two scripted pages that started appear in the
    // list of loaded URLs.
    EXPECT_EQ(ui::WebView::loadedURLs(),
              (std::vector<std::string>{"https://img.example.com/a.png", "https://img.example.com/b.png"}));
    // No scripted page touched the network, so the server saw no requests.
    EXPECT_EQ(server.requestCount(), 0u);
}

} // namespace
