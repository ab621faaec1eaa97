// The sample game's overlay, the music toggle (samples/Scripts/MusicToggle.lua,
// a check box of the ui module), in the whole sample game (samples/Main.lua
// with everything it loads) run through the real host, playing into OpenAL
// Soft's null output. On the headless surface, touches sent through the
// platform view turn the music off and on and stay the toggle's, while
// touches elsewhere still throw stars; the background keeps a toggled-off
// music off. In an SDL window (SDL's off-screen driver, and an X window
// inside xvfb-run when it is installed), clicks of the mouse do the same.
#include "tests/game/ScreenHostFixture.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/audio/SimpleAudioEngineImpl.h"
#include "engine/platform/linux/E2DSDLView.h"
#include "host/audio/AudioSession.h"
#include "tests/support/SdlInput.h"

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
// A point of the sky on the left, clear of the title and of the opening clip.
constexpr float kSkyX = 200;
constexpr float kSkyY = 480;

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
    tap(kSkyX, kSkyY);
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

// Set for the run inside xvfb-run: the SDL video driver to use.
constexpr const char* kDriverVariable = "E2D_TEST_SDL_DRIVER";

// The same game in an SDL window of the game's size.
class SampleOverlayWindowTest : public SampleOverlayTest {
protected:
    void SetUp() override
    {
        const char* driver = std::getenv(kDriverVariable);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver ? driver : "offscreen");
        SampleOverlayTest::SetUp();
    }
    void TearDown() override
    {
        SampleOverlayTest::TearDown();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    GLViewImpl* createView(int width, int height) override
    {
        _window = E2DSDLView::create("overlay", Rect(0, 0, static_cast<float>(width), static_cast<float>(height)),
                                     kEAGLColorFormatRGBA8, kGLDepth24Stencil8OES);
        if (!_window) {
            return nullptr;
        }
        keepLoadedLibraries();
        return GLViewImpl::createWithEAGLView(_window);
    }

    // A click of the left button at (x, y) in GL points; the next frame
    // polls it.
    void click(float x, float y)
    {
        const int windowX = static_cast<int>(x);
        const int windowY = kHeight - static_cast<int>(y);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            ASSERT_TRUE(pushSdlEvent(sdlMouseEvent(type, _window->getWindowID(), windowX, windowY)));
        }
        tick();
    }

private:
    E2DSDLView* _window = nullptr;
};

TEST_F(SampleOverlayWindowTest, ClicksOfTheMouseOnTheToggleTurnTheMusicOffAndOn)
{
    SimpleAudioEngine* music = SimpleAudioEngine::getInstance();
    ASSERT_TRUE(music->isBackgroundMusicPlaying());
    click(kToggleX, kToggleY);
    EXPECT_FALSE(music->isBackgroundMusicPlaying());
    EXPECT_TRUE(pixelIs(kNoteX, kNoteY, kOff, 3));
    EXPECT_EQ(chimes(), 0u);
    click(kSkyX, kSkyY);
    EXPECT_EQ(chimes(), 1u);
    click(kToggleX, kToggleY);
    EXPECT_TRUE(music->isBackgroundMusicPlaying());
    EXPECT_TRUE(pixelIs(kNoteX, kNoteY, kOn, 3));
    EXPECT_EQ(eval("#handled .. ',' .. #reported"), "0,0");
}

// The same in a real X window, under xvfb-run.
TEST(SampleOverlayXvfbTest, ClicksReachTheToggleInAnXWindow)
{
    if (std::getenv(kDriverVariable)) {
        GTEST_SKIP() << "already inside xvfb-run";
    }
    if (!xvfbRunAvailable()) {
        GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps installs it)";
    }
    const ChildRun run =
        runSelfUnderXvfb(kDriverVariable, "x11", "SampleOverlayWindowTest.ClicksOfTheMouseOnTheToggleTurnTheMusicOffAndOn");
    EXPECT_TRUE(run.ran && run.exitStatus == 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

} // namespace
} // namespace e2d::test
