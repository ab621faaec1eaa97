// The game confined, its pages in WebKit's own sandbox: a page's content
// process runs in bwrap's namespaces (its mount namespace is not the
// game's), without capabilities and under a seccomp filter, while the
// game's script still cannot write outside its folders; the process ends
// with the game.

#include "tests/app/GameRun.h"
#include "tests/app/OwnCacheHome.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

using test::readText;

// A process's name and parent, from /proc/PID/stat; false when it is gone.
bool processNameAndParent(pid_t pid, std::string* name, pid_t* parent)
{
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) {
        return false;
    }
    *name = stat.substr(open + 1, close - open - 1);
    char state = 0;
    long up = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &up) != 2 || state == 'Z') {
        return false;
    }
    *parent = static_cast<pid_t>(up);
    return true;
}

std::vector<pid_t> processes()
{
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') {
            found.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
        }
    }
    if (proc) {
        closedir(proc);
    }
    return found;
}

// A live web content process among the descendants of `ancestor`, or 0.
pid_t webProcessUnder(pid_t ancestor)
{
    for (const pid_t pid : processes()) {
        std::string name;
        pid_t parent = 0;
        if (!processNameAndParent(pid, &name, &parent) || name != "WebKitWebProces") {
            continue;
        }
        for (pid_t up = parent; up > 1;) {
            if (up == ancestor) {
                return pid;
            }
            std::string upName;
            if (!processNameAndParent(up, &upName, &up)) {
                break;
            }
        }
    }
    return 0;
}

std::string statusField(pid_t pid, const std::string& field)
{
    const std::string status = readText("/proc/" + std::to_string(pid) + "/status");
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
            if (processNameAndParent(web, &name, &parent)) {
                processNameAndParent(parent, &webParent, &parent);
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
    for (const pid_t pid : processes()) {
        std::string name;
        pid_t parent = 0;
        if (processNameAndParent(pid, &name, &parent) && parent == getpid() &&
            (name.compare(0, 6, "WebKit") == 0 || name == "bwrap")) {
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

} // namespace
} // namespace e2d
