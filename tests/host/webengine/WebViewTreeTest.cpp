// The SDK's web view over the browser engine, in the view tree the window
// presenter draws over the game: its page shows in the view's frame, a
// touch on the page's link reaches the page and the next page loads as a
// load of its own, navigations to other schemes are refused, and a touched
// view takes the keyboard for its page until a touch lands elsewhere.

#include "engine/platform/linux/E2DEAGLView.h"
#include "host/presenter/WindowPresenter.h"
#include "host/ui/TextField.h"
#include "host/ui/Window.h"
#include "host/uiweb/WebView.h"
#include "tests/engine/widgets/WidgetStage.h"
#include "tests/host/webengine/PageFixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

struct TreeRecorder : host::ui::WebViewDelegate {
    bool webViewShouldStartLoad(host::ui::WebView&, const host::http::Request& request,
                                host::ui::WebNavigationType type) override
    {
        heard.push_back("ask " + request.url + " " + std::to_string(static_cast<int>(type)));
        return true;
    }
    void webViewDidStartLoad(host::ui::WebView& view) override { heard.push_back("start"); }
    void webViewDidFinishLoad(host::ui::WebView& view) override { heard.push_back("finish " + view.request().url); }
    void webViewDidFailLoad(host::ui::WebView&, const host::ui::WebError& error) override
    {
        heard.push_back("fail " + std::to_string(error.code) + " " + error.failingURL);
    }
    bool has(const std::string& line) const { return std::find(heard.begin(), heard.end(), line) != heard.end(); }
    std::vector<std::string> heard;
};

class WebViewTreeTest : public WidgetStage {
protected:
    WebViewTreeTest() : WidgetStage(256) {}

    void SetUp() override
    {
        WidgetStage::SetUp();
        installEngine();
        ASSERT_TRUE(server.start());
        window = std::make_shared<host::ui::Window>(host::ui::Rect(0, 0, 256, 256));
        presenter = std::make_unique<host::ui::WindowPresenter>(window, director);
        // 160 x 120 points, its top left at (48, 72) of the window (y down).
        web = std::make_shared<host::ui::WebView>(host::ui::Rect(48, 72, 160, 120));
        recorder = std::make_shared<TreeRecorder>();
        web->setDelegate(recorder);
        window->addSubview(web);
    }
    void TearDown() override
    {
        web->removeFromSuperview();
        web.reset();
        presenter.reset();
        server.stop();
        WidgetStage::TearDown();
    }
    bool framesUntil(const std::function<bool()>& done) { return pumpUntil(done, 20.0, [this] { tick(); }); }
    // Half a second of frames, for what must not happen.
    void settle() { pumpUntil([] { return false; }, 0.5, [this] { tick(); }); }
    void load(const std::string& url)
    {
        host::http::Request request;
        request.url = url;
        web->loadRequest(request);
    }

    LocalHttpServer server;
    std::shared_ptr<host::ui::Window> window;
    std::unique_ptr<host::ui::WindowPresenter> presenter;
    std::shared_ptr<host::ui::WebView> web;
    std::shared_ptr<TreeRecorder> recorder;
};

TEST_F(WebViewTreeTest, ThePageShowsInTheViewAndATouchedLinkLoadsTheNextPage)
{
    server.on("/ad", htmlReply("<a href='/landing' style='position:absolute;left:0;top:0;width:160px;"
                               "height:60px;background:#00ff00'></a>",
                               "html,body{background:#0000ff;height:100%}"));
    server.on("/landing", htmlReply("", "html,body{background:#ffff00;height:100%}"));
    load(server.url("/ad"));
    ASSERT_TRUE(framesUntil([&] { return recorder->has("finish " + server.url("/ad")); }));
    // GL coordinates: the view spans x 48..208 and y 64..184 (y up).
    ASSERT_TRUE(framesUntil([&] { return pixelIs(128, 154, kGreen, 8) && pixelIs(128, 94, kBlue, 8); }));
    expectPixels({{"left of the view", 40, 120, kClear}, {"below the view", 128, 56, kClear}});

    recorder->heard.clear();
    touchBegin(Vec2(128, 154));
    touchEnd(Vec2(128, 154));
    ASSERT_TRUE(framesUntil([&] { return recorder->has("finish " + server.url("/landing")); }))
        << (recorder->heard.empty() ? "" : recorder->heard.back());
    EXPECT_EQ(recorder->heard.front(), "ask " + server.url("/landing") + " 0") << "a link clicked";
    EXPECT_TRUE(recorder->has("start"));
    EXPECT_TRUE(framesUntil([&] { return pixelIs(128, 94, Rgba{255, 255, 0, 255}, 8); }));
}

TEST_F(WebViewTreeTest, OnlyWebPagesLoad)
{
    server.on("/page", htmlReply("<script>function leave(){location.href='myapp://open?id=1'}</script>"));
    load(server.url("/page"));
    ASSERT_TRUE(framesUntil([&] { return recorder->has("finish " + server.url("/page")); }));
    recorder->heard.clear();
    web->page()->evaluateScript("leave()");
    settle();
    EXPECT_TRUE(recorder->heard.empty()) << recorder->heard.front();
    EXPECT_EQ(web->page()->currentURL(), server.url("/page"));
}

TEST_F(WebViewTreeTest, ATouchedViewTakesTheKeyboardForItsPageUntilATouchElsewhere)
{
    server.on("/form", htmlReply("<input id='name' style='position:absolute;left:0;top:0;width:160px;"
                                 "height:60px;font-size:20px'>"
                                 "<script>window.entered=0;document.getElementById('name').addEventListener("
                                 "'keydown',function(e){if(e.key=='Enter')window.entered++})</script>"));
    load(server.url("/form"));
    ASSERT_TRUE(framesUntil([&] { return recorder->has("finish " + server.url("/form")); }));
    auto value = [&] { return web->page()->evaluateScript("document.getElementById('name').value").value_or("?"); };
    // A field of the tree editing first: the web view takes over from it.
    auto field = std::make_shared<host::ui::TextField>(host::ui::Rect(0, 0, 40, 20));
    window->addSubview(field);
    tick();
    ASSERT_TRUE(field->becomeFirstResponder());
    tick();

    touchBegin(Vec2(128, 154));
    touchEnd(Vec2(128, 154));
    ASSERT_TRUE(framesUntil([&] {
        return web->page()->evaluateScript("document.activeElement.id") == std::optional<std::string>("name");
    }));
    EXPECT_TRUE(web->isFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
    E2DEAGLView* platform = view->getPlatformView();
    // Keys reach the page in their own time: each step waits for the last.
    auto typed = [&](const std::string& expected) { return framesUntil([&] { return value() == expected; }); };
    platform->typeText("h\xC3\xA9llo");
    EXPECT_TRUE(typed("h\xC3\xA9llo")) << value();
    platform->typeDeleteBackward();
    EXPECT_TRUE(typed("h\xC3\xA9ll")) << value();
    platform->typeText("!\n");
    EXPECT_TRUE(typed("h\xC3\xA9ll!")) << value();
    EXPECT_TRUE(framesUntil([&] { return web->page()->evaluateScript("String(window.entered)") == "1"; }));
    EXPECT_EQ(field->text(), "");

    // A touch on the game ends it: typing no longer reaches the page.
    touchBegin(Vec2(20, 20));
    touchEnd(Vec2(20, 20));
    tick();
    EXPECT_FALSE(web->isFirstResponder());
    platform->typeText("x");
    platform->typeDeleteBackward();
    settle();
    EXPECT_EQ(value(), "h\xC3\xA9ll!");
    field->removeFromSuperview();
}

} // namespace
} // namespace e2d::test
