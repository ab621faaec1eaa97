// The sample game's lettering and sounds (samples/Scripts/Hud.lua and
// SoundBoard.lua with their fonts and sounds) run through the real host on
// the headless surface, playing into OpenAL Soft's null output: the title
// and the count are drawn, a throw counts, the music loops, taps and drops
// are heard, and the background pauses it all.
#include "tests/game/ScreenHostFixture.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/audio/SimpleAudioEngineImpl.h"
#include "host/audio/AudioSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace e2d::test {
namespace {

using experimental::AudioEngine;
using sound::SimpleAudioEngine;

constexpr int kWidth = 640;
constexpr int kHeight = 96;

const bool s_nullOutput = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

const Rgba kTitle{255, 236, 150, 255};
const Rgba kCount{150, 230, 255, 255};

class SampleHudTest : public ScreenHostTest {
protected:
    SampleHudTest() : ScreenHostTest(kWidth, kHeight) {}

    void SetUp() override
    {
        ASSERT_TRUE(s_nullOutput);
        ScreenHostTest::SetUp();
        host::AudioSession::sharedInstance().reset();
        for (const char* file : {"Scripts/Hud.lua", "Scripts/SoundBoard.lua", "Fonts/blocks.fnt", "Fonts/blocks.png",
                                 "Fonts/digits.png", "Sounds/music.wav", "Sounds/tap.wav", "Sounds/drop.wav"}) {
            const std::string bytes = readFile(std::string(E2D_SOURCE_DIR) + "/samples/" + file);
            ASSERT_FALSE(bytes.empty()) << file;
            ASSERT_TRUE(dir.write(std::string("bundle/") + file, bytes)) << file;
        }
        launch(std::string(kStageScript) + R"(
          local Hud = require 'Hud'
          local SoundBoard = require 'SoundBoard'
          hud = Hud.new{ width = 640, height = 96 }
          P.geNode_addChild(stage, hud.node)
          sounds = SoundBoard.new()
        )");
        tick();
    }

    void TearDown() override
    {
        AudioEngine::end();
        sound::SimpleAudioEngineImpl::end();
        ScreenHostTest::TearDown();
        host::AudioSession::sharedInstance().reset();
    }

    // Pixels of the last frame of exactly `colour` in the box (origin bottom left).
    int pixelsOf(Rgba colour, int x0, int y0, int x1, int y1) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Rgba c = lastFrame().at(x, y);
                count += c.r == colour.r && c.g == colour.g && c.b == colour.b;
            }
        }
        return count;
    }
};

TEST_F(SampleHudTest, TheTitleAndTheCountShowAndAThrowCounts)
{
    EXPECT_EQ(eval("#handled .. ',' .. #reported"), "0,0");
    // The title at the top left, the count at the top right, nothing of
    // either below the top rows.
    EXPECT_GT(pixelsOf(kTitle, 0, 48, 320, 96), 169 * 4);
    EXPECT_GT(pixelsOf(kCount, 320, 48, 640, 96), 100);
    EXPECT_EQ(pixelsOf(kTitle, 0, 0, 640, 48) + pixelsOf(kCount, 0, 0, 640, 48), 0);
    EXPECT_EQ(eval("P.geLabelAtlas_getString(hud.count) .. ' ' .. hud.thrown"), "0 0");

    const int oneDigit = pixelsOf(kCount, 320, 48, 640, 96);
    ASSERT_EQ(run("for i = 1, 12 do hud:addThrow() end"), "");
    EXPECT_EQ(eval("P.geLabelAtlas_getString(hud.count) .. ' ' .. hud.thrown"), "12 12");
    tick();
    EXPECT_GT(pixelsOf(kCount, 320, 48, 640, 96), oneDigit) << "two digits now";
    // The caption moved left of the wider count: they do not overlap.
    EXPECT_EQ(eval("P.geNode_getPositionX(hud.caption) < P.geNode_getPositionX(hud.count) - "
                   "P.geNode_getContentSize(hud.count) * 2"),
              "true");
    EXPECT_EQ(eval("#handled .. ',' .. #reported"), "0,0");
}

TEST_F(SampleHudTest, TheMusicLoopsAndTapsAndDropsAreHeardUntilTheBackground)
{
    SimpleAudioEngine* engine = SimpleAudioEngine::getInstance();
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    EXPECT_FLOAT_EQ(engine->getBackgroundMusicVolume(), 0.5f);

    ASSERT_EQ(run("sounds:tap(); sounds:drop()"), "");
    EXPECT_EQ(AudioEngine::getAudioIDs("Sounds/tap.wav").size(), 1u);
    EXPECT_EQ(AudioEngine::getAudioIDs("Sounds/drop.wav").size(), 1u);

    ASSERT_EQ(run("sounds:pause()"), "");
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    ASSERT_EQ(run("sounds:resume()"), "");
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    EXPECT_EQ(eval("#handled .. ',' .. #reported"), "0,0");
}

} // namespace
} // namespace e2d::test
