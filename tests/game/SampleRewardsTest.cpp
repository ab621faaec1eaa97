// The sample game's rewarded video (samples/Scripts/Rewards.lua) through the
// real host and the SDK: the level reported at start, a video asked for
// (loaded first, then shown), and its reward coming back to the game.

#include "tests/game/SdkScriptFixture.h"

namespace e2d::test {
namespace {

class SampleRewardsTest : public SdkScriptTest {};

TEST_F(SampleRewardsTest, AVideoAskedForComesBackAsTheGamesReward)
{
    ASSERT_TRUE(copySamples({"Scripts/Rewards.lua"}));
    launchWithSdk(R"(
      local Rewards = require 'Rewards'
      given = 0
      rewards = Rewards.new{ level = 'garden', onReward = function() given = given + 1 end }
      function onJniCall(id, ...) rewards:onJniCall(id, ...) end
    )");
    auto levels = host::analytics::AnalyticsClient::shared().log().valuesOf("levelBegin");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0][0].asString(), "garden");

    // The launcher's request has loaded a video: the ask shows it.
    frames(2);
    ASSERT_EQ(run("rewards:ask()"), "");
    ASSERT_NE(video(), nullptr);
    EXPECT_EQ(video()->record.shows, 1);
    videoEvent(kVideoShown);
    videoEvent(kVideoRewarded);
    EXPECT_EQ(eval("rewards.shown .. ' ' .. rewards.rewarded .. ' ' .. given"), "1 1 1");
    auto labels = host::analytics::AnalyticsClient::shared().log().valuesOf("eventWithLabel");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0][0].asString(), "reward");
    // The video's end brings the next one in.
    videoEvent(kVideoClosed);
    ASSERT_EQ(run("rewards:ask()"), "");
    videoEvent(kVideoRewarded);
    EXPECT_EQ(eval("given"), "2");
}

} // namespace
} // namespace e2d::test
