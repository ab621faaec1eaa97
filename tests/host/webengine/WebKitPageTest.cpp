// Pages of the browser engine: what they draw, the scripts they run, the
// navigations they put to their client, the text typed into their fields,
// and the error path of a page that cannot be had.

#include "tests/host/webengine/PageFixture.h"

#include <memory>
#include <optional>

namespace e2d::test {

using host::web::NavigationKind;
using host::web::PageKey;
using host::web::PointerPhase;
using host::web::WebPage;

namespace {

// These pure colours are compared with near's default tolerance of 8 per channel.
const PagePixel kRed{255, 0, 0};
const PagePixel kGreen{0, 255, 0};
const PagePixel kBlue{0, 0, 255};

class WebKitPageTest : public OnePageTest {
protected:
    // Waits until the picture shows `expected` at each point.
    bool showsColours(const std::vector<std::pair<std::pair<int, int>, PagePixel>>& probes)
    {
        // Polls through pumpUntil, so it fails only when some probe is still off after the default
        // 20 seconds. Every probe must match in the same pass.
        return pumpUntil([&] {
            for (const auto& probe : probes) {
                if (!near(pixelOf(page->picture(), probe.first.first, probe.first.second), probe.second)) {
                    return false;
                }
            }
            return true;
        });
    }
};

} // namespace

TEST_F(WebKitPageTest, APageDrawsItsColoursAndRunsItsScript)
{
    // Red page, a green square at the top left; the script paints the blue one.
    server.on("/colours", htmlReply("<div id='g' style='position:absolute;left:0;top:0;width:100px;"
                                            "height:100px;background:#00ff00'></div>"
                                            "<div id='b' style='position:absolute;left:200px;top:0;width:100px;"
                                            "height:100px'></div>"
                                            "<script>document.getElementById('b').style.background='#0000ff';"
                                            "document.title='painted'</script>",
                                            "body{background:#ff0000;width:100%;height:100%}"));
    load(server.url("/colours"));
    // Only start and then finish are recorded: no "ask" event shows that the load the test starts
    // itself is not put to the client.
    EXPECT_EQ(client.events, (std::vector<std::string>{"start", "finish"}));
    // (50,50) lies in the green square at 0–100, (250,50) in the blue one at 200–300, and
    // (150,180) below both, on the red body.
    ASSERT_TRUE(showsColours({{{50, 50}, kGreen}, {{250, 50}, kBlue}, {{150, 180}, kRed}}))
        << "picture " << page->picture().width << "x" << page->picture().height;
    EXPECT_EQ(page->picture().width, kPageWidth);
    EXPECT_EQ(page->picture().height, kPageHeight);
    EXPECT_EQ(page->evaluateScript("document.title"), std::optional<std::string>("painted"));
}

TEST_F(WebKitPageTest, ATouchOnALinkLoadsTheNextPage)
{
    server.on("/one", htmlReply("<a href='/two' style='display:block;width:100%;height:240px;"
                                        "background:#ff0000'>next</a>"));
    server.on("/two", htmlReply("", "body{background:#0000ff;height:240px}"));
    load(server.url("/one"));
    ASSERT_TRUE(showsColours({{{160, 200}, kRed}}));

    // Down, a one-pixel move and Up in the middle of the link make the touch. A second finish then
    // marks the linked page as loaded.
    page->pointer(PointerPhase::Down, 160, 200);
    page->pointer(PointerPhase::Move, 161, 200);
    page->pointer(PointerPhase::Up, 161, 200);
    ASSERT_TRUE(pumpUntil([&] { return client.finished == 2; }));
    // navigations holds only pageShouldNavigate calls, so a single entry means the earlier loadURL
    // was not asked about.
    ASSERT_EQ(client.navigations.size(), 1u) << "only the page's own navigation is asked";
    EXPECT_EQ(client.navigations[0].url, server.url("/two"));
    EXPECT_EQ(client.navigations[0].kind, NavigationKind::LinkClicked);
    EXPECT_FALSE(client.navigations[0].redirect);
    EXPECT_EQ(page->currentURL(), server.url("/two"));
    EXPECT_TRUE(showsColours({{{160, 120}, kBlue}}));
    EXPECT_TRUE(page->canGoBack());
}

TEST_F(WebKitPageTest, ARefusedNavigationNeverLoads)
{
    server.on("/stay", htmlReply("<script>function go(){location.href='game://ping?x=1'}"
                                                            "</script>"));
    // Refuses only URLs that start with "game:" (rfind from position 0 is a prefix test). Every
    // other navigation, the test's own load included, goes ahead.
    client.decide = [](const host::web::Navigation& navigation) { return navigation.url.rfind("game:", 0) != 0; };
    load(server.url("/stay"));
    page->evaluateScript("go()");
    ASSERT_TRUE(pumpUntil([&] { return !client.navigations.empty(); }));
    EXPECT_EQ(client.navigations[0].url, "game://ping?x=1");
    EXPECT_EQ(client.navigations[0].kind, NavigationKind::Other);
    // The condition never holds, so this pumps a fixed 0.3 s, giving a refused navigation time to
    // load if it were going to.
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(page->currentURL(), server.url("/stay"));
    EXPECT_EQ(client.errors.size(), 0u);
    // The server saw only the first request for the page: nothing loaded it again.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(WebKitPageTest, ScriptsAnswerWithTheirValuesAsText)
{
    server.on("/script", htmlReply("<p id='p'>text</p>"));
    load(server.url("/script"));
    struct Case {
        const char* what;
        const char* script;
        std::optional<std::string> expected;
    } cases[] = {
        {"a number", "1 + 2", std::string("3")},
        {"a string", "'a' + 'b'", std::string("ab")},
        {"a boolean", "1 < 2", std::string("true")},
        {"undefined", "undefined", std::string()},
        {"null", "null", std::string()},
        {"the page's own content", "document.getElementById('p').textContent", std::string("text")},
        {"a thrown error", "throw new Error('no')", std::nullopt},
    };
    // undefined and null both come back as an empty string rather than as no value; only the
    // thrown error gives nullopt.
    for (const Case& c : cases) {
        EXPECT_EQ(page->evaluateScript(c.script), c.expected) << c.what;
    }
}

TEST_F(WebKitPageTest, PagesThatCannotBeHadTakeTheErrorPath)
{
    // A 404 that carries a body still takes the error path, reported as a bad server response and
    // not as a finished load.
    server.on("/missing", ScriptedResponse::text(404, "gone"));
    struct Case {
        const char* what;
        std::string url;
        int code;
    } cases[] = {
        {"a closed port", "http://127.0.0.1:" + std::to_string(closedPort()) + "/page", host::web::kPageErrorCannotConnect},
        {"a page the server does not have", server.url("/missing"), host::web::kPageErrorBadServerResponse},
        {"a file that is not there", "file://" + folder.file("none.html"), host::web::kPageErrorFileDoesNotExist},
    };
    for (const Case& c : cases) {
        // Reset for each case so that each URL's outcome is counted on its own: load waits for one
        // more finish or error than it has already heard.
        client.errors.clear();
        client.finished = 0;
        load(c.url);
        ASSERT_EQ(client.errors.size(), 1u) << c.what;
        EXPECT_EQ(client.errors[0].code, c.code) << c.what << ": " << client.errors[0].description;
        EXPECT_EQ(client.errors[0].failingURL, c.url) << c.what;
        EXPECT_EQ(client.finished, 0) << c.what;
    }
}

TEST_F(WebKitPageTest, TextTypedReachesTheFocusedField)
{
    server.on("/form", htmlReply("<input id='name' style='position:absolute;left:0;top:0;width:300px;"
                                         "height:60px;font-size:30px'>"));
    load(server.url("/form"));
    // (310,230) lies outside the 300x60 field, on the default white background, so white there
    // shows the page has drawn before the touch.
    ASSERT_TRUE(showsColours({{{310, 230}, PagePixel{255, 255, 255}}}));
    // A touch inside the field focuses it. The wait checks that the last event is "focus", so the
    // typed text goes to the field.
    page->pointer(PointerPhase::Down, 100, 30);
    page->pointer(PointerPhase::Up, 100, 30);
    ASSERT_TRUE(pumpUntil([&] { return !client.events.empty() && client.events.back() == "focus"; }));

    // insertText takes UTF-8, and \xC3\xA9 is one character. Backspace then deletes the character
    // before the caret, the final 'o'.
    page->insertText("h\xC3\xA9llo");
    EXPECT_EQ(page->evaluateScript("document.getElementById('name').value"), std::optional<std::string>("h\xC3\xA9llo"));
    page->pressKey(PageKey::Backspace);
    EXPECT_EQ(page->evaluateScript("document.getElementById('name').value"), std::optional<std::string>("h\xC3\xA9ll"));
}

} // namespace e2d::test
