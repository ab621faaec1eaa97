// The HTTP module through the real host against a server on 127.0.0.1:
// requests with the caller's headers and bodies on every method, responses
// handed to the script's dispatcher with their exact bytes, redirects, error
// statuses and stalls; downloads into a file through "<file>.part", with
// progress, finish and error calls on the task table, one at a time.
#include "tests/game/ScriptHostFixture.h"

#include "engine/platform/network/HttpClient.h"
#include "game/HttpHelper/HttpBindings.h"
#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace e2d::test {
namespace {

// The script side: one dispatcher recording every response, and tasks that
// record their calls.
const char* const kHttpScript = R"(
registry = debug.getregistry()
responses = {}
lib2d.geHttpSetCallback(1, function(callback, response)
  responses[#responses + 1] = {
    callback = callback,
    ok = lib2d.geHttpResponse_isSucceed(response),
    err = lib2d.geHttpResponse_getErrorBuffer(response),
    body = lib2d.geHttpResponse_getResponseData(response),
    again = lib2d.geHttpResponse_getResponseData(response),
    head = lib2d.geHttpResponse_getResponseHeader(response),
  }
end)

function newTask(url, fileName)
  local task = { url = url, fileName = fileName, calls = {}, progress = {} }
  function task:onDownloadProgressUpdate(total, received, uploadTotal, sent)
    self.progress[#self.progress + 1] = { total, received }
  end
  local function ended(self, how)
    self.calls[#self.calls + 1] = how
    self.anchored = registry[pointer(self)] ~= nil
  end
  function task:onDownloadError() ended(self, 'error') end
  function task:onDownloadFinish() ended(self, 'finish') end
  return task
end
)";

class HttpBindingsTest : public ScriptHostTest {
protected:
    // This runs once for the whole suite, before any test.
    static void SetUpTestSuite()
    {
        // Whatever the environment says, tests reach 127.0.0.1 directly.
        setenv("no_proxy", "*", 1);
    }

    void SetUp() override
    {
        ScriptHostTest::SetUp();
        // The server starts before the script is launched, so server.url() is valid for every
        // test.
        ASSERT_TRUE(server.start());
        launch(kHttpScript);
        // A 20-second connect limit leaves room on a slow machine; one test lowers it on purpose.
        ASSERT_EQ(run("lib2d.geHttpClient_setTimeoutForConnect(20)"), "");
    }

    // The client singleton is destroyed only after no download is running and two more frames have
    // passed, and the server stops after the client is gone, before the base teardown.
    void TearDown() override
    {
        // Nothing may still be on its way to a director that is going.
        framesUntil("true", [] { return !isHttpDownloadRunning(); });
        frames(2);
        network::HttpClient::destroyInstance();
        server.stop();
        ScriptHostTest::TearDown();
    }

    // Runs frames until the Lua condition holds and `alsoDone` agrees, or 30 s
    // have passed.
    template <class Done>
    bool framesUntil(const std::string& condition, Done alsoDone)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto done = [&] { return eval(condition) == "true" && alsoDone(); };
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // This overload waits on the Lua condition alone.
    bool framesUntil(const std::string& condition)
    {
        return framesUntil(condition, [] { return true; });
    }

    // Quoted for Lua source.
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    // Paths are registered with `on`, and `requests` and `requestCount` show what actually reached
    // the server.
    LocalHttpServer server;
};

TEST_F(HttpBindingsTest, RequestsCarryTheCallersHeadersAndBodyOnEveryMethod)
{
    ScriptedResponse reply;
    reply.headers = {{"X-Reply", "yes"}};
    // The reply body of 7 bytes has a NUL in the middle, to check that bodies are not cut at zero.
    reply.body = std::string("bin\0ary", 7);
    server.on("/echo", reply);
    struct Case {
        const char* type; // Lua expression of argument 3
        const char* body; // Lua expression of argument 4
        const char* method;
        std::string sentBody;
    };
    // The numeric type picks the method: 0 GET, 1 POST, 2 PUT, 3 DELETE. A non-number is treated
    // as 0, which is GET.
    const Case cases[] = {
        {"0", "nil", "GET", ""},
        {"1", "'a\\0b'", "POST", std::string("a\0b", 3)},
        {"2", "'p=1'", "PUT", "p=1"},
        {"3", "nil", "DELETE", ""},
        {"'not a number'", "nil", "GET", ""}, // type 0
    };
    int delivered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // The arguments are url, the callback value, type, body and header lines. 'X-Count: ' .. 2
        // concatenates a number, so the server sees "2".
        ASSERT_EQ(run(std::string("req = lib2d.geHttpRequest_send(") + quoted(server.url("/echo")) + ", {tag = '" +
                      c.method + "'}, " + c.type + ", " + c.body + ", {'X-Game: 7', 'X-Count: ' .. 2})"),
                  "");
        // `send` returns a userdata, and while the request is pending the registry holds the
        // callback table under it.
        EXPECT_EQ(eval("type(req) .. ':' .. type(registry[req])"), "userdata:table");
        ++delivered;
        // `delivered` counts the responses expected so far, and each case waits for exactly one
        // more.
        ASSERT_TRUE(framesUntil("#responses == " + std::to_string(delivered)));
        const ReceivedRequest sent = server.requests().back();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.body, c.sentBody);
        EXPECT_EQ(sent.header("X-Game"), "7");
        EXPECT_EQ(sent.header("X-Count"), "2");

        // The callback value comes back; the body whole, twice; the entry goes.
        EXPECT_EQ(eval("responses[#responses].callback.tag"), c.method);
        EXPECT_EQ(eval("responses[#responses].ok"), "true");
        EXPECT_EQ(eval("responses[#responses].err"), "");
        // `and` yields the length only when the bytes are equal, so "7" shows the body is exact
        // and whole.
        EXPECT_EQ(eval("responses[#responses].body == 'bin\\0ary' and #responses[#responses].body"), "7");
        // Reading the data a second time yields the same string, so the first read does not use it
        // up.
        EXPECT_EQ(eval("responses[#responses].again == responses[#responses].body"), "true");
        EXPECT_EQ(eval("responses[#responses].head:match('^HTTP/1.1 200 OK\\n') ~= nil"), "true");
        EXPECT_EQ(eval("responses[#responses].head:find('X-Reply: yes', 1, true) ~= nil"), "true");
        // After dispatch, the registry entry for the request is gone.
        EXPECT_EQ(eval("registry[req]"), "nil");
    }
    // Both the `reported` and `handled` lists stay empty throughout this test.
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(HttpBindingsTest, RedirectsErrorStatusesAndStallsReachTheDispatcher)
{
    server.on("/old", ScriptedResponse::redirect(302, "/new"));
    server.on("/new", ScriptedResponse::text(200, "moved here"));
    server.on("/missing", ScriptedResponse::text(404, "no such page"));
    ScriptedResponse stalled = ScriptedResponse::text(200, std::string(100, 'x'));
    stalled.stallAfterBodyBytes = 10;
    server.on("/stall", stalled);

    ASSERT_EQ(run("lib2d.geHttpRequest_send(" + quoted(server.url("/old")) + ", 'old')"), "");
    ASSERT_TRUE(framesUntil("#responses == 1"));
    // The 302 is followed, and the dispatcher sees only the final body.
    EXPECT_EQ(eval("responses[1].ok and responses[1].body"), "moved here");

    // An error status is a completed exchange: its head, no body.
    ASSERT_EQ(run("lib2d.geHttpRequest_send(" + quoted(server.url("/missing")) + ", 'missing')"), "");
    ASSERT_TRUE(framesUntil("#responses == 2"));
    EXPECT_EQ(eval("responses[2].ok"), "true");
    EXPECT_EQ(eval("responses[2].body"), "nil");
    EXPECT_EQ(eval("responses[2].head:match('^[^\\n]*')"), "HTTP/1.1 404 Not Found");

    // The connect time-out limits the whole exchange.
    ASSERT_EQ(run("lib2d.geHttpClient_setTimeoutForConnect(1.9); lib2d.geHttpClient_setTimeoutForRead(7.5)"), "");
    // Timeouts are kept as whole seconds, so 1.9 reads back 1 and 7.5 reads back 7.
    EXPECT_EQ(eval("lib2d.geHttpClient_getTimeoutForConnect() .. ',' .. lib2d.geHttpClient_getTimeoutForRead()"),
              "1,7");
    // With a connect limit of 1 s against a read limit of 7 s, the stalled transfer (10 of 100
    // bytes) ends at about 1 s.
    ASSERT_EQ(run("lib2d.geHttpRequest_send(" + quoted(server.url("/stall")) + ", 'stall')"), "");
    ASSERT_TRUE(framesUntil("#responses == 3"));
    // A stall reaches the dispatcher as a failure, with error text and with neither body nor head.
    EXPECT_EQ(eval("responses[3].callback .. ':' .. tostring(responses[3].ok)"), "stall:false");
    EXPECT_EQ(eval("#responses[3].err > 0"), "true");
    EXPECT_EQ(eval("responses[3].body"), "nil");
    EXPECT_EQ(eval("responses[3].head"), "nil");
}

TEST_F(HttpBindingsTest, ArgumentChecksReportOrRaiseAndNeverStopTheHost)
{
    server.on("/plain", ScriptedResponse::text(200, "plain"));
    // Headers that are not a table are reported; the request goes without them.
    ASSERT_EQ(run("lib2d.geHttpRequest_send(" + quoted(server.url("/plain")) + ", 1, 0, nil, 'X-Game: 7')"), "");
    EXPECT_EQ(eval("reported[1].expression .. '@' .. reported[1].file .. ':' .. reported[1].line"),
              "lua_istable(L, 5)@Classes/HttpHelper:33");
    ASSERT_TRUE(framesUntil("#responses == 1"));
    // A header entry that is no text is reported and skipped.
    ASSERT_EQ(run("lib2d.geHttpRequest_send(" + quoted(server.url("/plain")) + ", 2, 0, nil, {{}, 'X-Ok: 1'})"), "");
    EXPECT_EQ(eval("reported[2].expression"), "lua_isstring(L, -1)");
    ASSERT_TRUE(framesUntil("#responses == 2"));
    // This is a copy of every request seen so far; both reached the server.
    const std::vector<ReceivedRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].hasHeader("X-Game"));
    EXPECT_EQ(sent[1].header("X-Ok"), "1");

    // Kinds other than 1 change nothing.
    ASSERT_EQ(run("lib2d.geHttpSetCallback(2, function() responses = nil end)"), "");
    ASSERT_EQ(run("lib2d.geHttpRequest_send(" + quoted(server.url("/plain")) + ", 3)"), "");
    ASSERT_TRUE(framesUntil("#responses == 3"));

    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"lib2d.geHttpRequest_send()", "bad argument #1"},
        {"lib2d.geHttpRequest_send({})", "bad argument #1"},
        {"lib2d.geHttpResponse_isSucceed(nil)", "bad argument #1"},
        {"lib2d.geHttpSetCallback('one', print)", "bad argument #1"},
        {"lib2d.geHttpClient_setTimeoutForConnect('soon')", "bad argument #1"},
        {"lib2d.geHttp_download('task')", "bad argument #1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each bad call raises a Lua error, which `run` returns as text; the host stays up for the
        // next case.
        EXPECT_NE(run(c.code).find(c.error), std::string::npos);
    }
    // A null response, or another object, is reported and answers nothing.
    EXPECT_EQ(eval("select('#', lib2d.geHttpResponse_getResponseData(pointer(nil)))"), "0");
    EXPECT_EQ(eval("reported[3].expression .. '@' .. reported[3].file"), "response@Classes/HttpHelper");
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(HttpBindingsTest, DownloadsWriteTheFileAndReportProgressThenFinish)
{
    // Byte i is (i * 31 + 7) mod 256. Since 31 is odd, every byte value occurs; byte 0 is 7 and
    // byte 1 is 38.
    std::string payload(200000, '\0');
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 31 + 7);
    }
    server.on("/file", ScriptedResponse::text(200, payload));
    server.on("/moved", ScriptedResponse::redirect(302, "/file"));
    const std::string target = dir.file("docs/update.zip");
    ASSERT_TRUE(dir.write("docs/keep", ""));

    for (const char* path : {"/file", "/moved"}) {
        SCOPED_TRACE(path);
        // The target is removed first so that each pass proves its own download created it.
        std::remove(target.c_str());
        ASSERT_EQ(run("task = newTask(" + quoted(server.url(path)) + ", " + quoted(target) +
                      "); lib2d.geHttp_download(task)"),
                  "");
        // While the download runs, the registry keeps the task under its address.
        EXPECT_EQ(eval("registry[pointer(task)] == task"), "true");
        ASSERT_TRUE(framesUntil("#task.calls == 1"));
        // There is a single finish call, and by the time it runs the task is already out of the
        // registry, which makes `anchored` false.
        EXPECT_EQ(eval("table.concat(task.calls, ' ') .. ':' .. tostring(task.anchored)"), "finish:false");
        EXPECT_EQ(eval("registry[pointer(task)]"), "nil");
        EXPECT_EQ(readFile(target), payload);
        // After success the ".part" file reads as empty.
        EXPECT_EQ(readFile(target + ".part"), "");
        // Progress arrives before the finish, with the whole size as total.
        EXPECT_EQ(eval("#task.progress > 0 and task.progress[#task.progress][1]"), "200000");
        EXPECT_EQ(eval("task.progress[#task.progress][2]"), "200000");
    }
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(HttpBindingsTest, FailedDownloadsCallOnErrorAndLeaveNoPartialFile)
{
    server.on("/missing", ScriptedResponse::text(404, "error page"));
    ScriptedResponse stalled = ScriptedResponse::text(200, std::string(1000, 'x'));
    stalled.stallAfterBodyBytes = 100;
    server.on("/stall", stalled);
    server.on("/file", ScriptedResponse::text(200, "new"));
    const std::string target = dir.file("docs/data.bin");
    // The existing target must survive every failure below.
    ASSERT_TRUE(dir.write("docs/data.bin", "old complete file"));

    struct Case {
        const char* name;
        std::string url;
        std::string fileName;
        size_t partialBytes; // seen in "<file>.part" while the transfer runs
        const char* why;     // in the log line
    };
    const Case cases[] = {
        {"an error status", server.url("/missing"), target, 0, "404"},
        {"a stalled transfer", server.url("/stall"), target, 100, "too slow"},
        {"an unwritable file", server.url("/file"), dir.file("docs/no/such/folder/data.bin"), 0,
         "No such file or directory"},
        {"no file name", server.url("/file"), "", 0, "refused \"\": an empty path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run("task = newTask(" + quoted(c.url) + ", " + quoted(c.fileName) + "); lib2d.geHttp_download(task)"),
                  "");
        if (c.partialBytes > 0) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // This polls the ".part" file for up to 5 s until the 100 bytes sent before the stall
            // are there.
            while (readFile(c.fileName + ".part").size() < c.partialBytes &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(readFile(c.fileName + ".part"), std::string(c.partialBytes, 'x'));
            // During the transfer only ".part" grows, and the old target is untouched.
            EXPECT_EQ(readFile(target), "old complete file");
        }
        ASSERT_TRUE(framesUntil("#task.calls == 1"));
        EXPECT_EQ(eval("table.concat(task.calls, ' ') .. ':' .. tostring(task.anchored)"), "error:false");
        EXPECT_EQ(eval("registry[pointer(task)]"), "nil");
        EXPECT_EQ(readFile(target), "old complete file");
        // After the error, nothing is left in ".part" either.
        EXPECT_EQ(readFile(c.fileName + ".part"), "");
        EXPECT_TRUE(log.contains("failed: "));
        EXPECT_TRUE(log.contains(c.why));
        log.clear();
    }
}

TEST_F(HttpBindingsTest, OneDownloadAtATimeAndRefusedTasksAreNotKept)
{
    ScriptedResponse slow = ScriptedResponse::text(200, "slow");
    // The 400 ms delay keeps the first download running while the second is asked for.
    slow.delayMs = 400;
    server.on("/slow", slow);
    server.on("/fast", ScriptedResponse::text(200, "fast"));
    const std::string first = dir.file("docs/first");
    const std::string second = dir.file("docs/second");

    ASSERT_EQ(run("one = newTask(" + quoted(server.url("/slow")) + ", " + quoted(first) +
                  "); lib2d.geHttp_download(one)"),
              "");
    EXPECT_TRUE(isHttpDownloadRunning());
    ASSERT_EQ(run("two = newTask(" + quoted(server.url("/fast")) + ", " + quoted(second) +
                  "); lib2d.geHttp_download(two)"),
              "");
    // The second request is refused with this log line and is not kept in the registry.
    EXPECT_TRUE(log.contains("isDownloading !!!!"));
    EXPECT_EQ(eval("registry[pointer(two)]"), "nil");
    ASSERT_TRUE(framesUntil("#one.calls == 1"));
    // Three more frames give any late call for `two` time to show up; none comes.
    frames(3);
    EXPECT_EQ(eval("table.concat(one.calls) .. ':' .. #two.calls"), "finish:0");
    EXPECT_EQ(readFile(first), "slow");
    EXPECT_EQ(readFile(second), "");
    // The refused download never reached the server.
    EXPECT_EQ(server.requestCount(), 1u);

    // A task without a file name is reported and neither kept nor started.
    ASSERT_EQ(run("bad = newTask(" + quoted(server.url("/fast")) + ", nil); lib2d.geHttp_download(bad)"), "");
    // Bad task fields are reported with the check's text, file and line, not raised, and the task
    // is neither kept nor started.
    EXPECT_EQ(eval("reported[1].expression .. '@' .. reported[1].file .. ':' .. reported[1].line"),
              "arg \"fileName\" is not a string@Classes/HttpHelper:242");
    ASSERT_EQ(run("lib2d.geHttp_download(newTask(42, 'x'))"), "");
    EXPECT_EQ(eval("reported[2].expression .. ':' .. reported[2].line"), "arg \"url\" is not a string:238");
    EXPECT_FALSE(isHttpDownloadRunning());
    EXPECT_EQ(eval("registry[pointer(bad)]"), "nil");

    // The next download starts normally.
    ASSERT_EQ(run("lib2d.geHttp_download(two)"), "");
    ASSERT_TRUE(framesUntil("#two.calls == 1"));
    EXPECT_EQ(eval("table.concat(two.calls)"), "finish");
    EXPECT_EQ(readFile(second), "fast");
}

TEST_F(HttpBindingsTest, DownloadCallsStayWithTheStateThatStartedThem)
{
    ScriptedResponse slow = ScriptedResponse::text(200, "slow");
    slow.delayMs = 300;
    server.on("/slow", slow);
    const std::string target = dir.file("docs/slow");
    ASSERT_EQ(run("one = newTask(" + quoted(server.url("/slow")) + ", " + quoted(target) +
                  "); lib2d.geHttp_download(one)"),
              "");
    lua_getglobal(state(), "one");
    // The task's table address is taken, to be reused below as a key in the new state.
    const void* address = lua_topointer(state(), -1);
    lua_pop(state(), 1);

    // A reload while the download runs. The new state (often at the old
    // state's address) has a task of its own under the old task's key, as a
    // table made at the same point of the same scripts would be.
    app->reloadLuaState();
    // A light userdata carries only the address, so no object from the old state enters the new
    // one.
    lua_pushlightuserdata(state(), const_cast<void*>(address)); // a key, no object
    lua_setglobal(state(), "oldKey");
    // `stranger` sits in the new registry under the old task's key, where a stray call from the
    // old download would find it.
    ASSERT_EQ(run("stranger = newTask('', ''); registry[oldKey] = stranger"), "");

    ASSERT_TRUE(framesUntil("true", [] { return !isHttpDownloadRunning(); }));
    frames(3);
    // The file is still written after the reload, while the new state's task gets no calls and no
    // progress, and its registry entry stays in place.
    EXPECT_EQ(readFile(target), "slow");
    EXPECT_EQ(eval("#stranger.calls .. ',' .. #stranger.progress"), "0,0");
    EXPECT_EQ(eval("registry[oldKey] == stranger"), "true");
}

} // namespace
} // namespace e2d::test
