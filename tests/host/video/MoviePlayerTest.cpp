// MoviePlayer over clips made by the test (files, and a local HTTP server
// on 127.0.0.1), its notices recorded: the
// pictures follow the engine's time when the movie has no sound and the
// sound heard when it has (OpenAL Soft's null output plays in real time);
// once the sound has run out before the pictures, the engine's time takes
// over, to the last picture; pause and seek hold the picture; the end is
// told once; stop takes the
// picture away; a movie that cannot be played takes the error path with
// one log line naming the file.

#include "host/runtime/FileURL.h"
#include "host/runtime/NotificationCenter.h"
#include "host/video/MoviePlayer.h"
#include "host/video/MovieSound.h"
#include "tests/support/ColourClips.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/StreamMovies.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace e2d::test {
namespace {

using host::video::FinishReason;
using host::video::MoviePlayer;
using host::video::PlaybackState;

const bool s_nullOutput = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kWhite{255, 255, 255, 255};

// A guard against a hang, not a measure of speed.
constexpr double kHangSeconds = 120;

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(s_nullOutput); }
    void TearDown() override { host::NotificationCenter::defaultCenter().removeObserver(this); }

    // A player of `name` in the test's folder whose notices are recorded
    // as "state:<code>" and "finish:<reason>".
    std::shared_ptr<MoviePlayer> open(const std::string& name)
    {
        return openURL(host::fileURLWithPath(dir.file(name)));
    }
    std::shared_ptr<MoviePlayer> openURL(const std::string& url)
    {
        auto player = std::make_shared<MoviePlayer>(url);
        MoviePlayer* raw = player.get();
        host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
        center.addObserver(
            this, host::video::kPlaybackStateDidChangeNotification,
            [this, raw](const host::Notification&) {
                notices.push_back("state:" + std::to_string(static_cast<int>(raw->playbackState())));
            },
            raw);
        center.addObserver(
            this, host::video::kPlaybackDidFinishNotification,
            [this](const host::Notification& n) {
                notices.push_back(
                    "finish:" +
                    std::to_string(n.userInfo.at(host::video::kPlaybackDidFinishReasonUserInfoKey).asInt()));
            },
            raw);
        return player;
    }

    // One frame of the engine: the decoder has caught up first, so what
    // the frame shows does not hang on the machine's speed.
    static void tick(MoviePlayer& player, int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            ASSERT_TRUE(player.waitForDecoder(kHangSeconds));
            player.advance(1.0 / 60);
        }
    }

    // A clip of four colours, a quarter of a second each, without sound.
    std::string fourColours(const std::string& name)
    {
        ColourClip clip;
        clip.colours = {kRed, kGreen, kBlue, kWhite};
        EXPECT_TRUE(writeColourClip(dir.file(name), clip));
        return name;
    }

    TempDir dir;
    std::vector<std::string> notices;
};

TEST_F(MoviePlayerTest, WithoutSoundThePicturesFollowTheEnginesTimeAndTheEndIsToldOnce)
{
    std::shared_ptr<MoviePlayer> player = open(fourColours("clip.mp4"));
    tick(*player);
    EXPECT_FALSE(player->view().picture().hasPicture()) << "nothing before play";
    EXPECT_NEAR(player->duration(), 1.0, 0.01);
    EXPECT_DOUBLE_EQ(player->naturalAspect(), 2.0);
    EXPECT_EQ(player->sound(), nullptr);

    player->play();
    EXPECT_EQ(notices, (std::vector<std::string>{"state:1"}));
    // The first tick shows the start; tick n the picture whose time has
    // come at (n - 1)/60 s.
    for (int n = 1; n <= 60; ++n) {
        tick(*player);
        ASSERT_TRUE(player->view().picture().hasPicture()) << n;
        EXPECT_NEAR(player->currentPlaybackTime(), (n - 1) / 60.0, 1e-9) << n;
        EXPECT_DOUBLE_EQ(player->view().picture().time(), std::floor((n - 1) / 15.0 + 1e-9) * 0.25) << "tick " << n;
    }
    EXPECT_EQ(notices, (std::vector<std::string>{"state:1"}));
    // The last picture's end: finished, at rest at the start, still showing it.
    tick(*player);
    EXPECT_EQ(notices, (std::vector<std::string>{"state:1", "finish:0"}));
    EXPECT_EQ(player->playbackState(), PlaybackState::Stopped);
    EXPECT_EQ(player->currentPlaybackTime(), 0);
    EXPECT_DOUBLE_EQ(player->view().picture().time(), 0.75);
    tick(*player, 30);
    EXPECT_EQ(notices.size(), 2u) << "told once";

    // Played again: from the start.
    player->play();
    tick(*player);
    EXPECT_DOUBLE_EQ(player->view().picture().time(), 0.0);
}

TEST_F(MoviePlayerTest, PauseAndSeekHoldThePicture)
{
    std::shared_ptr<MoviePlayer> player = open(fourColours("clip.mp4"));
    player->play();
    tick(*player, 20); // 19/60 s: the second picture
    EXPECT_DOUBLE_EQ(player->view().picture().time(), 0.25);
    player->pause();
    tick(*player, 30);
    EXPECT_DOUBLE_EQ(player->view().picture().time(), 0.25) << "held while paused";
    EXPECT_NEAR(player->currentPlaybackTime(), 19 / 60.0, 1e-9);

    // A seek while paused shows the picture at the new place, and holds it.
    player->setCurrentPlaybackTime(0.8);
    tick(*player, 30);
    EXPECT_DOUBLE_EQ(player->view().picture().time(), 0.75);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0.8);
    player->setCurrentPlaybackTime(0.3);
    tick(*player, 10);
    EXPECT_DOUBLE_EQ(player->view().picture().time(), 0.25);

    // Played on from there; a seek while playing goes on from the new place.
    player->play();
    tick(*player, 15); // 0.3 + 14/60
    EXPECT_DOUBLE_EQ(player->view().picture().time(), 0.5);
    player->setCurrentPlaybackTime(0.0);
    tick(*player);
    EXPECT_DOUBLE_EQ(player->view().picture().time(), 0.0);
    EXPECT_EQ(notices, (std::vector<std::string>{"state:1", "state:2", "state:1"}));

    // Times beyond the movie are kept within it.
    player->setCurrentPlaybackTime(-3);
    EXPECT_EQ(player->currentPlaybackTime(), 0);
    player->setCurrentPlaybackTime(30);
    EXPECT_NEAR(player->currentPlaybackTime(), 1.0, 0.01);
}

TEST_F(MoviePlayerTest, StopTakesThePictureAway)
{
    std::shared_ptr<MoviePlayer> player = open(fourColours("clip.mp4"));
    player->play();
    tick(*player, 40);
    player->stop();
    EXPECT_EQ(notices, (std::vector<std::string>{"state:1", "state:0", "finish:2"}));
    EXPECT_FALSE(player->view().picture().hasPicture());
    EXPECT_EQ(player->currentPlaybackTime(), 0);
    player->stop(); // stopped already: nothing
    EXPECT_EQ(notices.size(), 3u);
    tick(*player, 10);
    EXPECT_FALSE(player->view().picture().hasPicture());
    player->play();
    tick(*player);
    EXPECT_DOUBLE_EQ(player->view().picture().time(), 0.0);
}

TEST_F(MoviePlayerTest, AMovieThatCannotBePlayedTakesTheErrorPath)
{
    ASSERT_TRUE(dir.write("words.mp4", std::string(3000, 'w')));
    ASSERT_TRUE(dir.write("empty.mp4", ""));
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const ReceivedRequest& request) {
        return request.path() == "/words.mp4" ? ScriptedResponse::text(200, std::string(3000, 'w'))
                                               : ScriptedResponse::text(404, "none");
    });
    const std::string web = "http://127.0.0.1:" + std::to_string(server.port());
    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> heard; // after play and a few frames
        std::string logged;            // what the log line says went wrong
    } cases[] = {
        // Found unplayable at once: the finish alone, the player stays stopped.
        {"a file that is not there", host::fileURLWithPath(dir.file("none.mp4")), {"finish:1"},
         "the file cannot be read"},
        {"a URL of another scheme", "ftp://127.0.0.1/clip.mp4", {"finish:1"},
         "only files and http or https URLs are played"},
        // Found while playing: playing, then the finish, then stopped.
        {"words", host::fileURLWithPath(dir.file("words.mp4")), {"state:1", "finish:1"},
         "not a movie (Invalid data found when processing input)"},
        {"an empty file", host::fileURLWithPath(dir.file("empty.mp4")), {"state:1", "finish:1"},
         "not a movie (Invalid data found when processing input)"},
        {"words over HTTP", web + "/words.mp4", {"state:1", "finish:1"},
         "not a movie (Invalid data found when processing input)"},
        {"a URL the server has nothing at", web + "/none.mp4", {"state:1", "finish:1"}, "HTTP status 404"},
        {"a server that is not there", "http://127.0.0.1:1/clip.mp4", {"state:1", "finish:1"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        std::shared_ptr<MoviePlayer> player = openURL(c.url);
        testing::internal::CaptureStdout();
        player->play();
        tick(*player, 3);
        player->play(); // again: no second log line
        tick(*player, 3);
        const std::string log = testing::internal::GetCapturedStdout();
        std::vector<std::string> twice = c.heard;
        twice.insert(twice.end(), c.heard.begin(), c.heard.end());
        EXPECT_EQ(notices, twice);
        EXPECT_EQ(player->playbackState(), PlaybackState::Stopped);
        EXPECT_FALSE(player->view().picture().hasPicture());
        const std::string name = host::pathOfFileURL(c.url).value_or(c.url);
        const std::string prefix = "MoviePlayer: cannot play " + name + ": ";
        EXPECT_EQ(log.rfind(prefix, 0), 0u) << log;
        EXPECT_NE(log.find(c.logged + "\n"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        host::NotificationCenter::defaultCenter().removeObserver(this);
    }
}

TEST_F(MoviePlayerTest, AMovieFromAURLIsFetchedAndPlays)
{
    ColourClip clip;
    clip.colours = {kRed, kGreen, kBlue, kWhite};
    ASSERT_TRUE(writeColourClip(dir.file("clip.mp4"), clip));
    std::ifstream in(dir.file("clip.mp4"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.on("/movies/clip.mp4", ScriptedResponse{200, "", {{"Content-Type", "video/mp4"}}, bytes});
    std::shared_ptr<MoviePlayer> player =
        openURL("http://127.0.0.1:" + std::to_string(server.port()) + "/movies/clip.mp4");
    EXPECT_EQ(player->contentURL(), "http://127.0.0.1:" + std::to_string(server.port()) + "/movies/clip.mp4");
    player->play();
    std::vector<double> shown;
    for (int n = 0; n < 80 && player->playbackState() == PlaybackState::Playing; ++n) {
        tick(*player);
        if (player->view().picture().hasPicture() &&
            (shown.empty() || shown.back() != player->view().picture().time())) {
            shown.push_back(player->view().picture().time());
        }
    }
    EXPECT_EQ(shown, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
    EXPECT_EQ(notices, (std::vector<std::string>{"state:1", "finish:0"}));
    EXPECT_EQ(server.requests().size(), 1u) << "fetched once";
}

TEST_F(MoviePlayerTest, WithSoundThePicturesFollowTheSoundHeard)
{
    ColourClip clip;
    clip.colours = {kRed, kGreen, kBlue, kWhite, kRed, kGreen, kBlue, kWhite};
    clip.toneHertz = 440;
    ASSERT_TRUE(writeColourClip(dir.file("clip.mp4"), clip));
    std::shared_ptr<MoviePlayer> player = open("clip.mp4");
    ASSERT_TRUE(player->waitForDecoder(kHangSeconds));
    ASSERT_NE(player->sound(), nullptr) << "no OpenAL output";

    // The engine's frames take no time at all until the sound has played
    // to its end: the movie keeps to the sound heard (which the null output
    // plays in real time, or slower on a busy machine), never to them: at
    // each frame it stands where the sound stood as the frame began, or
    // later, and never where the sound has not come yet as the frame ends.
    // Once all the sound has played (the sound's clock then stands at its
    // two seconds), a thousandth of a second a frame takes it to its
    // pictures' end.
    player->play();
    const auto start = std::chrono::steady_clock::now();
    double heardAtEnd = -1; // the sound's clock as it was last found drained
    auto frame = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the sound plays on
        ASSERT_TRUE(player->waitForDecoder(kHangSeconds));
        bool sounding = false;
        const double heardBefore = player->sound()->clock(&sounding);
        const bool drained = player->sound()->drained();
        if (drained) {
            heardAtEnd = heardBefore;
        }
        // (The sound may also run out for a while on a busy machine, when
        // the decoding thread falls behind: the movie then waits for it.)
        player->advance(drained && heardBefore > 1.99 ? 0.001 : 0);
        const double clock = player->currentPlaybackTime();
        bool soundingAfter = false;
        const double heardAfter = player->sound()->clock(&soundingAfter);
        if (!drained && !player->sound()->drained() && player->playbackState() == PlaybackState::Playing) {
            EXPECT_GE(clock + 1e-9, heardBefore) << "behind the sound";
            EXPECT_LE(clock, heardAfter + 1e-9) << "ahead of the sound";
        }
        if (player->playbackState() == PlaybackState::Playing && player->view().picture().hasPicture()) {
            // The picture shown is the one whose time has come.
            const double shown = player->view().picture().time();
            EXPECT_LE(shown, clock + 0.002);
            EXPECT_GT(shown + 0.25 + 0.05, clock);
        }
    };
    const auto hang = start + std::chrono::duration<double>(kHangSeconds);
    while (player->currentPlaybackTime() < 0.75 && std::chrono::steady_clock::now() < hang) {
        ASSERT_NO_FATAL_FAILURE(frame());
    }
    ASSERT_EQ(player->playbackState(), PlaybackState::Playing);

    // Paused, the sound stands still, and the movie with it.
    player->pause();
    const double paused = player->currentPlaybackTime();
    bool sounding = true;
    const double heard = player->sound()->clock(&sounding);
    EXPECT_FALSE(sounding);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NEAR(player->sound()->clock(&sounding), heard, 0.002);
    player->advance(0);
    EXPECT_EQ(player->currentPlaybackTime(), paused);

    // Played on from where it stood (what had played since the last frame
    // included), to its end as the sound runs out; the end told once.
    player->play();
    player->advance(0);
    EXPECT_GE(player->currentPlaybackTime(), paused - 0.002);
    while (player->playbackState() == PlaybackState::Playing && std::chrono::steady_clock::now() < hang) {
        ASSERT_NO_FATAL_FAILURE(frame());
    }
    EXPECT_EQ(notices, (std::vector<std::string>{"state:1", "state:2", "state:1", "finish:0"}));
    EXPECT_DOUBLE_EQ(player->view().picture().time(), 1.75);
    EXPECT_GT(heardAtEnd, 1.99) << "the movie went through its two seconds with the sound alone";
    EXPECT_LT(heardAtEnd, 2.1) << "the sound's clock counts its two seconds as two";
}

TEST_F(MoviePlayerTest, OnceTheSoundHasRunOutThePicturesFollowTheEnginesTimeToTheLast)
{
    // Clips of 640 x 360 pictures, two a second, whose sound ends early:
    // after 33 ms of 30 s, after 3 s of 30 s, and a second before the
    // pictures' end. Each frame takes a tenth of a second of the engine's
    // time (the sound leads while it plays, in real time).
    struct Case {
        const char* name;
        int seconds;
        double soundSeconds;
    } cases[] = {
        {"33 ms of sound in 30 s", 30, 0.033},
        {"3 s of sound in 30 s", 30, 3},
        {"sound a second shorter than its pictures", 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        std::string why;
        ASSERT_TRUE(writeShortSoundClip(dir.file("short.mp4"), c.seconds, c.soundSeconds, &why)) << why;
        std::shared_ptr<MoviePlayer> player = open("short.mp4");
        ASSERT_TRUE(player->waitForDecoder(kHangSeconds));
        ASSERT_NE(player->sound(), nullptr) << "no OpenAL output";
        player->play();
        const auto hang = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangSeconds);
        double shownAt15 = -1; // the picture shown as the clock first reached 15 s
        while (player->playbackState() == PlaybackState::Playing && std::chrono::steady_clock::now() < hang) {
            ASSERT_TRUE(player->waitForDecoder(kHangSeconds));
            if (!player->sound()->drained()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the sound plays on
            }
            player->advance(0.1);
            if (shownAt15 < 0 && player->currentPlaybackTime() >= 15 && player->view().picture().hasPicture()) {
                shownAt15 = player->view().picture().time();
            }
        }
        EXPECT_EQ(notices, (std::vector<std::string>{"state:1", "finish:0"}));
        EXPECT_DOUBLE_EQ(player->view().picture().time(), c.seconds - 0.5) << "the last picture";
        if (c.seconds > 15) {
            EXPECT_GE(shownAt15, 14.0) << "the pictures kept up with the clock";
            EXPECT_LE(shownAt15, 15.0);
        }
        host::NotificationCenter::defaultCenter().removeObserver(this);
    }
}

} // namespace
} // namespace e2d::test
