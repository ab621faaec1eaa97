// Every end of the game gives its teardown one deadline, through the game
// executable: the script's own exit (the director ended, the last scene
// popped), os.exit and the state's close it runs, the last frame of
// --frames, a stop signal, the window closed and a thread exit the script
// calls (pthread_exit, through a library it loads or ffi: the game ends as
// after its own exit, never by an abort). Whatever the teardown then does
// (an onExit that turns the count hook off and loops, a finalizer that
// loops at the close), also after a write to standard error that never
// ends (a pipe whose reader has stopped), the game ends by its deadline:
// with its line, which names what held it, and the status 1, by the signal
// after a stop signal; where standard error takes nothing the line is
// dropped and the game ends all the same. An onExit that prints without
// end into standard output (a pipe) is ended the same way, and the whole
// run with it, in the game's view under its guard as without. The
// deadline's thread is made before any script runs: a script that has used
// up the processes its user may run (`ulimit -u`, as an ordinary user: the
// limit does not bind root) leaves it in place.

#include "tests/app/GameRun.h"
#include "tests/app/Nobody.h"
#include "tests/app/Processes.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace e2d {
namespace {

using test::readText;

const char kLine[] = "game: the teardown ran past its 2 s";
// What the line names as having held the teardown.
const char kOnExit[] = "(an onExit of the script held it)";
const char kFinalizer[] = "(a finalizer of the script held it)";
// Seconds after which a game that has not ended is killed (a hang fails the
// test; the deadline ends the game long before, but a sandboxed game's start
// on a loaded machine may take long).
constexpr int kHangSeconds = 120;

// A scene whose node's onExit holds the teardown; the third frame's update
// calls END, which each case appends and which ends the game as the case
// does. With E2D_TEST_STALL set the hold first writes more to standard error
// than a pipe takes; with E2D_TEST_FLOOD set it prints without end.
const char kMain[] = R"(
local P = lib2d
D = P.geDirector_getInstance()
function say(text) print(text) io.stdout:flush() end
function hold()
  say('held')
  if os.getenv('E2D_TEST_STALL') then io.stderr:write(string.rep('x', 1048576)) end
  debug.sethook()
  local line = string.rep('x', 99)
  while true do if os.getenv('E2D_TEST_FLOOD') then print(line) end end
end
local scene = P.geScene_create()
local keeper = P.geNode_create()
P.initLuaID(keeper)
debug.getregistry()[keeper] = { onEnter = function() end, onExit = hold }
P.geNode_addChild(scene, keeper)
P.geDirector_runWithScene(D, scene)
local frames = 0
g_application = {}
function g_application:update(dt)
  frames = frames + 1
  if frames == 3 then say('ready') END() end
end
)";

const char kThreadExit[] = "game: the script ended the game's thread (a thread exit); the game ends as after its own exit";

struct End {
    const char* name;
    const char* end;     // the Lua function END
    const char* options; // for the game
    bool signal;         // SIGTERM once the game is ready
    bool window;         // in a window of a virtual display (xvfb-run)
    bool lineElsewhere;  // its line with a standard error that takes it is
                         // tested elsewhere (NodeWalksGameTest)
    const char* holder;  // what the line names
    const char* said;    // a line the game says on the way (or null)
};

const End kEnds[] = {
    {"the script's exit", "function END() P.geDirector_exit(D) end", "", false, false, false, kOnExit, nullptr},
    {"the last scene popped", "function END() P.geDirector_popScene(D) end", "", false, false, false, kOnExit, nullptr},
    {"os.exit, whose close runs a finalizer that loops",
     "function END() KEPT = newproxy(true) getmetatable(KEPT).__gc = hold os.exit(0) end", "", false, false, false,
     kFinalizer, nullptr},
    {"the last frame", "function END() end", " --frames 3", false, false, true, kOnExit, nullptr},
    {"a stop signal", "function END() end", "", true, false, true, kOnExit, nullptr},
    {"the window closed",
     "local ffi = require('ffi')\n"
     "ffi.cdef[[typedef struct { uint32_t type; uint8_t rest[52]; } probe_event; int SDL_PushEvent(probe_event*);]]\n"
     "function END() local quit = ffi.new('probe_event') quit.type = 0x100 ffi.C.SDL_PushEvent(quit) end",
     "", false, true, false, kOnExit, nullptr},
    {"a thread exit from a library the script loads",
     "function END() assert(package.loadlib('libc.so.6', 'pthread_exit'))() end", "", false, false, false, kOnExit,
     kThreadExit},
    {"a thread exit through ffi",
     "local ffi = require('ffi')\nffi.cdef[[void pthread_exit(void*);]]\nfunction END() ffi.C.pthread_exit(nil) end",
     "", false, false, false, kOnExit, kThreadExit},
};

// Where the game's standard output and error go.
enum class Output {
    kLog,           // both into the log
    kStalledErrors, // its output into the log, its errors into a pipe the
                    // test holds open and never reads
    kPipedOutput,   // its output into a pipe the test reads to its end,
                    // its errors into the log
    kStalledOutput, // its output into a pipe the test holds open and never
                    // reads, its errors into the log
};

// What a game played: its wait status, and for Output::kPipedOutput the
// first bytes of its output and how many there were.
struct Played {
    int status = -1;
    std::string outputStart;
    size_t outputBytes = 0;
};

// Reads `fd` to its end (or until `stop`), keeping its first bytes in
// `played`; closes it.
void readToTheEnd(int fd, const std::atomic<bool>& stop, Played* played)
{
    constexpr size_t kKept = 65536;
    char buffer[65536];
    while (!stop.load()) {
        pollfd readable = {fd, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) {
            continue;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        played->outputBytes += static_cast<size_t>(got);
        if (played->outputStart.size() < kKept) {
            played->outputStart.append(buffer, std::min(static_cast<size_t>(got), kKept - played->outputStart.size()));
        }
    }
    close(fd);
}

// Plays `command` (the game and its options, run by sh, which `exec`s it)
// with what it writes where `output` says; with `signal`, sends SIGTERM
// once the game is ready; with `processLimit`, its RLIMIT_NPROC. The game
// is killed after kHangSeconds.
Played play(const std::string& command, const std::string& log, Output output, bool signal, rlim_t processLimit = 0)
{
    Played played;
    int channel[2] = {-1, -1};
    if (output != Output::kLog && pipe2(channel, O_CLOEXEC) != 0) {
        return played;
    }
    const bool intoPipe = output == Output::kPipedOutput || output == Output::kStalledOutput;
    const std::string line =
        "exec " + command + (intoPipe ? " 2>'" + log + "'" : " > '" + log + "'") + (output == Output::kLog ? " 2>&1" : "");
    const pid_t pid = fork();
    if (pid == 0) {
        if (output != Output::kLog) {
            dup2(channel[1], output == Output::kStalledErrors ? STDERR_FILENO : STDOUT_FILENO);
        }
        const rlimit limit = {processLimit, processLimit};
        if (processLimit > 0 && setrlimit(RLIMIT_NPROC, &limit) != 0) {
            _exit(126);
        }
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::atomic<bool> stop{false};
    std::thread reader;
    if (output != Output::kLog) {
        close(channel[1]);
    }
    if (output == Output::kPipedOutput) {
        reader = std::thread(readToTheEnd, channel[0], std::cref(stop), &played);
    }
    if (signal && test::waitForLine(log, "ready", kHangSeconds)) {
        kill(pid, SIGTERM);
    }
    played.status = test::waitForEnd(pid, kHangSeconds);
    if (reader.joinable()) {
        // The game's end closed the pipe (its view's with it); a process it
        // left behind holding it open keeps the test no longer.
        stop = true;
        reader.join();
    } else if (output != Output::kLog) {
        close(channel[0]);
    }
    return played;
}

// The game `game` playing `base`root/ with its folders below `base`.
std::string gameIn(const test::TempDir& dir, const std::string& base, const std::string& game)
{
    return game + " --root '" + dir.file(base + "root") + "' --data '" + dir.file(base + "data") + "' --caches '" +
           dir.file(base + "caches") + "'";
}

TEST(TeardownDeadlineGameTest, EveryEndOfTheGameEndsTheTeardownInTime)
{
    const bool window = test::runCommand("command -v xvfb-run > /dev/null") == 0;
    for (const End& end : kEnds) {
        if (end.window && !window) {
            continue; // xvfb-run is not installed (scripts/install-deps installs it)
        }
        for (const bool stalled : {false, true}) {
            if (!stalled && end.lineElsewhere) {
                continue;
            }
            SCOPED_TRACE(std::string(end.name) + (stalled ? ", standard error stalled" : ""));
            test::TempDir dir;
            ASSERT_TRUE(dir.write("root/Main.lua", kMain + std::string(end.end) + "\n"));
            // (The X server's GL driver leaves blocks the leak checker cannot
            // name.)
            const std::string game = std::string(stalled ? "env E2D_TEST_STALL=1 " : "") +
                                     (end.window ? "env ASAN_OPTIONS=detect_leaks=0 xvfb-run -a " : "") +
                                     gameIn(dir, "", test::gameBinary()) + (end.window ? "" : " --headless") +
                                     end.options;
            const std::string log = dir.file("log.txt");
            const int status = play(game, log, stalled ? Output::kStalledErrors : Output::kLog, end.signal).status;
            const std::string output = readText(log);
            if (end.signal) {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << output;
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
            }
            EXPECT_NE(output.find("held"), std::string::npos) << output;
            if (!stalled) {
                EXPECT_EQ(test::occurrences(output, kLine), 1u) << output;
                EXPECT_EQ(test::occurrences(output, std::string(kLine) + " " + end.holder), 1u) << output;
                if (end.said) {
                    EXPECT_TRUE(test::said(output, end.said)) << output;
                }
            }
        }
    }
}

// An onExit that prints without end into standard output, a pipe that is
// read: the game ends by the deadline, with its line and the status 1, and
// the whole run with it: in the game's view under its guard (whose own end
// waits for nothing the flood left) as without.
TEST(TeardownDeadlineGameTest, AnOnExitThatFloodsItsOutputEndsWithTheRun)
{
    for (const bool view : {true, false}) {
        SCOPED_TRACE(view ? "in its view, under the guard" : "without the sandbox");
        test::TempDir dir;
        ASSERT_TRUE(dir.write("root/Main.lua", kMain + std::string("function END() P.geDirector_exit(D) end\n")));
        const std::string game = "env E2D_TEST_FLOOD=1 " + gameIn(dir, "", test::gameBinary()) + " --headless" +
                                 (view ? "" : " --no-sandbox");
        const std::string log = dir.file("log.txt");
        const Played played = play(game, log, Output::kPipedOutput, false);
        const std::string errors = readText(log);
        EXPECT_TRUE(WIFEXITED(played.status) && WEXITSTATUS(played.status) == 1) << played.status << "\n" << errors;
        EXPECT_NE(played.outputStart.find("held\n" + std::string(99, 'x') + "\n"), std::string::npos)
            << played.outputStart.substr(0, 2000);
        EXPECT_GT(played.outputBytes, size_t{1} << 20) << "the onExit flooded its output";
        EXPECT_EQ(test::occurrences(errors, std::string(kLine) + " " + kOnExit), 1u) << errors;
        EXPECT_EQ(errors.find("has not ended in time"), std::string::npos) << "the guard ended the game\n" << errors;
    }
}

// A host's step that cannot end: the teardown's onExit fills standard
// output, a pipe nobody reads, to the brim (without waiting) and leaves a
// few bytes in its buffer, which the host then cannot write (the exit's
// handlers, or a log line before). The script holds nothing after its
// onExit: the teardown's whole time ends the game, with the line that names
// the host's step, not the script.
TEST(TeardownDeadlineGameTest, AHostStepThatCannotEndIsEndedByTheWholeTime)
{
    test::TempDir dir;
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local ffi = require('ffi')
local bit = require('bit')
ffi.cdef[[int fcntl(int, int, ...); long write(int, const void*, size_t);]]
local C = ffi.C
local F_GETFL, F_SETFL, O_NONBLOCK = 3, 4, 2048
local function fill()
  io.stdout:flush()
  local flags = C.fcntl(1, F_GETFL)
  C.fcntl(1, F_SETFL, ffi.cast('int', bit.bor(flags, O_NONBLOCK)))
  for _, size in ipairs({4096, 1}) do
    local block = string.rep('x', size)
    while C.write(1, block, size) > 0 do end
  end
  C.fcntl(1, F_SETFL, ffi.cast('int', flags))
  io.stdout:write('left for the host')
  io.stderr:write('filled\n')
end
local P = lib2d
local scene = P.geScene_create()
local keeper = P.geNode_create()
P.initLuaID(keeper)
debug.getregistry()[keeper] = { onEnter = function() end, onExit = fill }
P.geNode_addChild(scene, keeper)
P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
)"));
    const std::string log = dir.file("log.txt");
    const Played played = play(gameIn(dir, "", test::gameBinary()) + " --headless --frames 3", log,
                               Output::kStalledOutput, false);
    const std::string errors = readText(log);
    EXPECT_TRUE(WIFEXITED(played.status) && WEXITSTATUS(played.status) == 1) << played.status << "\n" << errors;
    EXPECT_TRUE(test::said(errors, "filled")) << errors;
    EXPECT_EQ(test::occurrences(errors, "game: the teardown ran past its 10 s, held in the "), 1u) << errors;
    EXPECT_EQ(errors.find(kLine), std::string::npos) << errors;
}

// Before it ends, the script starts programs that stay (through io.popen,
// then os.execute) until no more can start under its user's process limit:
// 200 more than the user runs already.
TEST(TeardownDeadlineGameTest, TheDeadlineHoldsWhenTheScriptHasUsedUpItsProcesses)
{
    test::TempDir dir;
    const std::string fill = R"(
function END()
  local started = {}
  for i = 1, 1000 do
    local program = io.popen('exec sleep 30')
    if not program then break end
    started[#started + 1] = program
  end
  local more = 0
  while more < 1000 and os.execute('sleep 30 &') == 0 do more = more + 1 end
  say('started ' .. #started .. ' and ' .. more)
  P.geDirector_exit(D)
end
)";
    const std::string base = geteuid() == 0 ? "nobody/" : "own/";
    ASSERT_TRUE(dir.write(base + "root/Main.lua", kMain + fill));
    std::string user;
    std::string game = test::gameBinary();
    uid_t uid = getuid();
    if (geteuid() == 0) {
        std::string why;
        user = test::handToNobody(dir, base, {}, &game, &why);
        if (user.empty()) {
            GTEST_SKIP() << why;
        }
        uid = test::kNobody;
    }
    const std::string log = dir.file("log.txt");
    const int status =
        play(user + gameIn(dir, base, game) + " --headless", log, Output::kLog, false, test::tasksOfUser(uid) + 200).status;
    const std::string output = readText(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
    EXPECT_NE(output.find("started "), std::string::npos) << output;
    EXPECT_NE(output.find("held"), std::string::npos) << output;
    EXPECT_EQ(test::occurrences(output, kLine), 1u) << output;
}

} // namespace
} // namespace e2d
