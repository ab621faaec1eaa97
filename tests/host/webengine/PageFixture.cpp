/*
 * Sets up what the web-page tests share. installEngine points the home and cache variables and the
 * caches folder into one folder that lasts as long as the program, then installs the shared
 * engine. PageTest starts the local server around each test, and OnePageTest adds a page that
 * reports to its recorder. Each wait goes through pumpUntil, which pumps the shared engine every 4
 * ms until its condition holds or its time runs out.
 */
#include "tests/host/webengine/PageFixture.h"

#include "host/runtime/Paths.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdlib>
#include <thread>

namespace e2d::test {

namespace {

// The engine starts once, with the settings of the first test that makes a
// page, and its processes use its folders until the program ends (the
// virtual display's cookie lies in the caches folder): they outlive every
// test's own folder.
const TempDir& engineFolder()
{
    // A function-local static is made on the first call and kept until the program exits, so the
    // engine's processes keep a folder that no test's own TempDir removes.
    static TempDir folder;
    return folder;
}

// The engine's processes inherit these: whatever they write by default lands
// in the tests' own folder, never in the machine's.
void keepWritesInside(const TempDir& folder)
{
    // The variables are set only once per process, so the first folder named stays the one the
    // engine's processes see.
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const std::string path = folder.file(std::string(name) + "/");
        folder.write(std::string(name) + "/.keep", "");
        setenv(name, path.c_str(), 1);
    }
}

} // namespace

PagePixel pixelOf(const host::web::PagePicture& picture, int x, int y)
{
    // Points outside the picture, and any point of an empty one, read as black (all zero) instead
    // of reading past the buffer.
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) {
        return PagePixel{};
    }
    // Rows are `width` pixels of four bytes each. With width 320, the point (10, 2) starts at byte
    // (2*320+10)*4 = 2600. The fourth byte, alpha, is dropped.
    const uint8_t* p = picture.rgba.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
    return PagePixel{p[0], p[1], p[2]};
}

bool near(PagePixel pixel, PagePixel expected, int tolerance)
{
    return std::abs(pixel.r - expected.r) <= tolerance && std::abs(pixel.g - expected.g) <= tolerance &&
           std::abs(pixel.b - expected.b) <= tolerance;
}

std::string htmlPage(const std::string& body, const std::string& style)
{
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><style>html,body{margin:0;padding:0;overflow:hidden}" +
           style + "</style></head><body>" + body + "</body></html>";
}

ScriptedResponse htmlReply(const std::string& body, const std::string& style)
{
    ScriptedResponse reply = ScriptedResponse::text(200, htmlPage(body, style));
    reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    return reply;
}

void installEngine()
{
    keepWritesInside(engineFolder());
    host::paths::setCachesDirectory(engineFolder().file("caches/"));
    host::web::WebPageEngine::install(&host::web::WebEngine::shared());
}

void PageTest::SetUp()
{
    installEngine();
    ASSERT_TRUE(server.start());
}

void PageTest::TearDown()
{
    server.stop();
}

void OnePageTest::SetUp()
{
    PageTest::SetUp();
    page = engine().createPage(client);
    ASSERT_NE(page, nullptr) << "the engine could not start";
    page->setSize(kPageWidth, kPageHeight);
}

void OnePageTest::TearDown()
{
    page.reset();
    PageTest::TearDown();
}

void OnePageTest::load(const std::string& url)
{
    // Counts the outcomes already heard, so a finish or failure left over from an earlier load
    // cannot end this wait.
    const size_t heard = client.finished + client.errors.size();
    page->loadURL(url);
    ASSERT_TRUE(pumpUntil([&] { return client.finished + client.errors.size() > heard; }));
}

bool PageTest::pumpUntil(const std::function<bool()>& done, double seconds)
{
    return e2d::test::pumpUntil(done, seconds);
}

bool pumpUntil(const std::function<bool()>& done, double seconds, const std::function<void()>& frame)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // done() is asked before each pump, so a condition that already holds returns true without
    // pumping; when the deadline passes it returns false.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        host::web::WebEngine::shared().pump();
        if (frame) {
            frame();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return true;
}

int closedPort()
{
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads that port
    // back. Closing the socket then leaves the port with nothing listening.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd); // nothing listens there now
    return ntohs(address.sin_port);
}

} // namespace e2d::test
