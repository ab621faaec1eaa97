// The sample game's star garden (samples/Scripts/StarGarden.lua with its
// images and particle file) run through the real host on the headless
// surface: the stars move under their actions, the ring fills, and a burst
// adds a thrown star and sparks that are gone a moment later.
#include "tests/game/ScreenHostFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 160;

class StarGardenTest : public ScreenHostTest {
protected:
    StarGardenTest() : ScreenHostTest(kWidth, kHeight) {}

    void SetUp() override
    {
        ScreenHostTest::SetUp();
        ASSERT_TRUE(copySamples({"Scripts/StarGarden.lua", "Images/star.png", "Particles/sparks.plist",
                                 "Particles/spark.png"}));
        launch(R"(
          P = lib2d
          local StarGarden = require 'StarGarden'
          scene = P.geScene_create()
          garden = StarGarden.new{ width = 240, height = 160, burstEvery = 0 }
          P.geNode_addChild(scene, garden.node)
          P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
          g_application = { update = function(self, dt) garden:update(dt) end }
          function count() return P.geNode_getChildrenCount(garden.node) end
        )");
        tick();
    }
};

TEST_F(StarGardenTest, StarsMoveTheRingFillsAndBurstsComeAndGo)
{
    ASSERT_EQ(eval("#handled .. ',' .. #reported"), "0,0");
    const std::string children = eval("count()");
    ASSERT_EQ(run("x0 = P.geNode_getPositionX(garden.looper); r0 = P.geNode_getRotation(garden.pulser)"), "");
    tick(30);
    EXPECT_EQ(eval("P.geNode_getPositionX(garden.looper) ~= x0"), "true");
    EXPECT_EQ(eval("P.geNode_getRotation(garden.pulser) > r0"), "true");
    // Half a second of the ring's three: a sixth, give or take a frame.
    EXPECT_EQ(eval("math.abs(P.geProgressTimer_getPercent(garden.ring) - 100 / 6) < 1"), "true");
    // The streak follows the looper.
    EXPECT_EQ(eval("P.geNode_getPositionX(garden.streak) == P.geNode_getPositionX(garden.looper)"), "true");

    // The sky's colour at the bottom left; a star's yellow at the pulser's
    // centre.
    EXPECT_TRUE(pixelIs(2, 2, Rgba{70, 60, 120, 255}, 3));
    const Rgba centre = lastFrame().at(kWidth / 2, kHeight / 2);
    EXPECT_GT(centre.r, 150);
    EXPECT_GT(centre.g, 100);
    EXPECT_LT(centre.b, 100);

    ASSERT_EQ(run("garden:burst(60, 40)"), "");
    EXPECT_EQ(eval("count()"), std::to_string(std::stoi(children) + 2));
    tick(12);
    // The sparks are out and moving: somewhere around the burst the frame is
    // brighter than the sky.
    bool spark = false;
    for (int y = 30; y < 90 && !spark; ++y) {
        for (int x = 30; x < 90 && !spark; ++x) {
            const Rgba p = lastFrame().at(x, y);
            spark = p.r > 150 && p.b < 200;
        }
    }
    EXPECT_TRUE(spark);
    tick(115); // two seconds and a little after the burst
    EXPECT_EQ(eval("count()"), children);
    EXPECT_EQ(eval("#handled .. ',' .. #reported"), "0,0");
}

TEST_F(StarGardenTest, BurstsOfTheirOwnComeAtTheirInterval)
{
    ASSERT_EQ(run("garden.options.burstEvery = 0.5; garden.untilBurst = 0.5"), "");
    const int children = std::stoi(eval("count()"));
    tick(29);
    EXPECT_EQ(eval("count()"), std::to_string(children));
    tick(2);
    EXPECT_EQ(eval("count()"), std::to_string(children + 2)); // a star and its sparks
    tick(30);
    EXPECT_EQ(eval("count()"), std::to_string(children + 4));
}

} // namespace
} // namespace e2d::test
