/*
 * Tests the HTTP client against a scripted local server: synchronous and asynchronous sends,
 * transport failures, a swappable transport with a recording one that replays a queue, limits on
 * body size, TLS peer checks in the curl transport, and the query and header helpers. The
 * transport, the time-out cap and the main loop are all process-wide, so the fixture sets each
 * back before every test and binds the main loop to the test's thread, where asynchronous
 * completions are expected to run.
 */
#include "host/http/HttpClient.h"
#include "host/runtime/MainLoop.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using e2d::test::LocalHttpServer;
using e2d::test::ScriptedResponse;
namespace http = host::http;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Under gtest, a fatal failure in SetUp keeps the test body from running, so no test runs
        // without the server.
        ASSERT_TRUE(server.start());
        // Drops any transport an earlier test installed.
        http::setTransport(nullptr);
        // A cap of 0 lifts the cap on time-outs that some tests set; TearDown does the same.
        http::setMaximumTimeout(0);
        host::MainLoop::main().reset();
        host::MainLoop::main().bindToCurrentThread();
    }
    void TearDown() override { http::setMaximumTimeout(0); }

    LocalHttpServer server;
};

TEST_F(HttpClientTest, PostCarriesMethodHeadersAndBodyAndKeepsErrorBodies)
{
    server.on("/vq/user/app/1/0/0", ScriptedResponse::text(500, "{\"result\":{\"a\":2007}}"));
    http::Request request;
    request.method = "POST";
    request.url = server.url("/vq/user/app/1/0/0");
    request.setHeader("Content-Type", "text/html");
    request.body = "{\n  \"user\" : 1\n}";
    request.timeoutSeconds = 30;
    // `completed` means an HTTP reply arrived, whatever its status, so a 500 still completes and
    // keeps its body.
    http::Response response = http::sendSynchronously(request);
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "{\"result\":{\"a\":2007}}");
    // A single request reached the server: a 500 is not retried.
    ASSERT_EQ(server.requestCount(), 1u);
    e2d::test::ReceivedRequest got = server.requests()[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.header("Content-Type"), "text/html");
    EXPECT_EQ(got.body, request.body);
}

TEST_F(HttpClientTest, NoReplyAndTimeOutAreTransportFailures)
{
    ScriptedResponse dropped;
    dropped.closeWithoutReply = true;
    server.on("/dropped", dropped);
    ScriptedResponse slow = ScriptedResponse::text(200, "late");
    slow.delayMs = 3000;
    server.on("/slow", slow);

    http::Request request;
    request.url = server.url("/dropped");
    http::Response response = http::sendSynchronously(request);
    EXPECT_FALSE(response.completed);
    // A reply that never came carries no data, unlike a refused body.
    EXPECT_FALSE(response.hasData());

    // The wait is the smaller of the request's 30 s and this cap, so the 3000 ms delay outlasts
    // it.
    http::setMaximumTimeout(0.3); // the request asks 30 s; the test cannot wait that long
    request.url = server.url("/slow");
    request.timeoutSeconds = 30;
    response = http::sendSynchronously(request);
    EXPECT_FALSE(response.completed);
    // `timedOut` tells this case apart from the dropped connection.
    EXPECT_TRUE(response.timedOut) << response.error;

    // Nothing listens on port 1 of the loopback address.
    request.url = "http://127.0.0.1:1/";
    EXPECT_FALSE(http::sendSynchronously(request).completed);
}

TEST_F(HttpClientTest, AsynchronousCompletionRunsOnTheMainLoop)
{
    server.on("/event", ScriptedResponse::text(200, "ok"));
    http::Request request;
    request.url = server.url("/event");
    std::atomic<bool> done{false};
    bool onMain = false;
    std::string body;
    http::send(request, [&](const http::Response& response) {
        onMain = host::MainLoop::main().isMainThread();
        body = response.body;
        done = true;
    });
    // Runs the main loop on this thread until the callback has set `done`, with 10 bounding the
    // wait.
    ASSERT_TRUE(host::MainLoop::main().runUntil([&] { return done.load(); }, 10));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(body, "ok");
}

TEST_F(HttpClientTest, RecordingTransportSeesRequestsAsBuiltAndAnswersFromItsScript)
{
    auto recording = std::make_shared<http::RecordingTransport>();
    http::setTransport(recording);
    // The recording transport records timeoutSeconds as the request built it, 10 rather than 0.5.
    http::setMaximumTimeout(0.5); // never applied to what a recording transport sees
    recording->enqueue(http::RecordingTransport::reply("first"));
    http::Request request;
    request.url = "https://maker.test/a";
    request.timeoutSeconds = 10;
    EXPECT_EQ(http::sendSynchronously(request).body, "first");
    // The queue holds only one reply, so the second send does not complete, yet both sends are
    // recorded.
    EXPECT_FALSE(http::sendSynchronously(request).completed); // script exhausted
    ASSERT_EQ(recording->requestCount(), 2u);
    EXPECT_DOUBLE_EQ(recording->requests()[0].timeoutSeconds, 10);
    http::setTransport(nullptr);
}

// `text` compressed in the zlib format ("Content-Encoding: deflate").
std::string deflated(const std::string& text)
{
    // compressBound gives the largest possible output; compress2 writes the real size back into
    // `size`, and resize trims to it. On failure the result is empty.
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return std::string();
    }
    out.resize(size);
    return out;
}

// A request may bound its reply's body: the curl transport stops receiving
// at the bound (a length announced past it ends the exchange before the
// body; a body that grows past it as it is decoded ends it there), and a
// reply past it comes back refused, completed and empty, from any transport.
TEST_F(HttpClientTest, ABodyPastTheRequestsBoundIsRefusedAndNotReceived)
{
    constexpr size_t kBound = 64 * 1024;
    // Announces 2 MB, then sends none of it: only a transport that stops at
    // the head answers before the time-out.
    ScriptedResponse announced = ScriptedResponse::text(200, "");
    // With stallAfterBodyBytes at 0 the server sends the head and then stalls, so only a look at
    // the announced length can answer before the 20 s cap.
    announced.headers = {{"Content-Length", "2000000"}};
    announced.stallAfterBodyBytes = 0;
    server.on("/announced", announced);
    // 2 MB of JSON white space that travels as a few kilobytes.
    const std::string large(2000000, ' ');
    ScriptedResponse compressed = ScriptedResponse::text(200, deflated(large));
    // The body on the wire is under the bound, so only decoding can take it past.
    ASSERT_LT(compressed.body.size(), kBound);
    compressed.headers = {{"Content-Encoding", "deflate"}};
    server.on("/compressed", compressed);
    server.on("/at-bound", ScriptedResponse::text(200, std::string(kBound, 'x')));
    http::setMaximumTimeout(20);

    struct Case {
        const char* name;
        const char* path;
        size_t bound;
        bool refused;
        size_t bodySize; // when not refused
    };
    // The bound is inclusive: exactly 65536 bytes are accepted. A bound of 0 places no limit, and
    // the full 2000000 decoded bytes come back.
    const std::vector<Case> cases = {
        {"announced past the bound", "/announced", kBound, true, 0},
        {"decoded past the bound", "/compressed", kBound, true, 0},
        {"at the bound", "/at-bound", kBound, false, kBound},
        {"no bound", "/compressed", 0, false, large.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http::Request request;
        request.url = server.url(c.path);
        request.timeoutSeconds = 30;
        request.maxBodyBytes = c.bound;
        http::Response response = http::sendSynchronously(request);
        // A refused reply is still completed with status 200 but has an empty body and
        // bodyTooLarge set.
        ASSERT_TRUE(response.completed) << response.error;
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.bodyTooLarge, c.refused);
        EXPECT_EQ(response.body.size(), c.bodySize);
        EXPECT_TRUE(response.hasData()) << "a refused body still came";
    }

    // A transport that hands over a whole body is held to the same bound.
    auto recording = std::make_shared<http::RecordingTransport>();
    http::setTransport(recording);
    // 65537 bytes, one over the bound.
    recording->enqueue(http::RecordingTransport::reply(std::string(kBound + 1, 'x')));
    http::Request request;
    request.url = "https://maker.test/a";
    request.maxBodyBytes = kBound;
    http::Response response = http::sendSynchronously(request);
    http::setTransport(nullptr);
    EXPECT_TRUE(response.completed);
    EXPECT_TRUE(response.bodyTooLarge);
    EXPECT_TRUE(response.body.empty());
}

TEST(CurlTransportTest, HttpsPeersAreVerified)
{
    e2d::test::TempDir dir;
    ASSERT_TRUE(e2d::test::writeSelfSignedCertificate(dir.file("cert.pem"), dir.file("key.pem"), "IP:127.0.0.1"));
    LocalHttpServer server;
    ASSERT_TRUE(server.startTls(dir.file("cert.pem"), dir.file("key.pem")));
    server.on("/secure", ScriptedResponse::text(200, "{}"));
    http::Request request;
    request.url = server.url("/secure");
    request.timeoutSeconds = 10;

    http::CurlTransport systemStore;
    EXPECT_FALSE(systemStore.perform(request).completed); // unknown to the system's store
    // The server must see the handshake fail, which shows that the client checked the peer.
    EXPECT_TRUE(server.waitForFailedHandshakes(1, 5000));

    http::CurlTransport trusting;
    // Trusting the self-signed certificate as a CA lets the same request through.
    trusting.setCaFile(dir.file("cert.pem"));
    http::Response response = trusting.perform(request);
    ASSERT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.body, "{}");
}

TEST(HttpTypesTest, QueriesArePercentEncoded)
{
    // A space becomes %20 and not '+', and '&' becomes %26; a URL that already has a query is
    // extended with '&'; é becomes its UTF-8 bytes, %C3%A9.
    EXPECT_EQ(http::withQuery("https://h/p", {{"a", "x y&z"}, {"c", "121"}}), "https://h/p?a=x%20y%26z&c=121");
    EXPECT_EQ(http::withQuery("https://h/p?v=1", {{"b", "é"}}), "https://h/p?v=1&b=%C3%A9");
    http::Request r;
    r.setHeader("content-type", "a");
    // Header names match without regard to case, so this replaces the first header instead of
    // adding a second.
    r.setHeader("Content-Type", "text/html");
    EXPECT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.header("CONTENT-TYPE"), "text/html");
}

TEST(HttpTypesTest, QueriesReadBack)
{
    // Hex digits decode in either case ("%3d" is '=').
    EXPECT_EQ(http::percentDecode("a%20b%26c%3d%C3%A9"), "a b&c=é");
    EXPECT_EQ(http::percentDecode("100% sure %zz %4"), "100% sure %zz %4"); // not escapes: kept
    // '+' stays '+' and is not read as a space.
    EXPECT_EQ(http::percentDecode("a+b"), "a+b");
    // Empty segments between "&&" are skipped, which leaves 4 pairs; a key without '=' gets an
    // empty value, and the split is at the first '=' only.
    auto pairs = http::parseQuery("a=1&&b=x%20y&flag&c=d=e");
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[1], http::HeaderField("b", "x y"));
    EXPECT_EQ(pairs[2], http::HeaderField("flag", ""));
    EXPECT_EQ(pairs[3], http::HeaderField("c", "d=e"));
    EXPECT_TRUE(http::parseQuery("").empty());
}

} // namespace
