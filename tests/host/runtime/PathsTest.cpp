// Paths taken as words: "." and ".." folded away, and whether one path lies
// inside a folder (a folder whose name merely starts the same is not it).
// The caches folder: the game's own, named after it, used only as a place
// of the user's own, or not at all. Every link points at a decoy inside the
// test's own folder.

#include "host/runtime/Paths.h"

#include "engine/platform/linux/FileUtilsLinux.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace host {
namespace {

TEST(PathsTest, DotsAndRepeatedSlashesFoldAway)
{
    struct Case {
        const char* path;
        const char* normalised;
    } cases[] = {
        {"/a/b/c", "/a/b/c"},     {"/a//b/./c/", "/a/b/c"}, {"/a/b/../c", "/a/c"},
        {"/../../etc", "/etc"},   {"/", "/"},               {"/a/..", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paths::normalised(c.path), c.normalised) << c.path;
    }
}

TEST(PathsTest, APathIsInsideItsFolderAndNotInsideAFolderNamedLikeIt)
{
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/game/data", "/game/data", true},    {"/game/data/", "/game/data", true},
        {"/game/data/a/b", "/game/data/", true}, {"/game/database", "/game/data", false},
        {"/game", "/game/data", false},        {"/tmp/x", "/", true},
        {"/proc", "/proc/self", false},        {"relative", "/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paths::isInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
}

TEST(PathsTest, TheCachesFolderIsAPlaceOfTheUsersOwnOrNone)
{
    e2d::test::TempDir temp;
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string savedHome = saved ? saved : "";
    setenv("XDG_CACHE_HOME", temp.file("home").c_str(), 1);
    ASSERT_EQ(mkdir(temp.file("decoy").c_str(), 0700), 0);
    ASSERT_EQ(symlink(temp.file("decoy/made").c_str(), temp.file("linked").c_str()), 0);
    ASSERT_EQ(mkdir(temp.file("open").c_str(), 0700), 0);
    ASSERT_EQ(chmod(temp.file("open").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(temp.file("theirs").c_str(), 0755), 0);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(chown(temp.file("theirs").c_str(), 65534, 65534), 0);
    }
    const std::string byDefault = temp.file("home/" + e2d::FileUtilsLinux::getApplicationName() + "/");
    struct Case {
        const char* name;
        std::string set; // empty: the default
        std::string caches;
        const char* why;
    } cases[] = {
        {"the game's own, made in the cache home", "", byDefault, ""},
        {"a link", temp.file("linked"), "", "is a link"},
        {"in a folder others may write", temp.file("open/caches"), "", "others may write in"},
        {"in a folder of another user's", temp.file("theirs/caches"), asRoot ? "" : temp.file("theirs/caches/"),
         asRoot ? "belongs to another user" : ""},
    };
    for (const Case& c : cases) {
        paths::setCachesDirectory(c.set);
        e2d::test::LogCapture log;
        EXPECT_EQ(paths::cachesDirectory(), c.caches) << c.name;
        EXPECT_EQ(paths::cachesFile("user.dat"), c.caches.empty() ? "" : c.caches + "user.dat") << c.name;
        EXPECT_EQ(log.lines().size(), c.why[0] ? 1u : 0u) << c.name << ": refused with one line";
        EXPECT_TRUE(!c.why[0] || log.contains(c.why)) << c.name;
    }
    struct stat info {};
    EXPECT_EQ(stat(byDefault.c_str(), &info) == 0 ? info.st_mode & 07777 : 0, 0700u);
    EXPECT_NE(lstat(temp.file("decoy/made").c_str(), &info), 0) << "nothing is made through a link";
    EXPECT_NE(lstat(temp.file("open/caches").c_str(), &info), 0) << "nor in a folder others may write";

    // A game whose place was refused before it started goes without one
    // until one is given.
    paths::setCachesDirectory("");
    paths::goWithoutCachesDirectory();
    EXPECT_EQ(paths::cachesDirectory(), "");
    paths::setCachesDirectory(temp.file("given"));
    EXPECT_EQ(paths::cachesDirectory(), temp.file("given/"));
    paths::setCachesDirectory("");
    saved ? setenv("XDG_CACHE_HOME", savedHome.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
}

} // namespace
} // namespace host
