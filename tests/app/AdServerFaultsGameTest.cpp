// The shipped game against maker's servers that misbehave: the real
// executable, headless, with the SDK's folder of a first launch whose
// interstitials are the maker's house ads. An ad-event server that refuses
// every house-ad list, answers with no JSON or cannot be reached leaves the
// game running, its frames going and its requests at the house ads' retry
// pace; an open server whose ad configuration is nested hundreds deep or
// holds tens of thousands of records is refused, and the settings file
// stays small.

#include "host/ads/AdScreen.h"
#include "host/runtime/Json.h"
#include "host/runtime/PlistFile.h"
#include "tests/app/GameRun.h"
#include "tests/app/OwnHomes.h"
#include "tests/support/MakerServers.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

using test::occurrences;
using test::MakerReply;
using test::MakerServer;

// The headless frame clock ticks at most 60 times a second. The SDK's timers
// follow the frames' time steps, which are as long as the frames take: on a
// busy machine a frame takes longer, and a run of frames more of the SDK's
// time than its count at 60 a second.
constexpr int kFramesPerSecond = 60;
constexpr int kRunSeconds = 60;
// The house ads ask again 5 s after a list without items.
constexpr int kHouseAdRetrySeconds = 5;

// A loopback port nothing listens on.
int closedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

// The ad configuration document of the open server: `name` (of `type`, with
// `fields`) as the one network of `kind` ("banner", "instl"), first in the
// priority mode, and `extra` members in its "iosad" object.
Value adConfiguration(const char* kind, const char* name, int type, ValueMap fields, ValueMap extra = ValueMap())
{
    fields["name"] = Value(name);
    fields["type"] = Value(type);
    fields["key"] = Value(std::string("test-") + name);
    ValueMap first{{"name", Value(name)}, {"priority", Value(1)}, {"count", Value(100)}};
    ValueMap iosad{{"config", Value(ValueVector{Value(fields)})},
                   {"rate", Value(ValueMap())},
                   {"adCustom", Value(ValueMap{{kind, Value(ValueVector{Value(first)})}})},
                   {"control", Value("adCustom")}};
    for (auto& member : extra) {
        iosad[member.first] = member.second;
    }
    return Value(ValueMap{{"iosad", Value(iosad)}});
}

// The maker's house ads as the one interstitial network.
Value houseAdConfiguration(ValueMap extra = ValueMap())
{
    return adConfiguration("instl", "VQ", 8, {{"InstlID", Value("house-1")}}, std::move(extra));
}

// One game: its folders, the servers it talks to, its output.
struct GameRun {
    test::TempDir dir;
    test::MakerServers servers;
    std::string adEventServer; // the servers' own unless set
    std::string output;
    int status = -1;

    // A first launch of the game as the earlier run of an SDK would not have
    // left it: only the ad configuration (house ads) and its mode are saved;
    // no list of house ads is kept.
    // `configuration` is the saved ad configuration; `action` (Lua) runs at
    // the script's fifteenth update. Every 60th update the script prints the
    // time its updates were given so far ("at frame 60: 1.002 seconds"),
    // which the SDK's timers were given too.
    bool prepare(const Value& configuration = houseAdConfiguration(), const std::string& action = "")
    {
        mkdir(dir.file("caches").c_str(), 0700);
        ValueMap saved{{"adConfig", configuration}};
        return servers.start() && dir.write("root/Main.lua", R"(
local P = lib2d
local director = P.geDirector_getInstance()
local width, height = P.geDirector_getWinSize(director)
local scene = P.geScene_create()
P.geNode_addChild(scene, P.geLayerColor_create(255, 255, 255, 255, width, height))
P.geDirector_replaceScene(director, scene)
local updates, seconds = 0, 0
g_application = {}
function g_application:update(dt)
  updates = updates + 1
  seconds = seconds + dt
  if updates % 60 == 0 then
    print(string.format('at frame %d: %.3f seconds', updates, seconds))
  end
  if updates == 15 then
    )" + action + R"(
  end
end
)") && host::plist::writeDictionary(dir.file("caches/VQadconfig.plist"), saved) &&
               host::plist::writeDictionary(dir.file("caches/UserDefaults.plist"),
                                            ValueMap{{"AdControl", Value("adCustom")}});
    }

    void play(int frames, const std::string& screenshot = "")
    {
        const std::string log = dir.file("output.txt");
        status = test::runCommand(command() + " --frames " + std::to_string(frames) +
                                  (screenshot.empty() ? "" : " --screenshot '" + screenshot + "'") + " > '" + log +
                                  "' 2>&1");
        output = test::readText(log);
    }

    // Plays until the game has printed `line` (two minutes at most), then
    // stops it as a signal does.
    void playUntilSeen(const std::string& line)
    {
        const std::string log = dir.file("output.txt");
        status = test::runUntilSeen(command(), log, line);
        output = test::readText(log);
    }

    // The game over this run's folders and servers, with no frame limit.
    std::string command() const
    {
        const std::string adEvent = adEventServer.empty() ? servers.adEventBase() : adEventServer;
        return test::gameBinary() + " --headless --size 480x320 --root '" + dir.file("root") + "' --data '" +
               dir.file("data") + "' --caches '" + dir.file("caches") + "' --open-server '" + servers.openBase() +
               "' --ad-event-server '" + adEvent + "'";
    }

    // The seconds the script's updates (and the SDK's timers) were given up
    // to the last frame of `frames`, as the script printed them; -1 when it
    // did not.
    double secondsAt(int frames) const
    {
        const std::string line = "at frame " + std::to_string(frames) + ": ";
        const size_t at = output.rfind(line);
        return at == std::string::npos ? -1.0 : std::atof(output.c_str() + at + line.size());
    }
};

TEST(AdServerFaultsGameTest, HouseAdFailuresKeepToTheRetryPaceForAMinute)
{
    ASSERT_TRUE(test::s_nullAudioOutput && test::s_ownHomes);
    struct Case {
        const char* name;
        MakerReply reply;
        bool reachable;
    };
    const std::vector<Case> cases = {
        {"a refusing code", MakerReply::code(2001), true},
        {"no JSON", MakerReply::notJson(), true},
        {"a closed port", MakerReply(), false},
    };
    // A minute of frames each, side by side.
    std::vector<std::unique_ptr<GameRun>> runs;
    for (const Case& c : cases) {
        runs.push_back(std::make_unique<GameRun>());
        GameRun& run = *runs.back();
        ASSERT_TRUE(run.prepare()) << c.name;
        if (c.reachable) {
            run.servers.script(MakerServer::AdEvent, "/vq/a/2/0/0", c.reply);
        } else {
            const int port = closedPort();
            ASSERT_GT(port, 0);
            run.adEventServer = "http://127.0.0.1:" + std::to_string(port) + "/adevent";
        }
    }
    std::vector<std::thread> games;
    for (auto& run : runs) {
        games.emplace_back([&run] { run->play(kRunSeconds * kFramesPerSecond); });
    }
    for (std::thread& game : games) {
        game.join();
    }

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const GameRun& run = *runs[i];
        const std::string tail = run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
        ASSERT_EQ(run.status, 0) << tail;
        // The SDK's time over the run: a minute, or more when the frames came
        // slower than 60 a second.
        const double seconds = run.secondsAt(kRunSeconds * kFramesPerSecond);
        ASSERT_GE(seconds, kRunSeconds - 1.0) << tail;
        // One list at start, then one per retry at most, whatever the server says.
        const size_t retries = static_cast<size_t>(seconds / kHouseAdRetrySeconds);
        const size_t mostLists = retries + 2;
        const size_t lists = run.servers.requests(MakerServer::AdEvent, "/vq/a/2/0/0").size();
        if (cases[i].reachable) {
            EXPECT_GE(lists, 2u) << "the house ads keep asking";
            EXPECT_LE(lists, mostLists) << "in " << seconds << " s";
        }
        // The failures the manager hears stay a handful per retry (200 in a
        // minute), not hundreds a second.
        const size_t failures = occurrences(run.output, "== VQ Instl load fail ");
        EXPECT_GE(failures, 1u);
        EXPECT_LE(failures, 200u * (retries + 1) / (kRunSeconds / kHouseAdRetrySeconds + 1))
            << "failed house-ad loads in " << seconds << " s";
    }
}

// A reply nested hundreds deep, and one of tens of thousands of networks:
// both are refused with a line that says why; the saved configuration (and
// with it the settings file) stays as it was.
TEST(AdServerFaultsGameTest, AnOversizedConfigurationReplyIsRefusedAndTheFileStaysSmall)
{
    ASSERT_TRUE(test::s_nullAudioOutput && test::s_ownHomes);
    // Indented as the servers send it, it stays under the 1 MB reply bound,
    // so that it is its depth that is refused.
    Value nested = Value("bottom");
    for (int level = 0; level < 500; ++level) {
        nested = Value(ValueMap{{"n", nested}, {"padding", Value(std::string(100, 'p'))}});
    }
    ValueVector records;
    for (int i = 0; i < 20000; ++i) {
        records.push_back(Value(ValueMap{{"name", Value("VQ")}, {"type", Value(8)},
                                         {"InstlID", Value("house-" + std::to_string(i))}}));
    }
    struct Case {
        const char* name;
        Value reply;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"nested 500 deep", houseAdConfiguration({{"extra", nested}}), "nested deeper than"},
        {"20,000 networks", houseAdConfiguration({{"config", Value(records)}}), "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun run;
        ASSERT_TRUE(run.prepare());
        const std::string settings = run.dir.file("caches/VQadconfig.plist");
        const std::string before = test::readText(settings);
        run.servers.scriptConfig("iosad", MakerReply::json(c.reply));
        run.play(4 * kFramesPerSecond);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_FALSE(run.servers.configRequests("iosad").empty());
        EXPECT_NE(run.output.find(std::string("== iosad reply refused: it is ") + c.why), std::string::npos)
            << run.output;
        EXPECT_EQ(test::readText(settings), before) << "the saved configuration stays in force";
        EXPECT_NE(run.output.find("== ad init success"), std::string::npos) << run.output;
    }
}

// The pixel at (x, y) from the top left, as r, g, b.
struct Pixel {
    int r, g, b;
};
Pixel pixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    const uint8_t* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
    return {p[0], p[1], p[2]};
}
bool near(Pixel p, int r, int g, int b, int tolerance = 3)
{
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

// The last of 40 frames of a game with `configuration` saved, whose script runs `action`.
void screenshotOf(const Value& configuration, const std::string& action, std::vector<uint8_t>& rgba, int& width,
                  int& height)
{
    GameRun run;
    ASSERT_TRUE(run.prepare(configuration, action));
    const std::string png = run.dir.file("shot.png");
    run.play(40, png);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(test::readPng(png, rgba, width, height));
}

// A stand-in close control is round (its corner radius is half its side):
// its corners show what lies beneath, its middle is its own grey. A banner
// is 320 points wide, drawn 320 pixels wide at one pixel a point.
TEST(AdServerFaultsGameTest, CloseControlsHaveRoundCornersAndTheBannerIs320Wide)
{
    ASSERT_TRUE(test::s_nullAudioOutput && test::s_ownHomes);
    const host::ads::AdLook look = host::ads::kAdMobLook;
    {
        SCOPED_TRACE("interstitial close control");
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        ASSERT_NO_FATAL_FAILURE(
            screenshotOf(adConfiguration("instl", "AdMob", 1, {{"InstlID", Value("test-interstitial")}}),
                         "lib2d.sdk_showInstl()", rgba, width, height));
        using host::ads::AdScreen;
        const int side = static_cast<int>(AdScreen::kCloseSize);
        const int left = width - static_cast<int>(AdScreen::kCloseMargin) - side;
        const int top = static_cast<int>(AdScreen::kCloseMargin);
        const int shade = AdScreen::kCloseShade;
        // Inside the circle, beside its white "X": the control's grey.
        EXPECT_TRUE(near(pixelAt(rgba, width, left + 4, top + side / 2), shade, shade, shade)) << "its left edge";
        EXPECT_TRUE(near(pixelAt(rgba, width, left + side / 2, top + 2), shade, shade, shade)) << "its top edge";
        // Each corner of its square: the cover beneath, not the control.
        for (auto corner : {std::make_pair(left + 1, top + 1), std::make_pair(left + side - 2, top + 1),
                            std::make_pair(left + 1, top + side - 2), std::make_pair(left + side - 2, top + side - 2)}) {
            Pixel p = pixelAt(rgba, width, corner.first, corner.second);
            EXPECT_TRUE(near(p, look.red, look.green, look.blue))
                << "corner (" << corner.first << ", " << corner.second << "): " << p.r << " " << p.g << " " << p.b;
        }
    }
    {
        SCOPED_TRACE("banner");
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        ASSERT_NO_FATAL_FAILURE(
            screenshotOf(adConfiguration("banner", "AdMob", 1, {{"bannerID", Value("test-banner")}}),
                         "lib2d.sdk_showBanner(80, 270, width, height)", rgba, width, height));
        // Along a row through its foot, under its name: its colour from x 80 to 399.
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            if (near(pixelAt(rgba, width, x, height - 3), look.red, look.green, look.blue)) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        EXPECT_EQ(first, 80);
        EXPECT_EQ(last - first + 1, 320);
    }
}

// --- Replies past the bound ---------------------------------------------------

// The bound every reply of the maker's servers is held to.
constexpr size_t kReplyBound = 1024 * 1024;

// `meaning` (a JSON object) as reply text, with its string "@BIG@" (when it
// has one) standing for 2 MB of text and "@DEEP@" for arrays nested 500 deep.
MakerReply replyText(const Value& meaning)
{
    std::string text = host::json::write(meaning);
    auto replace = [&text](const std::string& mark, const std::string& with) {
        const size_t at = text.find("\"" + mark + "\"");
        if (at != std::string::npos) {
            text.replace(at, mark.size() + 2, with);
        }
    };
    replace("@BIG@", "\"" + std::string(2 * kReplyBound, 'p') + "\"");
    replace("@DEEP@", std::string(500, '[') + std::string(500, ']'));
    MakerReply reply;
    reply.body = text;
    return reply;
}

// A reply of 2 MB, and one nested 500 deep, to every request the game makes
// of the maker's servers: each is refused with a line that says why and
// taken as a reply that is not JSON (the ad switch then turns ads off), and
// the game plays on to its last frame. Each reply would have meant something
// had it been read.
TEST(AdServerFaultsGameTest, RepliesPastTheBoundToEveryRequestAreRefused)
{
    ASSERT_TRUE(test::s_nullAudioOutput && test::s_ownHomes);
    struct Case {
        const char* name;
        const char* mark;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"2 MB", "@BIG@", "larger than 1048576 bytes"},
        {"nested 500 deep", "@DEEP@", "nested deeper than 32 levels"},
    };
    auto with = [](const char* mark, ValueMap meaning) {
        meaning["extra"] = Value(mark);
        return replyText(Value(meaning));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun run;
        ASSERT_TRUE(run.prepare());
        test::MakerServers& servers = run.servers;
        const Value showAd(ValueMap{{"result", Value(ValueMap{{"showAD", Value(1)}})}});
        servers.scriptConfig("ad", with(c.mark, {{"ad", showAd}}));
        servers.scriptConfig("iOSInit", with(c.mark, {{"iOSInit", Value(ValueMap{{"reyunAppkey", Value("k")}})}}));
        servers.scriptConfig("iosad", with(c.mark, houseAdConfiguration().asValueMap()));
        servers.scriptConfig("vqPlatformPaySwitch",
                             with(c.mark, {{"vqPlatformPaySwitch", Value(ValueMap{{"VQPay", Value(1)}})}}));
        const Value confirmed(ValueMap{{"resultCode", Value(0)}, {"time", Value(1)}, {"a", Value(2000)}});
        servers.script(MakerServer::Open, "/event", with(c.mark, {{"result", confirmed}}));
        servers.script(MakerServer::AdEvent, "/vq/a/2/0/0", with(c.mark, {{"result", confirmed}}));
        servers.script(MakerServer::AdEvent, "/vq/a/e1", with(c.mark, {{"result", confirmed}}));
        run.play(4 * kFramesPerSecond);
        ASSERT_EQ(run.status, 0) << run.output;

        const std::string why = std::string(" reply refused: it is ") + c.why;
        EXPECT_EQ(occurrences(run.output, "== ad" + why), 1u) << run.output;
        EXPECT_NE(run.output.find("== show ad fail"), std::string::npos) << "taken as a reply that is not JSON";
        EXPECT_TRUE(servers.configRequests("iosad").empty());
        // The tracking key is asked for again after each refusal (11 times in
        // all); every answer that came is refused.
        const size_t keys = occurrences(run.output, "== iOSInit" + why);
        EXPECT_GE(keys, 1u);
        EXPECT_LE(keys, servers.configRequests("iOSInit").size());
        EXPECT_EQ(occurrences(run.output, "== vqPlatformPaySwitch" + why), 1u);
        EXPECT_EQ(occurrences(run.output, "/event" + why), 1u);
    }
}

// An ad configuration reply that is refused changes nothing: the settings
// file (the user defaults) keeps every byte, the "control" of the reply
// included, while one that is taken stores its "control" there.
TEST(AdServerFaultsGameTest, ARefusedConfigurationReplyLeavesTheSettingsFileAsItWas)
{
    ASSERT_TRUE(test::s_nullAudioOutput && test::s_ownHomes);
    // The stand-in network (no house ads, whose events would count in the
    // settings) with `control`, and `extra` members.
    auto configuration = [](const char* control, ValueMap extra = ValueMap()) {
        extra["control"] = Value(control);
        return adConfiguration("instl", "AdMob", 1, {{"InstlID", Value("test-interstitial")}}, std::move(extra));
    };
    ValueVector records;
    for (int i = 0; i < 15000; ++i) {
        records.push_back(Value(ValueMap{{"name", Value("AdMob")}, {"type", Value(1)},
                                         {"InstlID", Value("interstitial-" + std::to_string(i))}}));
    }
    struct Case {
        const char* name;
        MakerReply reply;
        const char* why; // null: taken
    };
    const std::vector<Case> cases = {
        {"control nested 500 deep", replyText(configuration("@DEEP@")), "nested deeper than 32 levels"},
        {"2 MB", replyText(configuration("adRate", {{"padding", Value("@BIG@")}})), "larger than 1048576 bytes"},
        {"15,000 networks, too large to keep", replyText(configuration("adRate", {{"config", Value(records)}})),
         "larger than 1048576 bytes"},
        {"taken", replyText(configuration("adRate")), nullptr},
    };
    // The 15,000 networks come whole; only the file they would fill is too large.
    ASSERT_LT(cases[2].reply.body.size(), kReplyBound);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun run;
        ASSERT_TRUE(run.prepare(configuration("adCustom")));
        // What the start stores anyway (its event counter) is there already.
        const std::string settings = run.dir.file("caches/UserDefaults.plist");
        ASSERT_TRUE(host::plist::writeDictionary(settings, ValueMap{{"AdControl", Value("adCustom")},
                                                                    {"sidindex", Value("1")}}));
        const std::string before = test::readText(settings);
        run.servers.scriptConfig("iosad", c.reply);
        run.servers.script(MakerServer::Open, "/event", MakerReply::code(1)); // no "time" to keep
        // A refused reply is played until its refusal shows (on a busy
        // machine reading a large one takes a while), a taken one for four
        // seconds of frames.
        const std::string refusal = std::string("== iosad reply refused: it is ") + (c.why ? c.why : "");
        if (c.why) {
            run.playUntilSeen(refusal);
        } else {
            run.play(4 * kFramesPerSecond);
        }
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_FALSE(run.servers.configRequests("iosad").empty());
        if (c.why) {
            EXPECT_NE(run.output.find(refusal), std::string::npos) << run.output;
            const std::string after = test::readText(settings);
            EXPECT_TRUE(after == before) << "the settings file keeps every byte: " << before.size() << " bytes before, "
                                         << after.size() << " after";
        } else {
            ValueMap stored;
            ASSERT_TRUE(host::plist::readDictionary(settings, stored));
            EXPECT_EQ(stored["AdControl"].asString(), "adRate");
        }
    }
}

} // namespace
} // namespace e2d
