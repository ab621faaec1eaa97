// Scripts that hand rows the wrong objects, through the real host on the
// headless surface: every row is given objects of every other kind, objects
// destroyed already (nodes, sprites, labels, actions, editor timelines,
// scenes, images, worlds, bodies, shapes, contacts, unzip contexts, skeleton
// bones, atlases, data and track entries, widgets, layouts, list, page and
// scroll views, check boxes, image views, texts, text fields, edit boxes and
// video players) and addresses that are no objects at all;
// the object arguments after the first get the same; retain and release are
// given the engine's singletons. Each call raises the argument error or is
// reported, nothing is touched, and the host goes on drawing frames with its
// living objects intact. (Run with AddressSanitizer, any read of a freed or
// foreign object fails the test.)
#include "tests/game/SceneFileWriter.h"
#include "tests/game/ScreenHostFixture.h"
#include "tests/support/Sandbox.h"

#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrameCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace e2d::test {
namespace {

// Living objects of every kind, with a world where a ball rests on the ground
// (the contact between them in `contact`), then candidates for the dead: the
// autoreleased ones die when the pool drains, the others are freed, destroyed
// or removed here. Contacts are taken as the BeginContact callback sees them.
const char* const kObjects = R"(
T = require 'phPhysicsTypes'
touching = {}
P.phPhysicsSetCallback('BeginContact', function(w, c)
  local a, b = P.phContact_getShapeAB(c)
  touching[a] = c; touching[b] = c
end)
function groundWorld()
  local w = P.phPhysics_create(0, -10)
  local g = P.phPhysics_createBody(w, T.bodyDef{ position = { 320, 20 } })
  P.phBody_addBoxShape(g, T.fixtureDef{}, 640, 40, 0.5, 0.5, 0, 0)
  return w, g
end
function ball(w, x)
  local b = P.phPhysics_createBody(w, T.bodyDef{ type = T.dynamicBody, position = { x, 100 } })
  return b, P.phBody_addCircleShape(b, T.fixtureDef{ density = 1 }, 16, 0, 0)
end
function settle(w) for i = 1, 120 do P.phPhysics_step(w, 1 / 60, 8, 3) end end

world, ground = groundWorld()
body, shape = ball(world, 100)
goneBody, goneBodyShape = ball(world, 200)
shapeless, goneShape = ball(world, 300)
otherWorld = groundWorld()
otherBall, otherShape = ball(otherWorld, 100)
settle(world); settle(otherWorld)
contact = touching[shape]
unzip = P.unzip_create()
node = P.geNode_create(); P.geNode_retain(node)
P.geNode_addChild(stage, node)
sprite = P.geSprite_create('white.png'); P.geNode_addChild(stage, sprite)
action = P.geDelayTime_create(1); P.geNode_retain(action)
skAtlas = P.spAtlas_create('sk.atlas')
skData = P.spSkeletonData_create(skAtlas, 'sk.json', 1)
skNode = P.geSkeletonNode_create(skData); P.geNode_addChild(stage, skNode)
skBone = P.geSkeletonNode_findBone(skNode, 'root')
skSlot = P.geSkeletonNode_getDrawSlotList(skNode, 0)[1][1]
skAnimation = P.spSkeletonData_getAnimationList(skData).still[0]
skEntry = P.geSkeletonNode_setAnimation(skNode, 0, skAnimation, true)
skAttachment = P.geSkeletonNode_getAttachment(skNode, 0, 'white')
csRoot = P.geNode_createFromCSFile('timed.csb'); P.geNode_addChild(stage, csRoot)
timeline = P.geNode_getActionTimeline(csRoot)
listView = P.geListView_create(); P.geNode_addChild(stage, listView)
pageView = P.gePageView_create(); P.geNode_addChild(stage, pageView)

-- The rows that take an object first: those that refuse a table there. Rows
-- on files or the network are left out, and so is a creator whose object
-- nobody would free, and the scale setter, which reads its last argument
-- whatever comes first. Asked before the deaths below, so that nothing
-- these rows make can take a dead object's place.
objectRows = {}
local skipped = { geHttp_download = true, geHttpRequest_send = true, unzip_create = true,
  phPhysics_setPixelPerMeter = true }
for name, row in pairs(P) do
  if not skipped[name] and not name:find('^geFileUtils_') and not pcall(row, {}, 1, 1, 1, 1, 1, 1, 1) then
    objectRows[#objectRows + 1] = name
  end
end
table.sort(objectRows)

dying = {
  node = P.geNode_create(), sprite = P.geSprite_create('white.png'), scene = P.geScene_create(),
  action = P.geDelayTime_create(1), sequence = P.geSequence_create(P.geDelayTime_create(1)),
  image = P.geImage_create('white.png'), unzip = P.unzip_create(),
  label = P.geLabel_createWithTTF('none.ttf', 'x', 12, 0, 0, 0, 0),
  world = otherWorld, body = goneBody, shape = goneShape,
  ['contact of a removed shape'] = touching[goneShape],
  ['contact of a destroyed body'] = touching[goneBodyShape],
  ['contact of a destroyed world'] = touching[otherShape],
  ['skeleton bone'] = P.geSkeletonNode_findBone(P.geSkeletonNode_create(skData), 'root'),
  ['skeleton atlas'] = P.spAtlas_create('sk.atlas'),
  ['skeleton data'] = P.spSkeletonData_create(skAtlas, 'sk.json', 1),
  ['track entry'] = P.geSkeletonNode_addAnimation(skNode, 0, skAnimation, true, 0),
  widget = P.geWidget_create(), layout = P.geLayout_create(), ['list view'] = P.geListView_create(),
  ['page view'] = P.gePageView_create(), ['scroll view'] = P.geScrollView_create(),
  ['check box'] = P.geCheckBox_create('white.png', 'white.png', 'white.png', 'white.png', 'white.png'),
  ['image view'] = P.geImageView_create('white.png', 0), text = P.geText_create('x', 'Sans', 12),
  ['text field'] = P.geTextField_create('x', 'Sans', 12), ['edit box'] = P.geEditBox_create(10, 10, 'white.png'),
  ['video player'] = P.geVideoPlayer_create('none.mp4'),
}
-- A node running an action stays with the action manager: stopped, both go.
local timedNode = P.geNode_createFromCSFile('timed.csb')
dying.timeline = P.geNode_getActionTimeline(timedNode)
P.geNode_stopAllActions(timedNode)
P.spAtlas_free(dying['skeleton atlas'])
P.spSkeletonData_free(dying['skeleton data'])
P.geSkeletonNode_setAnimation(skNode, 0, skAnimation, true) -- drops the queued entry
P.geImage_free(dying.image)
P.unzip_free(dying.unzip)
P.phBody_removeShape(shapeless, goneShape)
P.phPhysics_destroyBody(world, goneBody)
P.phPhysics_destroy(otherWorld)
)";

// What each row that takes an object first does with every misused object,
// collected into `unexpected` (calls that neither raised the argument error
// nor reported). The rows whose null object means "nothing" (a free, the
// quiet type name) may let null pass silently.
const char* const kSweep = R"(
local quietOnNull = { geImage_free = true, getObjectTypeName = true, phPhysics_destroy = true }
local function ownKind(name)
  local firstTaken = { spSkeletonData_create = 'atlas', geSkeletonNode_create = 'data' }
  if firstTaken[name] then return firstTaken[name] end
  for prefix, kind in pairs{ phPhysicsDrawNode_ = 'world', phPhysics_ = 'world', phBody_ = 'body',
      phShape_ = 'shape', phContact_ = 'contact', unzip_ = 'unzip', geApplication_ = 'app',
      spBone_ = 'bone', spSlot_ = 'slot', spSkeletonData_ = 'data', spTrack_ = 'entry', spAtlas_ = 'atlas',
      geSimpleAudioEngine_ = 'audio' } do
    if name:sub(1, #prefix) == prefix then return kind end
  end
  return 'engine'
end
local misused = {
  { 'null', pointer(nil) }, { 'a table', pointer({}) }, { 'a function', pointer(print) },
  { 'the file utilities', P.geFileUtils_getInstance() },
  { 'the application', P.geApplication_getInstance(), 'app' },
  { 'the simple audio engine', P.geSimpleAudioEngine_getInstance(), 'audio' },
  { 'the director', d, 'engine' }, { 'a node', node, 'engine' }, { 'a timeline', timeline, 'engine' },
  { 'a world', world, 'world' }, { 'a body', body, 'body' }, { 'a shape', shape, 'shape' },
  { 'a contact', contact, 'contact' }, { 'an unzip context', unzip, 'unzip' },
  { 'skeleton data', skData, 'data' }, { 'a skeleton atlas', skAtlas, 'atlas' },
  { 'a skeleton bone', skBone, 'bone' }, { 'a skeleton slot', skSlot, 'slot' },
  { 'a track entry', skEntry, 'entry' }, { 'an animation', skAnimation }, { 'an attachment', skAttachment },
}
for what, object in pairs(dying) do misused[#misused + 1] = { 'a dead ' .. what, object } end

unexpected, calls = {}, 0
for _, name in ipairs(objectRows) do
  local row = P[name]
  for _, m in ipairs(misused) do
    if m[3] ~= ownKind(name) then
      local before = #reported
      local ok, err = pcall(row, m[2], 1, 1, 1, 1, 1, 1, 1)
      calls = calls + 1
      if ok and #reported == before and not (m[1] == 'null' and quietOnNull[name]) then
        unexpected[#unexpected + 1] = name .. '(' .. m[1] .. ')'
      elseif not ok and not tostring(err):find('bad argument') then
        unexpected[#unexpected + 1] = name .. '(' .. m[1] .. '): ' .. tostring(err)
      end
    end
  end
end
unexpected = table.concat(unexpected, '\n')
)";

// Every row of the table as the host has it at run time (rows that land
// later are swept too): with no arguments; with each wrong value alone, and
// first before numbers; then, given an object of its own kind first (the
// first living object it takes without refusing "self"), with each wrong
// value at each later place. Releasing and ending rows (exit, reload, and
// popping the only scene, which ends the director) are never given objects:
// the ending ones would end the run; a script that releases what it does not own breaks
// its own contract, and a dead object's address may by then hold a new object
// the sweep made (the tests above, which make nothing between a death and
// the call, give them dead objects). Collected: errors other than the
// argument error.
const char* const kEveryRow = R"(
everyRow = {}
for name, row in pairs(P) do
  if type(row) == 'function' then everyRow[#everyRow + 1] = name end
end
table.sort(everyRow)

local wrong = { n = 0 }
local function add(what, value) wrong.n = wrong.n + 1; wrong[wrong.n] = { what, value } end
add('nil', nil); add('zero', 0); add('minus one', -1); add('a half', 0.5); add('2^53', 2 ^ 53)
add('-2^63', -2 ^ 63); add('1e308', 1e308); add('NaN', 0 / 0); add('infinity', math.huge)
add('minus infinity', -math.huge); add('an empty string', ''); add('a string', 'x'); add('the root', '/')
add('a long string', string.rep('a', 4096)); add('a format', '%s%s%n%d'); add('true', true); add('false', false)
add('a table', {}); add('a list', { 1, 2, 3 }); add('a record', { x = 1, y = 'y' }); add('a function', print)
add('a coroutine', coroutine.create(print)); add('null', pointer(nil)); add('a table pointer', pointer({}))
local objects = { n = 0 }
local function addObject(what, value) objects.n = objects.n + 1; objects[objects.n] = { what, value } end
for _, what in ipairs{ 'd', 'stage', 'node', 'sprite', 'action', 'world', 'body', 'shape', 'contact', 'unzip',
    'skData', 'skAtlas', 'skBone', 'skSlot', 'skEntry', 'skNode', 'skAnimation', 'skAttachment', 'timeline',
    'csRoot', 'listView', 'pageView' } do
  addObject(what, _G[what])
end
addObject('the application', P.geApplication_getInstance())
addObject('the file utilities', P.geFileUtils_getInstance())
addObject('the simple audio engine', P.geSimpleAudioEngine_getInstance())
local deadNames = {}
for what in pairs(dying) do deadNames[#deadNames + 1] = what end
table.sort(deadNames)
for _, what in ipairs(deadNames) do add('a dead ' .. what, dying[what]); wrong[wrong.n].object = true end
for i = 1, objects.n do add(objects[i][1], objects[i][2]); wrong[wrong.n].object = true end

strange, calls = {}, 0
local function call(name, what, ...)
  local ok, err = pcall(P[name], ...)
  calls = calls + 1
  if not ok and not tostring(err):find('bad argument') then
    strange[#strange + 1] = name .. '(' .. what .. '): ' .. tostring(err)
  end
  return ok, err
end
local ownNever = function(name)
  return name:find('release') or name:find('[Ee]xit') or name:find('_end$') or name:find('_popScene$') or
    name:find('_reload$')
end

for _, name in ipairs(everyRow) do
  call(name, 'nothing')
  for i = 1, wrong.n do
    if not (wrong[i].object and ownNever(name)) then
      call(name, wrong[i][1], wrong[i][2])
      call(name, wrong[i][1] .. ', numbers', wrong[i][2], 1, 1, 1, 1, 1, 1)
    end
  end
end

ownFirst = {}
for _, name in ipairs(everyRow) do
  if not ownNever(name) then
    for i = 1, objects.n do
      local before = #reported
      local ok, err = call(name, objects[i][1] .. ' alone', objects[i][2])
      local refused = (not ok and tostring(err):find('#1')) or
        (#reported > before and reported[before + 1].expression == 'self')
      if not refused then ownFirst[name] = objects[i]; break end
    end
  end
end
for _, name in ipairs(everyRow) do
  local own = ownFirst[name]
  if own then
    for place = 2, 6 do
      for i = 1, wrong.n do
        local args = { own[2] }
        for k = 2, place - 1 do args[k] = 1 end
        args[place] = wrong[i][2]
        call(name, own[1] .. ', ' .. wrong[i][1] .. ' at ' .. place, unpack(args, 1, place))
      end
    end
  end
end
strange = table.concat(strange, '\n')
)";

class ScriptMisuseTest : public ScreenHostTest {
protected:
    void SetUp() override
    {
        ScreenHostTest::SetUp();
        writeImage("bundle/white.png", 4, 4);
        ASSERT_TRUE(
            dir.write("bundle/sk.atlas", R"({"pages": [{"image": "white.png", "regions": {"white": [0, 0, 4, 4]}}]})"));
        ASSERT_TRUE(dir.write("bundle/sk.json", R"({"bones": [{"name": "root", "length": 1}],
          "slots": [{"name": "s", "bone": "root", "attachment": "white"}],
          "skins": {"default": {"s": {"white": {}}}},
          "animations": {"still": {"bones": {"root": {"rotate": [{"time": 0}, {"time": 1}]}}}}})"));
        SceneFile timed;
        timed.duration = 30;
        ASSERT_TRUE(dir.write("bundle/timed.csb", sceneFileBytes(timed)));
        launch(std::string(kStageScript) + kObjects);
        tick(2); // the autoreleased candidates die
        ASSERT_EQ(eval("skEntry ~= nil and skSlot ~= nil and skAttachment ~= nil and dying['track entry'] ~= nil"),
                  "true");
        ASSERT_EQ(eval("timeline ~= nil and dying.timeline ~= nil"), "true");
        ASSERT_EQ(eval("contact ~= nil and dying['contact of a removed shape'] ~= nil and "
                       "dying['contact of a destroyed body'] ~= nil and dying['contact of a destroyed world'] ~= nil"),
                  "true");
    }
};

TEST_F(ScriptMisuseTest, EveryRowRefusesObjectsOfOtherKindsDeadObjectsAndNonObjects)
{
    const int height = lua_gettop(state());
    ASSERT_EQ(run(kSweep), "");
    EXPECT_EQ(eval("unexpected"), "");
    EXPECT_GT(std::stoi(eval("#objectRows")), 250) << eval("#objectRows");
    EXPECT_GT(std::stoi(eval("calls")), 4000) << eval("calls");
    EXPECT_EQ(lua_gettop(state()), height);

    // The living objects are untouched and the host goes on.
    EXPECT_EQ(run("P.geNode_setPosition(node, 7, 8); P.phPhysics_step(world, 1 / 60, 8, 3)"), "");
    tick(3);
    EXPECT_EQ(eval("table.concat({P.geNode_getPosition(node)}, ',')"), "7,8");
    EXPECT_EQ(eval("P.geNode_getParent(node) == stage and P.geNode_isRunning(node)"), "true");
    EXPECT_EQ(eval("P.phContact_isTouching(contact) and P.phContact_getShapeAB(contact) ~= nil"), "true");
    EXPECT_EQ(eval("P.unzip_isFinish(unzip) and P.unzip_getIndex(unzip)"), "0");
    EXPECT_EQ(eval("P.getObjectTypeID(stage)"), "5Scene");
    EXPECT_EQ(eval("P.geActionTimeline_getDuration(timeline)"), "30");
}

TEST_F(ScriptMisuseTest, ObjectArgumentsAfterTheFirstAreCheckedToo)
{
    expectWrongCalls({
        {"P.geNode_addChild(node, world)", "report:child"},
        {"P.geNode_addChild(node, dying.node)", "report:child"},
        {"P.geNode_runAction(node, dying.action)", "report:action"},
        {"P.geNode_runAction(node, dying.timeline)", "report:action"},
        {"P.geActionTimeline_play(node, 'Start', false)", "report:self"},
        {"P.geNode_getName(timeline)", "report:self"},
        {"P.geNode_stopAction(node, contact)", "report:action"},
        {"P.geNode_addListener(node, dying.sequence)", "report:listener"},
        {"P.geNode_setGLProgramState(node, unzip)", "report:state"},
        {"P.geDirector_runWithScene(d, dying.scene)", "report:scene"},
        {"P.geDirector_replaceScene(d, body)", "report:scene"},
        {"P.geDirector_setOpenGLView(d, shape)", "report:glview"},
        {"P.geSprite_setSpriteFrame(sprite, dying.image)", "report:frame"},
        {"P.geSprite_setTexture(sprite, world)", "report:texture"},
        {"P.geSprite_createWithTexture(dying.sprite)", "report:texture"},
        {"P.geProgressTimer_create(dying.sprite)", "report:sprite"},
        {"P.geClippingNode_create(contact)", "report:stencil"},
        {"P.geSequence_create(action, dying.action)", "report:action"},
        {"P.geRepeatForever_create(unzip)", "report:action"},
        {"P.phPhysics_destroyBody(world, dying.body)", "report:body"},
        {"P.phPhysics_destroyBody(world, node)", "report:body"},
        {"P.phBody_removeShape(body, dying.shape)", "report:shape"},
        {"P.phBody_removeShape(body, contact)", "report:shape"},
        {"P.geui_doLayout(dying['list view'])", "report:node"},
        {"P.geListView_pushBackCustomItem(listView, dying.widget)", "report:item"},
        {"P.geListView_pushBackCustomItem(listView, world)", "report:item"},
        {"P.geListView_setItemModel(listView, dying['check box'])", "report:model"},
        {"P.geListView_setItemModel(listView, unzip)", "report:model"},
        {"P.gePageView_addPage(pageView, dying.layout)", "report:page"},
        {"P.gePageView_addPage(pageView, body)", "report:page"},
    });
    // A record argument is checked on a living contact.
    expectWrongCalls({{"P.phContact_getWorldManifold(contact, 'out')", "report:out"}});
    tick(2);
    EXPECT_EQ(eval("P.geNode_getParent(sprite) == stage and P.geNode_getChildrenCount(node)"), "0");
    EXPECT_EQ(eval("P.geListView_getItemCount(listView) + P.gePageView_getPageCount(pageView)"), "0");
}

TEST_F(ScriptMisuseTest, RetainAndReleaseRefuseTheEngineSingletons)
{
    Director* director = Director::getInstance();
    TextureCache* textures = director->getTextureCache();
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    const unsigned counts[] = {director->getReferenceCount(), textures->getReferenceCount(),
                               frames->getReferenceCount(), view->getReferenceCount()};
    ASSERT_EQ(run("views = { d, P.geDirector_getTextureCache(d), P.geSpriteFrameCache_getInstance(), "
                  "P.geDirector_getOpenGLView(d), P.geApplication_getInstance(), P.geFileUtils_getInstance() }"),
              "");
    ASSERT_EQ(eval("#views"), "6");
    const int before = std::stoi(eval("#reported"));
    ASSERT_EQ(run("for _, s in ipairs(views) do for i = 1, 3 do P.geNode_release(s); P.geNode_retain(s) end end"), "");
    EXPECT_EQ(std::stoi(eval("#reported")), before + 36);
    EXPECT_EQ(eval("reported[#reported - 35].expression .. '|' .. reported[#reported].expression"),
              "self is no engine singleton|self");
    EXPECT_EQ(director->getReferenceCount(), counts[0]);
    EXPECT_EQ(textures->getReferenceCount(), counts[1]);
    EXPECT_EQ(frames->getReferenceCount(), counts[2]);
    EXPECT_EQ(view->getReferenceCount(), counts[3]);

    // What scripts own still works both ways.
    ASSERT_EQ(run("kept = P.geDelayTime_create(1); P.geNode_retain(kept)"), "");
    tick(2);
    EXPECT_EQ(eval("P.getObjectTypeName(kept) ~= nil"), "true");
    ASSERT_EQ(run("P.geNode_release(kept)"), "");
    EXPECT_EQ(eval("P.getObjectTypeName(kept)"), "nil");
    tick(2);
    EXPECT_FALSE(lastFrame().rgba.empty());
}

TEST_F(ScriptMisuseTest, FreedUnzipContextsAreRefusedAndTheirLoopsEnd)
{
    ASSERT_EQ(run(R"(
      u = P.unzip_create()
      P.unzip_free(u)
      P.unzip_free(u)
      P.unzip_close(u)
      P.unzip_setUnzipPath(u, 'elsewhere/')
      steps = 0
      repeat
        P.unzip_initCurrentFileInfo(u); P.unzip_decompressCurrentFile(u); P.unzip_gotoNextFile(u)
        steps = steps + 1
      until P.unzip_isFinish(u) or steps > 10
    )"),
              "");
    EXPECT_EQ(eval("steps .. ',' .. P.unzip_getEntryCount(u) .. ',' .. P.unzip_getIndex(u)"), "1,0,0");
    EXPECT_EQ(eval("select('#', P.unzip_getCurrentFileName(u))"), "0");
    EXPECT_EQ(eval("#reported"), "10");
    EXPECT_EQ(eval("reported[1].expression .. '|' .. reported[1].file"), "self|Classes/LuaBase");
}

// --- every row, misused, inside a sandbox with a read-only root ------------------

// Set in the environment of the run inside the sandbox.
const char kInsideMisuseSweep[] = "E2D_INSIDE_MISUSE_SWEEP";

// The sweep gives every row, file and network rows too, arbitrary strings:
// it runs only where the root is read-only and there is no network.
TEST(ScriptMisuseSweepRun, EveryRowRunsInsideAReadOnlyRoot)
{
    if (std::getenv(kInsideMisuseSweep)) {
        GTEST_SKIP() << "the sweep's own run";
    }
    TempDir scratch;
    const SandboxRun run = runSelfInSandbox(scratch.path(), "ScriptMisuseSweep.*", kInsideMisuseSweep);
    if (!run.available) {
        GTEST_SKIP() << "bwrap cannot make a sandbox here, and the sweep of every row runs only inside one "
                        "(install bubblewrap): "
                     << run.output;
    }
    const std::string tail = run.output.substr(run.output.size() > 20000 ? run.output.size() - 20000 : 0);
    EXPECT_EQ(run.status, 0) << tail;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << tail;
}

// Only in the sandbox the test above makes.
class ScriptMisuseSweep : public ScriptMisuseTest {
protected:
    void SetUp() override
    {
        if (!std::getenv(kInsideMisuseSweep)) {
            GTEST_SKIP() << "runs only inside the sandbox of ScriptMisuseSweepRun";
        }
        inside = true;
        ScriptMisuseTest::SetUp();
    }
    void TearDown() override
    {
        if (inside) {
            ScriptMisuseTest::TearDown();
        }
    }
    bool inside = false;
};

TEST_F(ScriptMisuseSweep, EveryRowWithNothingWrongTypesAndForeignOrDeadObjects)
{
    const int height = lua_gettop(state());
    view->retain(); // the sweep hands the director a null view, which lets its view go
    ASSERT_EQ(run(kEveryRow), "");
    EXPECT_EQ(eval("strange"), "");
    EXPECT_GT(std::stoi(eval("#everyRow")), 400) << eval("#everyRow");
    std::cout << "swept " << eval("#everyRow") << " rows in " << eval("calls") << " calls\n";
    EXPECT_EQ(lua_gettop(state()), height);

    // The host carries on: given back its view (a null view is handed over
    // as it is: the director lets its view go), it runs a new scene with a
    // new sprite.
    tick(2);
    setGlobalObject("view", view);
    ASSERT_EQ(run(R"(
      P.geDirector_setOpenGLView(d, view)
      P.geDirector_startAnimation(d)
      P.geDirector_setProjection(d, 0)
      again = P.geScene_create()
      P.geDirector_replaceScene(d, again)
      s = P.geSprite_create('white.png')
      P.geNode_setPosition(s, 32, 32)
      P.geNode_setScale(s, 4)
      P.geNode_addChild(again, s)
    )"),
              "");
    view->release(); // the director holds it again
    tick(3);
    // (What it draws is the sweep's doing: it gave the view and the
    // director every setting there is.)
    EXPECT_EQ(eval("P.geDirector_getRunningScene(d) == again and P.geNode_getParent(s) == again"), "true");
    EXPECT_EQ(eval("table.concat({P.geNode_getPosition(s)}, ',')"), "32,32");
    EXPECT_FALSE(lastFrame().rgba.empty());
}

} // namespace
} // namespace e2d::test
