/*
 * Tests the ease wrappers, each of which wraps an inner interval action and passes it a curve of
 * the normalized time instead of the time itself. A table pairs every ease class with a factory, a
 * reference curve from tweenfunc and the expected class of its reverse. Table-driven tests check
 * start, update and stop forwarding, reverse and clone for every row. Separate tests cover rate,
 * period and Bezier reversal, an elastic period of zero, eased moves driven frame by frame, the
 * ease's own time keeping, and refusal of a null inner action. Inner actions are JournalIntervals
 * whose calls land in the fixture's journal as strings such as "a update <value>".
 */
#include "engine/scene/ActionEase.h"

#include "engine/scene/ActionMove.h"
#include "engine/scene/TweenFunction.h"

#include "ActionFixture.h"

#include <functional>
#include <typeindex>
#include <vector>

namespace e2d {
namespace {

using test::Journal;
using test::JournalInterval;
using namespace tweenfunc;

// Adds nothing to ActionFixture; TEST_F needs a fixture class of its own name.
class ActionEaseTest : public test::ActionFixture {};

using MakeEase = std::function<ActionEase*(ActionInterval*)>;

// One row per ease class. name only labels failure messages. curve is the reference that journal
// values are compared against. reversedClass is compared with the dynamic type of the object that
// reverse() returns.
struct EaseRow {
    const char* name;
    MakeEase make;
    std::function<float(float)> curve;
    std::type_index reversedClass;
};

// Factory for ease classes whose create takes only the inner action.
template <class Ease>
MakeEase plain()
{
    return [](ActionInterval* inner) { return Ease::create(inner); };
}

// Captures the parameter by value so the returned factory stays valid after this call returns.
template <class Ease>
MakeEase with(float parameter)
{
    return [parameter](ActionInterval* inner) { return Ease::create(inner, parameter); };
}

// Every ease class: how to make it, the curve it hands its inner action, and
// the class of its reverse.
const std::vector<EaseRow>& easeTable()
{
    // Built once, on first use, and shared by all tests. The In and Out classes of the
    // exponential, sine, elastic, bounce and back families reverse to their opposite class. InOut
    // classes and the quadratic, quartic, quintic, circle, cubic and Bezier classes reverse to
    // their own class. The Bezier row expects linear output while no Bezier params are set.
    static const std::vector<EaseRow> rows = {
        {"EaseIn", with<EaseIn>(2.0f), [](float t) { return easeIn(t, 2.0f); }, typeid(EaseIn)},
        {"EaseOut", with<EaseOut>(2.0f), [](float t) { return easeOut(t, 2.0f); }, typeid(EaseOut)},
        {"EaseInOut", with<EaseInOut>(3.0f), [](float t) { return easeInOut(t, 3.0f); }, typeid(EaseInOut)},
        {"EaseExponentialIn", plain<EaseExponentialIn>(), expoEaseIn, typeid(EaseExponentialOut)},
        {"EaseExponentialOut", plain<EaseExponentialOut>(), expoEaseOut, typeid(EaseExponentialIn)},
        {"EaseExponentialInOut", plain<EaseExponentialInOut>(), expoEaseInOut, typeid(EaseExponentialInOut)},
        {"EaseSineIn", plain<EaseSineIn>(), sineEaseIn, typeid(EaseSineOut)},
        {"EaseSineOut", plain<EaseSineOut>(), sineEaseOut, typeid(EaseSineIn)},
        {"EaseSineInOut", plain<EaseSineInOut>(), sineEaseInOut, typeid(EaseSineInOut)},
        {"EaseElasticIn", with<EaseElasticIn>(0.4f), [](float t) { return elasticEaseIn(t, 0.4f); },
         typeid(EaseElasticOut)},
        {"EaseElasticOut", with<EaseElasticOut>(0.4f), [](float t) { return elasticEaseOut(t, 0.4f); },
         typeid(EaseElasticIn)},
        {"EaseElasticInOut", with<EaseElasticInOut>(0.4f), [](float t) { return elasticEaseInOut(t, 0.4f); },
         typeid(EaseElasticInOut)},
        {"EaseBounceIn", plain<EaseBounceIn>(), bounceEaseIn, typeid(EaseBounceOut)},
        {"EaseBounceOut", plain<EaseBounceOut>(), bounceEaseOut, typeid(EaseBounceIn)},
        {"EaseBounceInOut", plain<EaseBounceInOut>(), bounceEaseInOut, typeid(EaseBounceInOut)},
        {"EaseBackIn", plain<EaseBackIn>(), backEaseIn, typeid(EaseBackOut)},
        {"EaseBackOut", plain<EaseBackOut>(), backEaseOut, typeid(EaseBackIn)},
        {"EaseBackInOut", plain<EaseBackInOut>(), backEaseInOut, typeid(EaseBackInOut)},
        {"EaseBezierAction", plain<EaseBezierAction>(), linear, typeid(EaseBezierAction)},
        {"EaseQuadraticActionIn", plain<EaseQuadraticActionIn>(), quadraticIn, typeid(EaseQuadraticActionIn)},
        {"EaseQuadraticActionOut", plain<EaseQuadraticActionOut>(), quadraticOut, typeid(EaseQuadraticActionOut)},
        {"EaseQuadraticActionInOut", plain<EaseQuadraticActionInOut>(), quadraticInOut,
         typeid(EaseQuadraticActionInOut)},
        {"EaseQuarticActionIn", plain<EaseQuarticActionIn>(), quartEaseIn, typeid(EaseQuarticActionIn)},
        {"EaseQuarticActionOut", plain<EaseQuarticActionOut>(), quartEaseOut, typeid(EaseQuarticActionOut)},
        {"EaseQuarticActionInOut", plain<EaseQuarticActionInOut>(), quartEaseInOut, typeid(EaseQuarticActionInOut)},
        {"EaseQuinticActionIn", plain<EaseQuinticActionIn>(), quintEaseIn, typeid(EaseQuinticActionIn)},
        {"EaseQuinticActionOut", plain<EaseQuinticActionOut>(), quintEaseOut, typeid(EaseQuinticActionOut)},
        {"EaseQuinticActionInOut", plain<EaseQuinticActionInOut>(), quintEaseInOut, typeid(EaseQuinticActionInOut)},
        {"EaseCircleActionIn", plain<EaseCircleActionIn>(), circEaseIn, typeid(EaseCircleActionIn)},
        {"EaseCircleActionOut", plain<EaseCircleActionOut>(), circEaseOut, typeid(EaseCircleActionOut)},
        {"EaseCircleActionInOut", plain<EaseCircleActionInOut>(), circEaseInOut, typeid(EaseCircleActionInOut)},
        {"EaseCubicActionIn", plain<EaseCubicActionIn>(), cubicEaseIn, typeid(EaseCubicActionIn)},
        {"EaseCubicActionOut", plain<EaseCubicActionOut>(), cubicEaseOut, typeid(EaseCubicActionOut)},
        {"EaseCubicActionInOut", plain<EaseCubicActionInOut>(), cubicEaseInOut, typeid(EaseCubicActionInOut)},
    };
    return rows;
}

// The static_cast relies on every inner action here being a JournalInterval; reversed and cloned
// inners are JournalIntervals too, named "a'" and "a+".
JournalInterval* innerOf(const ActionEase* ease)
{
    return static_cast<JournalInterval*>(ease->getInnerAction());
}

TEST_F(ActionEaseTest, EveryEaseHandsItsCurveToTheInnerAction)
{
    // Pins the row count at 34, so a dropped or duplicated row fails here.
    EXPECT_EQ(easeTable().size(), 34u);
    for (const EaseRow& row : easeTable()) {
        ActionEase* ease = row.make(interval("a", 2.0f));
        ASSERT_NE(ease, nullptr) << row.name;
        // The ease reports its inner action's 2.0 duration unchanged.
        EXPECT_FLOAT_EQ(ease->getDuration(), 2.0f) << row.name;
        EXPECT_EQ(start(ease), (Journal{"a start"})) << row.name;
        // Covers both endpoints and interior points. The inner action must receive exactly
        // curve(t), not t.
        for (float t : {0.0f, 0.2f, 0.45f, 0.7f, 1.0f}) {
            EXPECT_EQ(at(ease, t), (Journal{"a update " + test::journalValue(row.curve(t))}))
                << row.name << " at t = " << t;
        }
        EXPECT_EQ(stop(ease), (Journal{"a stop"})) << row.name;
    }
}

TEST_F(ActionEaseTest, ReverseWrapsTheInnerReverseAndCloneCopies)
{
    for (const EaseRow& row : easeTable()) {
        ActionEase* ease = row.make(interval("a", 2.0f));

        // Reversing reverses the inner action as well ("a" becomes "a'") and keeps the 2.0
        // duration.
        ActionEase* reversed = ease->reverse();
        ASSERT_NE(reversed, nullptr) << row.name;
        EXPECT_EQ(std::type_index(typeid(*reversed)), row.reversedClass) << row.name;
        EXPECT_EQ(innerOf(reversed)->name(), "a'") << row.name;
        EXPECT_FLOAT_EQ(reversed->getDuration(), 2.0f) << row.name;

        // The clone keeps the ease class and wraps a cloned inner named "a+". Checking its curve
        // at 0.45 shows that parameters such as rate and period are copied.
        ActionEase* copy = ease->clone();
        ASSERT_NE(copy, nullptr) << row.name;
        EXPECT_EQ(std::type_index(typeid(*copy)), std::type_index(typeid(*ease))) << row.name;
        EXPECT_EQ(innerOf(copy)->name(), "a+") << row.name;
        start(copy);
        EXPECT_EQ(at(copy, 0.45f), (Journal{"a+ update " + test::journalValue(row.curve(0.45f))})) << row.name;

        // Nothing to wrap when the inner action cannot be reversed.
        EXPECT_EQ(row.make(interval("n", 1.0f, false))->reverse(), nullptr) << row.name;
    }
}

TEST_F(ActionEaseTest, ReverseParameters)
{
    // EaseIn and EaseOut reverse with the reciprocal rate, so 2 gives 0.5 and 4 gives 0.25.
    // EaseInOut keeps its rate of 3.
    EXPECT_FLOAT_EQ(static_cast<EaseIn*>(EaseIn::create(interval("a", 1.0f), 2.0f)->reverse())->getRate(), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<EaseOut*>(EaseOut::create(interval("a", 1.0f), 4.0f)->reverse())->getRate(), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<EaseInOut*>(EaseInOut::create(interval("a", 1.0f), 3.0f)->reverse())->getRate(),
                    3.0f);
    // An elastic reverse keeps its period of 0.7. With the period omitted, create uses 0.3.
    EXPECT_FLOAT_EQ(
        static_cast<EaseElastic*>(EaseElasticIn::create(interval("a", 1.0f), 0.7f)->reverse())->getPeriod(), 0.7f);
    EXPECT_FLOAT_EQ(EaseElasticOut::create(interval("a", 1.0f))->getPeriod(), 0.3f);

    // Bezier control values come back in reverse order: (0, 0.2, 0.9, 1) → (1, 0.9, 0.2, 0).
    EaseBezierAction* bezier = EaseBezierAction::create(interval("a", 1.0f));
    bezier->setBezierParams(0.0f, 0.2f, 0.9f, 1.0f);
    EaseBezierAction* reversed = bezier->reverse();
    start(reversed);
    // The reversed action must produce the Bezier value of the reversed control points at t =
    // 0.25.
    EXPECT_EQ(at(reversed, 0.25f), (Journal{"a' update " + test::journalValue(cubicBezier(1.0f, 0.9f, 0.2f, 0.0f, 0.25f))}));
    // The clone keeps the original control points, so its journal value is checked as a literal
    // string.
    EaseBezierAction* copy = bezier->clone();
    start(copy);
    EXPECT_EQ(at(copy, 0.25f), (Journal{"a+ update 0.2266"}));
}

TEST_F(ActionEaseTest, ElasticPeriodZero)
{
    // Fresh actions are built for each t, so no state carries over between samples.
    for (float t : {0.2f, 0.6f}) {
        ActionEase* inOut = EaseElasticInOut::create(interval("a", 1.0f), 0.0f);
        start(inOut);
        // With a period of 0, InOut does not fall back to the 0.3 default that In and Out use
        // below.
        EXPECT_EQ(at(inOut, t), (Journal{"a update " + test::journalValue(elasticEaseInOut(t, 0.45000002f))}));
        // In and Out would divide by zero; they use the default period instead.
        ActionEase* in = EaseElasticIn::create(interval("a", 1.0f), 0.0f);
        start(in);
        EXPECT_EQ(at(in, t), (Journal{"a update " + test::journalValue(elasticEaseIn(t, 0.3f))}));
        ActionEase* out = EaseElasticOut::create(interval("a", 1.0f), 0.0f);
        start(out);
        EXPECT_EQ(at(out, t), (Journal{"a update " + test::journalValue(elasticEaseOut(t, 0.3f))}));
    }
}

TEST_F(ActionEaseTest, EasedMovesUnderTheManager)
{
    // The exponential curve stops short: the move ends 0.1 points early.
    run(EaseExponentialIn::create(MoveBy::create(1.0f, Vec2(100.0f, 0.0f))));
    // Twenty frames of 0.06 add up to 1.2 s, longer than the 1 s move. running() ends the loop as
    // soon as the action finishes.
    for (int i = 0; i < 20 && running(); ++i) {
        frame(0.06f);
    }
    EXPECT_FALSE(running());
    EXPECT_NEAR(node->getPosition().x, 99.9f, 1e-4f);

    // Back Out overshoots the end point before settling on it.
    node->setPosition(Vec2::ZERO);
    run(EaseBackOut::create(MoveBy::create(1.0f, Vec2(100.0f, 0.0f))));
    // Records the largest x reached in any frame, because the overshoot is gone by the final
    // frame.
    float furthest = 0.0f;
    for (int i = 0; i < 20 && running(); ++i) {
        frame(0.06f);
        furthest = std::max(furthest, node->getPosition().x);
    }
    // The peak must pass 108, showing the move went past the 100 target.
    EXPECT_GT(furthest, 108.0f);
    EXPECT_NEAR(node->getPosition().x, 100.0f, 1e-3f);
}

TEST_F(ActionEaseTest, TheEaseCountsItsOwnTime)
{
    // The inner action is updated, never stepped: its own elapsed time stays 0.
    JournalInterval* inner = interval("a", 0.12f);
    ActionEase* ease = EaseSineIn::create(inner);
    run(ease);
    frame(0.06f);
    frame(0.06f);
    // After two frames the action is still running. The third frame sends the final update at 1
    // and the stop in the same frame.
    EXPECT_TRUE(running());
    EXPECT_EQ(frame(0.06f), (Journal{"a update 1", "a stop"}));
    EXPECT_FALSE(running());
    // The ease only calls update on the inner action, so the inner action's own elapsed time never
    // moves.
    EXPECT_EQ(inner->getElapsed(), 0.0f);
}

TEST_F(ActionEaseTest, MissingInnerActionIsRefused)
{
    // Each create form returns null rather than an ease around nothing: without a parameter, with
    // a rate, and the Bezier form.
    EXPECT_EQ(EaseSineIn::create(nullptr), nullptr);
    EXPECT_EQ(EaseIn::create(nullptr, 2.0f), nullptr);
    EXPECT_EQ(EaseBezierAction::create(nullptr), nullptr);
}

} // namespace
} // namespace e2d
