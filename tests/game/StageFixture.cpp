/*
 * Runs the prelude and the list helpers as Main.lua, takes the script's `stage` scene, has the
 * director run it, and advances one frame so the stage is running before any test starts.
 */
#include "tests/game/StageFixture.h"

#include "engine/scene/Scene.h"

namespace e2d::test {

namespace {

const char* const kStagePrelude = R"(
P = lib2d
registry = debug.getregistry()
stage = P.geScene_create()
function node(x, y)
  local n = P.geNode_create()
  P.geNode_setPosition(n, x or 0, y or 0)
  P.geNode_addChild(stage, n)
  return n
end
)";

} // namespace

void StageTest::SetUp()
{
    ScriptHostTest::SetUp();
    launch(std::string(kStagePrelude) + kListHelpers);
    auto* stage = global<Scene>("stage");
    ASSERT_NE(stage, nullptr);
    director->runWithScene(stage);
    frames(1);
    ASSERT_TRUE(stage->isRunning());
}

} // namespace e2d::test
