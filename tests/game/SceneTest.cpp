// Script tables on the scene graph: bound nodes and script scenes get their
// onEnter / onExit calls in the engine's order, script scenes their update,
// and the scripts see the run-time type names.
#include "tests/game/ScriptHostFixture.h"

#include "engine/scene/Node.h"
#include "game/Node/Scene.h"

#include <gtest/gtest.h>

namespace e2d::test {
namespace {

class SceneTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        launch(R"(
          registry = debug.getregistry()
          calls = {}
          function bind(object, name)
            lib2d.initLuaID(object)
            registry[object] = {
              onEnter = function(self) calls[#calls + 1] = 'enter:' .. name end,
              onExit = function(self) calls[#calls + 1] = 'exit:' .. name end,
            }
          end
          function joined() local text = table.concat(calls, ' '); calls = {}; return text end
        )");
    }
};

TEST_F(SceneTest, BoundNodesAndScriptScenesEnterAndExitInTheEnginesOrder)
{
    ::Scene* scene = ::Scene::create();
    Node* parent = Node::create();
    Node* child = Node::create();
    Node* unbound = Node::create();
    parent->addChild(child, 0);
    parent->addChild(unbound, 0);
    scene->addChild(parent, 0);
    setGlobalObject("scene", scene);
    setGlobalObject("parent", parent);
    setGlobalObject("child", child);
    ASSERT_EQ(run("bind(scene, 'scene'); bind(parent, 'parent'); bind(child, 'child')"), "");

    EXPECT_EQ(eval("lib2d.getObjectTypeID(scene)"), "5Scene");
    EXPECT_EQ(eval("lib2d.geScene_getClassID() .. lib2d.geScene_getClassName()"), "5Scene5Scene");
    EXPECT_EQ(eval("lib2d.getObjectTypeID(parent)"), "N3e2d4NodeE");

    director->runWithScene(scene);
    frames(1);
    EXPECT_EQ(eval("joined()"), "enter:child enter:parent enter:scene");

    // A plain node's script onExit runs before its children's; a script
    // scene's after all of theirs.
    director->replaceScene(Scene::create());
    frames(1);
    EXPECT_EQ(eval("joined()"), "exit:parent exit:child exit:scene");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(SceneTest, ABoundNodeWithoutATableOrMethodIsReported)
{
    Node* node = Node::create();
    setGlobalObject("node", node);
    ASSERT_EQ(run("lib2d.initLuaID(node)"), "");
    ::Scene* scene = ::Scene::create();
    scene->addChild(node, 0);
    director->runWithScene(scene);
    frames(1); // entered without a table: reported, nothing called
    EXPECT_EQ(eval("reported[1].expression .. '@' .. reported[1].file .. ':' .. reported[1].line"),
              "lua_type(L, -1) != LUA_TNIL@Classes/LuaBase:88");
    EXPECT_EQ(eval("#handled"), "0");

    ASSERT_EQ(run("registry[node] = {}"), "");
    node->removeFromParentAndCleanup(true); // exits: no onExit method
    EXPECT_EQ(eval("reported[2].expression"), "lua_type(L, -1) == LUA_TFUNCTION");
    EXPECT_EQ(eval("#handled"), "1");
}

TEST_F(SceneTest, ScheduledScriptScenesUpdateTheirTableEveryFrame)
{
    ASSERT_EQ(run(R"(
      ticks = 0
      scene = lib2d.geScene_create()
      registry[scene] = { update = function(self, dt) ticks = ticks + 1; lastDt = dt; isTable = (self == registry[scene]) end }
      lib2d.geScene_scheduleUpdate(scene)
    )"),
              "");
    lua_getglobal(state(), "scene");
    auto* scene = static_cast<::Scene*>(lua_touserdata(state(), -1));
    lua_pop(state(), 1);
    ASSERT_NE(scene, nullptr);
    director->runWithScene(scene);
    frames(1); // enters at the end of the frame
    frames(3, 0.5f);
    EXPECT_EQ(eval("ticks .. ':' .. lastDt .. ':' .. tostring(isTable)"), "3:0.5:true");

    // Without the method: reported every frame, and the scene keeps running.
    ASSERT_EQ(run("registry[scene].update = nil"), "");
    frames(2);
    EXPECT_EQ(eval("#reported .. ':' .. reported[2].line .. ':' .. #handled"), "2:97:2");
    EXPECT_TRUE(scene->isRunning());

    ASSERT_EQ(run("lib2d.geScene_unscheduleUpdate(scene); registry[scene].update = function() ticks = -1 end"), "");
    frames(2);
    EXPECT_EQ(eval("ticks"), "3");
    EXPECT_NE(run("lib2d.geScene_scheduleUpdate({})").find("bad argument #1"), std::string::npos);
    EXPECT_EQ(run("lib2d.geScene_scheduleUpdate(pointer(nil))"), "");
    EXPECT_EQ(eval("reported[#reported].expression"), "self");
}

} // namespace
} // namespace e2d::test
