// A stop signal breaks off script loops that LuaJIT has compiled, through the
// game executable: the loop takes the error "the game is stopping" a second
// after SIGTERM, the game tears down as after its last frame (the stage's
// nodes leave it and their onExit runs) and exits with status 0. Once the
// script is broken off, no event reaches it any more: a video event raised
// after the stop would start a loop again. A script that keeps the signals
// from its own process through ffi is still ended by them, by the stop guard
// the game runs under.

#include "tests/app/GameRun.h"
#include "tests/app/OwnCacheHome.h"
#include "tests/support/ColourClips.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(test::s_ownCacheHome);
    // A player whose every event the script would answer with an endless
    // loop once `armed`, and a node whose onExit reports the teardown.
    const std::string stage = R"(
local P = lib2d
function _TRACKBACK_(message)
  print('lua error: ' .. tostring(message)) io.stdout:flush()
  if onStop and tostring(message):find('the game is stopping') then onStop() end
  return message
end
local scene = P.geScene_create()
local keeper = P.geNode_create()
P.initLuaID(keeper)
debug.getregistry()[keeper] = { onEnter = function() end, onExit = function() print('torn down') end }
P.geNode_addChild(scene, keeper)
P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
player = P.geVideoPlayer_create('clip.mp4')
P.geNode_setContentSize(player, 16, 16)
P.geNode_addChild(scene, player)
P.geVideoPlayer_addEventListener(player)
P.geui_setCallback('VideoPlayer', function(p, code)
  print('video event ' .. code) io.stdout:flush()
  if armed then
    print('looping') io.stdout:flush()
    while true do end
  end
end)
g_application = {}
)";
    const struct {
        const char* name;
        const char* script;
        const char* shown; // what the script printed after the stop, before the event
    } cases[] = {
        {"the script raises an event after its handler's loop is broken off", R"(
armed = true
function g_application:update(dt)
  if started then return end
  started = true
  P.geVideoPlayer_play(player)
  print('after the stop') io.stdout:flush()
  P.geVideoPlayer_stop(player)
end
)",
         "after the stop"},
        {"the error handler of the broken-off update raises an event", R"(
P.geVideoPlayer_play(player)
function onStop()
  print('stopping the player') io.stdout:flush()
  P.geVideoPlayer_stop(player)
end
function g_application:update(dt)
  armed = true
  print('looping') io.stdout:flush()
  while true do end
end
)",
         "stopping the player"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ASSERT_TRUE(dir.write("root/Main.lua", stage + c.script));
        test::ColourClip clip;
        clip.colours.assign(8, test::Rgba{255, 0, 0, 255});
        ASSERT_TRUE(test::writeColourClip(dir.file("root/clip.mp4"), clip));
        // As above: signalled once the script loops; a game that loops again
        // after the stop ends by the signal (143).
        const std::string log = dir.file("loop.txt");
        EXPECT_EQ(test::signalWhenSeen("env -u DISPLAY " + test::gameBinary() + " --root '" + dir.file("root") +
                                           "' --data '" + dir.file("data") + "' --caches '" + dir.file("caches") +
                                           "' --headless",
                                       log, "looping", "sleep 0.3; kill -TERM $pid"),
                  0)
            << readText(log);
        const std::string output = readText(log);
        EXPECT_NE(output.find("the game is stopping"), std::string::npos) << output;
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
        EXPECT_EQ(test::occurrences(output, "looping"), 1u) << output;
        EXPECT_EQ(output.find("video event 2"), std::string::npos) << output;
        EXPECT_NE(output.find("torn down"), std::string::npos) << output;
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
