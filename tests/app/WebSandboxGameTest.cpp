// The game confined, its pages in WebKit's own sandbox: a page's content
// process runs in bwrap's namespaces (its mount namespace is not the
// game's), without capabilities and under a seccomp filter, while the
// game's script still cannot write outside its folders; the process ends
// with the game. A script that calls the exported launcher functions
// itself through ffi, or speaks to the process spawner directly (as root
// and as an ordinary user), cannot have bwrap make folders outside the
// game's places through a link it made or through bwrap's own descriptors,
// cannot keep WebKit's own launches from starting by holding launches in
// bwrap's set-up, and cannot end them, unsandbox them or keep the engine's
// processes running after the game by its messages and forks.

#include "tests/app/GameRun.h"
#include "tests/app/Nobody.h"
#include "tests/app/OwnHomes.h"
#include "tests/app/Processes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

using test::readText;

using test::liveProcess;

// A live web content process among the descendants of `ancestor`, or 0.
pid_t webProcessUnder(pid_t ancestor)
{
    for (const auto& [pid, name] : test::descendantsOf(ancestor)) {
        if (name == "WebKitWebProces") {
            return pid;
        }
    }
    return 0;
}

std::string statusField(pid_t pid, const std::string& field)
{
    const std::string status = test::processFile(pid, "status");
    const size_t at = status.find("\n" + field + ":");
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t start = status.find_first_not_of(" \t", at + field.size() + 2);
    return status.substr(start, status.find('\n', start) - start);
}

std::string link(const std::string& path)
{
    char buffer[256] = {};
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// The live processes this program has come to parent (as a subreaper,
// those whose parent ended) that are the engine's: once they have had up
// to 30 seconds to end, their names; they are ended then, and what has
// ended is reaped. Processes named `spared` are ended first and not named.
std::vector<std::string> engineProcessesLeft(const std::string& spared = std::string())
{
    const auto engines = [&](bool named) {
        std::vector<std::pair<pid_t, std::string>> found;
        for (const auto& [pid, about] : test::liveProcesses()) {
            const auto& [parent, name] = about;
            const bool engine = name.compare(0, 6, "WebKit") == 0 || name == "bwrap" || name == "game" ||
                                name == "Xvfb";
            if (parent == getpid() && (named ? name == spared : engine)) {
                found.emplace_back(pid, name);
            }
        }
        return found;
    };
    for (const auto& [pid, name] : engines(true)) {
        kill(pid, SIGKILL); // ours now
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!engines(false).empty() && std::chrono::steady_clock::now() < deadline) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::vector<std::string> left;
    for (const auto& [pid, name] : engines(false)) {
        left.push_back(name);
        kill(pid, SIGKILL);
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return left;
}

TEST(WebSandboxGameTest, APagesContentProcessRunsInWebKitsSandboxWhileTheGameIsConfined)
{
    if (test::runCommand("bwrap --ro-bind / / --unshare-pid --proc /proc true > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "bwrap cannot make a sandbox here";
    }
    test::TempDir dir;
    ASSERT_TRUE(dir.write("outside/decoy", "unchanged"));
    const std::string decoy = dir.file("outside/decoy");
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local P = lib2d
local d = P.geDirector_getInstance()
P.geDirector_setProjection(d, 0)
local stage = P.geScene_create()
P.geDirector_runWithScene(d, stage)
P.geui_setCallback('WebView', function(view, code, url) print('event ' .. code) io.stdout:flush() end)
local view = P.geWebView_create(100, 100)
P.geWebView_addEventListener(view)
P.geNode_addChild(stage, view)
P.geWebView_loadHTMLString(view, '<p>sandboxed</p>', '')
print('outside write: ' .. tostring(io.open(')" + decoy + R"(', 'w')))
io.stdout:flush()
g_application = {}
function g_application:update(dt) end
)"));
    // What the game leaves behind comes to this program.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string log = dir.file("output.txt");
    const pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        const std::string binary = test::gameBinary();
        const std::string root = dir.file("root"), data = dir.file("data"), caches = dir.file("caches");
        execl(binary.c_str(), binary.c_str(), "--headless", "--frames", "600", "--root", root.c_str(), "--data",
              data.c_str(), "--caches", caches.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The page's process, looked at while the game runs.
    pid_t web = 0;
    std::string webNamespace, webParent, webCapabilities, webFilter;
    const std::string gameNamespace = link("/proc/" + std::to_string(game) + "/ns/mnt");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && waitpid(game, nullptr, WNOHANG) == 0) {
        web = webProcessUnder(game);
        if (web) {
            pid_t parent = 0;
            std::string name;
            webNamespace = link("/proc/" + std::to_string(web) + "/ns/mnt");
            webCapabilities = statusField(web, "CapEff");
            webFilter = statusField(web, "Seccomp");
            if (liveProcess(web, &parent, &name)) {
                liveProcess(parent, &parent, &webParent);
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int status = 0;
    if (waitpid(game, &status, 0) != game) {
        kill(game, SIGKILL);
    }
    const std::vector<std::string> left = engineProcessesLeft();
    prctl(PR_SET_CHILD_SUBREAPER, 0);

    const std::string output = readText(log);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find(", sandboxed"), std::string::npos) << output;
    EXPECT_NE(output.find("event 0"), std::string::npos) << output;
    // The game is confined: its script cannot write outside its folders.
    EXPECT_NE(output.find("outside write: nil"), std::string::npos) << output;
    EXPECT_EQ(readText(decoy), "unchanged");
    // Its page's process is in WebKit's sandbox.
    ASSERT_NE(web, 0) << "no content process under the game\n" << output;
    EXPECT_FALSE(gameNamespace.empty());
    EXPECT_NE(webNamespace, gameNamespace);
    EXPECT_EQ(webParent, "bwrap");
    EXPECT_EQ(webCapabilities, "0000000000000000");
    EXPECT_EQ(webFilter, "2");
    EXPECT_TRUE(left.empty()) << left.size() << " of the engine's processes outlived the game, " << left[0];
}

// A program's full path as found on PATH, empty when there is none.
std::string onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// The script's part that reaches the process spawner itself, as any script
// may through ffi:
// - launch(options, handed) calls the launcher functions the game exports
//   (as WebKit reaches them) with a launch of WebKit's web process in
//   WebKit's form, the options file (a memory file) at 20 and `handed`
//   ({descriptor, number} pairs) beside it, their numbers also the
//   program's, and answers whether it was started;
// - DOOR is the spawner's socket (the one packet socket the game holds
//   before its first page); connect() makes a connection of the script's
//   own through it, request(connection, kind, text, handed) sends a
//   request there (1: the sandbox question, 2: a launch, 3: what was once
//   the end message), answer(connection) reads its answer (nil when none
//   comes), and rawLaunch(options, handed) is launch() in such messages.
// A web view reports its events as "event CODE".
const char* const kLauncherScript = R"(
local ffi = require('ffi')
ffi.cdef[[
typedef struct { const char* fname; void* base; const char* sname; void* address; } probe_dl_info;
int dladdr(const void*, probe_dl_info*);
unsigned webkit_get_major_version(void);
char* realpath(const char*, char*);
void free(void*);
void* g_subprocess_launcher_new(int);
void g_subprocess_launcher_take_fd(void*, int, int);
void* g_subprocess_launcher_spawnv(void*, const char* const*, void**);
int memfd_create(const char*, unsigned);
long write(int, const void*, size_t);
int symlink(const char*, const char*);
int pipe(int*);
int socketpair(int, int, int, int*);
int getsockopt(int, int, int, void*, unsigned*);
typedef struct { void* base; size_t len; } probe_iovec;
typedef struct {
  void* name; unsigned namelen; probe_iovec* iov; size_t iovlen; void* control; size_t controllen; int flags;
} probe_msghdr;
typedef struct { size_t len; int level; int type; int fds[18]; } probe_cmsghdr;
long sendmsg(int, const probe_msghdr*, int);
long recv(int, void*, size_t, int);
typedef struct { int fd; short events; short revents; } probe_pollfd;
int poll(probe_pollfd*, unsigned long, int);
int close(int);
int dup(int);
int open(const char*, int, ...);
int mkdir(const char*, unsigned);
int fork(void);
int prctl(int, const char*, ...);
unsigned sleep(unsigned);
void _exit(int);
]]
local C = ffi.C
local P = lib2d
local function say(text) print(text) io.stdout:flush() end
local info = ffi.new('probe_dl_info')
C.dladdr(ffi.cast('void*', C.webkit_get_major_version), info)
local resolved = C.realpath(info.fname, nil)
local library = ffi.string(resolved)
C.free(resolved)
local webProcess = library:match('^(.*)/') .. '/webkit2gtk-4.1/WebKitWebProcess'
local function programWords(handed)
  local words = {BWRAP, '--args', '20', '--', webProcess, '4'}
  for _, h in ipairs(handed or {}) do words[#words + 1] = tostring(h[2]) end
  return words
end
local function optionsFile(options)
  local words = table.concat(options, '\0') .. '\0'
  local file = C.memfd_create('options', 0)
  C.write(file, words, #words)
  return file
end
local function launch(options, handed)
  local launcher = C.g_subprocess_launcher_new(0)
  C.g_subprocess_launcher_take_fd(launcher, optionsFile(options), 20)
  for _, h in ipairs(handed or {}) do C.g_subprocess_launcher_take_fd(launcher, h[1], h[2]) end
  local words = programWords(handed)
  local argv = ffi.new('const char*[?]', #words + 1)
  for i, word in ipairs(words) do argv[i - 1] = word end
  return C.g_subprocess_launcher_spawnv(launcher, argv, ffi.new('void*[1]')) ~= nil
end
local DOOR
for fd = 3, 1023 do
  local kind, size = ffi.new('int[1]'), ffi.new('unsigned[1]', 4)
  if C.getsockopt(fd, 1, 3, kind, size) == 0 and kind[0] == 5 then DOOR = fd break end
end
local function sendWith(fd, bytes, fds)
  local buffer = ffi.new('char[?]', #bytes)
  ffi.copy(buffer, bytes, #bytes)
  local part = ffi.new('probe_iovec[1]')
  part[0].base = buffer
  part[0].len = #bytes
  local message = ffi.new('probe_msghdr')
  message.iov = part
  message.iovlen = 1
  local control = ffi.new('probe_cmsghdr')
  if #fds > 0 then
    control.len = 16 + 4 * #fds
    control.level = 1
    control.type = 1
    for i, f in ipairs(fds) do control.fds[i - 1] = f end
    message.control = control
    message.controllen = 16 + 8 * math.ceil(#fds / 2)
  end
  return C.sendmsg(fd, message, 0x4000) >= 0
end
local function connect()
  local pair = ffi.new('int[2]')
  C.socketpair(1, 5, 0, pair)
  sendWith(DOOR, 'nnoc', {pair[1]})
  C.close(pair[1])
  return pair[0]
end
local function request(connection, kind, text, handed)
  local header = ffi.new('uint32_t[18]')
  header[0] = kind
  header[1] = #handed
  local fds = {}
  for i, h in ipairs(handed) do
    header[1 + i] = h[2]
    fds[i] = h[1]
  end
  return sendWith(connection, ffi.string(header, 72) .. text, fds)
end
local function answer(connection)
  local waiting = ffi.new('probe_pollfd[1]')
  waiting[0].fd = connection
  waiting[0].events = 1
  local value = ffi.new('int32_t[1]')
  if C.poll(waiting, 1, 5000) == 1 and C.recv(connection, value, 4, 0) == 4 then return value[0] end
end
local function rawLaunch(options, handed)
  local file = optionsFile(options)
  local all = {{file, 20}}
  for _, h in ipairs(handed or {}) do all[#all + 1] = h end
  local connection = connect()
  request(connection, 2, table.concat(programWords(handed), '\0') .. '\0\0\0', all)
  local pid = answer(connection)
  C.close(connection)
  C.close(file)
  return pid ~= nil and pid > 0
end
local d = P.geDirector_getInstance()
P.geDirector_setProjection(d, 0)
local stage = P.geScene_create()
P.geDirector_runWithScene(d, stage)
P.geui_setCallback('WebView', function(view, code, url) say('event ' .. code) end)
local function loadPage(html)
  local view = P.geWebView_create(100, 100)
  P.geWebView_addEventListener(view)
  P.geNode_addChild(stage, view)
  P.geWebView_loadHTMLString(view, html or '<p>loaded</p>', '')
  return view
end
g_application = {}
function g_application:update(dt) end
)";

// Who plays the game: the test's own user, or the user "nobody" (65534)
// when the test runs as root.
enum class Player { TestUser, Nobody };

class WebSpawnerGameTest : public ::testing::TestWithParam<Player> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::s_ownHomes);
        // The decoy lies in the resource root, which the game's view shows.
        ASSERT_TRUE(dir.write("root/outside/.keep", ""));
        ASSERT_TRUE(dir.write("shared/.keep", ""));
        ASSERT_TRUE(dir.write("root/.keep", ""));
        bwrap = onPath("bwrap");
        if (GetParam() == Player::Nobody) {
            if (geteuid() != 0) {
                GTEST_SKIP() << "the test runs as an ordinary user already";
            }
            // The decoy is the player's to write: only the confinement keeps it.
            std::string why;
            user = test::handToNobody(dir, "", {"root/outside", "root/outside/.keep", "shared", "shared/.keep", "root", "root/.keep"},
                                      &game, &why);
            if (user.empty()) {
                GTEST_SKIP() << why;
            }
        }
        if (bwrap.empty() ||
            test::runCommand(user + "bwrap --ro-bind / / --unshare-pid --proc /proc true > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "bwrap cannot make a sandbox here";
        }
    }

    // Plays Main.lua (`script` after the launcher part, the bwrap path in
    // BWRAP) headless for `frames` frames; the status, the output in `output`.
    int play(const std::string& script, int frames, std::string* output)
    {
        const std::string main = dir.file("root/Main.lua");
        if (!dir.write("root/Main.lua", "BWRAP = '" + bwrap + "'\n" + kLauncherScript + script) ||
            (!user.empty() && lchown(main.c_str(), test::kNobody, test::kNobody) != 0)) {
            return -1;
        }
        const std::string log = dir.file("output.txt");
        const int status = test::runCommand(
            user + "env -u DISPLAY TMPDIR='" + dir.file("shared") + "' " + game +
            " --headless --frames " + std::to_string(frames) + " --root '" + dir.file("root") + "' --data '" +
            dir.file("data") + "' --caches '" + dir.file("caches") + "' > '" + log + "' 2>&1");
        *output = readText(log);
        return status;
    }

    test::TempDir dir;
    // The game play() runs.
    std::string game = test::gameBinary();
    std::string bwrap;
    std::string user; // the command that plays as another user, or empty
};

// Links in the writable folder to the decoy as bwrap sees it (its view of
// the real root under /oldroot, absolutely and by climbing), and launches
// that would have bwrap make folders through them, or bind the folder that
// holds them: each is refused and the decoy stays as it was, while the
// game's own page loads.
TEST_P(WebSpawnerGameTest, LaunchesMakeNothingThroughALinkInTheGamesPlaces)
{
    const std::string decoy = dir.file("root/outside");
    const std::string data = dir.file("data");
    const std::string parent = dir.path().substr(0, dir.path().size() - 1);
    const std::string script = R"(
local DATA, PARENT, DECOY = ')" + data + "', '" + parent + "', '" + decoy + R"('
C.symlink('/oldroot' .. DECOY, DATA .. '/lnk')
C.symlink(string.rep('../', 40) .. 'oldroot' .. DECOY, DATA .. '/up')
local attacks = {
  {'--bind', DATA, DATA, '--dir', DATA .. '/lnk/x/y', '--tmpfs', DATA .. '/lnk/z'},
  {'--ro-bind', DATA, DATA, '--dir', DATA .. '/lnk/r'},
  {'--bind', DATA, DATA, '--dir', DATA .. '/up/u'},
  {'--ro-bind', PARENT, PARENT, '--tmpfs', DATA .. '/lnk/p'},
  {'--bind', DATA, DATA, '--ro-bind', '/etc', DATA .. '/lnk/e'},
  {'--bind', DATA, DATA, '--ro-bind-try', DATA .. '/lnk/b', DATA .. '/lnk/b'},
  {'--bind', DATA, DATA, '--symlink', '/', DATA .. '/lnk/s'},
}
for i, options in ipairs(attacks) do
  say('attack ' .. i .. ': ' .. (launch(options) and 'started' or 'refused'))
end
loadPage()
)";
    std::string output;
    ASSERT_EQ(play(script, 600, &output), 0) << output;
    for (int i = 1; i <= 7; ++i) {
        EXPECT_NE(output.find("attack " + std::to_string(i) + ": refused"), std::string::npos) << i << "\n" << output;
    }
    EXPECT_EQ(test::namesIn(decoy), std::set<std::string>{".keep"}) << output;
    EXPECT_NE(output.find("event 0"), std::string::npos) << output;
}

// More launches than the spawner runs at once, each held in bwrap's set-up
// by a --ro-bind-data pipe the script keeps open: all are taken (the oldest
// held ones give way), and the page's own launch still starts.
TEST_P(WebSpawnerGameTest, HeldLaunchesLeaveRoomForThePagesOwn)
{
    const std::string script = R"(
local ends = {}
local taken = 0
for i = 1, 70 do
  local pipe = ffi.new('int[2]')
  C.pipe(pipe)
  ends[#ends + 1] = pipe
  if launch({'--ro-bind-data', '21', '/.flatpak-info'}, {{pipe[0], 21}}) then taken = taken + 1 end
end
say('held ' .. taken)
loadPage()
)";
    std::string output;
    ASSERT_EQ(play(script, 600, &output), 0) << output;
    EXPECT_NE(output.find("held 70"), std::string::npos) << output;
    EXPECT_NE(output.find("event 0"), std::string::npos) << output;
}

// Launches that would have bwrap make a folder through a descriptor of its
// own, /proc/self/fd/N/made: N is, in the spawner, a folder in the
// writable folder that holds "made" and, in bwrap, the decoy's folder, both
// handed over in the launch (for each N the spawner could receive it at),
// through the exported launcher and in the spawner's own messages. Each is
// refused and the decoy stays as it was, while the game's own page loads.
TEST_P(WebSpawnerGameTest, LaunchesMakeNothingThroughBwrapsOwnDescriptors)
{
    const std::string decoy = dir.file("root/outside");
    const std::string script = R"(
local DATA, DECOY = ')" + dir.file("data") + "', '" + decoy + R"('
C.mkdir(DATA .. '/sub', 448)
C.mkdir(DATA .. '/sub/made', 448)
local sub = C.open(DATA .. '/sub', 65536)
local outside = C.open(DECOY, 65536)
local taken = 0
for n = 4, 40 do
  if n ~= 20 then
    local through = '/proc/self/fd/' .. n .. '/made'
    local options = {'--proc', '/proc', '--bind-try', through, through}
    if launch(options, {{C.dup(sub), 61}, {C.dup(outside), n}}) then taken = taken + 1 end
    if rawLaunch(options, {{sub, 61}, {outside, n}}) then taken = taken + 1 end
  end
end
say('taken ' .. taken)
loadPage()
)";
    std::string output;
    ASSERT_EQ(play(script, 600, &output), 0) << output;
    EXPECT_NE(output.find("taken 0"), std::string::npos) << output;
    EXPECT_EQ(test::namesIn(decoy), std::set<std::string>{".keep"}) << output;
    EXPECT_NE(output.find("event 0"), std::string::npos) << output;
}

// A script's messages to the spawner touch none of WebKit's own: before the
// first page a sandbox question and a launch whose answers it leaves
// unread, a message on the spawner's socket itself and the old end message
// on a connection of its own; after the page has loaded the end message
// again. The page runs in WebKit's sandbox and its process still answers.
// A child the script forks and leaves running (holding the spawner's
// socket) keeps none of the engine's processes after the game.
TEST_P(WebSpawnerGameTest, AScriptsMessagesLeaveWebKitsOwnLaunchesAlone)
{
    const std::string script = R"(
if C.fork() == 0 then
  C.prctl(15, 'e2d-sleeper')
  C.sleep(600)
  C._exit(0)
end
request(connect(), 1, '', {})
request(connect(), 2, 'x\0\0\0', {})
sendWith(DOOR, ffi.string(ffi.new('uint32_t[18]', {3}), 72), {})
local ending = connect()
request(ending, 3, '', {})
say('end answered ' .. tostring(answer(ending)))
local view = loadPage("<script>window.mark = 'kept'</script><p>loaded</p>")
local loaded, asked = false, false
P.geui_setCallback('WebView', function(v, code, url)
  say('event ' .. code)
  loaded = loaded or code == 0
end)
function g_application:update(dt)
  if loaded and not asked then
    asked = true
    ending = connect()
    request(ending, 3, '', {})
    say('end answered ' .. tostring(answer(ending)))
    say('mark ' .. P.geWebView_evaluateJS(view, 'window.mark'))
    P.geDirector_exit(P.geDirector_getInstance())
  end
end
)";
    // What the game and its fork leave behind comes to this program.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::string output;
    const int status = play(script, 3600, &output);
    const std::vector<std::string> left = engineProcessesLeft("e2d-sleeper");
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(test::occurrences(output, "end answered 0"), 2u) << output;
    EXPECT_NE(output.find(", sandboxed"), std::string::npos) << output;
    EXPECT_NE(output.find("mark kept"), std::string::npos) << output;
    EXPECT_TRUE(left.empty()) << left.size() << " of the engine's processes outlived the game, " << left[0];
}

INSTANTIATE_TEST_SUITE_P(Players, WebSpawnerGameTest, ::testing::Values(Player::TestUser, Player::Nobody),
                         [](const ::testing::TestParamInfo<Player>& info) {
                             return info.param == Player::TestUser ? "AsTheTestUser" : "AsNobody";
                         });

} // namespace
} // namespace e2d
