// HttpClient against a server on 127.0.0.1: methods, bodies and header fields
// as they arrive, the head text and body handed back, status codes,
// redirects, refused connections, time-outs, TLS verification, the jar's
// cookies on the wire and in the file, and delivery on the main thread at
// the end of a scheduler update.
#include "engine/platform/network/HttpClient.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/network/HttpRequest.h"
#include "engine/platform/network/HttpResponse.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>

namespace e2d::test {
namespace {

using network::HttpClient;
using network::HttpRequest;
using network::HttpResponse;
using Type = HttpRequest::Type;

// What a callback saw, copied out of the response.
struct Outcome {
    // delivered is the only field that runFramesUntil polls in send; the rest are read once it
    // turns true.
    bool delivered = false;
    bool succeed = false;
    int64_t code = 0;
    std::string header;
    std::string body;
    std::string error;
    // The thread id is kept so tests can compare it with the main thread's id.
    std::thread::id thread;
    HttpClient* client = nullptr;
};

// Copies every field into owned strings so the Outcome does not depend on the response object
// living past the callback.
void record(Outcome* outcome, HttpClient* client, HttpResponse* response)
{
    outcome->delivered = true;
    outcome->succeed = response->isSucceed();
    outcome->code = response->getResponseCode();
    // Assigning through begin/end copies every byte, so an embedded zero byte in the body, as in
    // the head test, is kept.
    outcome->header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
    outcome->body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
    outcome->error = response->getErrorBuffer();
    outcome->thread = std::this_thread::get_id();
    outcome->client = client;
}

class HttpClientTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests; the final 1 makes setenv replace any no_proxy value
    // already set.
    static void SetUpTestSuite()
    {
        // Whatever the environment says, tests reach 127.0.0.1 directly.
        setenv("no_proxy", "*", 1);
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        scheduler = new Scheduler();
        client = HttpClient::getInstance();
        ASSERT_NE(client, nullptr);
        client->setScheduler(scheduler);
        // 20 differs from the default of 30, so NewObjectsStartEmpty can tell the fixture's
        // instance from a fresh one.
        client->setTimeoutForConnect(20);
    }

    void TearDown() override
    {
        // The client and its static settings are reset here because they outlive a test and would
        // otherwise carry over into the next one.
        HttpClient::destroyInstance();
        HttpClient::cookieFilename.clear();
        HttpClient::sslCaFilename.clear();
        HttpClient::setThreadLauncher(nullptr);
        // Drains the objects autoreleased by the last frames before the scheduler is released.
        PoolManager::getInstance()->getCurrentPool()->clear();
        scheduler->release();
        server.stop();
    }

    // The new request has a reference count of 1, which the caller owns. Passing data and size
    // keeps a body that contains zero bytes whole.
    static HttpRequest* makeRequest(Type type, const std::string& url, const std::vector<std::string>& headers = {},
                                    const std::string& body = "")
    {
        auto* request = new HttpRequest();
        request->setRequestType(type);
        request->setUrl(url);
        request->setHeaders(headers);
        request->setRequestData(body.data(), body.size());
        return request;
    }

    // Runs frames (update, then the pool drain, as the director does) until
    // `done` holds or 30 s have passed.
    template <class Done>
    bool runFramesUntil(Done done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // Each pass imitates one 60 fps frame: delivery happens inside update, and clearing
            // the pool stands for the director's end-of-frame drain.
            scheduler->update(1.0f / 60);
            PoolManager::getInstance()->getCurrentPool()->clear();
            // The short sleep keeps the loop from spinning while a worker thread does the
            // transfer.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // done is checked once more after the loop, so a delivery in the last frame still counts;
        // this returns false only on timeout.
        return done();
    }

    // Sends the request (handing over the caller's reference) and runs frames
    // until its response has been delivered.
    Outcome send(HttpRequest* request)
    {
        // The callback writes into this local through a reference, and send waits for delivery
        // before returning it.
        Outcome outcome;
        request->setResponseCallback(
            [&outcome](HttpClient* c, HttpResponse* response) { record(&outcome, c, response); });
        client->sendOnOwnThread(request);
        // Dropping the caller's reference right after sending relies on the client keeping the
        // request alive until delivery, as the TrackedRequest test shows.
        request->release();
        // This is EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_TRUE(runFramesUntil([&] { return outcome.delivered; })) << "no response delivered";
        return outcome;
    }

    Outcome send(Type type, const std::string& url, const std::vector<std::string>& headers = {},
                 const std::string& body = "")
    {
        return send(makeRequest(type, url, headers, body));
    }

    LocalHttpServer server;
    Scheduler* scheduler = nullptr;
    HttpClient* client = nullptr;
};

TEST_F(HttpClientTest, NewObjectsStartEmpty)
{
    // After destroyInstance, getInstance builds a new client with the defaults: 30 for connect and
    // 60 for read.
    EXPECT_EQ(client->getTimeoutForConnect(), 20); // set by the fixture
    HttpClient::destroyInstance();
    client = HttpClient::getInstance();
    EXPECT_EQ(client->getTimeoutForConnect(), 30);
    EXPECT_EQ(client->getTimeoutForRead(), 60);
    // The new instance needs the scheduler again, or its sends are dropped, as
    // WithoutSchedulerNothingIsSent shows.
    client->setScheduler(scheduler);

    HttpRequest request;
    EXPECT_EQ(request.getRequestType(), Type::UNKNOWN);
    EXPECT_TRUE(request.getUrl().empty());
    EXPECT_EQ(request.getRequestDataSize(), 0u);
    EXPECT_TRUE(request.getHeaders().empty());
    EXPECT_EQ(request.getTarget(), nullptr);
    EXPECT_FALSE(request.getCallback());
    // A newly constructed Ref starts with one reference, held by its creator.
    EXPECT_EQ(request.getReferenceCount(), 1u);
}

TEST_F(HttpClientTest, SendsEachMethodWithItsBodyAndTheCallersHeaders)
{
    server.on("/echo", ScriptedResponse::text(200, "ok"));
    struct Case {
        const char* name;
        Type type;
        std::string body;
        std::vector<std::string> headers;
        const char* method;
        std::string sentBody;
        // Each listed field must arrive exactly once, so a duplicated header fails the headerCount
        // check.
        std::vector<std::pair<std::string, std::string>> fields; // expected once each
        std::vector<std::string> absent;
    };
    // Each case is a separate request. For example, PUT with body "p=1" and no headers must reach
    // the server as a PUT with body p=1 and one form-urlencoded Content-Type, while GET with body
    // "x=1" must arrive with an empty body.
    const Case cases[] = {
        {"GET sends headers, never a body", Type::GET, "x=1", {"X-Game: 7"}, "GET", "", {{"X-Game", "7"}}, {}},
        {"POST sends body and headers", Type::POST, "a=1&b=2", {"X-Game: 7", "Content-Type: application/json"},
         "POST", "a=1&b=2", {{"X-Game", "7"}, {"Content-Type", "application/json"}}, {}},
        {"PUT gets the form content type", Type::PUT, "p=1", {}, "PUT", "p=1",
         {{"Content-Type", "application/x-www-form-urlencoded"}}, {}},
        {"PUT with its own content type", Type::PUT, "{}", {"content-type: application/json"}, "PUT", "{}",
         {{"Content-Type", "application/json"}}, {}},
        {"DELETE sends headers, never a body", Type::DELETE, "d", {"X-Game: 7"}, "DELETE", "", {{"X-Game", "7"}}, {}},
        {"a binary body starting with 0 is sent whole", Type::POST, std::string("\0abc", 4), {}, "POST",
         std::string("\0abc", 4), {}, {}},
        {"UNKNOWN is sent as GET", Type::UNKNOWN, "u", {"X-Game: 7"}, "GET", "", {{"X-Game", "7"}}, {}},
        {"an unlisted type is sent as GET", static_cast<Type>(9), "", {}, "GET", "", {}, {}},
        {"a line without ':' is name and value", Type::GET, "", {"NoColon"}, "GET", "", {{"NoColon", "NoColon"}}, {}},
        {"a later line replaces one of the same name", Type::POST, "b", {"x-dup: 1", "X-Dup: 2"}, "POST", "b",
         {{"X-Dup", "2"}}, {}},
        {"an empty value is still sent", Type::GET, "", {"X-Empty:"}, "GET", "", {{"X-Empty", ""}}, {}},
        {"a line break never reaches the wire", Type::GET, "", {"X-Bad: a\r\nX-Injected: 1", "X-Good: 1"}, "GET",
         "", {{"X-Good", "1"}}, {"X-Bad", "X-Injected"}},
    };
    // The capture spans the whole loop, so the warning logged for the line-break case is still
    // there for the check after it.
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting before each send lets every case confirm that exactly one new request arrived.
        const size_t before = server.requestCount();
        Outcome outcome = send(c.type, server.url("/echo"), c.headers, c.body);
        EXPECT_TRUE(outcome.succeed) << outcome.error;
        EXPECT_EQ(outcome.body, "ok");
        // ASSERT ends the test here so that back() is never read for a request that did not
        // arrive.
        ASSERT_EQ(server.requestCount(), before + 1);
        // Copied, so the checks below read a fixed snapshot of the last request.
        const ReceivedRequest sent = server.requests().back();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.body, c.sentBody);
        for (const auto& field : c.fields) {
            EXPECT_EQ(sent.headerCount(field.first), 1u) << field.first;
            EXPECT_EQ(sent.header(field.first), field.second) << field.first;
        }
        for (const std::string& name : c.absent) {
            EXPECT_FALSE(sent.hasHeader(name)) << name;
        }
        // No case, including the POSTs with bodies, may send an Expect header.
        EXPECT_FALSE(sent.hasHeader("Expect"));
    }
    EXPECT_TRUE(log.contains("line break"));
}

TEST_F(HttpClientTest, HandsBackTheHeadAsTextAndTheBodyAsBytes)
{
    ScriptedResponse reply;
    // The two multi fields differ only in case; the expected head shows them joined as "X-Multi:
    // a, b" under the first spelling.
    reply.headers = {{"X-One", "1"}, {"X-Multi", "a"}, {"x-multi", "b"}};
    reply.body = std::string("he\0llo", 6);
    server.on("/head", reply);

    Outcome outcome = send(Type::GET, server.url("/head"));
    EXPECT_TRUE(outcome.succeed);
    EXPECT_EQ(outcome.code, 200);
    EXPECT_TRUE(outcome.error.empty());
    // Fields in arrival order, repeats joined, lines joined by '\n' with no final newline.
    EXPECT_EQ(outcome.header, "HTTP/1.1 200 OK\nX-One: 1\nX-Multi: a, b\nContent-Length: 6\nConnection: close");
    EXPECT_EQ(outcome.body, std::string("he\0llo", 6));
}

// A 2xx code delivers its body. Any other code still counts as a success with that code, but its
// body is dropped: 404 with body "missing" delivers "".
TEST_F(HttpClientTest, StatusOutsideTwoHundredsSucceedsWithoutBody)
{
    struct Case {
        int status;
        std::string body;
        const char* firstLine;
        std::string delivered;
    };
    const Case cases[] = {
        {201, "made", "HTTP/1.1 201 Created", "made"},
        {204, "", "HTTP/1.1 204 No Content", ""},
        {299, "odd", "HTTP/1.1 299 Success", "odd"},
        {404, "missing", "HTTP/1.1 404 Not Found", ""},
        {500, "broken", "HTTP/1.1 500 Internal Server Error", ""},
        {503, std::string(1 << 20, 'x'), "HTTP/1.1 503 Service Unavailable", ""},
        {304, "", "HTTP/1.1 304 Not Modified", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string path = "/status" + std::to_string(c.status);
        server.on(path, ScriptedResponse::text(c.status, c.body));
        Outcome outcome = send(Type::GET, server.url(path));
        EXPECT_TRUE(outcome.succeed) << outcome.error;
        EXPECT_EQ(outcome.code, c.status);
        // Compares the head only up to its first '\n', which is the status line.
        EXPECT_EQ(outcome.header.substr(0, outcome.header.find('\n')), c.firstLine);
        EXPECT_EQ(outcome.body, c.delivered);
        EXPECT_TRUE(outcome.error.empty());
    }
}

TEST_F(HttpClientTest, FollowsRedirectsAndReportsTheFinalReply)
{
    // /old uses a relative Location, while /form below uses an absolute URL from server.url.
    server.on("/old", ScriptedResponse::redirect(302, "/new"));
    ScriptedResponse final = ScriptedResponse::text(200, "moved here");
    final.headers.emplace_back("X-Final", "yes");
    server.on("/new", final);
    server.on("/form", ScriptedResponse::redirect(303, server.url("/done")));
    server.on("/done", ScriptedResponse::text(200, "done"));
    // /loop redirects to itself without end and /elsewhere points to a file: URL; both must fail
    // with code -1 and an empty head and body.
    server.on("/loop", ScriptedResponse::redirect(302, "/loop"));
    server.on("/elsewhere", ScriptedResponse::redirect(302, "file:///etc/hostname"));

    Outcome moved = send(Type::GET, server.url("/old"), {"X-Game: 7"});
    EXPECT_TRUE(moved.succeed);
    EXPECT_EQ(moved.code, 200);
    EXPECT_EQ(moved.body, "moved here");
    // rfind with position 0 returns 0 only when the head starts with this status line.
    EXPECT_EQ(moved.header.rfind("HTTP/1.1 200 OK\n", 0), 0u) << moved.header;
    EXPECT_NE(moved.header.find("X-Final: yes"), std::string::npos);
    EXPECT_EQ(moved.header.find("Location"), std::string::npos) << "only the final head is handed back";
    std::vector<ReceivedRequest> seen = server.requests();
    // The two requests are /old and then /new; the caller's X-Game header must appear on the
    // second as well.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].target, "/new");
    EXPECT_EQ(seen[1].header("X-Game"), "7");

    Outcome posted = send(Type::POST, server.url("/form"), {}, "a=1");
    EXPECT_EQ(posted.code, 200);
    EXPECT_EQ(posted.body, "done");
    seen = server.requests();
    // The second-to-last request is the POST to /form and the last is the GET to /done.
    EXPECT_EQ(seen[seen.size() - 2].method, "POST");
    EXPECT_EQ(seen.back().method, "GET"); // 303 turns the POST into a GET

    for (const char* path : {"/loop", "/elsewhere"}) {
        SCOPED_TRACE(path);
        Outcome failed = send(Type::GET, server.url(path));
        EXPECT_FALSE(failed.succeed);
        EXPECT_EQ(failed.code, -1);
        EXPECT_FALSE(failed.error.empty());
        EXPECT_TRUE(failed.header.empty());
        EXPECT_TRUE(failed.body.empty());
    }
}

TEST_F(HttpClientTest, RefusedConnectionIsAFailedResponse)
{
    // A bound socket that does not listen: connecting to its port is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroing the address leaves port 0, so bind picks a free port, which getsockname then reads
    // back.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    // The socket stays open during the send so the port stays bound while the connection is
    // refused.
    Outcome outcome = send(Type::POST, url, {"X-Game: 7"}, "a=1");
    ::close(fd);
    EXPECT_FALSE(outcome.succeed);
    EXPECT_EQ(outcome.code, -1);
    // "onnect" matches both "Connect" and "connect" in the error text.
    EXPECT_NE(outcome.error.find("onnect"), std::string::npos) << outcome.error;
    EXPECT_TRUE(outcome.header.empty());
    EXPECT_TRUE(outcome.body.empty());
}

TEST_F(HttpClientTest, ConnectTimeoutLimitsTheWholeTransfer)
{
    // A 20000 ms delay is far beyond the 1 s connect timeout; /stalled sends 10 of its 100 body
    // bytes and then stops.
    ScriptedResponse silent = ScriptedResponse::text(200, "too late");
    silent.delayMs = 20000;
    server.on("/silent", silent);
    ScriptedResponse stalled = ScriptedResponse::text(200, std::string(100, 'x'));
    stalled.stallAfterBodyBytes = 10;
    server.on("/stalled", stalled);
    // Both the server's silence and its stall are cut off by this 1 s limit, not by the 100 s read
    // limit.
    client->setTimeoutForConnect(1);
    client->setTimeoutForRead(100); // applies to nothing

    for (const char* path : {"/silent", "/stalled"}) {
        SCOPED_TRACE(path);
        Outcome outcome = send(Type::GET, server.url(path));
        EXPECT_FALSE(outcome.succeed);
        EXPECT_EQ(outcome.code, -1);
        EXPECT_NE(outcome.error.find("timed out"), std::string::npos) << outcome.error;
        // The head and body stay empty even for /stalled, which had already sent its head and part
        // of its body.
        EXPECT_TRUE(outcome.header.empty());
        EXPECT_TRUE(outcome.body.empty());
    }
}

TEST_F(HttpClientTest, ResponseArrivesOnTheMainThreadAtTheEndOfAnUpdate)
{
    server.on("/main", ScriptedResponse::text(200, "main"));
    std::vector<std::string> events;
    int frame = 0;
    // The per-frame callback logs "update N", where N counts frames from 1.
    scheduler->schedulePerFrame([&](float) { events.push_back("update " + std::to_string(++frame)); }, this, 0,
                                false);
    // The timer has interval 0, repeats forever, has no delay and is not paused, so it is meant to
    // fire every frame.
    scheduler->schedule([&](float) { events.push_back("timer"); }, this, 0, Scheduler::REPEAT_FOREVER, 0, false,
                        "timer");
    scheduler->update(1.0f / 60); // a timer fires from its second frame on

    Outcome outcome;
    HttpRequest* request = makeRequest(Type::GET, server.url("/main"));
    request->setResponseCallback([&](HttpClient* c, HttpResponse* response) {
        record(&outcome, c, response);
        events.push_back("response");
    });
    client->sendOnOwnThread(request);
    request->release();

    // The transfer finishes on its own thread, but nothing arrives between frames.
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // No update has run since the send, so the callback must not have fired yet.
    EXPECT_FALSE(outcome.delivered);

    ASSERT_TRUE(runFramesUntil([&] { return outcome.delivered; }));
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    EXPECT_EQ(outcome.client, HttpClient::getInstance());
    EXPECT_EQ(outcome.body, "main");
    // Within its frame the response comes after the updates and the timers.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 1], "response");
    EXPECT_EQ(events[events.size() - 2], "timer");
    EXPECT_EQ(events[events.size() - 3], "update " + std::to_string(frame));
    // Both scheduled lambdas capture locals by reference, so they are removed before those locals
    // go out of scope.
    scheduler->unscheduleAllForTarget(this);
}

// A receiver of the member-function callback.
class Receiver : public Ref {
public:
    // The signature matches what E2D_HTTP_RESPONSE_SELECTOR expects for a member callback.
    void onResponse(HttpClient* client, HttpResponse* response) { record(&outcome, client, response); }
    Outcome outcome;
};

// A request that reports its own destruction.
class TrackedRequest : public HttpRequest {
public:
    explicit TrackedRequest(bool* destroyed) : _destroyed(destroyed) {}
    // The flag is set when the last reference is dropped, which lets tests see when the client
    // lets go of the request.
    ~TrackedRequest() override { *_destroyed = true; }

private:
    bool* _destroyed;
};

TEST_F(HttpClientTest, CallsTheTargetsSelectorAndReleasesEverythingAfterDelivery)
{
    server.on("/target", ScriptedResponse::text(200, "target"));
    auto* receiver = new Receiver();
    bool destroyed = false;
    auto* request = new TrackedRequest(&destroyed);
    request->setRequestType(Type::GET);
    request->setUrl(server.url("/target"));
    request->setResponseCallback(receiver, E2D_HTTP_RESPONSE_SELECTOR(Receiver::onResponse));
    // The count is 2: the test's own reference plus the one the request took on its target.
    EXPECT_EQ(receiver->getReferenceCount(), 2u);
    client->sendOnOwnThread(request);
    request->release();

    // The test waits for destruction rather than delivery, because the request is released only
    // after its callback has run.
    ASSERT_TRUE(runFramesUntil([&] { return destroyed; }));
    EXPECT_TRUE(receiver->outcome.delivered);
    EXPECT_EQ(receiver->outcome.code, 200);
    EXPECT_EQ(receiver->outcome.body, "target");
    EXPECT_EQ(receiver->outcome.client, HttpClient::getInstance());
    EXPECT_EQ(receiver->getReferenceCount(), 1u) << "the request let its target go";
    receiver->release();

    // Without any callback the response and the request are still released.
    bool silentDestroyed = false;
    auto* silent = new TrackedRequest(&silentDestroyed);
    silent->setRequestType(Type::GET);
    silent->setUrl(server.url("/target"));
    client->sendOnOwnThread(silent);
    silent->release();
    EXPECT_TRUE(runFramesUntil([&] { return silentDestroyed; }));

    client->sendOnOwnThread(nullptr); // nothing happens
}

TEST_F(HttpClientTest, RequestsRunAtTheSameTimeOnThreadsOfTheirOwn)
{
    // Each reply blocks until the server has seen all 4 requests.
    constexpr size_t kRequests = 4;
    // Each reply waits until all requests have arrived: serialised requests
    // would get "alone" back.
    server.setHandler([this](const ReceivedRequest&) {
        // waitForRequests returns false after 10 s; that only happens if fewer than 4 requests are
        // ever in flight at once.
        return ScriptedResponse::text(200, server.waitForRequests(kRequests, 10000) ? "together" : "alone");
    });
    // The vector is sized before the loop so the references captured by the callbacks stay valid;
    // growing it later could move its elements.
    std::vector<Outcome> outcomes(kRequests);
    for (Outcome& outcome : outcomes) {
        HttpRequest* request = makeRequest(Type::GET, server.url("/any"));
        request->setResponseCallback([&outcome](HttpClient* c, HttpResponse* r) { record(&outcome, c, r); });
        client->sendOnOwnThread(request);
        request->release();
    }
    ASSERT_TRUE(runFramesUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.delivered; });
    }));
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.body, "together");
    }
}

TEST_F(HttpClientTest, ThreadThatCannotStartGivesAFailedResponseOnTheMainThread)
{
    // This launcher always fails and fills in the error text; TearDown restores the default
    // launcher by passing nullptr.
    HttpClient::setThreadLauncher([](std::function<void()>, std::string* error) {
        *error = "Resource temporarily unavailable";
        return false;
    });
    LogCapture log;
    Outcome outcome = send(Type::GET, server.url("/never"));
    EXPECT_TRUE(outcome.delivered);
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    EXPECT_FALSE(outcome.succeed);
    EXPECT_EQ(outcome.code, -1);
    EXPECT_NE(outcome.error.find("thread constructor failed"), std::string::npos) << outcome.error;
    EXPECT_TRUE(log.contains("thread constructor failed"));
    // The thread never started, so nothing reached the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpClientTest, WithoutSchedulerNothingIsSent)
{
    // With no scheduler the request is dropped and logged at send time.
    client->setScheduler(nullptr);
    bool destroyed = false;
    auto* request = new TrackedRequest(&destroyed);
    request->setUrl(server.url("/lost"));
    LogCapture log;
    client->sendOnOwnThread(request);
    request->release();
    // The request is already destroyed without any frame running, so the client kept no reference
    // to it.
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(log.contains("no scheduler"));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpClientTest, JarCookieGoesOutAndReplyCookiesReachTheFile)
{
    TempDir dir;
    // A Netscape cookie file line has tab-separated fields: domain, subdomain flag, path, secure
    // flag, expiry (0 here), name and value.
    ASSERT_TRUE(dir.write("cookies.txt", "# Netscape HTTP Cookie File\n\n127.0.0.1\tTRUE\t/\tFALSE\t0\tsid\tabc\n"));
    HttpClient::cookieFilename = dir.file("cookies.txt");
    ScriptedResponse login = ScriptedResponse::text(200, "welcome");
    // Max-Age=3600 must produce an expiry between before + 3600 and after + 3600 seconds since the
    // epoch.
    login.headers.emplace_back("Set-Cookie", "token=xyz; Path=/; Max-Age=3600");
    login.headers.emplace_back("Set-Cookie", "foreign=1; Domain=example.com");
    server.on("/login", login);

    LogCapture log;
    const long long before = std::time(nullptr);
    Outcome outcome = send(Type::GET, server.url("/login"));
    const long long after = std::time(nullptr);
    EXPECT_TRUE(outcome.succeed) << outcome.error;
    // The sid cookie from the file must go out as the request's Cookie header.
    EXPECT_EQ(server.requests().back().header("Cookie"), "sid=abc");
    EXPECT_TRUE(log.contains("example.com")) << "a cookie for another domain is refused";

    // The reply's cookie took the place of the record of the same domain.
    HttpClient::destroyInstance();
    // The file is read only after destroyInstance, since the test expects the jar to have been
    // written out by then.
    std::ifstream in(dir.file("cookies.txt"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = "# Netscape HTTP Cookie File\n";
    ASSERT_EQ(text.rfind(header, 0), 0u) << text;
    const std::string prefix = "\n\n127.0.0.1\tTRUE\t/\tFALSE\t";
    size_t at = text.find(prefix);
    ASSERT_NE(at, std::string::npos) << text;
    // atoll reads the expiry digits after the prefix and stops at the tab that follows them.
    long long expires = std::atoll(text.c_str() + at + prefix.size());
    EXPECT_GE(expires, before + 3600);
    EXPECT_LE(expires, after + 3600);
    // What follows the expiry must be exactly token=xyz, so the sid record for the same domain is
    // gone and nothing else follows.
    EXPECT_EQ(text.substr(text.find('\t', at + prefix.size())), "\ttoken\txyz\n");
    EXPECT_EQ(text.find("foreign"), std::string::npos);
}

class HttpClientTlsTest : public HttpClientTest {
protected:
    // This skips the base SetUp, so the server is not started until startTls, and the connect
    // timeout keeps its default.
    void SetUp() override
    {
        scheduler = new Scheduler();
        client = HttpClient::getInstance();
        client->setScheduler(scheduler);
    }

    // Starts the server with a new self-signed certificate for `name`.
    void startTls(const std::string& name)
    {
        // The name gives the host the certificate is issued for, either as an IP or a DNS entry.
        ASSERT_TRUE(writeSelfSignedCertificate(dir.file("cert.pem"), dir.file("key.pem"), name));
        ASSERT_TRUE(server.startTls(dir.file("cert.pem"), dir.file("key.pem")));
        server.on("/secure", ScriptedResponse::text(200, "secret"));
    }

    TempDir dir;
};

TEST_F(HttpClientTlsTest, CertificateUnknownToTheSystemStoreFails)
{
    // sslCaFilename is left unset, so the self-signed certificate is checked against the system
    // store alone.
    startTls("IP:127.0.0.1");
    Outcome outcome = send(Type::GET, server.url("/secure"));
    EXPECT_FALSE(outcome.succeed);
    EXPECT_EQ(outcome.code, -1);
    EXPECT_NE(outcome.error.find("certificate"), std::string::npos) << outcome.error;
    EXPECT_TRUE(outcome.body.empty());
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(server.waitForFailedHandshakes(1, 10000)) << "the client ended the handshake";
}

TEST_F(HttpClientTlsTest, TrustedCertificateForTheHostSucceeds)
{
    startTls("IP:127.0.0.1");
    // The self-signed certificate file is itself trusted as the CA.
    HttpClient::sslCaFilename = dir.file("cert.pem");
    Outcome outcome = send(Type::POST, server.url("/secure"), {"X-Game: 7"}, "a=1");
    EXPECT_TRUE(outcome.succeed) << outcome.error;
    EXPECT_EQ(outcome.code, 200);
    EXPECT_EQ(outcome.body, "secret");
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].body, "a=1");
}

TEST_F(HttpClientTlsTest, TrustedCertificateForAnotherHostFails)
{
    startTls("DNS:elsewhere.test");
    HttpClient::sslCaFilename = dir.file("cert.pem");
    Outcome outcome = send(Type::GET, server.url("/secure"));
    EXPECT_FALSE(outcome.succeed);
    EXPECT_EQ(outcome.code, -1);
    EXPECT_NE(outcome.error.find("127.0.0.1"), std::string::npos) << outcome.error;
    EXPECT_EQ(server.requestCount(), 0u);
}

} // namespace
} // namespace e2d::test
