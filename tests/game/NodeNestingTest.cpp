// How deep scripts may nest nodes, through the real host on the headless
// surface: chains of 20,000 nodes built top down and bottom up, lists in
// lists, pages, stencils of stencils, and a stencil that would hold its own
// clipping node. Every row that would make the tree deeper than 1,000 levels
// is reported and adds nothing, and the frames that draw, enter and leave
// what was built go on. (Without the limit the recursive walks overflow the
// stack, at once under AddressSanitizer.)
#include "tests/game/ScreenHostFixture.h"

#include "game/Node/NodeNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

class NodeNestingTest : public ScreenHostTest {
protected:
    void SetUp() override
    {
        ScreenHostTest::SetUp();
        launch(std::string(kStageScript) + R"(
          -- Calls add(parent, child) down a chain of `count` new nodes made
          -- by make(), each under the last one added; answers how many were
          -- added and the number of reports.
          function chain(top, count, make, add)
            local tip, added, before = top, 0, #reported
            for i = 1, count do
              local n = make()
              local reports = #reported
              add(tip, n)
              if #reported == reports then tip = n; added = added + 1 end
            end
            return added, #reported - before
          end
          function lastReport() return reported[#reported].expression end
        )");
        tick(1);
    }
};

TEST_F(NodeNestingTest, ChainsStopAtTheLimitWhicheverWayTheyAreBuilt)
{
    static_assert(NodeNesting::kMaxNodeNesting == 1000, "the texts below");
    // Top down under the stage (level 1): 999 more levels.
    ASSERT_EQ(run("added, refused = chain(stage, 20000, P.geNode_create, P.geNode_addChild)"), "");
    EXPECT_EQ(eval("added .. ',' .. refused"), "999,19001");
    EXPECT_EQ(eval("lastReport()"), "depth(self) + height(child) <= 1000");
    tick(2);
    EXPECT_FALSE(lastFrame().rgba.empty());

    // Bottom up off the stage: each new root takes the chain so far.
    ASSERT_EQ(run(R"(
      root = P.geNode_create(); P.geNode_retain(root)
      grown, stopped = 1, 0
      for i = 1, 20000 do
        local top = P.geNode_create()
        local reports = #reported
        P.geNode_addChild(top, root)
        if #reported == reports then P.geNode_retain(top); P.geNode_release(root); root = top; grown = grown + 1
        else stopped = stopped + 1 end
      end
    )"),
              "");
    EXPECT_EQ(eval("grown .. ',' .. stopped"), "1000,19001");
    EXPECT_EQ(NodeNesting::heightOf(global<Node>("root")), 1000);
    // A full chain fits nowhere but alone.
    ASSERT_EQ(run("P.geNode_addChild(stage, root)"), "");
    EXPECT_EQ(eval("P.geNode_getParent(root)"), "nil");
    EXPECT_EQ(eval("lastReport()"), "depth(self) + height(child) <= 1000");
    // One level less fits on the stage, which enters, draws and leaves it.
    ASSERT_EQ(run("inner = P.geNode_getChildren(root)[1]; P.geNode_removeFromParent(inner); "
                  "P.geNode_addChild(stage, inner)"),
              "");
    EXPECT_EQ(eval("P.geNode_getParent(inner) == stage and P.geNode_isRunning(inner)"), "true");
    tick(2);
    ASSERT_EQ(run("P.geNode_removeAllChildren(stage); P.geNode_release(root)"), "");
    tick(2);
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(NodeNestingTest, ContainersAndStencilsCountTheirLevels)
{
    const struct {
        const char* name;
        const char* build; // sets added, refused
        const char* report;
    } cases[] = {
        {"lists in lists",
         "first = P.geListView_create(); P.geNode_addChild(stage, first) "
         "added, refused = chain(first, 2000, P.geListView_create, P.geListView_pushBackCustomItem)",
         "depth(self) + height(item) <= 1000"},
        {"pages in page views",
         "first = P.gePageView_create(); P.geNode_addChild(stage, first) "
         "added, refused = chain(first, 2000, P.gePageView_create, function(view, page) "
         "  local layout = P.geLayout_create(); P.geNode_addChild(layout, page) "
         "  P.gePageView_addPage(view, layout) end)",
         "depth(self) + height(page) <= 1000"},
        {"stencils of stencils",
         "local s = P.geNode_create(); added, refused = 0, 0 "
         "for i = 1, 2000 do local c = P.geClippingNode_create(s) "
         "  if c then s = c; added = added + 1 else refused = refused + 1 end end "
         "P.geNode_addChild(stage, s)",
         "depth(self) + height(child) <= 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c.build), "");
        EXPECT_GT(std::stoi(eval("added")), 400);
        EXPECT_GT(std::stoi(eval("refused")), 0);
        EXPECT_EQ(eval("lastReport()"), c.report);
        tick(2);
        EXPECT_FALSE(lastFrame().rgba.empty());
        ASSERT_EQ(run("P.geNode_removeAllChildren(stage)"), "");
        tick(1);
    }
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(NodeNestingTest, AStencilCannotHoldItsOwnClippingNode)
{
    ASSERT_EQ(run(R"(
      shape = P.geNode_create()
      clip = P.geClippingNode_create(shape)
      P.geNode_addChild(stage, clip)
      P.geNode_addChild(shape, clip)        -- has a parent already
      P.geNode_removeFromParent(clip)
      P.geNode_addChild(shape, clip)        -- would draw itself inside itself
      inner = P.geNode_create(); P.geNode_addChild(shape, inner)
      P.geNode_addChild(inner, clip)        -- so would this, one level down
      P.geNode_addChild(stage, clip)
    )"),
              "");
    EXPECT_EQ(eval("reported[#reported - 2].expression"), "child->getParent() == null");
    EXPECT_EQ(eval("reported[#reported - 1].expression .. '|' .. lastReport()"),
              "depth(self) + height(child) <= 1000|depth(self) + height(child) <= 1000");
    EXPECT_EQ(eval("P.geNode_getParent(clip) == stage and P.geNode_getChildrenCount(shape)"), "1");
    tick(2);
    EXPECT_EQ(eval("#handled"), "0");
}

} // namespace
} // namespace e2d::test
