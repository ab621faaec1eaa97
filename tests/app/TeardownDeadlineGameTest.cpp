// Every end of the game gives its teardown one deadline, through the game
// executable: the script's own exit (the director ended, the last scene
// popped), os.exit and the state's close it runs, the last frame of
// --frames, a stop signal and the window closed. Whatever the teardown then
// does (an onExit that turns the count hook off and loops, a finalizer that
// loops at the close), also after a write to standard error that never
// ends (a pipe whose reader has stopped), the game ends by its deadline:
// with its line and the status 1, by the signal after a stop signal; where
// standard error takes nothing the line is dropped and the game ends all
// the same. The deadline's thread is made before any script runs: a script
// that has used up the processes its user may run (`ulimit -u`, as an
// ordinary user: the limit does not bind root) leaves it in place.

#include "tests/app/GameRun.h"
#include "tests/app/Nobody.h"
#include "tests/support/TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace e2d {
namespace {

using test::readText;

const char kLine[] = "game: the teardown ran past its 2 s";
// Seconds after which a game that has not ended is killed (a hang fails the
// test; the deadline ends the game long before, but a sandboxed game's start
// on a loaded machine may take long).
constexpr int kHangSeconds = 120;

// A scene whose node's onExit holds the teardown; the third frame's update
// calls END, which each case appends and which ends the game as the case
// does. With E2D_TEST_STALL set the hold first writes more to standard error
// than a pipe takes.
const char kMain[] = R"(
local P = lib2d
D = P.geDirector_getInstance()
function say(text) print(text) io.stdout:flush() end
function hold()
  say('held')
  if os.getenv('E2D_TEST_STALL') then io.stderr:write(string.rep('x', 1048576)) end
  debug.sethook()
  while true do end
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

struct End {
    const char* name;
    const char* end;     // the Lua function END
    const char* options; // for the game
    bool signal;         // SIGTERM once the game is ready
    bool window;         // in a window of a virtual display (xvfb-run)
    bool lineElsewhere;  // its line with a standard error that takes it is
                         // tested elsewhere (NodeWalksGameTest)
};

const End kEnds[] = {
    {"the script's exit", "function END() P.geDirector_exit(D) end", "", false, false, false},
    {"the last scene popped", "function END() P.geDirector_popScene(D) end", "", false, false, false},
    {"os.exit, whose close runs a finalizer that loops",
     "function END() KEPT = newproxy(true) getmetatable(KEPT).__gc = hold os.exit(0) end", "", false, false, false},
    {"the last frame", "function END() end", " --frames 3", false, false, true},
    {"a stop signal", "function END() end", "", true, false, true},
    {"the window closed",
     "local ffi = require('ffi')\n"
     "ffi.cdef[[typedef struct { uint32_t type; uint8_t rest[52]; } probe_event; int SDL_PushEvent(probe_event*);]]\n"
     "function END() local quit = ffi.new('probe_event') quit.type = 0x100 ffi.C.SDL_PushEvent(quit) end",
     "", false, true, false},
};

// Plays `command` (the game and its options, run by sh, which `exec`s it)
// with its output into `log`, and its standard error there too or, when
// `stalled`, into a pipe this test holds open and never reads; with
// `signal`, sends SIGTERM once the game is ready; with `processLimit`, its
// RLIMIT_NPROC. Answers the wait status (the game is killed after
// kHangSeconds).
int play(const std::string& command, const std::string& log, bool stalled, bool signal, rlim_t processLimit = 0)
{
    int channel[2] = {-1, -1};
    if (stalled && pipe2(channel, O_CLOEXEC) != 0) {
        return -1;
    }
    const std::string line = "exec " + command + " > '" + log + "'" + (stalled ? "" : " 2>&1");
    const pid_t pid = fork();
    if (pid == 0) {
        if (stalled) {
            dup2(channel[1], STDERR_FILENO);
        }
        const rlimit limit = {processLimit, processLimit};
        if (processLimit > 0 && setrlimit(RLIMIT_NPROC, &limit) != 0) {
            _exit(126);
        }
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (stalled) {
        close(channel[1]);
    }
    if (signal && test::waitForLine(log, "ready", kHangSeconds)) {
        kill(pid, SIGTERM);
    }
    const int status = test::waitForEnd(pid, kHangSeconds);
    if (stalled) {
        close(channel[0]);
    }
    return status;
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
            const int status = play(game, log, stalled, end.signal);
            const std::string output = readText(log);
            if (end.signal) {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << output;
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
            }
            EXPECT_NE(output.find("held"), std::string::npos) << output;
            if (!stalled) {
                EXPECT_EQ(test::occurrences(output, kLine), 1u) << output;
            }
        }
    }
}

// The tasks (processes and threads: the limit counts both) whose real user
// is `uid`.
size_t tasksOf(uid_t uid)
{
    size_t count = 0;
    DIR* proc = opendir("/proc");
    if (!proc) {
        return 0;
    }
    while (const dirent* entry = readdir(proc)) {
        const std::string tasks = std::string("/proc/") + entry->d_name + "/task";
        if (DIR* folder = entry->d_name[0] >= '1' && entry->d_name[0] <= '9' ? opendir(tasks.c_str()) : nullptr) {
            while (const dirent* task = readdir(folder)) {
                if (task->d_name[0] < '1' || task->d_name[0] > '9') {
                    continue; // "." and "..": ".." would count the process once more
                }
                std::ifstream status(tasks + "/" + task->d_name + "/status");
                std::string line;
                while (std::getline(status, line)) {
                    if (line.rfind("Uid:", 0) == 0) {
                        count += std::strtoul(line.c_str() + 4, nullptr, 10) == uid ? 1 : 0;
                        break;
                    }
                }
            }
            closedir(folder);
        }
    }
    closedir(proc);
    return count;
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
    const int status = play(user + gameIn(dir, base, game) + " --headless", log, false, false, tasksOf(uid) + 200);
    const std::string output = readText(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
    EXPECT_NE(output.find("started "), std::string::npos) << output;
    EXPECT_NE(output.find("held"), std::string::npos) << output;
    EXPECT_EQ(test::occurrences(output, kLine), 1u) << output;
}

} // namespace
} // namespace e2d
