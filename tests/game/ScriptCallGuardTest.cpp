// The one bound on calls from the host into the script, through the host's
// own ways of calling it (registry callbacks as events, contacts and HTTP
// responses use them, error reports from host code, queued onJniCall
// records, script actions, node exits, failed checks in bindings, print):
// chains of them, mixed as they come, stop at the bound with one report to
// the script; a stopping game calls the script no more, but for the onExit
// of its teardown, whose calls alone count against its time, and hold the
// game thread as the script's while they run.
#include "tests/game/ScriptHostFixture.h"

#include "engine/scene/Node.h"
#include "game/Action/geCallFunc.h"
#include "game/LuaBase/LuaCallObject.h"
#include "game/LuaBase/ScriptCallGuard.h"
#include "game/LuaBase/ScriptHold.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace e2d::test {
namespace {

const char kEventKey[] = "test_event_key";

// event(): the function under kEventKey, called as the host calls a
// widget's event, a contact or an HTTP response.
int raiseEvent(lua_State* L)
{
    LuaCallbackScope scope(L, kEventKey);
    scope.call();
    return 0;
}

// hostReport(): a failed check of host code reported to logError.
int reportFromHost(lua_State* L)
{
    reportCppErrorFromHost(L, "host check", "Classes/Test", 1);
    return 0;
}

// queued(): a record of the event queue delivered to onJniCall.
int deliverQueued(lua_State*)
{
    LuaCallObject(7).call();
    return 0;
}

// timer(): the script action `timerAction` calling its function, as the
// action manager makes it.
int fireTimer(lua_State* L)
{
    lua_getglobal(L, "timerAction");
    auto* action = static_cast<Ref*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    geCallFunc::callRegistryFunction(action);
    return 0;
}

// holder(): what holds the game thread now (ScriptHold).
int currentHolder(lua_State* L)
{
    lua_pushinteger(L, ScriptHold::current());
    return 1;
}

// What every script here records: how deep its functions nest (enter() and
// leave() around each), the refusal reports that reach logError, and how
// often each function ran.
const char* const kRecorder = R"(
P = lib2d
depth, deepest, refusals, runs = 0, 0, 0, 0
function enter() depth = depth + 1; runs = runs + 1; if depth > deepest then deepest = depth end end
function leave() depth = depth - 1 end
function reset() depth, deepest, refusals, runs = 0, 0, 0, 0 end
onReport = function() end
function logError(tag, expression, file, line)
  if expression == 'nested script calls <= 64' then refusals = refusals + 1 end
  enter() onReport() leave()
end
function setEvent(f) debug.getregistry()[eventKey] = f end
function setTimer(f) debug.getregistry()[timerAction] = f end
bad = pointer({})
plainTostring = tostring
)";

class ScriptCallGuardTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        launch("");
        lua_State* L = state();
        lua_register(L, "event", raiseEvent);
        lua_register(L, "hostReport", reportFromHost);
        lua_register(L, "queued", deliverQueued);
        lua_register(L, "timer", fireTimer);
        lua_register(L, "holder", currentHolder);
        lua_pushlightuserdata(L, const_cast<char*>(kEventKey));
        lua_setglobal(L, "eventKey");
        timerAction = geCallFunc::create();
        timerAction->retain();
        lua_pushlightuserdata(L, timerAction);
        lua_setglobal(L, "timerAction");
        ASSERT_EQ(run(kRecorder), "");
    }

    void TearDown() override
    {
        timerAction->release();
        ScriptHostTest::TearDown();
    }

    geCallFunc* timerAction = nullptr;
};

TEST_F(ScriptCallGuardTest, ChainsOfCallbacksStopAtTheBoundWithOneReport)
{
    const int bound = ScriptCallGuard::kMostNestedCalls;
    const struct Case {
        const char* name;
        const char* setup;
        const char* start;
        int runs; // of the functions that enter(), the refusal report's logError included
    } cases[] = {
        {"an event raised again by its handler", "setEvent(function() enter() event() leave() end)", "event()",
         bound + 1},
        {"an event raised twice by its handler", "setEvent(function() enter() event() event() leave() end)",
         "event()", bound + 1},
        {"a host report whose logError reports again", "onReport = hostReport", "hostReport()", bound + 1},
        {"a timer, an event, a host report and a queued call in turn",
         "setTimer(function() enter() event() leave() end)\n"
         "setEvent(function() enter() hostReport() leave() end)\n"
         "onReport = queued\n"
         "function onJniCall() enter() timer() leave() end",
         "timer()", bound + 1},
        {"a failed check in a binding inside an event",
         "setEvent(function() enter() P.geNode_removeFromParent(bad) leave() end)\n"
         "onReport = event",
         "event()", bound + 1},
    };
    lua_State* L = state();
    const int height = lua_gettop(L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run("reset()\n" + std::string(c.setup)), "");
        // Twice: a chain that has unwound leaves nothing behind for the next.
        for (int chain = 1; chain <= 2; ++chain) {
            ASSERT_EQ(run(c.start), "");
            EXPECT_EQ(eval("refusals"), std::to_string(chain));
            // The report is the one call past the bound; nothing it raises is made.
            EXPECT_EQ(eval("deepest"), std::to_string(bound + 1));
            EXPECT_EQ(eval("runs"), std::to_string(chain * c.runs));
            EXPECT_EQ(eval("depth"), "0");
            EXPECT_EQ(ScriptCallGuard::depth(), 0);
            EXPECT_EQ(lua_gettop(L), height);
        }
        EXPECT_EQ(eval("#handled"), "0");
        ASSERT_EQ(run("setEvent(nil) setTimer(nil) onReport = function() end onJniCall = nil"), "");
    }
    EXPECT_TRUE(log.contains("a call into the script nested 65 deep is refused"));
}

TEST_F(ScriptCallGuardTest, ChainsBelowTheBoundAreMadeInFull)
{
    // Sixty events one in the next, with a host report at the deepest: all
    // made, in order, nothing refused.
    ASSERT_EQ(run(R"(
      order = {}
      setEvent(function(n)
        enter()
        order[#order + 1] = depth
        if depth < 60 then event() else hostReport() end
        leave()
      end)
    )"),
              "");
    ASSERT_EQ(run("event()"), "");
    EXPECT_EQ(eval("#order .. ',' .. order[1] .. ',' .. order[60] .. ',' .. deepest"), "60,1,60,61");
    EXPECT_EQ(eval("refusals"), "0");
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(ScriptCallGuardTest, CallsBindingsMakeForTheScriptStopPastTheirBoundWithAnError)
{
    const int bound = ScriptCallGuard::kMostNestedBindingCalls;
    const struct Case {
        const char* name;
        const char* setup;
        const char* start;
    } cases[] = {
        {"print's tostring printing again",
         "tostring = function(v) enter() print(v) leave() return plainTostring(v) end",
         "print(1)"},
        {"a failed check whose logError fails it again", "onReport = function() P.geNode_removeFromParent(bad) end",
         "P.geNode_removeFromParent(bad)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run("reset()\n" + std::string(c.setup)), "");
        // tostring is put back before the error goes on: the test reads
        // results through it.
        const std::string error = run("local ok, failure = pcall(function() " + std::string(c.start) +
                                      " end)\ntostring = plainTostring\nif not ok then error(failure, 0) end");
        EXPECT_NE(error.find("nested script calls <= 80"), std::string::npos) << error;
        EXPECT_EQ(eval("runs"), std::to_string(bound));
        // The error unwound through every level, which counted itself out.
        EXPECT_EQ(ScriptCallGuard::depth(), 0);
        ASSERT_EQ(run("tostring = plainTostring onReport = function() end"), "");
    }
}

TEST_F(ScriptCallGuardTest, AStoppingGameCallsTheScriptNoMoreButForTheTeardownsNodeExits)
{
    ASSERT_EQ(run(R"(
      setEvent(function() enter() leave() end)
      setTimer(function() enter() leave() end)
      function onJniCall() enter() leave() end
      exits = 0
    )"),
              "");
    Node* node = Node::create();
    node->retain();
    setGlobalObject("node", node);
    ASSERT_EQ(run("P.initLuaID(node) debug.getregistry()[node] = { onExit = function() exits = exits + 1 event() end }"),
              "");

    ScriptCallGuard::stopScripts();
    ASSERT_EQ(run("event() hostReport() queued() timer()"), "");
    EXPECT_EQ(eval("runs"), "0");
    EXPECT_TRUE(log.contains("the game is stopping: calls into the script are no longer made"));
    // The script's own work goes on where it runs (print), but a failed
    // check goes to the game log, not to its logError.
    ASSERT_EQ(run("print('still printing') P.geNode_removeFromParent(bad)"), "");
    EXPECT_EQ(eval("runs"), "0");
    EXPECT_TRUE(log.contains("cpp error after the stop"));
    // A node leaving the stage calls its onExit; the event it raises is not
    // made, and its error goes to the game log.
    ASSERT_NE(s_refListener, nullptr);
    s_refListener->onNodeExit(node);
    EXPECT_EQ(eval("exits .. ',' .. runs"), "1,0");
    ASSERT_EQ(run("debug.getregistry()[node].onExit = function() exits = exits + 1 error('late') end"), "");
    s_refListener->onNodeExit(node);
    EXPECT_EQ(eval("exits .. ',' .. runs"), "2,0");
    EXPECT_TRUE(log.contains("lua error after the stop"));

    ScriptCallGuard::clearStop();
    ASSERT_EQ(run("event() hostReport() queued() timer()"), "");
    EXPECT_EQ(eval("runs"), "4");
    node->release();
}

TEST_F(ScriptCallGuardTest, TheTeardownsNodeExitsEndAtTheirBound)
{
    Node* node = Node::create();
    node->retain();
    setGlobalObject("node", node);
    ASSERT_EQ(run("exits = 0 held = {} P.initLuaID(node) "
                  "debug.getregistry()[node] = { onExit = function() exits = exits + 1 held[exits] = holder() end }"),
              "");
    ScriptCallGuard::stopScripts();
    // The host's own time between the calls (a busy machine's slow steps)
    // takes none of theirs: past it, they run. While one runs, the script
    // holds the game thread; after it, the host again.
    s_refListener->onNodeExit(node);
    std::this_thread::sleep_for(std::chrono::duration<double>(ScriptCallGuard::kExitCallSeconds * 1.2));
    s_refListener->onNodeExit(node);
    EXPECT_EQ(eval("exits .. ': ' .. held[1] .. ', ' .. held[2]"), "2: 1, 1");
    EXPECT_EQ(ScriptHold::current(), ScriptHold::kHost);
    EXPECT_FALSE(ScriptCallGuard::teardownOver());
    ASSERT_EQ(ScriptHold::kOnExit, 1);
    // One call more than the bound: the calls end there (or at the time
    // bound, on a slow machine), with one line.
    for (long i = 0; i <= ScriptCallGuard::kMostTeardownExits; ++i) {
        s_refListener->onNodeExit(node);
    }
    const long exits = std::stol(eval("exits"));
    EXPECT_GE(exits, 1);
    EXPECT_LE(exits, ScriptCallGuard::kMostTeardownExits);
    EXPECT_TRUE(ScriptCallGuard::teardownOver());
    EXPECT_TRUE(log.contains("the teardown's onExit calls end here"));
    ScriptCallGuard::clearStop();

    // An onExit that loops is broken off once the time is up.
    ASSERT_EQ(run("exits = 0 debug.getregistry()[node].onExit = function() exits = exits + 1 while true do end end"), "");
    ScriptCallGuard::stopScripts();
    s_refListener->onNodeExit(node);
    EXPECT_EQ(eval("exits"), "1");
    EXPECT_TRUE(ScriptCallGuard::teardownOver());
    EXPECT_TRUE(log.contains("lua error after the stop"));
    ScriptCallGuard::clearStop();
    EXPECT_EQ(run("for i = 1, 100000 do end"), "");
    node->release();
}

} // namespace
} // namespace e2d::test
