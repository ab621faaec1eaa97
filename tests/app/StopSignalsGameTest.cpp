// A stop signal breaks off script loops that LuaJIT has compiled, through the
// game executable: the loop takes the error "the game is stopping" a second
// after SIGTERM, the game tears down as after its last frame (the stage's
// nodes leave it and their onExit runs) and exits with status 0. Once the
// script is broken off, or the frame clock has stopped for a signal that
// came while the script was idle, no event reaches it any more (a video
// event raised after the stop would start a loop again), but the onExit of
// the nodes and the scene leaving the stage; and a script waiting for a
// page's answer is not held past the stop. A script that keeps the signals
// from its own process through ffi is still ended by them, by the stop guard
// the game runs under.

#include "tests/app/GameRun.h"
#include "tests/app/OwnHomes.h"
#include "tests/support/ColourClips.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>

namespace e2d {
namespace {

using test::readText;

TEST(StopSignalsGameTest, CompiledLoopsAreBrokenOffAndTheGameTearsDown)
{
    // A node on the stage whose onExit reports the teardown, then the loop
    // in update, where the JIT compiler compiles it within a few hundred
    // turns.
    const std::string stage = R"(
local P = lib2d
local scene = P.geScene_create()
local keeper = P.geNode_create()
P.initLuaID(keeper)
debug.getregistry()[keeper] = { onEnter = function() end, onExit = function() print('torn down') end }
P.geNode_addChild(scene, keeper)
P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
g_application = {}
function g_application:update(dt)
  print('looping') io.stdout:flush()
)";
    const struct {
        const char* name;
        const char* loop;
    } cases[] = {
        {"an empty loop", "while true do end"},
        {"nested loops over several lines",
         "local t = {}\n"
         "while true do\n"
         "  for i = 1, 100 do\n"
         "    t[i] = (t[i] or 0) + i\n"
         "  end\n"
         "end"},
        {"a loop calling a function", "local function grow(x)\n  return x * 1.5 + 1\nend\nlocal x = 0 while true do x = grow(x) % 1000 end"},
        {"a loop in a coroutine", "coroutine.wrap(function() local n = 0 while true do n = n + 1 end end)()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ASSERT_TRUE(dir.write("root/Main.lua", stage + c.loop + "\nend\n"));
        // Signalled once the script loops; the outer timeout only keeps a
        // failure from hanging the test (its SIGKILL would show as 137, the
        // signal's end as 143).
        const std::string log = dir.file("loop.txt");
        EXPECT_EQ(test::signalWhenSeen(test::gameBinary() + " --root '" + dir.file("root") + "' --data '" +
                                           dir.file("data") + "' --caches '" + dir.file("caches") + "' --headless",
                                       log, "looping", "sleep 0.3; kill -TERM $pid"),
                  0)
            << readText(log);
        const std::string output = readText(log);
        EXPECT_NE(output.find("the game is stopping"), std::string::npos) << output;
        EXPECT_NE(output.find("torn down"), std::string::npos) << output;
    }
}

TEST(StopSignalsGameTest, NoEventReachesTheScriptAfterTheStop)
{
    ASSERT_TRUE(test::s_nullAudioOutput);
    ASSERT_TRUE(test::s_ownHomes);
    // An HTTP reply that never comes: its head, then none of its body until
    // the game goes.
    test::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    test::ScriptedResponse held;
    held.body = std::string(64, 'x');
    held.stallAfterBodyBytes = 0;
    server.on("/held", held);
    // A script scene with a node on it, whose onExit report the teardown,
    // and everything that calls the script on its own: the scene's update
    // and a call after a delay (timers), a video player (whose every event
    // the script would answer with an endless loop once `armed`), an HTTP
    // reply held back, the SDK's answer to a request made every frame, taps
    // (one far ahead), a ball landing on the ground (contacts), and, with
    // `withPage`, a page that calls the game every 50 ms.
    const std::string stage = "HELD_URL = '" + server.url("/held") + "'\n" + R"(
local P = lib2d
local T = require('phPhysicsTypes')
function say(text) print(text) io.stdout:flush() end
heardKinds = {}
function heard(what)
  heardKinds[what:match('%a+')] = true
  say('heard ' .. what)
end
function _TRACKBACK_(message)
  say('lua error: ' .. tostring(message))
  if onStop and tostring(message):find('the game is stopping') then onStop() end
  return message
end
local scene = P.geScene_create()
P.initLuaID(scene)
debug.getregistry()[scene] = { onEnter = function() end, onExit = function() say('scene torn down') end,
  update = function() heard('timer') end }
P.geScene_scheduleUpdate(scene)
local keeper = P.geNode_create()
P.initLuaID(keeper)
debug.getregistry()[keeper] = { onEnter = function() end, onExit = function() say('torn down') end }
P.geNode_addChild(scene, keeper)
P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
P.geNode_runAction(keeper, P.geSequence_create(P.geDelayTime_create(30),
  P.geCallFunc_create(function() heard('delayed call') end)))
player = P.geVideoPlayer_create('clip.mp4')
P.geNode_setContentSize(player, 16, 16)
P.geNode_addChild(scene, player)
P.geVideoPlayer_addEventListener(player)
P.geui_setCallback('VideoPlayer', function(p, code)
  heard('video ' .. code)
  if armed then
    say('looping')
    while true do end
  end
end)
P.geHttpSetCallback(1, function() heard('http') end)
P.geHttpRequest_send(HELD_URL, 'held')
function onJniCall(id) heard('sdk ' .. id) end
local listener = P.geTouchListener_create()
P.geNode_addListener(keeper, listener)
P.geTouchListener_setCallback('OnBegan', function() heard('touch') return true end)
local world = P.phPhysics_create(0, -10)
P.phPhysicsSetCallback('BeginContact', function() heard('contact') end)
P.phPhysicsSetCallback('EndContact', function() heard('contact ended') end)
local ground = P.phPhysics_createBody(world, T.bodyDef{ position = { 320, 20 } })
P.phBody_addBoxShape(ground, T.fixtureDef{}, 640, 40, 0.5, 0.5, 0, 0)
local ball = P.phPhysics_createBody(world, T.bodyDef{ type = T.dynamicBody, position = { 320, 57 } })
P.phBody_addCircleShape(ball, T.fixtureDef{ density = 1 }, 16, 0, 0)
pageCalls = 0
if withPage then
  page = P.geWebView_create(64, 64)
  P.geWebView_addEventListener(page)
  P.geWebView_setJavascriptInterfaceScheme(page, 'game')
  P.geNode_addChild(scene, page)
  P.geui_setCallback('WebView', function(v, code)
    heard('page ' .. code)
    if code == 2 then pageCalls = pageCalls + 1 end
  end)
  P.geWebView_loadHTMLString(page, '<script>setInterval(function() { location.href = "game:call" }, 50)</script>')
end
-- Whether every kind of event has come once (the video's too, unless `noVideo`).
function allHeard(noVideo)
  return heardKinds.timer and heardKinds.sdk and heardKinds.touch and heardKinds.contact
    and (noVideo or heardKinds.video) and (not withPage or pageCalls >= 3)
end
frames = 0
function everyFrame()
  frames = frames + 1
  say('frame ' .. frames)
  P.phPhysics_step(world, 1 / 60, 8, 3)
  P.sdk_sendConfigParamsRequest()
end
g_application = {}
)";
    const struct {
        const char* name;
        bool withPage;
        const char* script;
        const char* signalOn; // the line after which the game is signalled
        const char* shown;    // what the script printed after the stop, before an event
        bool idle;            // no frame may run after `signalOn`
    } cases[] = {
        {"the script raises an event after its handler's loop is broken off", false, R"(
armed = true
function g_application:update(dt)
  everyFrame()
  if started or not allHeard(true) then return end
  started = true
  P.geVideoPlayer_play(player)
  print('after the stop') io.stdout:flush()
  P.geVideoPlayer_stop(player)
end
)",
         "looping", "after the stop", false},
        {"the error handler of the broken-off update raises an event", false, R"(
P.geVideoPlayer_play(player)
function onStop()
  print('stopping the player') io.stdout:flush()
  P.geVideoPlayer_stop(player)
end
function g_application:update(dt)
  everyFrame()
  if not allHeard() then return end
  armed = true
  print('looping') io.stdout:flush()
  while true do end
end
)",
         "looping", "stopping the player", false},
        // Frames five seconds apart: the signal comes between two.
        {"the script is idle between frames", true, R"(
P.geVideoPlayer_play(player)
function g_application:update(dt)
  everyFrame()
  if not ready and allHeard() then
    ready = true
    P.geDirector_setAnimationInterval(P.geDirector_getInstance(), 5)
    say('ready')
  end
end
)",
         "ready", "ready", true},
        {"the update waits for a page's script that never answers", true, R"(
P.geVideoPlayer_play(player)
function g_application:update(dt)
  everyFrame()
  if not asked and allHeard() then
    asked = true
    print('looping') io.stdout:flush()
    P.geWebView_evaluateJS(page, 'while (true) {}')
    say('answered')
  end
end
)",
         "looping", "looping", false},
    };
    const std::string stopLine = "game: stopped by a signal: the script hears nothing more but the teardown's onExit";
    size_t runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ASSERT_TRUE(dir.write("root/Main.lua", std::string("withPage = ") + (c.withPage ? "true" : "false") + "\n" +
                                                   stage + c.script));
        test::ColourClip clip;
        clip.colours.assign(8, test::Rgba{255, 0, 0, 255});
        ASSERT_TRUE(test::writeColourClip(dir.file("root/clip.mp4"), clip));
        // As above: signalled once the script loops (or is idle); a game
        // that loops again after the stop, or waits on, ends by the signal
        // (143). A page's engine may take long to start on a busy machine:
        // the hang guard is three minutes.
        const std::string log = dir.file("loop.txt");
        // The game reaches the test's server at the port it is told.
        EXPECT_EQ(test::signalWhenSeen("env -u DISPLAY no_proxy='*' " + test::gameBinary() + " --root '" +
                                           dir.file("root") + "' --data '" + dir.file("data") + "' --caches '" +
                                           dir.file("caches") + "' --headless --tap 1:10,10 --tap 100000:10,10" +
                                           " --reach-loopback " + std::to_string(server.port()),
                                       log, c.signalOn, "sleep 0.3; kill -TERM $pid", "sh", 180),
                  0)
            << readText(log);
        const std::string output = readText(log);
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_LE(test::occurrences(output, "looping"), 1u) << output;
        // The stop: the script broken off, or else the frame clock stopped.
        const size_t stop = std::min(output.find("the game is stopping"), output.find(stopLine));
        ASSERT_NE(stop, std::string::npos) << output;
        const std::string after = output.substr(stop);
        EXPECT_EQ(after.find("heard "), std::string::npos) << output;
        EXPECT_NE(after.find("\ntorn down"), std::string::npos) << output;
        EXPECT_NE(after.find("\nscene torn down"), std::string::npos) << output;
        if (c.idle) {
            EXPECT_EQ(output.find("frame ", output.find(c.signalOn)), std::string::npos) << output;
        }
        // Each kind was heard before the stop (the script waited for them),
        // so each could have been after it.
        for (const char* kind : {"heard timer", "heard video", "heard sdk", "heard touch", "heard contact"}) {
            EXPECT_NE(output.substr(0, stop).find(kind), std::string::npos) << kind << "\n" << output;
        }
        if (c.withPage) {
            EXPECT_NE(output.substr(0, stop).find("heard page 2"), std::string::npos) << output;
        }
        // The HTTP request was made, and its reply was pending all along.
        EXPECT_EQ(server.requestCount(), ++runs);
        EXPECT_EQ(output.find("heard http"), std::string::npos) << output;
    }
}

// Scripts that ignore the stop signals and the alarm, block them, or take
// the interruption and stop the alarm each time, all through ffi, and loop:
// the signal still ends the game (by the signal: the stop was not honoured),
// as does a second signal at once. The shell signals the process it
// started, the guard.
TEST(StopSignalsGameTest, AScriptThatKeepsTheSignalsAwayIsStillEnded)
{
    const std::string declarations = R"(
local ffi = require('ffi')
ffi.cdef[[
typedef void (*probe_handler)(int);
probe_handler signal(int, probe_handler);
typedef struct { unsigned long bits[16]; } probe_sigset;
int sigemptyset(probe_sigset*);
int sigaddset(probe_sigset*, int);
int pthread_sigmask(int, const probe_sigset*, probe_sigset*);
unsigned alarm(unsigned);
]]
local SIGINT, SIGALRM, SIGTERM = 2, 14, 15
)";
    const std::string looping = "print('looping') io.stdout:flush()\n";
    const std::string blocking = "local set = ffi.new('probe_sigset')\nffi.C.sigemptyset(set)\n"
                                 "for _, s in ipairs({SIGINT, SIGALRM, SIGTERM}) do ffi.C.sigaddset(set, s) end\n"
                                 "ffi.C.pthread_sigmask(0, set, nil)\n";
    const std::string ignoring =
        "for _, s in ipairs({SIGINT, SIGALRM, SIGTERM}) do ffi.C.signal(s, ffi.cast('probe_handler', 1)) end\n";
    const struct {
        const char* name;
        std::string keep; // what the script does before it loops
        std::string loop;
        const char* signals; // sent one after the other
        int status;          // as a shell's wait sees it
    } cases[] = {
        {"ignored", ignoring, "while true do end\n", "TERM", 128 + SIGTERM},
        {"blocked", blocking, "while true do end\n", "INT", 128 + SIGINT},
        {"the interruption taken and the alarm stopped", "",
         "while true do pcall(function() while true do end end) ffi.C.alarm(0) end\n", "TERM", 128 + SIGTERM},
        {"blocked, and a second signal", blocking, "while true do end\n", "TERM INT", 128 + SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ASSERT_TRUE(dir.write("root/Main.lua", "jit.off()\n" + declarations + c.keep + looping + c.loop));
        // Signalled once the script loops; the outer timeout only keeps a
        // failure from hanging the test (its SIGKILL would show as 137).
        const std::string log = dir.file("loop.txt");
        EXPECT_EQ(test::signalWhenSeen(test::gameBinary() + " --root '" + dir.file("root") + "' --data '" +
                                           dir.file("data") + "' --caches '" + dir.file("caches") + "' --headless",
                                       log, "looping",
                                       std::string("for s in ") + c.signals + "; do kill -$s $pid; sleep 0.5; done"),
                  c.status)
            << readText(log);
        EXPECT_NE(readText(log).find("looping"), std::string::npos) << readText(log);
    }
}

} // namespace
} // namespace e2d
