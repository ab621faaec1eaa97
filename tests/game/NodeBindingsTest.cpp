// The geNode module as scripts use it: nodes created, attached, transformed,
// coloured, queried (bounding boxes in the scene root's space), removed,
// retained and released, and wrong arguments, through the real script host
// with a running stage.
#include "tests/game/StageFixture.h"

#include "engine/scene/Node.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

class NodeBindingsTest : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        // gone(t): whether the object bound to the script table t has died.
        ASSERT_EQ(run(R"(
          local function nothing() end
          function bind(object)
            P.initLuaID(object)
            local t = { onEnter = nothing, onExit = nothing }
            registry[object] = t
            return t
          end
          function gone(t) return t[0] == 0 end
        )"),
                  "");
    }
};

TEST_F(NodeBindingsTest, NodesAreAttachedNamedAndFoundAmongTheirParentsChildren)
{
    ASSERT_EQ(run(R"(
      parent = node(0, 0)
      a = P.geNode_create(); b = P.geNode_create(); c = P.geNode_create()
      P.geNode_setName(a, 'own')
      P.geNode_addChild(parent, a)          -- z 0, keeps its name
      P.geNode_addChild(parent, b, 5, 'bee')
      P.geNode_addChild(parent, c, -1, 42)  -- a number is a name too
      P.geNode_setTag(c, 7)
    )"),
              "");
    EXPECT_EQ(eval("P.geNode_getClassID() .. '|' .. P.geNode_getClassName()"), "N3e2d4NodeE|N3e2d4NodeE");
    EXPECT_EQ(eval("P.geNode_getChildrenCount(parent)"), "3");
    EXPECT_EQ(eval("(function() local k = P.geNode_getChildren(parent) return #k == 3 and k[1] == a and k[2] == b"
                   " and k[3] == c end)()"),
              "true");
    EXPECT_EQ(eval("list(P.geNode_getName(a), P.geNode_getName(b), P.geNode_getName(c))"), "own,bee,42");
    EXPECT_EQ(eval("P.geNode_getChildByName(parent, 'bee') == b and P.geNode_getChildByTag(parent, 7) == c"), "true");
    EXPECT_EQ(eval("list(P.geNode_getChildByName(parent, 'none'), P.geNode_getChildByTag(parent, 8))"), "nil,nil");
    EXPECT_EQ(eval("list(P.geNode_getLocalZOrder(a), P.geNode_getLocalZOrder(b), P.geNode_getLocalZOrder(c))"),
              "0,5,-1");
    EXPECT_EQ(eval("P.geNode_getParent(b) == parent and P.geNode_getParent(stage) == nil"), "true");
    EXPECT_EQ(eval("list(P.geNode_getTag(a), P.geNode_getTag(c))"), "-1,7");
    EXPECT_EQ(eval("P.geNode_isRunning(b) and not P.geNode_isRunning(P.geNode_create())"), "true");

    // A childless node gives an empty table, never nil.
    EXPECT_EQ(eval("type(P.geNode_getChildren(a)) .. #P.geNode_getChildren(a)"), "table0");
    ASSERT_EQ(run("P.geNode_setLocalZOrder(a, 9)"), "");
    EXPECT_EQ(eval("P.geNode_getLocalZOrder(a)"), "9");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(NodeBindingsTest, TransformsReadBackAndConvertPoints)
{
    ASSERT_EQ(run(R"(
      n = node(100, 50)
      P.geNode_setRotation(n, 30)
      P.geNode_setContentSize(n, 40, 20)
      P.geNode_setAnchorPoint(n, 0.5, 0.25)
    )"),
              "");
    EXPECT_EQ(eval("list(P.geNode_getPosition(n))"), "100,50");
    EXPECT_EQ(eval("list(P.geNode_getPositionX(n), P.geNode_getPositionY(n))"), "100,50");
    EXPECT_EQ(eval("P.geNode_getRotation(n)"), "30");
    EXPECT_EQ(eval("list(P.geNode_getContentSize(n))"), "40,20");
    EXPECT_EQ(eval("list(P.geNode_getAnchorPoint(n))"), "0.5,0.25");

    struct ScaleCase {
        const char* call;
        const char* expected; // "x,y"
    };
    const ScaleCase scales[] = {
        {"P.geNode_setScale(n, 2)", "2,2"},
        {"P.geNode_setScale(n, 2, 3)", "2,3"},
        {"P.geNode_setScale(n, 4, nil)", "4,4"},
        {"P.geNode_setScale(n, 2, 'wide')", "2,0"}, // a second factor that is no number counts as 0
        {"P.geNode_setScaleX(n, 1.5)", "1.5,0"},
        {"P.geNode_setScaleY(n, 0.5)", "1.5,0.5"},
    };
    for (const ScaleCase& c : scales) {
        ASSERT_EQ(run(c.call), "") << c.call;
        EXPECT_EQ(eval("list(P.geNode_getScale(n))"), c.expected) << c.call;
        EXPECT_EQ(eval("list(P.geNode_getScaleX(n), P.geNode_getScaleY(n))"), c.expected) << c.call;
    }

    // Conversions go through the node's transform and come back.
    ASSERT_EQ(run("P.geNode_setRotation(n, 0); P.geNode_setScale(n, 2)"), "");
    EXPECT_EQ(eval("list(P.geNode_convertToWorldSpace(n, 10, 5))"), "80,50"); // 100 + 2 * (10 - 20), 50 + 2 * (5 - 5)
    EXPECT_EQ(eval("list(P.geNode_convertToNodeSpace(n, 80, 50))"), "10,5");
    EXPECT_EQ(eval("list(P.geNode_convertToWorldSpaceAR(n, 10, 5))"), "120,60");
    EXPECT_EQ(eval("list(P.geNode_convertToNodeSpaceAR(n, 120, 60))"), "10,5");
    // Ignoring the anchor places the lower-left corner at the position.
    ASSERT_EQ(run("P.geNode_setScale(n, 1); P.geNode_ignoreAnchorPointForPosition(n, true)"), "");
    EXPECT_EQ(eval("list(P.geNode_convertToWorldSpace(n, 0, 0))"), "100,50");
    EXPECT_EQ(eval("#reported"), "0");
}

TEST_F(NodeBindingsTest, ColourOpacityAndVisibilityTakeTheLowBitsAndCascade)
{
    ASSERT_EQ(run("parent = node(); child = P.geNode_create(); P.geNode_addChild(parent, child)"), "");
    struct OpacityCase {
        int value;
        const char* expected;
    };
    for (const OpacityCase& c : {OpacityCase{128, "128"}, {256, "0"}, {-1, "255"}, {300, "44"}}) {
        ASSERT_EQ(run("P.geNode_setOpacity(parent, " + std::to_string(c.value) + ")"), "");
        EXPECT_EQ(eval("P.geNode_getOpacity(parent)"), c.expected) << c.value;
    }
    ASSERT_EQ(run("P.geNode_setColor(child, 255, 256 + 10, -2)"), "");
    EXPECT_EQ(eval("list(P.geNode_getColor(child))"), "255,10,254");

    // The parent's opacity reaches the child only with the cascade on.
    auto* child = global<Node>("child");
    ASSERT_EQ(run("P.geNode_setOpacity(parent, 128)"), "");
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    ASSERT_EQ(run("P.geNode_setCascadeOpacityEnabled(parent, true)"), "");
    EXPECT_EQ(child->getDisplayedOpacity(), 128);

    // Visibility, flipped child by child, and up to the root.
    ASSERT_EQ(run(R"(
      other = P.geNode_create(); P.geNode_addChild(parent, other)
      P.geNode_setVisible(other, false)
      P.geNode_reverseChildrenVisible(parent)
    )"),
              "");
    EXPECT_EQ(eval("list(P.geNode_isVisible(child), P.geNode_isVisible(other))"), "false,true");
    EXPECT_EQ(eval("list(P.geNode_isRootVisible(other), P.geNode_isRootVisible(child))"), "true,false");
    ASSERT_EQ(run("P.geNode_setVisible(parent)"), ""); // missing is false
    EXPECT_EQ(eval("list(P.geNode_isVisible(parent), P.geNode_isRootVisible(other))"), "false,false");
}

TEST_F(NodeBindingsTest, BoundingBoxesAreInTheSpaceOfTheSceneRoot)
{
    ASSERT_EQ(run(R"(
      parent = node(100, 50); P.geNode_setScale(parent, 2)
      child = P.geNode_create(); P.geNode_addChild(parent, child)
      P.geNode_setPosition(child, 10, 20); P.geNode_setContentSize(child, 30, 40)

      turned = node(0, 0); P.geNode_setContentSize(turned, 30, 40); P.geNode_setRotation(turned, 90)

      root = node(500, 500); P.geNode_setTag(root, 888888); P.geNode_setScale(root, 3)
      inner = P.geNode_create(); P.geNode_addChild(root, inner)
      P.geNode_setPosition(inner, 5, 6); P.geNode_setContentSize(inner, 10, 10)
      deeper = P.geNode_create(); P.geNode_addChild(inner, deeper)
      P.geNode_setPosition(deeper, 1, 1); P.geNode_setContentSize(deeper, 2, 2)

      loose = P.geNode_create(); P.geNode_setPosition(loose, 100, 0)
      leaf = P.geNode_create(); P.geNode_addChild(loose, leaf)
      P.geNode_setPosition(leaf, 1, 2); P.geNode_setContentSize(leaf, 3, 4)
    )"),
              "");
    struct BoxCase {
        const char* node;
        const char* expected; // x,y,width,height
    };
    const BoxCase boxes[] = {
        {"child", "120,90,60,80"},   // through the parent's scale and position, up to the running scene
        {"turned", "0,-30,40,30"},   // the box of the turned corners
        {"inner", "5,6,10,10"},      // the scene root's own transform stays out
        {"deeper", "6,7,2,2"},
        {"leaf", "101,2,3,4"},       // no scene: the space above the tree's root
    };
    for (const BoxCase& c : boxes) {
        EXPECT_EQ(eval(std::string("rounded(P.geNode_getBoundingBox(") + c.node + "))"), c.expected) << c.node;
    }
    EXPECT_EQ(eval("#reported"), "0");
}

TEST_F(NodeBindingsTest, RemovingRetainingAndReleasingDecideWhenNodesDie)
{
    ASSERT_EQ(run(R"(
      kept = node(); keptTable = bind(kept)
      dropped = node(); droppedTable = bind(dropped)
      free = P.geNode_create(); freeTable = bind(free)
      P.geNode_retain(kept)
    )"),
              "");
    // What nothing holds dies with the frame's pool.
    frames(1);
    EXPECT_EQ(eval("list(gone(keptTable), gone(droppedTable), gone(freeTable), registry[free])"),
              "false,false,true,nil");
    // Removed, a node dies with its parent's reference unless retained.
    ASSERT_EQ(run("P.geNode_removeFromParent(kept); P.geNode_removeFromParent(dropped)"), "");
    EXPECT_EQ(eval("list(gone(keptTable), gone(droppedTable), P.geNode_getParent(kept))"), "false,true,nil");

    // Removed without cleanup a node keeps its actions; they resume when it is back.
    ASSERT_EQ(run(R"(
      move = P.geMoveBy_create(1, 60, 0)
      P.geNode_runAction(kept, move)
      P.geNode_addChild(stage, kept)
    )"),
              "");
    frames(5, 0.05f);
    ASSERT_EQ(run("P.geNode_removeFromParent(kept)"), "");
    EXPECT_EQ(eval("P.geNode_getActionTimeline(kept) == move"), "true");
    const std::string x = eval("P.geNode_getPositionX(kept)");
    frames(3, 0.05f); // paused off the stage
    EXPECT_EQ(eval("P.geNode_getPositionX(kept)"), x);
    ASSERT_EQ(run("P.geNode_addChild(stage, kept)"), "");
    frames(3, 0.05f);
    EXPECT_NE(eval("P.geNode_getPositionX(kept)"), x);
    // With cleanup the actions go.
    ASSERT_EQ(run("P.geNode_removeFromParent(kept, true)"), "");
    EXPECT_EQ(eval("P.geNode_getActionTimeline(kept)"), "nil");

    // removeAllChildren detaches and cleans up every child.
    ASSERT_EQ(run(R"(
      box = node(); a = P.geNode_create(); b = P.geNode_create()
      P.geNode_addChild(box, a); P.geNode_addChild(box, b)
      aTable = bind(a); bTable = bind(b)
      P.geNode_runAction(b, P.geMoveBy_create(1, 1, 1))
      P.geNode_retain(b)
    )"),
              "");
    frames(1);
    ASSERT_EQ(run("P.geNode_removeAllChildren(box)"), "");
    EXPECT_EQ(eval("list(P.geNode_getChildrenCount(box), gone(aTable), gone(bTable), P.geNode_getActionTimeline(b))"),
              "0,true,false,nil");

    // The last release destroys the node.
    ASSERT_EQ(run("P.geNode_release(b); P.geNode_release(kept)"), "");
    EXPECT_EQ(eval("list(gone(bTable), gone(keptTable))"), "true,true");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(NodeBindingsTest, PauseAndResumeHoldANodesActions)
{
    ASSERT_EQ(run(R"(
      n = node(0, 0)
      move = P.geMoveTo_create(0.5, 100, 0)
      P.geNode_runAction(n, move)
    )"),
              "");
    frames(2, 0.05f);
    ASSERT_EQ(run("P.geNode_pause(n)"), "");
    const std::string x = eval("P.geNode_getPositionX(n)");
    EXPECT_NE(x, "0");
    frames(3, 0.05f);
    EXPECT_EQ(eval("P.geNode_getPositionX(n)"), x);
    ASSERT_EQ(run("P.geNode_resume(n)"), "");
    frames(20, 0.05f);
    EXPECT_EQ(eval("P.geNode_getPositionX(n)"), "100");
    EXPECT_EQ(eval("P.geNode_getActionTimeline(n)"), "nil"); // done and dropped

    // stopAction and stopAllActions.
    ASSERT_EQ(run(R"(
      a = P.geMoveBy_create(1, 10, 0); b = P.geMoveBy_create(1, 0, 10)
      P.geNode_runAction(n, a); P.geNode_runAction(n, b)
      P.geNode_stopAction(n, a)
    )"),
              "");
    EXPECT_EQ(eval("P.geNode_getActionTimeline(n) == b"), "true");
    ASSERT_EQ(run("P.geNode_stopAllActions(n)"), "");
    EXPECT_EQ(eval("P.geNode_getActionTimeline(n)"), "nil");
}

TEST_F(NodeBindingsTest, WrongArgumentsAreReportedAndNothingBreaks)
{
    ASSERT_EQ(run(R"(
      n = node(); other = node()
      child = P.geNode_create(); P.geNode_addChild(n, child)
      move = P.geMoveBy_create(1, 1, 1)
      listener = P.geTouchListener_create()
    )"),
              "");
    expectWrongCalls({
        // Not an object, or not a number where one is needed: the argument error.
        {"P.geNode_setPosition(nil, 1, 2)", "error:bad argument #1"},
        {"P.geNode_setPosition('node', 1, 2)", "error:bad argument #1"},
        {"P.geNode_setPosition(n, 'x', 2)", "error:bad argument #2"},
        {"P.geNode_setPosition(n, 1)", "error:bad argument #3"},
        {"P.geNode_getChildByTag(n, 'seven')", "error:bad argument #2"},
        {"P.geNode_getChildByName(n)", "error:bad argument #2"},
        {"P.geNode_setColor(n, 1, 2)", "error:bad argument #4"},
        {"P.geNode_setScale(n)", "error:bad argument #2"},
        {"P.geNode_addChild(n, 5)", "error:bad argument #2"},
        {"P.geNode_runAction(n, {})", "error:bad argument #2"},
        // Null objects and objects of another kind: reported, nothing done.
        {"P.geNode_setPosition(pointer(nil), 1, 2)", "report:self"},
        {"P.geNode_setPosition(move, 1, 2)", "report:self"},
        {"P.geNode_getPosition(listener)", "report:self"},
        {"P.geNode_getChildren(pointer(nil))", "report:self"},
        {"P.geNode_addChild(n, move)", "report:child"},
        {"P.geNode_addChild(n, pointer(nil))", "report:child"},
        {"P.geNode_runAction(n, other)", "report:action"},
        {"P.geNode_stopAction(n, pointer(nil))", "report:action"},
        {"P.geNode_addListener(n, move)", "report:listener"},
        {"P.geNode_retain(pointer(nil))", "report:self"},
        // A child that has a parent already stays where it is.
        {"P.geNode_addChild(other, child)", "report:child->getParent() == null"},
    });
    EXPECT_EQ(eval("reported[#reported].file .. ':' .. reported[#reported].line"), "Classes/Node:99");
    EXPECT_EQ(eval("P.geNode_getParent(child) == n and P.geNode_getChildrenCount(other) == 0"), "true");
    EXPECT_EQ(eval("reported[1].tag .. '|' .. reported[1].file"), "\ncpp error|Classes/Node");
    // A refused self answers nothing.
    EXPECT_EQ(eval("select('#', P.geNode_getPosition(move))"), "0");
    // The move is untouched and still runs on a node.
    ASSERT_EQ(run("P.geNode_runAction(n, move)"), "");
    frames(2);
    EXPECT_EQ(eval("P.geNode_getActionTimeline(n) == move"), "true");
}

} // namespace
} // namespace e2d::test
