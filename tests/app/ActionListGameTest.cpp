// Long lists of actions in a game's script, through the game executable: a
// 5,000-step path made with geSequence_create and 5,000 moves run together
// with geSpawn_create are made, run to their end on nodes and freed with the
// scene; a chain of sequences nested one in the next still stops at the
// nesting limit.

#include "tests/app/GameRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace e2d {
namespace {

using test::readText;
using test::runCommand;

TEST(ActionListGameTest, ScriptsRunThousandsOfStepsInOneList)
{
    test::TempDir dir;
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local P = lib2d
function logError(tag, expression, file, line) print('refused: ' .. expression) end
local scene = P.geScene_create()
P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
local function moves(n, seconds)
  local list = {}
  for i = 1, n do list[i] = P.geMoveBy_create(seconds, 1, 0) end
  return list
end
local function walker(action)
  local node = P.geNode_create()
  P.geNode_addChild(scene, node)
  if action then P.geNode_runAction(node, action) end
  return node
end
-- One second of 5,000 steps, and 5,000 moves of half a second at once.
local path = walker(P.geSequence_create(unpack(moves(5000, 0.0002))))
local crowd = walker(P.geSpawn_create(unpack(moves(5000, 0.5))))
-- Sequences one in the next: the chain stops at the limit.
local chain, made = P.geMoveBy_create(1, 1, 0), 0
for i = 1, 1500 do
  local next = P.geSequence_create(chain, P.geMoveBy_create(1, 1, 0))
  if not next then break end
  chain, made = next, made + 1
end
print('chained ' .. made)
g_application = {}
local frames = 0
function g_application:update(dt)
  frames = frames + 1
  if frames == 20 then
    print(string.format('a third in: path at %.0f, crowd at %.0f', P.geNode_getPositionX(path), P.geNode_getPositionX(crowd)))
  elseif frames == 90 then
    print(string.format('at the end: path at %.0f, crowd at %.0f', P.geNode_getPositionX(path), P.geNode_getPositionX(crowd)))
  end
end
)"));
    const std::string log = dir.file("log.txt");
    ASSERT_EQ(runCommand(test::gameBinary() + " --root '" + dir.file("root") + "' --data '" + dir.file("data") +
                         "' --caches '" + dir.file("caches") + "' --headless --frames 100 > '" + log + "' 2>&1"),
              0)
        << readText(log);
    const std::string output = readText(log);
    // A third of a second in (less the frames before the scene runs): the
    // path a third walked or a little less, the crowd, which started with it
    // and takes half as long, twice as far.
    int path = 0, crowd = 0;
    const size_t third = output.find("a third in:");
    ASSERT_NE(third, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + third, "a third in: path at %d, crowd at %d", &path, &crowd), 2) << output;
    EXPECT_GT(path, 1200);
    EXPECT_LE(path, 1700);
    EXPECT_NEAR(crowd, 2 * path, 10);
    // Both at the end (to within the float error of 5,000 moves stacked).
    const size_t end = output.find("at the end:");
    ASSERT_NE(end, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + end, "at the end: path at %d, crowd at %d", &path, &crowd), 2) << output;
    EXPECT_NEAR(path, 5000, 2);
    EXPECT_NEAR(crowd, 5000, 2);
    EXPECT_NE(output.find("chained 999"), std::string::npos) << output;
    EXPECT_NE(output.find("refused: depth(sequence) <= 1000"), std::string::npos) << output;
}

} // namespace
} // namespace e2d
