// The bounds a page keeps: a script that never answers is stopped after its
// time-out (the next one answers at once, a new load works again); a
// script's text comes whole, NULs included, and one longer than the bound
// fails as a throwing script; a load to a port browsers never
// use fails as such; and a page that floods its client with refused
// navigations is stopped before the process's memory grows far, even when no
// frame comes to answer them.

#include "engine/core/Log.h"
#include "host/webengine/WebKitPage.h"
#include "tests/host/webengine/PageFixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include <glib.h>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace e2d::test {
namespace {

using Clock = std::chrono::steady_clock;

// The process's resident size in bytes.
size_t residentBytes()
{
    std::ifstream in("/proc/self/statm");
    size_t pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts the navigations a page asks for and refuses them all, keeping nothing.
struct RefusingClient : host::web::WebPageClient {
    bool pageShouldNavigate(const host::web::Navigation&) override
    {
        ++asked;
        return false;
    }
    void pageDidFinishLoad() override { ++finished; }
    int asked = 0;
    int finished = 0;
};

class PageLimitsTest : public OnePageTest {
protected:
    // A page whose `script` runs once it has loaded, its navigations refused
    // by `refusing`; null (the failure reported) when it does not load.
    std::unique_ptr<host::web::WebPage> loadRefusedPage(const std::string& script, RefusingClient& refusing)
    {
        server.on("/flood", htmlReply("<script>" + script + "</script>"));
        std::unique_ptr<host::web::WebPage> page = engine().createPage(refusing);
        EXPECT_NE(page, nullptr);
        if (page) {
            page->loadURL(server.url("/flood"));
            EXPECT_TRUE(pumpUntil([&] { return refusing.finished > 0; })) << "the page did not load";
        }
        return refusing.finished > 0 ? std::move(page) : nullptr;
    }
};

TEST_F(PageLimitsTest, AScriptThatNeverAnswersIsStoppedAndTheNextCallDoesNotWait)
{
    server.on("/page", htmlReply("<p>page</p>"));
    load(server.url("/page"));
    Clock::time_point start = Clock::now();
    EXPECT_EQ(page->evaluateScript("while (true) {}"), std::nullopt);
    EXPECT_LT(secondsSince(start), host::web::WebKitPage::kScriptTimeoutSeconds + 3);
    start = Clock::now();
    page->evaluateScript("1 + 1"); // no page to answer: whatever it says, at once
    EXPECT_LT(secondsSince(start), 2.0) << "the stuck script still holds the page";
    load(server.url("/page"));
    EXPECT_EQ(page->evaluateScript("2 + 2"), std::optional<std::string>("4")) << "a new load runs scripts again";
}

TEST_F(PageLimitsTest, AScriptsTextComesWholeWithItsNuls)
{
    server.on("/page", htmlReply("<p>page</p>"));
    load(server.url("/page"));
    EXPECT_EQ(page->evaluateScript("'a\\u0000b\\u0000'"), std::optional<std::string>(std::string("a\0b\0", 4)));
    EXPECT_EQ(page->evaluateScript("'\\u00e9\\u0000'"), std::optional<std::string>(std::string("\xC3\xA9\0", 3)));
}

TEST_F(PageLimitsTest, AValueLongerThanTheBoundFailsAsAThrowingScriptAndThePageGoesOn)
{
    using host::web::WebKitPage;
    server.on("/page", htmlReply("<p>page</p>"));
    load(server.url("/page"));
    const std::string bound = std::to_string(WebKitPage::kMaxScriptValueLength);
    struct Case {
        const char* what;
        std::string script;
        std::optional<size_t> bytes; // of the text handed back; nothing when the script fails
    };
    const Case cases[] = {
        {"one character past the bound", "'x'.repeat(" + bound + " + 1)", std::nullopt},
        {"an array whose text passes the bound", "['x'.repeat(" + bound + "), 'y']", std::nullopt},
        // The bound counts characters: two bytes each as UTF-8.
        {"the bound in two-byte characters", "'\\u00e9'.repeat(" + bound + ")", 2 * WebKitPage::kMaxScriptValueLength},
        {"a number", "6 * 7", 2},
    };
    static std::string s_logged; // what is logged meanwhile (on this thread)
    for (const Case& c : cases) {
        s_logged.clear();
        e2d::setLogForwarder([](const char* line) { s_logged += line; });
        const std::optional<std::string> value = page->evaluateScript(c.script);
        e2d::setLogForwarder(nullptr);
        EXPECT_EQ(value.has_value(), c.bytes.has_value()) << c.what;
        if (value && c.bytes) {
            EXPECT_EQ(value->size(), *c.bytes) << c.what;
        }
        if (!c.bytes) {
            EXPECT_NE(s_logged.find("a script failed: its value holds"), std::string::npos) << c.what << s_logged;
        }
    }
}

TEST_F(PageLimitsTest, ALoadToAPortBrowsersNeverUseFails)
{
    for (const std::string& url : {std::string("http://127.0.0.1:25/mail"), std::string("https://127.0.0.1:1/")}) {
        client.errors.clear();
        client.finished = 0;
        load(url);
        ASSERT_EQ(client.errors.size(), 1u) << url;
        EXPECT_EQ(client.errors[0].code, host::web::kPageErrorRestrictedPort) << url;
        EXPECT_EQ(client.errors[0].failingURL, url);
        EXPECT_EQ(client.finished, 0) << url;
    }
}

TEST_F(PageLimitsTest, APageFloodingRefusedNavigationsIsStopped)
{
    // A navigation of a megabyte every 20 ms.
    RefusingClient refusing;
    const std::unique_ptr<host::web::WebPage> flood = loadRefusedPage(
        "var big = 'x'.repeat(1 << 20); setInterval(function() { location.href = 'foo:' + big }, 20)", refusing);
    ASSERT_NE(flood, nullptr);
    const size_t before = residentBytes();
    size_t largest = before;
    auto watch = [&](double seconds) {
        pumpUntil(
            [&] {
                largest = std::max(largest, residentBytes());
                return false;
            },
            seconds);
    };
    // Stopped: two seconds pass with nothing more asked.
    int asked = -1;
    const Clock::time_point start = Clock::now();
    while (refusing.asked != asked && secondsSince(start) < 60) {
        asked = refusing.asked;
        watch(2.0);
    }
    EXPECT_GT(asked, 0);
    EXPECT_EQ(refusing.asked, asked) << "the page went on";
    EXPECT_LT(largest - before, size_t(600) << 20) << "bytes the flood added";
}

TEST_F(PageLimitsTest, APageAskingFasterThanTheGameAnswersIsStoppedBeforeTheNextFrame)
{
    // From a moment after the load, a navigation every millisecond, while
    // the main loop runs WebKit's sources (for at most five seconds) and no
    // frame hands the requests on.
    RefusingClient refusing;
    const std::unique_ptr<host::web::WebPage> flood = loadRefusedPage(
        "var n = 0; setTimeout(function() { setInterval(function() { location.href = 'foo:' + n++ }, 1) }, 300)",
        refusing);
    ASSERT_NE(flood, nullptr);
    const int answered = refusing.asked;
    static std::string s_logged; // what is logged meanwhile (on this thread)
    s_logged.clear();
    e2d::setLogForwarder([](const char* line) { s_logged += line; });
    const Clock::time_point start = Clock::now();
    while (secondsSince(start) < 5.0 && s_logged.find("it is stopped") == std::string::npos) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    e2d::setLogForwarder(nullptr);
    // Stopped for the requests waiting for a frame, or, where a busy
    // machine answered some of them while the page loaded, for the refusals
    // of the second: whichever comes first.
    const bool waiting = s_logged.find("more navigations than the game can answer") != std::string::npos;
    const bool refused = s_logged.find("refused navigations within a second; it is stopped") != std::string::npos;
    EXPECT_TRUE(waiting || refused) << "no frame came, and the page was not stopped meanwhile: " << s_logged;
    // What waited is answered; the page then asks for nothing more.
    pumpUntil([] { return false; }, 2.0);
    EXPECT_LE(refusing.asked - answered, host::web::WebKitPage::kMaxWaitingNavigations);
    const int asked = refusing.asked;
    pumpUntil([] { return false; }, 2.0);
    EXPECT_EQ(refusing.asked, asked) << "the page went on";
}

} // namespace
} // namespace e2d::test
