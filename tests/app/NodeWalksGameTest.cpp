// A script's onEnter and onExit may change the tree they are called from,
// through the game executable: removing their own node, its parent or
// siblings, emptying the parent or the scene, adding nodes, taking a node
// away and adding it back while its parent enters (it enters again). In
// ordinary frames, in the teardown after the last frame of --frames and in the
// teardown after a stop signal, the game ends with status 0 and each node
// gets one onExit for each time it entered. The teardown itself is one
// bounded pass: director calls from its onExit are refused (replace, pop,
// exit, reload, and frames pumped by hand), a chain of onExit calls that adds
// nodes without end and an onExit that loops end within the stop's bound
// (also after the script's own exit), and whatever else an onExit or a finalizer does, the process ends within
// the teardown's time.
// (The games run without their view of the machine, which the tree does not
// concern, so that a loaded machine's slow view does not take the stop's
// time.)

#include "tests/app/GameRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d {
namespace {

using test::readText;

// scene > p > (a > a1, b, c), each bound: onEnter and onExit print
// "enter <name>" and "exit <name>", and the one named ACTOR runs CHANGE once
// from the handler named WHEN. p goes on the stage in the first frame; in
// the mode "frames" it is taken off again in the third; "ready" is printed
// in the third.
const char kTree[] = R"(
P = lib2d
local D = P.geDirector_getInstance()
scene = P.geScene_create()
nodes = {}
local done = false
local function say(text) print(text) io.stdout:flush() end
function make(name, parent)
  local n = P.geNode_create()
  P.initLuaID(n)
  nodes[name] = n
  local function handler(what)
    return function()
      say(what .. ' ' .. name)
      if not done and WHEN == what and ACTOR == name then done = true CHANGE(n) end
    end
  end
  debug.getregistry()[n] = { onEnter = handler('enter'), onExit = handler('exit') }
  if parent then P.geNode_addChild(parent, n) end
  return n
end
make('p') make('a', nodes.p) make('a1', nodes.a) make('b', nodes.p) make('c', nodes.p)
P.geDirector_runWithScene(D, scene)
local frame = 0
g_application = {}
function g_application:update(dt)
  frame = frame + 1
  if frame == 1 then P.geNode_addChild(scene, nodes.p) end
  if frame == 3 then
    if MODE == 'frames' then P.geNode_removeFromParent(nodes.p) end
    say('ready')
  end
end
)";

struct Change {
    const char* name;
    const char* actor;
    const char* when;
    const char* change;            // Lua: function(n) ... end
    const char* reentered = nullptr; // a node taken away and added back while p enters: it enters twice
};

const Change kChanges[] = {
    {"onExit removes its own node", "a", "exit", "function(n) P.geNode_removeFromParent(n) end"},
    {"onExit removes its parent", "a", "exit", "function(n) P.geNode_removeFromParent(nodes.p) end"},
    {"onExit empties its parent", "a", "exit", "function(n) P.geNode_removeAllChildren(nodes.p) end"},
    {"onExit empties the scene", "a", "exit", "function(n) P.geNode_removeAllChildren(scene) end"},
    {"onExit removes a later sibling", "a", "exit", "function(n) P.geNode_removeFromParent(nodes.b) end"},
    {"onExit removes an earlier sibling", "b", "exit", "function(n) P.geNode_removeFromParent(nodes.a) end"},
    {"onExit of a grandchild removes its grandparent", "a1", "exit",
     "function(n) P.geNode_removeFromParent(nodes.p) end"},
    {"onExit adds a sibling", "a", "exit", "function(n) make('n', nodes.p) end"},
    {"onExit adds a child", "a", "exit", "function(n) make('n', n) end"},
    {"onEnter removes its own node", "a", "enter", "function(n) P.geNode_removeFromParent(n) end"},
    {"onEnter removes its parent", "a", "enter", "function(n) P.geNode_removeFromParent(nodes.p) end"},
    {"onEnter empties its parent", "a", "enter", "function(n) P.geNode_removeAllChildren(nodes.p) end"},
    {"onEnter removes a later sibling", "a", "enter", "function(n) P.geNode_removeFromParent(nodes.b) end"},
    {"onEnter removes an earlier sibling", "b", "enter", "function(n) P.geNode_removeFromParent(nodes.a) end"},
    {"onEnter adds a sibling", "a", "enter", "function(n) make('n', nodes.p) end"},
    {"onEnter empties the scene", "a1", "enter", "function(n) P.geNode_removeAllChildren(scene) end"},
    {"onEnter takes its own node away and adds it back", "a", "enter",
     "function(n) P.geNode_retain(n) P.geNode_removeFromParent(n) P.geNode_addChild(nodes.p, n) P.geNode_release(n) end",
     "a"},
    {"onEnter takes an entered sibling away and adds it back", "b", "enter",
     "function(n) P.geNode_retain(nodes.a) P.geNode_removeFromParent(nodes.a) P.geNode_addChild(nodes.p, nodes.a) "
     "P.geNode_release(nodes.a) end",
     "a"},
};

// Runs the tree with `change` in `mode` ("frames": p taken off in the third
// of six frames; "last": the teardown after the third and last frame;
// "signal": the teardown after SIGTERM once the third frame has run);
// answers the exit status and the output.
int playTree(const Change& change, const std::string& mode, std::string* output)
{
    test::TempDir dir;
    const std::string script = std::string("MODE, ACTOR, WHEN = '") + mode + "', '" + change.actor + "', '" +
                               change.when + "'\nCHANGE = " + change.change + "\n" + kTree;
    if (!dir.write("root/Main.lua", script)) {
        return -2;
    }
    const std::string game = test::gameBinary() + " --root '" + dir.file("root") + "' --data '" + dir.file("data") +
                             "' --caches '" + dir.file("caches") + "' --headless --no-sandbox";
    const std::string log = dir.file("log.txt");
    int status = 0;
    if (mode == "signal") {
        status = test::signalWhenSeen(game, log, "ready", "kill -TERM $pid");
    } else {
        status = test::runCommand("ulimit -c 0; " + game + " --frames " + (mode == "frames" ? "6" : "3") + " > '" +
                                  log + "' 2>&1 < /dev/null");
    }
    *output = readText(log);
    return status;
}

void expectOneExitPerStay(const std::string& mode)
{
    for (const Change& change : kChanges) {
        SCOPED_TRACE(std::string(change.name) + ", " + mode);
        std::string output;
        EXPECT_EQ(playTree(change, mode, &output), 0) << output;
        for (const char* name : {"p", "a", "a1", "b", "c", "n"}) {
            const size_t enters = test::occurrences(output, std::string("enter ") + name + "\n");
            const size_t exits = test::occurrences(output, std::string("exit ") + name + "\n");
            if (mode != "frames" && std::string(name) == "n") {
                // Added in the teardown: its onEnter is not made, its onExit once.
                EXPECT_LE(exits, 1u) << output;
            } else {
                EXPECT_EQ(exits, enters) << name << "\n" << output;
            }
        }
        if (change.reentered) {
            EXPECT_EQ(test::occurrences(output, std::string("enter ") + change.reentered + "\n"), 2u) << output;
        }
        EXPECT_EQ(output.find("lua error after the stop"), std::string::npos) << output;
        EXPECT_EQ(output.find("the stack of the main thread overflowed"), std::string::npos) << output;
    }
}

TEST(NodeWalksGameTest, TreeChangesInOrdinaryFrames)
{
    expectOneExitPerStay("frames");
}

TEST(NodeWalksGameTest, TreeChangesInTheTeardownAfterTheLastFrame)
{
    expectOneExitPerStay("last");
}

TEST(NodeWalksGameTest, TreeChangesInTheTeardownAfterASignal)
{
    expectOneExitPerStay("signal");
}

// A bound node on the stage whose onExit runs TEARDOWN (once, or each time
// when it adds nodes that have the same onExit); "ready" once the stage runs.
const char kTeardown[] = R"(
P = lib2d
D = P.geDirector_getInstance()
local function say(text) print(text) io.stdout:flush() end
count = 0
function bound(name)
  local n = P.geNode_create()
  P.initLuaID(n)
  debug.getregistry()[n] = {
    onEnter = function() end,
    onExit = function() count = count + 1 say('exit ' .. name) TEARDOWN(n) end,
  }
  return n
end
scene = P.geScene_create()
second = P.geScene_create()
P.geNode_addChild(scene, bound('keeper'))
P.geDirector_runWithScene(D, scene)
local frame = 0
g_application = {}
function g_application:update(dt)
  frame = frame + 1
  if frame == 2 then
    say('ready')
    if EXIT then P.geDirector_exit(D) end
  end
end
)";

TEST(NodeWalksGameTest, TheTeardownIsOneBoundedPass)
{
    const struct {
        const char* name;
        const char* teardown;
        bool bounded; // ends at the bound, with its line
    } cases[] = {
        {"replace and pump frames",
         "function(n) P.geDirector_replaceScene(D, second) for i = 1, 3 do P.geDirector_mainLoop(D) end end", false},
        {"pop and pump frames", "function(n) P.geDirector_popScene(D) for i = 1, 3 do P.geDirector_mainLoop(D) end end",
         false},
        {"exit and pump frames",
         "function(n) P.geDirector_exit(D) P.geApplication_exit(P.geApplication_getInstance()) "
         "for i = 1, 3 do P.geDirector_mainLoop(D) end end",
         false},
        {"reload and pump frames",
         "function(n) P.geApplication_reload(P.geApplication_getInstance(), 'again') "
         "for i = 1, 3 do P.geDirector_mainLoop(D) end end",
         false},
        {"adding nodes with the same onExit",
         "function(n) P.geNode_addChild(n, bound('child')) P.geNode_addChild(n, bound('child')) "
         "P.geNode_addChild(scene, bound('sibling')) end",
         true},
        {"a looping onExit", "function(n) while true do end end", true},
    };
    for (const auto& c : cases) {
        // "exit": the script's own exit (the director ended), for the bounds
        // the count hook keeps.
        for (const char* mode : {"last", "signal", "exit"}) {
            if (std::string(mode) == "exit" && !c.bounded) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + ", " + mode);
            test::TempDir dir;
            ASSERT_TRUE(dir.write("root/Main.lua", std::string("EXIT = ") + (std::string(mode) == "exit" ? "true" : "false") +
                                                       "\nTEARDOWN = " + c.teardown + "\n" + kTeardown));
            const std::string game = test::gameBinary() + " --root '" + dir.file("root") + "' --data '" +
                                     dir.file("data") + "' --caches '" + dir.file("caches") + "' --headless --no-sandbox";
            const std::string log = dir.file("log.txt");
            const int status = std::string(mode) == "signal"
                                   ? test::signalWhenSeen(game, log, "ready", "kill -TERM $pid")
                                   : test::runCommand("ulimit -c 0; timeout -s KILL 60 " + game + " --frames 3 > '" +
                                                      log + "' 2>&1 < /dev/null");
            const std::string output = readText(log);
            EXPECT_EQ(status, 0) << output;
            EXPECT_EQ(test::occurrences(output, "exit keeper\n"), 1u) << output;
            EXPECT_EQ(output.find("onReload"), std::string::npos) << output;
            if (!c.bounded) {
                // (A bounded chain may be broken off where the time ends.)
                EXPECT_EQ(output.find("lua error after the stop"), std::string::npos) << output;
            } else {
                EXPECT_NE(output.find("the teardown's onExit calls end here"), std::string::npos) << output;
            }
        }
    }
}

// onExit calls and a finalizer that keep the teardown past its bound in ways
// the count hook does not reach: whatever ended the game, the process ends
// within the teardown's time with one line, with the status 1 after the last
// frame and by the signal (143) after SIGTERM. (The program one of them runs
// ends once the game has: the test leaves the file it waits for, and it ends
// too once the test's folder is gone, should it miss the file.)
TEST(NodeWalksGameTest, TheTeardownEndsWithinItsTimeWhateverTheScriptDoes)
{
    const struct {
        const char* name;
        const char* teardown;
    } cases[] = {
        {"the hook turned off", "function(n) debug.sethook() while true do end end"},
        {"the JIT turned on again", "function(n) jit.on() local i = 0 while true do i = i + 1 end end"},
        {"the stop caught in a loop", "function(n) while true do pcall(function() while true do end end) end end"},
        {"a pattern that backtracks", "function(n) string.find(string.rep('a', 200), string.rep('a*', 20) .. 'b') end"},
        {"a program that runs on",
         "function(n) local done = os.getenv('E2D_TEST_DONE') "
         "os.execute(\"while [ ! -e '\" .. done .. \"' ] && [ -d '\" .. done:match('^(.*)/') .. \"' ]; "
         "do sleep 0.1; done\") end"},
        {"a finalizer that loops at the final close",
         "function(n) KEPT = newproxy(true) getmetatable(KEPT).__gc = function() while true do end end end"},
    };
    const std::string line = "game: the teardown ran past its 2 s";
    for (const auto& c : cases) {
        for (const char* mode : {"last", "signal"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode);
            test::TempDir dir;
            ASSERT_TRUE(dir.write("root/Main.lua", std::string("TEARDOWN = ") + c.teardown + "\n" + kTeardown));
            const std::string game = "env E2D_TEST_DONE='" + dir.file("done") + "' " + test::gameBinary() + " --root '" +
                                     dir.file("root") + "' --data '" + dir.file("data") + "' --caches '" +
                                     dir.file("caches") + "' --headless --no-sandbox";
            const std::string log = dir.file("log.txt");
            const bool signal = std::string(mode) == "signal";
            const int status = signal ? test::signalWhenSeen(game, log, "ready", "kill -TERM $pid")
                                      : test::runCommand("ulimit -c 0; " + game + " --frames 3 > '" + log +
                                                         "' 2>&1 < /dev/null");
            ASSERT_TRUE(dir.write("done", ""));
            const std::string output = readText(log);
            EXPECT_EQ(status, signal ? 128 + 15 : 1) << output;
            EXPECT_EQ(test::occurrences(output, "exit keeper\n"), 1u) << output;
            EXPECT_EQ(test::occurrences(output, line), 1u) << output;
        }
    }
}

} // namespace
} // namespace e2d
