// Timelines on a node tree tagged through CSNodeData: each frame kind's
// effect at chosen frames and between them, the action timeline stepped by
// the action manager (time step limits, loops, the end listener, ranges,
// animation infos by name), event frames entered and passed, inner-action
// frames driving a nested timeline, binding by action tag, clones, and key
// frames out of order or without a node.

#include "engine/editor/CSNodeData.h"
#include "engine/editor/timeline/ActionTimeline.h"
#include "engine/editor/timeline/Frame.h"
#include "engine/editor/timeline/Timeline.h"
#include "engine/scene/ActionManager.h"
#include "tests/engine/scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace editor::timeline::test {
namespace {

using e2d::Node;
using e2d::Vec2;

// A node that counts the opacity it is given.
class CountingNode : public Node {
public:
    // Follows the create pattern of init then autorelease, so a caller must retain the node or
    // give it a parent to keep it.
    static CountingNode* create()
    {
        auto* node = new CountingNode();
        node->init();
        node->autorelease();
        return node;
    }
    void setOpacity(uint8_t opacity) override
    {
        ++opacityCalls;
        Node::setOpacity(opacity);
    }
    int opacityCalls = 0;
};

// The node with editor data carrying the action tag.
template <class N>
N* tagged(N* node, int actionTag)
{
    // Binding looks for CSNodeData as the user object. A node with any other user object is
    // skipped during binding.
    node->setUserObject(CSNodeData::create(actionTag, ""));
    return node;
}

template <class F>
F* key(int frameIndex, bool tween = true)
{
    // Each frame gets its index and tween flag. Tween defaults to true, so frames interpolate
    // unless a caller passes false.
    F* frame = F::create();
    frame->setFrameIndex(frameIndex);
    frame->setTween(tween);
    return frame;
}

PositionFrame* position(int frameIndex, float x, float y, bool tween = true)
{
    auto* frame = key<PositionFrame>(frameIndex, tween);
    frame->setPosition(Vec2(x, y));
    return frame;
}

AlphaFrame* alpha(int frameIndex, uint8_t value)
{
    auto* frame = key<AlphaFrame>(frameIndex);
    frame->setAlpha(value);
    return frame;
}

EventFrame* event(int frameIndex, const std::string& name)
{
    auto* frame = key<EventFrame>(frameIndex);
    frame->setEvent(name);
    return frame;
}

// Frames are added in the order given, with no sorting, so tests can build lists that are out of
// order.
Timeline* timeline(int actionTag, std::initializer_list<Frame*> frames)
{
    Timeline* line = Timeline::create();
    line->setActionTag(actionTag);
    for (Frame* frame : frames) {
        line->addFrame(frame);
    }
    return line;
}

// A tree of editor nodes: root (tag 1) with children a (tag 2) and b (tag 3),
// and c (tag 4) under a; a counts its opacity calls.
class ActionTimelineTest : public e2d::test::SceneFixture {
protected:
    ActionTimelineTest() : manager(director->getActionManager())
    {
        root = tagged(Node::create(), 1);
        a = tagged(CountingNode::create(), 2);
        b = tagged(Node::create(), 3);
        c = tagged(Node::create(), 4);
        root->addChild(a);
        root->addChild(b);
        a->addChild(c);
        // Only the root is retained; its children live as long as it holds them, and TearDown
        // releases the root.
        root->retain();
    }

    void TearDown() override
    {
        // Actions are removed from root and a, the two targets that tests run actions on, before
        // the tree is released.
        manager->removeAllActionsFromTarget(root);
        manager->removeAllActionsFromTarget(a);
        root->release();
        SceneFixture::TearDown();
    }

    // An action of `duration` frames with the timelines, run on the root.
    ActionTimeline* run(int duration, std::initializer_list<Timeline*> timelines, Node* target = nullptr)
    {
        ActionTimeline* action = ActionTimeline::create();
        action->setDuration(duration);
        for (Timeline* line : timelines) {
            action->addTimeline(line);
        }
        // Adding the action to the manager binds each timeline to the node with its tag under the
        // target. The binding test checks this right after run, without playing.
        manager->addAction(action, target ? target : root, false);
        return action;
    }

    // The names of the events the action emits, collected.
    void listen(ActionTimeline* action)
    {
        // Casts every frame to EventFrame, since only event frames reach this listener in these
        // tests.
        action->setFrameEventListener([this](Frame* frame) {
            events.push_back(static_cast<EventFrame*>(frame)->getEvent());
        });
    }

    void frames(int count, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < count; ++i) {
            // dt defaults to a sixtieth of a second, which is one frame at speed 1.
            manager->update(dt);
        }
    }

    e2d::ActionManager* manager;
    Node* root;
    CountingNode* a;
    Node* b;
    Node* c;
    std::vector<std::string> events;
};

TEST_F(ActionTimelineTest, EachFrameKindSetsItsPropertyOnEntryAndTweensWhereItShould)
{
    // Each row builds its own tag 2 timeline, jumps to `frame` and checks the node.
    struct Case {
        const char* name;
        std::function<Timeline*()> make;
        int frame;
        std::function<void(Node*)> check;
    };
    const std::vector<Case> cases = {
        {"visible on entry", [] {
             auto* f0 = key<VisibleFrame>(0);
             f0->setVisible(false);
             // The key at frame 10 keeps its defaults, which make the node visible once that key
             // is reached.
             return timeline(2, {f0, key<VisibleFrame>(10)});
         }, 5, [](Node* n) { EXPECT_FALSE(n->isVisible()); }},
        {"visible at the next key frame", [] {
             auto* f0 = key<VisibleFrame>(0);
             f0->setVisible(false);
             return timeline(2, {f0, key<VisibleFrame>(10)});
         }, 10, [](Node* n) { EXPECT_TRUE(n->isVisible()); }},
        {"rotation skew halfway", [] {
             auto* f0 = key<RotationSkewFrame>(0);
             auto* f1 = key<RotationSkewFrame>(10);
             f1->setSkewX(90);
             f1->setSkewY(-30);
             // Frame 5 is halfway from 0 to 10: 0 to 90 gives 45, and 0 to -30 gives -15.
             return timeline(2, {f0, f1});
         }, 5, [](Node* n) {
             EXPECT_FLOAT_EQ(n->getRotationSkewX(), 45);
             EXPECT_FLOAT_EQ(n->getRotationSkewY(), -15);
         }},
        {"position a quarter of the way", [] { return timeline(2, {position(0, 0, 0), position(8, 100, -40)}); }, 2,
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(25, -10)); }},
        {"position without tween holds", [] { return timeline(2, {position(0, 0, 0, false), position(8, 100, 40)}); },
         6, [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(0, 0)); }},
        {"position past the last key frame", [] { return timeline(2, {position(0, 0, 0), position(8, 100, 40)}); },
         50, [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(100, 40)); }},
        {"scale halfway", [] {
             auto* f1 = key<ScaleFrame>(10);
             f1->setScaleX(3);
             f1->setScaleY(0);
             // The default key at 0 must hold 1,1, since halfway to (3,0) gives (2,0.5).
             return timeline(2, {key<ScaleFrame>(0), f1});
         }, 5, [](Node* n) {
             EXPECT_FLOAT_EQ(n->getScaleX(), 2);
             EXPECT_FLOAT_EQ(n->getScaleY(), 0.5f);
         }},
        {"anchor point only on entry", [] {
             auto* f0 = key<AnchorPointFrame>(0);
             f0->setAnchorPoint(Vec2(0, 1));
             auto* f1 = key<AnchorPointFrame>(10);
             f1->setAnchorPoint(Vec2(1, 0));
             // Anchor points are not interpolated, so frame 9 still shows frame 0's value.
             return timeline(2, {f0, f1});
         }, 9, [](Node* n) { EXPECT_EQ(n->getAnchorPoint(), Vec2(0, 1)); }},
        {"colour sets opacity 255 and tweens the channels", [] {
             auto* f0 = key<ColorFrame>(0);
             f0->setColor(e2d::Color3B(0, 100, 255));
             auto* f1 = key<ColorFrame>(4);
             f1->setColor(e2d::Color3B(255, 0, 0));
             // Frame 1 of 4 is a quarter of the way. 0 to 255 gives 63.75, 100 to 0 gives 75 and
             // 255 to 0 gives 191.25, truncated to 63, 75 and 191, while opacity is set to 255.
             return timeline(2, {f0, f1});
         }, 1, [](Node* n) {
             EXPECT_EQ(n->getOpacity(), 255);
             EXPECT_EQ(n->getColor(), e2d::Color3B(63, 75, 191)) << "63.75, 75, 191.25 truncated";
         }},
        {"alpha tweened and truncated", [] { return timeline(2, {alpha(0, 0), alpha(3, 100)}); }, 1,
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 33); }},
        {"z order only on entry", [] {
             auto* f0 = key<ZOrderFrame>(0);
             f0->setZOrder(7);
             auto* f1 = key<ZOrderFrame>(10);
             f1->setZOrder(-3);
             // Z order is set only when a key is entered, never interpolated.
             return timeline(2, {f0, f1});
         }, 9, [](Node* n) { EXPECT_EQ(n->getLocalZOrder(), 7); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh node with tag 2, matching every row's timeline, so rows share no
        // state. It is retained because it has no parent.
        Node* node = tagged(Node::create(), 2);
        node->retain();
        ActionTimeline* action = ActionTimeline::create();
        action->setDuration(60);
        action->addTimeline(row.make());
        manager->addAction(action, node, false);
        // gotoFrameAndPause applies the chosen frame at once without playing.
        action->gotoFrameAndPause(row.frame);
        row.check(node);
        manager->removeAllActionsFromTarget(node);
        node->release();
    }
}

TEST_F(ActionTimelineTest, AnAlphaFrameSetsTheOpacityOnEveryApplyEvenWithoutAChange)
{
    // Two alpha keys with the same value, plus a position timeline, both on node a.
    ActionTimeline* action = run(60, {timeline(2, {alpha(0, 80), alpha(10, 80)}), timeline(2, {position(0, 5, 5)})});
    action->gotoFrameAndPlay(0, 60, false);
    // The count is read after the start frame is applied, so only calls made by the steps are
    // counted.
    const int afterStart = a->opacityCalls;
    frames(3);
    EXPECT_EQ(a->opacityCalls, afterStart + 3) << "same alpha, still set on each step";
    EXPECT_EQ(a->getOpacity(), 80);
    EXPECT_EQ(a->getPosition(), Vec2(5, 5));
}

TEST_F(ActionTimelineTest, TheManagerStepsThePlayHeadInFramesOfASixtiethScaledAndClamped)
{
    struct Case {
        const char* name;
        float speed;
        float dt;
        int steps;
        int expectedFrame;
    };
    // Position x equals the frame, since the keys run 0 to 100 over 100 frames. A dt below a
    // sixtieth counts as one frame. A dt above 0.06 s counts as 0.06 s, or 3.6 frames, which reads
    // as frame 3. Speed 2 makes each sixtieth two frames.
    const Case cases[] = {
        {"a tiny step counts as a sixtieth", 1.0f, 0.001f, 1, 1},
        {"a long step counts as 0.06 s", 1.0f, 0.5f, 1, 3},
        {"double speed", 2.0f, 1.0f / 60.0f, 3, 6},
        {"speed 0 never advances", 0.0f, 1.0f / 60.0f, 10, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears the previous row's action so only one action runs on root.
        manager->removeAllActionsFromTarget(root);
        ActionTimeline* action = run(100, {timeline(2, {position(0, 0, 0), position(100, 100, 0)})});
        action->setTimeSpeed(row.speed);
        action->gotoFrameAndPlay(0, 100, false);
        frames(row.steps, row.dt);
        EXPECT_EQ(action->getCurrentFrame(), row.expectedFrame);
        EXPECT_FLOAT_EQ(a->getPositionX(), static_cast<float>(row.expectedFrame));
    }
}

TEST_F(ActionTimelineTest, WithoutDurationOrTimelinesThePlayHeadStays)
{
    // With no timelines the play head stays put, yet the action still reports playing.
    ActionTimeline* empty = run(30, {});
    empty->gotoFrameAndPlay(0, 30, true);
    // A zero duration on a also keeps the play head at 0.
    ActionTimeline* zero = run(0, {timeline(2, {position(0, 0, 0)})}, a);
    zero->gotoFrameAndPlay(0, 30, true);
    frames(5);
    EXPECT_EQ(empty->getCurrentFrame(), 0);
    EXPECT_EQ(zero->getCurrentFrame(), 0);
    EXPECT_TRUE(empty->isPlaying());
}

TEST_F(ActionTimelineTest, ALoopRestartsAtTheStartAndCallsTheEndListenerOnEveryPass)
{
    ActionTimeline* action = run(60, {timeline(2, {position(0, 0, 0), position(30, 30, 0)})});
    int ends = 0;
    action->setEndListener([&] { ++ends; });
    action->gotoFrameAndPlay(0, 30, true);
    // After 29 steps x is 29, because keys 0 and 30 make x equal the frame.
    frames(29);
    EXPECT_EQ(ends, 0);
    EXPECT_FLOAT_EQ(a->getPositionX(), 29);
    frames(1); // reaches frame 30, just past the end time
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(action->getCurrentFrame(), 0) << "restarted through gotoFrame";
    EXPECT_FLOAT_EQ(a->getPositionX(), 0);
    EXPECT_TRUE(action->isPlaying());
    frames(30);
    EXPECT_EQ(ends, 2);

    // A frame outside the 0 to 30 range is ignored.
    action->setCurrentFrame(40);
    EXPECT_EQ(action->getCurrentFrame(), 0) << "outside 0-30: ignored";
    action->setCurrentFrame(20);
    EXPECT_EQ(action->getCurrentFrame(), 20);
    frames(2);
    // NEAR allows one frame of drift across the two steps.
    EXPECT_NEAR(action->getCurrentFrame(), 22, 1) << "playing on from frame 20";
}

TEST_F(ActionTimelineTest, PlayingOnceEndsAtTheEndFrameWithOneCallOfTheEndListener)
{
    ActionTimeline* action = run(60, {timeline(2, {position(0, 0, 0), position(30, 30, 0)})});
    int ends = 0;
    action->setEndListener([&] { ++ends; });
    action->gotoFrameAndPlay(0, 20, false);
    // Nineteen steps reach frame 19, which is still inside the 0 to 20 range.
    frames(19);
    EXPECT_TRUE(action->isPlaying());
    // Six more steps pass frame 20, so the end listener runs once and play stops.
    frames(6);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getCurrentFrame(), 20) << "the frame reached in the last step";
    EXPECT_FLOAT_EQ(a->getPositionX(), 20);
    // Further updates change nothing and do not call the listener again.
    frames(5);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(action->getCurrentFrame(), 20);
    // The action is stopped but not done, so the manager keeps it.
    EXPECT_FALSE(action->isDone()) << "stays with the manager";
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(root), 1);
}

TEST_F(ActionTimelineTest, AnimationInfosPlayTheirRangeByName)
{
    ActionTimeline* action = run(60, {timeline(2, {position(0, 0, 0), position(60, 60, 0)})});
    action->addAnimationInfo(AnimationInfo("walk", 10, 20));
    // A second "walk" is not stored, as the final size shows.
    action->addAnimationInfo(AnimationInfo("walk", 40, 50));
    action->addAnimationInfo(AnimationInfo("jump", 30, 35));
    EXPECT_TRUE(action->hasAnimationInfo("walk"));
    EXPECT_EQ(action->getAnimationInfo("walk")->startIndex, 10) << "the first of one name stays";

    // An unknown name leaves the action stopped.
    action->play("Start", false);
    EXPECT_FALSE(action->isPlaying()) << "no such info";
    action->play("walk", false);
    EXPECT_TRUE(action->isPlaying());
    EXPECT_EQ(action->getStartFrame(), 10);
    EXPECT_EQ(action->getEndFrame(), 20);
    // Play applies the start frame at once. x is 10 because keys 0 and 60 make x equal the frame.
    EXPECT_FLOAT_EQ(a->getPositionX(), 10);
    // Eleven steps pass the end at 20, so a play-once run stops.
    frames(11);
    EXPECT_FALSE(action->isPlaying());

    action->removeAnimationInfo("jump");
    action->removeAnimationInfo("nothing");
    EXPECT_EQ(action->getAnimationInfo("jump"), nullptr);
    // Only "walk" remains: the duplicate was never added, "jump" was removed and removing an
    // unknown name changed nothing.
    EXPECT_EQ(action->getAnimationInfos().size(), 1u);
}

TEST_F(ActionTimelineTest, EventFramesFireWhenEnteredOrPassedWithinTheRangeNotWhenJumpedOver)
{
    // The events sit on tag 3, which binds them to node b.
    ActionTimeline* action = run(60, {timeline(3, {event(0, "e0"), event(10, "e10"), event(20, "e20")})});
    listen(action);
    action->gotoFrameAndPlay(0, 30, false);
    EXPECT_EQ(events, std::vector<std::string>{"e0"}) << "landing on a frame enters it";

    events.clear();
    // Stepping from 0 to 25 passes key 10 and enters key 20, firing both in that order.
    action->stepToFrame(25);
    EXPECT_EQ(events, (std::vector<std::string>{"e10", "e20"})) << "passed, then current";

    events.clear();
    // Start 0, end 30, current 15. Frame 15 lies in key 10's span, so e10 fires and key 0 does
    // not.
    action->gotoFrameAndPlay(0, 30, 15, false);
    EXPECT_EQ(events, std::vector<std::string>{"e10"}) << "the jump lands on 10 and skips 0";

    // A frame entered on landing but before the range stays silent.
    manager->removeAllActionsFromTarget(root);
    events.clear();
    // Range 10 to 20. Landing at 10 enters key 5, which lies before the range, so nothing fires.
    // Playing then passes 15 once and stops at 20.
    ActionTimeline* ranged = run(60, {timeline(3, {event(5, "e5"), event(15, "e15")})});
    listen(ranged);
    ranged->gotoFrameAndPlay(10, 20, false);
    EXPECT_TRUE(events.empty());
    frames(30);
    EXPECT_EQ(events, std::vector<std::string>{"e15"});
}

TEST_F(ActionTimelineTest, APlaybackStepOverSeveralEventFramesFiresEachOnce)
{
    ActionTimeline* action = run(60, {timeline(3, {event(1, "a"), event(2, "b"), event(3, "c"), event(9, "d")})});
    listen(action);
    action->gotoFrameAndPlay(0, 60, false);
    // One 0.06 s step is 3.6 frames and reads as frame 3, passing keys 1, 2 and 3.
    frames(1, 0.06f); // to frame 3
    EXPECT_EQ(events, (std::vector<std::string>{"a", "b", "c"}));
    events.clear();
    // Two more such steps reach frame 10, so only key 9 is passed.
    frames(2, 0.06f); // to frame 10
    EXPECT_EQ(events, std::vector<std::string>{"d"});
}

TEST_F(ActionTimelineTest, InnerActionFramesDriveTheTimelineOfTheirNode)
{
    struct Case {
        const char* name;
        int type;
        const char* animation; // null: by start and end
        int frameIndex;
        int single;
        int expectedStart;
        int expectedEnd;
        bool expectedPlaying;
    };
    // The inner action has duration 40 with clip 0 to 30, and the outer action has duration 60.
    // Entered at frame 50, the clip has 60 - 50 = 10 frames left, so it ends at 10. Entered at 10,
    // it has 50 frames left, so it keeps its end of 30. "-- ALL --" spans the inner duration of
    // 40, and a single frame pauses at 12.
    const Case cases[] = {
        {"a named clip cut to the frames left", InnerActionFrame::kLoopAction, "clip", 50, 0, 0, 10, true},
        {"a named clip that fits", InnerActionFrame::kNoLoopAction, "clip", 10, 0, 0, 30, true},
        {"an unknown name keeps start and end 0", InnerActionFrame::kLoopAction, "other", 0, 0, 0, 0, true},
        {"all of it", InnerActionFrame::kLoopAction, "-- ALL --", 0, 0, 0, 40, true},
        {"by start and end", InnerActionFrame::kLoopAction, nullptr, 0, 0, 5, 15, true},
        {"one frame", InnerActionFrame::kSingleFrame, "clip", 0, 12, 12, 0, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Both targets are cleared so each row starts with no running actions.
        manager->removeAllActionsFromTarget(root);
        manager->removeAllActionsFromTarget(a);
        // The inner action takes a's tag, which is how the inner-action frame finds it again.
        a->setTag(42);
        ActionTimeline* inner = run(40, {}, a);
        inner->addAnimationInfo(AnimationInfo("clip", 0, 30));
        EXPECT_EQ(inner->getTag(), 42) << "found again by its node's tag";

        auto* frame = key<InnerActionFrame>(row.frameIndex);
        frame->setInnerActionType(row.type);
        frame->setSingleFrameIndex(row.single);
        // Setters must match the mode: a name only after setEnterWithName(true), and start or end
        // only without it, as the next test shows.
        if (row.animation) {
            frame->setEnterWithName(true);
            frame->setAnimationName(row.animation);
        } else {
            frame->setStartFrameIndex(5);
            frame->setEndFrameIndex(15);
        }
        // The outer action runs on root, and its tag 2 timeline binds to a.
        ActionTimeline* outer = run(60, {timeline(2, {frame})});
        // Pausing on the key's frame applies the inner-action frame to a's action.
        outer->gotoFrameAndPause(row.frameIndex);
        EXPECT_EQ(inner->getStartFrame(), row.expectedStart);
        EXPECT_EQ(inner->getEndFrame(), row.expectedEnd);
        EXPECT_EQ(inner->isPlaying(), row.expectedPlaying);
    }
}

TEST_F(ActionTimelineTest, InnerActionFrameSettersRefuseMisuseAndClonesNeverThrow)
{
    auto* byRange = InnerActionFrame::create();
    // Setting a name throws while enter-with-name is off.
    EXPECT_THROW(byRange->setAnimationName("clip"), std::logic_error);
    byRange->setStartFrameIndex(3);
    byRange->setEndFrameIndex(9);
    auto* byName = InnerActionFrame::create();
    byName->setEnterWithName(true);
    // Once enter-with-name is on, both range setters throw.
    EXPECT_THROW(byName->setStartFrameIndex(1), std::logic_error);
    EXPECT_THROW(byName->setEndFrameIndex(1), std::logic_error);
    byName->setAnimationName("clip");

    Frame* rangeCopy = nullptr;
    Frame* nameCopy = nullptr;
    // Cloning copies a frame in either mode without tripping the setters' checks.
    EXPECT_NO_THROW(rangeCopy = byRange->clone());
    EXPECT_NO_THROW(nameCopy = byName->clone());
    EXPECT_EQ(static_cast<InnerActionFrame*>(rangeCopy)->getEndFrameIndex(), 9);
    EXPECT_EQ(static_cast<InnerActionFrame*>(nameCopy)->getAnimationName(), "clip");
    EXPECT_TRUE(static_cast<InnerActionFrame*>(nameCopy)->isEnterWithName());
}

TEST_F(ActionTimelineTest, BindingFollowsActionTagsDepthFirstAndTheLastNodeOfATagWins)
{
    Node* twin = tagged(Node::create(), 2); // a second node with a's tag, after a in the walk
    // The depth-first walk visits root, a, c, b and then twin, so twin is the last tag 2 node and
    // takes onA.
    b->addChild(twin);
    Node* foreign = Node::create();
    foreign->setUserObject(Node::create()); // not editor data: skipped
    root->addChild(foreign);
    Timeline* onA = timeline(2, {position(0, 7, 7)});
    Timeline* onC = timeline(4, {position(0, 9, 9)});
    // Tag 99 matches no node, so every frame kind here is applied without one.
    Timeline* nowhere = timeline(99, {position(0, 1, 1), alpha(0, 3), event(0, "x"), key<ZOrderFrame>(0)});
    ActionTimeline* action = run(60, {onA, onC, nowhere});
    listen(action);
    EXPECT_EQ(onA->getNode(), twin);
    EXPECT_EQ(onC->getNode(), c);
    EXPECT_EQ(nowhere->getNode(), nullptr);

    action->gotoFrameAndPlay(0, 60, false);
    frames(3);
    EXPECT_EQ(twin->getPosition(), Vec2(7, 7));
    EXPECT_EQ(c->getPosition(), Vec2(9, 9));
    EXPECT_TRUE(events.empty()) << "frames without a node do nothing";
    // The action takes the tag of the node it runs on.
    EXPECT_EQ(action->getTag(), root->getTag());
}

TEST_F(ActionTimelineTest, AFirstKeyFrameAfterThePlayHeadIsEnteredWithoutInterpolating)
{
    // The first key sits at frame 10, after the play head's start.
    ActionTimeline* action = run(60, {timeline(2, {position(10, 50, 50), position(20, 100, 100)})});
    action->gotoFrameAndPlay(0, 60, false);
    // At frame 0, before the first key, that key's value applies unchanged.
    EXPECT_EQ(a->getPosition(), Vec2(50, 50));
    frames(3);
    EXPECT_EQ(a->getPosition(), Vec2(50, 50));
    // Frame 15 is halfway between keys 10 and 20, so 50 to 100 gives 75.
    frames(12); // frame 15
    EXPECT_EQ(a->getPosition(), Vec2(75, 75));
}

TEST_F(ActionTimelineTest, AClonePlaysOnItsOwnTreeWithoutTheListeners)
{
    ActionTimeline* source = ActionTimeline::create();
    source->setDuration(30);
    source->setTimeSpeed(2);
    source->addTimeline(timeline(4, {position(0, 0, 0), position(10, 10, 0)}));
    // Tag 4 is added before tag 2; the clone lists them by ascending tag.
    source->addTimeline(timeline(2, {position(0, 0, 0), position(10, 20, 0)}));
    source->addAnimationInfo(AnimationInfo("b", 1, 2));
    source->addAnimationInfo(AnimationInfo("a", 3, 4));
    int ends = 0;
    source->setEndListener([&] { ++ends; });
    manager->addAction(source, root, false);
    // The source plays 0 to 5 at speed 2, two frames per step.
    source->gotoFrameAndPlay(0, 5, false);

    // A second tree with tags 1 and 2. It has no tag 4 node, so the clone's tag 4 timeline binds
    // to nothing.
    Node* other = tagged(Node::create(), 1);
    Node* otherA = tagged(Node::create(), 2);
    other->addChild(otherA);
    other->retain();
    // The clone copies duration, speed, timelines and infos, but neither the listeners nor the
    // play state.
    ActionTimeline* copy = source->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDuration(), 30);
    EXPECT_FLOAT_EQ(copy->getTimeSpeed(), 2);
    EXPECT_FALSE(copy->isPlaying());
    ASSERT_EQ(copy->getTimelines().size(), 2);
    EXPECT_EQ(copy->getTimelines().at(0)->getActionTag(), 2) << "by ascending tag";
    // The clone's timelines are separate objects from the source's.
    EXPECT_NE(copy->getTimelines().at(0), source->getTimelines().at(1));
    EXPECT_TRUE(copy->hasAnimationInfo("a"));
    EXPECT_TRUE(copy->hasAnimationInfo("b"));

    manager->addAction(copy, other, false);
    copy->gotoFrameAndPlay(0, 10, false);
    // Six steps at speed 2 reach frame 12, past the clone's end of 10, so otherA stops at key 10's
    // (20,0). The source's third step reached frame 6, past its end of 5, so a stopped at 6/10 of
    // 20 = 12.
    frames(6);
    EXPECT_EQ(ends, 1) << "only the source's listener";
    EXPECT_FALSE(copy->isPlaying()) << "frames 0-10 at double speed";
    EXPECT_EQ(otherA->getPosition(), Vec2(20, 0));
    EXPECT_EQ(a->getPosition(), Vec2(12, 0)) << "the source stopped at its own end";
    // TearDown does not handle `other`, so its actions and its retain end here.
    manager->removeAllActionsFromTarget(other);
    other->release();
}

TEST_F(ActionTimelineTest, TimelinesAreAddedOnceAndRemovedFromBothLists)
{
    ActionTimeline* action = run(60, {});
    Timeline* line = timeline(2, {position(0, 1, 1)});
    action->addTimeline(line);
    // Adding the same timeline a second time is ignored.
    action->addTimeline(line);
    EXPECT_EQ(action->getTimelines().size(), 1);
    EXPECT_EQ(line->getActionTimeline(), action);
    action->removeTimeline(line);
    EXPECT_TRUE(action->getTimelines().empty());
    EXPECT_EQ(line->getActionTimeline(), nullptr);
    // Removing the timeline again does nothing.
    action->removeTimeline(line);
}

TEST_F(ActionTimelineTest, KeyFramesOutOfOrderOrRemovedKeepTheWalksInsideTheList)
{
    // Added by hand in the wrong order: both searches end and stay in range.
    Timeline* line = timeline(2, {position(20, 2, 2), position(5, 1, 1), position(40, 4, 4), position(0, 0, 0)});
    // The keys are in the order 20, 5, 40, 0.
    ActionTimeline* action = run(60, {line});
    // There are no expectations here: the test passes if every jump and step finishes within the
    // list.
    for (int frame : {0, 3, 10, 25, 45, 7}) {
        action->gotoFrame(frame);
        action->stepToFrame(frame + 1);
    }
    action->gotoFrameAndPlay(0, 60, true);
    // 130 steps loop the 0 to 60 range more than twice.
    frames(130);

    // Removing the current key frame leaves nothing dangling.
    manager->removeAllActionsFromTarget(root);
    // Tag 4 binds this timeline to c.
    Timeline* sorted = timeline(4, {position(0, 0, 0), position(10, 10, 0)});
    action = run(60, {sorted});
    action->gotoFrame(3);
    // Removes key 0 while frame 3 lies in its span.
    sorted->removeFrame(sorted->getFrames().at(0));
    action->stepToFrame(4);
    // Stepping to 4 enters the remaining key at 10 and applies its value.
    EXPECT_EQ(c->getPosition(), Vec2(10, 0));
    action->gotoFrame(12);
    // Empties the list; stepping and jumping afterward must still work with no keys.
    while (!sorted->getFrames().empty()) {
        sorted->removeFrame(sorted->getFrames().at(0));
    }
    action->stepToFrame(13);
    action->gotoFrame(2);
}

} // namespace
} // namespace editor::timeline::test
