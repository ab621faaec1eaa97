// The game confined, its pages in WebKit's own sandbox: a page's content
// process runs in bwrap's namespaces (its mount namespace is not the
// game's), without capabilities and under a seccomp filter, while the
// game's script still cannot write outside its folders; the process ends
// with the game. A script that calls the exported launcher functions
// itself through ffi (as root and as an ordinary user) cannot have bwrap
// make folders outside the game's places through a link it made, and
// cannot keep WebKit's own launches from starting by holding launches in
// bwrap's set-up.

#include "tests/app/GameRun.h"
#include "tests/app/Nobody.h"
#include "tests/app/OwnCacheHome.h"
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
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<std::string> left;
    for (const auto& [pid, about] : test::liveProcesses()) {
        const auto& [parent, name] = about;
        if (parent == getpid() && (name.compare(0, 6, "WebKit") == 0 || name == "bwrap")) {
            left.push_back(name);
            kill(pid, SIGKILL); // ours now
        }
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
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

// The script's part that reaches the launcher functions the game exports
// (as WebKit reaches them) through ffi: launch(options, handed) sends a
// launch of WebKit's web process in WebKit's form, the options file (a
// memory file) at 20 and `handed` ({descriptor, number} pairs) beside it,
// and answers whether it was started. A web view reports its events as
// "event CODE".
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
local function launch(options, handed)
  local words = table.concat(options, '\0') .. '\0'
  local file = C.memfd_create('options', 0)
  C.write(file, words, #words)
  local launcher = C.g_subprocess_launcher_new(0)
  C.g_subprocess_launcher_take_fd(launcher, file, 20)
  for _, h in ipairs(handed or {}) do C.g_subprocess_launcher_take_fd(launcher, h[1], h[2]) end
  local argv = ffi.new('const char*[7]', {BWRAP, '--args', '20', '--', webProcess, '4', nil})
  return C.g_subprocess_launcher_spawnv(launcher, argv, ffi.new('void*[1]')) ~= nil
end
local d = P.geDirector_getInstance()
P.geDirector_setProjection(d, 0)
local stage = P.geScene_create()
P.geDirector_runWithScene(d, stage)
P.geui_setCallback('WebView', function(view, code, url) say('event ' .. code) end)
local function loadPage()
  local view = P.geWebView_create(100, 100)
  P.geWebView_addEventListener(view)
  P.geNode_addChild(stage, view)
  P.geWebView_loadHTMLString(view, '<p>loaded</p>', '')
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
        ASSERT_TRUE(test::s_ownCacheHome);
        ASSERT_TRUE(dir.write("outside/.keep", ""));
        ASSERT_TRUE(dir.write("shared/.keep", ""));
        ASSERT_TRUE(dir.write("root/.keep", ""));
        bwrap = onPath("bwrap");
        if (GetParam() == Player::Nobody) {
            if (geteuid() != 0) {
                GTEST_SKIP() << "the test runs as an ordinary user already";
            }
            // The decoy is the player's to write: only the confinement keeps it.
            std::string why;
            user = test::handToNobody(dir, "", {"outside", "outside/.keep", "shared", "shared/.keep", "root", "root/.keep"},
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
    const std::string decoy = dir.file("outside");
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

INSTANTIATE_TEST_SUITE_P(Players, WebSpawnerGameTest, ::testing::Values(Player::TestUser, Player::Nobody),
                         [](const ::testing::TestParamInfo<Player>& info) {
                             return info.param == Player::TestUser ? "AsTheTestUser" : "AsNobody";
                         });

} // namespace
} // namespace e2d
