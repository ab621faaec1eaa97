// The sample game's overlay, the music toggle (samples/Scripts/MusicToggle.lua,
// a check box of the ui module), in the whole sample game (samples/Main.lua
// with everything it loads) run through the real host on the headless
// surface, playing into OpenAL Soft's null output: touches sent through the
// GL view, as the window sends the mouse's, turn the music off and on and
// stay the toggle's, while touches elsewhere still throw stars; the
// background keeps a toggled-off music off.
#include "tests/game/ScreenHostFixture.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/audio/SimpleAudioEngineImpl.h"
#include "host/audio/AudioSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace e2d::test {
namespace {

using experimental::AudioEngine;
using sound::SimpleAudioEngine;

constexpr int kWidth = 960;
constexpr int kHeight = 640;
// The toggle's centre, and a point of the note's head.
constexpr float kToggleX = kWidth - 52;
constexpr float kToggleY = kHeight - 68;
constexpr int kNoteX = kWidth - 57;
constexpr int kNoteY = kHeight - 76;

const bool s_nullOutput = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

// The note: amber while the music plays, grey while it is off.
const Rgba kOn{255, 200, 80, 255};
const Rgba kOff{90, 88, 110, 255};

class SampleOverlayTest : public ScreenHostTest {
protected:
    SampleOverlayTest() : ScreenHostTest(kWidth, kHeight) {}

    void SetUp() override
    {
        ASSERT_TRUE(s_nullOutput);
        ScreenHostTest::SetUp();
        host::AudioSession::sharedInstance().reset();
        std::error_code error;
        std::filesystem::copy(std::string(E2D_SOURCE_DIR) + "/samples", dir.file("bundle"),
                              std::filesystem::copy_options::recursive, error);
        ASSERT_FALSE(error) << error.message();
        launch(readFile(dir.file("bundle/Main.lua")));
        // The game's own handlers print; these collect what reaches them from now on.
        ASSERT_EQ(run(kPrelude), "");
        tick(2);
        ASSERT_FALSE(log.contains("lua error"));
    }

    void TearDown() override
    {
        AudioEngine::end();
        sound::SimpleAudioEngineImpl::end();
        ScreenHostTest::TearDown();
        host::AudioSession::sharedInstance().reset();
    }

    static size_t chimes() { return AudioEngine::getAudioIDs("Sounds/tap.wav").size(); }
};

TEST_F(SampleOverlayTest, TapsOnTheToggleTurnTheMusicOffAndOnAndGoNoFurther)
{
    SimpleAudioEngine* music = SimpleAudioEngine::getInstance();
    ASSERT_TRUE(music->isBackgroundMusicPlaying());
    EXPECT_TRUE(pixelIs(kNoteX, kNoteY, kOn, 3));

    tap(kToggleX, kToggleY);
    tick();
    EXPECT_FALSE(music->isBackgroundMusicPlaying());
    EXPECT_TRUE(pixelIs(kNoteX, kNoteY, kOff, 3));
    EXPECT_EQ(chimes(), 0u) << "the tap threw a star too";

    // Elsewhere a tap still throws a star, with its chime; the music stays off.
    tap(200, 300);
    tick();
    EXPECT_EQ(chimes(), 1u);
    EXPECT_FALSE(music->isBackgroundMusicPlaying());

    // The background and the foreground leave it off.
    app->applicationDidEnterBackground();
    app->applicationWillEnterForeground();
    EXPECT_FALSE(music->isBackgroundMusicPlaying());

    tap(kToggleX, kToggleY);
    tick();
    EXPECT_TRUE(music->isBackgroundMusicPlaying());
    EXPECT_TRUE(pixelIs(kNoteX, kNoteY, kOn, 3));
    EXPECT_EQ(chimes(), 1u);

    // A press that slides off the toggle before it lifts changes nothing.
    touchBegin(kToggleX, kToggleY);
    touchMove(kToggleX - 100, kToggleY - 100);
    touchEnd(kToggleX - 100, kToggleY - 100);
    tick();
    EXPECT_TRUE(music->isBackgroundMusicPlaying());
    EXPECT_EQ(eval("#handled .. ',' .. #reported"), "0,0");
}

} // namespace
} // namespace e2d::test
