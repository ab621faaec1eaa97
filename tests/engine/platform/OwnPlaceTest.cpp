// The check of a place of the user's own: walked from "/" without following
// a link it should not, judged by owners and modes, made a name at a time
// only below folders that passed. Each row builds its tree in the test's own
// folder; rows that need another owner (chown) run as root only. Every link
// points at a decoy inside the test's folder.

#include "engine/platform/linux/OwnPlace.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

constexpr uid_t kOtherUser = 65534;

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

bool exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

TEST(OwnPlaceTest, PlacesOfTheUsersOwnPassAndOthersAreRefused)
{
    TempDir dir;
    std::string why;
    if (own_place::check(dir.path(), own_place::Missing::kLeave, 0, &why).empty()) {
        GTEST_SKIP() << "the test's own folder is no place of the user's own here: " << why;
    }
    // The test's folder as the check resolves it (a temporary folder reached
    // through a link, say).
    const std::string base = own_place::check(dir.path(), own_place::Missing::kLeave, 0, &why) + "/";
    const auto folder = [&](const std::string& name, mode_t mode) {
        return mkdir(dir.file(name).c_str(), 0700) == 0 && chmod(dir.file(name).c_str(), mode) == 0;
    };
    const auto link = [&](const std::string& target, const std::string& name) {
        return symlink(target.c_str(), dir.file(name).c_str()) == 0;
    };
    const auto other = [&](const std::string& name) {
        return lchown(dir.file(name).c_str(), kOtherUser, kOtherUser) == 0;
    };
    struct Case {
        const char* name;
        bool asRootOnly;
        std::function<bool()> make; // the tree below the test's folder
        const char* path;           // asked for, below the test's folder
        own_place::Missing missing;
        const char* reached;        // below the test's folder; empty when refused or missing
        const char* why;            // a part of the refusal; empty when none
    } cases[] = {
        {"a folder of the user's", false, [&] { return folder("a", 0755); }, "a", own_place::Missing::kLeave, "a", ""},
        {"a missing place left missing", false, [] { return true; }, "b/c", own_place::Missing::kLeave, "", ""},
        {"missing folders made, a name at a time", false, [] { return true; }, "d/e/f", own_place::Missing::kMake,
         "d/e/f", ""},
        {"the place is a link", false, [&] { return folder("g", 0700) && link(dir.file("g"), "h"); }, "h",
         own_place::Missing::kMake, "", "is a link"},
        {"a link of the user's on the way is followed", false,
         [&] { return folder("i", 0700) && folder("i/j", 0700) && link(dir.file("i"), "k"); }, "k/j",
         own_place::Missing::kLeave, "i/j", ""},
        {"a relative link, then \"..\"", false,
         [&] { return folder("l", 0700) && folder("l/m", 0700) && link("l/m", "n"); }, "n/../m",
         own_place::Missing::kLeave, "l/m", ""},
        {"a folder others may write on the way", false, [&] { return folder("o", 0777) && folder("o/p", 0700); },
         "o/p", own_place::Missing::kLeave, "", "others may write in"},
        {"a folder its group may write on the way", false, [&] { return folder("q", 0770); }, "q/r",
         own_place::Missing::kMake, "", "others may write in"},
        {"a sticky folder others may write on the way", false,
         [&] { return folder("s", 01777) && folder("s/t", 0700); }, "s/t", own_place::Missing::kLeave, "s/t", ""},
        {"a place others may write is narrowed", false, [&] { return folder("u", 0777); }, "u",
         own_place::Missing::kLeave, "u", ""},
        {"a file on the way", false, [&] { return dir.write("v", "x"); }, "v/w", own_place::Missing::kMake, "",
         "is no folder"},
        {"a link leading to a missing folder is not made through", false,
         [&] { return folder("x", 0700) && link(dir.file("x/made"), "y"); }, "y", own_place::Missing::kMake, "",
         "is a link"},
        {"a folder of another user on the way", true, [&] { return folder("z", 0755) && other("z"); }, "z/made",
         own_place::Missing::kMake, "", "belongs to another user"},
        {"a folder of another user in a sticky folder", true,
         [&] { return folder("sticky", 01777) && folder("sticky/theirs", 0755) && other("sticky/theirs"); },
         "sticky/theirs/made", own_place::Missing::kMake, "", "belongs to another user"},
        {"a link of another user on the way", true,
         [&] { return folder("aa", 0700) && link(dir.file("aa"), "bb") && other("bb"); }, "bb/made",
         own_place::Missing::kMake, "", "the link"},
        {"the place itself another user's", true, [&] { return folder("cc", 0700) && other("cc"); }, "cc",
         own_place::Missing::kLeave, "", "belongs to another user"},
    };
    for (const Case& c : cases) {
        if (c.asRootOnly && geteuid() != 0) {
            continue;
        }
        ASSERT_TRUE(c.make()) << c.name;
        const own_place::Opened opened = own_place::open(dir.file(c.path), c.missing, 0700);
        const std::string reached = c.reached[0] ? base + c.reached : std::string();
        EXPECT_EQ(opened.path, reached) << c.name;
        EXPECT_EQ(opened.fd >= 0, !reached.empty()) << c.name;
        EXPECT_NE(opened.why.find(c.why), std::string::npos) << c.name << ": " << opened.why;
        EXPECT_EQ(opened.why.empty(), c.why[0] == '\0') << c.name << ": " << opened.why;
        if (opened.fd >= 0) {
            close(opened.fd);
            // What the game gets is its user's alone to write.
            EXPECT_EQ(modeOf(reached) & 022, 0u) << c.name;
        }
    }
    // What was made is the user's alone; nothing was made through a link or
    // below a folder that was refused.
    EXPECT_EQ(modeOf(dir.file("d")) & 07777, 0700u);
    EXPECT_EQ(modeOf(dir.file("d/e/f")) & 07777, 0700u);
    EXPECT_EQ(modeOf(dir.file("u")) & 07777, 0700u);
    EXPECT_FALSE(exists(dir.file("x/made")));
    EXPECT_FALSE(exists(dir.file("q/r")));
    EXPECT_FALSE(exists(dir.file("z/made")));
    EXPECT_FALSE(exists(dir.file("sticky/theirs/made")));
    EXPECT_FALSE(exists(dir.file("aa/made")));
    EXPECT_NE(own_place::open("relative/path", own_place::Missing::kMake, 0700).why, "");
}

TEST(OwnPlaceTest, TheUsersFoldersComeFromTheEnvironmentElseTheUserDatabase)
{
    const char* savedHome = std::getenv("HOME");
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::string home = savedHome ? savedHome : "";
    const std::string data = savedData ? savedData : "";
    unsetenv("HOME");
    const std::string fromDatabase = own_place::userHome();
    const std::string dataFromDatabase =
        fromDatabase.empty() ? std::string() : fromDatabase + (fromDatabase.back() == '/' ? "" : "/") + ".local/share/";
    struct Case {
        const char* home; // null: unset
        const char* data; // null: unset
        std::string folder;
    } cases[] = {
        {"/h", "/d", "/d/"},
        {"/h", nullptr, "/h/.local/share/"},
        {"/h/", "relative", "/h/.local/share/"},
        {nullptr, nullptr, dataFromDatabase},
        {"", nullptr, dataFromDatabase},
        {"relative", nullptr, dataFromDatabase},
    };
    for (const Case& c : cases) {
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        c.data ? setenv("XDG_DATA_HOME", c.data, 1) : unsetenv("XDG_DATA_HOME");
        std::string why;
        const std::string folder = own_place::userFolder("XDG_DATA_HOME", ".local/share", &why);
        EXPECT_EQ(why.empty(), !folder.empty());
        EXPECT_EQ(folder, c.folder) << (c.home ? c.home : "(no HOME)") << " " << (c.data ? c.data : "(no data)");
    }
    const struct passwd* entry = getpwuid(geteuid());
    EXPECT_EQ(fromDatabase, entry && entry->pw_dir[0] == '/' ? entry->pw_dir : "") << "the user database's home";
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
    savedData ? setenv("XDG_DATA_HOME", data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

// In a user namespace that maps the user alone (a container, a sandbox the
// game is started in), the machine's root's folders on the way show as
// unmapped: they pass as root's do, their modes judged all the same. The
// check runs in a child that enters such a namespace (as root, first
// becoming an ordinary user, whom the test's folder is opened to).
TEST(OwnPlaceTest, InANamespaceThatMapsTheUserAloneRootsFoldersOnTheWayPass)
{
    constexpr uid_t kUser = 1234;
    TempDir dir;
    const bool asRoot = geteuid() == 0;
    const uid_t user = asRoot ? kUser : geteuid();
    const gid_t group = asRoot ? kUser : getegid();
    struct Case {
        const char* name;
        const char* place;   // below the test's folder, the user's own
        const char* refused; // a part of the refusal; empty when it passes
    };
    std::vector<Case> cases = {{"root's folders on the way", "own", ""}};
    ASSERT_EQ(mkdir(dir.file("own").c_str(), 0700), 0);
    if (asRoot) {
        // Only the user's own place is the user's; the way to it is root's.
        ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
        ASSERT_EQ(chown(dir.file("own").c_str(), user, group), 0);
        ASSERT_EQ(mkdir(dir.file("open").c_str(), 0700), 0);
        ASSERT_EQ(chmod(dir.file("open").c_str(), 0777), 0);
        ASSERT_EQ(mkdir(dir.file("open/own").c_str(), 0700), 0);
        ASSERT_EQ(chown(dir.file("open/own").c_str(), user, group), 0);
        cases.push_back({"a folder others may write on the way, unmapped", "open/own", "others may write in"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int answer[2];
        ASSERT_EQ(pipe(answer), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(answer[0]);
            const auto writeText = [](const std::string& path, const std::string& text) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                const bool written = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
                if (fd >= 0) {
                    close(fd);
                }
                return written;
            };
            std::string said;
            if ((asRoot && (setresgid(group, group, group) != 0 || setgroups(0, nullptr) != 0 ||
                            setresuid(user, user, user) != 0 || prctl(PR_SET_DUMPABLE, 1) != 0)) ||
                unshare(CLONE_NEWUSER) != 0 || !writeText("/proc/self/setgroups", "deny") ||
                !writeText("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") ||
                !writeText("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1")) {
                said = std::string("skip: no namespace of its own (") + std::strerror(errno) + ")";
            } else {
                const own_place::Opened opened = own_place::open(dir.file(c.place), own_place::Missing::kLeave, 0700);
                said = opened.fd >= 0 ? "reached " + opened.path : "refused: " + opened.why;
            }
            const ssize_t written = write(answer[1], said.data(), said.size());
            _exit(written == ssize_t(said.size()) ? 0 : 1);
        }
        close(answer[1]);
        std::string said;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(answer[0], buffer, sizeof buffer)) > 0) {
            said.append(buffer, size_t(got));
        }
        close(answer[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (said.rfind("skip:", 0) == 0) {
            GTEST_SKIP() << said;
        }
        if (c.refused[0] == '\0') {
            EXPECT_EQ(said.rfind("reached ", 0), 0u) << said;
        } else {
            EXPECT_NE(said.find(std::string("refused: ") ), std::string::npos) << said;
            EXPECT_NE(said.find(c.refused), std::string::npos) << said;
        }
    }
}

} // namespace
} // namespace e2d::test
