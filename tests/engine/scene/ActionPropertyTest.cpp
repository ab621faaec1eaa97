/*
 * Tests of the property actions (move, jump, bezier, scale, blink and fade) on the fixture's node.
 * Each test either drives an action by hand with startWithTarget and update at chosen fractions,
 * or hands it to runToEnd so the manager runs it to completion. It then checks the node's
 * position, scale, visibility or opacity against values worked out in case tables. Reverses and
 * clones are checked from wherever earlier steps in the same test left the node, so the order of
 * steps inside a test matters.
 */
#include "engine/scene/ActionBlink.h"
#include "engine/scene/ActionComposite.h"
#include "engine/scene/ActionFade.h"
#include "engine/scene/ActionMove.h"
#include "engine/scene/ActionScale.h"

#include "ActionFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace e2d {
namespace {

class ActionPropertyTest : public test::ActionFixture {
protected:
    // Runs the action under the manager with 0.06 s frames until it is done.
    void runToEnd(Action* action)
    {
        run(action);
        // The loop runs while any action on the node is running, not just this one. The 1000-frame
        // cap turns an action that never finishes into a failed ASSERT instead of a hang; a 1 s
        // action needs about 17 frames of 0.06 s.
        for (int i = 0; i < 1000 && running(); ++i) {
            manager->update(0.06f);
        }
        ASSERT_FALSE(running());
    }
};

void expectPosition(const Node* node, float x, float y, const char* where)
{
    // A 1e-3 tolerance absorbs float rounding along curved paths; `where` names the failing case.
    EXPECT_NEAR(node->getPosition().x, x, 1e-3f) << where;
    EXPECT_NEAR(node->getPosition().y, y, 1e-3f) << where;
}

// --- MoveBy / MoveTo -----------------------------------------------------------------

TEST_F(ActionPropertyTest, MovementsOnOneNodeAddUp)
{
    node->setPosition(Vec2(5.0f, 5.0f));
    // run only hands over the first move; runToEnd adds the second and keeps stepping until both
    // end, so (5,5) + (100,0) + (0,100) = (105,105).
    run(MoveBy::create(1.0f, Vec2(100.0f, 0.0f)));
    runToEnd(MoveBy::create(1.0f, Vec2(0.0f, 100.0f)));
    expectPosition(node, 105.0f, 105.0f, "both moves");
}

TEST_F(ActionPropertyTest, MoveByCarriesOutsideChangesAlong)
{
    MoveBy* move = MoveBy::create(1.0f, Vec2(100.0f, 0.0f));
    move->startWithTarget(node);
    move->update(0.5f);
    expectPosition(node, 50.0f, 0.0f, "half way");
    // A script moves the node: the rest of the path moves with it.
    node->setPosition(Vec2(60.0f, 20.0f));
    // The script left the node 10 right and 20 up of the path point (50,0), so at 0.75 the node is
    // at (75,0) + (10,20) = (85,20), and at the end it is at (110,20).
    move->update(0.75f);
    expectPosition(node, 85.0f, 20.0f, "after the script's move");
    move->update(1.0f);
    expectPosition(node, 110.0f, 20.0f, "end");

    // Reverse and clone.
    runToEnd(move->reverse());
    expectPosition(node, 10.0f, 20.0f, "reversed");
    runToEnd(move->clone());
    expectPosition(node, 110.0f, 20.0f, "clone");
}

TEST_F(ActionPropertyTest, MoveToTakesItsDeltaAtStart)
{
    node->setPosition3D(Vec3(10.0f, 20.0f, 30.0f));
    MoveTo* move = MoveTo::create(1.0f, Vec2(50.0f, 60.0f));
    // Before any start the reverse moves by nothing.
    MoveBy* early = move->reverse();
    move->startWithTarget(node);
    move->update(0.5f);
    // The delta taken at start is (50,60,0) - (10,20,30) = (40,40,-30); half of it added gives
    // (30,40,15).
    EXPECT_EQ(node->getPosition3D(), Vec3(30.0f, 40.0f, 15.0f)); // z goes toward 0
    move->update(1.0f);
    EXPECT_EQ(node->getPosition3D(), Vec3(50.0f, 60.0f, 0.0f));

    // The reverse is a MoveBy by the delta of that start.
    runToEnd(move->reverse());
    EXPECT_EQ(node->getPosition3D(), Vec3(10.0f, 20.0f, 30.0f));
    // It was made before any start, so it moves by zero and the node stays where the reverse left
    // it.
    runToEnd(early);
    EXPECT_EQ(node->getPosition3D(), Vec3(10.0f, 20.0f, 30.0f));

    // The clone moves to the same point from wherever the node is.
    runToEnd(move->clone());
    EXPECT_EQ(node->getPosition3D(), Vec3(50.0f, 60.0f, 0.0f));
    // Already there: nothing moves, and the reverse is a move by zero.
    MoveTo* again = MoveTo::create3D(1.0f, Vec3(50.0f, 60.0f, 0.0f));
    runToEnd(again);
    EXPECT_EQ(node->getPosition3D(), Vec3(50.0f, 60.0f, 0.0f));
    runToEnd(again->reverse());
    EXPECT_EQ(node->getPosition3D(), Vec3(50.0f, 60.0f, 0.0f));
}

// --- JumpBy / JumpTo -----------------------------------------------------------------

TEST_F(ActionPropertyTest, JumpsAreParabolicHops)
{
    struct Case {
        const char* name;
        Vec2 delta;
        int jumps;
        float t;
        Vec2 expected; // offset from the start
    };
    const Case cases[] = {
        {"two hops, top of the first", {0, 0}, 2, 0.25f, {0, 50}},
        {"two hops, landing between", {0, 0}, 2, 0.5f, {0, 0}},
        {"two hops, top of the second", {0, 0}, 2, 0.75f, {0, 50}},
        {"two hops, end", {0, 0}, 2, 1.0f, {0, 0}},
        {"moving hop", {100, 20}, 1, 0.5f, {50, 60}},
        {"moving hop, end", {100, 20}, 1, 1.0f, {100, 20}},
        {"no hops: a straight line", {100, 20}, 0, 0.25f, {25, 5}},
        {"negative count: stays in place", {100, 20}, -1, 0.5f, {0, 0}},
    };
    for (const Case& c : cases) {
        // Reset for each case so every expected offset is measured from (10,10).
        node->setPosition(Vec2(10.0f, 10.0f));
        JumpBy* jump = JumpBy::create(1.0f, c.delta, 50.0f, c.jumps);
        jump->startWithTarget(node);
        jump->update(c.t);
        expectPosition(node, 10.0f + c.expected.x, 10.0f + c.expected.y, c.name);
    }
}

TEST_F(ActionPropertyTest, JumpReverseCloneAndJumpTo)
{
    node->setPosition(Vec2(10.0f, 10.0f));
    JumpBy* jump = JumpBy::create(1.0f, Vec2(100.0f, 20.0f), 30.0f, 3);
    runToEnd(jump->clone());
    expectPosition(node, 110.0f, 30.0f, "clone");
    JumpBy* back = jump->reverse();
    back->startWithTarget(node);
    back->update(0.5f);
    // The reverse jumps by (-100,-20) with height 30 and 3 hops. Half way its line point is
    // (60,20), and the middle hop's top adds 30, giving (60,50).
    expectPosition(node, 60.0f, 50.0f, "reverse half way, top of the middle hop");
    back->update(1.0f);
    expectPosition(node, 10.0f, 10.0f, "reverse");

    JumpTo* to = JumpTo::create(1.0f, Vec2(110.0f, 10.0f), 30.0f, 1);
    to->startWithTarget(node);
    to->update(0.5f);
    // JumpTo from (10,10) to (110,10) with one hop: the midpoint (60,10) plus height 30 gives
    // (60,40).
    expectPosition(node, 60.0f, 40.0f, "jump to, half way");
    EXPECT_EQ(to->reverse(), nullptr);
    node->setPosition(Vec2(0.0f, 0.0f));
    runToEnd(to->clone());
    expectPosition(node, 110.0f, 10.0f, "jump to clone");
}

// --- BezierBy / BezierTo -------------------------------------------------------------

TEST_F(ActionPropertyTest, BezierFollowsTheCurve)
{
    // The scripts hand the config over as six floats: end, control 1, control 2.
    const float raw[6] = {100.0f, 0.0f, 0.0f, 100.0f, 100.0f, 100.0f};
    BezierConfig config;
    // Filling the config from raw floats relies on BezierConfig laying out end, control 1 and
    // control 2 as three pairs of floats, which the two checks below confirm.
    std::memcpy(&config, raw, sizeof(raw));
    EXPECT_EQ(config.endPosition, Vec2(100.0f, 0.0f));
    EXPECT_EQ(config.controlPoint2, Vec2(100.0f, 100.0f));

    struct Case {
        float t;
        Vec2 expected; // offset from the start
    };
    // These are cubic points from 0 through controls (0,100) and (100,100) to (100,0). At 0.25, x
    // = 3·0.75·0.0625·100 + 0.015625·100 = 15.625 and y = 3·0.5625·0.25·100 + 14.0625 = 56.25.
    const Case cases[] = {{0.0f, {0, 0}}, {0.25f, {15.625f, 56.25f}}, {0.5f, {50, 75}},
                          {0.75f, {84.375f, 56.25f}}, {1.0f, {100, 0}}};
    BezierBy* curve = BezierBy::create(1.0f, config);
    for (const Case& c : cases) {
        node->setPosition(Vec2(10.0f, 10.0f));
        curve->startWithTarget(node);
        curve->update(c.t);
        expectPosition(node, 10.0f + c.expected.x, 10.0f + c.expected.y, ("BezierBy at " + std::to_string(c.t)).c_str());
    }

    // The reverse runs the same curve backwards from the end point.
    BezierBy* back = curve->reverse();
    for (const Case& c : cases) {
        node->setPosition(Vec2(110.0f, 10.0f));
        back->startWithTarget(node);
        // Started from the end point (110,10) at fraction 1 - t, the reverse lands on the same
        // absolute points as the forward curve did at t.
        back->update(1.0f - c.t);
        expectPosition(node, 10.0f + c.expected.x, 10.0f + c.expected.y, ("reverse at " + std::to_string(1 - c.t)).c_str());
    }

    // BezierTo: the same points in the parent's coordinates.
    const BezierConfig absolute{{110.0f, 10.0f}, {10.0f, 110.0f}, {110.0f, 110.0f}};
    BezierTo* to = BezierTo::create(1.0f, absolute);
    node->setPosition(Vec2(10.0f, 10.0f));
    to->startWithTarget(node);
    to->update(0.5f);
    expectPosition(node, 60.0f, 85.0f, "BezierTo half way");
    EXPECT_EQ(to->reverse(), nullptr);
    node->setPosition(Vec2(0.0f, 0.0f));
    runToEnd(to->clone());
    expectPosition(node, 110.0f, 10.0f, "BezierTo clone");
    // The BezierTo clone ended at (110,10), and the BezierBy clone adds its end offset (100,0),
    // giving (210,10).
    runToEnd(curve->clone());
    expectPosition(node, 210.0f, 10.0f, "BezierBy clone");
}

// --- ScaleTo / ScaleBy ---------------------------------------------------------------

// Records the scale setters in the order they are called.
class ScaleLog : public Node {
public:
    static ScaleLog* create()
    {
        auto* node = new ScaleLog();
        node->init();
        node->autorelease();
        return node;
    }
    void setScaleX(float scale) override
    {
        calls.push_back("x");
        Node::setScaleX(scale);
    }
    void setScaleY(float scale) override
    {
        calls.push_back("y");
        Node::setScaleY(scale);
    }
    void setScaleZ(float scale) override
    {
        calls.push_back("z");
        Node::setScaleZ(scale);
    }
    // The test clears this after its own setup, so only the action's setter calls remain for the
    // order check.
    std::vector<std::string> calls;
};

TEST_F(ActionPropertyTest, ScaleToAndScaleBy)
{
    ScaleLog* scaled = ScaleLog::create();
    scaled->setScale(1.5f);
    scaled->setScaleZ(5.0f);
    scaled->calls.clear();

    // createXY moves z toward 1; every update sets x, y and z in that order.
    ScaleTo* to = ScaleTo::createXY(1.0f, 2.0f, 3.0f);
    to->startWithTarget(scaled);
    // At 0.5, x goes from 1.5 to 1.75 (toward 2), y to 2.25 (toward 3) and z from 5 to 3 (toward
    // 1).
    to->update(0.5f);
    EXPECT_FLOAT_EQ(scaled->getScaleX(), 1.75f);
    EXPECT_FLOAT_EQ(scaled->getScaleY(), 2.25f);
    EXPECT_FLOAT_EQ(scaled->getScaleZ(), 3.0f);
    // A repeated update at the same fraction sets all three again, which makes six calls in x, y,
    // z order.
    to->update(0.5f);
    EXPECT_EQ(scaled->calls, (std::vector<std::string>{"x", "y", "z", "x", "y", "z"}));
    to->update(1.0f);
    EXPECT_FLOAT_EQ(scaled->getScaleZ(), 1.0f);
    EXPECT_EQ(to->reverse(), nullptr);
    ScaleTo* toClone = to->clone();
    scaled->setScale(7.0f);
    // The clone starts from the scale 7 it finds, not the original start, and still ends at (2,3).
    toClone->startWithTarget(scaled);
    toClone->update(1.0f);
    EXPECT_FLOAT_EQ(scaled->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(scaled->getScaleY(), 3.0f);

    // ScaleBy multiplies: 1.5 × 2 = 3; its reverse divides again.
    node->setScale(1.5f);
    ScaleBy* by = ScaleBy::create(1.0f, 2.0f);
    runToEnd(by);
    EXPECT_FLOAT_EQ(node->getScaleX(), 3.0f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 3.0f);
    EXPECT_FLOAT_EQ(node->getScaleZ(), 3.0f);
    // The reverse divides by the same factor of 2, bringing 3 back to 1.5 on every axis.
    runToEnd(by->reverse());
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(node->getScaleZ(), 1.5f);
    // createXY leaves z alone (factor 1).
    runToEnd(ScaleBy::createXY(1.0f, 2.0f, 4.0f)->clone());
    // From 1.5 each: x is 1.5 × 2 = 3, y is 1.5 × 4 = 6, and z stays 1.5.
    EXPECT_FLOAT_EQ(node->getScaleX(), 3.0f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 6.0f);
    EXPECT_FLOAT_EQ(node->getScaleZ(), 1.5f);
}

// --- Blink ---------------------------------------------------------------------------

TEST_F(ActionPropertyTest, BlinkHidesInTheFirstHalfOfEachSlice)
{
    struct Case {
        float t;
        bool visible;
    };
    // Two blinks over 1 s give slices of 0.5. The node is hidden from a slice's start up to its
    // quarter mark (0 to 0.25, 0.5 to 0.7 in the table) and shown in the rest.
    const Case cases[] = {{0.0f, false}, {0.2f, false}, {0.25f, false}, {0.3f, true},  {0.45f, true},
                          {0.5f, false}, {0.7f, false}, {0.8f, true},   {0.99f, true}};
    Blink* blink = Blink::create(1.0f, 2);
    blink->startWithTarget(node);
    for (const Case& c : cases) {
        blink->update(c.t);
        EXPECT_EQ(node->isVisible(), c.visible) << "t = " << c.t;
    }
    blink->stop();
    EXPECT_TRUE(node->isVisible());

    // Under the manager the last update changes nothing and stop restores.
    node->setVisible(false);
    // stop brings back the visibility the node had at start: hidden for the reverse, shown for the
    // clone.
    runToEnd(blink->reverse());
    EXPECT_FALSE(node->isVisible());
    node->setVisible(true);
    runToEnd(blink->clone());
    EXPECT_TRUE(node->isVisible());

    // No blinks (or a refused negative count): hidden until the action stops.
    for (int blinks : {0, -3}) {
        // With zero or a negative count, the node stays hidden at every fraction until stop shows
        // it again.
        Blink* still = Blink::create(1.0f, blinks);
        still->startWithTarget(node);
        for (float t : {0.1f, 0.6f, 0.99f}) {
            still->update(t);
            EXPECT_FALSE(node->isVisible()) << blinks << " blinks, t = " << t;
        }
        still->stop();
        EXPECT_TRUE(node->isVisible());
    }
}

// --- FadeTo / FadeIn / FadeOut -------------------------------------------------------

TEST_F(ActionPropertyTest, FadeToWrapsValuesPastTheEnds)
{
    struct Case {
        const char* name;
        int from;
        int to;
        float t;
        int expected;
    };
    const Case cases[] = {
        {"half way up", 0, 200, 0.5f, 100},
        {"truncated toward zero", 0, 255, 0.999f, 254},
        {"overshoot to 260 wraps to 4", 0, 200, 1.3f, 4},
        {"undershoot to -1 wraps to 255", 10, 0, 1.1f, 255},
        {"down", 255, 0, 0.25f, 191},
    };
    for (const Case& c : cases) {
        node->setOpacity(static_cast<uint8_t>(c.from));
        FadeTo* fade = FadeTo::create(1.0f, c.to);
        fade->startWithTarget(node);
        fade->update(c.t);
        EXPECT_EQ(node->getOpacity(), c.expected) << c.name;
    }
    // A target of 300 is stored as 300 - 256 = 44.
    EXPECT_EQ(FadeTo::create(1.0f, 300)->getToOpacity(), 44);
    EXPECT_EQ(FadeTo::create(1.0f, 80)->reverse(), nullptr);
    node->setOpacity(0);
    runToEnd(FadeTo::create(1.0f, 80)->clone());
    EXPECT_EQ(node->getOpacity(), 80);
}

TEST_F(ActionPropertyTest, FadeReverseReturnsToTheStartOpacity)
{
    // Fade in from 100 to 255, then the reverse back to 100, not to 0.
    node->setOpacity(100);
    FadeIn* in = FadeIn::create(1.0f);
    Sequence* there = Sequence::createWithTwoActions(in, in->reverse());
    there->startWithTarget(node);
    // Each half of the sequence gets 0.5 s. At 0.25 the fade in is half way from 100: 100 + 0.5 ×
    // 155 = 177.5 → 177. At 0.75 the reverse is half way back, at 177 again.
    there->update(0.25f);
    EXPECT_EQ(node->getOpacity(), 177);
    there->update(0.5f);
    EXPECT_EQ(node->getOpacity(), 255);
    there->update(0.75f);
    EXPECT_EQ(node->getOpacity(), 177);
    there->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 100);
    there->stop();

    // The same for a fade out from 180.
    node->setOpacity(180);
    FadeOut* out = FadeOut::create(1.0f);
    // The fade out's reverse goes back to 180, the opacity the fade out started from.
    runToEnd(Sequence::createWithTwoActions(out, out->reverse()));
    EXPECT_EQ(node->getOpacity(), 180);

    // Clones carry no link: a fade in goes to 255, a fade out to 0.
    node->setOpacity(100);
    FadeTo* linked = FadeIn::create(1.0f)->reverse();
    runToEnd(linked->clone());
    // Cloning the reverse of a fade in drops the link to that fade in, so it fades from 100 to 0.
    EXPECT_EQ(node->getOpacity(), 0);
    runToEnd(FadeIn::create(1.0f)->clone());
    EXPECT_EQ(node->getOpacity(), 255);
}

TEST_F(ActionPropertyTest, AFadeReverseKeepsItsLinkAlive)
{
    node->setOpacity(40);
    FadeIn* in = FadeIn::create(1.0f);
    // The fade in starts from 40, and its reverse later returns to that value.
    runToEnd(in);
    EXPECT_EQ(node->getOpacity(), 255);
    FadeTo* back = in->reverse();
    back->retain();
    // The fade in is gone from the pool and the manager; only the link holds it.
    test::drainPool();
    // The fade in survived the drain only through the link, and the reverse still returns the node
    // to 40.
    runToEnd(back);
    EXPECT_EQ(node->getOpacity(), 40);
    back->release();
}

} // namespace
} // namespace e2d
