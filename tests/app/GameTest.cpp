// The game executable, run as a user runs it: headless with a screenshot,
// in a window under a virtual X server, and with a bad command line.

#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace e2d {
namespace {

// Runs a shell command line; answers its exit status (-1 when it did not exit).
int runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string game()
{
    return E2D_GAME_BINARY;
}

class GameTest : public ::testing::Test {
protected:
    // A writable folder of the test's own, so runs never touch the user's data.
    std::string dataFlag() const { return " --data '" + data.path() + "'"; }
    test::TempDir data;
};

TEST_F(GameTest, HeadlessRunWritesAPngOfTheLastFrame)
{
    const std::string shot = data.file("out.png");
    ASSERT_EQ(runCommand(game() + " --headless --frames 3 --size 320x200 --screenshot '" + shot + "'" + dataFlag()),
              0);
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(test::readPng(shot, rgba, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    // The frame shows the background and the sweeping box: two colours, opaque.
    const uint8_t* corner = &rgba[0];
    const uint8_t* box = nullptr;
    size_t translucent = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        translucent += rgba[i + 3] != 255;
        if (!box && (rgba[i] != corner[0] || rgba[i + 1] != corner[1] || rgba[i + 2] != corner[2])) {
            box = &rgba[i];
        }
    }
    EXPECT_EQ(translucent, 0u);
    ASSERT_NE(box, nullptr) << "the frame is one flat colour";
    EXPECT_GT(box[0], corner[0]); // the box is brighter than the background
}

// Near-white pixels in the lower-left corner (x < w/2, the bottom 66 rows)
// of a screenshot, where the statistics overlay stacks its three lines.
size_t whiteInLowerLeft(const std::vector<uint8_t>& rgba, int width, int height)
{
    size_t white = 0;
    for (int y = height - 66; y < height; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            const uint8_t* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
            white += p[0] > 220 && p[1] > 220 && p[2] > 220;
        }
    }
    return white;
}

TEST_F(GameTest, StatsFlagDrawsTheOverlay)
{
    auto shoot = [this](const std::string& name, const std::string& flags) {
        const std::string shot = data.file(name);
        EXPECT_EQ(runCommand(game() + " --headless --frames 3 --size 320x200 --screenshot '" + shot + "'" + flags +
                             dataFlag()),
                  0);
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        EXPECT_TRUE(test::readPng(shot, rgba, width, height));
        return rgba.empty() ? size_t(0) : whiteInLowerLeft(rgba, width, height);
    };
    const size_t plain = shoot("plain.png", "");
    const size_t stats = shoot("stats.png", " --stats");
    EXPECT_GT(stats, plain + 200) << "the three lines of white text";
}

TEST_F(GameTest, WindowRunOpensAWindowAndEndsAfterItsFrames)
{
    if (runCommand("command -v xvfb-run > /dev/null") != 0) {
        GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps installs it); the window run is not tested";
    }
    // In sanitizer builds the X server's GL driver, unloaded by SDL at exit,
    // leaves a few blocks the leak checker cannot name; the headless runs
    // check the engine's own memory.
    EXPECT_EQ(runCommand("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a " + game() + " --frames 120" + dataFlag()), 0);
}

TEST_F(GameTest, ABadCommandLineExitsWithUsage)
{
    for (const char* args : {"--frames", "--frames 0", "--frames x", "--size 10", "--size 0x5", "--bogus",
                             "--screenshot ''"}) {
        EXPECT_EQ(runCommand(game() + " " + args + " 2> /dev/null"), 2) << args;
    }
}

} // namespace
} // namespace e2d
