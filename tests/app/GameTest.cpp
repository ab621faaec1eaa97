// The game executable, run as a user runs it: the sample game headless with
// a screenshot and in a window under a virtual X server; games made by the
// tests, found in the resource root or the writable folder's Update/,
// plain or enciphered; its settings file; a caches folder someone else has
// been at; and bad command lines.

#include "game/Application/XXTEA.h"
#include "tests/app/OwnCacheHome.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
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

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

    // Runs the game with `args` after the folders; its standard output and
    // error go to `output`. Answers the exit status.
    int play(const std::string& args, std::string* output = nullptr)
    {
        const std::string log = dir.file("output.txt");
        const int status = runCommand(game() + folders() + " " + args + " > '" + log + "' 2>&1");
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
    // check the engine's own memory.
    EXPECT_EQ(runCommand("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a " + game() + " --frames 120 --root '" +
                         kSamplesFolder + "'" + ownData() + " > /dev/null"),
              0);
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

TEST_F(GameTest, TheSdkStartsAfterMainLuaAndTakesURLsOtherAppsOpenTheGameWith)
{
    ASSERT_TRUE(test::s_ownCacheHome);
    // The script hears the analytics service's parameters once the SDK runs.
    ASSERT_TRUE(dir.write("root/Main.lua", countingMain("the root") + R"(
function onJniCall(id) print('onJniCall ' .. id) end
)"));
    std::string output;
    ASSERT_EQ(play("--headless --frames 30 --open-url 'e2dgame://payresult?resultStatus=9000' --from org.e2d.payapp",
                   &output),
              0)
        << output;
    EXPECT_NE(output.find("[VQSDK] == appid:1001 version:1.5"), std::string::npos) << output;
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
        // Started in the background with no frame limit; signalled once it
        // has stopped its animation. The outer timeout only keeps a failure
        // from hanging the test. The log is emptied before the start: the
        // background command's own redirection may run after the first look
        // at the log, which would then still hold the previous case's line.
        const std::string log = dir.file("signal.txt");
        ASSERT_TRUE(dir.write("signal.sh", ": > '" + log + "'\n"
                                               "timeout -s KILL 60 " + game() + folders() + c.view + " > '" + log +
                                               "' 2>&1 & pid=$!\n"
                                               "for i in $(seq 300); do grep -q 'animation stopped' '" +
                                               log + "' && break; sleep 0.1; done\n"
                                               "kill -" + c.signal + " $pid\nwait $pid\n"));
        EXPECT_EQ(runCommand(std::string(c.runner) + " '" + dir.file("signal.sh") + "'"), 0) << readText(log);
        EXPECT_NE(readText(log).find("animation stopped"), std::string::npos) << readText(log);
    }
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

TEST_F(GameTest, HelpDescribesTheFlagsAndTheSettingsFile)
{
    std::string output;
    ASSERT_EQ(play("--help", &output), 0);
    // Every flag has a line of its own, besides its place in the usage line.
    for (const char* flag : {"--headless", "--frames", "--screenshot", "--size", "--root", "--data", "--caches",
                             "--open-server", "--ad-event-server", "--open-url", "--from", "--stats", "--help"}) {
        EXPECT_NE(output.find(std::string("\n  ") + flag + " "), std::string::npos) << flag;
    }
    for (const char* text : {"Update/", "cipher.conf", "signature", "resource_key", "save_key", "hex:"}) {
        EXPECT_NE(output.find(text), std::string::npos) << text;
    }
}

TEST_F(GameTest, ABadCommandLineExitsWithUsage)
{
    for (const char* args : {"--frames", "--frames 0", "--frames x", "--size 10", "--size 0x5", "--bogus",
                             "--screenshot ''"}) {
        EXPECT_EQ(runCommand(game() + " " + args + " 2> /dev/null"), 2) << args;
    }
    EXPECT_EQ(runCommand(game() + " --root '" + dir.file("missing") + "' --headless --frames 1 2> /dev/null"), 1);
}

} // namespace
} // namespace e2d
