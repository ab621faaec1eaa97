// The shipped game shows ads: the real executable, headless, against the
// maker's servers on the loopback address, with the SDK's cached state of an
// earlier run naming one network for one kind of ad. Each kind reaches the
// configured network through the game's own start-up (no test registers an
// adapter), shows on screen (its pixels are in the screenshot), and its
// events reach the script in order: a banner where the script places it, an
// interstitial of four networks and the maker's house ad over the game, and
// the sample game's rewarded video of two networks, asked for with a tap on
// the title as a player asks, playing to its end and giving the sample's
// reward.

#include "host/ads/AdScreen.h"
#include "host/runtime/PlistFile.h"
#include "tests/app/GameRun.h"
#include "tests/app/OwnHomes.h"
#include "tests/support/MakerServers.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace e2d {
namespace {

using test::occurrences;
using test::MakerServer;
using test::readText;

constexpr int kWidth = 480;
constexpr int kHeight = 320;

struct Box {
    int x0, y0, x1, y1; // pixels, from the top left of the image
};

struct Colour {
    int r, g, b;
};

Colour colourOf(const host::ads::AdLook& look)
{
    return {look.red, look.green, look.blue};
}

struct Screenshot {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;

    bool read(const std::string& path) { return test::readPng(path, rgba, width, height); }
    // Pixels inside `box` within `tolerance` of `colour` in each channel.
    size_t count(Box box, Colour colour, int tolerance = 2) const
    {
        size_t found = 0;
        for (int y = box.y0; y < box.y1; ++y) {
            for (int x = box.x0; x < box.x1; ++x) {
                const uint8_t* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
                found += std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
                         std::abs(p[2] - colour.b) <= tolerance;
            }
        }
        return found;
    }
};

size_t area(Box box)
{
    return static_cast<size_t>((box.x1 - box.x0) * (box.y1 - box.y0));
}

// Whether `texts` appear in `output` in this order.
::testing::AssertionResult inOrder(const std::string& output, const std::vector<std::string>& texts)
{
    size_t at = 0;
    for (const std::string& text : texts) {
        size_t found = output.find(text, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "\"" << text << "\" does not follow in:\n" << output;
        }
        at = found + text.size();
    }
    return ::testing::AssertionSuccess();
}

// A small game: a white screen, every onJniCall printed, and `action` (Lua)
// run at its fifteenth update.
std::string whiteGame(const std::string& action, int at = 15)
{
    return R"(
local P = lib2d
local director = P.geDirector_getInstance()
local width, height = P.geDirector_getWinSize(director)
local scene = P.geScene_create()
P.geNode_addChild(scene, P.geLayerColor_create(255, 255, 255, 255, width, height))
P.geDirector_replaceScene(director, scene)
function onJniCall(id) print('onJniCall ' .. id) io.stdout:flush() end
local updates = 0
g_application = {}
function g_application:update(dt)
  updates = updates + 1
  if updates == )" + std::to_string(at) +
           R"( then
    print('the script asks') io.stdout:flush()
    )" + action + R"(
  end
end
)";
}

class AdsGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::s_nullAudioOutput && test::s_ownHomes);
        ASSERT_TRUE(servers.start());
    }
    void TearDown() override { servers.stop(); }

    // What an earlier run of the SDK left in its folder: the ad
    // configuration with `name` (of `type`, with `fields`) as the one network
    // of `kind` ("banner", "instl" or "video"), first in the priority mode,
    // and that mode in the user defaults.
    void configure(const char* kind, const char* name, int type, ValueMap fields = ValueMap())
    {
        fields["name"] = Value(name);
        fields["type"] = Value(type);
        fields["key"] = Value(std::string("test-") + name);
        ValueMap first{{"name", Value(name)}, {"priority", Value(1)}, {"count", Value(100)}};
        ValueMap iosad{{"config", Value(ValueVector{Value(fields)})},
                       {"rate", Value(ValueMap())},
                       {"adCustom", Value(ValueMap{{kind, Value(ValueVector{Value(first)})}})},
                       {"control", Value("adCustom")}};
        ValueMap saved{{"adConfig", Value(ValueMap{{"iosad", Value(iosad)}})}};
        mkdir(dir.file("caches").c_str(), 0700);
        ASSERT_TRUE(host::plist::writeDictionary(dir.file("caches/VQadconfig.plist"), saved));
        ASSERT_TRUE(host::plist::writeDictionary(dir.file("caches/UserDefaults.plist"),
                                                 ValueMap{{"AdControl", Value("adCustom")}}));
    }

    // Runs the game headless at 480x320 with its own folders and the
    // servers, `args` after; its output (standard output and error) goes to
    // `output`. The screenshot, when asked for, is read into `shot`.
    int play(const std::string& args, std::string* output, Screenshot* shot = nullptr)
    {
        const std::string log = dir.file("output.txt");
        return finish(test::runCommand(command(args, shot) + " > '" + log + "' 2>&1"), output, shot);
    }
    // The same with no frame limit, until `line` stands on `count` lines of
    // the output (test::runUntilSeen).
    int playUntil(const std::string& args, const std::string& line, int count, std::string* output,
                  Screenshot* shot = nullptr)
    {
        return finish(test::runUntilSeen(command(args, shot), dir.file("output.txt"), line, count), output, shot);
    }
    // The game's command line, without its output's redirection; an earlier
    // screenshot is removed.
    std::string command(const std::string& args, Screenshot* shot)
    {
        const std::string png = dir.file("shot.png");
        std::remove(png.c_str());
        return std::string(E2D_GAME_BINARY) + " --headless --size " + std::to_string(kWidth) + "x" +
               std::to_string(kHeight) + " --data '" + dir.file("data") + "' --caches '" + dir.file("caches") +
               "' --open-server '" + servers.openBase() + "' --ad-event-server '" + servers.adEventBase() + "'" +
               (shot ? " --screenshot '" + png + "'" : std::string()) + " " + args;
    }
    // The output and the screenshot of a run that ended with `status`.
    int finish(int status, std::string* output, Screenshot* shot)
    {
        *output = readText(dir.file("output.txt"));
        if (shot) {
            EXPECT_TRUE(shot->read(dir.file("shot.png"))) << "no screenshot";
        }
        return status;
    }
    // The same with the game's Main.lua in a resource root of the test's own.
    int playOwn(const std::string& main, const std::string& args, std::string* output, Screenshot* shot = nullptr)
    {
        EXPECT_TRUE(dir.write("root/Main.lua", main));
        return play("--root '" + dir.file("root") + "' " + args, output, shot);
    }

    test::TempDir dir;
    test::MakerServers servers;
};

TEST_F(AdsGameTest, ABannerSitsWhereTheScriptPlacesIt)
{
    struct Case {
        const char* name;
        int type;
        host::ads::AdLook look;
        const char* loading;   // the adapter's log line
        const char* shortName; // in the banner view's log lines
    };
    for (const Case& c : {Case{"AdMob", 1, host::ads::kAdMobLook, "== Admob benner start loading ...", "AdMob"},
                          Case{"GDT", 2, host::ads::kGDTLook, "== GDT benner start loading ...", "GDTMob"}}) {
        SCOPED_TRACE(c.name);
        configure("banner", c.name, c.type, {{"bannerID", Value("test-banner")}});
        std::string output;
        Screenshot shot;
        // At the foot of the screen, centred: the banner's top left at (80, 270).
        ASSERT_EQ(playOwn(whiteGame("P.sdk_showBanner(80, 270, width, height)"), "--frames 40", &output, &shot), 0)
            << output;
        EXPECT_TRUE(inOrder(output, {c.loading, std::string("== ") + c.shortName + " banner load finished ",
                                     "bannerDidReceiveAdView", "the script asks"}));
        EXPECT_EQ(output.find("onJniCall 5"), std::string::npos) << "a banner posts nothing to the script";

        const Box banner{80, 270, 400, 320};
        EXPECT_GE(shot.count(banner, colourOf(c.look)), area(banner) * 7 / 10) << "the banner's face";
        EXPECT_GT(shot.count(banner, {255, 255, 255}, 60), 50u) << "its name, in white";
        EXPECT_EQ(shot.count({0, 0, kWidth, 268}, colourOf(c.look)), 0u) << "nothing of it elsewhere";
        EXPECT_GE(shot.count({0, 0, kWidth, 268}, {255, 255, 255}), area({0, 0, kWidth, 268}) * 99 / 100);
    }
}

TEST_F(AdsGameTest, AnInterstitialCoversTheGameWithItsNetworkAndCloseControl)
{
    struct Case {
        const char* name;
        int type;
        host::ads::AdLook look;
        const char* shortName; // in the manager's log lines
    };
    const Box close{kWidth - 8 - 36 + 4, 8 + 4, kWidth - 8 - 4, 8 + 36 - 4};
    for (const Case& c :
         {Case{"AdMob", 1, host::ads::kAdMobLook, "AdMob"}, Case{"GDT", 2, host::ads::kGDTLook, "GDTMob"},
          Case{"BaiduMobAd", 3, host::ads::kBaiduLook, "BaiduMobAd"},
          Case{"AppLovin", 5, host::ads::kAppLovinLook, "AppLovin"}}) {
        SCOPED_TRACE(c.name);
        configure("instl", c.name, c.type, {{"InstlID", Value("test-interstitial")}});
        std::string output;
        Screenshot shot;
        ASSERT_EQ(playOwn(whiteGame("P.sdk_showInstl()"), "--frames 40", &output, &shot), 0) << output;
        const std::string prefix = std::string("== ") + c.shortName + " Instl ";
        EXPECT_TRUE(inOrder(output, {prefix + "load finised ", "interstitialDidLoadAd", "the script asks",
                                     prefix + "did show ad ", "interstitialDidPresentScreen", "onJniCall 5"}));
        EXPECT_EQ(occurrences(output, "onJniCall 5"), 1u) << output;

        const Box screen{0, 0, kWidth, kHeight};
        EXPECT_GE(shot.count(screen, colourOf(c.look)), area(screen) * 85 / 100) << "the network's cover";
        EXPECT_GT(shot.count({0, 100, kWidth, 220}, {255, 255, 255}, 60), 100u) << "the network's name, in white";
        const uint8_t shade = host::ads::AdScreen::kCloseShade;
        EXPECT_GE(shot.count(close, {shade, shade, shade}), area(close) / 3) << "the close control";
    }

    // The close control, tapped as a player taps it: the game shows again and
    // the next interstitial loads.
    configure("instl", "AdMob", 1, {{"InstlID", Value("test-interstitial")}});
    std::string output;
    Screenshot shot;
    ASSERT_EQ(playOwn(whiteGame("P.sdk_showInstl()"), "--frames 50 --tap 30:454,26", &output, &shot), 0) << output;
    EXPECT_TRUE(inOrder(output, {"== AdMob Instl did show ad ", "onJniCall 5", "== AdMob Instl ad dismiss ",
                                 "interstitialDidDismissScreen", "== Admob Instl start loading ..."}));
    const Box screen{0, 0, kWidth, kHeight};
    EXPECT_EQ(shot.count(screen, colourOf(host::ads::kAdMobLook)), 0u);
    EXPECT_GE(shot.count(screen, {255, 255, 255}), area(screen) * 99 / 100);
}

TEST_F(AdsGameTest, TheHouseAdShowsTheMakersPageOverADimmedGame)
{
    configure("instl", "VQ", 8, {{"InstlID", Value("house-1")}});
    servers.setHouseAds(ValueVector{Value(ValueMap{{"f", Value(servers.pageUrl("summer"))},
                                                   {"h", Value(servers.pageUrl("summer-landing"))},
                                                   {"b", Value("res-7")}})});
    // A first run fetches the list of house ads and keeps it; until then
    // there is nothing to load.
    std::string output;
    ASSERT_EQ(playOwn(whiteGame("-- nothing"), "--frames 30", &output), 0) << output;
    EXPECT_FALSE(servers.requests(MakerServer::AdEvent, "/vq/a/2/0/0").empty());
    ValueMap cached;
    ASSERT_TRUE(host::plist::readDictionary(dir.file("caches/ad_config.dat"), cached)) << output;

    // The next run loads the first item's page at start and shows it when
    // asked. The page loads in the web engine, whose start takes its time: the
    // script asks again every 20 frames until the ad has shown.
    Screenshot shot;
    const std::string askUntilShown = R"(
local shown = false
function onJniCall(id) print('onJniCall ' .. id) io.stdout:flush() shown = shown or id == 5 end
local updates = 0
g_application = {}
function g_application:update(dt)
  updates = updates + 1
  if not shown and updates >= 40 and updates % 20 == 0 then
    print('the script asks') io.stdout:flush()
    P.sdk_showInstl()
  end
end
)";
    std::string game = whiteGame("");
    game = game.substr(0, game.find("function onJniCall")) + askUntilShown;
    ASSERT_EQ(playOwn(game, "--frames 400", &output, &shot), 0) << output;
    EXPECT_TRUE(inOrder(output, {"== VQ Instl load finised ", "interstitialDidLoadAd", "the script asks",
                                 "== VQ Instl did show ad ", "interstitialDidPresentScreen", "onJniCall 5"}));
    EXPECT_FALSE(servers.requests(MakerServer::AdEvent, "/pages/summer").empty());

    // The dimmed layer: (36, 33, 28) at 80 % over the white game, left and
    // right of the square, which is 0.9 of the height (288 points) and centred.
    const Colour dimmed{80, 77, 73};
    for (Box side : {Box{0, 40, 90, 280}, Box{390, 40, kWidth, 280}}) {
        EXPECT_GE(shot.count(side, dimmed, 3), area(side) * 95 / 100);
        EXPECT_EQ(shot.count(side, {255, 255, 255}, 10), 0u) << "nothing of the game shows undimmed";
    }
    // The close control at the square's top right corner: (96 + 288 - 28, 16), 28 points.
    EXPECT_GE(shot.count({360, 20, 380, 40}, {63, 59, 58}), 150u) << "the close control";
    // The maker's page fills the square under it.
    const Box page{150, 100, 330, 250};
    EXPECT_GE(shot.count(page, {40, 140, 200}, 3), area(page) * 95 / 100) << "the page in the square";
}

// The sample game as it ships, with what its onJniCall hears printed: its
// Main.lua, copied into the writable folder's Update/Scripts/, started from a
// Main.lua there that the game finds first. Once the updates after an ad
// showed (onJniCall 5) were given half a second, as the SDK's timers were,
// it prints "an ad has shown for half a second".
void writeObservedSample(test::TempDir& dir)
{
    ASSERT_TRUE(dir.write("data/Update/Scripts/SampleMain.lua", readText(E2D_SOURCE_DIR "/samples/Main.lua")));
    ASSERT_TRUE(dir.write("data/Update/Main.lua", R"(
require 'SampleMain'
local sampleOnJniCall = onJniCall
local shownFor = nil
function onJniCall(id, ...)
  print('onJniCall ' .. tostring(id))
  io.stdout:flush()
  if id == 5 then shownFor = 0 end
  return sampleOnJniCall(id, ...)
end
local sampleUpdate = g_application.update
function g_application:update(dt)
  if shownFor then
    shownFor = shownFor + dt
    if shownFor >= 0.5 then
      print('an ad has shown for half a second')
      io.stdout:flush()
      shownFor = nil
    end
  end
  return sampleUpdate(self, dt)
end
)"));
}

TEST_F(AdsGameTest, TheSampleGamesRewardedVideoPlaysToItsEndAndGivesTheReward)
{
    ASSERT_NO_FATAL_FAILURE(writeObservedSample(dir));
    struct Case {
        const char* name;
        int type;
        host::ads::AdLook look;
    };
    for (const Case& c : {Case{"AdMob", 1, host::ads::kAdMobLook}, Case{"Unity", 4, host::ads::kUnityLook}}) {
        SCOPED_TRACE(c.name);
        std::remove(dir.file("caches/analytics.jsonl").c_str());
        configure("video", c.name, c.type, {{"videoID", Value("test-video")}});
        // A tap on the title asks for a video; five seconds later it has
        // played; a second tap, well after, shows the next one. Its five
        // seconds run as long as the frames take: the screenshot is taken
        // once it has shown for half a second, as the script saw it, not
        // after a count of frames.
        std::string output;
        Screenshot shot;
        ASSERT_EQ(playUntil("--tap 20:40,20 --tap 400:40,20", "an ad has shown for half a second", 2, &output, &shot),
                  0)
            << output;
        const std::string prefix = std::string("== ") + c.name + " video ";
        // The delegate hears shown, rewarded, closed; the script, which hears
        // at its next update, the ad shown and the reward, then the next ad shown.
        EXPECT_TRUE(inOrder(output, {prefix + "load finished ", prefix + "show ad finished ", "videoDidPresentScreen",
                                     prefix + "reward completed", "videoRewardCompleted", prefix + "ad dismiss ",
                                     "videoDidDismissScreen", prefix + "show ad finished "}));
        EXPECT_TRUE(inOrder(output, {"onJniCall 5", "onJniCall 42", "onJniCall 5"}));
        EXPECT_EQ(occurrences(output, "onJniCall 42"), 1u) << output;
        EXPECT_EQ(output.find("lua error"), std::string::npos) << output;
        // The sample's reward path ran: it reports the reward to the analytics service.
        const std::string reports = readText(dir.file("caches/analytics.jsonl"));
        EXPECT_EQ(occurrences(reports, R"({"call":"eventWithLabel","values":["reward","video"]})"), 1u) << reports;

        // The second video is on screen: the network's cover, its close control, its bar.
        const Box screen{0, 0, kWidth, kHeight};
        EXPECT_GE(shot.count(screen, colourOf(c.look)), area(screen) * 85 / 100);
        const uint8_t shade = host::ads::AdScreen::kCloseShade;
        EXPECT_GE(shot.count({kWidth - 40, 12, kWidth - 12, 40}, {shade, shade, shade}), 200u);
        EXPECT_GT(shot.count({0, kHeight - 6, kWidth, kHeight}, {255, 255, 255}), 0u) << "the bar's fill";
    }
}

} // namespace
} // namespace e2d
