// URLs the game opens leave its sandbox: a child process starts the desktop
// opener, confines its writes to one folder, then opens URLs with a stand-in
// xdg-open (first on PATH) that writes each argument into a folder outside.

#include "app/confinement/ProcessSandbox.h"
#include "engine/platform/linux/DesktopOpener.h"
#include "tests/support/ChildTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kFolderVariable = "E2D_OPENER_TEST_FOLDER";

// Each run of the stand-in leaves "<number of arguments>:<first argument>".
const char* const kFakeOpener = "#!/bin/sh\nprintf '%s:%s' \"$#\" \"$1\" > \"$E2D_OPENER_TEST_FOLDER/decoy/url.$$\"\n";

// These URLs hold spaces, quotes, semicolons and command substitutions, and each must reach the
// opener as one unchanged argument for the child to find "1:<url>".
const char* const kURLs[] = {
    "https://127.0.0.1/pay?item=1&user=2",
    "https://127.0.0.1/a b/\"quoted\" 'single';touch x;$(id)`id`",
};

// Maps a folder to the set of its files' contents, skipping names that start with '.', which
// leaves out ".", ".." and the .keep placeholders; a folder that cannot be opened gives an empty
// set.
std::set<std::string> readAll(const std::string& folder)
{
    std::set<std::string> contents;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                std::ifstream in(folder + "/" + entry->d_name);
                std::stringstream text;
                text << in.rdbuf();
                contents.insert(text.str());
            }
        }
        closedir(dir);
    }
    return contents;
}

// Runs only inside the child started below: it confines itself.
TEST(DesktopOpenerChild, OpensOutsideTheSandbox)
{
    const char* folder = std::getenv(kFolderVariable);
    if (!folder) {
        GTEST_SKIP() << "runs as the child of DesktopOpenerTest";
    }
    const std::string decoy = std::string(folder) + "/decoy";
    // The opener starts before writes are confined, yet its results are expected in decoy, which
    // this process itself can no longer write to.
    ASSERT_TRUE(e2d::desktop_opener::start());
    ASSERT_TRUE(confineFileWrites({std::string(folder) + "/allowed"}, false));
    // The sandbox holds for this process.
    EXPECT_FALSE(std::ofstream(decoy + "/direct.txt").is_open());

    std::set<std::string> expected;
    for (const char* url : kURLs) {
        ASSERT_TRUE(e2d::desktop_opener::open(url));
        expected.insert(std::string("1:") + url);
    }
    // A URL one character over kMaxURLLength is refused; expected holds only the two URLs above,
    // so any file it left would fail the final check.
    EXPECT_FALSE(e2d::desktop_opener::open(std::string(e2d::desktop_opener::kMaxURLLength + 1, 'a')));
    // Files may appear after open returns, so the folder is polled every 20 ms for up to 10
    // seconds, and the check after the loop shows what was found if time ran out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (readAll(decoy) != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(readAll(decoy), expected);
}

TEST(DesktopOpenerTest, URLsOpenOutsideTheGamesSandbox)
{
    // With this flag the call returns the Landlock ABI version, or -1 where the kernel lacks
    // Landlock.
    if (syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) <= 0) {
        GTEST_SKIP() << "this kernel has no Landlock";
    }
    e2d::test::TempDir dir;
    ASSERT_TRUE(dir.write("bin/xdg-open", kFakeOpener));
    ASSERT_EQ(chmod(dir.file("bin/xdg-open").c_str(), 0755), 0);
    // The placeholder files create the two folders, and readAll ignores them.
    ASSERT_TRUE(dir.write("allowed/.keep", ""));
    ASSERT_TRUE(dir.write("decoy/.keep", ""));
    ASSERT_TRUE(e2d::test::runChildTest("DesktopOpenerChild.OpensOutsideTheSandbox", {"PATH=", kFolderVariable},
                                        {"PATH=" + dir.file("bin") + ":/usr/bin:/bin",
                                         std::string(kFolderVariable) + "=" + dir.path()}))
        << "the child failed";
}

} // namespace

namespace {

// What the opener takes, with the game declaring the scheme "mygame".
TEST(DesktopOpenerTest, TakesOnlyWhatTheGameWouldOpen)
{
    const std::vector<std::string> schemes = {"mygame"};
    struct Case {
        std::string url;
        bool taken;
    };
    // Taken are http and https with a host in any letter case, and the declared scheme in any case
    // with something after the colon. Refused are a leading '-', no scheme, file and undeclared
    // schemes, https without a host, control characters, empty input and over-length URLs.
    const Case cases[] = {
        {"https://127.0.0.1/pay?item=1", true},
        {"HTTP://127.0.0.1", true},
        {"https://127.0.0.1/a b/\"q\" 'x';touch y;$(id)", true},
        {"mygame://pay/result?ok=1", true},
        {"MyGame:done", true},
        {"-x", false},
        {"--version", false},
        {"-https://127.0.0.1/", false},
        {"/etc/passwd", false},
        {"passwd", false},
        {"file:///etc/passwd", false},
        {"FILE:/etc/passwd", false},
        {"https:/etc/passwd", false},
        {"https:///etc/passwd", false},
        {"https://", false},
        {"https://127.0.0.1/two\nlines", false},
        {"https://127.0.0.1/\ttab", false},
        {std::string("https://127.0.0.1/\0nul", sizeof "https://127.0.0.1/\0nul" - 1), false},
        {"https://127.0.0.1/\x7f", false},
        {"mygame:", false},
        {"othergame://x", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"https://127.0.0.1/" + std::string(e2d::desktop_opener::kMaxURLLength, 'a'), false},
    };
    for (const Case& c : cases) {
        // Pointer and length are passed, so the NUL case, built with an explicit length (sizeof
        // minus its terminator), reaches the check whole.
        EXPECT_EQ(e2d::desktop_opener::isOpenableURL(c.url.data(), c.url.size(), schemes), c.taken) << c.url;
    }
    // A declared "file" scheme opens no files.
    EXPECT_FALSE(e2d::desktop_opener::isOpenableURL("file:///etc/passwd", 18, {"file"}));
}

} // namespace
