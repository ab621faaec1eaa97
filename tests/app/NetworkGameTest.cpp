// The game's network in its view (app/confinement/GameView.h,
// LoopbackRelay.h), probed through the game executable as a script would
// probe it through LuaJIT's ffi: the machine's loopback ports it is told
// about and those it is not, and the abstract socket names of the machine,
// with pasta, offline (where pasta cannot start) and sharing the
// machine's network. Each as the test's user and, run as root, as nobody.
// Every server is the test's own.

#include "tests/app/PlayerGameTest.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <linux/landlock.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

using test::Player;
using test::players;
using test::readText;
using test::said;
using test::startGame;
using test::waitForEnd;
using test::waitForLine;

// A server of the test's on the machine's loopback (127.0.0.1) that says
// "hello <name>" to each connection and counts them.
class BannerServer {
public:
    // At `port` (0: one the kernel picks).
    BannerServer(const std::string& name, int port) : _name(name)
    {
        _fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_fd < 0 || bind(_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(_fd, 16) != 0 ||
            getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~BannerServer()
    {
        _stop = true;
        if (_thread.joinable()) {
            _thread.join();
        }
        if (_fd >= 0) {
            close(_fd);
        }
    }

    int port() const { return _port; } // 0 when it could not listen
    int connections() const { return _connections; }

    // A port of the loopback no one listens at now (for a server that
    // starts later there).
    static int freePort()
    {
        const BannerServer probe("", 0);
        return probe.port();
    }

private:
    void serve()
    {
        while (!_stop) {
            pollfd ready {_fd, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) {
                continue;
            }
            const int client = accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++_connections;
                const std::string banner = "hello " + _name + "\n";
                const ssize_t written = send(client, banner.data(), banner.size(), MSG_NOSIGNAL);
                (void)written;
                close(client);
            }
        }
    }

    std::string _name;
    int _fd = -1;
    int _port = 0;
    std::atomic<bool> _stop {false};
    std::atomic<int> _connections {0};
    std::thread _thread;
};

class NetworkGameTest : public test::PlayerGameTest {
public:
    // A folder of `base` holding links to `programs` alone, for PATH.
    std::string pathWith(const std::string& base, const std::vector<const char*>& programs)
    {
        const std::string folder = base + "bin-" + std::to_string(programs.size());
        dir.write(folder + "/.keep", "");
        for (const char* program : programs) {
            for (const char* at : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
                if (access((std::string(at) + program).c_str(), X_OK) == 0) {
                    symlink((std::string(at) + program).c_str(), dir.file(folder + "/" + program).c_str());
                    break;
                }
            }
        }
        return dir.file(folder);
    }
};

// Connects to 127.0.0.1 at each port of E2D_TEST_PORTS ("name:port,...")
// once the file E2D_TEST_LATER is there, printing "<name>: <what it
// heard>", 'refused <errno>' or 'nothing <errno>'; then "asked", and the
// game ends.
const char* const kLoopbackProbe = R"(
local ffi = require('ffi')
ffi.cdef[[
struct e2d_in { unsigned short family; unsigned char port[2]; unsigned char address[4]; char zero[8]; };
int socket(int, int, int);
int connect(int, const void *, unsigned);
long recv(int, void *, size_t, int);
int close(int);
]]
local C = ffi.C
local function ask(port)
  local fd = C.socket(2, 1, 0) -- AF_INET, SOCK_STREAM
  local address = ffi.new('struct e2d_in', {2, {math.floor(port / 256), port % 256}, {127, 0, 0, 1}})
  if C.connect(fd, address, 16) ~= 0 then
    local failure = ffi.errno()
    C.close(fd)
    return 'refused ' .. failure
  end
  local buffer = ffi.new('char[64]')
  local got = tonumber(C.recv(fd, buffer, 63, 0))
  local failure = ffi.errno()
  C.close(fd)
  return got > 0 and (ffi.string(buffer, got):gsub('\n', '')) or ('nothing ' .. failure)
end
print('waiting') io.stdout:flush()
local P = lib2d
g_application = {}
function g_application:update(dt)
  local f = io.open(os.getenv('E2D_TEST_LATER'))
  if not f then return end
  f:close()
  for name, port in os.getenv('E2D_TEST_PORTS'):gmatch('([^:,]+):(%d+)') do
    print(name .. ': ' .. ask(tonumber(port)))
  end
  print('asked') io.stdout:flush()
  P.geDirector_exit(P.geDirector_getInstance())
end
)";

// Of the machine's loopback the game reaches only the ports it is told
// about, with pasta (as root here) and offline (where pasta cannot open
// /dev/net/tun, as a user here) alike: a port its open server's URL names
// (by the name localhost), a port of --reach-loopback, and one of
// --reach-loopback whose server starts only after the game answer; a port
// of a server the game was not told about is refused, and that server sees
// no connection. Without the sandbox the same probe reaches all four.
TEST_F(NetworkGameTest, OnlyTheLoopbackPortsTheGameIsToldAboutAnswer)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kLoopbackProbe));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        for (const bool sandboxed : {true, false}) {
            SCOPED_TRACE(sandboxed ? "with the sandbox" : "without the sandbox");
            BannerServer byUrl("url", 0);
            BannerServer named("named", 0);
            BannerServer untold("untold", 0);
            const int laterPort = BannerServer::freePort();
            ASSERT_TRUE(byUrl.port() > 0 && named.port() > 0 && untold.port() > 0 && laterPort > 0);
            const std::string ports = "url:" + std::to_string(byUrl.port()) + ",named:" +
                                      std::to_string(named.port()) + ",later:" + std::to_string(laterPort) +
                                      ",untold:" + std::to_string(untold.port());
            const std::string later = dir.file(base + "root/later");
            unlink(later.c_str());
            const std::string log = dir.file(base + "loopback.txt");
            const pid_t guard = startGame(
                "env E2D_TEST_LATER='" + later + "' E2D_TEST_PORTS='" + ports + "' " + user + gameWithFolders(base) +
                    (sandboxed ? "" : " --no-sandbox") + " --open-server 'http://localhost:" +
                    std::to_string(byUrl.port()) + "/open' --reach-loopback " + std::to_string(named.port()) +
                    " --reach-loopback " + std::to_string(laterPort) + " --headless --frames 100000",
                log);
            ASSERT_GT(guard, 0);
            const bool waiting = waitForLine(log, "waiting", 120);
            // Its server starts while the game runs.
            BannerServer startedLater("later", laterPort);
            ASSERT_TRUE(dir.write(base + "root/later", ""));
            const int status = waitForEnd(guard, 120);
            const std::string output = readText(log);
            ASSERT_TRUE(waiting) << output;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
            ASSERT_EQ(startedLater.port(), laterPort) << "the later server's port was taken meanwhile";
            for (const char* told : {"url", "named", "later"}) {
                EXPECT_TRUE(said(output, std::string(told) + ": hello " + told)) << told << "\n" << output;
            }
            if (sandboxed) {
                EXPECT_TRUE(said(output, "untold: refused " + std::to_string(ECONNREFUSED))) << output;
                EXPECT_EQ(untold.connections(), 0) << output;
            } else {
                EXPECT_TRUE(said(output, "untold: hello untold")) << output;
            }
        }
    }
}

// The kernel's Landlock version; 0 without Landlock.
long landlockAbi()
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? abi : 0;
}

// A listening Unix socket of the test's at the abstract name `name` (after
// '@'); -1 when the name is taken.
int listenAt(const std::string& name)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data() + 1, name.size() - 1);
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

// Whether a client of the test's connects at the abstract name `name`.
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

// Connects to the abstract name E2D_TEST_HELD and takes E2D_TEST_FREE
// (binds and listens there), printing "<call>: <result>" and "probed";
// holds it until the file E2D_TEST_DONE is there.
const char* const kAbstractProbe = R"(
local ffi = require('ffi')
ffi.cdef[[
struct e2d_un { unsigned short family; char path[108]; };
int socket(int, int, int);
int connect(int, const void *, unsigned);
int bind(int, const void *, unsigned);
int listen(int, int);
]]
local C = ffi.C
local function at(name)
  local address = ffi.new('struct e2d_un')
  address.family = 1
  ffi.copy(address.path + 1, name:sub(2), #name - 1)
  return address, 2 + #name
end
local function said(result) return result == 0 and '0' or (result .. ' ' .. ffi.errno()) end
local held, length = at(os.getenv('E2D_TEST_HELD'))
print('connect held: ' .. said(C.connect(C.socket(1, 1, 0), held, length)))
local free, freeLength = at(os.getenv('E2D_TEST_FREE'))
local taken = C.socket(1, 1, 0)
local bound = C.bind(taken, free, freeLength)
print('take free: ' .. said(bound == 0 and C.listen(taken, 8) or bound))
print('probed') io.stdout:flush()
local P = lib2d
)";

// An outside abstract socket is neither reached nor taken where the game
// has a network namespace of its own: with pasta, and offline (no pasta on
// PATH): a script's connection to an outside listener's name finds no one
// there (ECONNREFUSED), and the name it takes is its namespace's own: the
// test's server (as an X server started during the game) takes the same
// name outside, and the test's client reaches that server, not the game.
// Sharing the machine's network (--share-network), connecting out is
// refused (Landlock's scope: EPERM), and the name the script takes is the
// machine's, as the option's help says it leaves open.
TEST_F(NetworkGameTest, AbstractNamesOutsideAreNeitherReachedNorTaken)
{
    struct Row {
        const char* name;
        std::vector<const char*> path; // what PATH holds
        const char* options;
        int connectError; // what connecting to the held name fails with
        bool takenOutside; // whether the name the script takes is the machine's
    };
    const Row rows[] = {
        {"its own network, with pasta where it runs", {"bwrap", "pasta"}, "", ECONNREFUSED, false},
        {"its own network, offline", {"bwrap"}, "", ECONNREFUSED, false},
        {"the machine's network, shared", {"bwrap"}, " --share-network", EPERM, true},
    };
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", std::string(kAbstractProbe) + test::kUntilDoneScript));
        std::string user;
        std::string why;
        if (!preparePlayer(player, {}, &user, &why)) {
            GTEST_SKIP() << why;
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            if (row.takenOutside && landlockAbi() < 6) {
                continue; // no scope of abstract sockets before Landlock 6 (Linux 6.12)
            }
            const std::string prefix = "@e2d-test-" + std::to_string(getpid()) + "-" + base.substr(0, base.size() - 1);
            const std::string heldName = prefix + "-held";
            const std::string freeName = prefix + "-free";
            const int held = listenAt(heldName);
            ASSERT_GE(held, 0);
            const std::string done = dir.file(base + "root/done");
            unlink(done.c_str());
            const std::string log = dir.file(base + "abstract.txt");
            const pid_t guard =
                startGame(user + "env -u DISPLAY PATH='" + pathWith(base, row.path) + "' E2D_TEST_HELD='" + heldName +
                              "' E2D_TEST_FREE='" + freeName + "' E2D_TEST_DONE='" + done + "' " +
                              gameWithFolders(base) + row.options + " --headless --frames 100000",
                          log);
            ASSERT_GT(guard, 0);
            const bool probed = waitForLine(log, "probed", 120);
            // A server outside takes the free name while the game holds
            // its own, and a client outside reaches it.
            const int outside = listenAt(freeName);
            const bool reached = outside >= 0 && connectsAt(freeName) && accept(outside, nullptr, nullptr) >= 0;
            ASSERT_TRUE(dir.write(base + "root/done", ""));
            const int status = waitForEnd(guard, 120);
            const std::string output = readText(log);
            ASSERT_TRUE(probed) << output;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
            EXPECT_TRUE(said(output, "connect held: -1 " + std::to_string(row.connectError))) << output;
            EXPECT_EQ(accept(held, nullptr, nullptr), -1) << "a script connected to a server outside\n" << output;
            EXPECT_TRUE(said(output, "take free: 0")) << output;
            EXPECT_EQ(outside < 0, row.takenOutside) << output;
            EXPECT_EQ(reached, !row.takenOutside) << output;
            EXPECT_EQ(output.find("view of the machine cannot be made"), std::string::npos) << output;
            if (row.path.size() == 1 && !row.takenOutside) {
                EXPECT_NE(output.find("the game runs offline"), std::string::npos) << output;
            }
            close(held);
            if (outside >= 0) {
                close(outside);
            }
        }
    }
}

} // namespace
} // namespace e2d
