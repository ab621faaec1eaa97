// The geMotionStreak module through the real host on the headless surface:
// a streak follows its head across frames and fades away, its updates can be
// stopped and stepped by hand, colours keep their low 8 bits, and wrong
// arguments raise or are reported.
#include "tests/game/ScreenHostFixture.h"

#include "engine/scene/MotionStreak.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {


const char* const kStreakScript = R"(
function colorOf(node)
  return table.concat({P.geNode_getColor(node)}, ',')
end
)";

class MotionStreakBindingsTest : public ScreenHostTest {
protected:
    void SetUp() override
    {
        ScreenHostTest::SetUp();
        writeImage("bundle/white.png", 4, 4);
        launch(std::string(kStageScript) + kStreakScript);
        tick(); // the stage starts running
    }

    MotionStreak* streak() { return global<MotionStreak>("s"); }

    // Red with no green or blue: the streak's colour, at some opacity.
    ::testing::AssertionResult isRed(int x, int y)
    {
        const Rgba c = lastFrame().at(x, y);
        if (c.r > 60 && c.g < 8 && c.b < 8) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << c;
    }
};

TEST_F(MotionStreakBindingsTest, StreakFollowsItsHeadFadesAndStepsByHand)
{
    // One second of fade, a point every pixel, 8 points wide, red.
    ASSERT_EQ(run("s = P.geMotionStreak_create(1, 1, 8, 255, 0, 0, 'white.png'); P.geNode_addChild(stage, s)"), "");
    EXPECT_EQ(eval("P.getObjectTypeID(s) .. ' ' .. P.geMotionStreak_getClassID() .. ' ' .. "
                   "P.geMotionStreak_getClassName()"),
              "N3e2d12MotionStreakE N3e2d12MotionStreakE N3e2d12MotionStreakE");
    EXPECT_EQ(eval("colorOf(s)"), "255,0,0");

    // The head moves from (8, 32) to (56, 32): the ribbon lies between.
    ASSERT_EQ(run("P.geNode_setPosition(s, 8, 32)"), "");
    tick();
    ASSERT_EQ(run("P.geNode_setPosition(s, 56, 32)"), "");
    tick();
    EXPECT_EQ(streak()->getPointCount(), 2u);
    EXPECT_EQ(eval("table.concat({P.geNode_getPosition(s)}, ',')"), "56,32");
    EXPECT_TRUE(isRed(32, 32));
    EXPECT_TRUE(isRed(32, 35));
    EXPECT_TRUE(pixelIs(32, 40, kBackground));
    EXPECT_TRUE(pixelIs(60, 32, kBackground));

    // Without its update the streak neither ages nor grows ...
    ASSERT_EQ(run("P.geMotionStreak_unscheduleUpdate(s); P.geNode_setPosition(s, 56, 8)"), "");
    tick(5);
    EXPECT_EQ(streak()->getPointCount(), 2u);
    const float state = streak()->getPointStates()[1];
    // ... until a script steps it.
    ASSERT_EQ(run("P.geMotionStreak_update(s, 0.25)"), "");
    EXPECT_EQ(streak()->getPointCount(), 3u);
    EXPECT_FLOAT_EQ(streak()->getPointStates()[1], state - 0.25f);
    tick();
    EXPECT_TRUE(isRed(56, 20));

    // Updating itself again, the resting head adds nothing and every point
    // fades out within the second; only the head is recorded afresh.
    ASSERT_EQ(run("P.geMotionStreak_scheduleUpdate(s)"), "");
    tick(61);
    EXPECT_EQ(streak()->getPointCount(), 1u);
    EXPECT_TRUE(pixelIs(32, 32, kBackground));
    EXPECT_TRUE(pixelIs(56, 20, kBackground));
    EXPECT_EQ(eval("#handled .. ' ' .. #reported"), "0 0");
}

TEST_F(MotionStreakBindingsTest, ColoursKeepTheirLowBitsAndUnusableStreaksAreNil)
{
    struct Case {
        const char* name;
        const char* create;
        const char* outcome; // the colour, or "nil"
    };
    const Case cases[] = {
        {"plain", "P.geMotionStreak_create(0.5, -1, 10, 10, 20, 30, 'white.png')", "10,20,30"},
        {"256 is 0", "P.geMotionStreak_create(0.5, -1, 10, 256, 0, 0, 'white.png')", "0,0,0"},
        {"negative and fractional", "P.geMotionStreak_create(0.5, -1, 10, -1, 257.9, 511, 'white.png')",
         "255,1,255"},
        {"numbers as text", "P.geMotionStreak_create('0.5', '2', '10', '7', '8', '9', 'white.png')", "7,8,9"},
        {"missing texture", "P.geMotionStreak_create(0.5, -1, 10, 1, 2, 3, 'missing.png')", "1,2,3"},
        {"no fade", "P.geMotionStreak_create(0, -1, 10, 1, 2, 3, 'white.png')", "nil"},
        {"negative fade", "P.geMotionStreak_create(-1, -1, 10, 1, 2, 3, 'white.png')", "nil"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(std::string("s = ") + c.create), "") << c.name;
        EXPECT_EQ(eval("s and colorOf(s)"), c.outcome) << c.name;
    }

    // A streak without texture updates but draws nothing.
    ASSERT_EQ(run("s = P.geMotionStreak_create(1, 1, 8, 255, 0, 0, 'missing.png'); P.geNode_addChild(stage, s); "
                  "P.geNode_setPosition(s, 8, 32)"),
              "");
    tick();
    ASSERT_EQ(run("P.geNode_setPosition(s, 56, 32)"), "");
    tick();
    EXPECT_EQ(streak()->getPointCount(), 2u);
    EXPECT_TRUE(pixelIs(32, 32, kBackground));
    EXPECT_EQ(eval("#handled .. ' ' .. #reported"), "0 0");
}

TEST_F(MotionStreakBindingsTest, WrongArgumentsRaiseOrAreReportedAndTheHostGoesOn)
{
    ASSERT_EQ(run("s = P.geMotionStreak_create(1, 1, 8, 255, 0, 0, 'white.png'); n = P.geNode_create(); "
                  "P.geNode_addChild(stage, s)"),
              "");
    expectWrongCalls({
        {"P.geMotionStreak_create()", "error:bad argument #1"},
        {"P.geMotionStreak_create(1, 'wide', 8, 255, 0, 0, 'white.png')", "error:bad argument #2"},
        {"P.geMotionStreak_create(1, 1, 8, 255, nil, 0, 'white.png')", "error:bad argument #5"},
        {"P.geMotionStreak_create(1, 1, 8, 255, 0, 0)", "error:bad argument #7"},
        {"P.geMotionStreak_create(1, 1, 8, 255, 0, 0, {})", "error:bad argument #7"},
        {"P.geMotionStreak_scheduleUpdate()", "error:bad argument #1"},
        {"P.geMotionStreak_scheduleUpdate(pointer(nil))", "report:self"},
        {"P.geMotionStreak_unscheduleUpdate(n)", "report:self"},
        {"P.geMotionStreak_unscheduleUpdate('s')", "error:bad argument #1"},
        {"P.geMotionStreak_update(s)", "error:bad argument #2"},
        {"P.geMotionStreak_update(s, 'soon')", "error:bad argument #2"},
        {"P.geMotionStreak_update(n, 0.1)", "report:self"},
        {"P.geMotionStreak_update(pointer(nil), 0.1)", "report:self"},
    });
    EXPECT_EQ(eval("reported[1].file"), "Classes/Sprite");
    EXPECT_EQ(eval("#handled"), "0");
    // The plain node was not touched and the streak still runs.
    ASSERT_EQ(run("P.geNode_setPosition(s, 8, 32)"), "");
    tick();
    ASSERT_EQ(run("P.geNode_setPosition(s, 56, 32)"), "");
    tick();
    EXPECT_TRUE(isRed(32, 32));
}

} // namespace
} // namespace e2d::test
