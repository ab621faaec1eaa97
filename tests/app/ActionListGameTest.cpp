// Long lists of actions in a game's script, through the game executable: a
// 5,000-step path made with geSequence_create and 5,000 moves run together
// with geSpawn_create are made, run to their end on nodes and freed with the
// scene; a chain of sequences nested one in the next still stops at the
// nesting limit; and a list of up to 1,000 actions given in one call runs,
// frame by frame, as the same list folded by hand from the left with
// two-action calls, under eases that take the time back (a list of 1,000
// too: the fold from the left leaves room for the ease).
//
// The frames' steps follow the machine's pace (the action manager steps by
// each frame's time, within its bounds): what is asserted compares actions
// that ran side by side through the same frames, never a count of frames
// against the time they took.

#include "tests/app/GameRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace e2d {
namespace {

using test::readText;
using test::runCommand;

// Plays the game in `dir` (its root, data and caches folders) headless for
// `frames` frames; answers its exit status, with what it printed in *output.
int play(const test::TempDir& dir, int frames, std::string* output)
{
    const std::string log = dir.file("log.txt");
    const int status = runCommand(test::gameBinary() + " --root '" + dir.file("root") + "' --data '" +
                                  dir.file("data") + "' --caches '" + dir.file("caches") + "' --headless --frames " +
                                  std::to_string(frames) + " > '" + log + "' 2>&1");
    *output = readText(log);
    return status;
}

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
-- Where one move each of the whole way stands: they run through the same
-- frames as the lists.
local pathAlone = walker(P.geMoveBy_create(1, 5000, 0))
local crowdAlone = walker(P.geMoveBy_create(0.5, 5000, 0))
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
  if frames == 10 then
    print(string.format('on the way: path at %.0f, crowd at %.0f, alone at %.0f and %.0f', P.geNode_getPositionX(path),
      P.geNode_getPositionX(crowd), P.geNode_getPositionX(pathAlone), P.geNode_getPositionX(crowdAlone)))
  elseif frames == 90 then
    print(string.format('at the end: path at %.0f, crowd at %.0f', P.geNode_getPositionX(path), P.geNode_getPositionX(crowd)))
  end
end
)"));
    std::string output;
    ASSERT_EQ(play(dir, 100, &output), 0) << output;
    // Eight or nine steps in (each of 1/60 to 0.06 s, as the frames come):
    // the path and the crowd stand where one move each of the whole way
    // stands, which is on its way.
    int path = 0, crowd = 0, pathAlone = 0, crowdAlone = 0;
    const size_t onTheWay = output.find("on the way:");
    ASSERT_NE(onTheWay, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + onTheWay, "on the way: path at %d, crowd at %d, alone at %d and %d", &path,
                          &crowd, &pathAlone, &crowdAlone),
              4)
        << output;
    EXPECT_GE(pathAlone, 660);
    EXPECT_LE(pathAlone, 2710);
    EXPECT_NEAR(path, pathAlone, 2);
    EXPECT_NEAR(crowd, crowdAlone, 2);
    EXPECT_GT(crowd, path);
    // Both at the end (to within the float error of 5,000 moves stacked).
    const size_t end = output.find("at the end:");
    ASSERT_NE(end, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + end, "at the end: path at %d, crowd at %d", &path, &crowd), 2) << output;
    EXPECT_NEAR(path, 5000, 2);
    EXPECT_NEAR(crowd, 5000, 2);
    EXPECT_NE(output.find("chained 1023"), std::string::npos) << output;
    EXPECT_NE(output.find("refused: depth(sequence) <= 1024"), std::string::npos) << output;
}

TEST(ActionListGameTest, EasedListsRunFrameByFrameAsTheirFoldFromTheLeft)
{
    // Each case runs its list twice, side by side from the same frame: made
    // with one geSequence_create (or geSpawn_create) of the whole list, and
    // folded by hand, one two-action call per action after the first. Every
    // frame the script compares where the two nodes stand; each
    // call-function writes the frame it ran in to its side's log. The
    // bounces and the elastic swings take the time back across the steps of
    // the list, which rewinds and replays actions and their calls.
    test::TempDir dir;
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local P = lib2d
function logError(tag, expression, file, line) print('refused: ' .. expression) end
local scene = P.geScene_create()
P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
local frames = 0

-- The list of a case, new actions each time: `n` actions over about `seconds`.
-- "moves": moves of 1 ... n points along x, of equal length. "mixed": moves of
-- growing and shrinking length in both directions, delays, call-functions,
-- and runs of three call-functions one after the other; each call writes
-- the frame and its index to `log`. Answers the actions and how many of them
-- are call-functions.
local function list(kind, n, seconds, log)
  local actions, calls = {}, 0
  if kind == 'moves' then
    for i = 1, n do actions[i] = P.geMoveBy_create(seconds / n, i, 0) end
    return actions, calls
  end
  local unit = seconds / (2.5 * n)
  local function call(k)
    calls = calls + 1
    return P.geCallFunc_create(function() log[#log + 1] = frames .. ':' .. k end)
  end
  local k = 0
  while #actions < n do
    k = k + 1
    if k % 10 == 3 and #actions + 3 <= n then
      for j = 1, 3 do actions[#actions + 1] = call(k * 10 + j) end
    elseif k % 7 == 5 then
      actions[#actions + 1] = call(k)
    elseif k % 11 == 0 then
      actions[#actions + 1] = P.geDelayTime_create(2 * unit)
    else
      actions[#actions + 1] = P.geMoveBy_create(unit * (1 + k % 4), (k % 5) - 1.5, (k % 3) - 0.75)
    end
  end
  return actions, calls
end

local eases = {
  ['bounce out'] = function(a) return P.geEaseBounceOut_create(a) end,
  ['bounce in-out'] = function(a) return P.geEaseBounceInOut_create(a) end,
  ['elastic out'] = function(a) return P.geEaseElasticOut_create(a, 0.3) end,
  ['elastic in-out'] = function(a) return P.geEaseElasticInOut_create(a, 0.45) end,
}
local makers = {
  sequence = P.geSequence_create,
  spawn = P.geSpawn_create,
}

local cases = {}
local function case(make, ease, kind, n)
  local c = { name = string.format('%s of %d %s, %s', make, n, kind, ease), logs = { {}, {} }, nodes = {} }
  local whole = list(kind, n, 1.2, c.logs[1])
  local one = makers[make](unpack(whole))
  local actions
  actions, c.calls = list(kind, n, 1.2, c.logs[2])
  local fold = actions[1]
  for i = 2, #actions do fold = makers[make](fold, actions[i]) end
  for i, action in ipairs({ one, fold }) do
    local node = P.geNode_create()
    P.geNode_setPosition(node, 100, 100)
    P.geNode_addChild(scene, node)
    P.geNode_runAction(node, eases[ease](action))
    c.nodes[i] = node
  end
  cases[#cases + 1] = c
end
case('sequence', 'bounce out', 'moves', 6)
case('sequence', 'bounce out', 'mixed', 12)
case('sequence', 'elastic out', 'mixed', 12)
case('sequence', 'bounce in-out', 'mixed', 200)
case('sequence', 'bounce out', 'mixed', 900)
case('sequence', 'elastic in-out', 'mixed', 900)
case('sequence', 'bounce out', 'mixed', 1000)
case('spawn', 'elastic out', 'moves', 6)
case('spawn', 'bounce out', 'mixed', 12)
case('spawn', 'bounce out', 'mixed', 200)
case('spawn', 'elastic in-out', 'mixed', 200)
case('spawn', 'elastic out', 'mixed', 900)

local function where(node)
  return string.format('%.4f, %.4f', P.geNode_getPositionX(node), P.geNode_getPositionY(node))
end
g_application = {}
function g_application:update(dt)
  frames = frames + 1
  for _, c in ipairs(cases) do
    local one, fold = where(c.nodes[1]), where(c.nodes[2])
    local calls = #c.logs[1] .. ' and ' .. #c.logs[2] .. ' calls'
    if not c.differs and (one ~= fold or #c.logs[1] ~= #c.logs[2]) then
      c.differs = string.format('frame %d: %s, %s against %s', frames, calls, one, fold)
    end
  end
  if frames == 150 then
    for _, c in ipairs(cases) do
      local same = table.concat(c.logs[1], ' ') == table.concat(c.logs[2], ' ')
      print(string.format('%s: %s; calls %d of %d call-functions, %s; at %s', c.name,
        c.differs or 'the same every frame', #c.logs[1], c.calls, same and 'in the same frames' or 'in other frames',
        where(c.nodes[1])))
    end
  end
end
)"));
    std::string output;
    ASSERT_EQ(play(dir, 160, &output), 0) << output;
    const struct {
        const char* name;
        bool replays; // the ease takes the time back across call-functions
    } cases[] = {
        {"sequence of 6 moves, bounce out", false},       {"sequence of 12 mixed, bounce out", true},
        {"sequence of 12 mixed, elastic out", false},     {"sequence of 200 mixed, bounce in-out", true},
        {"sequence of 900 mixed, bounce out", true},      {"sequence of 900 mixed, elastic in-out", true},
        {"sequence of 1000 mixed, bounce out", true},
        {"spawn of 6 moves, elastic out", false},         {"spawn of 12 mixed, bounce out", false},
        {"spawn of 200 mixed, bounce out", false},        {"spawn of 200 mixed, elastic in-out", false},
        {"spawn of 900 mixed, elastic out", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t at = output.find(std::string(c.name) + ": ");
        ASSERT_NE(at, std::string::npos) << output;
        const std::string line = output.substr(at, output.find('\n', at) - at);
        EXPECT_NE(line.find(": the same every frame; calls "), std::string::npos) << line;
        EXPECT_NE(line.find(", in the same frames;"), std::string::npos) << line;
        int calls = -1, callFunctions = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + line.find("; calls ") + 8, "%d of %d", &calls, &callFunctions), 2) << line;
        // Every call-function ran, and those the ease went back over ran again.
        EXPECT_GE(calls, callFunctions) << line;
        if (c.replays) {
            EXPECT_GT(calls, callFunctions) << line;
        }
    }
    // The six moves of 1 ... 6 points end 15 points past their sum: the
    // bounces replayed the later moves from where the node stood.
    EXPECT_NE(output.find("sequence of 6 moves, bounce out: the same every frame; calls 0 of 0 call-functions, in "
                          "the same frames; at 136.0000, 100.0000"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("refused:"), std::string::npos) << output;
    EXPECT_EQ(output.find("lua error start"), std::string::npos) << output;
}

} // namespace
} // namespace e2d
