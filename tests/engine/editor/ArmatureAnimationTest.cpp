// Armature playback and bone tweens: the play head in frames of a sixtieth,
// the movement's own defaults, blend-in, once and loop with their movement
// events, movement lists, speed scale (nested armatures too), frame events
// once per pass, gotoAndPause; key-frame interpolation, hidden displays,
// held key frames, the eased blend-in, custom curves, bounded walks; and
// what misuse leaves alone.

#include "engine/scene/TweenFunction.h"
#include "tests/engine/editor/ArmatureRuntimeFixture.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace editor::test {
namespace {

using e2d::test::LogCapture;

// Each test builds armature data with ArmatureBuilder, registers it and makes an Armature through
// make(). It then drives the armature with run() or the fixture's step() and reads the play head,
// the loop type and the bone's tween values. Heard attaches listeners that log movement events
// together with the step counter run() keeps, and frame events together with their origin frame,
// so a check can name the exact step an event fired at. kFrame is one frame of a sixtieth, the
// time every run() update takes. Tests that build several armatures give each one a distinct name.
constexpr float kFrame = 1.0f / 60.0f;

// What the listeners heard, with the step (counted by the test) they heard it at.
struct Heard {
    // movements and movementSteps are filled together: the n-th event was heard at
    // movementSteps[n].
    std::vector<std::pair<MovementEventType, std::string>> movements;
    std::vector<int> movementSteps;
    std::vector<std::string> frameEvents;
    // origins[n] is the frame index the n-th frame event came from; the callback's last int is
    // ignored.
    std::vector<int> origins;
    // Only run() raises stepNow, so events raised by step() or by a direct update carry the count
    // of the last run() step.
    int stepNow = 0;

    // Both callbacks capture this, so the Heard must outlive them, or they must be reset to
    // nullptr before it goes away, as the movement-list test does.
    void listen(ArmatureAnimation* animation)
    {
        animation->setMovementEventCallFunc([this](Armature*, MovementEventType type, const std::string& id) {
            movements.emplace_back(type, id);
            movementSteps.push_back(stepNow);
        });
        animation->setFrameEventCallFunc([this](Bone*, const std::string& name, int origin, int) {
            frameEvents.push_back(name);
            origins.push_back(origin);
        });
    }
};

class ArmatureAnimationTest : public ArmatureRuntimeTest {
protected:
    void SetUp() override
    {
        ArmatureRuntimeTest::SetUp();
        // Every bone make() adds shows this 4×4 opaque white frame, so it has to exist before any
        // armature is created.
        addFrame("dot.png", 4, 4, e2d::Color4B(255, 255, 255, 255));
    }

    // An armature of one bone "b" (showing dot.png) with the builder's
    // movements; registered as `name` and made.
    static Armature* make(ArmatureBuilder& data)
    {
        // The caller builds the movements first; make() then adds bone "b" with no parent at the
        // origin and registers everything once.
        data.bone("b", "", 0, 0, {"dot.png"});
        data.registerData();
        Armature* armature = Armature::create(data.armature->name);
        // EXPECT rather than ASSERT, because gtest's ASSERT needs a void function; a null armature
        // is reported here, and the caller then dereferences it.
        EXPECT_NE(armature, nullptr);
        return armature;
    }

    // Steps one frame at a time, counting the steps in `heard`.
    static void run(Armature* armature, Heard& heard, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            // stepNow rises before the update, so an event raised inside the n-th update is logged
            // with step n: a START at step 10 was fired by the 10th update.
            ++heard.stepNow;
            armature->update(kFrame);
        }
    }

    // Reads the tween's own values, which leave out the bone's rest transform; the interpolation
    // test shows the rest x appearing only in the node transform.
    static float x(Armature* armature) { return armature->getBone("b")->getTweenData()->x; }
};

TEST_F(ArmatureAnimationTest, ThePlayHeadAdvancesInFramesOfASixtiethAndSkipsStalledSteps)
{
    ArmatureBuilder data("clock");
    MovementData* loop = data.movement("loop", 20);
    ArmatureBuilder::ramp(loop, "b", 19);
    Armature* armature = make(data);
    ArmatureAnimation* animation = armature->getAnimation();
    EXPECT_TRUE(animation->isComplete()) << "stopped until played";
    EXPECT_TRUE(animation->isPause());

    animation->play("loop");
    EXPECT_TRUE(animation->isPlaying());
    // No blend-in: the first pose, applied at once, ends it.
    EXPECT_EQ(animation->getLoopType(), kLoopLooping);
    // One update of 1/30 s counts as two frames of a sixtieth, so the head moves from 0 to 2.
    step(armature, 1, 1.0f / 30);
    EXPECT_FLOAT_EQ(animation->getCurrentFrame(), 2);
    // A 1.5 s update is treated as a stall: the head stays at 2 instead of jumping 90 frames.
    step(armature, 1, 1.5f);
    EXPECT_FLOAT_EQ(animation->getCurrentFrame(), 2) << "a stalled frame does not advance";
    // Two of 20 frames is percent 0.1. Over the tween's 19 frames that is played time 1.9, whose
    // whole part gives index 1; the check below expects x to match 1.9.
    EXPECT_EQ(animation->getCurrentFrameIndex(), 1) << "0.1 of 19 frames";
    EXPECT_NEAR(x(armature), 1.9f, 1e-4);
}

TEST_F(ArmatureAnimationTest, PlayTakesTheMovementsOwnBlendInAndLoopUnlessTold)
{
    ArmatureBuilder data("defaults");
    MovementData* once = data.movement("once", 30, 10, false);
    ArmatureBuilder::key(once, "b", 0);
    MovementData* loop = data.movement("loop", 20, 4, true, 16);
    ArmatureBuilder::key(loop, "b", 0);
    Armature* armature = make(data);
    ArmatureAnimation* animation = armature->getAnimation();
    // A value of -1 for durationTo or loop asks play() for the movement's own value; the last
    // three columns are what play() must derive.
    struct Case {
        const char* name;
        int durationTo, loop;
        int loopType, nextFrameIndex, durationTween;
    };
    // Worked: "once" has durationTo 10 and loop false, so it blends once and frame 10 is the next
    // frame. Overriding to durationTo 0 and loop 1 drops the blend, so the next frame becomes its
    // whole duration, 30. durationTween is the movement's own value in every row.
    const Case cases[] = {
        {"once", -1, -1, kLoopBlendOnce, 10, 30},
        {"loop", -1, -1, kLoopBlendLooping, 4, 16},
        // Without a blend-in the first pose, applied at once, starts the loop.
        {"once", 0, 1, kLoopLooping, 30, 30},
        {"loop", 7, 0, kLoopBlendOnce, 7, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.durationTo) + " " + std::to_string(c.loop));
        animation->play(c.name, c.durationTo, c.loop);
        EXPECT_EQ(animation->getCurrentMovementID(), c.name);
        EXPECT_EQ(animation->getLoopType(), c.loopType);
        EXPECT_EQ(animation->getNextFrameIndex(), c.nextFrameIndex);
        EXPECT_EQ(animation->getDurationTween(), c.durationTween);
        // Each play replaces the tween list rather than adding to it, so the one bone keeps
        // exactly one tween across four plays.
        EXPECT_EQ(animation->getTweenList().size(), 1);
    }
}

TEST_F(ArmatureAnimationTest, OnceStartsWhenTheBlendEndsAndCompletesAPassLater)
{
    ArmatureBuilder data("once");
    MovementData* once = data.movement("once", 30, 10, false);
    ArmatureBuilder::ramp(once, "b", 29);
    Armature* armature = make(data);
    ArmatureAnimation* animation = armature->getAnimation();
    Heard heard;
    heard.listen(animation);

    animation->play("once");
    // 60 steps cover the 10-step blend and the 30-frame pass with room to spare, so a second
    // COMPLETE would show up here.
    run(armature, heard, 60);
    using Event = std::pair<MovementEventType, std::string>;
    EXPECT_EQ(heard.movements, (std::vector<Event>{{START, "once"}, {COMPLETE, "once"}}));
    // START fires when the 10-step blend-in ends, and COMPLETE fires 30 frames later, at step 40.
    EXPECT_EQ(heard.movementSteps, (std::vector<int>{10, 40}));
    EXPECT_TRUE(animation->isComplete());
    EXPECT_FALSE(animation->isPlaying());
    EXPECT_TRUE(animation->getTweenList().at(0)->isComplete());
    EXPECT_FLOAT_EQ(x(armature), 29) << "holds the last key frame";
}

TEST_F(ArmatureAnimationTest, ALoopStartsOnceThenCompletesEveryPass)
{
    ArmatureBuilder data("loop");
    MovementData* loop = data.movement("loop", 20, 4, true);
    ArmatureBuilder::ramp(loop, "b", 10);
    Armature* armature = make(data);
    Heard heard;
    heard.listen(armature->getAnimation());
    armature->getAnimation()->play("loop");
    // In 70 steps START fires at the end of the 4-step blend, then a LOOP_COMPLETE every 20
    // frames, at 24, 44 and 64; the next would come at 84.
    run(armature, heard, 70);
    EXPECT_EQ(heard.movementSteps, (std::vector<int>{4, 24, 44, 64}));
    ASSERT_EQ(heard.movements.size(), 4u);
    EXPECT_EQ(heard.movements[0].first, START);
    for (size_t i = 1; i < heard.movements.size(); ++i) {
        EXPECT_EQ(heard.movements[i].first, LOOP_COMPLETE);
    }
    // A looping movement never reports itself complete.
    EXPECT_FALSE(armature->getAnimation()->isComplete());
}

TEST_F(ArmatureAnimationTest, MovementListsPlayEachMovementOnceInTurn)
{
    ArmatureBuilder data("list");
    MovementData* a = data.movement("a", 10, 2, true);
    ArmatureBuilder::key(a, "b", 0, 1);
    MovementData* b = data.movement("b", 5, 0, true);
    ArmatureBuilder::key(b, "b", 0, 2);
    Armature* armature = make(data);
    ArmatureAnimation* animation = armature->getAnimation();

    // Plays a fresh list under new listeners and returns only the ids of COMPLETE events, in
    // order.
    auto completions = [&](const std::vector<std::string>& names, bool loop, int frames) {
        Heard heard;
        heard.listen(animation);
        animation->playWithNames(names, -1, loop);
        EXPECT_TRUE(animation->isPlayingMovementList());
        run(armature, heard, frames);
        // heard dies with this call while both callbacks hold its address, so they are cleared
        // before returning.
        animation->setMovementEventCallFunc(nullptr);
        animation->setFrameEventCallFunc(nullptr);
        std::vector<std::string> done;
        for (const auto& event : heard.movements) {
            if (event.first == COMPLETE) {
                done.push_back(event.second);
            }
        }
        return done;
    };
    // Not looping, a and b each complete once within 60 steps, even though both movements are
    // marked to loop.
    EXPECT_EQ(completions({"a", "b"}, false, 60), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(animation->getCurrentMovementID(), "b");
    EXPECT_TRUE(animation->isComplete()) << "nothing more is played";
    // a: 2 frames of blend and 10 of movement; b: 5.
    EXPECT_EQ(completions({"a", "b"}, true, 35), (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_FALSE(animation->isComplete());

    // Positions outside the names are left out of the list.
    LogCapture log;
    // Index 0 is "a" and index 1 is "b", in order of creation; 9 and -1 are logged and dropped, so
    // the list starts with "b".
    animation->playWithIndexes({1, 9, -1, 0}, 0, false);
    EXPECT_TRUE(log.contains("no movement at index 9"));
    EXPECT_TRUE(log.contains("no movement at index -1"));
    EXPECT_EQ(animation->getCurrentMovementID(), "b");
    EXPECT_TRUE(animation->isPlayingMovementList());
}

TEST_F(ArmatureAnimationTest, SpeedScaleReachesEveryTweenAndNestedArmaturesWhichKeyFramesStart)
{
    ArmatureBuilder inner("inner");
    inner.bone("i", "", 0, 0, {"dot.png"});
    MovementData* idle = inner.movement("idle", 10);
    ArmatureBuilder::key(idle, "i", 0);
    MovementData* spin = inner.movement("spin", 10);
    ArmatureBuilder::key(spin, "i", 0);
    inner.registerData();

    ArmatureBuilder outer("outer");
    BoneData* holder = outer.bone("holder");
    // A display whose displayName is the registered "inner" armature makes the holder bone carry a
    // child armature.
    auto* nested = ArmatureDisplayData::create();
    nested->displayName = "inner";
    holder->addDisplayData(nested);
    outer.bone("plain", "", 0, 0, {"dot.png"});
    MovementData* m = outer.movement("m", 20);
    // The key frame names "spin" rather than the inner armature's first movement, "idle", so the
    // child's current movement shows that the key frame started it.
    ArmatureBuilder::key(m, "holder", 0)->movementName = "spin";
    ArmatureBuilder::key(m, "plain", 0);
    outer.registerData();

    Armature* armature = Armature::create("outer");
    Bone* holderBone = armature->getBone("holder");
    armature->getAnimation()->play("m");
    Armature* child = holderBone->getChildArmature();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getParentBone(), holderBone);
    EXPECT_EQ(child->getAnimation()->getCurrentMovementID(), "spin") << "the key frame's movement";

    // One call on the outer animation sets the process scale of the animation and of each bone's
    // tween, and the child's speed scale, as the next checks show.
    armature->getAnimation()->setSpeedScale(2);
    EXPECT_FLOAT_EQ(armature->getAnimation()->getProcessScale(), 2);
    for (const char* name : {"holder", "plain"}) {
        EXPECT_FLOAT_EQ(armature->getBone(name)->getTween()->getProcessScale(), 2) << name;
    }
    EXPECT_FLOAT_EQ(child->getAnimation()->getSpeedScale(), 2);
    // At scale 2, one step of a sixtieth advances two frames.
    step(armature); // one doubled frame
    EXPECT_FLOAT_EQ(armature->getAnimation()->getCurrentFrame(), 2);
    EXPECT_FLOAT_EQ(armature->getAnimation()->getAnimationScale(), 2);
}

TEST_F(ArmatureAnimationTest, FrameEventsFireOncePerPassEvenWhenAStepJumpsOverThem)
{
    ArmatureBuilder data("events");
    MovementData* loop = data.movement("loop", 20);
    ArmatureBuilder::key(loop, "b", 0);
    // Only the middle key frame carries an event name; the frames at 0 and 10 give it neighbours
    // on both sides.
    ArmatureBuilder::key(loop, "b", 5)->eventName = "hit";
    ArmatureBuilder::key(loop, "b", 10);
    Armature* armature = make(data);
    ArmatureAnimation* animation = armature->getAnimation();
    Heard heard;
    heard.listen(animation);

    animation->play("loop");
    run(armature, heard, 4); // frames 1 to 4
    EXPECT_TRUE(heard.frameEvents.empty());
    armature->update(5 * kFrame); // frame 4 to 9, over the event
    // The jump from frame 4 to frame 9 crosses frame 5, so "hit" fires once with origin 5,
    // although no step landed on that frame.
    EXPECT_EQ(heard.frameEvents, std::vector<std::string>{"hit"});
    EXPECT_EQ(heard.origins, std::vector<int>{5});
    run(armature, heard, 20); // round to frame 9 of the next pass
    // Frame 9 + 20 = 29 wraps to frame 9 of the next pass and crosses frame 5 once more: two
    // events in all, not one per step.
    EXPECT_EQ(heard.frameEvents.size(), 2u);

    // A jump onto the frame queues nothing.
    animation->gotoAndPause(5);
    // While paused, the three steps move nothing, so the event frame is not passed again.
    run(armature, heard, 3);
    EXPECT_EQ(heard.frameEvents.size(), 2u);
}

TEST_F(ArmatureAnimationTest, GotoAndPauseShowsTheFrameAndHoldsIt)
{
    ArmatureBuilder data("goto");
    // walk blends in over 5 steps, so after two steps the player is still blending when
    // gotoAndPause is called.
    MovementData* walk = data.movement("walk", 20, 5);
    ArmatureBuilder::ramp(walk, "b", 19);
    Armature* armature = make(data);
    ArmatureAnimation* animation = armature->getAnimation();
    animation->play("walk");
    step(armature, 2);
    ASSERT_EQ(animation->getLoopType(), kLoopBlendLooping);
    animation->gotoAndPause(0);
    EXPECT_EQ(animation->getLoopType(), kLoopLooping) << "the blend-in is skipped";
    animation->resume();
    // Twelve steps from frame 0 carry the ramp past 1, which shows that playback resumed.
    step(armature, 12);
    ASSERT_GT(x(armature), 1);

    animation->gotoAndPause(0);
    EXPECT_TRUE(animation->isPause());
    EXPECT_FLOAT_EQ(x(armature), 0);
    // Five paused steps leave the bone where gotoAndPause put it.
    step(armature, 5);
    EXPECT_FLOAT_EQ(x(armature), 0);

    animation->gotoAndPause(4);
    EXPECT_NEAR(x(armature), 4, 1e-4);
    animation->gotoAndPlay(4);
    EXPECT_TRUE(animation->isPlaying());
    step(armature, 3);
    // The test expects each step to add 19/20 of a unit: 4 + 3 × 0.95 = 6.85, within 1e-3.
    EXPECT_NEAR(x(armature), 4 + 3 * 19.0f / 20, 1e-3);

    animation->pause();
    // Pause and resume on the animation reach the bone's tween as well.
    EXPECT_TRUE(armature->getBone("b")->getTween()->isPause());
    animation->resume();
    EXPECT_FALSE(armature->getBone("b")->getTween()->isPause());
    animation->stop();
    // stop drops every tween and marks the animation complete.
    EXPECT_TRUE(animation->getTweenList().empty());
    EXPECT_TRUE(animation->isComplete());
}

TEST_F(ArmatureAnimationTest, MisuseIsLoggedAndLeavesThePlayerAsItWas)
{
    ArmatureBuilder data("misuse");
    MovementData* walk = data.movement("walk", 20);
    ArmatureBuilder::ramp(walk, "b", 19);
    // pose has a single frame, which the last part of the test uses; walk is index 0 and pose is
    // index 1.
    MovementData* pose = data.movement("pose", 1);
    ArmatureBuilder::key(pose, "b", 0, 7);
    Armature* armature = make(data);
    ArmatureAnimation* animation = armature->getAnimation();
    animation->play("walk");
    step(armature, 6);
    // Saved to show that none of the bad calls below moves the play head.
    const float frame = animation->getCurrentFrame();

    LogCapture log;
    animation->play("nope");
    EXPECT_TRUE(log.contains("no movement 'nope'"));
    // Only indices 0 and 1 exist; 7 must be logged, and -1 must only leave the player alone.
    animation->playWithIndex(7);
    animation->playWithIndex(-1);
    EXPECT_TRUE(log.contains("no movement at index 7"));
    // walk has frames 0 to 19, so 20 is just out of range.
    animation->gotoAndPlay(20);
    animation->gotoAndPlay(-1);
    EXPECT_TRUE(log.contains("frame 20 is not in the playing movement"));
    animation->playWithNames({}, -1, true); // an empty list plays nothing
    animation->playWithNames({}, -1, false);
    EXPECT_EQ(animation->getCurrentMovementID(), "walk");
    EXPECT_FLOAT_EQ(animation->getCurrentFrame(), frame);
    EXPECT_TRUE(animation->isPlaying());
    step(armature, 2);

    // A one-frame movement has no length to divide.
    animation->playWithIndex(1);
    EXPECT_EQ(animation->getCurrentMovementID(), "pose");
    animation->gotoAndPause(0);
    // Both the animation's percent and the tween's percent must read 0 for the paused one-frame
    // movement.
    EXPECT_FLOAT_EQ(animation->getCurrentPercent(), 0);
    EXPECT_FLOAT_EQ(armature->getBone("b")->getTween()->getCurrentPercent(), 0);
    step(armature, 3);
    // Stepping the paused one-frame movement keeps the bone on its only key, x 7.
    EXPECT_FLOAT_EQ(x(armature), 7);
}

// ---- tweens ----------------------------------------------------------------------

TEST_F(ArmatureAnimationTest, TheBoneIsInterpolatedBetweenTheKeyFramesAroundThePlayHead)
{
    ArmatureBuilder data("lerp");
    MovementData* m = data.movement("m", 21);
    ArmatureBuilder::key(m, "b", 0, 0, 0);
    // From (0, 0) at frame 0 to (10, 20) at frame 10: halfway, at played time 5, the bone is at
    // (5, 10).
    ArmatureBuilder::key(m, "b", 10, 10, 20);
    Armature* armature = make(data);
    data.armature->getBoneData("b")->x = 100; // the rest transform, added in update
    armature->getAnimation()->play("m");
    armature->getAnimation()->gotoAndPause(5); // percent 0.25: played time 5
    Bone* bone = armature->getBone("b");
    EXPECT_NEAR(bone->getTweenData()->x, 5, 1e-4);
    EXPECT_NEAR(bone->getTweenData()->y, 10, 1e-4);
    // m[12] and m[13] are the translation of the column-major matrix: the tween's 5 plus the rest
    // x of 100 gives 105, and the rest y of 0 leaves 10.
    EXPECT_NEAR(bone->getNodeToArmatureTransform().m[12], 105, 1e-4);
    EXPECT_NEAR(bone->getNodeToArmatureTransform().m[13], 10, 1e-4);
}

TEST_F(ArmatureAnimationTest, HiddenDisplaysAndHeldKeyFramesKeepTheirValuesUntilTheNextKeyFrame)
{
    struct Case {
        const char* name;
        int firstDisplay, secondDisplay, firstEasing;
        float atFive, atTwelve; // frame 5: played time 100 / 21
        bool shownAtTwelve;
    };
    // Tweened: at frame 5, played time 100/21 over a 10-unit span of 10 frames gives x = 100/21 ≈
    // 4.76. The other two rows hold x at 0 until the key at frame 10, and every row has passed
    // that key by frame 12.
    const Case cases[] = {
        {"tweened", 0, 0, 0, 100.0f / 21, 10, true},
        {"towards no display", 0, -1, 0, 0, 10, false},
        {"held (easing 10000)", 0, 0, Tween::kTweenEasingMax, 0, 10, true},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row registers its own armature name, hold0 to hold2.
        ArmatureBuilder data("hold" + std::to_string(made++));
        MovementData* m = data.movement("m", 21);
        ArmatureBuilder::key(m, "b", 0, 0, 0, c.firstDisplay)->tweenEasing = c.firstEasing;
        ArmatureBuilder::key(m, "b", 10, 10, 0, c.secondDisplay);
        Armature* armature = make(data);
        // With durationTo 0 there is no blend, so the first step already plays the movement.
        armature->getAnimation()->play("m", 0);
        step(armature, 5);
        EXPECT_NEAR(x(armature), c.atFive, 1e-4) << "frame 5";
        // The display stays shown until the key frame with display -1 is reached.
        EXPECT_NE(armature->getBone("b")->getDisplayRenderNode(), nullptr);
        step(armature, 7);
        EXPECT_NEAR(x(armature), c.atTwelve, 1e-4) << "frame 12";
        EXPECT_EQ(armature->getBone("b")->getDisplayRenderNode() != nullptr, c.shownAtTwelve);
    }
}

TEST_F(ArmatureAnimationTest, ABlendInIsEasedOutAndTheMovementHeldAlreadyDoesNotBlend)
{
    ArmatureBuilder data("blend");
    MovementData* rest = data.movement("rest", 10);
    ArmatureBuilder::key(rest, "b", 0, 0);
    // reach blends in over 10 steps, and both of its keys hold x at 100, so once it has blended in
    // the pose is 100 throughout.
    MovementData* reach = data.movement("reach", 10, 10);
    ArmatureBuilder::key(reach, "b", 0, 100);
    ArmatureBuilder::key(reach, "b", 9, 100);
    MovementData* lone = data.movement("lone", 10, 10);
    ArmatureBuilder::key(lone, "b", 0, 50);
    Armature* armature = make(data);
    EXPECT_FLOAT_EQ(x(armature), 0) << "posed by the first movement";

    armature->getAnimation()->play("reach");
    step(armature, 5);
    // After 5 of 10 blend steps the ease-out gives sin(0.5 × π/2) ≈ 0.7071 of the way from 0 to
    // 100.
    EXPECT_NEAR(x(armature), 100 * std::sin(0.5f * 1.5707964f), 1e-3) << "about 71 % of the way";
    armature->getAnimation()->play("reach");
    // Playing the movement that is already playing jumps straight to its pose, with no step in
    // between.
    EXPECT_FLOAT_EQ(x(armature), 100) << "no blend into the movement held";

    // A bone with a single key frame blends to it with its scale left alone.
    armature->getAnimation()->play("lone");
    step(armature, 5);
    // Halfway through the blend from 100 towards 50: 100 − 50 × 0.7071 ≈ 64.64.
    EXPECT_NEAR(x(armature), 100 + (50 - 100) * std::sin(0.5f * 1.5707964f), 1e-3);
    EXPECT_FLOAT_EQ(armature->getBone("b")->getTweenData()->scaleX, 1);
    // Fifteen steps in all pass the 10-step blend and leave x on the lone key's 50.
    step(armature, 10);
    EXPECT_FLOAT_EQ(x(armature), 50);
}

TEST_F(ArmatureAnimationTest, ACustomCurveNeedsEightParametersElseItIsLinear)
{
    // These eight values move the curve's midpoint more than 0.1 away from linear; this is checked
    // first so that the "eight" row can tell custom easing from linear.
    const std::vector<float> full = {0, 0, 0, 1, 0, 1, 0, 1};
    const float eased = e2d::tweenfunc::tweenTo(0.5f, e2d::tweenfunc::CUSTOM_EASING, full.data(), 8);
    ASSERT_GT(std::fabs(eased - 0.5f), 0.1f);
    struct Case {
        const char* name;
        std::vector<float> params;
        float expected;
    };
    // gotoAndPause(5) on a 21-frame movement lands halfway between the keys at 0 and 10, so linear
    // gives 5 and the eight-value curve gives 10 times its eased midpoint.
    const Case cases[] = {
        {"two parameters", {0.5f, 1.5f}, 5},
        {"none", {}, 5},
        {"eight", full, 10 * eased},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A distinct armature name per row, curve0 to curve2.
        ArmatureBuilder data("curve" + std::to_string(made++));
        MovementData* m = data.movement("m", 21);
        FrameData* first = ArmatureBuilder::key(m, "b", 0, 0);
        first->tweenEasing = e2d::tweenfunc::CUSTOM_EASING;
        first->easingParams = c.params;
        ArmatureBuilder::key(m, "b", 10, 10);
        Armature* armature = make(data);
        armature->getAnimation()->play("m");
        armature->getAnimation()->gotoAndPause(5);
        EXPECT_NEAR(x(armature), c.expected, 1e-4);
    }
}

TEST_F(ArmatureAnimationTest, KeyFrameWalksStayBoundedAndTheLastKeyFrameIsHeld)
{
    // Frames out of order (the readers sort them; code may not).
    ArmatureBuilder data("walks");
    MovementData* messy = data.movement("messy", 20);
    ArmatureBuilder::key(messy, "b", 10, 10);
    ArmatureBuilder::ramp(messy, "b", 5);
    MovementData* tail = data.movement("tail", 20);
    ArmatureBuilder::ramp(tail, "b", 10);
    Armature* armature = make(data);

    armature->getAnimation()->play("messy", 0);
    for (int i = 0; i < 200; ++i) {
        // Steps of 1 to 7 frames (1 + i % 7) vary how far each update jumps, so the key-frame
        // search is walked forward by uneven amounts and across loop wraps.
        armature->update(kFrame * static_cast<float>(1 + i % 7));
        ASSERT_TRUE(std::isfinite(x(armature)));
        // x must stay finite and within the 0 to 10 that the keys span, with 1e-3 of slack.
        ASSERT_GE(x(armature), -1e-3);
        ASSERT_LE(x(armature), 10 + 1e-3);
    }

    // Past the last key frame the bone stays there, frame by frame.
    armature->getAnimation()->play("tail", 0);
    // After eleven steps, each of the next eight frames must still read 10.
    step(armature, 11);
    for (int frame = 11; frame < 19; ++frame) {
        step(armature);
        EXPECT_FLOAT_EQ(x(armature), 10) << "frame " << frame;
    }
}

} // namespace
} // namespace editor::test
