// The action module as scripts use it: interval and instant actions run to
// their end on stage nodes, the easing wrappers, sequences, spawns and
// repeats with call-func actions calling back into Lua, the remove action,
// clones and reverses of call-funcs, and wrong arguments, through the real
// script host.
#include "tests/game/StageFixture.h"

#include "engine/scene/Action.h"
#include "engine/scene/Node.h"
#include "game/Action/geCallFunc.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

// Fixture for the action tests: each test drives the script host through run and eval, steps
// frames, and checks the tables reported and handled.
class ActionBindingsTest : public StageTest {
protected:
    // Runs the stage setup first, then defines the Lua helpers the tests share; any script error
    // fails the test before it starts.
    void SetUp() override
    {
        StageTest::SetUp();
        // counter(name) resets counts[name] to 0 and returns a call-func that adds one per call
        // and keeps in argsSeen how many arguments the callback got; bezier packs its six numbers
        // into an ffi float[6] for the Bezier constructors.
        ASSERT_EQ(run(R"(
          ffi = require 'ffi'
          counts = {}
          -- A call-func that counts its calls under `name`.
          function counter(name)
            counts[name] = 0
            return P.geCallFunc_create(function(...)
              counts[name] = counts[name] + 1
              argsSeen = select('#', ...)
            end)
          end
          function bezier(...) return ffi.new('float[6]', { ... }) end
        )"),
                  "");
    }

    // Long enough for every action of up to 0.5 s: steps are held to 0.06 s.
    void runOut() { frames(12, 0.06f); }
};

// Each case runs one action on a fresh node and checks where the node ends up once the action has
// finished.
TEST_F(ActionBindingsTest, IntervalAndInstantActionsReachTheirEnd)
{
    struct Case {
        const char* action; // made for the node n at (10, 10)
        // A Lua expression, evaluated after the action has run out.
        const char* read;
        // The text eval must give; for example MoveBy (30, -40) from (10, 10) gives 40,-30, and
        // FadeTo 300 keeps 300 - 256 = 44.
        const char* expected;
    };
    // BezierTo ends on the first pair (100, 50), and BezierBy on (10 + 100, 10 + 50); the Spawn's
    // move ends at x = 15 after 0.3 s while its scale runs on to 0.5 s.
    const Case cases[] = {
        {"P.geMoveBy_create(0.5, 30, -40)", "rounded(P.geNode_getPosition(n))", "40,-30"},
        {"P.geMoveTo_create(0.5, 30, -40)", "rounded(P.geNode_getPosition(n))", "30,-40"},
        {"P.geScaleTo_create(0.5, 2)", "rounded(P.geNode_getScale(n))", "2,2"},
        {"P.geScaleTo_create(0.5, 2, 3)", "rounded(P.geNode_getScale(n))", "2,3"},
        {"P.geScaleBy_create(0.5, 3)", "rounded(P.geNode_getScale(n))", "3,3"},
        {"P.geScaleBy_create(0.5, 2, 0.5)", "rounded(P.geNode_getScale(n))", "2,0.5"},
        {"P.geFadeTo_create(0.5, 300)", "P.geNode_getOpacity(n)", "44"}, // the low 8 bits
        {"P.geFadeOut_create(0.5)", "P.geNode_getOpacity(n)", "0"},
        {"P.geSequence_create(P.geFadeTo_create(0.1, 0), P.geFadeIn_create(0.3))", "P.geNode_getOpacity(n)", "255"},
        {"P.geJumpTo_create(0.5, 50, 0, 20, 2)", "rounded(P.geNode_getPosition(n))", "50,0"},
        {"P.geJumpBy_create(0.5, 50, 5, 20, 3)", "rounded(P.geNode_getPosition(n))", "60,15"},
        {"P.geBezierTo_create(0.5, bezier(100, 50, 20, 80, 60, 90))", "rounded(P.geNode_getPosition(n))", "100,50"},
        {"P.geBezierBy_create(0.5, bezier(100, 50, 20, 80, 60, 90))", "rounded(P.geNode_getPosition(n))",
         "110,60"},
        {"P.geBlink_create(0.5, 3)", "P.geNode_isVisible(n)", "true"}, // restored at the end
        {"P.geDelayTime_create(0.5)", "rounded(P.geNode_getPosition(n))", "10,10"},
        {"P.geSpawn_create(P.geMoveBy_create(0.3, 5, 0), P.geScaleTo_create(0.5, 2))",
         "rounded(P.geNode_getPositionX(n), P.geNode_getScaleX(n))", "15,2"},
        {"P.geSequence_create(P.geMoveBy_create(0.2, 5, 0))", "rounded(P.geNode_getPositionX(n))", "15"},
        {"P.geRemoveAction_create()", "P.geNode_getParent(n)", "nil"},
    };
    // The node is retained so it outlives a RemoveAction taking it off the stage, and so the last
    // step can read it.
    for (const Case& c : cases) {
        ASSERT_EQ(run(std::string("n = node(10, 10); P.geNode_retain(n); act = ") + c.action +
                      "; P.geNode_runAction(n, act)"),
                  "")
            << c.action;
        // While the action runs, the node reports it as its timeline.
        EXPECT_EQ(eval("P.geNode_getActionTimeline(n) == act"), "true") << c.action;
        // 12 frames of 0.06 s make 0.72 s, past every action's 0.5 s.
        runOut();
        EXPECT_EQ(eval(c.read), c.expected) << c.action;
        // A finished action is no longer the node's timeline.
        EXPECT_EQ(eval("P.geNode_getActionTimeline(n)"), "nil") << c.action << ": still running";
        // Removes the node with cleanup and drops the retain taken above; for the RemoveAction
        // case the node has no parent by now.
        ASSERT_EQ(run("P.geNode_removeFromParent(n, true); P.geNode_release(n)"), "");
    }
    // No case may have reported a fault or passed a script error to the handler.
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

// Each of the 35 wrappers is checked midway against the straight line and at the end against 100.
TEST_F(ActionBindingsTest, EasingsWrapTheirActionAndEndWhereItEnds)
{
    // Each ease moves its own node from 0 to 100 in one second; midway the
    // "in" curves lag the straight line, the "out" curves lead it.
    ASSERT_EQ(run(R"(
      eases = {
        { 'EaseIn', 2, 'in' }, { 'EaseOut', 2, 'out' }, { 'EaseInOut', 2, 'any' },
        { 'EaseExponentialIn', nil, 'in' }, { 'EaseExponentialOut', nil, 'out' }, { 'EaseExponentialInOut', nil, 'any' },
        { 'EaseSineIn', nil, 'in' }, { 'EaseSineOut', nil, 'out' }, { 'EaseSineInOut', nil, 'any' },
        { 'EaseElasticIn', 0.3, 'in' }, { 'EaseElasticOut', 0.3, 'out' }, { 'EaseElasticInOut', 0.3, 'any' },
        { 'EaseBounceIn', nil, 'in' }, { 'EaseBounceOut', nil, 'out' }, { 'EaseBounceInOut', nil, 'any' },
        { 'EaseBackIn', nil, 'in' }, { 'EaseBackOut', nil, 'out' }, { 'EaseBackInOut', nil, 'any' },
        { 'EaseBezierAction', nil, 'line' },
        { 'EaseQuadraticActionIn', nil, 'in' }, { 'EaseQuadraticActionOut', nil, 'out' },
        { 'EaseQuadraticActionInOut', nil, 'any' },
        { 'EaseQuarticActionIn', nil, 'in' }, { 'EaseQuarticActionOut', nil, 'out' },
        { 'EaseQuarticActionInOut', nil, 'any' },
        { 'EaseQuinticActionIn', nil, 'in' }, { 'EaseQuinticActionOut', nil, 'out' },
        { 'EaseQuinticActionInOut', nil, 'any' },
        { 'EaseCircleActionIn', nil, 'in' }, { 'EaseCircleActionOut', nil, 'out' },
        { 'EaseCircleActionInOut', nil, 'any' },
        { 'EaseCubicActionIn', nil, 'in' }, { 'EaseCubicActionOut', nil, 'out' },
        { 'EaseCubicActionInOut', nil, 'any' },
        { 'EaseIn', 3, 'in' },
      }
      for _, e in ipairs(eases) do
        e.node = node(0, 0)
        local create = P['ge' .. e[1] .. '_create']
        local move = P.geMoveTo_create(1, 100, 0)
        e.action = e[2] and create(move, e[2]) or create(move)
        if e.action then P.geNode_runAction(e.node, e.action) end
      end
      function midwayFaults()
        local faults = {}
        for _, e in ipairs(eases) do
          local x = P.geNode_getPositionX(e.node)
          local ok = (e[3] == 'in' and x < 49) or (e[3] == 'out' and x > 51)
            or (e[3] == 'line' and math.abs(x - 50) < 0.01) or e[3] == 'any'
          if not e.action or not ok then faults[#faults + 1] = e[1] .. '=' .. x end
        end
        return table.concat(faults, ' ')
      end
      function endFaults()
        local faults = {}
        for _, e in ipairs(eases) do
          local x = P.geNode_getPositionX(e.node)
          -- The exponential curves stop a hair short of 1 (the engine's curves).
          if math.abs(x - 100) > 0.2 then faults[#faults + 1] = e[1] .. '=' .. x end
        end
        return table.concat(faults, ' ')
      end
    )"),
              "");
    // Counting the rows makes sure a missing or renamed constructor cannot drop a row unnoticed.
    EXPECT_EQ(eval("#eases"), "35");
    frames(11, 0.05f); // the first step shows the start; ten more reach t = 0.5
    EXPECT_EQ(eval("midwayFaults()"), "");
    // The rate is the exponent: t^2 and t^3 at one half.
    EXPECT_EQ(eval("rounded(P.geNode_getPositionX(eases[1].node), P.geNode_getPositionX(eases[#eases].node))"),
              "25,12.5");
    // Twelve more frames of 0.05 s bring the total past the one-second move.
    frames(12, 0.05f);
    EXPECT_EQ(eval("endFaults()"), "");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

// Call-funcs inside repeats, forever-repeats, spawns and sequences call back into Lua; a failing
// callback is handled and its sequence goes on.
TEST_F(ActionBindingsTest, CallFuncsInSequencesAndRepeatsCallBackIntoLua)
{
    const int height = lua_gettop(state());
    ASSERT_EQ(run(R"(
      n = node(0, 0)
      P.geNode_runAction(n, P.geRepeat_create(P.geSequence_create(P.geMoveBy_create(0.1, 10, 0), counter('thrice')), 3))
      m = node(0, 0)
      forever = P.geRepeatForever_create(P.geSequence_create(P.geDelayTime_create(0.1), counter('ticks')))
      P.geNode_runAction(m, forever)
      s = node(0, 0)
      P.geNode_runAction(s, P.geSpawn_create(P.geMoveBy_create(0.2, 7, 0), counter('spawned')))
      -- A failing call-func is handled and the sequence goes on.
      f = node(0, 0)
      P.geNode_runAction(f, P.geSequence_create(P.geCallFunc_create(function() error('callback failed') end),
        P.geMoveBy_create(0.1, 0, 9), P.geCallFunc_create('not a function'), counter('after')))
    )"),
              "");
    runOut();
    // Three repeats of a 10-unit move and a call-func give 3 calls and x = 30.
    EXPECT_EQ(eval("counts.thrice .. ',' .. P.geNode_getPositionX(n)"), "3,30");
    EXPECT_EQ(eval("counts.spawned .. ',' .. P.geNode_getPositionX(s)"), "1,7");
    // The callbacks get no arguments.
    EXPECT_EQ(eval("argsSeen"), "0");
    // 0.72 s of 0.1 s delays allows at most 7 ticks; the lower bound leaves room for how the
    // frames split the delays.
    const int ticks = std::stoi(eval("counts.ticks"));
    EXPECT_GE(ticks, 5);
    EXPECT_LE(ticks, 7);
    // After the endless repeat is stopped, five more frames add no tick.
    ASSERT_EQ(run("P.geNode_stopAction(m, forever)"), "");
    frames(5, 0.06f);
    EXPECT_EQ(eval("counts.ticks"), std::to_string(ticks));

    // The error and the non-function call-func both reach handled, so there are 2 entries, while
    // the move (y = 9) and the last counter still run.
    EXPECT_EQ(eval("counts.after .. ',' .. P.geNode_getPositionY(f) .. ',' .. #handled"), "1,9,2");
    EXPECT_NE(eval("handled[1]").find("callback failed"), std::string::npos);
    EXPECT_EQ(lua_gettop(state()), height);

    // A call-func's function lives under the action in the registry until the action dies.
    ASSERT_EQ(run("cf = counter('once'); P.geNode_runAction(n, cf)"), "");
    // The fixture's registry table holds the callback under the action while the action lives.
    EXPECT_EQ(eval("type(registry[cf])"), "function");
    frames(2);
    // Once the action has run and been freed, its registry entry is gone.
    EXPECT_EQ(eval("counts.once .. ',' .. type(registry[cf])"), "1,nil");
}

TEST_F(ActionBindingsTest, ARemoveActionTakesItsNodeAndItsSequenceAway)
{
    // n is retained so that it can still be read after the remove action takes it off its parent.
    ASSERT_EQ(run(R"(
      n = node(0, 0)
      P.geNode_retain(n)
      P.geNode_runAction(n, P.geSequence_create(P.geMoveBy_create(0.1, 10, 0), P.geRemoveAction_create(),
        P.geDelayTime_create(0.1), counter('never')))
    )"),
              "");
    runOut();
    // The sequence stops with the removal: the delay and the counter after it never run, so
    // counts.never stays 0.
    EXPECT_EQ(eval("tostring(P.geNode_getParent(n)) .. ',' .. P.geNode_getPositionX(n) .. ',' .. counts.never"),
              "nil,10,0");
    EXPECT_EQ(eval("P.geNode_getActionTimeline(n)"), "nil");
    ASSERT_EQ(run("P.geNode_release(n)"), "");
}

TEST_F(ActionBindingsTest, ClonedAndReversedCallFuncsKeepTheirFunction)
{
    // seq is retained so that it, and the cf inside it, outlive the copies made below.
    ASSERT_EQ(run(R"(
      cf = counter('calls')
      seq = P.geSequence_create(P.geMoveBy_create(0.1, 10, 0), cf)
      P.geNode_retain(seq)
      a = node(0, 0); b = node(0, 0); c = node(0, 0)
    )"),
              "");
    // Fetches the C++ objects behind the Lua globals, so the copies are made by the engine's own
    // clone and reverse.
    auto* sequence = global<Action>("seq");
    auto* callFunc = global<geCallFunc>("cf");
    Action* clone = sequence->clone();
    Action* reversed = sequence->reverse();
    geCallFunc* single = callFunc->reverse();
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(reversed, nullptr);
    ASSERT_NE(single, nullptr);
    // Makes single a Lua global so that its registry entry can be looked up.
    setGlobalObject("single", single);
    global<Node>("a")->runAction(clone);
    global<Node>("b")->runAction(reversed);
    global<Node>("c")->runAction(single);
    // The reversed call-func calls the same Lua function as the original.
    EXPECT_EQ(eval("registry[single] == registry[cf]"), "true");
    runOut();
    // The clone, the reversed sequence and the reversed call-func each call back once: 3 calls.
    EXPECT_EQ(eval("counts.calls .. ',' .. #handled"), "3,0");
    // The reversed MoveBy moves by -10.
    EXPECT_EQ(eval("rounded(P.geNode_getPositionX(a), P.geNode_getPositionX(b))"), "10,-10");
    // Each copy's entry goes with it; the original's stays while it lives.
    EXPECT_EQ(eval("tostring(registry[single]) .. ',' .. type(registry[cf])"), "nil,function");
    // Releasing seq frees it and the cf it holds, which clears cf's registry entry.
    ASSERT_EQ(run("P.geNode_release(seq)"), "");
    EXPECT_EQ(eval("registry[cf]"), "nil");
}

TEST_F(ActionBindingsTest, WrongArgumentsAreReportedAndNothingBreaks)
{
    ASSERT_EQ(run(R"(
      n = node(0, 0)
      move = P.geMoveBy_create(1, 1, 1)
      cf = P.geCallFunc_create(print)
    )"),
              "");
    // A sequence of no actions answers nil.
    EXPECT_EQ(eval("P.geSequence_create()"), "nil");
    // Each pair gives an expression and how it must fail: a Lua argument error naming the
    // argument, or a report of the given kind.
    expectWrongCalls({
        {"P.geMoveBy_create('slow', 1, 1)", "error:bad argument #1"},
        {"P.geMoveTo_create(1, 1)", "error:bad argument #3"},
        {"P.geScaleTo_create(1, 2, 'tall')", "error:bad argument #3"},
        {"P.geFadeTo_create(1)", "error:bad argument #2"},
        {"P.geJumpBy_create(1, 1, 1, 1)", "error:bad argument #5"},
        {"P.geSequence_create(move, 5)", "error:bad argument #2"},
        {"P.geSpawn_create(nil, move)", "error:bad argument #1"},
        {"P.geRepeat_create(move, 'twice')", "error:bad argument #2"},
        {"P.geEaseIn_create(move)", "error:bad argument #2"},
        {"P.geEaseSineIn_create('move')", "error:bad argument #1"},
        {"P.geBlink_create(1)", "error:bad argument #2"},
        // Null actions, actions of the wrong kind, nodes, bad configurations.
        {"P.geSequence_create(move, pointer(nil))", "report:action"},
        {"P.geSpawn_create(move, n)", "report:action"},
        {"P.geRepeatForever_create(cf)", "report:action"}, // not an interval action
        {"P.geRepeat_create(n, 2)", "report:action"},
        {"P.geEaseSineIn_create(cf)", "report:action"},
        {"P.geEaseElasticOut_create(pointer(nil), 0.3)", "report:action"},
        {"P.geBezierTo_create(1, {})", "report:config"},
        {"P.geBezierBy_create(1, ffi.new('float[4]'))", "report:config"},
        {"P.geBezierBy_create(1, ffi.new('float *'))", "report:config"},
    });
    EXPECT_EQ(eval("reported[1].tag .. '|' .. reported[1].file"), "\ncpp error|Classes/Action");
    // Refused constructors answer nil.
    EXPECT_EQ(eval("tostring(P.geRepeatForever_create(cf)) .. ',' .. tostring(P.geBezierTo_create(1, {}))"),
              "nil,nil");
    // The actions still work.
    ASSERT_EQ(run("P.geNode_runAction(n, P.geSequence_create(move, cf))"), "");
    // 20 frames of 0.06 s make 1.2 s, past the one-second move, so the sequence ends.
    frames(20, 0.06f);
    // Moving by (1, 1) from (0, 0) leaves the node at 1,1.
    EXPECT_EQ(eval("rounded(P.geNode_getPosition(n))"), "1,1");
}

} // namespace
} // namespace e2d::test
