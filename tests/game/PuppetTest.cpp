// The sample game's puppet (samples/Scripts/Puppet.lua with the skeleton
// files of samples/Skeletons) run through the real host on the headless
// surface: it is drawn, walks, turns at its ends, stops to wave every few
// steps and walks on, and lets go of its data when the scripts go.
#include "tests/game/ScreenHostFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 160;

class PuppetTest : public ScreenHostTest {
protected:
    PuppetTest() : ScreenHostTest(kWidth, kHeight) {}

    void SetUp() override
    {
        ScreenHostTest::SetUp();
        ASSERT_TRUE(copySamples({"Scripts/Puppet.lua", "Skeletons/puppet.atlas", "Skeletons/puppet.json",
                                 "Skeletons/puppet.png"}));
        launch(R"(
          P = lib2d
          local Puppet = require 'Puppet'
          scene = P.geScene_create()
          puppet = Puppet.new{ left = 40, right = 200, y = 10, speed = 60, stepsPerWave = 2 }
          P.geNode_addChild(scene, puppet.node)
          P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
          g_application = { update = function(self, dt) puppet:update(dt) end }
        )");
        tick();
    }

    // Whether something other than the background is drawn in the column
    // band x0 ... x1 up to 150 points above the feet.
    bool drawnBetween(int x0, int x1) const
    {
        for (int y = 10; y < 150; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (lastFrame().at(x, y).a > 200) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(PuppetTest, WalksTurnsAndStopsToWaveEveryFewSteps)
{
    ASSERT_EQ(eval("#handled .. ',' .. #reported"), "0,0");
    ASSERT_EQ(eval("puppet.walking"), "true");
    EXPECT_TRUE(drawnBetween(30, 50));
    EXPECT_FALSE(drawnBetween(100, 240));

    tick(60); // a second of walking to the right
    EXPECT_EQ(eval("math.floor(puppet.x + 0.5)"), "100");
    EXPECT_TRUE(drawnBetween(90, 110));
    EXPECT_FALSE(drawnBetween(30, 60));

    tick(61); // two walk cycles: the wave takes over and the puppet stands
    EXPECT_EQ(eval("puppet.walking"), "false");
    const std::string standing = eval("puppet.x");
    tick(30);
    EXPECT_EQ(eval("puppet.x"), standing);
    tick(60); // the wave (1.2 s) is over and the walk is back
    EXPECT_EQ(eval("puppet.walking"), "true");
    EXPECT_NE(eval("puppet.x"), standing);

    // At the right end it turns round and faces the other way.
    ASSERT_EQ(run("puppet.x = 199"), "");
    tick(2);
    EXPECT_EQ(eval("puppet.direction .. ' ' .. tostring(P.geSkeletonNode_isFlippedX(puppet.node))"), "-1 true");
    EXPECT_EQ(eval("#handled .. ',' .. #reported"), "0,0");

    // Freed data stays with the node while it lives.
    ASSERT_EQ(run("puppet:destroy(); puppet:destroy()"), "");
    tick(10);
    EXPECT_TRUE(drawnBetween(150, 210));
}

} // namespace
} // namespace e2d::test
