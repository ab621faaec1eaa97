// VideoPlayer over the stand-in movie player: the four events in the order
// the movie's notices give them, the movie view following the widget on the
// screen, pausing and resuming through the scene, and cloning.

#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/widgets/VideoPlayer.h"
#include "engine/widgets/linux/UIVideoViewWrapperLinux.h"
#include "host/video/MoviePlayer.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

using experimental::ui::UIVideoViewWrapperLinux;
using experimental::ui::VideoPlayer;
using host::video::MoviePlayer;
using host::video::PlaybackState;

class VideoPlayerTest : public WidgetStage {
protected:
    // A 40 x 20 player centred on the stage, playing a one-second movie from
    // a file in the test's folder, recording its events.
    VideoPlayer* addPlayer()
    {
        VideoPlayer* player = VideoPlayer::create();
        EXPECT_NE(player, nullptr);
        player->setContentSize(Size(40, 20));
        player->setPosition(Vec2(64, 64));
        EXPECT_TRUE(folder.write("intro.mp4", "not decoded"));
        player->setFileName(folder.file("intro.mp4"));
        movie(player)->setDuration(1.0);
        player->addEventListener([this](Ref*, VideoPlayer::EventType event) {
            events.push_back(static_cast<int>(event));
        });
        scene->addChild(player);
        return player;
    }
    static MoviePlayer* movie(VideoPlayer* player) { return player->getVideoView()->getMoviePlayer(); }
    static Rect frameOf(VideoPlayer* player)
    {
        const UIVideoViewWrapperLinux* view = player->getVideoView();
        return Rect(view->getLeft(), view->getTop(), view->getWidth(), view->getHeight());
    }

    std::vector<int> events;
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
    for (int i = 0; i < 70; ++i) {
        tick();
    }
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
    player->setFileName(folder.file("intro.mp4"));
    EXPECT_EQ(movie(player)->scalingMode(), host::video::ScalingMode::AspectFit);
    movie(player)->setDuration(1.0);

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
    EXPECT_EQ(copy->getFileName(), folder.file("intro.mp4"));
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
        tick();
    }
    // The player went with the scene's reference; its movie went with it.
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(view->getPlatformView()->getSubviews().empty());
}

} // namespace
} // namespace e2d::test
