// How deep scripts may nest actions, through the real host on the headless
// surface: chains of 20,000 sequences, spawns, repeats, endless repeats and
// eases, one in the next, and lists folded into one sequence or spawn (from
// the left while that stays within the limit, a few levels deep past it).
// Every row that would nest deeper than 1,024 levels is reported and answers
// nil, and an action at the limit runs on a node, stops and is freed. A list
// given whole, folded from the left up to 1,000 levels, still leaves room to
// wrap it at every length.
// (Without the limit the engine's recursive walks overflow the stack.)
#include "tests/game/ScreenHostFixture.h"

#include "engine/scene/Action.h"
#include "game/Action/ActionBindings.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

class ActionNestingTest : public ScreenHostTest {
protected:
    void SetUp() override
    {
        ScreenHostTest::SetUp();
        launch(std::string(kStageScript) + R"(
          function leaf() return P.geMoveBy_create(1, 1, 0) end
          -- n moves, each a little longer than the one before.
          function list(n)
            local t = {}
            for i = 1, n do t[i] = P.geMoveBy_create(i / 100, 1, 0) end
            return t
          end
          -- Wraps `top` in wrap(top) 20,000 times, keeping each action the
          -- row makes; answers how many it made and how many it refused.
          function chain(wrap)
            local made, refused = 0, 0
            top = leaf()
            for i = 1, 20000 do
              local reports = #reported
              local next = wrap(top)
              if next then top = next; made = made + 1 end
              if #reported > reports then refused = refused + 1 end
            end
            return made, refused
          end
          -- Runs `top` on a new node on the stage.
          function runTop()
            runner = P.geNode_create(); P.geNode_addChild(stage, runner)
            P.geNode_runAction(runner, top)
          end
          function lastReport() return reported[#reported].expression end
        )");
        tick(1);
    }

    int depthOfTop() { return global<Action>("top")->getNestingDepth(); }
    // The levels the limit counts (a list given whole is one).
    int levelsOfTop() { return global<Action>("top")->getNestingLevels(); }

    // Runs `top` for a few frames, stops it and lets it go.
    void runAndDrop()
    {
        ASSERT_EQ(run("runTop()"), "");
        tick(4);
        ASSERT_EQ(run("P.geNode_stopAllActions(runner); P.geNode_removeFromParent(runner)"), "");
        tick(2);
    }
};

TEST_F(ActionNestingTest, ChainsStopAtTheLimitWhicheverRowBuildsThem)
{
    static_assert(kMaxActionNesting == 1024, "the texts below");
    const struct {
        const char* name;
        const char* wrap;
        const char* report;
    } cases[] = {
        {"sequence of one", "function(a) return P.geSequence_create(a) end", "depth(action) < 1024"},
        {"sequence of two", "function(a) return P.geSequence_create(a, leaf()) end", "depth(sequence) <= 1024"},
        {"sequence, last", "function(a) return P.geSequence_create(leaf(), leaf(), a) end",
         "depth(sequence) <= 1024"},
        {"spawn of one", "function(a) return P.geSpawn_create(a) end", "depth(action) < 1024"},
        {"spawn of two", "function(a) return P.geSpawn_create(leaf(), a) end", "depth(spawn) <= 1024"},
        {"repeat", "function(a) return P.geRepeat_create(a, 1) end", "depth(action) < 1024"},
        {"repeat forever", "function(a) return P.geRepeatForever_create(a) end", "depth(action) < 1024"},
        {"ease", "function(a) return P.geEaseSineInOut_create(a) end", "depth(action) < 1024"},
        {"ease with a rate", "function(a) return P.geEaseIn_create(a, 2) end", "depth(action) < 1024"},
        {"every kind in turn",
         "function(a) turn = (turn or 0) % 5 + 1 "
         "  if turn == 1 then return P.geSequence_create(a, leaf()) elseif turn == 2 then return P.geSpawn_create(a) "
         "  elseif turn == 3 then return P.geRepeat_create(a, 1) elseif turn == 4 then return P.geEaseBackIn_create(a) "
         "  else return P.geRepeatForever_create(a) end end",
         "depth(action) < 1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(std::string("made, refused = chain(") + c.wrap + ")"), "");
        const int made = std::stoi(eval("made"));
        EXPECT_GE(made, kMaxActionNesting - 10);
        EXPECT_LE(made, kMaxActionNesting - 1);
        EXPECT_EQ(eval("made + refused"), "20000");
        EXPECT_EQ(eval("lastReport()"), c.report);
        EXPECT_EQ(levelsOfTop(), kMaxActionNesting);
        // A list of more than one counts one level over the pairs of its fold.
        EXPECT_LE(depthOfTop(), kMaxActionNesting + 1);
        runAndDrop();
    }
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(ActionNestingTest, ListsWithinTheLimitFoldFromTheLeft)
{
    // One level per action after the first (a spawn of moves of growing
    // length two, padding the fold so far): the longest list that fits folds
    // from the left to the limit, runs, stops and is freed; one action more
    // folds a few levels deep instead of being refused.
    const struct {
        const char* name;
        const char* make; // the row called with the list
        int fits;         // the longest list that folds from the left
        int depth;        // its levels
        int over;         // the levels of one action more
    } cases[] = {
        {"sequence", "P.geSequence_create", 1000, 1000, 11},
        {"spawn", "P.geSpawn_create", 500, 999, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(std::string("make = ") + c.make), "");
        const std::string fits = std::to_string(c.fits);
        ASSERT_EQ(run("before = #reported; top = make(unpack(list(" + fits + " + 1)))"), "");
        EXPECT_EQ(eval("top ~= nil and #reported == before"), "true");
        EXPECT_EQ(depthOfTop(), c.over);
        ASSERT_EQ(run("top = make(unpack(list(" + fits + ")))"), "");
        EXPECT_EQ(eval("top ~= nil and #reported == before"), "true");
        EXPECT_EQ(depthOfTop(), c.depth);
        runAndDrop();
    }
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(ActionNestingTest, ListsGivenWholeAreWrappedAtEveryLength)
{
    // Around the longest lists that fold from the left (a sequence of 1,000
    // moves, a spawn of 500), a list made in one call is held by each row
    // that holds actions, once: none is refused. Those within the fold's
    // limit are its fold from the left (one level per action after the
    // first; a spawn of moves of growing length two), longer ones a few
    // levels deep.
    const struct {
        const char* make; // the row called with the list
        int count;
        int depth; // the list's levels
    } lists[] = {
        {"P.geSequence_create", 998, 998}, {"P.geSequence_create", 999, 999},
        {"P.geSequence_create", 1000, 1000}, {"P.geSequence_create", 1001, 11},
        {"P.geSpawn_create", 499, 997},     {"P.geSpawn_create", 500, 999},
        {"P.geSpawn_create", 501, 19},
    };
    const struct {
        const char* name;
        const char* wrap;
        int levels; // the most it adds
    } wraps[] = {
        {"ease", "function(a) return P.geEaseSineIn_create(a) end", 1},
        {"ease with a rate", "function(a) return P.geEaseIn_create(a, 2) end", 1},
        {"repeat", "function(a) return P.geRepeat_create(a, 3) end", 1},
        {"repeat forever", "function(a) return P.geRepeatForever_create(a) end", 1},
        {"sequence, first", "function(a) return P.geSequence_create(a, leaf()) end", 1},
        {"sequence, last", "function(a) return P.geSequence_create(leaf(), leaf(), a) end", 1},
        {"spawn", "function(a) return P.geSpawn_create(leaf(), a) end", 2},
        {"a repeat of an ease", "function(a) return P.geRepeat_create(P.geEaseBounceOut_create(a), 2) end", 2},
    };
    for (const auto& l : lists) {
        const std::string list = std::string(l.make) + "(unpack(list(" + std::to_string(l.count) + ")))";
        SCOPED_TRACE(list);
        ASSERT_EQ(run("before = #reported; whole = " + list + "; top = whole"), "");
        ASSERT_EQ(eval("whole ~= nil and #reported == before"), "true");
        EXPECT_EQ(depthOfTop(), l.depth);
        for (const auto& w : wraps) {
            SCOPED_TRACE(w.name);
            ASSERT_EQ(run(std::string("top = (") + w.wrap + ")(whole)"), "");
            EXPECT_EQ(eval("top ~= nil and #reported == before"), "true");
            if (eval("top ~= nil") == "true") {
                EXPECT_GT(depthOfTop(), l.depth);
                EXPECT_LE(depthOfTop(), l.depth + w.levels);
            }
        }
    }
    // The deepest of them runs, stops and is freed.
    ASSERT_EQ(run("top = P.geEaseSineIn_create(P.geSequence_create(unpack(list(1000))))"), "");
    runAndDrop();
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(ActionNestingTest, LongListsFoldAFewLevelsDeep)
{
    // A list of 5,000 moves folds into a balanced tree of pairs, 13 levels
    // over its leaves (a spawn of moves of growing length pads up to one more
    // per level); only an action in it that is itself nested near the limit
    // takes the fold past it.
    const struct {
        const char* name;
        const char* make; // the row called with the list
        int depth;        // the most levels of 5,000 moves
        const char* report;
    } cases[] = {
        {"sequence", "P.geSequence_create", 14, "depth(sequence) <= 1024"},
        {"spawn", "P.geSpawn_create", 27, "depth(spawn) <= 1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(std::string("make = ") + c.make), "");
        ASSERT_EQ(run("before = #reported; top = make(unpack(list(5000)))"), "");
        EXPECT_EQ(eval("top ~= nil and #reported == before"), "true");
        EXPECT_LE(depthOfTop(), c.depth);
        EXPECT_GE(depthOfTop(), 14);
        runAndDrop();

        // The list given whole counts one level above its deepest action,
        // however deep its fold: 1,023 levels of repeats in the middle of
        // it fit, 1,024 do not.
        ASSERT_EQ(run("deep = leaf() for i = 1, 1022 do deep = P.geRepeat_create(deep, 1) end "
                      "moves = list(5000); moves[2500] = deep; before = #reported; fits = make(unpack(moves))"),
                  "");
        EXPECT_EQ(eval("fits ~= nil and #reported == before"), "true");
        EXPECT_EQ(global<Action>("fits")->getNestingLevels(), kMaxActionNesting);
        EXPECT_GT(global<Action>("fits")->getNestingDepth(), kMaxActionNesting);
        ASSERT_EQ(run("deep = P.geRepeat_create(deep, 1) moves[2500] = deep; before = #reported; "
                      "over = make(unpack(moves))"),
                  "");
        EXPECT_EQ(eval("over == nil and #reported == before + 1"), "true");
        EXPECT_EQ(eval("lastReport()"), c.report);
    }
    EXPECT_EQ(eval("#handled"), "0");
}

} // namespace
} // namespace e2d::test
