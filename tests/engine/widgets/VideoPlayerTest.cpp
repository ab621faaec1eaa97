// VideoPlayer over the movie player, playing clips the test makes: the four
// events in the order the movie's notices give them, the movie view
// following the widget on the screen, pausing and resuming through the
// scene, and cloning; and on the headless surface, the clip's colours in
// order at their times in the widget's rectangle, kept in shape or
// stretched, over the whole scene in the order the movies' views were
// added (over everything in full screen),
// held by pause and seek, mirrored, flipped, turned and skewed as the
// widget is; a
// damaged clip ends at once with one log line;
// a picture larger than the widget is converted down to the size it is
// drawn at, and a hidden player puts no picture into its texture until it
// is drawn.

#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/scene/Layer.h"
#include "engine/widgets/VideoPlayer.h"
#include "engine/widgets/linux/UIVideoViewWrapperLinux.h"
#include "host/video/MoviePlayer.h"
#include "tests/engine/widgets/WidgetStage.h"
#include "tests/support/ColourClips.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using experimental::ui::UIVideoViewWrapperLinux;
using experimental::ui::VideoPlayer;
using host::video::MoviePlayer;
using host::video::PlaybackState;

const bool s_nullOutput = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

// The clip's colours: red, green, blue, white, a quarter of a second each.
const std::vector<Rgba> kFourColours = {kRed, kGreen, kBlue, kWhite};
// A guard against a decoder that hangs, not a measure of speed.
constexpr double kHangSeconds = 120;

class VideoPlayerTest : public WidgetStage {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_nullOutput);
        WidgetStage::SetUp();
    }

    // A 32 x 16 clip of `colours` at 4 pictures a second in the test's folder.
    std::string clip(const std::string& name, const std::vector<Rgba>& colours = kFourColours)
    {
        ColourClip made;
        made.colours = colours;
        EXPECT_TRUE(writeColourClip(folder.file(name), made));
        return folder.file(name);
    }

    // A 40 x 20 player centred on the stage, with the one-second clip of
    // four colours, recording its events.
    VideoPlayer* addPlayer()
    {
        VideoPlayer* player = VideoPlayer::create();
        EXPECT_NE(player, nullptr);
        player->setContentSize(Size(40, 20));
        player->setPosition(Vec2(64, 64));
        player->setFileName(introClip());
        player->addEventListener([this](Ref*, VideoPlayer::EventType event) {
            events.push_back(static_cast<int>(event));
        });
        scene->addChild(player);
        return player;
    }
    const std::string& introClip()
    {
        if (_intro.empty()) {
            _intro = clip("intro.mp4");
        }
        return _intro;
    }

    // `frames` ticks of the stage, each once the movie's decoder has caught
    // up (so what a frame shows does not hang on the machine's speed).
    void play(VideoPlayer* player, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            if (MoviePlayer* m = movie(player)) {
                ASSERT_TRUE(m->waitForDecoder(kHangSeconds));
            }
            tick();
        }
    }
    // A player of 64 x 32 about (64, 64) on the stage, playing a movie of
    // four coloured quarters; null when the movie cannot be written.
    VideoPlayer* playQuartered()
    {
        ColourClip quartered;
        quartered.colours.assign(4, kRed);
        quartered.pixel = [&quartered](int, int x, int y) {
            return quarteredPixel(x, y, quartered.width, quartered.height);
        };
        if (!writeColourClip(folder.file("quartered.mp4"), quartered)) {
            return nullptr;
        }
        VideoPlayer* player = VideoPlayer::create();
        player->setContentSize(Size(64, 32));
        player->setPosition(Vec2(64, 64));
        player->setFileName(folder.file("quartered.mp4"));
        scene->addChild(player);
        player->play();
        return player;
    }
    static MoviePlayer* movie(VideoPlayer* player) { return player->getVideoView()->getMoviePlayer(); }
    static Rect frameOf(VideoPlayer* player)
    {
        const UIVideoViewWrapperLinux* view = player->getVideoView();
        return Rect(view->getLeft(), view->getTop(), view->getWidth(), view->getHeight());
    }

    std::vector<int> events;

private:
    std::string _intro;
};

TEST_F(VideoPlayerTest, TheMoviesNoticesBecomeTheFourEventsInOrder)
{
    VideoPlayer* player = addPlayer();
    EXPECT_EQ(movie(player)->movieSourceType(), host::video::SourceType::File);
    EXPECT_EQ(movie(player)->controlStyle(), host::video::ControlStyle::None);
    EXPECT_FALSE(movie(player)->allowsAirPlay());
    EXPECT_EQ(movie(player)->view().getSuperview(), view->getPlatformView());
    EXPECT_EQ(movie(player)->playbackState(), PlaybackState::Stopped); // waits for play

    player->play();
    EXPECT_TRUE(player->isPlaying());
    player->pause();
    EXPECT_FALSE(player->isPlaying());
    player->resume();
    player->resume(); // playing already: nothing
    player->stop();   // stopped, and the finish that follows a stop is no completion
    EXPECT_EQ(events, (std::vector<int>{0, 1, 0, 2}));

    // Played to the end in the engine's frames: completed, nothing more.
    events.clear();
    player->play();
    play(player, 70);
    EXPECT_EQ(events, (std::vector<int>{0, 3}));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(movie(player)->playbackState(), PlaybackState::Stopped);

    // A finish heard while paused is a completion too; while stopped it is not.
    events.clear();
    player->resume(); // never paused since: nothing
    player->play();
    player->pause();
    movie(player)->postPlaybackDidFinish(host::video::FinishReason::PlaybackEnded);
    player->stop();
    movie(player)->postPlaybackDidFinish(host::video::FinishReason::PlaybackEnded);
    EXPECT_EQ(events, (std::vector<int>{0, 1, 3, 2}));
}

TEST_F(VideoPlayerTest, WithoutASourceNothingReachesTheMovie)
{
    VideoPlayer* player = VideoPlayer::create();
    scene->addChild(player);
    player->play();
    player->seekTo(2);
    player->setVisible(false);
    EXPECT_EQ(player->getVideoView()->getMoviePlayer(), nullptr);
    EXPECT_FALSE(player->isFullScreenEnabled());

    // A file that cannot be found fails in the movie player; no event.
    player->setFileName("no such movie.mp4");
    player->addEventListener([this](Ref*, VideoPlayer::EventType event) { events.push_back(static_cast<int>(event)); });
    player->play();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(movie(player)->playbackState(), PlaybackState::Stopped);

    // A URL is streamed; both getters answer it.
    player->setURL("http://127.0.0.1/movie.m3u8");
    EXPECT_EQ(player->getFileName(), "http://127.0.0.1/movie.m3u8");
    EXPECT_EQ(player->getURL(), "http://127.0.0.1/movie.m3u8");
    EXPECT_EQ(movie(player)->movieSourceType(), host::video::SourceType::Streaming);
    EXPECT_EQ(movie(player)->contentURL(), "http://127.0.0.1/movie.m3u8");
}

TEST_F(VideoPlayerTest, TheMovieViewCoversTheWidgetOnTheScreen)
{
    // One rectangle of the 128-pixel frame, (44, 54) 40 x 20 from the top
    // left, under three design resolutions.
    struct Case {
        const char* name;
        Size design;
        ResolutionPolicy policy;
        Size size;
        Vec2 position;
        Rect expected;
    } cases[] = {
        {"one point per pixel", Size(128, 128), ResolutionPolicy::SHOW_ALL, Size(40, 20), Vec2(64, 64),
         Rect(44, 54, 40, 20)},
        {"two pixels per point", Size(64, 64), ResolutionPolicy::SHOW_ALL, Size(20, 10), Vec2(32, 32),
         Rect(44, 54, 40, 20)},
        {"no border, stretched", Size(64, 32), ResolutionPolicy::NO_BORDER, Size(10, 5), Vec2(32, 16),
         Rect(44, 54, 40, 20)},
        {"parts of pixels are cut off", Size(128, 128), ResolutionPolicy::SHOW_ALL, Size(40.7f, 20.7f),
         Vec2(64.6f, 64.2f), Rect(44, 53, 40, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setDesignResolutionSize(c.design.width, c.design.height, c.policy);
        VideoPlayer* player = addPlayer();
        player->setContentSize(c.size);
        player->setPosition(c.position);
        tick();
        EXPECT_EQ(frameOf(player), c.expected);
        player->play();
        EXPECT_EQ(movie(player)->view().getFrame(), c.expected);
        player->removeFromParent();
    }
}

TEST_F(VideoPlayerTest, TheViewMovesOnlyWhenTheTransformChanges)
{
    Node* parent = Node::create();
    scene->addChild(parent);
    VideoPlayer* player = addPlayer();
    player->retain();
    player->removeFromParent();
    parent->addChild(player);
    player->release();
    tick();
    player->getVideoView()->setFrame(1, 2, 3, 4);
    tick();
    EXPECT_EQ(frameOf(player), Rect(1, 2, 3, 4)); // nothing moved
    parent->setPosition(Vec2(10, -10));
    tick();
    EXPECT_EQ(frameOf(player), Rect(54, 64, 40, 20));
    EXPECT_EQ(movie(player)->view().getFrame(), Rect(54, 64, 40, 20));
}

TEST_F(VideoPlayerTest, LeavingTheScenePausesAndComingBackResumes)
{
    VideoPlayer* player = addPlayer();
    player->play();
    player->retain();
    player->removeFromParent();
    EXPECT_EQ(movie(player)->playbackState(), PlaybackState::Paused);
    scene->addChild(player);
    player->release();
    EXPECT_EQ(movie(player)->playbackState(), PlaybackState::Playing);
    EXPECT_EQ(events, (std::vector<int>{0, 1, 0}));

    // A movie that was never started stays stopped through the same.
    VideoPlayer* idle = addPlayer();
    idle->retain();
    idle->removeFromParent();
    scene->addChild(idle);
    idle->release();
    EXPECT_EQ(movie(idle)->playbackState(), PlaybackState::Stopped);
}

TEST_F(VideoPlayerTest, SettingsReachTheMovie)
{
    VideoPlayer* player = addPlayer();
    EXPECT_EQ(movie(player)->scalingMode(), host::video::ScalingMode::Fill);
    player->setKeepAspectRatioEnabled(true);
    EXPECT_TRUE(player->isKeepAspectRatioEnabled());
    EXPECT_EQ(movie(player)->scalingMode(), host::video::ScalingMode::AspectFit);
    // The same value again sends nothing.
    movie(player)->setScalingMode(host::video::ScalingMode::None);
    player->setKeepAspectRatioEnabled(true);
    EXPECT_EQ(movie(player)->scalingMode(), host::video::ScalingMode::None);
    // A new movie takes the stored setting.
    player->setFileName(introClip());
    EXPECT_EQ(movie(player)->scalingMode(), host::video::ScalingMode::AspectFit);

    player->setFullScreenEnabled(true);
    EXPECT_TRUE(player->isFullScreenEnabled());
    player->seekTo(0.5f);
    EXPECT_DOUBLE_EQ(movie(player)->currentPlaybackTime(), 0.5);
    player->setVisible(false);
    EXPECT_TRUE(movie(player)->view().isHidden());
}

TEST_F(VideoPlayerTest, ACloneReportsPlayingButPlaysNothing)
{
    VideoPlayer* player = addPlayer();
    player->setKeepAspectRatioEnabled(true);
    player->play();
    auto* copy = dynamic_cast<VideoPlayer*>(player->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isPlaying());
    EXPECT_TRUE(copy->isKeepAspectRatioEnabled());
    EXPECT_EQ(copy->getFileName(), introClip());
    copy->play();
    EXPECT_EQ(copy->getVideoView()->getMoviePlayer(), nullptr);
    copy->onPlayEvent(2);
    EXPECT_EQ(events, (std::vector<int>{0, 2})); // the callback came along
}

TEST_F(VideoPlayerTest, ACallbackMayDropThePlayer)
{
    VideoPlayer* player = addPlayer();
    player->addEventListener([](Ref* sender, VideoPlayer::EventType event) {
        if (event == VideoPlayer::EventType::COMPLETED) {
            static_cast<Node*>(sender)->removeFromParent();
        }
    });
    const std::weak_ptr<MoviePlayer> watched = movie(player)->shared_from_this();
    player->play();
    for (int i = 0; i < 70; ++i) {
        if (const std::shared_ptr<MoviePlayer> m = watched.lock()) {
            ASSERT_TRUE(m->waitForDecoder(kHangSeconds));
        }
        tick();
    }
    // The player went with the scene's reference; its movie went with it.
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(view->getPlatformView()->getSubviews().empty());
}

// --- the picture on the headless surface ----------------------------------------------

TEST_F(VideoPlayerTest, TheClipsColoursShowInOrderAtTheirTimes)
{
    VideoPlayer* player = addPlayer();
    player->setContentSize(Size(64, 32));
    play(player, 3);
    EXPECT_TRUE(pixelIs(64, 64, kClear)) << "nothing before play";

    player->play();
    double clock = 0;
    for (int frame = 1; frame <= 70; ++frame) {
        play(player, 1);
        const double now = movie(player)->currentPlaybackTime();
        if (player->isPlaying()) {
            // The engine's time, a frame at a time (the director's steps
            // are whole microseconds; the first frame after play may still
            // be at the start).
            EXPECT_NEAR(now - clock, frame == 1 ? now : 1.0 / 60, 1e-6) << "frame " << frame;
            clock = now;
            // A picture counts as due from 2 ms before its time.
            const auto shown = static_cast<size_t>(std::floor((now + 0.002) * 4));
            ASSERT_LT(shown, kFourColours.size());
            EXPECT_TRUE(pixelIs(64, 64, kFourColours[shown], 12)) << "frame " << frame << " at " << now << " s";
        } else {
            EXPECT_TRUE(pixelIs(64, 64, kWhite, 12)) << "the last picture stays";
        }
        // The picture stays inside the widget.
        EXPECT_TRUE(pixelIs(64 - 34, 64, kClear));
        EXPECT_TRUE(pixelIs(64, 64 + 18, kClear));
    }
    EXPECT_EQ(events, (std::vector<int>{0, 3}));
}

TEST_F(VideoPlayerTest, KeepingTheShapeFitsThePictureInsideAndFillingStretchesIt)
{
    // A 2:1 red clip in a square player.
    VideoPlayer* player = VideoPlayer::create();
    player->setContentSize(Size(40, 40));
    player->setPosition(Vec2(64, 64));
    player->setFileName(clip("red.mp4", {kRed, kRed, kRed, kRed}));
    scene->addChild(player);
    struct Case {
        const char* name;
        bool keep;
        bool fullScreen;
        std::vector<Probe> probes;
    } cases[] = {
        {"kept in shape: 40 x 20, bands above and below",
         true,
         false,
         {{"middle", 64, 64, kRed}, {"inside the top band", 64, 80, kClear}, {"left edge", 45, 64, kRed}}},
        {"stretched over the player",
         false,
         false,
         {{"middle", 64, 64, kRed}, {"top", 64, 82, kRed}, {"outside", 64, 86, kClear}}},
        {"full screen, kept in shape: 128 x 64 on black",
         true,
         true,
         {{"middle", 64, 64, kRed}, {"left edge", 2, 64, kRed}, {"black band", 64, 120, Rgba{0, 0, 0, 255}}}},
        {"full screen, stretched", false, true, {{"corner", 2, 2, kRed}, {"top", 64, 125, kRed}}},
    };
    player->play();
    for (const Case& c : cases) {
        player->setKeepAspectRatioEnabled(c.keep);
        player->setFullScreenEnabled(c.fullScreen);
        play(player, 2);
        expectPixels(c.probes, c.name);
    }
}

TEST_F(VideoPlayerTest, AMirroredOrFlippedPlayerShowsItsPictureSo)
{
    // A picture of four coloured quarters in a 64 x 32 player over (32, 48).
    VideoPlayer* player = playQuartered();
    ASSERT_TRUE(player);
    play(player, 3);
    ASSERT_TRUE(pixelIs(40, 76, kRed, 12)) << "the top left quarter, upright";
    ASSERT_TRUE(pixelIs(88, 52, kWhite, 12)) << "the bottom right quarter, upright";
    const Pixels upright = lastFrame();
    const Rect uprightFrame = frameOf(player);

    // Each pixel of the player shows the upright picture's pixel at its
    // mirror image about the player's centre (64, 64).
    struct Case {
        const char* name;
        float scaleX, scaleY;
    } cases[] = {
        {"mirrored", -1, 1},
        {"flipped", 1, -1},
        {"mirrored and flipped", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->setScaleX(c.scaleX);
        player->setScaleY(c.scaleY);
        play(player, 2);
        EXPECT_EQ(frameOf(player), uprightFrame);
        int differing = 0;
        std::string first;
        for (int y = 48; y < 80; ++y) {
            for (int x = 32; x < 96; ++x) {
                const Rgba shown = lastFrame().at(x, y);
                const Rgba expected = upright.at(c.scaleX < 0 ? 127 - x : x, c.scaleY < 0 ? 127 - y : y);
                const bool near = std::abs(shown.r - expected.r) <= 4 && std::abs(shown.g - expected.g) <= 4 &&
                                  std::abs(shown.b - expected.b) <= 4 && shown.a == expected.a;
                if (!near && differing++ == 0) {
                    std::ostringstream at;
                    at << "(" << x << ", " << y << "): " << shown << ", the upright picture's " << expected;
                    first = at.str();
                }
            }
        }
        EXPECT_EQ(differing, 0) << "first at " << first;
    }
}

TEST_F(VideoPlayerTest, ATurnedOrSkewedPlayerShowsItsWholePictureTurnedWithIt)
{
    // The picture of four coloured quarters in a 64 x 32 player about
    // (64, 64), turned or skewed: each pixel whose centre lies inside the
    // player shows the quarter of the picture that the widget's own space
    // puts there (as a sprite's picture is drawn), pixels outside show
    // nothing, its pictures are made at the size its sides show at, and the
    // movie view covers the box round it.
    VideoPlayer* player = playQuartered();
    ASSERT_TRUE(player);

    struct Case {
        const char* name;
        float rotation, skewX; // degrees
        Size shown;            // the sides' lengths on the screen
        Rect frame;            // the box round it (empty: not looked at)
    } cases[] = {
        {"turned 90 degrees", 90, 0, Size(64, 32), Rect(48, 32, 32, 64)},
        {"turned 270 degrees", 270, 0, Size(64, 32), Rect(48, 32, 32, 64)},
        {"turned 45 degrees", 45, 0, Size(64, 32), Rect()},
        {"skewed by 20 degrees", 0, 20, Size(64, 32 / std::cos(20 * M_PI / 180)), Rect()},
    };
    // Within a margin of the player's sides and of the lines between the
    // quarters, whose colours the filter and the clip's encoding blend.
    constexpr float kMargin = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->setRotation(c.rotation);
        player->setSkewX(c.skewX);
        play(player, 3);
        const host::video::MovieView& movieView = movie(player)->view();
        EXPECT_NEAR(movieView.pictureSize().width, c.shown.width, 0.01);
        EXPECT_NEAR(movieView.pictureSize().height, c.shown.height, 0.01);
        EXPECT_EQ(movieView.picture().drawnWidth(), static_cast<int>(std::ceil(c.shown.width - 0.01)));
        EXPECT_EQ(movieView.picture().drawnHeight(), static_cast<int>(std::ceil(c.shown.height - 0.01)));
        if (!c.frame.equals(Rect())) {
            EXPECT_EQ(frameOf(player), c.frame);
        }
        int seen[4] = {};
        int differing = 0;
        std::string first;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const Vec2 local = player->convertToNodeSpace(Vec2(x + 0.5f, y + 0.5f));
                const bool inside = local.x > kMargin && local.x < 64 - kMargin && local.y > kMargin &&
                                    local.y < 32 - kMargin && std::fabs(local.x - 32) > kMargin &&
                                    std::fabs(local.y - 16) > kMargin;
                const bool outside = local.x < -2 || local.x > 66 || local.y < -2 || local.y > 34;
                if (!inside && !outside) {
                    continue;
                }
                // The picture's top is the widget's top (y up).
                const int quarter = (local.y < 16 ? 2 : 0) + (local.x < 32 ? 0 : 1);
                const Rgba expected = inside ? quarteredPixel(quarter % 2, quarter / 2, 2, 2) : kClear;
                seen[quarter] += inside;
                const Rgba shown = lastFrame().at(x, y);
                const bool near = std::abs(shown.r - expected.r) <= 40 && std::abs(shown.g - expected.g) <= 40 &&
                                  std::abs(shown.b - expected.b) <= 40 && std::abs(shown.a - expected.a) <= 40;
                if (!near && differing++ == 0) {
                    std::ostringstream at;
                    at << "(" << x << ", " << y << "), at (" << local.x << ", " << local.y << ") in the player: "
                       << shown << ", expected " << expected;
                    first = at.str();
                }
            }
        }
        EXPECT_EQ(differing, 0) << "first at " << first;
        for (int quarter = 0; quarter < 4; ++quarter) {
            EXPECT_GT(seen[quarter], 40) << "quarter " << quarter << " looked at";
        }
    }
}

TEST_F(VideoPlayerTest, ThePictureLiesOverTheWholeSceneUnlessHidden)
{
    VideoPlayer* player = addPlayer(); // 40 x 20 over (44, 54)
    LayerColor* above = LayerColor::createWithColor(Color4B(0, 255, 0, 255), 20, 20);
    above->setPosition(Vec2(64, 64)); // over the player's top-right quarter
    scene->addChild(above, 1);
    above->setGlobalZOrder(1000);
    LayerColor* below = LayerColor::createWithColor(Color4B(0, 0, 255, 255), 20, 20);
    below->setPosition(Vec2(34, 44)); // under the player's bottom-left corner
    scene->addChild(below, -1);
    player->play();
    play(player, 2);
    expectPixels({{"the player", 50, 58, kRed},
                  {"over a layer of higher order", 70, 70, kRed},
                  {"the layer above, outside the player", 80, 80, kGreen},
                  {"the layer below, outside", 38, 48, kBlue}},
                 "over the scene");

    // Full screen (stretched): over the whole scene.
    player->setFullScreenEnabled(true);
    play(player, 1);
    expectPixels({{"over the layer above", 80, 80, kRed}, {"corner", 3, 3, kRed}}, "full screen");

    // Hidden: nothing.
    player->setFullScreenEnabled(false);
    player->setVisible(false);
    play(player, 1);
    expectPixels({{"where the player was", 60, 58, kClear}, {"the layer below", 50, 58, kBlue}}, "hidden");
}

TEST_F(VideoPlayerTest, PicturesComeAtTheSizeTheyAreDrawnAtAndAHiddenPlayerUploadsNone)
{
    // A red clip of 128 x 64 in two players of 40 x 20, one of them hidden
    // from the start.
    ColourClip large;
    large.width = 128;
    large.height = 64;
    large.colours = {kRed, kRed, kRed, kRed};
    ASSERT_TRUE(writeColourClip(folder.file("large.mp4"), large));
    VideoPlayer* shown = addPlayer();
    shown->setFileName(folder.file("large.mp4"));
    VideoPlayer* hidden = VideoPlayer::create();
    hidden->setContentSize(Size(40, 20));
    hidden->setPosition(Vec2(64, 100));
    hidden->setFileName(folder.file("large.mp4"));
    hidden->setVisible(false);
    scene->addChild(hidden);
    shown->play();
    hidden->play();
    play(shown, 3);
    play(hidden, 3);
    const host::video::MoviePicture& shownPicture = movie(shown)->view().picture();
    const host::video::MoviePicture& hiddenPicture = movie(hidden)->view().picture();
    ASSERT_TRUE(shownPicture.hasPicture());
    EXPECT_EQ(shownPicture.width(), 40);
    EXPECT_EQ(shownPicture.height(), 20);
    EXPECT_GT(shownPicture.textureWidth(), 0);
    expectPixels({{"the player", 50, 58, kRed}}, "shown");
    // The hidden one has its pictures, at its size, and none in its texture.
    ASSERT_TRUE(hiddenPicture.hasPicture());
    EXPECT_EQ(hiddenPicture.width(), 40);
    EXPECT_EQ(hiddenPicture.textureWidth(), 0);
    // Shown, it puts the next into its texture as it draws it.
    hidden->setVisible(true);
    play(hidden, 2);
    EXPECT_GT(hiddenPicture.textureWidth(), 0);
    expectPixels({{"the player once shown", 50, 94, kRed}}, "shown later");
}

TEST_F(VideoPlayerTest, MoviesLieOneOverAnotherInTheOrderTheirViewsWereAdded)
{
    // A red movie, then a blue one overlapping its right half, whatever the
    // scene's orders say.
    VideoPlayer* first = addPlayer();
    first->setFileName(clip("red.mp4", {kRed, kRed, kRed, kRed}));
    first->setLocalZOrder(5);
    VideoPlayer* second = VideoPlayer::create();
    second->setContentSize(Size(40, 20));
    second->setPosition(Vec2(84, 64));
    second->setFileName(clip("blue.mp4", {kBlue, kBlue, kBlue, kBlue}));
    scene->addChild(second, -5);
    first->play();
    second->play();
    play(first, 2);
    play(second, 1);
    expectPixels({{"the first alone", 50, 64, kRed}, {"the second over the first", 75, 64, kBlue}}, "added in order");

    // A new source puts the first movie's new view on top.
    first->setFileName(clip("white.mp4", {kWhite, kWhite, kWhite, kWhite}));
    first->play();
    play(first, 2);
    expectPixels({{"the first over the second", 75, 64, kWhite}, {"the second alone", 95, 64, kBlue}},
                 "the first loaded again");
}

TEST_F(VideoPlayerTest, APlayerRemovedWhenItCompletesReportsNothingMoreUntilPlayedAgain)
{
    VideoPlayer* player = addPlayer();
    player->retain();
    player->addEventListener([this](Ref* sender, VideoPlayer::EventType event) {
        events.push_back(static_cast<int>(event));
        if (event == VideoPlayer::EventType::COMPLETED) {
            static_cast<Node*>(sender)->removeFromParent(); // pauses it on the way out
        }
    });
    player->play();
    play(player, 70);
    EXPECT_EQ(events, (std::vector<int>{0, 3}));
    EXPECT_EQ(movie(player)->playbackState(), PlaybackState::Stopped);

    scene->addChild(player); // resumes only a paused movie: nothing
    play(player, 2);
    EXPECT_EQ(events, (std::vector<int>{0, 3}));
    player->play();
    EXPECT_EQ(events, (std::vector<int>{0, 3, 0}));
    player->release();
}

TEST_F(VideoPlayerTest, PauseAndSeekHoldThePicture)
{
    VideoPlayer* player = addPlayer();
    player->play();
    play(player, 20); // 19/60 s: green
    EXPECT_TRUE(pixelIs(64, 64, kGreen, 12));
    player->pause();
    play(player, 40);
    EXPECT_TRUE(pixelIs(64, 64, kGreen, 12)) << "held while paused";

    player->seekTo(0.8f);
    play(player, 30);
    EXPECT_TRUE(pixelIs(64, 64, kWhite, 12)) << "the picture at the place sought, held";
    player->seekTo(0.6f);
    play(player, 5);
    EXPECT_TRUE(pixelIs(64, 64, kBlue, 12));

    player->resume();
    play(player, 10); // 0.6 + 9/60
    EXPECT_TRUE(pixelIs(64, 64, kWhite, 12));
    EXPECT_EQ(events, (std::vector<int>{0, 1, 0}));

    // Stopped: no picture.
    player->stop();
    play(player, 2);
    EXPECT_TRUE(pixelIs(64, 64, kClear));
}

TEST_F(VideoPlayerTest, ADamagedClipEndsAtOnceWithOneLogLine)
{
    ASSERT_TRUE(folder.write("damaged.mp4", std::string(4096, '\x42')));
    VideoPlayer* player = VideoPlayer::create();
    player->setContentSize(Size(40, 20));
    player->setPosition(Vec2(64, 64));
    player->setFileName(folder.file("damaged.mp4"));
    player->addEventListener([this](Ref*, VideoPlayer::EventType event) { events.push_back(static_cast<int>(event)); });
    scene->addChild(player);

    testing::internal::CaptureStdout();
    player->play();
    play(player, 3);
    player->play(); // once more: the same end, no second line
    play(player, 3);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(events, (std::vector<int>{0, 3, 0, 3}));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(log, "MoviePlayer: cannot play " + folder.file("damaged.mp4") + ": not a movie (Invalid data found when "
                   "processing input)\n");
    EXPECT_TRUE(pixelIs(64, 64, kClear));
}

} // namespace
} // namespace e2d::test
