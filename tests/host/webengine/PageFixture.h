#pragma once
// What the web-page tests share: the process's browser engine with its
// folders (caches, home) in a temporary folder of the tests' own, pages
// served by a local HTTP server on 127.0.0.1, a client that records what a
// page reports, and waits that pump the engine as the game's frames do.

#include "host/webengine/WebEngine.h"
#include "host/webpage/WebPage.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace e2d::test {

// Pages are served in this size (pixels).
constexpr int kPageWidth = 320;
constexpr int kPageHeight = 240;

struct PageRecorder : host::web::WebPageClient {
    bool pageShouldNavigate(const host::web::Navigation& navigation) override
    {
        navigations.push_back(navigation);
        events.push_back("ask " + navigation.url);
        return decide ? decide(navigation) : true;
    }
    void pageDidStartLoad() override { events.push_back("start"); }
    void pageDidFinishLoad() override
    {
        events.push_back("finish");
        ++finished;
    }
    void pageDidFailLoad(const host::web::PageError& error) override
    {
        events.push_back("fail " + std::to_string(error.code));
        errors.push_back(error);
    }
    void pageFieldFocusChanged(bool focused) override { events.push_back(focused ? "focus" : "blur"); }

    std::function<bool(const host::web::Navigation&)> decide;
    std::vector<std::string> events;
    std::vector<host::web::Navigation> navigations;
    std::vector<host::web::PageError> errors;
    int finished = 0;
};

// A pixel of a picture; (0, 0) is the top left.
struct PagePixel {
    uint8_t r = 0, g = 0, b = 0;
};
PagePixel pixelOf(const host::web::PagePicture& picture, int x, int y);
bool near(PagePixel pixel, PagePixel expected, int tolerance = 8);

// The engine installed for the web views, its folders (caches, and the home
// its processes write to by default) in a temporary folder that lasts as
// long as the test program.
void installEngine();

// An HTML page: `body` inside a body without margins.
std::string htmlPage(const std::string& body, const std::string& style = std::string());
// A 200 reply of that page, as HTML.
ScriptedResponse htmlReply(const std::string& body, const std::string& style = std::string());

// Pumps the engine (and `frame`, when given, after each pump) until `done`
// or `seconds` pass; answers done().
bool pumpUntil(const std::function<bool()>& done, double seconds = 20.0, const std::function<void()>& frame = {});
// A port on 127.0.0.1 where nothing listens.
int closedPort();

class PageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pumps the engine as frames do until `done` or `seconds` pass.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 20.0);

    host::web::WebEngine& engine() { return host::web::WebEngine::shared(); }

    TempDir folder;
    LocalHttpServer server;
};

// One page of the engine, in the size above, reporting to `client`.
class OnePageTest : public PageTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads `url` and waits for the client to hear the outcome.
    void load(const std::string& url);

    PageRecorder client;
    std::unique_ptr<host::web::WebPage> page;
};

} // namespace e2d::test
