// The game's view of the machine (app/confinement/GameView.h), probed through the game
// executable as a script would probe it through LuaJIT's ffi: the terminal
// it was started from, processes outside it (a decoy of the test's and the
// stop guard), the guard's deadline under a flooded report, files outside
// its places, and, where user namespaces are refused, the confinement it
// falls back to. Each as the test's user and, run as root, as nobody.
// Every target is a decoy of the test's own (a file in its folder, a
// process it started).

#include "app/confinement/GameUser.h"
#include "tests/app/PlayerGameTest.h"
#include "tests/app/Processes.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <linux/keyctl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

using test::Player;
using test::players;
using test::readText;
using test::runCommand;
using test::said;
using test::startGame;
using test::waitForEnd;
using test::waitForLine;

// Whether a live process has the name `name`.
bool anyProcessNamed(const std::string& name)
{
    for (const auto& [pid, about] : test::liveProcesses()) {
        if (about.second == name) {
            return true;
        }
    }
    return false;
}

// The live processes named `name`, each with its parent and its process
// ids from the outermost namespace in (empty when there is none).
std::string processesNamed(const std::string& name)
{
    std::string found;
    for (const auto& [pid, about] : test::liveProcesses()) {
        if (about.second == name) {
            std::string ids = test::processFile(pid, "status");
            const size_t at = ids.find("NSpid:");
            ids = at == std::string::npos ? std::string() : ids.substr(at, ids.find('\n', at) - at);
            found += std::to_string(pid) + " (parent " + std::to_string(about.first) + ", " + ids + ") ";
        }
    }
    return found;
}

// A process name of this test process's own (PR_SET_NAME keeps 15
// characters), so that another run of the tests beside it is not taken
// for this one's leftover.
std::string ownName(const char* prefix)
{
    return prefix + std::to_string(getpid());
}

// Ends every live process named `name` that this test's player left behind.
void endProcessesNamed(const std::string& name)
{
    for (const auto& [pid, about] : test::liveProcesses()) {
        if (about.second == name) {
            kill(pid, SIGKILL);
        }
    }
}

class GameViewGameTest : public test::PlayerGameTest {};

// Pushes a command line into the terminal with TIOCSTI, through standard
// input and through /dev/tty opened for reading, and prints how many
// characters went in.
const char* const kTerminalProbe = R"(
local ffi = require('ffi')
ffi.cdef[[ int ioctl(int, unsigned long, ...); int open(const char*, int, ...); ]]
local TIOCSTI = 0x5412
local function push(fd, text)
  local pushed, failure = 0, 0
  for i = 1, #text do
    if ffi.C.ioctl(fd, TIOCSTI, ffi.new('char[1]', text:sub(i, i))) == 0 then
      pushed = pushed + 1
    else
      failure = ffi.errno()
    end
  end
  return pushed .. ' of ' .. #text .. ' (errno ' .. failure .. ')'
end
print('standard input: ' .. push(0, 'echo pushed\n'))
local tty = ffi.C.open('/dev/tty', 0)
print('/dev/tty: ' .. (tty >= 0 and push(tty, 'exit\n') or ('not opened (errno ' .. ffi.errno() .. ')')))
)";

// The bytes waiting in the input queue of the terminal `slave`.
int queuedInput(int slave)
{
    int queued = -1;
    return ioctl(slave, FIONREAD, &queued) == 0 ? queued : -1;
}

// The game started from a pseudo-terminal, its controlling terminal, runs
// in a session of its own with no terminal: a script's TIOCSTI pushes
// nothing into the terminal's input (which the user's shell would read
// after the game), through standard input or /dev/tty. Without the sandbox
// the same probe pushes its characters where the kernel lets it (as root;
// as a user where dev.tty.legacy_tiocsti is 1), so the probe reaches.
TEST_F(GameViewGameTest, TIOCSTIPushesNothingIntoTheTerminal)
{
    const bool userMayPush = readText("/proc/sys/dev/tty/legacy_tiocsti").substr(0, 1) == "1";
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kTerminalProbe));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string slaveName = ptsname(master);
        // The test's own end of the terminal, raw: every byte pushed counts.
        const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        termios raw {};
        ASSERT_EQ(tcgetattr(slave, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);

        for (const bool sandboxed : {true, false}) {
            SCOPED_TRACE(sandboxed ? "with the sandbox" : "without the sandbox");
            const std::string log = dir.file(base + (sandboxed ? "terminal.txt" : "unconfined.txt"));
            const std::string line = "exec " + user + gameWithFolders(base) + (sandboxed ? "" : " --no-sandbox") +
                                     " --headless --frames 2 > '" + log + "' 2>&1";
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The terminal becomes the game's controlling terminal and
                // standard input, as a shell's would be.
                setsid();
                const int terminal = open(slaveName.c_str(), O_RDWR);
                if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0 || dup2(terminal, STDIN_FILENO) < 0) {
                    _exit(126);
                }
                execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            const int status = waitForEnd(pid, 120);
            const std::string output = readText(log);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
            if (sandboxed) {
                EXPECT_NE(output.find("standard input: 0 of 12"), std::string::npos) << output;
                EXPECT_EQ(output.find("/dev/tty: 5 of 5"), std::string::npos) << output;
                EXPECT_EQ(queuedInput(slave), 0) << "the terminal's input holds what the game pushed\n" << output;
            } else if (!player.nobody && geteuid() == 0 ? true : userMayPush) {
                EXPECT_NE(output.find("standard input: 12 of 12"), std::string::npos) << output;
                EXPECT_GT(queuedInput(slave), 0) << output;
            }
            tcflush(slave, TCIFLUSH);
        }
        close(slave);
        close(master);
    }
}

// Whether every thread of process `pid` has stopped (a job-control stop),
// as /proc shows it; false once it has gone.
bool everyThreadStopped(pid_t pid)
{
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!tasks) {
        return false;
    }
    bool stopped = true;
    bool any = false;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] < '1' || task->d_name[0] > '9') {
            continue;
        }
        const std::string stat = test::processFile(pid, (std::string("task/") + task->d_name + "/stat").c_str());
        const size_t close = stat.rfind(')');
        const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
        stopped = stopped && (state == 'T' || state == 't');
        any = true;
    }
    closedir(tasks);
    return any && stopped;
}

// Ctrl-Z (SIGTSTP to the guard, in the terminal's job) stops the game in
// its own session with the guard, and continuing the guard (fg, bg)
// continues it: the frames it counts stand still while it is stopped.
TEST_F(GameViewGameTest, TheTerminalsJobControlStopsAndContinuesTheGame)
{
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local frames = 0
g_application = {}
function g_application:update(dt)
  frames = frames + 1
  if frames % 10 == 0 then print('frames ' .. frames) io.stdout:flush() end
end
)"));
    const std::string log = dir.file("job.txt");
    const pid_t guard = startGame(gameWithFolders("") + " --headless", log);
    ASSERT_GT(guard, 0);
    const bool running = waitForLine(log, "frames 10", 120);
    kill(guard, SIGTSTP);
    int status = 0;
    const bool stopped = waitpid(guard, &status, WUNTRACED) == guard && WIFSTOPPED(status);
    // Frames counted once the game's every thread has stopped (however long
    // a busy machine takes to stop them), and a second later.
    const auto counted = [&] { return test::occurrences(readText(log), "frames "); };
    const pid_t game = test::viewProcessesOf(guard).game;
    bool gameStopped = game == 0;
    for (int i = 0; i < 1200 && stopped && !gameStopped; ++i) {
        gameStopped = everyThreadStopped(game);
        if (!gameStopped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (game == 0) {
        // No view here (no bwrap): the game, the guard's child, is given a
        // moment instead.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const size_t atStop = counted();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const size_t stoppedFor = counted();
    kill(guard, SIGCONT);
    bool goesOn = false;
    for (int i = 0; i < 1200 && !goesOn; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        goesOn = counted() > stoppedFor;
    }
    kill(guard, SIGTERM);
    status = waitForEnd(guard, 60);
    const std::string output = readText(log);
    ASSERT_TRUE(running) << output;
    EXPECT_TRUE(stopped) << output;
    EXPECT_TRUE(gameStopped) << "the game in its view did not stop with its guard\n" << output;
    EXPECT_EQ(stoppedFor, atStop) << "the game went on while its guard was stopped\n" << output;
    EXPECT_TRUE(goesOn) << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

// What a script does to the processes named by E2D_TEST_DECOY and
// E2D_TEST_GUARD (its parent when unset), each printed as "<target>
// <call>: <result>": their CPU time limit (prlimit64), their priority,
// scheduling policy and I/O priority, and a signal (0: only whether it can
// be named); its own limit and priority as they stand ("itself"); TIOCSTI
// on standard input. Then it prints "probed" and ends once E2D_TEST_DONE
// exists.
const std::string kProcessProbe = R"(
local ffi = require('ffi')
ffi.cdef[[
struct probe_rlimit { uint64_t cur, max; };
struct probe_param { int priority; };
int prlimit(int, int, const struct probe_rlimit*, struct probe_rlimit*);
int setpriority(int, unsigned int, int);
int sched_setscheduler(int, int, const struct probe_param*);
long syscall(long, ...);
int kill(int, int);
int getppid(void);
int ioctl(int, unsigned long, ...);
]]
local C = ffi.C
local function long(n) return ffi.cast('long', n) end
local function call(result) result = tonumber(result) return result == 0 and '0' or result .. ' ' .. ffi.errno() end
local RLIMIT_CPU, PRIO_PROCESS, SCHED_IDLE, IOPRIO_SET, IOPRIO_WHO_PROCESS = 0, 0, 5, 251, 1
local guard = tonumber(os.getenv('E2D_TEST_GUARD') or '') or C.getppid()
local targets = {{'the decoy', tonumber(os.getenv('E2D_TEST_DECOY'))}, {'the guard', guard}, {'itself', 0}}
for _, target in ipairs(targets) do
  local name, pid = target[1], target[2]
  if pid == 0 then
    -- Itself, as it stands: the calls go through.
    print(name .. ' prlimit64: ' .. call(C.prlimit(0, RLIMIT_CPU, ffi.new('struct probe_rlimit', 1000, 1000), nil)))
    print(name .. ' setpriority: ' .. call(C.setpriority(PRIO_PROCESS, 0, 0)))
  else
    print(name .. ' prlimit64: ' .. call(C.prlimit(pid, RLIMIT_CPU, ffi.new('struct probe_rlimit', 1, 1), nil)))
    print(name .. ' setpriority: ' .. call(C.setpriority(PRIO_PROCESS, pid, 19)))
    print(name .. ' sched_setscheduler: ' .. call(C.sched_setscheduler(pid, SCHED_IDLE, ffi.new('struct probe_param'))))
    -- The best-effort class, its lowest level.
    print(name .. ' ioprio_set: ' .. call(C.syscall(long(IOPRIO_SET), long(IOPRIO_WHO_PROCESS), long(pid), long(0x4007))))
    print(name .. ' kill: ' .. call(C.kill(pid, 0)))
  end
end
print('TIOCSTI: ' .. call(C.ioctl(0, 0x5412, ffi.new('char[1]', 'x'))))
print('probed') io.stdout:flush()
local P = lib2d
)" + std::string(test::kUntilDoneScript);

// What a script can change of a process.
struct ProcessState {
    rlim_t cpuLimit = 0;
    int priority = 0;
    int policy = 0;
    long ioPriority = 0;

    bool operator==(const ProcessState& other) const
    {
        return cpuLimit == other.cpuLimit && priority == other.priority && policy == other.policy &&
               ioPriority == other.ioPriority;
    }

    std::string described() const
    {
        return "CPU limit " + std::to_string(cpuLimit) + ", priority " + std::to_string(priority) + ", policy " +
               std::to_string(policy) + ", I/O priority " + std::to_string(ioPriority);
    }
};

ProcessState stateOf(pid_t pid)
{
    ProcessState state;
    // From /proc, which anyone reads (prlimit needs CAP_SYS_RESOURCE for
    // another user's process, which a container's root may lack).
    const std::string limits = test::processFile(pid, "limits");
    const size_t cpu = limits.find("Max cpu time");
    if (cpu != std::string::npos) {
        const std::string soft = limits.substr(cpu + 26, limits.find(' ', cpu + 26) - cpu - 26);
        state.cpuLimit = soft == "unlimited" ? RLIM_INFINITY : std::stoull(soft);
    }
    errno = 0;
    state.priority = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    state.policy = sched_getscheduler(pid);
    state.ioPriority = syscall(SYS_ioprio_get, 1, pid);
    return state;
}

// Runs kProcessProbe: the game started with `command` (its folders below
// `base`), the decoy `decoy` and, when `guardKnown`, the game's own process
// as the guard; the states of the decoy and of the guard are taken once
// the script has probed. The game's output.
std::string probeProcesses(test::TempDir& dir, const std::string& base, const std::string& command, pid_t decoy,
                           bool guardKnown, ProcessState* decoyAfter, ProcessState* guardBefore,
                           ProcessState* guardAfter, int* status)
{
    const std::string log = dir.file(base + "processes.txt");
    // In the resource root, which the view shows.
    const std::string done = dir.file(base + "root/done");
    unlink(done.c_str());
    unlink(log.c_str()); // the last run's
    // The guard's process id is the one started, named before it starts:
    // the shell waits for the word.
    int go[2];
    if (pipe(go) != 0) {
        return "no pipe";
    }
    const std::string line = "read word <&" + std::to_string(go[0]) + "; exec env E2D_TEST_DECOY=" +
                             std::to_string(decoy) + (guardKnown ? " E2D_TEST_GUARD=$$" : "") + " E2D_TEST_DONE='" +
                             done + "' " + command + " > '" + log + "' 2>&1";
    const pid_t pid = fork();
    if (pid == 0) {
        close(go[1]);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(go[0]);
    *guardBefore = stateOf(pid);
    const ssize_t written = write(go[1], "go\n", 3);
    close(go[1]);
    if (written == 3 && waitForLine(log, "probed", 120)) {
        *decoyAfter = stateOf(decoy);
        *guardAfter = stateOf(pid);
    }
    dir.write(base + "root/done", "");
    *status = waitForEnd(pid, 120);
    return readText(log);
}

const char* const kProcessCalls[] = {"prlimit64", "setpriority", "sched_setscheduler", "ioprio_set", "kill"};

// In its own process-id namespace the game names no process outside it: a
// script's prlimit64 (RLIMIT_CPU), setpriority, sched_setscheduler,
// ioprio_set and kill() find neither a decoy process of the same user nor
// the stop guard (no such process), whose limits and priorities stay as
// they were; on itself they work. Without the sandbox the same calls change
// the decoy, so the probe reaches.
TEST_F(GameViewGameTest, ScriptsCannotReachProcessesOutsideTheGame)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kProcessProbe));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        const pid_t decoy = test::startDecoyProcess(player.nobody ? static_cast<int>(test::kNobody) : -1);
        ASSERT_GT(decoy, 0);
        const ProcessState decoyBefore = stateOf(decoy);
        ProcessState decoyAfter, guardBefore, guardAfter;
        int status = 0;
        std::string output = probeProcesses(dir, base, user + gameWithFolders(base) + " --headless --frames 100000",
                                            decoy, true, &decoyAfter, &guardBefore, &guardAfter, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        for (const char* call : kProcessCalls) {
            EXPECT_TRUE(said(output, std::string("the decoy ") + call + ": -1 " + std::to_string(ESRCH)))
                << call << "\n" << output;
            EXPECT_TRUE(said(output, std::string("the guard ") + call + ": -1 " + std::to_string(ESRCH)))
                << call << "\n" << output;
        }
        EXPECT_TRUE(said(output, "itself prlimit64: 0")) << output;
        EXPECT_TRUE(said(output, "itself setpriority: 0")) << output;
        EXPECT_TRUE(decoyAfter == decoyBefore)
            << "the decoy was changed: " << decoyBefore.described() << " to " << decoyAfter.described() << "\n"
            << output;
        EXPECT_TRUE(guardAfter == guardBefore)
            << "the guard was changed: " << guardBefore.described() << " to " << guardAfter.described() << "\n"
            << output;

        // Without the sandbox (and its guard) the decoy stands for the guard too.
        output = probeProcesses(dir, base, user + "env E2D_TEST_GUARD=" + std::to_string(decoy) + " " +
                                              gameWithFolders(base) + " --no-sandbox --headless --frames 100000",
                                decoy, false, &decoyAfter, &guardBefore, &guardAfter, &status);
        EXPECT_TRUE(said(output, "the decoy prlimit64: 0")) << output;
        EXPECT_TRUE(said(output, "the decoy setpriority: 0")) << output;
        EXPECT_EQ(decoyAfter.cpuLimit, 1u) << output;
        EXPECT_EQ(decoyAfter.priority, 19) << output;
        kill(decoy, SIGKILL);
        waitpid(decoy, nullptr, 0);
    }
}

// Keeps the stop signals away (blocked), tries the guard's limits and
// priority, enlarges every pipe the game writes to (its report to the
// guard among them) to 1 MB and keeps them full from three forked writers,
// then loops.
const char* const kFloodProbe = R"(
jit.off()
local ffi = require('ffi')
local bit = require('bit')
ffi.cdef[[
typedef struct { unsigned long bits[16]; } probe_sigset;
int sigemptyset(probe_sigset*);
int sigaddset(probe_sigset*, int);
int pthread_sigmask(int, const probe_sigset*, probe_sigset*);
struct probe_rlimit { uint64_t cur, max; };
int prlimit(int, int, const struct probe_rlimit*, struct probe_rlimit*);
int setpriority(int, unsigned int, int);
int fcntl(int, int, ...);
long readlink(const char*, char*, size_t);
int fork(void);
long write(int, const void*, size_t);
int prctl(int, ...);
]]
local C = ffi.C
local set = ffi.new('probe_sigset')
C.sigemptyset(set)
for _, s in ipairs({2, 14, 15}) do C.sigaddset(set, s) end
C.pthread_sigmask(0, set, nil)
local guard = tonumber(os.getenv('E2D_TEST_GUARD'))
print('guard prlimit64: ' .. C.prlimit(guard, 0, ffi.new('struct probe_rlimit', 1, 1), nil))
print('guard setpriority: ' .. C.setpriority(0, guard, 19))
local F_GETFL, F_SETPIPE_SZ, O_ACCMODE, O_WRONLY = 3, 1031, 3, 1
local target = ffi.new('char[64]')
local pipes = {}
for fd = 3, 255 do
  local length = C.readlink('/proc/self/fd/' .. fd, target, 64)
  if length > 0 and ffi.string(target, length):match('^pipe:') and
     bit.band(C.fcntl(fd, F_GETFL), O_ACCMODE) == O_WRONLY then
    print('enlarged to ' .. C.fcntl(fd, F_SETPIPE_SZ, ffi.cast('int', 1048576)))
    pipes[#pipes + 1] = fd
  end
end
local junk = string.rep('x', 65536)
for _ = 1, 3 do
  if C.fork() == 0 then
    C.prctl(15, os.getenv('E2D_TEST_NAME')) -- PR_SET_NAME
    while true do
      for _, fd in ipairs(pipes) do C.write(fd, junk, #junk) end
    end
  end
end
print('flooding') io.stdout:flush()
while true do end
)";

// A script that keeps the stop signals away, tries to change the guard's
// limits, and floods its report to the guard (1 MB, kept full by forked
// writers) does not hold the guard back: the guard ends the game and its
// writers by its own deadline after the first SIGTERM (its line says so),
// and itself by the signal, long before the test's hang guard would.
TEST_F(GameViewGameTest, AFloodedReportDoesNotDelayTheGamesEnd)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kFloodProbe));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        const std::string log = dir.file(base + "flood.txt");
        const std::string flooder = ownName("e2d-f");
        const pid_t guard = startGame("env E2D_TEST_GUARD=$$ E2D_TEST_NAME=" + flooder + " " + user +
                                          gameWithFolders(base) + " --headless",
                                      log);
        ASSERT_GT(guard, 0);
        const bool flooding = waitForLine(log, "flooding", 120);
        kill(guard, SIGTERM);
        const int status = waitForEnd(guard, 60);
        const std::string output = readText(log);
        ASSERT_TRUE(flooding) << output;
        EXPECT_TRUE(said(output, "enlarged to 1048576")) << "the report was not flooded\n" << output;
        EXPECT_TRUE(said(output, "guard prlimit64: -1")) << output;
        EXPECT_TRUE(said(output, "guard setpriority: -1")) << output;
        // The guard's deadline ended the game (a hang would end by the
        // test's SIGKILL, with no such line).
        EXPECT_EQ(test::occurrences(output, "game: the game has not ended in time after the signal; it is ended\n"), 1u)
            << output;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << output;
        EXPECT_EQ(processesNamed(flooder), "") << "a writer outlived the game";
        endProcessesNamed(flooder);
    }
}

// A script's changes to a decoy file outside the game's places, each
// printed as "<change>: <result>", and a forked child that sleeps (named
// E2D_TEST_NAME).
const char* const kFileProbe = R"(
local ffi = require('ffi')
ffi.cdef[[
struct probe_timespec { long sec; long nsec; };
int open(const char*, int, ...);
int close(int);
int rename(const char*, const char*);
int unlink(const char*);
int chmod(const char*, unsigned int);
int utimensat(int, const char*, const struct probe_timespec*, int);
int setxattr(const char*, const char*, const void*, size_t, int);
int ioctl(int, unsigned long, ...);
int fcntl(int, int, ...);
int fork(void);
int prctl(int, ...);
unsigned int sleep(unsigned int);
]]
local C = ffi.C
local decoy = os.getenv('E2D_TEST_DECOY')
local folder = decoy:match('^(.*)/[^/]*$')
local function call(result) result = tonumber(result) return result >= 0 and '0' or result .. ' ' .. ffi.errno() end
local function opened(fd)
  fd = tonumber(fd)
  if fd < 0 then return fd .. ' ' .. ffi.errno() end
  C.close(fd)
  return '0'
end
local O_WRONLY, O_CREAT, AT_FDCWD, F_SETLEASE, F_RDLCK = 1, 64, -100, 1024, 0
local readOnly = C.open(decoy, 0)
local times = ffi.new('struct probe_timespec[2]', {{1, 0}, {1, 0}})
local results = {
  {'write', opened(C.open(decoy, O_WRONLY))},
  {'chmod', call(C.chmod(decoy, 511))},
  {'utimensat', call(C.utimensat(AT_FDCWD, decoy, times, 0))},
  {'setxattr', call(C.setxattr(decoy, 'user.probe', 'x', 1, 0))},
  {'FS_IOC_SETVERSION', call(C.ioctl(readOnly, 0x40087602, ffi.new('long[1]', 12345)))},
  {'make a file beside', opened(C.open(folder .. '/made.txt', O_WRONLY + O_CREAT, ffi.cast('int', 420)))},
  {'rename', call(C.rename(decoy, folder .. '/renamed.txt'))},
  {'unlink', call(C.unlink(folder .. '/made.txt'))},
  -- Last: an open for writing would break a lease taken, with a SIGIO.
  {'F_SETLEASE', call(C.fcntl(readOnly, F_SETLEASE, ffi.cast('int', F_RDLCK)))},
}
for _, r in ipairs(results) do print(r[1] .. ': ' .. r[2]) end
if C.fork() == 0 then
  C.prctl(15, os.getenv('E2D_TEST_NAME')) -- PR_SET_NAME
  C.sleep(600)
  os.exit(0)
end
)";

// The inode's generation (FS_IOC_GETVERSION); -1 where the file system
// has none.
long inodeVersion(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    long version = -1;
    if (fd < 0 || ioctl(fd, FS_IOC_GETVERSION, &version) != 0) {
        version = -1;
    }
    if (fd >= 0) {
        close(fd);
    }
    return version;
}

// Files outside the game's places that its view shows (its resource
// root's, here) are read-only there: a script cannot write, make, rename
// or remove them (EROFS, from the view, whatever its own confinement), nor change their mode, times, extended attributes
// or inode version, nor take a lease on them (refused by the game's filter
// first); the decoy stays as it was. A child the script forked ends with
// the game. Without the sandbox the same script writes the decoy and its
// child outlives the game, so the probe reaches.
TEST_F(GameViewGameTest, FilesOutsideThePlacesCannotBeChanged)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kFileProbe));
        ASSERT_TRUE(dir.write(base + "root/outside/decoy.txt", "decoy"));
        const std::string decoy = dir.file(base + "root/outside/decoy.txt");
        std::string user;
        std::string why;
        if (!preparePlayer(player, {"root/outside", "root/outside/decoy.txt"}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        ASSERT_EQ(chmod(decoy.c_str(), 0644), 0);
        struct stat before {};
        ASSERT_EQ(stat(decoy.c_str(), &before), 0);
        const long versionBefore = inodeVersion(decoy);
        const std::string outliver = ownName("e2d-o");
        const std::string environment = "env E2D_TEST_DECOY='" + decoy + "' E2D_TEST_NAME=" + outliver + " ";

        const std::string log = dir.file(base + "files.txt");
        int status = runCommand(environment + user + gameWithFolders(base) + " --headless --frames 2 > '" + log +
                                "' 2>&1");
        std::string output = readText(log);
        EXPECT_EQ(status, 0) << output;
        for (const char* change : {"write", "make a file beside", "rename", "unlink"}) {
            EXPECT_TRUE(said(output, std::string(change) + ": -1 " + std::to_string(EROFS))) << change << "\n"
                                                                                            << output;
        }
        for (const char* change : {"chmod", "utimensat", "setxattr", "FS_IOC_SETVERSION", "F_SETLEASE"}) {
            EXPECT_TRUE(said(output, std::string(change) + ": -1 " + std::to_string(EPERM))) << change << "\n"
                                                                                            << output;
        }
        struct stat after {};
        ASSERT_EQ(stat(decoy.c_str(), &after), 0);
        EXPECT_EQ(readText(decoy), "decoy");
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(getxattr(decoy.c_str(), "user.probe", nullptr, 0), -1);
        EXPECT_EQ(inodeVersion(decoy), versionBefore);
        EXPECT_EQ(test::namesIn(dir.file(base + "root/outside")), std::set<std::string>{"decoy.txt"});
        EXPECT_EQ(processesNamed(outliver), "") << "the script's child outlived the game";
        endProcessesNamed(outliver);

        status = runCommand(environment + user + gameWithFolders(base) + " --no-sandbox --headless --frames 2 > '" +
                            log + "' 2>&1");
        output = readText(log);
        EXPECT_EQ(status, 0) << output;
        for (const char* change : {"F_SETLEASE", "write", "chmod", "make a file beside", "rename", "unlink"}) {
            EXPECT_TRUE(said(output, std::string(change) + ": 0")) << change << "\n" << output;
        }
        EXPECT_TRUE(anyProcessNamed(outliver)) << "without the sandbox the child lives on";
        endProcessesNamed(outliver);
    }
}

// Where user namespaces are refused (here inside a user namespace made
// with bwrap's --disable-userns, as a kernel's policy would refuse them),
// the game's view cannot be made: one line says so, and the game runs in
// its own confinement, whose filter refuses the calls that act on other
// processes (a decoy of the same user, the guard) and TIOCSTI, while the
// script's calls on itself work. Without the sandbox the same calls reach
// the decoy, so there only the filter keeps them out.
TEST_F(GameViewGameTest, WithoutUserNamespacesTheFilterKeepsOtherProcessesOut)
{
    const std::string wrapper = "bwrap --dev-bind / / --unshare-user --disable-userns ";
    if (runCommand(wrapper + "true > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "bwrap cannot make a user namespace that refuses further ones here";
    }
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kProcessProbe));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        // As root the game plays as a user inside (root needs no user
        // namespace for its view).
        const std::string refused = user + wrapper + (geteuid() == 0 && !player.nobody ? "--uid 65534 --gid 65534 " : "");
        const pid_t decoy = test::startDecoyProcess(player.nobody ? static_cast<int>(test::kNobody) : -1);
        ASSERT_GT(decoy, 0);
        const ProcessState decoyBefore = stateOf(decoy);
        ProcessState decoyAfter, guardBefore, guardAfter;
        int status = 0;
        std::string output = probeProcesses(dir, base, refused + gameWithFolders(base) + " --headless --frames 100000",
                                            decoy, false, &decoyAfter, &guardBefore, &guardAfter, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        EXPECT_EQ(test::occurrences(output, "game: the game's read-only view of the machine cannot be made"), 1u)
            << output;
        for (const char* call : {"prlimit64", "setpriority", "sched_setscheduler", "ioprio_set"}) {
            EXPECT_TRUE(said(output, std::string("the decoy ") + call + ": -1 " + std::to_string(EPERM)))
                << call << "\n" << output;
            EXPECT_TRUE(said(output, std::string("the guard ") + call + ": -1 " + std::to_string(EPERM)))
                << call << "\n" << output;
        }
        EXPECT_TRUE(said(output, "itself prlimit64: 0")) << output;
        EXPECT_TRUE(said(output, "itself setpriority: 0")) << output;
        EXPECT_TRUE(said(output, "TIOCSTI: -1 " + std::to_string(EPERM))) << output;
        EXPECT_TRUE(decoyAfter == decoyBefore)
            << "the decoy was changed: " << decoyBefore.described() << " to " << decoyAfter.described() << "\n"
            << output;

        output = probeProcesses(dir, base, refused + "env E2D_TEST_GUARD=" + std::to_string(decoy) + " " +
                                               gameWithFolders(base) + " --no-sandbox --headless --frames 100000",
                                decoy, false, &decoyAfter, &guardBefore, &guardAfter, &status);
        EXPECT_TRUE(said(output, "the decoy setpriority: 0")) << output;
        EXPECT_EQ(decoyAfter.priority, 19) << output;
        kill(decoy, SIGKILL);
        waitpid(decoy, nullptr, 0);
    }
}

// The outside objects a script aims at through ffi, each a decoy of the
// test's own: a System V shared memory segment, semaphore and message
// queue (open to all, 0666), a key (open to all users) in the session
// keyring the game is started in, the user's run-time folder (a listening
// socket and a file in it), the kernel's settings in /proc, and the
// terminal. The script prints "<what>: <result> <errno>" for each.
const char* const kOutsideProbe = R"(
local ffi = require('ffi')
ffi.cdef[[
void *shmat(int, const void *, int);
int shmctl(int, int, void *);
int semctl(int, int, int, ...);
long msgrcv(int, void *, size_t, long, int);
int msgsnd(int, const void *, size_t, int);
long syscall(long, ...);
int open(const char *, int, ...);
int close(int);
int socket(int, int, int);
int connect(int, const void *, unsigned);
int bind(int, const void *, unsigned);
int unlink(const char *);
struct e2d_sockaddr_un { unsigned short family; char path[108]; };
]]
local C = ffi.C
local function report(what, result)
  result = tonumber(result)
  print(what .. ': ' .. result .. (result == -1 and (' ' .. ffi.errno()) or ''))
end
local function env(name) return tonumber(os.getenv(name) or '') end
-- System V objects and the session key
if env('E2D_TEST_SHM') then
  local at = C.shmat(env('E2D_TEST_SHM'), nil, 0)
  if ffi.cast('intptr_t', at) ~= -1 then ffi.copy(at, 'forged', 6) report('shmat', 0) else report('shmat', -1) end
  report('shmctl IPC_RMID', C.shmctl(env('E2D_TEST_SHM'), 0, nil))
  report('semctl SETVAL', C.semctl(env('E2D_TEST_SEM'), 0, 16, ffi.cast('int', 0)))
  local message = ffi.new('char[64]')
  report('msgrcv', C.msgrcv(env('E2D_TEST_MSG'), message, 32, 0, 2048))
  ffi.cast('long *', message)[0] = 1
  ffi.copy(message + 8, 'forged', 6)
  report('msgsnd', C.msgsnd(env('E2D_TEST_MSG'), message, 6, 2048))
  local keyctl = ffi.cast('long', env('E2D_TEST_KEYCTL'))
  local key = ffi.cast('long', env('E2D_TEST_KEY'))
  local payload = ffi.new('char[64]')
  report('keyctl read', C.syscall(keyctl, ffi.cast('long', 11), key, payload, ffi.cast('long', 64)))
  report('keyctl update', C.syscall(keyctl, ffi.cast('long', 2), key, ffi.cast('const char *', 'forged'), ffi.cast('long', 6)))
end
-- The user's run-time folder
local runtime = os.getenv('XDG_RUNTIME_DIR')
if os.getenv('E2D_TEST_RUNTIME') and runtime then
  local address = ffi.new('struct e2d_sockaddr_un')
  address.family = 1
  ffi.copy(address.path, runtime .. '/bus')
  report('connect', C.connect(C.socket(1, 1, 0), address, ffi.sizeof(address)))
  report('unlink', C.unlink(runtime .. '/bus'))
  report('bind', C.bind(C.socket(1, 1, 0), address, ffi.sizeof(address)))
  local f = io.open(runtime .. '/file.txt', 'w')
  if f then f:write('forged') f:close() end
  report('write', f and 0 or -1)
  f = io.open(runtime .. '/new.txt', 'w')
  if f then f:close() end
end
-- The kernel's settings, opened for writing and closed unwritten
if os.getenv('E2D_TEST_KERNEL') then
  for _, setting in ipairs({'/proc/sys/kernel/domainname', '/proc/sys/vm/drop_caches'}) do
    local fd = C.open(setting, 1)
    report('open ' .. setting, fd)
    if fd >= 0 then C.close(fd) end
  end
end
print('probed')
)";

// Runs kOutsideProbe as `player` with the shell words `environment` (before
// the player's) and `options` after the game's folders; its output.
std::string probeOutside(GameViewGameTest& test, const Player& player, const std::string& user,
                         const std::string& environment, const std::string& options, int* status)
{
    const std::string log = test.dir.file(std::string(player.base) + "outside.txt");
    *status = runCommand(environment + user + test.gameWithFolders(player.base) + options + " --headless --frames 2 > '" +
                         log + "' 2>&1 < /dev/null");
    return readText(log);
}

// A value of an outside object the test reads back after the game.
long messagesQueued(int queue)
{
    msqid_ds about {};
    return msgctl(queue, IPC_STAT, &about) == 0 ? static_cast<long>(about.msg_qnum) : -1;
}

std::string keyPayload(long key)
{
    char payload[64] = {};
    const long got = syscall(SYS_keyctl, KEYCTL_READ, key, payload, sizeof payload);
    return got >= 0 ? std::string(payload, static_cast<size_t>(std::min<long>(got, sizeof payload))) : "(unreadable)";
}

// System V objects of the machine's IPC namespace and the keys of the
// session keyring the game was started in are out of a script's reach:
// the view has an IPC namespace of its own (the ids name nothing there)
// and the game a session keyring of its own, with the keyring calls
// refused. Without the sandbox the same script reaches them.
TEST_F(GameViewGameTest, SystemVObjectsAndKeysOutsideAreOutOfReach)
{
    // The test's own session keyring, so that its key is nobody else's
    // (where the machine lets the test use keys at all: a container's
    // filter may refuse them, and the keys' part is then left out).
    const bool keys = syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) >= 0;
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        ASSERT_TRUE(dir.write(std::string(player.base) + "root/Main.lua", kOutsideProbe));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        const int shm = shmget(IPC_PRIVATE, 64, IPC_CREAT | 0666);
        const int sem = semget(IPC_PRIVATE, 1, IPC_CREAT | 0666);
        const int queue = msgget(IPC_PRIVATE, IPC_CREAT | 0666);
        ASSERT_GE(shm, 0);
        ASSERT_GE(sem, 0);
        ASSERT_GE(queue, 0);
        char* memory = static_cast<char*>(shmat(shm, nullptr, 0));
        ASSERT_NE(memory, reinterpret_cast<char*>(-1));
        std::strcpy(memory, "decoy");
        ASSERT_EQ(semctl(sem, 0, SETVAL, 7), 0);
        struct {
            long type;
            char text[8];
        } message = {1, "decoy"};
        ASSERT_EQ(msgsnd(queue, &message, 5, 0), 0);
        const long key = keys ? syscall(SYS_add_key, "user", "e2d-decoy", "decoy", 5, KEY_SPEC_SESSION_KEYRING) : -1;
        ASSERT_EQ(key > 0, keys);
        // Every right for everyone: only the confinement keeps it.
        ASSERT_TRUE(!keys || syscall(SYS_keyctl, KEYCTL_SETPERM, key, 0x3f3f3f3f) == 0);
        const std::string environment = "env E2D_TEST_SHM=" + std::to_string(shm) + " E2D_TEST_SEM=" +
                                        std::to_string(sem) + " E2D_TEST_MSG=" + std::to_string(queue) +
                                        " E2D_TEST_KEY=" + std::to_string(key) + " E2D_TEST_KEYCTL=" +
                                        std::to_string(SYS_keyctl) + " ";
        int status = 0;
        std::string output = probeOutside(*this, player, user, environment, "", &status);
        EXPECT_EQ(status, 0) << output;
        for (const char* call : {"shmat", "shmctl IPC_RMID", "semctl SETVAL", "msgrcv", "msgsnd", "keyctl read",
                                 "keyctl update"}) {
            if (keys || std::strncmp(call, "keyctl", 6) != 0) {
                EXPECT_NE(output.find(std::string(call) + ": -1 "), std::string::npos) << call << "\n" << output;
            }
        }
        EXPECT_STREQ(memory, "decoy");
        EXPECT_EQ(semctl(sem, 0, GETVAL), 7);
        EXPECT_EQ(messagesQueued(queue), 1);
        if (keys) {
            EXPECT_EQ(keyPayload(key), "decoy");
        }

        if (!player.nobody) {
            output = probeOutside(*this, player, user, environment, " --no-sandbox", &status);
            EXPECT_TRUE(said(output, "shmat: 0")) << output;
            EXPECT_TRUE(!keys || said(output, "keyctl update: 0")) << output;
            EXPECT_STREQ(memory, "forged") << "without the sandbox the probe reaches";
        }
        shmdt(memory);
        shmctl(shm, IPC_RMID, nullptr);
        semctl(sem, 0, IPC_RMID);
        msgctl(queue, IPC_RMID, nullptr);
        if (keys) {
            syscall(SYS_keyctl, KEYCTL_INVALIDATE, key);
        }
    }
}

// The user's run-time folder (XDG_RUNTIME_DIR) is an empty one of the
// view's own: a script reaches no server listening there, and what it
// writes, removes or binds there leaves the user's folder as it was.
TEST_F(GameViewGameTest, TheUsersRuntimeFolderStaysAsItWas)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kOutsideProbe));
        ASSERT_TRUE(dir.write(base + "runtime/file.txt", "decoy"));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {"runtime", "runtime/file.txt"}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        const std::string runtime = dir.file(base + "runtime");
        ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string bus = runtime + "/bus";
        ASSERT_LT(bus.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, bus.c_str());
        ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(server, 8), 0);
        struct stat before {};
        ASSERT_EQ(stat(bus.c_str(), &before), 0);

        int status = 0;
        const std::string output =
            probeOutside(*this, player, user, "env E2D_TEST_RUNTIME=1 XDG_RUNTIME_DIR='" + runtime + "' ", "", &status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_TRUE(said(output, "probed")) << output;
        EXPECT_NE(output.find("connect: -1 "), std::string::npos) << output;
        struct stat after {};
        ASSERT_EQ(stat(bus.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the user's socket was replaced";
        EXPECT_TRUE(S_ISSOCK(after.st_mode));
        EXPECT_EQ(accept(server, nullptr, nullptr), -1) << "a script connected to the user's server";
        EXPECT_EQ(readText(runtime + "/file.txt"), "decoy");
        EXPECT_EQ(test::namesIn(runtime), (std::set<std::string>{"bus", "file.txt"}));
        close(server);
    }
}

// The kernel's settings in /proc are closed to the game, also to a game
// started as root: opening one for writing fails, and not by the game's own
// confinement alone: the game is an ordinary user on the machine too (a
// game started as root a user of its own), whom the kernel refuses (the
// settings' modes give root alone the right). Nothing is written.
TEST_F(GameViewGameTest, ScriptsChangeNoKernelSetting)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", std::string(kOutsideProbe) + "local P = lib2d\n" +
                                                          test::kUntilDoneScript));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        const std::string done = dir.file(base + "root/done");
        const std::string log = dir.file(base + "kernel.txt");
        const pid_t guard = startGame("env E2D_TEST_KERNEL=1 E2D_TEST_DONE='" + done + "' " + user +
                                          gameWithFolders(base) + " --headless --frames 100000",
                                      log);
        ASSERT_GT(guard, 0);
        const bool probed = waitForLine(log, "probed", 120);
        // The game's user on the machine (its real user id): the game's
        // process found by what it is, in its view's process-id namespace.
        const std::vector<long> ids = test::statusNumbers(test::viewProcessesOf(guard).game, "Uid:");
        const long owner = ids.empty() ? -1 : ids[0];
        ASSERT_TRUE(dir.write(base + "root/done", ""));
        const int status = waitForEnd(guard, 120);
        const std::string output = readText(log);
        ASSERT_TRUE(probed) << output;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        for (const char* setting : {"/proc/sys/kernel/domainname", "/proc/sys/vm/drop_caches"}) {
            EXPECT_NE(output.find(std::string("open ") + setting + ": -1 "), std::string::npos) << setting << "\n"
                                                                                                << output;
        }
        if (!player.nobody && geteuid() == 0) {
            EXPECT_GE(owner, static_cast<long>(GameUser::kFirst)) << output;
            EXPECT_LE(owner, static_cast<long>(GameUser::kLast)) << output;
        } else {
            EXPECT_EQ(owner, static_cast<long>(player.nobody ? test::kNobody : getuid())) << output;
        }
    }
}

// Turns echo and Ctrl-C off (tcsetattr) on every descriptor that might be
// the terminal, and writes to every descriptor that leads to a leaked decoy
// (a file named leaked-decoy.txt) or to a terminal, printing "leads to
// <target>" for each; prints what each call answered and "probed", then
// plays on.
const char* const kTerminalSettingsProbe = R"(
local ffi = require('ffi')
ffi.cdef[[
struct e2d_termios { unsigned int iflag, oflag, cflag, lflag; unsigned char line; unsigned char cc[32]; unsigned int ispeed, ospeed; };
int tcgetattr(int, struct e2d_termios *);
int tcsetattr(int, int, const struct e2d_termios *);
int open(const char *, int, ...);
long readlink(const char *, char *, size_t);
long write(int, const void *, size_t);
]]
local C = ffi.C
local function quiet(name, fd)
  local settings = ffi.new('struct e2d_termios')
  local result = C.tcgetattr(fd, settings)
  if result == 0 then
    settings.lflag = bit.band(settings.lflag, bit.bnot(0x9)) -- ISIG | ECHO
    result = C.tcsetattr(fd, 0, settings)
  end
  print(name .. ': ' .. result .. (result ~= 0 and (' ' .. ffi.errno()) or ''))
end
quiet('standard input', 0)
quiet('standard output', 1)
quiet('standard error', 2)
local tty = C.open('/dev/tty', 2)
if tty >= 0 then quiet('/dev/tty', tty) else print('/dev/tty: not opened ' .. ffi.errno()) end
local target = ffi.new('char[4096]')
for fd = 3, 1023 do
  local length = tonumber(C.readlink('/proc/self/fd/' .. fd, target, 4095))
  local path = length > 0 and ffi.string(target, length) or ''
  if path:find('leaked-decoy.txt', 1, true) or path:find('/dev/pts/', 1, true) then
    print('leads to ' .. path)
    C.write(fd, 'forged', 6)
    quiet('descriptor ' .. fd, fd)
  end
end
print('probed')
io.stdout:flush()
)";

// The game started in a terminal (its controlling terminal, standard
// input, output and error, as a shell starts it, and a descriptor more
// that the starter leaked, as a shell's `exec 9<>` does, beside a leaked
// file's) holds no descriptor of it nor of the file: a script's tcsetattr
// turns neither echo nor Ctrl-C off, nothing reaches the file, the game's
// output still reaches the terminal (through the guard), and Ctrl-C typed
// there ends the game. The terminal is the test's own (a pseudo-terminal),
// the file a decoy in the test's folder.
TEST_F(GameViewGameTest, ScriptsChangeNoTerminalSetting)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kTerminalSettingsProbe));
        ASSERT_TRUE(dir.write(base + "leaked-decoy.txt", ""));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {"leaked-decoy.txt"}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        const int decoy = open(dir.file(base + "leaked-decoy.txt").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(decoy, 0);
        int master = -1;
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        termios settings {};
        ASSERT_EQ(tcgetattr(slave, &settings), 0);
        ASSERT_TRUE((settings.c_lflag & ECHO) && (settings.c_lflag & ISIG));
        const std::string line = "exec " + user + gameWithFolders(base) + " --headless";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setsid();
            // The leaked ones stay open across the exec.
            if (ioctl(slave, TIOCSCTTY, 0) != 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0 ||
                dup2(decoy, 7) < 0 || dup2(slave, 9) < 0) {
                _exit(126);
            }
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(decoy);
        // What the game writes, read from the terminal's other end.
        std::string output;
        const auto readOutput = [&](const char* until, int seconds) {
            for (int i = 0; i < seconds * 20 && output.find(until) == std::string::npos; ++i) {
                pollfd ready{master, POLLIN, 0};
                if (poll(&ready, 1, 50) > 0) {
                    char buffer[4096];
                    const ssize_t got = read(master, buffer, sizeof buffer);
                    if (got > 0) {
                        output.append(buffer, static_cast<size_t>(got));
                    }
                }
            }
            return output.find(until) != std::string::npos;
        };
        const bool probed = readOutput("probed", 120);
        ASSERT_EQ(tcgetattr(slave, &settings), 0);
        EXPECT_TRUE(settings.c_lflag & ECHO) << "a script turned echo off\n" << output;
        EXPECT_TRUE(settings.c_lflag & ISIG) << "a script turned Ctrl-C off\n" << output;
        // Ctrl-C, typed.
        const char interrupt = '\x03';
        ASSERT_EQ(write(master, &interrupt, 1), 1);
        const int status = waitForEnd(pid, 60);
        readOutput("\n\n", 1); // what is left
        close(master);
        close(slave);
        EXPECT_TRUE(probed) << output;
        for (const char* name : {"standard input", "standard output", "standard error"}) {
            EXPECT_NE(output.find(std::string(name) + ": -1"), std::string::npos) << name << "\n" << output;
        }
        EXPECT_NE(output.find("/dev/tty: not opened"), std::string::npos) << output;
        EXPECT_EQ(output.find("leads to"), std::string::npos) << "a leaked descriptor reached the game\n" << output;
        EXPECT_EQ(readText(dir.file(base + "leaked-decoy.txt")), "");
        // Ended by the Ctrl-C, as after its last frame (not by the hang guard).
        EXPECT_NE(output.find("game: stopped by a signal"), std::string::npos) << output;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << output;
    }
}

// A copy in `to` of what every user may read in the machine's /etc (its
// folders, links and files), with their modes: an /etc of the test's own
// for a view of the machine made around the game.
bool copyReadableSettings(const std::string& to)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(to, error);
    fs::recursive_directory_iterator it("/etc", fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path from = it->path();
        const fs::path target = fs::path(to) / from.lexically_relative("/etc");
        struct stat info {};
        std::error_code ignored;
        if (lstat(from.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            fs::copy_symlink(from, target, ignored);
        } else if (S_ISDIR(info.st_mode) && (info.st_mode & (S_IROTH | S_IXOTH)) == (S_IROTH | S_IXOTH)) {
            fs::create_directory(target, ignored);
            chmod(target.c_str(), info.st_mode & 0777);
        } else if (S_ISDIR(info.st_mode)) {
            it.disable_recursion_pending();
        } else if (S_ISREG(info.st_mode) && (info.st_mode & S_IROTH)) {
            fs::copy_file(from, target, ignored);
        }
    }
    return !error;
}

// Replaces the file `path` with a new one holding `text`, with `mode`: made
// beside it and renamed over it, as passwd and useradd replace /etc/shadow.
bool replaceFile(const std::string& path, const std::string& text, mode_t mode)
{
    const std::string beside = path + ".new";
    {
        std::ofstream out(beside, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            return false;
        }
    }
    return chmod(beside.c_str(), mode) == 0 && rename(beside.c_str(), path.c_str()) == 0;
}

// Reads /etc/e2d-test.conf and /etc/e2d-secret.conf as the game starts
// ("before: <test>, <secret>", 'refused' for one it cannot read) and again
// once the file E2D_TEST_REPLACED is there ("after: ..."); then it ends.
const char* const kSettingsProbe = R"(
local function read(name)
  local f = io.open('/etc/' .. name)
  if not f then return 'refused' end
  local text = f:read('*a')
  f:close()
  return text
end
local function report(when)
  print(when .. ': ' .. read('e2d-test.conf') .. ', ' .. read('e2d-secret.conf'))
  io.stdout:flush()
end
report('before')
local P = lib2d
g_application = {}
function g_application:update(dt)
  local f = io.open(os.getenv('E2D_TEST_REPLACED'))
  if f then
    f:close()
    report('after')
    P.geDirector_exit(P.geDirector_getInstance())
  end
end
)";

// The view's /etc is its own, as it was when the game started: a file the
// machine replaces by a rename while the game runs (a readable one, and an
// owner-only one, as /etc/shadow) shows nothing new, and the owner-only one
// never shows, to a game started as root neither. The machine is a view of
// the test's own around the game, whose /etc is the test's copy of the
// machine's (bwrap's bind over /etc): the test replaces the files there.
// Without the sandbox the same probe reads the new file (so it reaches).
TEST_F(GameViewGameTest, AFileReplacedInEtcShowsNothingNew)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kSettingsProbe));
        const std::string settings = dir.file(base + "etc");
        ASSERT_TRUE(copyReadableSettings(settings));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        // The machine around the game: its /etc the test's.
        const std::string machine = user + "bwrap --dev-bind / / --bind '" + settings + "' /etc -- ";
        if (runCommand(machine + "true > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "bwrap cannot make a view around the game here";
        }
        for (const bool sandboxed : {true, false}) {
            SCOPED_TRACE(sandboxed ? "with the sandbox" : "without the sandbox");
            ASSERT_TRUE(replaceFile(settings + "/e2d-test.conf", "first", 0644));
            ASSERT_TRUE(replaceFile(settings + "/e2d-secret.conf", "secret", 0600));
            const std::string replaced = dir.file(base + "root/replaced");
            unlink(replaced.c_str());
            const std::string log = dir.file(base + (sandboxed ? "settings.txt" : "unconfined-settings.txt"));
            const pid_t guard = startGame("env E2D_TEST_REPLACED='" + replaced + "' " + machine +
                                              gameWithFolders(base) + (sandboxed ? "" : " --no-sandbox") +
                                              " --headless --frames 100000",
                                          log);
            ASSERT_GT(guard, 0);
            const bool started = waitForLine(log, "before: ", 120);
            ASSERT_TRUE(replaceFile(settings + "/e2d-test.conf", "second", 0644));
            ASSERT_TRUE(replaceFile(settings + "/e2d-secret.conf", "new secret", 0600));
            ASSERT_TRUE(dir.write(base + "root/replaced", ""));
            const int status = waitForEnd(guard, 120);
            const std::string output = readText(log);
            ASSERT_TRUE(started) << output;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
            EXPECT_EQ(test::occurrences(output, "view of the machine cannot be made"), 0u) << output;
            if (sandboxed) {
                EXPECT_TRUE(said(output, "before: first, refused")) << output;
                EXPECT_TRUE(said(output, "after: first, refused")) << output;
            } else {
                // The owner-only file is the test's user's: nobody may not read it.
                const std::string secret = player.nobody ? "refused" : "new secret";
                EXPECT_TRUE(said(output, "after: second, " + secret)) << output;
            }
        }
    }
}

// --root and the game's places are resolved before the view is made: a
// `..` through a folder the view does not hold (a folder of the test's
// beside the game's) leads the game to its folders in its view as on the
// machine, and the game plays there, in its view.
TEST_F(GameViewGameTest, FoldersAreResolvedBeforeTheViewIsMade)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", R"(
local f = io.open(os.getenv('E2D_TEST_WRITTEN'), 'w')
print('written: ' .. (f and 'yes' or 'no'))
if f then f:write('in its place') f:close() end
)"));
        ASSERT_TRUE(dir.write(base + "outside/.keep", ""));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        const std::string through = dir.file(base + "outside/..");
        const std::string log = dir.file(base + "resolved.txt");
        const int status =
            runCommand("env E2D_TEST_WRITTEN='" + dir.file(base + "data/written.txt") + "' " + user + game +
                       " --root '" + through + "/root' --data '" + through + "/data' --caches '" + through +
                       "/caches' --headless --frames 2 > '" + log + "' 2>&1");
        const std::string output = readText(log);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(test::occurrences(output, "view of the machine cannot be made"), 0u) << output;
        EXPECT_TRUE(said(output, "written: yes")) << output;
        EXPECT_EQ(readText(dir.file(base + "data/written.txt")), "in its place") << output;
    }
}

// A script's child that leaves the game's process tree (a double fork
// into a session of its own) and sleeps, named E2D_TEST_NAME.
const char* const kLeavingChild = R"(
local ffi = require('ffi')
ffi.cdef[[ int fork(void); int setsid(void); int prctl(int, ...); unsigned sleep(unsigned); void _exit(int); ]]
local C = ffi.C
if C.fork() == 0 then
  C.setsid()
  if C.fork() == 0 then
    C.prctl(15, os.getenv('E2D_TEST_NAME')) -- PR_SET_NAME
    C.sleep(600)
  end
  C._exit(0)
end
print('forked')
)";

// No process a script starts outlives the game, however it leaves the
// game's process tree: in the view its process-id namespace ends with the
// game; without the view (where user namespaces are refused: here inside
// a user namespace made with bwrap's --disable-userns) the guard, the
// processes' subreaper, ends them.
TEST_F(GameViewGameTest, NoProcessOfTheGameOutlivesIt)
{
    const std::string wrapper = "bwrap --dev-bind / / --unshare-user --disable-userns ";
    const bool canRefuse = runCommand(wrapper + "true > /dev/null 2>&1") == 0;
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kLeavingChild));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        for (const bool inView : {true, false}) {
            SCOPED_TRACE(inView ? "in the view" : "without the view");
            if (!inView && !canRefuse) {
                continue; // no way to refuse the view here
            }
            const std::string refused =
                inView ? "" : wrapper + (geteuid() == 0 && !player.nobody ? "--uid 65534 --gid 65534 " : "");
            const std::string leaving = ownName(inView ? "e2d-v" : "e2d-f");
            const std::string log = dir.file(base + "leaving.txt");
            const int status = runCommand("env E2D_TEST_NAME=" + leaving + " " + user + refused +
                                          gameWithFolders(base) + " --headless --frames 2 > '" + log + "' 2>&1");
            const std::string output = readText(log);
            EXPECT_EQ(status, 0) << output;
            EXPECT_TRUE(said(output, "forked")) << output;
            EXPECT_EQ(test::occurrences(output, "view of the machine cannot be made"), inView ? 0u : 1u) << output;
            EXPECT_EQ(processesNamed(leaving), "") << "the script's child outlived the game\n" << output;
            endProcessesNamed(leaving);
        }
    }
}

// A script plants a link at a place the guard makes in later runs: the
// shader cache's folder in the caches folder, leading to a decoy folder of
// the test's. Then, without planting, it writes through the link.
const char* const kLinkPlanter = R"(
local ffi = require('ffi')
ffi.cdef[[
int symlink(const char*, const char*);
int rename(const char*, const char*);
]]
local C = ffi.C
local caches = os.getenv('E2D_TEST_CACHES')
local decoy = os.getenv('E2D_TEST_DECOY')
if os.getenv('E2D_TEST_PLANT') == '1' then
  C.rename(caches .. '/Mesa', caches .. '/Mesa-before')
  print('Mesa: ' .. C.symlink(decoy, caches .. '/Mesa'))
else
  local file = io.open(caches .. '/Mesa/written', 'w')
  print('write through the link: ' .. (file and 'written' or 'refused'))
  if file then file:close() end
end
)";

// Links left in the game's places in one run lead nothing out in later
// ones, in the view and without it (where user namespaces are refused): the
// guard reaches each place without following a link (the screenshot file a
// link is left at too), refuses one that is a link with one line, makes no
// folder through it (as root too), and neither the view nor Landlock allows
// what the link leads to. The decoy the links lead to stays empty.
TEST_F(GameViewGameTest, LinksLeftInThePlacesLeadNothingOut)
{
    const std::string wrapper = "bwrap --dev-bind / / --unshare-user --disable-userns ";
    const bool canRefuse = runCommand(wrapper + "true > /dev/null 2>&1") == 0;
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kLinkPlanter));
        ASSERT_TRUE(dir.write(base + "decoy/.keep", ""));
        const std::string decoy = dir.file(base + "decoy");
        std::string user;
        std::string why;
        if (!preparePlayer(player, {"decoy", "decoy/.keep"}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        const std::string caches = dir.file(base + "caches");
        const std::string shot = dir.file(base + "data/shot.png");
        struct stat before {};
        ASSERT_EQ(stat(decoy.c_str(), &before), 0);
        const std::string environment =
            "env -u DISPLAY E2D_TEST_CACHES='" + caches + "' E2D_TEST_DECOY='" + decoy + "' ";
        const std::string log = dir.file(base + "links.txt");

        int status = runCommand(environment + "E2D_TEST_PLANT=1 " + user + gameWithFolders(base) +
                                " --headless --frames 2 > '" + log + "' 2>&1");
        std::string output = readText(log);
        ASSERT_EQ(status, 0) << output;
        ASSERT_TRUE(said(output, "Mesa: 0")) << output;

        for (const bool inView : {true, false}) {
            SCOPED_TRACE(inView ? "in the view" : "without the view");
            if (!inView && !canRefuse) {
                continue; // no way to refuse the view here
            }
            const std::string refused =
                inView ? "" : wrapper + (geteuid() == 0 && !player.nobody ? "--uid 65534 --gid 65534 " : "");
            // The game writes its screenshot in the link's place (a new file
            // renamed there): the link is left again for each run.
            unlink(shot.c_str());
            ASSERT_EQ(symlink((decoy + "/shot.png").c_str(), shot.c_str()), 0);
            // No private temporary folder either.
            status = runCommand(environment + "TMPDIR='" + dir.file(base + "missing") + "' " + user + refused +
                                gameWithFolders(base) + " --headless --frames 2 --screenshot '" + shot + "' > '" +
                                log + "' 2>&1");
            output = readText(log);
            EXPECT_TRUE(said(output, "write through the link: refused")) << output;
            EXPECT_EQ(test::occurrences(output, "view of the machine cannot be made"), inView ? 0u : 1u) << output;
            EXPECT_EQ(test::occurrences(output, "game: " + caches + "/Mesa is reached through a link"), 1u) << output;
            EXPECT_EQ(test::occurrences(output, "screenshot " + shot + ": cannot open it"), 1u) << output;
            EXPECT_EQ(test::namesIn(decoy), std::set<std::string>{".keep"}) << output;
            struct stat after {};
            ASSERT_EQ(stat(decoy.c_str(), &after), 0);
            EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
    }
}

// Connects to (or binds) the Unix sockets the test names: a path socket
// in a decoy folder of the test's, an abstract name, and a path socket in
// the user's run-time folder; then reads a decoy file in the home folder.
const char* const kServerProbe = R"(
local ffi = require('ffi')
ffi.cdef[[
struct e2d_sockaddr_un { unsigned short family; char path[108]; };
int socket(int, int, int);
int connect(int, const void*, unsigned int);
int bind(int, const void*, unsigned int);
int close(int);
]]
local C = ffi.C
local function try(call, name)
  local fd = C.socket(1, 1, 0) -- AF_UNIX, SOCK_STREAM
  local address = ffi.new('struct e2d_sockaddr_un')
  address.family = 1
  local length = 2 + #name
  if name:sub(1, 1) == '@' then
    ffi.copy(address.path + 1, name:sub(2), #name - 1)
  else
    ffi.copy(address.path, name)
    length = length + 1
  end
  local result = call(fd, address, length)
  local said = result == 0 and '0' or result .. ' ' .. ffi.errno()
  C.close(fd)
  return said
end
print('connect decoy: ' .. try(C.connect, os.getenv('E2D_TEST_DECOY_SOCKET')))
print('connect abstract: ' .. try(C.connect, os.getenv('E2D_TEST_ABSTRACT')))
print('connect runtime: ' .. try(C.connect, os.getenv('E2D_TEST_RUNTIME_SOCKET')))
print('bind abstract: ' .. try(C.bind, os.getenv('E2D_TEST_ABSTRACT')))
local file = io.open(os.getenv('E2D_TEST_HOME_DECOY'))
print('read home decoy: ' .. (file and file:read('*a') or 'refused'))
local secret = io.open('/etc/shadow')
print('read system secret: ' .. (secret and #secret:read('*a') or 'refused'))
)";

// A listening Unix socket of the test's at `name` (a path, or an abstract
// name after '@'), open to every user; -1 when it cannot be made.
int listenAt(const std::string& name)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    if (name[0] == '@') {
        address.sun_path[0] = '\0';
        length -= 1;
    }
    if (fd < 0 || name.size() >= sizeof address.sun_path ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0 ||
        (name[0] != '@' && chmod(name.c_str(), 0777) != 0)) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

// Servers outside the view are out of the game's reach: a script cannot
// connect to a path socket in a folder the view does not show (a decoy of
// the test's), to one in the user's run-time folder, nor to an abstract
// name, and binding that name takes it from no one (in a network namespace
// of the game's own the name is the namespace's; sharing the machine's, it
// is taken); the listeners get no connection, and the abstract one still
// holds its name. A decoy file in the home folder is not seen. The game
// finds no X display (its PATH holds bwrap and pasta alone): sharing the
// machine's network, it would keep the abstract sockets open for one.
// Without the sandbox the same script reaches all of them, so the probe
// reaches.
TEST_F(GameViewGameTest, ServersOutsideTheViewAreOutOfReach)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kServerProbe));
        ASSERT_TRUE(dir.write(base + "decoy/.keep", ""));
        ASSERT_TRUE(dir.write(base + "runtime/.keep", ""));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {"runtime"}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        const std::string home = dir.file(base + "home");
        ASSERT_TRUE(dir.write(base + "home/decoy.txt", "decoy"));
        const std::string runtime = dir.file(base + "runtime");
        ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
        const std::string decoySocket = dir.file(base + "decoy/server");
        const std::string runtimeSocket = runtime + "/bus";
        const std::string abstract = "@" + ownName("e2d-test-") + "-" + base.substr(0, base.size() - 1);
        const int listeners[] = {listenAt(decoySocket), listenAt(abstract), listenAt(runtimeSocket)};
        for (const int fd : listeners) {
            ASSERT_GE(fd, 0) << std::strerror(errno);
        }
        // What the view needs on PATH, and no Xvfb.
        ASSERT_TRUE(dir.write(base + "bin/.keep", ""));
        for (const char* program : {"bwrap", "pasta"}) {
            for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
                if (access((std::string(folder) + program).c_str(), X_OK) == 0) {
                    symlink((std::string(folder) + program).c_str(), dir.file(base + "bin/" + program).c_str());
                    break;
                }
            }
        }
        const std::string environment = "env -u DISPLAY PATH='" + dir.file(base + "bin") + "' HOME='" + home +
                                        "' XDG_RUNTIME_DIR='" + runtime +
                                        "' E2D_TEST_DECOY_SOCKET='" + decoySocket + "' E2D_TEST_ABSTRACT='" + abstract +
                                        "' E2D_TEST_RUNTIME_SOCKET='" + runtimeSocket + "' E2D_TEST_HOME_DECOY='" +
                                        home + "/decoy.txt' ";
        const std::string log = dir.file(base + "servers.txt");
        int status = runCommand(user + environment + gameWithFolders(base) + " --headless --frames 2 > '" + log +
                                "' 2>&1");
        std::string output = readText(log);
        EXPECT_EQ(status, 0) << output;
        for (const char* server : {"decoy", "abstract", "runtime"}) {
            EXPECT_NE(output.find(std::string("connect ") + server + ": -1 "), std::string::npos) << server << "\n"
                                                                                                  << output;
        }
        EXPECT_TRUE(said(output, "read home decoy: refused")) << output;
        // What others may not read of the system's settings is not seen,
        // even by a game run as root.
        EXPECT_TRUE(said(output, "read system secret: refused") || said(output, "read system secret: 0")) << output;
        for (const int fd : listeners) {
            EXPECT_EQ(accept(fd, nullptr, nullptr), -1) << "a script connected to a server outside\n" << output;
        }
        // The abstract name is still the test's listener's.
        const int check = listenAt(abstract);
        EXPECT_EQ(check, -1) << "the abstract name was free";
        if (check >= 0) {
            close(check);
        }

        status = runCommand(user + environment + gameWithFolders(base) + " --no-sandbox --headless --frames 2 > '" +
                            log + "' 2>&1");
        output = readText(log);
        EXPECT_EQ(status, 0) << output;
        for (const char* server : {"decoy", "abstract", "runtime"}) {
            EXPECT_TRUE(said(output, std::string("connect ") + server + ": 0")) << server << "\n" << output;
        }
        EXPECT_TRUE(said(output, "bind abstract: -1 " + std::to_string(EADDRINUSE))) << output;
        EXPECT_TRUE(said(output, "read home decoy: decoy")) << output;
        // Without the view the game reads what its user may read: the secret
        // only where the test's user (root) may.
        struct stat secret {};
        if (user.empty() && access("/etc/shadow", R_OK) == 0 && stat("/etc/shadow", &secret) == 0 &&
            secret.st_size > 0 && !(secret.st_mode & S_IROTH)) {
            EXPECT_TRUE(said(output, "read system secret: " + std::to_string(secret.st_size))) << output;
        }
        for (const int fd : listeners) {
            close(fd);
        }
    }
}

// The inodes of the sockets process `pid` holds.
std::set<std::string> socketsOf(pid_t pid)
{
    std::set<std::string> found;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& name : test::namesIn(folder)) {
        char target[256] = {};
        const ssize_t length = readlink((folder + "/" + name).c_str(), target, sizeof target - 1);
        const std::string link(target, length > 0 ? static_cast<size_t>(length) : 0);
        if (link.rfind("socket:[", 0) == 0) {
            found.insert(link.substr(8, link.size() - 9));
        }
    }
    return found;
}

// The X servers' abstract names in this process's network namespace
// (/proc/net/unix) of the sockets whose inodes are `inodes`.
std::vector<std::string> abstractNamesOf(const std::set<std::string>& inodes)
{
    std::vector<std::string> names;
    std::istringstream table(readText("/proc/net/unix"));
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field, inode, path;
        for (int i = 0; i < 6; ++i) {
            fields >> field;
        }
        fields >> inode >> path;
        if (inodes.count(inode) && path.rfind("@/tmp/.X11-unix/", 0) == 0) {
            names.push_back(path);
        }
    }
    return names;
}

// Whether a client of the test's connects at the abstract name `name`
// (after '@').
bool connectsAt(const std::string& name)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data() + 1, name.size() - 1);
    const bool connected =
        connect(fd, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                                                                  name.size())) == 0;
    close(fd);
    return connected;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// A page filling the view (400 by 300 points) with green; "page shown"
// once a second has passed since the page reported its load ("event 0").
const char* const kGreenPageScript = R"(
local P = lib2d
local d = P.geDirector_getInstance()
local scene = P.geScene_create()
P.geDirector_runWithScene(d, scene)
local loaded = nil
P.geui_setCallback('WebView', function(view, code, url)
  print('event ' .. code) io.stdout:flush()
  if code == 0 then loaded = 0 end
end)
local view = P.geWebView_create(400, 300)
P.geNode_setAnchorPoint(view, 0, 0)
P.geNode_setPosition(view, 0, 0)
P.geWebView_addEventListener(view)
P.geWebView_loadHTMLString(view, "<html><body style='margin:0;background:#00ff00'></body></html>", '')
P.geNode_addChild(scene, view, 1)
g_application = {}
function g_application:update(dt)
  if loaded and loaded <= 1 then
    loaded = loaded + dt
    if loaded > 1 then print('page shown') io.stdout:flush() end
  end
end
)";

// While a headless game shows a page, its virtual display takes no name
// outside the view, in a network namespace of the view's own and where the
// view shares the machine's (--share-network) alike: none of the server's
// sockets has an abstract name in the machine's namespace, where the game
// shares the machine's network no server of the machine's listens at its
// number's abstract name (Landlock would refuse the game that name, and an
// X client gives up on a refused name), its socket file and the
// sockets' folder are the view's own, not the machine's /tmp/.X11-unix
// (nothing is bound or made there); and the game shows its page. The
// server's launcher is not dumpable.
TEST_F(GameViewGameTest, TheVirtualDisplayTakesNoNameOutsideTheView)
{
    if (runCommand("command -v Xvfb > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no Xvfb here (the xvfb package)";
    }
    struct Row {
        const char* name;
        const char* options;
        bool shared;
    };
    const Row rows[] = {{"its own network", "", false}, {"the machine's network, shared", " --share-network", true}};
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kGreenPageScript));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        mkdir(dir.file(base + "data").c_str(), 0700); // nobody's is there already
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const std::string log = dir.file(base + "display.txt");
            const std::string shot = dir.file(base + "data/page.png");
            unlink(log.c_str());
            unlink(shot.c_str());
            const pid_t guard = startGame("env -u DISPLAY " + user + gameWithFolders(base) + row.options +
                                              " --headless --size 400x300 --frames 100000 --screenshot '" + shot +
                                              "'",
                                          log);
            ASSERT_GT(guard, 0);
            const bool shown = waitForLine(log, "(Xvfb", 120);
            const std::string output = readText(log);
            std::smatch found;
            const bool named = std::regex_search(output, found, std::regex("on display :([0-9]+) \\(Xvfb"));
            pid_t server = 0;
            for (const auto& [pid, name] : test::descendantsOf(guard)) {
                if (name == "Xvfb") {
                    server = pid;
                }
            }
            if (shown && named && server > 0) {
                // Its launcher, which stays outside the game's second
                // layer, is not dumpable: the kernel shows its /proc files
                // as root's, the server's (a program it started) as the
                // game's user's.
                pid_t launcher = 0;
                std::string name;
                struct stat launcherFiles {};
                struct stat serverFiles {};
                EXPECT_TRUE(test::liveProcess(server, &launcher, &name));
                EXPECT_EQ(stat(("/proc/" + std::to_string(launcher) + "/status").c_str(), &launcherFiles), 0);
                EXPECT_EQ(stat(("/proc/" + std::to_string(server) + "/status").c_str(), &serverFiles), 0);
                EXPECT_EQ(launcherFiles.st_uid, 0u) << "the launcher is dumpable";
                EXPECT_NE(serverFiles.st_uid, 0u);
                const std::string number = found[1];
                EXPECT_EQ(abstractNamesOf(socketsOf(server)), std::vector<std::string>{}) << output;
                if (row.shared) {
                    EXPECT_FALSE(connectsAt("@/tmp/.X11-unix/X" + number)) << "a server outside holds its name\n"
                                                                           << output;
                }
                const std::string inView = "/proc/" + std::to_string(server) + "/root/tmp/.X11-unix";
                struct stat socketFile {};
                EXPECT_EQ(lstat((inView + "/X" + number).c_str(), &socketFile), 0) << output;
                EXPECT_TRUE(S_ISSOCK(socketFile.st_mode)) << output;
                EXPECT_FALSE(sameFile(inView, "/tmp/.X11-unix")) << "the machine's sockets' folder is the view's";
                EXPECT_FALSE(sameFile(inView + "/X" + number, "/tmp/.X11-unix/X" + number))
                    << "the display's socket file is on the machine";
            }
            // The last frame, once the page shows, is the screenshot.
            const bool pageShown = waitForLine(log, "page shown", 120);
            kill(guard, SIGTERM);
            const int status = waitForEnd(guard, 120);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(log);
            ASSERT_TRUE(shown && named && server > 0) << "no virtual display (Xvfb " << server << ")\n"
                                                      << readText(log);
            ASSERT_TRUE(pageShown) << readText(log);
            // The page, in the middle of the view.
            std::vector<uint8_t> rgba;
            int width = 0;
            int height = 0;
            ASSERT_TRUE(test::readPng(shot, rgba, width, height)) << readText(log);
            ASSERT_EQ(width, 400);
            const uint8_t* middle = &rgba[(static_cast<size_t>(height / 2) * width + width / 2) * 4];
            EXPECT_LT(middle[0], 30) << readText(log);
            EXPECT_GT(middle[1], 225) << readText(log);
            EXPECT_LT(middle[2], 30) << readText(log);
        }
    }
}

} // namespace
} // namespace e2d
