// The process spawner's check of a launch: WebKit's own launch of its web
// process in bwrap is taken (writable binds kept only inside the game's
// places and pinned there, read-only elsewhere; the spawner's own options
// added), and every launch that is not WebKit's, or asks bwrap for more,
// is refused; through the spawner's socket too, where nothing refused runs.

#include "host/webengine/WebProcessSpawner.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace e2d {
namespace {

namespace spawner = host::web::process_spawner;

const char* const kBwrap = "/usr/bin/bwrap";

class WebProcessSpawnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.write("inside/data/.keep", ""));
        ASSERT_TRUE(dir.write("outside/.keep", ""));
        ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("inside/link").c_str()), 0);
        policy.bwrap = kBwrap;
        policy.webkitFolder = spawner::webkitProcessFolder();
        policy.writable = {real("inside"), "/dev/null"};
        policy.asRoot = true;
    }

    std::string real(const std::string& name) const
    {
        char buffer[PATH_MAX];
        return realpath(dir.file(name).c_str(), buffer) ? buffer : "";
    }

    std::string webProcess() const { return policy.webkitFolder + "/WebKitWebProcess"; }

    // WebKit's launch of its web process, the options file holding `options`.
    spawner::Request webkitLaunch(const std::vector<std::string>& options) const
    {
        spawner::Request request;
        request.argv = {kBwrap, "--args", "22", "--", webProcess(), "4", "13", "17"};
        request.targets = {13, 17, 19, 20, 21, 22};
        request.environment = {"DISPLAY=:3", "XAUTHORITY=" + real("inside") + "/Xauthority", "NO_AT_BRIDGE=1"};
        for (const std::string& word : options) {
            request.options += word;
            request.options.push_back('\0');
        }
        return request;
    }

    test::TempDir dir;
    spawner::Policy policy;
};

bool hasSequence(const std::vector<std::string>& words, const std::vector<std::string>& part)
{
    return std::search(words.begin(), words.end(), part.begin(), part.end()) != words.end();
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        text += word + " ";
    }
    return text;
}

TEST_F(WebProcessSpawnerTest, WebKitsOwnLaunchIsTakenWithWritesOnlyInTheGamesPlaces)
{
    ASSERT_FALSE(policy.webkitFolder.empty());
    const std::string inside = dir.file("inside/data");
    const std::string outside = dir.file("outside");
    const spawner::Plan plan = spawner::checkLaunch(
        policy, webkitLaunch({"--unshare-uts", "--ro-bind", "/etc", "/etc", "--dev", "/dev", "--proc", "/proc",
                              "--tmpfs", "/tmp", "--unsetenv", "TMPDIR", "--dir", inside, "--setenv",
                              "XDG_RUNTIME_DIR", inside, "--symlink", "../run", "/var/run", "--ro-bind-try",
                              "/usr/lib/../share", "/usr/lib/../share", "--ro-bind-try", "/no/such/place",
                              "/no/such/place", "--unshare-pid", "--unshare-net", "--ro-bind-data", "19",
                              "/.flatpak-info", "--info-fd", "20", "--bind-try", inside, inside, "--bind-try",
                              outside, outside, "--bind-try", "/no/such/place", "/no/such/place",
                              "--dev-bind-try", "/dev/null", "/dev/null", "--dev-bind-try", "/dev/zero",
                              "/dev/zero", "--seccomp", "21"}));
    ASSERT_TRUE(plan.accepted) << plan.refusal;
    const std::vector<std::string>& words = plan.options;
    // Inside the game's places: writable, bound through the folder itself.
    EXPECT_TRUE(hasSequence(words, {"--bind-fd", real("inside/data"), inside})) << joined(words);
    // Outside: seen, not changed; what does not exist is left out.
    EXPECT_TRUE(hasSequence(words, {"--ro-bind-try", outside, outside})) << joined(words);
    // A device place of the game's stays one; another is seen only.
    EXPECT_TRUE(hasSequence(words, {"--dev-bind-try", "/dev/null", "/dev/null"})) << joined(words);
    EXPECT_TRUE(hasSequence(words, {"--ro-bind-try", "/dev/zero", "/dev/zero"})) << joined(words);
    EXPECT_EQ(std::count(words.begin(), words.end(), "/no/such/place"), 0) << joined(words);
    EXPECT_TRUE(hasSequence(words, {"--ro-bind-try", "/usr/share", "/usr/share"})) << joined(words);
    // WebKit's filter beside the game's, and the spawner's own options.
    EXPECT_TRUE(hasSequence(words, {"--add-seccomp-fd", "21"})) << joined(words);
    EXPECT_EQ(std::count(words.begin(), words.end(), "--seccomp"), 0);
    EXPECT_TRUE(hasSequence(words, {"--unshare-pid", "--die-with-parent", "--new-session", "--cap-drop", "ALL"}))
        << joined(words);
    EXPECT_EQ(plan.environment.size(), 3u);
}

TEST_F(WebProcessSpawnerTest, LaunchesThatAreNotWebKitsOrAskForMoreAreRefused)
{
    const std::string decoy = dir.file("outside");
    struct Case {
        const char* name;
        std::vector<std::string> argv;    // empty: WebKit's
        std::vector<std::string> options; // the options file
        std::vector<std::string> environment;
    };
    const std::vector<Case> cases = {
        {"a shell", {"/bin/sh", "-c", "true"}, {}, {}},
        {"bwrap running a shell", {kBwrap, "--args", "22", "--", "/bin/sh", "-c", "true"}, {}, {}},
        {"bwrap in another form", {kBwrap, "--ro-bind", "/", "/", "--", webProcess()}, {}, {}},
        {"words after WebKit's numbers", {kBwrap, "--args", "22", "--", webProcess(), "4", "-c"}, {}, {}},
        {"an options file not passed", {kBwrap, "--args", "9", "--", webProcess(), "4"}, {}, {}},
        {"capabilities", {}, {"--cap-add", "ALL"}, {}},
        {"another user namespace", {}, {"--userns", "13"}, {}},
        {"a bind of a descriptor", {}, {"--bind-fd", "13", "/"}, {}},
        {"a bind onto another path", {}, {"--ro-bind", decoy, webProcess()}, {}},
        {"a bind whose .. passes a link", {}, {"--bind", dir.file("inside/link/.."), dir.file("inside/link/..")}, {}},
        {"a writable bind that does not exist", {}, {"--bind", "/no/such/place", "/no/such/place"}, {}},
        {"a temporary folder over WebKit's", {}, {"--tmpfs", policy.webkitFolder}, {}},
        {"a symlink of its own", {}, {"--symlink", decoy, webProcess()}, {}},
        {"a mode change", {}, {"--chmod", "0777", "/tmp"}, {}},
        {"another uid", {}, {"--uid", "0"}, {}},
        {"a nested options file", {}, {"--args", "13"}, {}},
        {"a filter not passed", {}, {"--seccomp", "99"}, {}},
        {"data placed elsewhere", {}, {"--ro-bind-data", "19", "/etc/passwd"}, {}},
        {"a library preloaded by --setenv", {}, {"--setenv", "LD_PRELOAD", decoy}, {}},
        {"a library preloaded by the environment", {}, {}, {"LD_PRELOAD=" + decoy}},
        {"a display that is not one", {}, {}, {"DISPLAY=evil:0"}},
        {"a cookie outside the game's places", {}, {}, {"XAUTHORITY=/etc/passwd"}},
        {"an unknown option", {}, {"--exec-label", "x"}, {}},
        {"the root writable", {}, {"--bind", "/", "/"}, {}},
        {"the root read-only, the host's /proc in it", {}, {"--ro-bind", "/", "/"}, {}},
        {"the host's /proc", {}, {"--ro-bind-try", "/proc", "/proc"}, {}},
        {"a process's root", {}, {"--ro-bind-try", "/proc/self/root", "/proc/self/root"}, {}},
        {"an option without its argument", {}, {"--dir"}, {}},
    };
    // The display the game was started with is its own to use.
    policy.startDisplay = {"DISPLAY=localhost:10.0", "XAUTHORITY=/etc/passwd"};
    spawner::Request window = webkitLaunch({});
    window.environment = policy.startDisplay;
    EXPECT_TRUE(spawner::checkLaunch(policy, window).accepted);
    policy.startDisplay.clear();
    for (const Case& c : cases) {
        spawner::Request request = webkitLaunch(c.options);
        if (!c.argv.empty()) {
            request.argv = c.argv;
        }
        request.environment.insert(request.environment.end(), c.environment.begin(), c.environment.end());
        const spawner::Plan plan = spawner::checkLaunch(policy, request);
        EXPECT_FALSE(plan.accepted) << c.name << ": " << joined(plan.options);
        EXPECT_FALSE(plan.refusal.empty()) << c.name;
    }
}

TEST_F(WebProcessSpawnerTest, TheSpawnersSocketRunsNothingRefused)
{
    // In a child of its own: the spawner stays with the process that starts it.
    const std::string decoy = dir.file("outside/decoy");
    const std::string inside = real("inside");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!spawner::start({inside}, {})) {
            _exit(10);
        }
        const std::string command = "echo changed > '" + decoy + "'";
        // A shell, and bwrap running one, with the options file passed.
        const int options = memfd_create("options", 0);
        const std::string words = std::string("--bind") + '\0' + "/" + '\0' + "/" + '\0';
        if (options < 0 || write(options, words.data(), words.size()) != static_cast<ssize_t>(words.size())) {
            _exit(11);
        }
        if (spawner::launch({"/bin/sh", "-c", command}, {}, {}, {}) != 0) {
            _exit(12);
        }
        if (spawner::launch({kBwrap, "--args", "5", "--", "/bin/sh", "-c", command}, {}, {options}, {5}) != 0) {
            _exit(13);
        }
        // The spawner still answers: it probes bwrap for the engine.
        spawner::sandboxWorks();
        if (!spawner::isRunning()) {
            _exit(14);
        }
        spawner::endProcesses();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(access(decoy.c_str(), F_OK), 0) << "a refused launch ran";
}

} // namespace
} // namespace e2d
