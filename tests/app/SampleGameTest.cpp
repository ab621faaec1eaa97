// The sample game's opening clip in the executable's headless screenshots:
// its teal frame over the middle of the left half, where its pictures show
// (decoded from the clip the build wrote), gone once it has ended.
//
// The sample game's lettering in the executable's headless screenshot: the
// title, a bitmap-font label tinted warm gold, shows in the top-left corner
// over the sky, in its exact colour (the glyphs are opaque blocks drawn over
// everything else), and nowhere else; the count of stars thrown shows in its
// pale blue at the top right; the moon of the scene made in the editor (and
// converted with the build) has risen in the sky. The music loop plays into
// OpenAL Soft's null output. The game starts the SDK and reports its level to
// the analytics service. Its notice board, a web page of the sample's own,
// shows over the right side with the colours its style and its script give
// it, drawn by the browser engine on a virtual display of the game's own,
// which ends with the game.

#include "tests/app/GameRun.h"
#include "tests/app/OwnHomes.h"
#include "tests/app/Processes.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace e2d {
namespace {

struct Box {
    int x0, y0, x1, y1; // pixels, from the top left of the image
};

// Pixels within `tolerance` of (r, g, b) in every channel inside the box
// (24 by default).
size_t pixelsNear(const std::vector<uint8_t>& rgba, int width, Box box, int r, int g, int b, int tolerance = 24)
{
    size_t count = 0;
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            const uint8_t* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
            count += std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                     std::abs(p[2] - b) <= tolerance;
        }
    }
    return count;
}

// Pixels of exactly (r, g, b) inside the box.
size_t pixelsOf(const std::vector<uint8_t>& rgba, int width, Box box, uint8_t r, uint8_t g, uint8_t b)
{
    return pixelsNear(rgba, width, box, r, g, b, 0);
}

// The sample game as it ships, watching its opening clip: its Main.lua,
// copied into the writable folder's Update/Scripts/, is started from a
// Main.lua there that the game finds first. When the clip has played to its
// end the watcher prints "the clip completed at frame N" and, two frames
// later, "ready for the screenshot". With `keepLastPicture` the end is not
// passed on, so the clip's player stays on the screen with the last picture
// it showed; otherwise the sample's cut-scene hears it and removes the
// player.
bool writeClipWatcher(const test::TempDir& dir, const std::string& data, bool keepLastPicture)
{
    return dir.write(data + "/Update/Scripts/SampleMain.lua", test::readText(E2D_SOURCE_DIR "/samples/Main.lua")) &&
           dir.write(data + "/Update/Main.lua", std::string(R"(
local P = lib2d
local COMPLETED = 3
local keepLastPicture = )") + (keepLastPicture ? "true" : "false") + R"(
local frames, completedAt = 0, nil
local setCallback = P.geui_setCallback
P.geui_setCallback = function(kind, callback)
  if kind == 'VideoPlayer' then
    local passOn = callback
    callback = function(player, code)
      if code == COMPLETED and not completedAt then
        completedAt = frames
        print('the clip completed at frame ' .. frames)
        if keepLastPicture then return end
      end
      return passOn(player, code)
    end
  end
  return setCallback(kind, callback)
end
require 'SampleMain'
local update = g_application.update
function g_application:update(dt)
  frames = frames + 1
  if completedAt and frames == completedAt + 2 then
    print('ready for the screenshot')
    io.stdout:flush()
  end
  return update(self, dt)
end
)");
}

TEST(SampleGameTest, TheOpeningClipPlaysOverTheLeftHalfAndGoesWhenItEnds)
{
    // The clip keeps to the time of its sound, which a busy machine plays
    // at its own pace however the frames come: each screenshot is taken once
    // the script has seen the clip end, not after a count of frames.
    ASSERT_TRUE(test::s_nullAudioOutput);
    test::TempDir dir;
    // The clip's frame: 8 pixels wide round 320 x 180 (a third of the
    // window across, in the middle of the left half), in (40, 200, 180).
    const Box clip{80, 230, 400, 410};
    const Box elsewhere{0, 0, 960, 220};
    struct Case {
        const char* name;
        bool showing; // the player stays with its last picture
    } cases[] = {
        {"played", true},
        {"ended", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = dir.file(std::string(c.name) + "/data");
        ASSERT_TRUE(writeClipWatcher(dir, std::string(c.name) + "/data", c.showing));
        const std::string shot = dir.file(std::string(c.name) + ".png");
        const std::string log = dir.file(std::string(c.name) + ".txt");
        const std::string caches = dir.file(std::string(c.name) + "/caches");
        ASSERT_EQ(test::runUntilSeen(test::gameBinary() + " --headless --size 960x640 --screenshot '" + shot +
                                         "' --data '" + data + "' --caches '" + caches + "'",
                                     log, "ready for the screenshot"),
                  0)
            << test::readText(log);
        const std::string output = test::readText(log);
        ASSERT_NE(output.find("ready for the screenshot"), std::string::npos) << output;
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        ASSERT_TRUE(test::readPng(shot, rgba, width, height));
        const size_t frame = pixelsNear(rgba, width, clip, 40, 200, 180);
        if (c.showing) {
            EXPECT_GE(frame, 5000u) << "the clip's frame shows over the left half";
        } else {
            EXPECT_LT(frame, 200u) << "the clip has gone";
        }
        EXPECT_LT(pixelsNear(rgba, width, elsewhere, 40, 200, 180), 200u);
        EXPECT_EQ(output.find("MoviePlayer"), std::string::npos) << output;
        EXPECT_EQ(output.find("lua error"), std::string::npos) << output;
    }
}

TEST(SampleGameTest, TheHeadlessScreenshotShowsTheTitleAndTheCount)
{
    ASSERT_TRUE(test::s_nullAudioOutput);
    test::TempDir dir;
    const std::string shot = dir.file("shot.png");
    const std::string command = std::string(E2D_GAME_BINARY) + " --headless --frames 60 --size 960x640 --screenshot '" +
                                shot + "' --data '" + dir.file("data") + "' --caches '" + dir.file("caches") + "' > '" +
                                dir.file("output.txt") + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(test::readPng(shot, rgba, width, height));
    ASSERT_EQ(width, 960);
    ASSERT_EQ(height, 640);

    // "STAR GARDEN" has 169 lit font pixels, each 4 x 4 screen pixels; at
    // least the middle 2 x 2 of each shows the label's colour unblended.
    const Box title{0, 0, 480, 60};
    const size_t gold = pixelsOf(rgba, width, title, 255, 236, 150);
    EXPECT_GE(gold, 169u * 4) << "the title is lettered at the top left";
    EXPECT_LT(pixelsOf(rgba, width, {0, 60, 960, 640}, 255, 236, 150), gold / 20) << "the colour is the title's";
    // "STARS 0" at the top right.
    EXPECT_GE(pixelsOf(rgba, width, {480, 0, 960, 60}, 150, 230, 255), 100u);
    // The moon (64 points across) centred at (390, 150), pale and opaque.
    size_t moon = 0;
    for (int y = 115; y < 185; ++y) {
        for (int x = 355; x < 425; ++x) {
            const uint8_t* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
            moon += p[0] >= 170 && p[1] >= 165 && p[2] >= 140;
        }
    }
    EXPECT_GE(moon, 2500u) << "the moon has risen";
    // The scripts ran without an error or a failed check.
    std::ifstream in(dir.file("output.txt"));
    const std::string output{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(output.find("lua error"), std::string::npos) << output;
    EXPECT_EQ(output.find("cpp error"), std::string::npos) << output;

    // The game told the SDK's analytics which level is played, and the SDK started.
    ASSERT_TRUE(test::s_ownHomes);
    std::ifstream analytics(dir.file("caches/analytics.jsonl"));
    const std::string reports{std::istreambuf_iterator<char>(analytics), std::istreambuf_iterator<char>()};
    EXPECT_NE(reports.find(R"({"call":"levelBegin","values":["garden"]})"), std::string::npos) << reports;
    EXPECT_NE(reports.find(R"("call":"start")"), std::string::npos) << reports;
    EXPECT_NE(output.find("[VQSDK] == appid:1001"), std::string::npos) << output;
}

// Live processes (not zombies) whose command line holds `part`.
size_t processesWith(const std::string& part)
{
    size_t found = 0;
    for (const auto& [pid, about] : test::liveProcesses()) {
        std::string line = test::processFile(pid, "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        found += line.find(part) != std::string::npos ? 1 : 0;
    }
    return found;
}

TEST(SampleGameTest, TheNoticeBoardPageShowsInTheHeadlessScreenshot)
{
    ASSERT_TRUE(test::s_nullAudioOutput);
    ASSERT_TRUE(test::s_ownHomes);
    test::TempDir dir;
    const std::string shot = dir.file("shot.png");
    // Long enough for the engine's processes to start on a busy machine.
    const std::string command = "env -u DISPLAY " + std::string(E2D_GAME_BINARY) +
                                " --headless --frames 600 --size 960x640 --screenshot '" + shot + "' --data '" +
                                dir.file("data") + "' --caches '" + dir.file("caches") + "' > '" +
                                dir.file("output.txt") + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::ifstream in(dir.file("output.txt"));
    const std::string output{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(test::readPng(shot, rgba, width, height));
    ASSERT_EQ(width, 960);

    // The board: 380 x 420 points with its bottom left at (540, 60), so
    // x 540..920 and y 160..580 from the top of the image. Its paper
    // colour comes from the page's style, the red band from its script.
    const Box board{540, 160, 920, 580};
    EXPECT_GE(pixelsOf(rgba, width, board, 247, 236, 201), 380u * 200) << output;
    EXPECT_GE(pixelsOf(rgba, width, {540, 160, 920, 204}, 200, 60, 40), 380u * 30) << "the page's script ran";
    EXPECT_LT(pixelsOf(rgba, width, {0, 0, 540, 640}, 247, 236, 201), 50u) << "only in the board's rectangle";
    EXPECT_EQ(output.find("lua error"), std::string::npos) << output;

    // The virtual display the game started for the engine ended with it:
    // no process is left whose words name the caches folder (the display's
    // cookie file is there). Its process id in the log is the one in the
    // game's own process-id namespace.
    ASSERT_TRUE(std::regex_search(output, std::regex("web pages: WebKitGTK [0-9.]+ on display :[0-9]+ "
                                                     "\\(Xvfb, process [0-9]+\\)")))
        << output;
    for (int i = 0; i < 200 && processesWith(dir.file("caches")) > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(processesWith(dir.file("caches")), 0u) << "Xvfb outlived the game";
}

} // namespace
} // namespace e2d
