// The references scripts own through geNode_retain and geNode_release: a
// script gives back only what it took, so releasing an object it never
// retained (a node on the stage, a running action, a fresh object the pool
// holds) is reported and leaves the engine's references alone; and what a
// closing Lua state still owned is given back. (Run with AddressSanitizer,
// a freed node or action left in the scene or the action manager fails the
// test.)
#include "tests/game/StageFixture.h"

#include "engine/scene/Action.h"
#include "engine/scene/Node.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/ScriptRetains.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

class ScriptRetainsTest : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        ASSERT_EQ(run(R"(
          function bind(object)
            P.initLuaID(object)
            local t = { onEnter = function() end, onExit = function() end }
            registry[object] = t
            return t
          end
          function gone(t) return t[0] == 0 end
        )"),
                  "");
    }

    // The reference count of the engine object held in the global `name`.
    unsigned countOf(const char* name) { return global<Ref>(name)->getReferenceCount(); }
};

TEST_F(ScriptRetainsTest, ReleasesWithoutARetainAreReportedAndLeaveTheEnginesReferences)
{
    ASSERT_EQ(run(R"(
      attached = node(5, 5); attachedTable = bind(attached)
      mover = node(0, 0)
      running = P.geMoveBy_create(10, 100, 0); runningTable = bind(running)
      P.geNode_runAction(mover, running)
    )"),
              "");
    frames(1);
    const unsigned attachedCount = countOf("attached");
    const unsigned runningCount = countOf("running");
    const struct {
        const char* name;
        const char* call;
    } cases[] = {
        {"a node attached to the stage", "P.geNode_release(attached)"},
        {"an action the action manager runs", "P.geNode_release(running)"},
        {"a fresh node the pool holds", "fresh = P.geNode_create(); P.geNode_release(fresh)"},
        {"a second release after a balanced pair", "P.geNode_retain(attached); P.geNode_release(attached); "
                                                   "P.geNode_release(attached)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = std::stoi(eval("#reported"));
        ASSERT_EQ(run(c.call), "");
        ASSERT_EQ(std::stoi(eval("#reported")), before + 1);
        EXPECT_EQ(eval("reported[#reported].expression .. '|' .. reported[#reported].file"),
                  "self was retained by the script|Classes/Node");
    }
    EXPECT_EQ(countOf("attached"), attachedCount);
    EXPECT_EQ(countOf("running"), runningCount);
    // Both go on living where the engine keeps them.
    frames(3, 0.1f);
    EXPECT_EQ(eval("list(gone(attachedTable), gone(runningTable), P.geNode_getParent(attached) == stage)"),
              "false,false,true");
    EXPECT_EQ(eval("P.geNode_getActionTimeline(mover) == running and P.geNode_getPositionX(mover) > 0"), "true");
    // The engine still drops them when it is done with them.
    ASSERT_EQ(run("P.geNode_removeFromParent(attached); P.geNode_stopAllActions(mover)"), "");
    EXPECT_EQ(eval("list(gone(attachedTable), gone(runningTable))"), "true,true");
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(ScriptRetainsTest, ScriptsGiveBackWhatTheyTookAndNoMore)
{
    ASSERT_EQ(run(R"(
      loose = P.geNode_create(); looseTable = bind(loose)
      P.geNode_retain(loose); P.geNode_retain(loose)
    )"),
              "");
    frames(1); // the pool's reference goes
    auto* loose = global<Node>("loose");
    EXPECT_EQ(ScriptRetains::countOf(loose), 2u);
    EXPECT_EQ(loose->getReferenceCount(), 2u);
    ASSERT_EQ(run("P.geNode_release(loose)"), "");
    EXPECT_EQ(eval("gone(looseTable)"), "false");
    EXPECT_EQ(ScriptRetains::countOf(loose), 1u);
    ASSERT_EQ(run("P.geNode_release(loose)"), "");
    EXPECT_EQ(eval("gone(looseTable)"), "true"); // the last reference was the script's
    EXPECT_EQ(ScriptRetains::countOf(loose), 0u);
    // The dead address is refused before any count is looked at.
    ASSERT_EQ(run("P.geNode_release(loose)"), "");
    EXPECT_EQ(eval("reported[#reported].expression"), "self");
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(ScriptRetainsTest, AClosingStateGivesBackTheReferencesItsScriptsOwned)
{
    ASSERT_EQ(run(R"(
      kept = P.geNode_create(); P.geNode_retain(kept); P.geNode_retain(kept)
      shown = node(1, 1); P.geNode_retain(shown)
    )"),
              "");
    frames(1);
    // Observed from here: the test's own references keep both alive.
    Ref* kept = global<Ref>("kept");
    Ref* shown = global<Ref>("shown");
    kept->retain();
    shown->retain();
    EXPECT_EQ(kept->getReferenceCount(), 3u);
    const unsigned shownCount = shown->getReferenceCount();
    app->createLuaState(); // a new state: the old one closes
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(shown->getReferenceCount(), shownCount - 1);
    EXPECT_EQ(ScriptRetains::size(), 0u);
    kept->release();
    shown->release();
}

} // namespace
} // namespace e2d::test
