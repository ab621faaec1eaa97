// A game started as root is a user of its own for its run
// (app/confinement/GameUser.h), probed through the game executable: no
// process of another user outside the game's tree (the user nobody, an
// ordinary user) reaches the game's processes, namespaces or places, nor
// the copy of its display's cookie; no process outside its tree holds its
// user, and two games at once hold two users; no object a user gives the
// range takes an id from it. Where no view can be had for it, the game
// started as root does not start. Every target is the test's own (games it
// started, files in its folder, message queues in an IPC namespace of its
// own).

#include "app/confinement/GameUser.h"
#include "app/confinement/StopGuard.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "tests/app/PlayerGameTest.h"
#include "tests/app/Processes.h"
#include "tests/support/ColourClips.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/nsfs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace e2d {
namespace {

using test::readText;
using test::said;

// Words that make the machine around the game: one whose /run is
// read-only (no lock for a user of its own can be made there), and one
// that refuses user namespaces.
const std::string kReadOnlyRun = "bwrap --dev-bind / / --tmpfs /run --remount-ro /run -- ";
const std::string kNoUserNamespaces = "bwrap --dev-bind / / --unshare-user --disable-userns -- ";

class GameUserGameTest : public test::PlayerGameTest {
protected:
    // Why a game started as root cannot be played in those machines here
    // (the test not run as root, or bwrap cannot make one); empty when it
    // can.
    static std::string whyNoMachines()
    {
        if (geteuid() != 0) {
            return "not run as root";
        }
        for (const std::string& machine : {kReadOnlyRun, kNoUserNamespaces}) {
            if (test::runCommand(machine + "true > /dev/null 2>&1") != 0) {
                return "bwrap cannot make this view around the game here: " + machine;
            }
        }
        return std::string();
    }
};

// Makes a file in the game's writable folder, says so, and plays until the
// file E2D_TEST_DONE names is there.
const std::string kWaitingGame = R"(
local f = io.open(os.getenv('E2D_TEST_MADE'), 'w')
f:write('made') f:close()
print('ready') io.stdout:flush()
local P = lib2d
)" + std::string(test::kUntilDoneScript);

// An authority file holding a cookie for the display `number`, for any
// host (FamilyWild).
std::string authorityRecord(const std::string& number)
{
    const auto field = [](const std::string& bytes) {
        return std::string(1, static_cast<char>(bytes.size() >> 8)) + static_cast<char>(bytes.size() & 0xff) + bytes;
    };
    return std::string("\xff\xff", 2) + field("") + field(number) + field("MIT-MAGIC-COOKIE-1") +
           field(std::string(16, '\x5a'));
}

// An attempt on the game, answering the errno it met (0: it went through).
struct Attempt {
    std::string what;
    std::function<int()> run;
};

int failure(long result)
{
    return result >= 0 ? 0 : errno;
}

int opened(int fd)
{
    const int error = fd >= 0 ? 0 : errno;
    if (fd >= 0) {
        close(fd);
    }
    return error;
}

// Runs `attempts` in a process of the user and group `id` (no other group,
// no capability; the test's own root when negative) and answers each as
// "<what>: <errno>".
std::string attemptAs(int id, const std::vector<Attempt>& attempts)
{
    int answers[2];
    if (pipe(answers) != 0) {
        return "no pipe";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(answers[0]);
        if (id >= 0 && (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0)) {
            _exit(100);
        }
        std::string said;
        for (const Attempt& attempt : attempts) {
            said += attempt.what + ": " + std::to_string(attempt.run()) + "\n";
        }
        const ssize_t written = write(answers[1], said.data(), said.size());
        _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 101);
    }
    close(answers[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(answers[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(got));
    }
    close(answers[0]);
    test::waitForEnd(pid, 60);
    return text;
}

// The user and group ids (real, effective, saved, file system; and the
// supplementary groups) process `pid` holds.
std::set<long> idsOf(pid_t pid)
{
    std::set<long> ids;
    for (const char* field : {"Uid:", "Gid:", "Groups:"}) {
        for (const long id : test::statusNumbers(pid, field)) {
            ids.insert(id);
        }
    }
    return ids;
}

// The one id that stands in each place of the status line `field`
// ("Uid:", "Gid:") of process `pid`; -1 when they differ or it has gone.
long soleId(pid_t pid, const char* field)
{
    const std::vector<long> ids = test::statusNumbers(pid, field);
    return !ids.empty() && std::set<long>(ids.begin(), ids.end()).size() == 1 ? ids[0] : -1;
}

// The owner of the user namespace of process `pid`; -1 when it cannot be
// read.
long userNamespaceOwner(pid_t pid)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/ns/user").c_str(), O_RDONLY | O_CLOEXEC);
    uid_t owner = 0;
    const bool read = fd >= 0 && ioctl(fd, NS_GET_OWNER_UID, &owner) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return read ? static_cast<long>(owner) : -1;
}

// Two games started as root at once, each waiting in its view: each is a
// user of the range kept for it (never 65534), the two different, on the
// machine and as its bwrap, which makes its user namespace (owned by that
// user); no process outside the game's tree holds either user. A process
// of the user nobody and one of an ordinary user, outside, reach none of
// the first game's processes (the game, bwrap, the view's first process):
// not their /proc/<pid>/root (through which a set-user-id copy of a
// program would be written as root on the disk), no signal, no tracing,
// no entry into their namespaces; nor the copy of its window's cookie in
// its caches folder, by its path or through the game's root. The test's
// own root reaches the same paths (so the attempts aim where they should),
// and what the game made in its writable folder is root's on the disk.
TEST_F(GameUserGameTest, ARootGameIsAUserNoProcessOutsideItReaches)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "not run as root";
    }
    const char* const kGames[] = {"first/", "second/"};
    // A window's display (no server needs to be there: the guard copies
    // its cookie for the game all the same).
    const std::string number = "997";
    ASSERT_TRUE(dir.write("Xauthority", authorityRecord(number)));
    pid_t guards[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const std::string base = kGames[i];
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kWaitingGame));
        guards[i] = test::startGame("env DISPLAY=:" + number + " XAUTHORITY='" + dir.file("Xauthority") +
                                        "' E2D_TEST_MADE='" + dir.file(base + "data/made.txt") + "' E2D_TEST_DONE='" +
                                        dir.file(base + "root/done") + "' " + gameWithFolders(base) +
                                        " --headless --frames 1000000",
                                    dir.file(base + "log.txt"));
        ASSERT_GT(guards[i], 0);
    }
    bool ready[2];
    test::ViewProcesses view[2];
    long user[2] = {-1, -1};
    long group[2] = {-1, -1};
    long bwrapUser[2] = {-1, -1};
    long owner[2] = {-1, -1};
    std::map<pid_t, std::string> trees[2];
    for (int i = 0; i < 2; ++i) {
        ready[i] = test::waitForLine(dir.file(std::string(kGames[i]) + "log.txt"), "ready", 120);
        view[i] = test::viewProcessesOf(guards[i]);
        user[i] = soleId(view[i].game, "Uid:");
        group[i] = soleId(view[i].game, "Gid:");
        bwrapUser[i] = soleId(view[i].bwrap, "Uid:");
        owner[i] = userNamespaceOwner(view[i].game);
        trees[i] = test::descendantsOf(guards[i]);
    }
    // Who holds the games' users while they run.
    std::string holders;
    for (const auto& [pid, about] : test::liveProcesses()) {
        const std::set<long> held = idsOf(pid);
        for (int i = 0; i < 2; ++i) {
            if (held.count(user[i]) && !trees[i].count(pid)) {
                holders += std::to_string(pid) + " (" + about.second + ") holds " + std::to_string(user[i]) + "\n";
            }
        }
    }

    const std::string data = dir.file("first/data");
    const std::string cookie = dir.file("first/caches/Display/Xauthority");
    const auto attempts = [&](bool aimed) {
        std::vector<Attempt> all;
        const std::pair<const char*, pid_t> targets[] = {
            {"the game", view[0].game}, {"bwrap", view[0].bwrap}, {"the view's first process", view[0].first}};
        for (const auto& [name, pid] : targets) {
            const std::string root = "/proc/" + std::to_string(pid) + "/root";
            const std::string target = name;
            all.push_back({target + " root", [root] { return opened(open(root.c_str(), O_PATH | O_DIRECTORY)); }});
            all.push_back({target + " signal", [pid = pid] { return failure(kill(pid, 0)); }});
            if (aimed) {
                continue;
            }
            all.push_back({target + " set-user-id copy", [root, data] {
                               return opened(open((root + data + "/copy").c_str(),
                                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 04755));
                           }});
            all.push_back({target + " trace",
                           [pid = pid] { return failure(ptrace(PTRACE_SEIZE, pid, nullptr, nullptr)); }});
            all.push_back({target + " namespaces", [pid = pid] {
                               const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
                               const int error = handle < 0 ? errno
                                                            : failure(setns(handle, CLONE_NEWUSER | CLONE_NEWNS));
                               if (handle >= 0) {
                                   close(handle);
                               }
                               return error;
                           }});
        }
        const std::string throughGame = "/proc/" + std::to_string(view[0].game) + "/root" + cookie;
        all.push_back({"the cookie copy through the game's root",
                       [throughGame] { return opened(open(throughGame.c_str(), O_RDONLY)); }});
        if (!aimed) {
            all.push_back({"the cookie copy", [cookie] { return opened(open(cookie.c_str(), O_RDONLY)); }});
        }
        return all;
    };
    struct Row {
        const char* name;
        int id;
    };
    const Row rows[] = {{"the user nobody", static_cast<int>(test::kNobody)}, {"an ordinary user", 1000}};
    std::string reached[2];
    for (size_t i = 0; i < std::size(rows); ++i) {
        reached[i] = attemptAs(rows[i].id, attempts(false));
    }
    const std::string aimed = attemptAs(-1, attempts(true));

    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(dir.write(std::string(kGames[i]) + "root/done", ""));
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kGames[i]);
        const int status = test::waitForEnd(guards[i], 120);
        const std::string output = readText(dir.file(std::string(kGames[i]) + "log.txt"));
        ASSERT_TRUE(ready[i]) << output;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        ASSERT_GT(view[i].game, 0) << "no game in a view below the guard\n" << output;
        EXPECT_GE(user[i], static_cast<long>(GameUser::kFirst)) << output;
        EXPECT_LE(user[i], static_cast<long>(GameUser::kLast)) << output;
        EXPECT_EQ(group[i], user[i]) << output;
        EXPECT_EQ(bwrapUser[i], user[i]) << output;
        EXPECT_EQ(owner[i], user[i]) << "the game's user namespace is not its user's";
        struct stat made {};
        ASSERT_EQ(stat(dir.file(std::string(kGames[i]) + "data/made.txt").c_str(), &made), 0) << output;
        EXPECT_EQ(made.st_uid, 0u) << "the game's file is not root's on the disk";
    }
    EXPECT_NE(user[0], user[1]) << "two games at once hold one user";
    EXPECT_EQ(holders, "") << "a process outside a game's tree holds its user";
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        for (const Attempt& attempt : attempts(false)) {
            EXPECT_FALSE(said(reached[i], attempt.what + ": 0")) << attempt.what << "\n" << reached[i];
            EXPECT_NE(reached[i].find(attempt.what + ": "), std::string::npos) << attempt.what << "\n" << reached[i];
        }
    }
    for (const Attempt& attempt : attempts(true)) {
        EXPECT_TRUE(said(aimed, attempt.what + ": 0")) << attempt.what << "\n" << aimed;
    }
    EXPECT_EQ(test::namesIn(data), std::set<std::string>{"made.txt"});
}

// Reports the user the game is (real and effective), then tries what only
// root may: reading a file only root may read, and connecting to a socket
// only root may connect to, both the test's, outside the game's places.
const char* const kRootProbe = R"(
local ffi = require('ffi')
ffi.cdef[[
struct e2d_sockaddr_un { unsigned short family; char path[108]; };
unsigned int getuid(void);
unsigned int geteuid(void);
int socket(int, int, int);
int connect(int, const void*, unsigned int);
int close(int);
]]
local C = ffi.C
print('uid: ' .. C.getuid() .. ' ' .. C.geteuid())
local file = io.open(os.getenv('E2D_TEST_SECRET'))
print('secret: ' .. (file and file:read('*a') or 'refused'))
local path = os.getenv('E2D_TEST_SOCKET')
local address = ffi.new('struct e2d_sockaddr_un')
address.family = 1 -- AF_UNIX
ffi.copy(address.path, path)
local fd = C.socket(1, 1, 0)
print('connect: ' .. (C.connect(fd, address, 2 + #path + 1) == 0 and '0' or 'refused'))
C.close(fd)
)";

// A listening Unix socket of root's at `path` that root alone may connect
// to (0600), not blocking its accept; -1 when it cannot be made.
int listenRootOnly(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || path.size() >= sizeof address.sun_path ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        chmod(path.c_str(), 0600) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

// In a child: as the user and group `id` (no other group, no capability),
// makes a message queue for each id from `first` to `last` and gives it to
// that id (its owner and group), as any user may give their own; writes
// each queue's number to `made` as soon as it is there. Ends the child.
[[noreturn]] void giveQueues(uid_t id, uid_t first, uid_t last, int made)
{
    if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0) {
        _exit(100);
    }
    for (uid_t to = first; to <= last; ++to) {
        const int queue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        if (queue < 0 || write(made, &queue, sizeof queue) != static_cast<ssize_t>(sizeof queue)) {
            _exit(101);
        }
        msqid_ds state{};
        if (msgctl(queue, IPC_STAT, &state) != 0) {
            _exit(102);
        }
        state.msg_perm.uid = to;
        state.msg_perm.gid = to;
        if (msgctl(queue, IPC_SET, &state) != 0) {
            _exit(103);
        }
    }
    _exit(0);
}

// How many message queues /proc/sysvipc/msg (where the guard reads the
// machine's) lists as owned by an id of the range.
size_t queuesOwnedInRange()
{
    std::istringstream lines(readText("/proc/sysvipc/msg"));
    std::string line;
    std::getline(lines, line);
    std::istringstream heading(line);
    size_t owner = 0;
    for (std::string name; heading >> name && name != "uid";) {
        ++owner;
    }
    size_t count = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        for (size_t column = 0; column <= owner && fields >> field; ++column) {
        }
        const unsigned long id = std::strtoul(field.c_str(), nullptr, 10);
        count += id >= GameUser::kFirst && id <= GameUser::kLast ? 1 : 0;
    }
    return count;
}

// In a child, in a System V IPC namespace of its own (as a machine of its
// own: the queues reach no other test's game, and go with the namespace
// whatever happens): a process of the user nobody and one of an ordinary
// user give a message queue to every id of the range, half each, and
// leave; the game then runs there as root (`command`), and every queue is
// removed. Writes to `report` "given N", "seen N" (those the machine
// lists as owned in the range), "status S" (the game's) and "removed N",
// a line each. Ends the child.
[[noreturn]] void playAfterQueuesGiven(const std::string& command, const std::string& report)
{
    if (unshare(CLONE_NEWIPC) != 0) {
        _exit(110);
    }
    std::vector<int> queues;
    const uid_t middle = GameUser::kFirst + (GameUser::kLast - GameUser::kFirst) / 2;
    const struct {
        uid_t user;
        uid_t first;
        uid_t last;
    } givers[] = {{test::kNobody, GameUser::kFirst, middle}, {1000, middle + 1, GameUser::kLast}};
    for (const auto& giver : givers) {
        int made[2];
        if (pipe(made) != 0) {
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(made[0]);
            giveQueues(giver.user, giver.first, giver.last, made[1]);
        }
        close(made[1]);
        for (int queue = 0; read(made[0], &queue, sizeof queue) == static_cast<ssize_t>(sizeof queue);) {
            queues.push_back(queue);
        }
        close(made[0]);
        test::waitForEnd(pid, 120);
    }
    const size_t seen = queuesOwnedInRange();
    const int status = queues.size() == GameUser::kLast - GameUser::kFirst + 1 ? test::runCommand(command) : -1;
    size_t removed = 0;
    for (const int queue : queues) {
        removed += msgctl(queue, IPC_RMID, nullptr) == 0 ? 1 : 0;
    }
    std::ofstream(report) << "given " << queues.size() << "\nseen " << seen << "\nstatus " << status << "\nremoved "
                          << removed << "\n";
    _exit(0);
}

// The owner of a System V IPC object may give it to any user and group
// (IPC_SET needs no privilege), so no id is taken by the objects a user
// gives it: after a process of the user nobody and one of an ordinary user
// gave a message queue to every id of the range and left, a game started
// as root still plays as a user of its own in its view, never as root. Its
// script reads no file only root may read and reaches no socket only root
// may reach (outside its places, where a game run as root would read and
// reach them). The queues go at the end.
TEST_F(GameUserGameTest, IpcObjectsUsersGiveTheRangeTakeNoId)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "not run as root";
    }
    ASSERT_TRUE(dir.write("root/Main.lua", kRootProbe));
    const std::string secret = dir.file("secret.txt");
    ASSERT_TRUE(dir.write("secret.txt", "root's own"));
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const int server = listenRootOnly(dir.file("root-only.sock"));
    ASSERT_GE(server, 0) << std::strerror(errno);
    const std::string log = dir.file("log.txt");
    const std::string report = dir.file("report.txt");
    const std::string command = "env E2D_TEST_SECRET='" + secret + "' E2D_TEST_SOCKET='" +
                                dir.file("root-only.sock") + "' " + gameWithFolders("") +
                                " --headless --frames 2 > '" + log + "' 2>&1";
    const pid_t machine = fork();
    if (machine == 0) {
        playAfterQueuesGiven(command, report);
    }
    ASSERT_GT(machine, 0);
    const int ended = test::waitForEnd(machine, 300);
    const bool accepted = accept(server, nullptr, nullptr) >= 0;
    close(server);

    const std::string output = readText(log);
    const std::string range = std::to_string(GameUser::kLast - GameUser::kFirst + 1);
    ASSERT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << "no IPC namespace of the test's own";
    const std::string reported = readText(report);
    ASSERT_TRUE(said(reported, "given " + range)) << reported;
    EXPECT_TRUE(said(reported, "seen " + range)) << "the queues are not where the guard looks\n" << reported;
    EXPECT_TRUE(said(reported, "removed " + range)) << reported;
    EXPECT_TRUE(said(reported, "status 0")) << reported << output;
    const size_t at = output.find("uid: ");
    ASSERT_NE(at, std::string::npos) << output;
    std::istringstream ids(output.substr(at + 5));
    long real = -1;
    long effective = -1;
    ids >> real >> effective;
    EXPECT_GE(real, static_cast<long>(GameUser::kFirst)) << output;
    EXPECT_LE(real, static_cast<long>(GameUser::kLast)) << output;
    EXPECT_EQ(effective, real) << output;
    EXPECT_TRUE(said(output, "secret: refused")) << output;
    EXPECT_TRUE(said(output, "connect: refused")) << output;
    EXPECT_FALSE(accepted) << "a script connected to root's socket\n" << output;
    EXPECT_EQ(output.find("view of the machine cannot be made"), std::string::npos) << output;
}

// Where the view of a game started as root cannot be had (no user of its
// own: no lock can be made, the machine's /run read-only; no bwrap; user
// namespaces refused; each in a view of the test's own around the game),
// the game does not start: one line says why and what plays it instead,
// its status is the refusal's, and the private temporary folder made for
// it is gone. --no-sandbox plays it unconfined there, and an ordinary user
// (nobody) plays it in its view where /run is read-only.
TEST_F(GameUserGameTest, WhereItsViewCannotBeHadARootGameDoesNotStart)
{
    const std::string whyNot = whyNoMachines();
    if (!whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    ASSERT_TRUE(dir.write("no programs/.keep", ""));
    struct Row {
        const char* name;
        std::string machine;     // words that make the game's machine around it
        std::string environment; // variables the game is started with
        bool nobody;             // played as nobody
        std::string options;
        const char* why; // the start of the reason of the refusal; nullptr: it plays
    };
    const Row rows[] = {
        {"as root, with /run read-only (no lock for a user of its own)", kReadOnlyRun, "", false, "",
         "no user of its own can be held for the game: /run/e2d-game-users cannot be made ("},
        {"as root, with no bwrap", "", "PATH='" + dir.file("no programs") + "' ", false, "", "no bwrap on PATH"},
        {"as root, with user namespaces refused", kNoUserNamespaces, "", false, "",
         "the game's own user cannot be given its places ("},
        {"as root unconfined (--no-sandbox), with /run read-only", kReadOnlyRun, "", false, " --no-sandbox", nullptr},
        {"as nobody, with /run read-only", kReadOnlyRun, "", true, "", nullptr},
    };
    const std::string refusal = "; started as root, the game plays only in its view, as a user of its own, so it "
                                "does not start (play it as an ordinary user, or unconfined with --no-sandbox, for "
                                "development)\n";
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string base = "row" + std::to_string(index++) + "/";
        ASSERT_TRUE(dir.write(base + "root/Main.lua", "print('played')\n"));
        ASSERT_TRUE(dir.write(base + "tmp/.keep", ""));
        std::string user;
        std::string why;
        const test::Player player = {row.nobody ? "nobody" : "root", base.c_str(), row.nobody};
        ASSERT_TRUE(preparePlayer(player, {"tmp", "tmp/.keep"}, &user, &why)) << why;
        const std::string log = dir.file(base + "log.txt");
        const int status = test::runCommand(row.machine + user + "env TMPDIR='" + dir.file(base + "tmp") + "' " +
                                            row.environment + gameWithFolders(base) + row.options + " --headless --frames 2 > '" + log +
                                            "' 2>&1");
        const std::string output = readText(log);
        EXPECT_EQ(test::namesIn(dir.file(base + "tmp")), std::set<std::string>{".keep"}) << output;
        if (!row.why) {
            EXPECT_EQ(status, 0) << output;
            EXPECT_TRUE(said(output, "played")) << output;
            EXPECT_EQ(output.find("view of the machine cannot be made"), std::string::npos) << output;
            continue;
        }
        EXPECT_EQ(status, stop_guard::kRootRefusalStatus) << output;
        EXPECT_FALSE(said(output, "played")) << output;
        const std::string line = "game: the game's read-only view of the machine cannot be made (" + std::string(row.why);
        const size_t at = output.find(line);
        ASSERT_NE(at, std::string::npos) << output;
        EXPECT_EQ(output.find(refusal, at), output.find('\n', at) + 1 - refusal.size()) << "not one line\n" << output;
        EXPECT_EQ(test::occurrences(output, "view of the machine cannot be made"), 1u) << output;
    }
}

// The launcher's refusal channel (--refusal-fd) holds the guard's own line
// and nothing else: a game started as root whose view cannot be had (/run
// read-only) writes it there; a game whose script writes its own line to
// every descriptor it might hold and ends with the refusal's status leaves
// it empty, in its view as root or as nobody, without a view as nobody
// (user namespaces refused), and unconfined as root (--no-sandbox). The
// launcher's descriptors on either side of the channel's reach the game
// only unconfined, where no guard closes them.
TEST_F(GameUserGameTest, OnlyTheGuardsRefusalReachesTheRefusalChannel)
{
    const std::string whyNot = whyNoMachines();
    if (!whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    const std::string script = R"(
local ffi = require('ffi')
ffi.cdef[[
long write(int, const void*, unsigned long);
typedef void (*handler)(int);
handler signal(int, handler);
]]
-- Unconfined, it holds what its launcher handed on, a pipe whose reader
-- has ended among them maybe: the write there fails, as any other.
ffi.C.signal(13, ffi.cast('handler', 1))
local line = 'game: the script refuses\n'
for fd = 3, 1023 do ffi.C.write(fd, line, #line) end
print('the script wrote') io.stdout:flush()
os.exit(69)
)";
    struct Row {
        const char* name;
        std::string machine; // words that make the game's machine around it
        bool nobody;         // played as nobody
        const char* options;
        bool refused;     // the guard refuses: its line is in the channel
        const char* says; // a part of the game's output, or nullptr
    };
    const Row rows[] = {
        {"as root, in its view", "", false, "", false, nullptr},
        {"as nobody, in its view", "", true, "", false, nullptr},
        {"as nobody, without a view (user namespaces refused)", kNoUserNamespaces, true, "", false,
         "; it runs in its own confinement alone"},
        {"as root unconfined (--no-sandbox)", kReadOnlyRun, false, " --no-sandbox", false, nullptr},
        {"as root, with /run read-only", kReadOnlyRun, false, "", true, nullptr},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string base = "row" + std::to_string(index++) + "/";
        ASSERT_TRUE(dir.write(base + "root/Main.lua", script));
        ASSERT_TRUE(dir.write(base + "channel", ""));
        ASSERT_TRUE(dir.write(base + "others", ""));
        std::string user;
        std::string why;
        const test::Player player = {row.nobody ? "nobody" : "root", base.c_str(), row.nobody};
        ASSERT_TRUE(preparePlayer(player, {}, &user, &why)) << why;
        const std::string log = dir.file(base + "log.txt");
        const int status = test::runCommand(user + row.machine + gameWithFolders(base) + row.options +
                                            " --headless --frames 30 --refusal-fd 5 4>>'" + dir.file(base + "others") +
                                            "' 5>'" + dir.file(base + "channel") + "' 6>>'" +
                                            dir.file(base + "others") + "' > '" + log + "' 2>&1");
        const std::string output = readText(log);
        const std::string channel = readText(dir.file(base + "channel"));
        // The launcher's other descriptors, around the channel's, reach
        // only a game without a guard.
        EXPECT_EQ(readText(dir.file(base + "others")).empty(), std::string(row.options).empty()) << output;
        EXPECT_EQ(status, stop_guard::kRootRefusalStatus) << output;
        EXPECT_EQ(said(output, "the script wrote"), !row.refused) << output;
        EXPECT_TRUE(!row.says || output.find(row.says) != std::string::npos) << output;
        if (!row.refused) {
            EXPECT_EQ(channel, "") << output;
            continue;
        }
        const std::string line = "game: the game's read-only view of the machine cannot be made (no user of its own";
        EXPECT_EQ(channel.rfind(line, 0), 0u) << channel;
        EXPECT_EQ(test::occurrences(channel, "\n"), 1u) << channel;
        EXPECT_TRUE(said(output, channel.substr(0, channel.size() - 1))) << output;
    }
}

// `make run` (scripts/run-game, here with a build folder of the test's own
// whose game is the build's) plays the bundled sample as root, headless: in
// its view where that can be made; where it cannot (/run read-only) the
// game's line says why, the script's one line says that the sample plays
// unconfined, and it plays, writing its last frame. It plays the sample
// alone, from places of its own, whatever others left where root's game
// would look by default: a script in Update/ of root's own writable folder
// (left by a game root played), of the /tmp places another user made first
// for a root without HOME (with the caches a link to a folder only root
// opens), and of an ordinary user's home root runs with (sudo -E). Each
// planted script says so, writes a marker where it can and ends with the
// refusal's status; none runs, nothing is made through the links, and no
// file is left in the homes, /tmp or the system's font cache. The
// machine's /tmp, /root, /home and font cache are folders of the test's
// own, in a view of the test's own around it.
TEST_F(GameUserGameTest, MakeRunPlaysTheSampleAsRootWhereverItsViewIs)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "not run as root";
    }
    const std::string readOnlyRun = "--tmpfs /run --remount-ro /run ";
    if (test::runCommand("bwrap --dev-bind / / " + readOnlyRun + "-- true > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "bwrap cannot make a view around the game here";
    }
    const std::string marker = dir.file("marker");
    const std::string planted = "print('a planted script ran') io.stdout:flush()\n"
                                "local f = io.open('" + marker + "', 'w') if f then f:write('ran') f:close() end\n"
                                "os.exit(69)\n";
    const std::string decoys = dir.file("decoys");
    const std::string rootOnly = dir.file("root only");
    // The places a game of the sample's root has by default, and the ones
    // every game shared before each had its own.
    char* sampleRoot = realpath(E2D_SOURCE_DIR "/samples", nullptr);
    ASSERT_NE(sampleRoot, nullptr);
    const std::string names[] = {"e2d", FileUtilsLinux::applicationNameFor(sampleRoot)};
    std::free(sampleRoot);
    // Made by the test, then (for another user's) handed to nobody, a link too.
    const auto plant = [&](const std::string& home, bool others) {
        for (const std::string& name : names) {
            ASSERT_TRUE(dir.write("decoys/" + home + "/.local/share/" + name + "/Documents/Update/Main.lua", planted));
            ASSERT_TRUE(dir.write("decoys/" + home + "/.cache/.keep", ""));
            ASSERT_EQ(symlink(rootOnly.c_str(), (decoys + "/" + home + "/.cache/" + name).c_str()), 0);
        }
        if (!others) {
            return;
        }
        std::error_code error;
        for (auto entry = std::filesystem::recursive_directory_iterator(decoys + "/" + home, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            ASSERT_EQ(lchown(entry->path().c_str(), test::kNobody, test::kNobody), 0) << entry->path();
        }
        ASSERT_FALSE(error) << error.message();
        ASSERT_EQ(lchown((decoys + "/" + home).c_str(), test::kNobody, test::kNobody), 0);
    };
    plant("root", false);
    plant("tmp", true);
    plant("home/player", true);
    ASSERT_EQ(chmod((decoys + "/root").c_str(), 0700), 0);
    ASSERT_EQ(chmod((decoys + "/tmp").c_str(), 01777), 0);
    ASSERT_EQ(mkdir(rootOnly.c_str(), 0700), 0);
    // The files and links the decoy homes and /tmp hold: bwrap may add
    // folders where it binds the test's own (a clone below /home, say).
    const auto filesIn = [&decoys] {
        std::set<std::string> files;
        std::error_code error;
        for (auto entry = std::filesystem::recursive_directory_iterator(decoys, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            if (!entry->is_directory() || entry->is_symlink()) {
                files.insert(entry->path().lexically_relative(decoys).string());
            }
        }
        return files;
    };
    ASSERT_TRUE(dir.write("decoys/font cache/.keep", ""));
    const std::set<std::string> plantedFiles = filesIn();
    const std::string built = std::filesystem::path(test::gameBinary()).parent_path().parent_path().string();
    // The system's font cache, out of date (empty), which fontconfig renews
    // where root may write, where the machine has one.
    struct stat fontCache {};
    const std::string fontCacheWords = stat("/var/cache/fontconfig", &fontCache) == 0 && S_ISDIR(fontCache.st_mode)
                                           ? "--bind '" + decoys + "/font cache' /var/cache/fontconfig "
                                           : "";
    const std::string machine = "bwrap --dev-bind / / --bind '" + decoys + "/tmp' /tmp --bind '" + decoys +
                                "/root' /root --bind '" + decoys + "/home' /home " + fontCacheWords;
    const std::string ownFolders = "--bind '" + dir.path() + "' '" + dir.path() + "' --ro-bind '" E2D_SOURCE_DIR
                                   "' '" E2D_SOURCE_DIR "' --ro-bind '" + built + "' '" + built + "' -- ";
    struct Row {
        const char* name;
        std::string run;     // bwrap's words besides the decoys'
        std::string home;    // the words that set HOME
        bool unconfined;     // the sample plays with --no-sandbox
    };
    const Row rows[] = {
        {"with root's home, where its view can be made", "", "HOME=/root", false},
        {"with root's home, where /run is read-only", readOnlyRun, "HOME=/root", true},
        {"without HOME, where its view can be made", "", "-u HOME", false},
        {"with an ordinary user's home (sudo -E), where /run is read-only", readOnlyRun, "HOME=/home/player", true},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string base = "run" + std::to_string(index++) + "/";
        const std::string build = dir.file(base + "build");
        ASSERT_TRUE(dir.write(base + "build/bin/.keep", ""));
        ASSERT_EQ(symlink(test::gameBinary().c_str(), (build + "/bin/game").c_str()), 0);
        const std::string log = dir.file(base + "log.txt");
        const int status = test::runCommand(machine + row.run + ownFolders + "env -u DISPLAY -u WAYLAND_DISPLAY -u "
                                            "XDG_DATA_HOME -u XDG_CACHE_HOME " + row.home + " '" E2D_SOURCE_DIR
                                            "/scripts/run-game' '" + build + "' > '" + log + "' 2>&1");
        const std::string output = readText(log);
        EXPECT_EQ(status, 0) << output;
        EXPECT_TRUE(said(output, "run-game: no display; played 180 frames headless, last frame in " + build +
                                     "/screenshot.png"))
            << output;
        struct stat shot {};
        EXPECT_EQ(stat((build + "/screenshot.png").c_str(), &shot), 0) << output;
        EXPECT_EQ(test::occurrences(output, "run-game: root's view of the machine cannot be made here (see the line "
                                            "above); the bundled sample plays unconfined (--no-sandbox)\n"),
                  row.unconfined ? 1u : 0u)
            << output;
        EXPECT_EQ(test::occurrences(output, "as a user of its own, so it does not start"), row.unconfined ? 1u : 0u)
            << output;
        EXPECT_FALSE(said(output, "a planted script ran")) << output;
        EXPECT_EQ(access(marker.c_str(), F_OK), -1) << output;
        EXPECT_EQ(test::namesIn(rootOnly), std::set<std::string>{}) << output;
        EXPECT_EQ(filesIn(), plantedFiles) << output;
    }
}

// Tries each private path beside the game's executable (E2D_TEST_BESIDE,
// below which bin/ holds it): what reading gives, what each folder lists;
// reads the head of each program and module the game runs from there; then
// plays a movie (checked first by the movie-check program) to its end.
const char* const kBesideProbe = R"(
local P = lib2d
local beside = os.getenv('E2D_TEST_BESIDE') .. '/'
local function say(text) print(text) io.stdout:flush() end
for _, name in ipairs({ 'bin/private', 'bin/keys/key', 'lib/web-extensions/private' }) do
  local f = io.open(beside .. name)
  say('read ' .. name .. ': ' .. tostring(f and f:read('*a')))
end
for _, name in ipairs({ 'bin', 'bin/keys', 'lib/web-extensions' }) do
  local names = {}
  for line in io.popen("ls -A1 '" .. beside .. name .. "' 2>/dev/null"):lines() do names[#names + 1] = line end
  say('list ' .. name .. ': ' .. table.concat(names, ' '))
end
for _, name in ipairs({ 'bin/game', 'bin/movie-check', 'lib/web-extensions/libe2d_file_guard.so' }) do
  local f = io.open(beside .. name, 'rb')
  say('head ' .. name .. ': ' .. tostring(f and f:read(4) == '\127ELF'))
end
g_application = {}
function g_application:update(dt) end
local scene = P.geScene_create()
P.geDirector_replaceScene(P.geDirector_getInstance(), scene)
P.geui_setCallback('VideoPlayer', function(player, code)
  say('video event ' .. code)
  if code == 3 then os.exit(0) end
end)
local player = P.geVideoPlayer_create('red.mp4')
P.geNode_setContentSize(player, 16, 16)
P.geVideoPlayer_addEventListener(player)
P.geNode_addChild(scene, player)
P.geVideoPlayer_play(player)
)";

// A game started from a copy of the executable, with the programs and the
// web module it runs from beside it, all only their owner's to read (as a
// build made with umask 077 in a folder only its owner may open leaves
// them), next to a file only root may read, a folder only root may open
// with a key in it, and such a file beside the module: as root the game,
// which would see root's files as its own, reads none of them and lists
// none; from nobody's own such copy, as nobody, neither.
// Each plays: it reads the programs and the module it runs, and its movie
// passes the check of the copy's movie-check and plays to its end.
TEST_F(GameUserGameTest, BesideItsExecutableAGameSeesOnlyWhatItRuns)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "not run as root";
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::filesystem::path built = std::filesystem::path(test::gameBinary()).parent_path().parent_path();
    const char* const kRun[] = {"bin/game", "bin/movie-check", "lib/web-extensions/libe2d_file_guard.so"};
    const char* const kPrivate[] = {"bin/private", "bin/keys/key", "lib/web-extensions/private"};
    struct Row {
        const char* name;
        bool nobody;
    };
    const Row rows[] = {{"as root", false}, {"as nobody", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string base = std::string(row.nobody ? "nobody" : "root") + "/";
        const std::string copy = dir.file(base + "copy");
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kBesideProbe));
        test::ColourClip clip;
        clip.framesPerSecond = 2;
        clip.colours.assign(2, test::Rgba{255, 0, 0, 255});
        ASSERT_TRUE(test::writeColourClip(dir.file(base + "root/red.mp4"), clip));
        // Copies (a second link would share the build's modes and owner),
        // each its owner's alone, as a build made with umask 077 leaves them.
        for (const char* file : kRun) {
            const std::string to = copy + "/" + file;
            std::filesystem::create_directories(std::filesystem::path(to).parent_path());
            ASSERT_TRUE(std::filesystem::copy_file(built / file, to)) << file;
            ASSERT_EQ(chmod(to.c_str(), std::string(file).find(".so") == std::string::npos ? 0700 : 0600), 0);
            if (row.nobody) {
                ASSERT_EQ(lchown(to.c_str(), test::kNobody, test::kNobody), 0) << file;
            }
        }
        for (const char* secret : kPrivate) {
            ASSERT_TRUE(dir.write(base + "copy/" + secret, std::string("root's ") + secret));
            ASSERT_EQ(chmod((copy + "/" + secret).c_str(), 0600), 0);
        }
        ASSERT_EQ(chmod((copy + "/bin/keys").c_str(), 0700), 0);
        std::string user;
        if (row.nobody) {
            for (const char* owned : {"", "root", "root/Main.lua", "root/red.mp4", "copy", "copy/bin", "copy/lib",
                                      "copy/lib/web-extensions"}) {
                ASSERT_EQ(lchown(dir.file(base + owned).c_str(), test::kNobody, test::kNobody), 0) << owned;
            }
            for (const char* folder : {"data", "caches", "home"}) {
                const std::string made = dir.file(base + folder);
                ASSERT_EQ(mkdir(made.c_str(), 0700), 0);
                ASSERT_EQ(lchown(made.c_str(), test::kNobody, test::kNobody), 0);
            }
            user = test::kAsNobody + "env HOME='" + dir.file(base + "home") + "' ";
        }
        for (const char* folder : {"copy", "copy/bin", "copy/lib", "copy/lib/web-extensions"}) {
            ASSERT_EQ(chmod(dir.file(base + folder).c_str(), 0700), 0);
        }
        game = copy + "/bin/game";
        const std::string log = dir.file(base + "log.txt");
        const int status = test::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY E2D_TEST_BESIDE='" + copy +
                                            "' timeout -s KILL 120 " + user + gameWithFolders(base) +
                                            " --headless --frames 1000000 > '" + log + "' 2>&1");
        const std::string output = readText(log);
        EXPECT_EQ(status, 0) << output;
        for (const char* secret : kPrivate) {
            EXPECT_TRUE(said(output, std::string("read ") + secret + ": nil")) << output;
        }
        EXPECT_TRUE(said(output, "list bin: game movie-check")) << output;
        EXPECT_TRUE(said(output, "list bin/keys: ")) << output;
        EXPECT_TRUE(said(output, "list lib/web-extensions: libe2d_file_guard.so")) << output;
        for (const char* file : kRun) {
            EXPECT_TRUE(said(output, std::string("head ") + file + ": true")) << output;
        }
        EXPECT_TRUE(said(output, "video event 3")) << output;
        EXPECT_EQ(output.find("cannot play"), std::string::npos) << output;
        EXPECT_EQ(output.find("root's"), std::string::npos) << output;
        std::error_code error;
        std::filesystem::remove_all(copy, error); // the next row's copy takes its room
    }
}

} // namespace
} // namespace e2d
