// The game executable started over a caches folder someone else has been
// at: open to others, a link planted where the analytics log goes, and a
// 3 GB (sparse) advertising-identifier file. The game starts as always,
// refuses both files with a line naming each, follows no link, and narrows
// the folder. The link's decoy lies inside the test's own folder.

#include "tests/app/OwnCacheHome.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace e2d {
namespace {

std::string textOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct stat statusOf(const std::string& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

TEST(GameCachesTest, TheGameStartsPastWhatWasPlantedInItsCachesFolder)
{
    test::TempDir dir;
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
updates = 0
g_application = {}
function g_application:update(dt)
  updates = updates + 1
  if updates == 3 then print('three updates') end
end
)"));
    const std::string caches = dir.file("caches/");
    ASSERT_EQ(mkdir(caches.c_str(), 0700), 0);
    ASSERT_EQ(chmod(caches.c_str(), 0777), 0);
    ASSERT_TRUE(dir.write("decoy.jsonl", "decoy\n"));
    ASSERT_EQ(symlink(dir.file("decoy.jsonl").c_str(), (caches + "analytics.jsonl").c_str()), 0);
    const int fd = ::open((caches + "AdvertisingIdentifier").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(3) << 30), 0);
    ::close(fd);

    const std::string output = dir.file("output.txt");
    const int status = std::system((std::string(E2D_GAME_BINARY) + " --root '" + dir.file("root") + "' --data '" +
                                    dir.file("data") + "' --caches '" + caches + "' --headless --frames 30 > '" +
                                    output + "' 2>&1")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << textOf(output);
    const std::string log = textOf(output);
    EXPECT_NE(log.find("three updates"), std::string::npos) << log;
    EXPECT_NE(log.find(caches + "analytics.jsonl is a symbolic link"), std::string::npos) << log;
    EXPECT_NE(log.find(caches + "AdvertisingIdentifier is larger than"), std::string::npos) << log;

    EXPECT_EQ(textOf(dir.file("decoy.jsonl")), "decoy\n") << "nothing was appended through the link";
    EXPECT_TRUE(S_ISLNK(statusOf(caches + "analytics.jsonl").st_mode));
    // A fresh identifier took the huge file's place.
    EXPECT_EQ(statusOf(caches + "AdvertisingIdentifier").st_size, 37);
    EXPECT_EQ(statusOf(caches).st_mode & 0777, 0700u);
}

} // namespace
} // namespace e2d
