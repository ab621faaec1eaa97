// Paths taken as words: "." and ".." folded away, and whether one path lies
// inside a folder (a folder whose name merely starts the same is not it).

#include "host/runtime/Paths.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace host
