// The sample game's night sky (samples/Scripts/NightSky.lua with the scenes
// converted at build time from samples/Scenes/*.xml) run through the real
// host on the headless surface: the images the scene names are listed and
// loaded ahead, the moon rises and fades in, then glows in a loop, and the
// nested stars twinkle.
#include "tests/game/ScreenHostFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

constexpr int kSize = 160;

class NightSkyTest : public ScreenHostTest {
protected:
    NightSkyTest() : ScreenHostTest(kSize, kSize) {}

    void SetUp() override
    {
        ScreenHostTest::SetUp();
        // The scene files are built from their documents with the game.
        ASSERT_TRUE(copySamples({"Scripts/NightSky.lua", "Scenes/Moon.csb", "Scenes/Twinkles.csb",
                                 "Images/moon.png", "Images/star.png"}));
        launch(std::string(kStageScript) + kListHelpers + R"(
          local NightSky = require 'NightSky'
          sky = NightSky.new{ x = 100, y = 80 }
          P.geNode_addChild(stage, sky.node)
          moon = P.geNode_getChildByName(sky.node, 'moon')
          resources = P.getCSNodeFileResource('Scenes/Moon.csb')
        )");
        tick();
    }

    // Whether the pixel is the moon's pale face (not the yellow stars).
    bool moonAt(int x, int y) const
    {
        const Rgba c = lastFrame().at(x, y);
        return c.r > 190 && c.g > 185 && c.b > 150;
    }
};

TEST_F(NightSkyTest, TheMoonRisesThenGlowsAmongTwinklingStars)
{
    ASSERT_EQ(eval("#handled .. ',' .. #reported"), "0,0");
    EXPECT_EQ(eval("list(resources.images['Images/moon.png'], resources.images['Images/star.png'], "
                   "next(resources.plists))"),
              "1,1,nil");
    EXPECT_EQ(eval("P.geTextureCache_getCachedTextureInfo(P.geTextureCache_getInstance()):find('moon.png') ~= nil"),
              "true")
        << "loaded ahead";

    // Rising: below its place and still faint.
    EXPECT_EQ(eval("list(sky.risen, P.geNode_getPositionY(moon) < -80, P.geNode_getOpacity(moon) < 20)"),
              "false,true,true");
    EXPECT_FALSE(moonAt(100, 80));
    tick(61);
    EXPECT_EQ(eval("list(sky.risen, rounded(P.geNode_getPosition(moon)), P.geNode_getOpacity(moon))"),
              "true,0,0,255");
    EXPECT_TRUE(moonAt(100, 80));
    EXPECT_EQ(eval("P.geActionTimeline_isPlaying(sky.timeline)"), "true") << "glowing";
    tick(45);
    EXPECT_EQ(eval("P.geNode_getScaleX(moon) > 1.05"), "true") << "swollen half-way through the glow";
    tick(45);
    EXPECT_EQ(eval("list(rounded(P.geNode_getScaleX(moon)), P.geActionTimeline_isPlaying(sky.timeline))"),
              "1,true");

    // The nested stars take turns to dim.
    EXPECT_EQ(eval("P.geActionTimeline_isPlaying(sky.twinkling)"), "true");
    std::string seen;
    for (int i = 0; i < 3; ++i) {
        tick(30);
        seen += eval("list(P.geNode_getOpacity(P.geNode_getChildByName(P.geNode_getChildByName(sky.node, "
                     "'twinkles'), 'first')) < 255)");
    }
    EXPECT_NE(seen.find("true"), std::string::npos) << seen;
    EXPECT_NE(seen.find("false"), std::string::npos) << seen;
}

} // namespace
} // namespace e2d::test
