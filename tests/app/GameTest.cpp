// The game executable, run as a user runs it: the sample game headless with
// a screenshot and in a window under a virtual X server; games made by the
// tests, found in the resource root or the writable folder's Update/,
// plain or enciphered; its settings file; a caches folder someone else has
// been at; bad command lines; and scripts reading fonts and maps that other
// tools wrote.

#include "game/Application/XXTEA.h"
#include "tests/app/GameRun.h"
#include "tests/app/OwnHomes.h"
#include "tests/support/BinaryPlistWriter.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace e2d {
namespace {

using test::readText;
using test::runCommand;

std::string game()
{
    return test::gameBinary();
}

// The bytes of an enciphered resource: the signature, then the XXTEA
// ciphertext of `plain` under `key`.
std::string encipher(const std::string& signature, const std::string& key, const std::string& plain)
{
    size_t length = 0;
    unsigned char* cipher = xxteaEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                         reinterpret_cast<const unsigned char*>(key.data()), key.size(), &length);
    std::string bytes = signature + std::string(reinterpret_cast<char*>(cipher), length);
    std::free(cipher);
    return bytes;
}

class GameTest : public ::testing::Test {
protected:
    // A resource root, a writable folder and the SDK's folder of the test's
    // own, so runs never touch the user's data.
    std::string folders() const { return " --root '" + root() + "'" + ownData(); }
    std::string ownData() const { return " --data '" + data() + "' --caches '" + dir.file("caches") + "'"; }
    std::string root() const { return dir.file("root"); }
    std::string data() const { return dir.file("data"); }

    // Runs the game with `args` after the folders, and the shell's variable
    // settings `environment` ("NAME='value' ...") before it; its standard
    // output and error go to `output`. Answers the exit status.
    int play(const std::string& args, std::string* output = nullptr, const std::string& environment = std::string())
    {
        const std::string log = dir.file("output.txt");
        const int status = runCommand(environment + game() + folders() + " " + args + " > '" + log + "' 2>&1");
        if (output) {
            *output = readText(log);
        }
        return status;
    }

    test::TempDir dir;
};

const char* const kSamplesFolder = E2D_SOURCE_DIR "/samples";

TEST_F(GameTest, TheSampleGameRunsHeadlessAndWritesAPngOfItsLastFrame)
{
    // The build puts the sample game next to the executable, its resource
    // root by default.
    const std::string shot = dir.file("s.png");
    ASSERT_EQ(runCommand(game() + " --headless --frames 60 --size 480x320 --screenshot '" + shot + "'" + ownData()),
              0);
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(test::readPng(shot, rgba, width, height));
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 320);
    // The frame shows the corner's walls and bodies over the background:
    // several colours, opaque.
    std::set<uint32_t> colours;
    size_t translucent = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        translucent += rgba[i + 3] != 255;
        colours.insert(rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16);
    }
    EXPECT_EQ(translucent, 0u);
    EXPECT_GE(colours.size(), 3u) << "the frame is (nearly) one flat colour";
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
        const std::string shot = dir.file(name);
        EXPECT_EQ(runCommand(game() + " --headless --frames 3 --size 320x200 --screenshot '" + shot + "'" + flags +
                             ownData()),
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

TEST_F(GameTest, TheSampleGameRunsInAWindowAndEndsAfterItsFrames)
{
    if (runCommand("command -v xvfb-run > /dev/null") != 0) {
        GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps installs it); the window run is not tested";
    }
    // In sanitizer builds the X server's GL driver, unloaded by SDL at exit,
    // leaves a few blocks the leak checker cannot name; the headless runs
    // check the engine's own memory. Sharing the machine's network, the
    // window reaches its display through the display's socket file, bound
    // into the view under another number, with a copy of its cookie.
    for (const char* network : {"", " --share-network"}) {
        SCOPED_TRACE(network);
        EXPECT_EQ(runCommand("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a " + game() + " --frames 120 --root '" +
                             kSamplesFolder + "'" + ownData() + network + " > /dev/null"),
                  0);
    }
}

// A Main.lua that says where it was found, then counts its updates through
// the real frame loop.
std::string countingMain(const std::string& where)
{
    return "print('Main.lua from " + where + R"(')
updates = 0
g_application = {}
function g_application:update(dt)
  updates = updates + 1
  if updates == 3 then print('three updates') end
end
)";
}

TEST_F(GameTest, SamplesFlagSmoothsTheEdgesOfTheFrame)
{
    // A white square turned by 30 degrees over the cleared frame.
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local P = lib2d
local d = P.geDirector_getInstance()
P.geDirector_setProjection(d, 0)
local stage = P.geScene_create()
local square = P.geLayerColor_create(255, 255, 255, 255, 80, 80)
P.geNode_setPosition(square, 60, 60)
P.geNode_setRotation(square, 30)
P.geNode_addChild(stage, square)
P.geDirector_runWithScene(d, stage)
g_application = {}
function g_application:update(dt) end
)"));
    struct Shot {
        size_t white = 0;
        size_t between = 0; // neither the background nor white
    };
    auto shoot = [this](const std::string& name, const std::string& flags, std::string* output) {
        const std::string shot = dir.file(name);
        EXPECT_EQ(play("--headless --frames 3 --size 200x200 --screenshot '" + shot + "'" + flags, output), 0)
            << *output;
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        EXPECT_TRUE(test::readPng(shot, rgba, width, height));
        Shot counted;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            counted.white += rgba[i] == 255;
            counted.between += rgba[i] > 0 && rgba[i] < 255;
        }
        return counted;
    };
    std::string output;
    const Shot plain = shoot("plain.png", "", &output);
    EXPECT_EQ(output.find("samples per pixel"), std::string::npos) << output;
    EXPECT_GT(plain.white, 4000u) << "the square is drawn";
    EXPECT_EQ(plain.between, 0u) << "with hard edges";

    const Shot smooth = shoot("smooth.png", " --samples 4", &output);
    if (output.find("4 samples per pixel asked for, 0 used") != std::string::npos) {
        GTEST_SKIP() << "this driver draws without multisampling";
    }
    EXPECT_NE(output.find("4 samples per pixel asked for, 4 used"), std::string::npos) << output;
    EXPECT_GT(smooth.white, 4000u);
    EXPECT_GT(smooth.between, 100u) << "its edges smoothed";
}

TEST_F(GameTest, MainLuaComesFromTheUpdateFolderBeforeTheResourceRoot)
{
    ASSERT_TRUE(dir.write("root/Main.lua", countingMain("the root")));
    std::string output;
    ASSERT_EQ(play("--headless --frames 5", &output), 0) << output;
    EXPECT_NE(output.find("Main.lua from the root"), std::string::npos) << output;
    EXPECT_NE(output.find("three updates"), std::string::npos) << output;

    // A downloaded copy in the writable folder's Update/ takes its place, and
    // modules are found in Update/Scripts/.
    ASSERT_TRUE(dir.write("data/Update/Main.lua",
                          "print('Main.lua from ' .. require('Where'))\n" + countingMain("Update/")));
    ASSERT_TRUE(dir.write("data/Update/Scripts/Where.lua", "return 'Update/Scripts/'"));
    ASSERT_EQ(play("--headless --frames 5", &output), 0) << output;
    EXPECT_NE(output.find("Main.lua from Update/Scripts/"), std::string::npos) << output;
    EXPECT_NE(output.find("Main.lua from Update/"), std::string::npos) << output;
    EXPECT_EQ(output.find("Main.lua from the root"), std::string::npos) << output;
}

// Sprite sheets and particle files saved as binary property lists serve the
// game as the XML ones do; a damaged one is named in the output.
TEST_F(GameTest, BinaryPropertyListsServeTheGamesSheetsAndParticles)
{
    const auto binary = [](const std::string& xml) {
        const test::BinaryPlistWriter::Bytes bytes = test::BinaryPlistWriter::fromXml(xml);
        return std::string(bytes.begin(), bytes.end());
    };
    ASSERT_TRUE(dir.write("root/sheet.plist", binary(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>frames</key><dict><key>b.png</key><dict><key>frame</key><string>{{2,4},{8,6}}</string>
<key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{8,6}</string></dict></dict>
<key>metadata</key><dict><key>format</key><integer>1</integer><key>textureFileName</key><string>sheet.png</string>
</dict></dict></plist>)")));
    const std::vector<uint8_t> white(16 * 16 * 4, 255);
    ASSERT_TRUE(test::writePng(dir.file("root/sheet.png"), white.data(), 16, 16));
    const std::string sparks = binary(readText(std::string(kSamplesFolder) + "/Particles/sparks.plist"));
    ASSERT_TRUE(dir.write("root/Particles/sparks.plist", sparks));
    ASSERT_TRUE(dir.write("root/Particles/spark.png", readText(std::string(kSamplesFolder) + "/Particles/spark.png")));
    std::string damaged = sparks;
    damaged[damaged.size() - test::BinaryPlistWriter::kRefSizeAt] = 0;
    ASSERT_TRUE(dir.write("root/Particles/damaged.plist", damaged));
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local cache = lib2d.geSpriteFrameCache_getInstance()
lib2d.geSpriteFrameCache_addSpriteFrames(cache, 'sheet.plist')
local frame = lib2d.geSpriteFrameCache_getSpriteFrame(cache, 'b.png')
if frame then
  local sprite = lib2d.geSprite_createWithSpriteFrame(frame)
  print('frame b.png: ' .. table.concat({lib2d.geSprite_getTextureRect(sprite)}, ' '))
end
lib2d.geParticle_create('Particles/sparks.plist')
lib2d.geParticle_create('Particles/damaged.plist')
print('all read')
)"));
    std::string output;
    ASSERT_EQ(play("--headless --frames 3", &output), 0) << output;
    EXPECT_NE(output.find("frame b.png: 2 4 8 6"), std::string::npos) << output;
    EXPECT_EQ(output.find("\"Particles/sparks.plist\" gives an empty particle system"), std::string::npos) << output;
    EXPECT_NE(output.find("\"Particles/damaged.plist\" gives an empty particle system"), std::string::npos) << output;
    EXPECT_NE(output.find("Particles/damaged.plist is not a property list (binary property list: "), std::string::npos)
        << output;
    EXPECT_NE(output.find("all read"), std::string::npos) << output;
}

TEST_F(GameTest, TheSdkStartsAfterMainLuaBeforeTheFirstUpdateAndTakesURLsOtherAppsOpenTheGameWith)
{
    ASSERT_TRUE(test::s_ownHomes);
    // The script hears the analytics service's parameters once the SDK runs;
    // the SDK runs before the game's first update.
    ASSERT_TRUE(dir.write("root/Main.lua", countingMain("the root") + R"(
function onJniCall(id) print('onJniCall ' .. id) end
local update = g_application.update
function g_application:update(dt)
  if updates == 0 then print('first update') end
  update(self, dt)
end
)"));
    std::string output;
    ASSERT_EQ(play("--headless --frames 30 --open-url 'e2dgame://payresult?resultStatus=9000' --from org.e2d.payapp",
                   &output),
              0)
        << output;
    const size_t main = output.find("Main.lua from the root");
    const size_t sdk = output.find("[VQSDK] == appid:1001 version:1.5");
    const size_t firstUpdate = output.find("first update");
    ASSERT_NE(sdk, std::string::npos) << output;
    ASSERT_NE(firstUpdate, std::string::npos) << output;
    EXPECT_LT(main, sdk) << output;
    EXPECT_LT(sdk, firstUpdate) << output;
    EXPECT_NE(output.find("onJniCall 800"), std::string::npos) << output;
    // No order waits: the payment side takes nothing from the URL, and the
    // URL itself is never written out.
    EXPECT_NE(output.find("opened with a URL by \"org.e2d.payapp\": not handled"), std::string::npos) << output;
    EXPECT_EQ(output.find("resultStatus"), std::string::npos) << output;
    // Without a server the pay server is not asked, and says so.
    EXPECT_NE(output.find("no open server is set"), std::string::npos) << output;
    // What the SDK keeps is in the folder given for it.
    EXPECT_FALSE(readText(dir.file("caches/UserDefaults.plist")).empty());
    EXPECT_NE(readText(dir.file("caches/analytics.jsonl")).find("\"start\""), std::string::npos);
}

TEST_F(GameTest, TheGameStartsPastWhatWasPlantedInItsCachesFolder)
{
    // The folder is open to others, a link to a decoy (in the test's folder)
    // stands where the analytics log goes, and the advertising identifier
    // is a 3 GB sparse file. The game starts as always, refuses both files
    // with a line naming each, follows no link and narrows the folder.
    ASSERT_TRUE(dir.write("root/Main.lua", countingMain("the root")));
    const std::string caches = dir.file("caches/");
    ASSERT_EQ(mkdir(caches.c_str(), 0700), 0);
    ASSERT_EQ(chmod(caches.c_str(), 0777), 0);
    ASSERT_TRUE(dir.write("decoy.jsonl", "decoy\n"));
    ASSERT_EQ(symlink(dir.file("decoy.jsonl").c_str(), (caches + "analytics.jsonl").c_str()), 0);
    const int fd = ::open((caches + "AdvertisingIdentifier").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(3) << 30), 0);
    ::close(fd);

    std::string output;
    ASSERT_EQ(play("--headless --frames 30", &output), 0) << output;
    EXPECT_NE(output.find("three updates"), std::string::npos) << output;
    EXPECT_NE(output.find(caches + "analytics.jsonl is a symbolic link"), std::string::npos) << output;
    EXPECT_NE(output.find(caches + "AdvertisingIdentifier is larger than"), std::string::npos) << output;

    EXPECT_EQ(readText(dir.file("decoy.jsonl")), "decoy\n") << "nothing was appended through the link";
    struct stat st {};
    ASSERT_EQ(lstat((caches + "analytics.jsonl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A fresh identifier took the huge file's place.
    ASSERT_EQ(lstat((caches + "AdvertisingIdentifier").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 37);
    ASSERT_EQ(stat(caches.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(GameTest, AnEncipheredMainLuaRunsWithTheKeysOfTheSettingsFile)
{
    const std::string signature = "TEST";
    const std::string key = "launcher-key-16b";
    ASSERT_TRUE(dir.write("data/cipher.conf", "# the test game's keys\nsignature = " + signature +
                                                  "\nresource_key = " + key + "\n"));
    ASSERT_TRUE(dir.write("root/Main.lua", encipher(signature, key, countingMain("a cipher"))));
    std::string output;
    ASSERT_EQ(play("--headless --frames 5", &output), 0) << output;
    EXPECT_NE(output.find("Main.lua from a cipher"), std::string::npos) << output;
    EXPECT_NE(output.find("three updates"), std::string::npos) << output;
    // The keys are never shown.
    EXPECT_EQ(output.find(key), std::string::npos) << output;

    // Without the settings the file is not a script: the start-up error is
    // printed and the game still runs its frames.
    ASSERT_EQ(std::remove(dir.file("data/cipher.conf").c_str()), 0);
    ASSERT_EQ(play("--headless --frames 5", &output), 0) << output;
    EXPECT_NE(output.find("----------lua error start----------"), std::string::npos) << output;
    EXPECT_EQ(output.find("three updates"), std::string::npos) << output;
}

TEST_F(GameTest, ASettingsFileThatCannotBeUsedStopsTheGameWithoutShowingIt)
{
    ASSERT_TRUE(dir.write("root/Main.lua", countingMain("the root")));
    ASSERT_TRUE(dir.write("data/cipher.conf", "signature = SECRET-SIGNATURE\n"));
    std::string output;
    EXPECT_EQ(play("--headless --frames 5", &output), 1);
    EXPECT_NE(output.find("cipher.conf"), std::string::npos) << output;
    EXPECT_EQ(output.find("SECRET"), std::string::npos) << output;
    EXPECT_EQ(output.find("Main.lua from"), std::string::npos) << output;
}

TEST_F(GameTest, ScriptsThatFailOrLackTheirTablesLeaveTheGameRunning)
{
    const struct {
        const char* name;
        const char* main;
        const char* expected; // in the output
    } cases[] = {
        // Every call into g_application is skipped when it is no table.
        {"g_application is a number", "g_application = 42\nprint('started')\n", "started"},
        {"g_application is missing", "print('started')\n", "started"},
        {"update raises", R"(
function _TRACKBACK_(message) print('handled: ' .. tostring(message)) return message end
g_application = { update = function() error('update failed') end }
)",
         "handled: "},
        {"Main.lua raises", "error('no game today')", "no game today"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dir.write("root/Main.lua", c.main));
        const std::string shot = dir.file("shot.png");
        std::remove(shot.c_str());
        std::string output;
        EXPECT_EQ(play("--headless --frames 5 --size 64x48 --screenshot '" + shot + "'", &output), 0) << output;
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        EXPECT_EQ(output.find("attempt to index"), std::string::npos) << output;
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        EXPECT_TRUE(test::readPng(shot, rgba, width, height));
    }
}

TEST_F(GameTest, WithoutAReadableMainLuaTheGameDoesNotStart)
{
    ASSERT_TRUE(dir.write("root/Other.lua", "print('not the game')"));
    ASSERT_TRUE(dir.write("file", "a file, not a folder"));
    ASSERT_TRUE(dir.write("data/cipher.conf", "signature = TEST\nresource_key = launcher-key-16b\n"));
    const struct {
        const char* name;
        const char* main; // root/Main.lua, null for none
        std::string args;
        const char* expected; // in the output
    } cases[] = {
        {"no Main.lua", nullptr, "", "Main.lua is in none of the search paths"},
        {"a root that is a file", nullptr, " --root '" + dir.file("file") + "'", "is not a folder"},
        {"an empty Main.lua", "", "", "Main.lua cannot be read"},
        {"a Main.lua of another key", "TEST and bytes of another key", "", "Main.lua cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(dir.file("root/Main.lua").c_str());
        if (c.main) {
            ASSERT_TRUE(dir.write("root/Main.lua", c.main));
        }
        std::string output;
        EXPECT_EQ(play("--headless --frames 5" + c.args, &output), 1) << output;
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
        EXPECT_EQ(output.find("lua error start"), std::string::npos) << output;
    }
    // The message names where it looked.
    std::string output;
    EXPECT_EQ(play("--headless --frames 5", &output), 1);
    EXPECT_NE(output.find(root()), std::string::npos) << output;
    EXPECT_NE(output.find(dir.file("root/Main.lua")), std::string::npos) << output;
}

// A Main.lua that stops the animation from its first update on and says so.
const char* const kStoppingMain = R"(
local P = lib2d
g_application = {}
function g_application:update(dt)
  if not stopped then
    P.geDirector_stopAnimation(P.geDirector_getInstance())
    stopped = true
    print('animation stopped')
    io.stdout:flush()
  end
end
)";

TEST_F(GameTest, AStoppedAnimationStillEndsAtTheFrameLimit)
{
    ASSERT_TRUE(dir.write("root/Main.lua", kStoppingMain));
    const std::string shot = dir.file("stopped.png");
    std::string output;
    EXPECT_EQ(play("--headless --frames 30 --size 64x48 --screenshot '" + shot + "'", &output), 0) << output;
    EXPECT_NE(output.find("animation stopped"), std::string::npos) << output;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    EXPECT_TRUE(test::readPng(shot, rgba, width, height));
    EXPECT_EQ(width, 64);
}

TEST_F(GameTest, SignalsEndARunWhoseAnimationIsStopped)
{
    ASSERT_TRUE(dir.write("root/Main.lua", kStoppingMain));
    const bool window = runCommand("command -v xvfb-run > /dev/null") == 0;
    const struct {
        const char* name;
        const char* signal;
        const char* view;   // flag
        const char* runner; // what runs the script
    } cases[] = {
        {"headless, SIGTERM", "TERM", " --headless", "sh"},
        {"headless, SIGINT", "INT", " --headless", "sh"},
        // As in the window test: the X server's GL driver leaves blocks the
        // leak checker cannot name.
        {"window, SIGTERM", "TERM", "", "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window && c.view[0] == '\0') {
            continue; // xvfb-run is not installed (scripts/install-deps installs it)
        }
        // Signalled once it has stopped its animation. The outer timeout
        // only keeps a failure from hanging the test. The log is emptied
        // before the start: the background command's own redirection may run
        // after the first look at the log, which would then still hold the
        // previous case's line.
        const std::string log = dir.file("signal.txt");
        EXPECT_EQ(test::signalWhenSeen(game() + folders() + c.view, log, "animation stopped",
                                       std::string("kill -") + c.signal + " $pid", c.runner),
                  0)
            << readText(log);
        EXPECT_NE(readText(log).find("animation stopped"), std::string::npos) << readText(log);
    }
}

// Scripts that never give the frame clock back: SIGTERM and SIGINT still end
// the game. A script is interrupted, interpreted or compiled by the JIT
// compiler, and the game stops cleanly (status 0); a loop that catches the
// interruption makes the signal end the process a couple of seconds later,
// as does a second signal at once: the process then dies by the signal (a
// shell sees 128 + its number).
TEST_F(GameTest, SignalsEndAGameWhoseScriptNeverReturns)
{
    const std::string looping = "print('looping') io.stdout:flush()\n";
    const std::string update = "g_application = {}\nfunction g_application:update(dt)\n";
    const std::string catching = "while true do pcall(function() for i = 1, 1e12 do end end) end\n";
    const struct {
        const char* name;
        std::string main;
        const char* signals; // sent one after the other
        int status;          // as a shell's wait sees it
        const char* output;  // in the log, or null
    } cases[] = {
        {"an interpreted loop in update", "jit.off()\n" + update + looping + "while true do end\nend\n", "TERM", 0,
         "the game is stopping"},
        {"an interpreted loop in Main.lua", "jit.off()\n" + looping + "while true do end\n", "INT", 0,
         "the game is stopping"},
        {"a compiled loop in update", update + looping + "while true do end\nend\n", "TERM", 0,
         "the game is stopping"},
        {"a compiled loop in Main.lua", looping + "local n = 0 while true do n = n + 1 end\n", "INT", 0,
         "the game is stopping"},
        {"a loop in a called-back function",
         "jit.off()\nlocal P = lib2d\nlocal s = P.geScene_create()\nlocal n = P.geNode_create()\n"
         "P.geNode_addChild(s, n)\nP.geDirector_runWithScene(P.geDirector_getInstance(), s)\n"
         "P.geNode_runAction(n, P.geCallFunc_create(function() " + looping + catching + " end))\n",
         "TERM", 128 + SIGTERM, nullptr},
        {"a second signal", "jit.off()\n" + update + looping + catching + "end\n", "TERM INT", 128 + SIGINT,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dir.write("root/Main.lua", c.main));
        // Signalled once the script loops; the outer timeout only keeps a
        // failure from hanging the test (its SIGKILL would show as 137).
        const std::string log = dir.file("loop.txt");
        EXPECT_EQ(test::signalWhenSeen(game() + folders() + " --headless", log, "looping",
                                       std::string("for s in ") + c.signals + "; do kill -$s $pid; sleep 0.5; done"),
                  c.status)
            << readText(log);
        EXPECT_NE(readText(log).find("looping"), std::string::npos) << readText(log);
        if (c.output) {
            EXPECT_NE(readText(log).find(c.output), std::string::npos) << readText(log);
        }
    }
}

// A text field and an edit box that a script makes while the game ends (in a
// node's onExit, as the last scene leaves) wait in the autorelease pool;
// they die before the keyboard dispatcher they unregister from. (Under
// AddressSanitizer the exit would otherwise read freed memory.)
TEST_F(GameTest, TextInputMadeAsTheGameEndsDiesBeforeWhatItUses)
{
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local P = lib2d
local scene = P.geScene_create()
local keeper = P.geNode_create()
P.initLuaID(keeper)
debug.getregistry()[keeper] = { onEnter = function() end, onExit = function()
  field = P.geTextField_create('typed', 'Sans', 12)
  box = P.geEditBox_create(40, 10, 'white.png')
  print('made at exit: ' .. tostring(field ~= nil) .. ' ' .. tostring(box ~= nil))
end }
P.geNode_addChild(scene, keeper)
P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
g_application = { update = function() end }
)"));
    const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
    ASSERT_TRUE(test::writePng(dir.file("root/white.png"), white.data(), 4, 4));
    std::string output;
    EXPECT_EQ(play("--headless --frames 3", &output), 0) << output;
    EXPECT_NE(output.find("made at exit: true true"), std::string::npos) << output;
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
}

// The game confines its own file writes: scripts write through io and os in
// its writable folder, caches folder and temporary folder, and nowhere else;
// with --no-sandbox they write anywhere again. The folders of the run are
// subfolders of the test's own; the decoys lie in a sibling folder.
TEST_F(GameTest, TheSandboxKeepsScriptWritesInTheGamesFolders)
{
    ASSERT_TRUE(dir.write("outside/decoy.txt", "untouched"));
    ASSERT_TRUE(dir.write("tmp/.keep", ""));
    const std::string outside = dir.file("outside/");
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local function try(what, ok, err) print(what .. ': ' .. (ok and 'yes' or 'no')) end
local function write(path)
  local f = io.open(path, 'w')
  if not f then return false end
  f:write('written') f:close() return true
end
try('overwrite the decoy', write(')" + outside + R"(decoy.txt'))
try('make a file outside', write(')" + outside + R"(new.txt'))
try('remove the decoy', os.remove(')" + outside + R"(decoy.txt'))
try('rename into outside', os.rename(')" + data() + R"(/Main-copy.txt', ')" + outside + R"(moved.txt'))
try('write in the writable folder', write(')" + data() + R"(/save.txt'))
try('write in the caches folder', write(')" + dir.file("caches") + R"(/note.txt'))
try('write in the temporary folder', write(os.getenv('TMPDIR') .. '/scratch.txt'))
)"));
    ASSERT_TRUE(dir.write("data/Main-copy.txt", "to move"));
    const std::string environment = "TMPDIR='" + dir.file("tmp") + "' ";
    std::string output;
    ASSERT_EQ(play("--headless --frames 2", &output, environment), 0) << output;
    if (output.find("no Landlock") != std::string::npos) {
        GTEST_SKIP() << "this kernel has no Landlock: " << output;
    }
    for (const char* refused : {"overwrite the decoy", "make a file outside", "remove the decoy",
                                "rename into outside"}) {
        EXPECT_NE(output.find(std::string(refused) + ": no"), std::string::npos) << refused << "\n" << output;
    }
    for (const char* allowed : {"write in the writable folder", "write in the caches folder",
                                "write in the temporary folder"}) {
        EXPECT_NE(output.find(std::string(allowed) + ": yes"), std::string::npos) << allowed << "\n" << output;
    }
    EXPECT_EQ(readText(outside + "decoy.txt"), "untouched");
    EXPECT_EQ(readText(dir.file("data/save.txt")), "written");

    // Unconfined for development.
    ASSERT_EQ(play("--no-sandbox --headless --frames 2", &output, environment), 0) << output;
    for (const char* done : {"overwrite the decoy", "make a file outside", "remove the decoy"}) {
        EXPECT_NE(output.find(std::string(done) + ": yes"), std::string::npos) << done << "\n" << output;
    }
    EXPECT_EQ(readText(outside + "new.txt"), "written");
}

// URLs the game opens leave its sandbox: the opener's helper, started by the
// game before it confines itself, runs xdg-open (here a stand-in first on
// PATH) where it may write outside the game's folders. The script reaches
// the opener through LuaJIT's FFI (the executable exports its symbols),
// handing it a std::string made by hand; the stand-in writes the number of
// its arguments and the first into a decoy file outside, in the resource
// root, which the game reads but cannot write.
TEST_F(GameTest, URLsTheGameOpensLeaveItsSandbox)
{
    ASSERT_TRUE(dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s:%s' \"$#\" \"$1\" > \"$E2D_TEST_DECOY\"\n"));
    ASSERT_EQ(chmod(dir.file("bin/xdg-open").c_str(), 0755), 0);
    ASSERT_TRUE(dir.write("tmp/.keep", ""));
    const std::string url = "https://127.0.0.1/a b/\"q\" 'x';touch y;$(id)";
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local ffi = require('ffi')
ffi.cdef[[
typedef struct { const char* data; size_t size; size_t capacity; size_t spare; } LibString;
bool _ZN3e2d14desktop_opener4openERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(const LibString*);
]]
local url = [==[)" + url + R"(]==]
local text = ffi.new('LibString', {url, #url, 0, 0})
print('handed on: ' .. tostring(ffi.C._ZN3e2d14desktop_opener4openERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(text)))
local P = lib2d
g_application = {}
function g_application:update(dt)
  -- The stand-in makes the file, then writes it: read once it holds something.
  local f = io.open(os.getenv('E2D_TEST_DECOY'))
  local text = f and f:read('*a')
  if f then f:close() end
  if text and text ~= '' then
    print('opened: ' .. text) io.stdout:flush()
    P.geDirector_exit(P.geDirector_getInstance())
  end
end
)"));
    const std::string environment = "TMPDIR='" + dir.file("tmp") + "' E2D_TEST_DECOY='" + dir.file("root/url.txt") +
                                    "' PATH='" + dir.file("bin") + "':\"$PATH\" ";
    std::string output;
    ASSERT_EQ(play("--headless --frames 600", &output, environment), 0) << output;
    if (output.find("no Landlock") != std::string::npos) {
        GTEST_SKIP() << "this kernel has no Landlock: " << output;
    }
    EXPECT_NE(output.find("handed on: true"), std::string::npos) << output;
    EXPECT_NE(output.find("opened: 1:" + url + "\n"), std::string::npos) << output;
}

TEST_F(GameTest, TheScriptsCanEndTheGame)
{
    // geDirector_exit ends the frame loop: the game stops before its frame
    // limit, and without a last frame no screenshot is written.
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local P = lib2d
updates = 0
g_application = {}
function g_application:update(dt)
  updates = updates + 1
  print('update ' .. updates)
  if updates == 2 then P.geDirector_exit(P.geDirector_getInstance()) end
end
)"));
    std::string output;
    EXPECT_EQ(play("--headless --frames 100", &output), 0) << output;
    EXPECT_NE(output.find("update 2"), std::string::npos) << output;
    EXPECT_EQ(output.find("update 4"), std::string::npos) << output;
    EXPECT_EQ(play("--headless --frames 100 --screenshot '" + dir.file("never.png") + "'", &output), 1) << output;
}

// A white image for the fonts and the map of the next test (its folder
// must exist).
void writeWhitePng(const std::string& path, int width, int height)
{
    const std::vector<uint8_t> rgba(static_cast<size_t>(width * height * 4), 255);
    EXPECT_TRUE(test::writePng(path, rgba.data(), width, height)) << path;
}

// Little-endian bytes of a number, for the binary font below.
std::string littleEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

TEST_F(GameTest, ScriptsUseFontsOtherToolsWroteAndMapsWhoseImageComesLate)
{
    // A text font without padding, offsets or kernings.
    ASSERT_TRUE(dir.write("root/lean.fnt", "info face=\"Lean\" size=12\n"
                                           "common lineHeight=12\n"
                                           "page id=0 file=\"glyphs.png\"\n"
                                           "char id=65 x=0 y=0 width=8 height=10 xadvance=9\n"
                                           "char id=86 x=8 y=0 width=8 height=10 xadvance=9\n"));
    // A binary font whose last block is cut off by the end of the file.
    std::string binary = "BMF\x03";
    binary += std::string("\x02", 1) + littleEndian(2, 4) + littleEndian(12, 2);
    binary += std::string("\x03", 1) + littleEndian(11, 4) + std::string("glyphs.png\0", 11);
    // One character record: id, x and y, width and height, the two offsets,
    // the advance, page and channel.
    binary += std::string("\x04", 1) + littleEndian(20, 4) + littleEndian(65, 4) + littleEndian(0, 4) +
              littleEndian(8, 2) + littleEndian(10, 2) + littleEndian(0, 4) + littleEndian(9, 2) +
              littleEndian(0, 2);
    binary += std::string("\x05", 1) + littleEndian(30, 4) + littleEndian(65, 4);
    ASSERT_TRUE(dir.write("root/cut.fnt", binary));
    // A map whose tileset names no image: the image layer after it gives one.
    ASSERT_TRUE(dir.write("root/late.tmx", R"(<?xml version="1.0"?>
<map version="1.0" orientation="orthogonal" width="2" height="1" tilewidth="16" tileheight="16">
<tileset firstgid="1" name="t" tilewidth="16" tileheight="16"/>
<imagelayer name="sky"><image source="tiles.png"/></imagelayer>
<layer name="ground" width="2" height="1"><data><tile gid="1"/><tile gid="1"/></data></layer>
</map>
)"));
    writeWhitePng(dir.file("root/glyphs.png"), 32, 16);
    writeWhitePng(dir.file("root/tiles.png"), 16, 16);
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
g_application = {}
function g_application:update(dt) end
for _, font in ipairs({'lean.fnt', 'cut.fnt'}) do
  local label = lib2d.geLabel_createWithBMFont(font, 'A', 0, 0, 0, 0)
  if label then
    local w, h = lib2d.geNode_getContentSize(label)
    print(string.format('%s: %s, %d high', font, w > 0 and 'wide' or 'empty', h))
  else
    print(font .. ': none')
  end
end
local map = lib2d.geTiledMap_create('late.tmx')
print('late.tmx layers: ' .. (map and lib2d.geNode_getChildrenCount(map) or 'no map'))
)"));
    std::string output;
    ASSERT_EQ(play("--headless --frames 3", &output), 0) << output;
    EXPECT_NE(output.find("lean.fnt: wide, 12 high"), std::string::npos) << output;
    EXPECT_NE(output.find("cut.fnt: wide, 12 high"), std::string::npos) << output;
    EXPECT_NE(output.find("late.tmx layers: 1"), std::string::npos) << output;
}

TEST_F(GameTest, HelpDescribesTheFlagsAndTheSettingsFile)
{
    std::string output;
    ASSERT_EQ(play("--help", &output), 0);
    // Every flag has a line of its own, besides its place in the usage line.
    for (const char* flag : {"--headless", "--frames", "--screenshot", "--size", "--samples", "--focus-navigation",
                             "--root", "--data", "--caches", "--open-server", "--ad-event-server", "--open-url",
                             "--from", "--tap", "--reach-loopback", "--share-network", "--stats", "--no-sandbox",
                             "--help"}) {
        EXPECT_NE(output.find(std::string("\n  ") + flag + " "), std::string::npos) << flag;
    }
    for (const char* text : {"Update/", "cipher.conf", "signature", "resource_key", "save_key", "hex:", "Landlock"}) {
        EXPECT_NE(output.find(text), std::string::npos) << text;
    }
}

TEST_F(GameTest, ABadCommandLineExitsWithUsage)
{
    for (const char* args : {"--frames", "--frames 0", "--frames x", "--size 10", "--size 0x5", "--bogus",
                             "--screenshot ''", "--tap", "--tap 0:1,1", "--tap 5:1", "--tap 5:-1,2", "--tap 5:1,2x",
                             "--tap 5:nan,2", "--samples", "--samples 0", "--samples 17", "--samples 4x",
                             "--reach-loopback", "--reach-loopback 0", "--reach-loopback 65536", "--reach-loopback x"}) {
        EXPECT_EQ(runCommand(game() + " " + args + " 2> /dev/null"), 2) << args;
    }
    EXPECT_EQ(runCommand(game() + " --root '" + dir.file("missing") + "' --headless --frames 1 2> /dev/null"), 1);
}

} // namespace
} // namespace e2d
