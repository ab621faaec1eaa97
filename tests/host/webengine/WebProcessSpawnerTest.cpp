// The process spawner's check of a launch: WebKit's own launch of its web
// process in bwrap (as WebKitGTK 2.50 makes it) is taken (every bind's
// source pinned, writable binds kept only inside the game's places,
// read-only elsewhere; the spawner's own options added), and every launch
// that is not WebKit's, asks bwrap for more, hands over a descriptor no
// word names, or has bwrap make or bind something through its own
// descriptors, working folder or root, through a link, or inside a place
// of the game's that an earlier bind shows, is refused; through the
// spawner's socket too, where nothing refused runs (a folder handed over
// for bwrap to make a folder in stays as it was). Launches held in bwrap's
// set-up give way to new ones at the cap and are ended after a while.

#include "host/webengine/WebProcessSpawner.h"
#include "tests/app/Processes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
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
        ASSERT_TRUE(dir.write("inside/runtime/Xauthority", ""));
        ASSERT_TRUE(dir.write("outside/.keep", ""));
        ASSERT_TRUE(dir.write("home/fontconfig/.keep", ""));
        ASSERT_TRUE(dir.write("root/.keep", ""));
        ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("inside/link").c_str()), 0);
        ASSERT_EQ(symlink("/proc/self/fd", dir.file("home/fd").c_str()), 0);
        policy.bwrap = kBwrap;
        policy.webkitFolder = spawner::webkitProcessFolder();
        policy.writable = {real("inside"), real("home/fontconfig"), "/dev/null"};
        policy.asRoot = true;
    }

    std::string real(const std::string& name) const
    {
        char buffer[PATH_MAX];
        return realpath(dir.file(name).c_str(), buffer) ? buffer : "";
    }

    std::string webProcess() const { return policy.webkitFolder + "/WebKitWebProcess"; }

    // WebKit's launch of its web process, the options file holding
    // `options`, which name the descriptors 19, 20 and 21 as WebKit's do.
    spawner::Request webkitLaunch(const std::vector<std::string>& options) const
    {
        spawner::Request request;
        request.argv = {kBwrap, "--args", "22", "--", webProcess(), "4", "13", "17"};
        request.targets = {13, 17, 19, 20, 21, 22};
        request.environment = {"DISPLAY=:3", "XAUTHORITY=" + real("inside") + "/Xauthority", "NO_AT_BRIDGE=1"};
        std::vector<std::string> words = options;
        words.insert(words.end(), {"--ro-bind-data", "19", "/.flatpak-info", "--info-fd", "20", "--seccomp", "21"});
        for (const std::string& word : words) {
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

// WebKitGTK 2.50's launch of its web process as it was recorded (the game
// without a display, run as root; its descriptors' words as webkitLaunch
// adds them), its places moved into the test's folders: its run-time
// folder made, then the cookie, the data folders and the font cache bound,
// then the cache home that holds the font cache.
TEST_F(WebProcessSpawnerTest, WebKitsOwnLaunchIsTakenWithWritesOnlyInTheGamesPlaces)
{
    ASSERT_FALSE(policy.webkitFolder.empty());
    const std::string inside = dir.file("inside/data");
    const std::string runtime = dir.file("inside/runtime");
    const std::string outside = dir.file("outside");
    const std::string fonts = dir.file("home/fontconfig");
    const std::string home = dir.file("home");
    const std::string webkit = policy.webkitFolder;
    const spawner::Plan plan = spawner::checkLaunch(
        policy,
        webkitLaunch({"--unshare-uts", "--ro-bind", "/etc", "/etc", "--dev", "/dev", "--proc", "/proc", "--tmpfs",
                      "/tmp", "--unsetenv", "TMPDIR", "--dir", runtime, "--setenv", "XDG_RUNTIME_DIR", runtime,
                      "--symlink", "../run", "/var/run", "--symlink", "../tmp", "/var/tmp", "--ro-bind", "/sys/block",
                      "/sys/block", "--ro-bind", "/sys/bus", "/sys/bus", "--ro-bind", "/sys/class", "/sys/class",
                      "--ro-bind", "/sys/dev", "/sys/dev", "--ro-bind", "/sys/devices", "/sys/devices",
                      "--ro-bind-try", "/usr/share", "/usr/share", "--ro-bind-try", "/usr/local/share",
                      "/usr/local/share", "--ro-bind-try", "/lib", "/lib", "--ro-bind-try", "/usr/lib", "/usr/lib",
                      "--ro-bind-try", "/lib64", "/lib64", "--ro-bind-try", "/usr/lib/../share", "/usr/lib/../share",
                      "--ro-bind-try", webkit, webkit, "--unshare-pid", "--ro-bind-try", dir.file("root/"),
                      dir.file("root/"), "--unshare-net", "--ro-bind-try", "/run/systemd/journal/socket",
                      "/run/systemd/journal/socket", "--bind-try", "/tmp/.X11-unix/X0", "/tmp/.X11-unix/X0",
                      "--ro-bind-try", runtime + "/Xauthority", runtime + "/Xauthority", "--bind-try", inside,
                      inside, "--bind-try",
                      runtime + "/pulse", runtime + "/pulse", "--bind-try", outside, outside, "--bind-try",
                      "/no/such/place", "/no/such/place", "--dev-bind-try", "/dev/snd", "/dev/snd", "--bind-try",
                      fonts, fonts, "--bind-try", home, home, "--dev-bind-try", "/dev/null", "/dev/null",
                      "--dev-bind-try", "/dev/zero", "/dev/zero"}));
    ASSERT_TRUE(plan.accepted) << plan.refusal;
    const std::vector<std::string>& words = plan.options;
    // Inside the game's places: writable, bound through the folder found.
    EXPECT_TRUE(hasSequence(words, {"--bind-fd", real("inside/data"), inside})) << joined(words);
    EXPECT_TRUE(hasSequence(words, {"--bind-fd", real("home/fontconfig"), fonts})) << joined(words);
    EXPECT_TRUE(hasSequence(words, {"--dir", runtime})) << joined(words);
    // Read-only binds and writable ones outside: seen, not changed, through
    // what was found too; what does not exist is left out.
    EXPECT_TRUE(hasSequence(words, {"--ro-bind-fd", real("inside/runtime/Xauthority"), runtime + "/Xauthority"}))
        << joined(words);
    EXPECT_TRUE(hasSequence(words, {"--ro-bind-fd", real("outside"), outside})) << joined(words);
    EXPECT_TRUE(hasSequence(words, {"--ro-bind-fd", real("home"), home})) << joined(words);
    EXPECT_TRUE(hasSequence(words, {"--ro-bind-fd", "/etc", "/etc"})) << joined(words);
    EXPECT_TRUE(hasSequence(words, {"--ro-bind-fd", "/usr/share", "/usr/share"})) << joined(words);
    EXPECT_EQ(std::count(words.begin(), words.end(), "/no/such/place"), 0) << joined(words);
    EXPECT_EQ(std::count(words.begin(), words.end(), runtime + "/pulse"), 0) << joined(words);
    // A device place of the game's stays one; another is seen only.
    EXPECT_TRUE(hasSequence(words, {"--dev-bind-try", "/dev/null", "/dev/null"})) << joined(words);
    EXPECT_TRUE(hasSequence(words, {"--ro-bind-fd", "/dev/zero", "/dev/zero"})) << joined(words);
    // No source but the device place's reaches bwrap as a path it would resolve.
    for (const char* byPath : {"--bind", "--bind-try", "--ro-bind", "--ro-bind-try", "--dev-bind"}) {
        EXPECT_EQ(std::count(words.begin(), words.end(), byPath), 0) << byPath << ": " << joined(words);
    }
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
    const std::string inside = real("inside");
    struct Case {
        const char* name;
        std::vector<std::string> argv;    // empty: WebKit's
        std::vector<std::string> options; // the options file
        std::vector<std::string> environment;
    };
    std::vector<Case> cases = {
        {"a shell", {"/bin/sh", "-c", "true"}, {}, {}},
        {"bwrap running a shell", {kBwrap, "--args", "22", "--", "/bin/sh", "-c", "true"}, {}, {}},
        {"bwrap in another form", {kBwrap, "--ro-bind", "/", "/", "--", webProcess()}, {}, {}},
        {"words after WebKit's numbers", {kBwrap, "--args", "22", "--", webProcess(), "4", "13", "17", "-c"}, {}, {}},
        {"an options file not passed", {kBwrap, "--args", "9", "--", webProcess(), "4", "13", "17"}, {}, {}},
        {"another of WebKit's programs",
         {kBwrap, "--args", "22", "--", policy.webkitFolder + "/WebKitNetworkProcess", "4", "13", "17"}, {}, {}},
        {"a descriptor named by no word", {kBwrap, "--args", "22", "--", webProcess(), "4", "13"}, {}, {}},
        {"a descriptor named twice", {}, {"--info-fd", "21"}, {}},
        {"capabilities", {}, {"--cap-add", "ALL"}, {}},
        {"another user namespace", {}, {"--userns", "13"}, {}},
        {"a switch WebKit does not pass", {}, {"--unshare-user-try"}, {}},
        {"a filter added", {}, {"--add-seccomp-fd", "13"}, {}},
        {"a bind of a descriptor", {}, {"--bind-fd", "13", "/"}, {}},
        {"a bind onto another path", {}, {"--ro-bind", decoy, webProcess()}, {}},
        {"a bind whose .. passes a link", {}, {"--bind", dir.file("inside/link/.."), dir.file("inside/link/..")}, {}},
        {"a writable bind that does not exist", {}, {"--bind", "/no/such/place", "/no/such/place"}, {}},
        {"a device bind not tried", {}, {"--dev-bind", "/dev/null", "/dev/null"}, {}},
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
        {"a remount", {}, {"--remount-ro", "/etc"}, {}},
        {"another working folder", {}, {"--chdir", "/tmp"}, {}},
        {"a file written", {}, {"--file", "19", decoy + "/file"}, {}},
        {"data bound elsewhere", {}, {"--bind-data", "19", decoy + "/file"}, {}},
        {"a read-only bind of a descriptor", {}, {"--ro-bind-fd", "13", "/"}, {}},
        {"a lock file", {}, {"--lock-file", decoy + "/lock"}, {}},
        // bwrap would resolve these through its own descriptors, working
        // folder or root, which lead outside every bind.
        {"a bind through bwrap's descriptors", {},
         {"--proc", "/proc", "--bind-try", "/proc/self/fd/13/made", "/proc/self/fd/13/made"}, {}},
        {"a bind through bwrap's working folder", {},
         {"--proc", "/proc", "--bind-try", "/proc/self/cwd/made", "/proc/self/cwd/made"}, {}},
        {"a bind through bwrap's root", {},
         {"--proc", "/proc", "--bind-try", "/proc/self/root" + inside, "/proc/self/root" + inside}, {}},
        {"a bind through /dev/fd", {}, {"--dev", "/dev", "--bind-try", "/dev/fd/13/made", "/dev/fd/13/made"}, {}},
        {"a bind through a link in a folder bound before", {},
         {"--ro-bind", dir.file("home"), dir.file("home"), "--ro-bind-try", dir.file("home/fd/250/made"),
          dir.file("home/fd/250/made")},
         {}},
        // bwrap would follow the link the game made in its place (bound
        // before, read-only too, or in a folder bound that holds it).
        {"a folder made through a bound place", {}, {"--bind", inside, inside, "--dir", inside + "/link/x/y"}, {}},
        {"a tmpfs through a bound place", {}, {"--bind", inside, inside, "--tmpfs", inside + "/link/z"}, {}},
        {"a folder made through a read-only bound place", {},
         {"--ro-bind", inside, inside, "--dir", inside + "/link/x"}, {}},
        {"a folder made through a folder holding a place", {},
         {"--ro-bind-try", dir.path(), dir.path(), "--dir", dir.file("inside/link/x")}, {}},
        {"a bind onto a link in a bound place", {},
         {"--bind", inside, inside, "--ro-bind", inside + "/link", inside + "/link"}, {}},
        {"a bind of and onto a bound place", {},
         {"--bind", inside, inside, "--ro-bind-try", inside + "/link/b", inside + "/link/b"}, {}},
    };
    // WebKit's /var/tmp link leads to /tmp in the sandbox: a place bound
    // there is reached through it too.
    if (inside.compare(0, 5, "/tmp/") == 0) {
        cases.push_back({"a folder made through /var/tmp", {},
                         {"--bind", inside, inside, "--symlink", "../tmp", "/var/tmp", "--dir",
                          "/var" + inside + "/link/x"},
                         {}});
    }
    // The display the game was started with is its own to use.
    policy.startDisplay = {"DISPLAY=localhost:10.0", "XAUTHORITY=/etc/passwd"};
    spawner::Request window = webkitLaunch({});
    window.environment = policy.startDisplay;
    EXPECT_TRUE(spawner::checkLaunch(policy, window).accepted);
    policy.startDisplay.clear();
    // Each differs from an accepted launch by its case alone.
    EXPECT_TRUE(spawner::checkLaunch(policy, webkitLaunch({})).accepted);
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
        // WebKit's form, handing bwrap the decoy's folder to make a folder
        // in through its own descriptor (as the program's number too).
        const int folder = open(dir.file("outside").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::string through = "/proc/self/fd/25/made";
        const std::string attack = std::string("--proc") + '\0' + "/proc" + '\0' + "--bind-try" + '\0' + through +
                                   '\0' + through + '\0';
        const int attackOptions = memfd_create("options", 0);
        if (folder < 0 || attackOptions < 0 ||
            write(attackOptions, attack.data(), attack.size()) != static_cast<ssize_t>(attack.size())) {
            _exit(11);
        }
        if (spawner::launch({kBwrap, "--args", "20", "--", webProcess(), "4", "25"}, {}, {attackOptions, folder},
                            {20, 25}) != 0) {
            _exit(15);
        }
        // The spawner still answers.
        spawner::sandboxWorks();
        if (!spawner::isRunning()) {
            _exit(14);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "12, 13, 15: a launch was taken";
    EXPECT_NE(access(decoy.c_str(), F_OK), 0) << "a refused launch ran";
    EXPECT_EQ(test::namesIn(dir.file("outside")), std::set<std::string>{".keep"});
}

// Whether process `pid` is gone (reaped by its parent).
bool gone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// The live bwrap processes this process has come to parent (as a
// subreaper, those whose parent died); the ended ones reaped first.
size_t straysHere()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    size_t strays = 0;
    for (const auto& [pid, about] : test::liveProcesses()) {
        if (about.first == getpid() && about.second == "bwrap") {
            ++strays;
        }
    }
    return strays;
}

TEST_F(WebProcessSpawnerTest, LaunchesHeldInBwrapsSetUpGiveWayAndEnd)
{
    if (!spawner::bwrapSandboxWorks() || access(kBwrap, X_OK) != 0) {
        GTEST_SKIP() << "bwrap cannot make a sandbox here";
    }
    // In a child of its own: the spawner stays with the process that starts it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (!spawner::start({real("inside")}, {})) {
            _exit(10);
        }
        // Each launch reads its data from a pipe whose writing end stays
        // open here: bwrap waits in its set-up.
        const std::string words = std::string("--ro-bind-data") + '\0' + "21" + '\0' + "/.flatpak-info" + '\0';
        std::vector<pid_t> held;
        for (size_t i = 0; i <= spawner::kMaxRunning; ++i) {
            int ends[2];
            const int options = memfd_create("options", 0);
            if (pipe(ends) != 0 || options < 0 ||
                write(options, words.data(), words.size()) != static_cast<ssize_t>(words.size())) {
                _exit(11);
            }
            const pid_t pid = spawner::launch({kBwrap, "--args", "20", "--", webProcess(), "4"}, {},
                                              {options, ends[0]}, {20, 21});
            close(options);
            close(ends[0]);
            if (pid <= 0) {
                _exit(12); // refused at the cap
            }
            held.push_back(pid);
        }
        // The one past the cap took the oldest's place at once.
        if (!gone(held.front())) {
            _exit(13);
        }
        // The others are ended once they have waited their time, bwrap's
        // children (held in the set-up) with them.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(spawner::kMaxStartSeconds + 60);
        const auto ended = [&] { return std::all_of(held.begin(), held.end(), gone) && straysHere() == 0; };
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        _exit(std::all_of(held.begin(), held.end(), gone) ? (straysHere() == 0 ? 0 : 15) : 14);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "12: refused at the cap, 13: the oldest kept, 14: held ones kept, 15: their children left";
}

} // namespace
} // namespace e2d
