// The skeleton module through the real host on the headless surface:
// skeleton data, atlases and their lists; nodes drawn at two poses;
// animations set, queued and mixed on tracks; slots and bones queried and
// moved; start, end, complete and event callbacks reaching the script; and
// bad files and wrong arguments reported while the host goes on.
#include "tests/game/ScreenHostFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

// Colours of the atlas's two regions, compared with pixels on the headless surface.
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

// A 16 x 8 page: red on the left, blue on the right.
const char* const kAtlas = R"({ "pages": [ { "image": "kit.png",
  "regions": { "red": [0, 0, 8, 8], "blue": [8, 0, 8, 8] } } ] })";

// An arm 20 long from the root, a hand at its end. The body (red) sits on
// the root, the hand (blue) on the hand bone. "wave" turns the arm up over
// 1 s with a ping at 0.5 s; "rest" holds it level; "blink" empties the hand
// until 0.5 s.
const char* const kSkeleton = R"({
  "skeleton": { "width": 40, "height": 30 },
  "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "length": 20 },
             { "name": "hand", "parent": "arm", "x": 20, "length": 4 } ],
  "slots": [ { "name": "body", "bone": "root", "attachment": "red" },
             { "name": "hand", "bone": "hand", "attachment": "blue" } ],
  "skins": { "default": { "body": { "red": {} }, "hand": { "blue": {}, "red": {} } },
             "swap": { "hand": { "blue": { "region": "red" } } } },
  "events": { "ping": { "int": 3 } },
  "animations": {
    "wave": { "bones": { "arm": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 90 } ] } },
              "events": [ { "time": 0.5, "name": "ping" } ] },
    "rest": { "bones": { "arm": { "rotate": [ { "time": 0, "angle": 0 } ] } } },
    "blink": { "slots": { "hand": { "attachment": [ { "time": 0, "name": null }, { "time": 0.5, "name": "blue" } ] } } }
  }
})";

// The node stands at (32, 16): the body covers 28 ... 35 x 12 ... 19, the
// hand 48 ... 55 x 12 ... 19 (or 28 ... 35 x 32 ... 39 with the arm up).
const char* const kSkeletonScript = R"(
atlas = P.spAtlas_create('sk/kit.atlas')
data = P.spSkeletonData_create(atlas, 'sk/kit.json', 1)
anims = P.spSkeletonData_getAnimationList(data)
bones = P.spSkeletonData_getBoneList(data)
events = P.spSkeletonData_getEventList(data)
names = {}
for name, a in pairs(anims) do names[a[0]] = name end
for e, v in pairs(events) do names[e] = v.name end
function show(x, y)
  local n = P.geSkeletonNode_create(data)
  P.geNode_setPosition(n, x or 32, y or 16)
  P.geNode_addChild(stage, n)
  return n
end
node = show()
arm = P.geSkeletonNode_findBone(node, 'arm')
hand = P.geSkeletonNode_findBone(node, 'hand')
calls = {}
function record(kind)
  return function(n, a, extra)
    local line = kind .. ' ' .. tostring(names[a])
    if extra then line = line .. ' ' .. tostring(names[extra] or extra) end
    if n ~= node then line = line .. ' (another node)' end
    calls[#calls + 1] = line
  end
end
function taken()
  local text = table.concat(calls, ', ')
  calls = {}
  return text
end
)";

// Before each test the skeleton script has run: atlas, data, lists, a `names` map and one node at
// (32, 16) with its `arm` and `hand` bones.
class SkeletonBindingsTest : public ScreenHostTest {
protected:
    void SetUp() override
    {
        ScreenHostTest::SetUp();
        // Pixels with x < 8 are red, so region 'red' [0, 0, 8, 8] is solid red and 'blue' [8, 0,
        // 8, 8] solid blue.
        writeImage("bundle/sk/kit.png", 16, 8, [](int x, int) { return x < 8 ? kRed : kBlue; });
        ASSERT_TRUE(dir.write("bundle/sk/kit.atlas", kAtlas));
        ASSERT_TRUE(dir.write("bundle/sk/kit.json", kSkeleton));
        launch(std::string(kStageScript) + kListHelpers + kSkeletonScript);
        // Both globals are set only when the skeleton script ran to its end.
        ASSERT_EQ(eval("node ~= nil and hand ~= nil"), "true");
    }

    // The script's own references, as a game lets go of them.
    void TearDown() override
    {
        // Guarded because a test may free the atlas itself and set it to nil. An empty result
        // means the Lua ran without error.
        EXPECT_EQ(run("P.spSkeletonData_free(data); if atlas then P.spAtlas_free(atlas) end"), "");
        ScreenHostTest::TearDown();
    }
};

TEST_F(SkeletonBindingsTest, DataListsItsPartsAndNodesDrawAtTwoPoses)
{
    // Type ID, class ID and class name all give the same string.
    EXPECT_EQ(eval("P.getObjectTypeID(node) .. ' ' .. P.geSkeletonNode_getClassID() .. ' ' .. "
                   "P.geSkeletonNode_getClassName()"),
              "14geSkeletonNode 14geSkeletonNode 14geSkeletonNode");
    // The same userdata is returned on each call.
    EXPECT_EQ(eval("P.geSkeletonNode_getCallbackInfo() == P.geSkeletonNode_getCallbackInfo() and "
                   "type(P.geSkeletonNode_getCallbackInfo())"),
              "userdata");
    EXPECT_EQ(eval("list(P.spSkeletonData_getWidth(data), P.spSkeletonData_getHeight(data))"), "40,30");
    // A duration is the time of the last key: wave ends at 1, blink's attachment key at 0.5, and
    // rest's only key is at 0.
    EXPECT_EQ(eval("list(anims.wave.name, anims.wave.duration, anims.blink.duration, anims.rest.duration, "
                   "type(anims.wave[0]))"),
              "wave,1,0.5,0,userdata");
    // Indexes follow the file order root, arm, hand; the length is the file's 4.
    EXPECT_EQ(eval("list(bones.hand.name, bones.hand.index, bones.hand.length, bones.root.index, type(bones.arm[0]))"),
              "hand,2,4,0,userdata");
    // `events` has one entry, ping.
    EXPECT_EQ(eval("(function() local n = 0 for k, v in pairs(events) do n = n + 1 end return n end)()"), "1");
    EXPECT_EQ(eval("type(P.geSkeletonNode_getSkeleton(node)) .. type(P.geSkeletonNode_getState(node))"),
              "userdatauserdata");

    // In the setup pose the arm lies along +x, so the hand is 20 right of the root: body at (31,
    // 15), hand at (51, 15), nothing at (31, 35).
    tick();
    EXPECT_TRUE(pixelIs(31, 15, kRed));
    EXPECT_TRUE(pixelIs(51, 15, kBlue));
    EXPECT_TRUE(pixelIs(31, 35, kBackground));

    // A full second of wave turns the arm to 90, carrying the hand from (20, 0) to (0, 20), so on
    // screen it moves up over the body.
    ASSERT_EQ(run("P.geSkeletonNode_setAnimation(node, 0, anims.wave[0], false); P.geSkeletonNode_update(node, 1)"),
              "");
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdXY(hand))"), "0,20");
    tick();
    EXPECT_TRUE(pixelIs(31, 15, kRed));
    EXPECT_TRUE(pixelIs(51, 15, kBackground));
    EXPECT_TRUE(pixelIs(31, 35, kBlue));

    // The two halves of the update, and the root moved and turned.
    ASSERT_EQ(run("P.geSkeletonNode_setToSetupPose(node); P.geSkeletonNode_updateTransform(node)"), "");
    // After the setup pose is transformed, the hand is back at (20, 0).
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdXY(hand))"), "20,0");
    // wave's entry is still at its 1 s end, so applying it poses the arm at 90 again; only the
    // transform moves the hand.
    ASSERT_EQ(run("P.geSkeletonNode_updateAnimation(node, 0)"), "");
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdXY(hand))"), "20,0"); // posed, not yet transformed
    ASSERT_EQ(run("P.geSkeletonNode_updateTransform(node)"), "");
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdXY(hand))"), "0,20");
    // The track is cleared so only the root changes show. The hand's 20 is halved to 10 and turned
    // 180 to (-10, 0), then added to the root at (-10, 4), giving (-20, 4).
    ASSERT_EQ(run("P.geSkeletonNode_clearTrack(node, 0); P.geSkeletonNode_setToSetupPose(node); "
                  "P.geSkeletonNode_setRootXY(node, -10, 4); P.geSkeletonNode_setAngle(node, 180); "
                  "P.geSkeletonNode_setRootScale(node, 0.5); P.geSkeletonNode_updateTransform(node)"),
              "");
    EXPECT_EQ(eval("rounded(P.geSkeletonNode_getAngle(node), P.spBone_getWolrdXY(hand))"), "180,-20,4");
    // Bone 0 is the root, which carries the 0.5 scale.
    EXPECT_EQ(eval("rounded(P.spBone_getScaleXY(P.geSkeletonNode_getBone(node, 0)))"), "0.5,0.5");
    // Mirroring x turns (-20, 4) into (20, 4).
    ASSERT_EQ(run("P.geSkeletonNode_setFlippedX(node, true); P.geSkeletonNode_updateTransform(node)"), "");
    EXPECT_EQ(eval("list(P.geSkeletonNode_isFlippedX(node)) .. ' ' .. rounded(P.spBone_getWolrdXY(hand))"),
              "true 20,4");
    tick();
    EXPECT_TRUE(pixelIs(51, 19, kBlue, 40)); // a half-size hand, mirrored to the right of the root
}

TEST_F(SkeletonBindingsTest, AnimationsAreSetQueuedAndMixedOnTracks)
{
    // A 1 s mix from wave to rest, set by name.
    ASSERT_EQ(run("P.geSkeletonNode_setMixByName(node, 'wave', 'rest', 1)"), "");
    ASSERT_EQ(run("wave = P.geSkeletonNode_setAnimation(node, 0, anims.wave[0], false)"), "");
    // The entry ends at wave's 1 s duration.
    EXPECT_EQ(eval("rounded(P.spTrack_getEndTime(wave))"), "1");
    ASSERT_EQ(run("P.geSkeletonNode_update(node, 1)"), "");
    EXPECT_EQ(eval("rounded(P.spBone_getRotation(arm))"), "90");
    // rest mixes in over wave's end pose.
    ASSERT_EQ(run("P.geSkeletonNode_setAnimation(node, 0, anims.rest[0], false); P.geSkeletonNode_update(node, 0.25)"),
              "");
    // A quarter into the 1 s mix the arm has moved a quarter of the way from 90 toward rest's 0:
    // 90 × 0.75 = 67.5.
    EXPECT_EQ(eval("rounded(P.spBone_getRotation(arm))"), "67.5");
    ASSERT_EQ(run("P.geSkeletonNode_update(node, 0.75)"), "");
    // With the mix done, only rest's 0 remains.
    EXPECT_EQ(eval("rounded(P.spBone_getRotation(arm))"), "0");

    // By animation, and queued: blink after wave, 0.5 s into it.
    ASSERT_EQ(run("P.geSkeletonNode_setMix(node, anims.wave[0], anims.blink[0], 0); "
                  "P.geSkeletonNode_setAnimation(node, 0, anims.wave[0], false); "
                  "blink = P.geSkeletonNode_addAnimation(node, 0, anims.blink[0], false, 0.5)"),
              "");
    ASSERT_EQ(run("P.geSkeletonNode_update(node, 0.25)"), "");
    // wave at 0.25 of its 1 s: 90 × 0.25 = 22.5.
    EXPECT_EQ(eval("rounded(P.geSkeletonNode_getTimeByTrackIndex(node, 0), P.spBone_getRotation(arm))"),
              "0.25,22.5");
    ASSERT_EQ(run("P.geSkeletonNode_update(node, 0.5)"), "");
    // blink was queued to start 0.5 s into wave. At 0.75 s it has run 0.25 s and owns the track.
    EXPECT_EQ(eval("rounded(P.geSkeletonNode_getTimeByTrackIndex(node, 0))"), "0.25"); // blink's time
    // blink keys no bone: the arm keeps the last pose wave gave it.
    EXPECT_EQ(eval("rounded(P.spBone_getRotation(arm))"), "22.5");
    // Levelling the arm puts the hand over (51, 15), where the missing attachment is then checked.
    ASSERT_EQ(run("P.spBone_setRotation(arm, 0); P.geSkeletonNode_updateTransform(node)"), "");
    tick();
    EXPECT_TRUE(pixelIs(31, 15, kRed));
    EXPECT_TRUE(pixelIs(51, 15, kBackground)); // blink has emptied the hand
    EXPECT_TRUE(pixelIs(31, 35, kBackground));

    // Time moved by hand and scaled; a second track on top.
    ASSERT_EQ(run("P.geSkeletonNode_setTimeByTrackIndex(node, 0, 0.5); P.spTrack_setTimeScale(blink, 2); "
                  "P.geSkeletonNode_update(node, 0.1)"),
              "");
    // Time set to 0.5, then a 0.1 s update at scale 2 adds 0.2, giving 0.7. That is past the key
    // at 0.5, so blue shows again.
    EXPECT_EQ(eval("rounded(P.geSkeletonNode_getTimeByTrackIndex(node, 0))"), "0.7");
    tick();
    EXPECT_TRUE(pixelIs(51, 15, kBlue));
    ASSERT_EQ(run("P.geSkeletonNode_setAnimation(node, 1, anims.wave[0], true); P.geSkeletonNode_update(node, 1.5)"),
              "");
    // Track 1 loops wave: 1.5 s is 0.5 into the second loop, angle 45. The upper track sets the
    // arm.
    EXPECT_EQ(eval("rounded(P.geSkeletonNode_getTimeByTrackIndex(node, 1), P.spBone_getRotation(arm))"), "1.5,45");

    ASSERT_EQ(run("P.geSkeletonNode_clearTrack(node, 0); P.geSkeletonNode_clearTrack(node, 1)"), "");
    EXPECT_EQ(eval("list(P.geSkeletonNode_getTimeByTrackIndex(node, 0), P.geSkeletonNode_getTimeByTrackIndex(node, 9))"),
              "0,0");
    ASSERT_EQ(run("P.geSkeletonNode_setTimeByTrackIndex(node, 0, 3)"), ""); // no entry: nothing
    EXPECT_EQ(eval("P.geSkeletonNode_getTimeByTrackIndex(node, 0)"), "0");
    // A negative track index gives nil.
    EXPECT_EQ(eval("P.geSkeletonNode_setAnimation(node, -1, anims.wave[0], true)"), "nil");
    // None of these calls, the negative index included, produced a report or a handled error.
    EXPECT_EQ(eval("#reported .. #handled"), "00");
}

TEST_F(SkeletonBindingsTest, CallbacksReachTheScriptForTheKindsANodeListensTo)
{
    // 'start' and 'Other' never fire in what follows, and 'start' does not replace 'Start'.
    // Callback kinds are therefore matched by exact name.
    ASSERT_EQ(run("for _, kind in ipairs{'Start', 'End', 'Complete', 'Event'} do "
                  "  P.geSkeletonNode_setCallback(kind, record(kind:lower())) end "
                  "P.geSkeletonNode_setCallback('start', function() calls[#calls + 1] = 'lower case' end) "
                  "P.geSkeletonNode_setCallback('Other', function() calls[#calls + 1] = 'other' end)"),
              "");
    // Nothing is forwarded before the node listens.
    ASSERT_EQ(run("P.geSkeletonNode_setAnimation(node, 0, anims.wave[0], true); P.geSkeletonNode_update(node, 2)"), "");
    // Two loops ran with no node listening, so nothing was recorded.
    EXPECT_EQ(eval("taken()"), "");

    ASSERT_EQ(run("for _, kind in ipairs{'Start', 'End', 'Complete', 'Event'} do "
                  "  P['geSkeletonNode_setIsListen' .. kind](node, true) end"),
              "");
    // Replacing the still-running wave ends the old entry before the new one starts, hence 'end
    // wave, start wave' first.
    ASSERT_EQ(run("P.geSkeletonNode_setAnimation(node, 0, anims.wave[0], true)"), "");
    // Trace: 0.6 s crosses the ping at 0.5. At 1.2 s the loop end is crossed, giving complete 1.
    // At 2.2 s both 1.5 (ping) and 2.0 (complete 2) are crossed. The loop count is passed as the
    // extra argument.
    ASSERT_EQ(run("P.geSkeletonNode_update(node, 0.6)"), "");
    ASSERT_EQ(run("P.geSkeletonNode_update(node, 0.6)"), "");
    ASSERT_EQ(run("P.geSkeletonNode_update(node, 1)"), "");
    EXPECT_EQ(eval("taken()"),
              "end wave, start wave, event wave ping, complete wave 1, event wave ping, complete wave 2");
    // Queued behind a looping entry that is past its end: it takes over at
    // the next update.
    ASSERT_EQ(run("P.geSkeletonNode_addAnimation(node, 0, anims.rest[0], false, 0); P.geSkeletonNode_update(node, 0.1); "
                  "P.geSkeletonNode_clearTrack(node, 0)"),
              "");
    // wave is past its end, so rest with no delay takes over at once. Its zero duration completes
    // within the 0.1 s update, and clearing the track ends it.
    EXPECT_EQ(eval("taken()"), "end wave, start rest, complete rest 1, end rest");

    // Each kind can be turned off again; a nil callback calls nothing.
    ASSERT_EQ(run("P.geSkeletonNode_setIsListenStart(node, false); P.geSkeletonNode_setCallback('End', nil); "
                  "P.geSkeletonNode_setAnimation(node, 0, anims.blink[0], false); P.geSkeletonNode_update(node, 1); "
                  "P.geSkeletonNode_clearTrack(node, 0)"),
              "");
    // Start is no longer heard and End's callback is nil, so only blink's completion at 0.5 s
    // within the 1 s update is left.
    EXPECT_EQ(eval("taken()"), "complete blink 1");

    // A failing callback reaches _TRACKBACK_ and the node goes on.
    ASSERT_EQ(run("P.geSkeletonNode_setCallback('Complete', function() error('boom') end); "
                  "P.geSkeletonNode_setAnimation(node, 0, anims.blink[0], true); P.geSkeletonNode_update(node, 1.1)"),
              "");
    // Looping 0.5 s blink completes twice in 1.1 s (at 0.5 and 1.0), and each completion raises
    // 'boom'.
    EXPECT_EQ(eval("#handled"), "2");
    EXPECT_EQ(eval("handled[1]:find('boom') ~= nil"), "true");
}

TEST_F(SkeletonBindingsTest, ACallbackMayRemoveTheNodeItIsCalledFor)
{
    // Callbacks are set per kind, not per node. Here only `other` listens for End, so only it is
    // removed when its looping wave is replaced.
    ASSERT_EQ(run("other = show(10, 40); P.geSkeletonNode_setIsListenEnd(other, true); "
                  "P.geSkeletonNode_setCallback('End', function(n) P.geNode_removeFromParent(n) end); "
                  "P.geSkeletonNode_setAnimation(other, 0, anims.wave[0], true)"),
              "");
    ASSERT_EQ(run("P.geSkeletonNode_setAnimation(other, 0, anims.rest[0], true); P.geSkeletonNode_update(other, 0.5)"),
              "");
    // Removed by its own callback, while the update that followed still ran without error.
    EXPECT_EQ(eval("P.geNode_getParent(other)"), "nil");
    tick();
    // Nothing is drawn where `other` stood, but the first node still is.
    EXPECT_TRUE(pixelIs(9, 39, kBackground));
    EXPECT_TRUE(pixelIs(31, 15, kRed));
}

TEST_F(SkeletonBindingsTest, SlotsAndBonesAreFoundShownAndMoved)
{
    // Parents follow the file: hand under arm. Bone index 2 is hand.
    EXPECT_EQ(eval("P.spBone_getParent(hand) == arm and P.geSkeletonNode_getBone(node, 2) == hand"), "true");
    EXPECT_EQ(eval("P.spBone_getParent(P.geSkeletonNode_getBone(node, 0))"), "nil");
    // Bone names are matched case for case.
    EXPECT_EQ(eval("P.geSkeletonNode_findBone(node, 'Hand')"), "nil");
    // Index 3 is past the three bones. The result is nil, together with a report that carries the
    // failed expression and its location.
    EXPECT_EQ(eval("P.geSkeletonNode_getBone(node, 3)"), "nil");
    EXPECT_EQ(eval("reported[1].expression .. '@' .. reported[1].file .. ':' .. reported[1].line"),
              "index >= 0 && index < boneCount@Classes/SkeletonNode:265");
    // Slot indexes follow the file's slot order. An unknown name or a different case gives nil.
    EXPECT_EQ(eval("list(P.geSkeletonNode_getSlotIndex(node, 'hand'), P.geSkeletonNode_getSlotIndex(node, 'body'), "
                   "P.geSkeletonNode_getSlotIndex(node, 'HAND'))"),
              "1,0,nil");

    // Attachments by slot index: shown, swapped, cleared.
    ASSERT_EQ(run("red = P.geSkeletonNode_getAttachment(node, 1, 'red')"), "");
    // 'red' is listed for the hand slot in the default skin; 'green' is not.
    EXPECT_EQ(eval("type(red) .. ' ' .. tostring(P.geSkeletonNode_getAttachment(node, 1, 'green'))"), "userdata nil");
    ASSERT_EQ(run("P.geSkeletonNode_setAttachment(node, 1, red)"), "");
    tick();
    EXPECT_TRUE(pixelIs(51, 15, kRed));
    // With no attachment argument the slot is emptied.
    ASSERT_EQ(run("P.geSkeletonNode_setAttachment(node, 1)"), "");
    tick();
    EXPECT_TRUE(pixelIs(51, 15, kBackground));
    // The setup pose gives the hand its 'blue' attachment back, and the swap skin then resolves
    // that name to its own entry.
    ASSERT_EQ(run("P.geSkeletonNode_setToSetupPose(node); P.geSkeletonNode_setSkin(node, 'swap')"), "");
    tick();
    EXPECT_TRUE(pixelIs(51, 15, kRed)); // the swap skin's blue is cut from the red region
    ASSERT_EQ(run("P.geSkeletonNode_setSkin(node, 'none')"), "");
    EXPECT_TRUE(log.contains("no skin \"none\""));
    // There is no slot 2, so the result is nil. This report and the one for slot -1 below come in
    // that order.
    EXPECT_EQ(eval("P.geSkeletonNode_getAttachment(node, 2, 'red')"), "nil");
    ASSERT_EQ(run("P.geSkeletonNode_setAttachment(node, -1, red)"), "");
    EXPECT_EQ(eval("list(reported[2].expression, reported[2].line, reported[3].expression, reported[3].line)"),
              "slot,398,slot,387");

    // The draw list: region slots whose bone is long enough, shown opaque
    // white; the others hidden.
    ASSERT_EQ(run("P.geSkeletonNode_setSkin(node, 'default'); P.geSkeletonNode_setToSetupPose(node); "
                  "P.geSkeletonNode_updateTransform(node); "
                  "all = P.geSkeletonNode_getDrawSlotList(node, 0); long = P.geSkeletonNode_getDrawSlotList(node, 1)"),
              "");
    // The second argument is a minimum bone length. With 0 both slots are listed; with 1 only hand
    // (length 4), since the root has no length.
    EXPECT_EQ(eval("#all .. ' ' .. #long .. ' ' .. tostring(long[1][2] == hand)"), "2 1 true");
    // A row is the slot, its bone, then numbers starting with the bone's world x and y, here (20,
    // 0).
    EXPECT_EQ(eval("type(long[1][1]) .. ' ' .. rounded(long[1][3], long[1][4], long[1][5], long[1][6])"),
              "userdata 20,0,0,4");
    // The body was not in the last list, so it is hidden.
    tick();
    EXPECT_TRUE(pixelIs(31, 15, kBackground));
    EXPECT_TRUE(pixelIs(51, 15, kBlue));
    ASSERT_EQ(run("P.spBone_setRotation(arm, 30); P.geSkeletonNode_setFlippedX(node, true); "
                  "P.geSkeletonNode_updateTransform(node); flipped = P.geSkeletonNode_getDrawSlotList(node, 0)"),
              "");
    // With the arm at 30 and x mirrored, the row's rotation reads -30.
    EXPECT_EQ(eval("rounded(flipped[2][5])"), "-30");
    // Mirrored at 30, the hand lands near (32 - 17.3, 16 + 10), around (14, 24). Its alpha is now
    // 0, so the background shows there.
    ASSERT_EQ(run("P.spSlot_setAlpha(flipped[2][1], 0)"), "");
    tick();
    EXPECT_TRUE(pixelIs(31, 15, kRed)); // listed again: shown
    EXPECT_TRUE(pixelIs(14, 24, kBackground));
    // No bone is 5 long, so the list is empty and the next frame hides the body too.
    EXPECT_EQ(eval("#P.geSkeletonNode_getDrawSlotList(node, 5)"), "0");
    tick();
    EXPECT_TRUE(pixelIs(31, 15, kBackground));
}

TEST_F(SkeletonBindingsTest, BoneRowsReadAndWriteTheirPoseAndWorldTransform)
{
    ASSERT_EQ(run("P.spBone_setX(hand, 5); P.spBone_setY(hand, 6)"), "");
    EXPECT_EQ(eval("rounded(P.spBone_getXY(hand))"), "5,6");
    ASSERT_EQ(run("P.spBone_setXY(hand, 20, 0); P.spBone_setScaleX(arm, 2); P.spBone_setScaleY(arm, 3)"), "");
    EXPECT_EQ(eval("rounded(P.spBone_getScaleXY(arm))"), "2,3");
    ASSERT_EQ(run("P.geSkeletonNode_updateTransform(node)"), "");
    // Scaling the arm 2 in x stretches the hand's 20 to 40. The rotation stays 0.
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdX(hand), P.spBone_getWolrdY(hand), P.spBone_getWolrdRotation(hand))"),
              "40,0,0");
    ASSERT_EQ(run("P.spBone_setIsFlipX(arm, true); P.geSkeletonNode_updateTransform(node)"), "");
    // Flipping the arm in x sends the hand to -40.
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdXY(hand))"), "-40,0");
    ASSERT_EQ(run("P.spBone_setIsFlipX(arm, false); P.spBone_setIsFlipY(arm, 1); P.geSkeletonNode_updateTransform(node)"),
              "");
    // The arm lies along x, so flipping in y leaves (40, 0). A number is accepted as the flag.
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdXY(hand))"), "40,0");

    // Written straight into the world transform, mirrored with the skeleton.
    ASSERT_EQ(run("P.spBone_updateWorldTransform(hand, 10, 5, 30)"), "");
    // The given x, y and rotation are written directly, with no pose applied.
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdXY(hand)) .. ' ' .. rounded(P.spBone_getWolrdRotation(hand))"), "10,5 30");
    ASSERT_EQ(run("P.geSkeletonNode_setFlippedX(node, true); P.spBone_updateWorldTransform(hand, 1, 2, 30)"), "");
    // With the skeleton mirrored in x, the written rotation becomes -30.
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdRotation(hand))"), "-30");

    // A root that follows another node's bone, with or without its rotation.
    ASSERT_EQ(run("P.geSkeletonNode_setFlippedX(node, false); P.spBone_setIsFlipY(arm, false); "
                  "P.spBone_setScaleX(arm, 1); P.spBone_setScaleY(arm, 1); P.spBone_setRotation(arm, 90); "
                  "P.geSkeletonNode_updateTransform(node); rider = show(); "
                  "P.geSkeletonNode_setRootParent(rider, hand); P.geSkeletonNode_updateTransform(rider)"),
              "");
    ASSERT_EQ(run("riderHand = P.geSkeletonNode_findBone(rider, 'hand')"), "");
    // rider's root stands on node's hand at (0, 20). rider's arm takes the arm's 90, adding 20
    // upward, so its hand is at (0, 40).
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdXY(riderHand))"), "0,40");
    ASSERT_EQ(run("P.geSkeletonNode_setIsInheritRotation(rider, false); P.geSkeletonNode_updateTransform(rider)"), "");
    // Without inherited rotation, rider's arm lies along x: (0, 20) + (20, 0) = (20, 20).
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdXY(riderHand))"), "20,20");
    // Rotation is inherited again but scale is not, and node's arm is stretched 3 times so its
    // hand sits at (0, 60).
    ASSERT_EQ(run("P.geSkeletonNode_setIsInheritRotation(rider, true); P.geSkeletonNode_setIsInheritScale(rider, false); "
                  "P.spBone_setScaleX(arm, 3); P.geSkeletonNode_updateTransform(node); "
                  "P.geSkeletonNode_updateTransform(rider)"),
              "");
    // The root stands on the stretched hand (0, 60) at its own scale.
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdXY(riderHand))"), "0,80");
    // The leader goes: the rider's root stands on its own again.
    ASSERT_EQ(run("P.geNode_removeFromParent(node); node = nil"), "");
    frames(1);
    ASSERT_EQ(run("P.geSkeletonNode_updateTransform(rider)"), "");
    // With the leader gone, rider's hand is back at its setup (20, 0) from its own root.
    EXPECT_EQ(eval("rounded(P.spBone_getWolrdXY(riderHand))"), "20,0");
    EXPECT_EQ(eval("#reported .. #handled"), "00");
}

TEST_F(SkeletonBindingsTest, BadFilesGiveNilWithALogLineAndWrongArgumentsAreReported)
{
    // Truncated JSON, and a bone whose parent is not listed before it.
    ASSERT_TRUE(dir.write("bundle/sk/broken.json", "{ \"bones\": [ { \"name\": \"root\" }, "));
    ASSERT_TRUE(dir.write("bundle/sk/stray.json",
                          R"({ "bones": [ { "name": "root" }, { "name": "arm", "parent": "shoulder" } ] })"));
    struct Case {
        const char* call;
        const char* logged;
    };
    const Case cases[] = {
        {"P.spSkeletonData_create(atlas, 'sk/missing.json', 1)",
         "load failed skeleton file:sk/missing.json: file not found"},
        {"P.spSkeletonData_create(atlas, 'sk/broken.json', 1)",
         "load failed skeleton file:sk/broken.json: malformed JSON"},
        {"P.spSkeletonData_create(atlas, 'sk/stray.json', 1)", "parent \"shoulder\" is no bone listed before it"},
        {"P.spAtlas_create('sk/missing.atlas')", "skeleton atlas sk/missing.atlas: file not found"},
    };
    // The log is cleared per case, so a match cannot come from an earlier case's output.
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(eval(c.call), "nil") << c.call;
        EXPECT_TRUE(log.contains(c.logged)) << c.call;
    }

    // Each call must give either a report naming the bad parameter, for a null or wrong kind of
    // object, or a Lua bad argument error at the given position, for a wrong or missing Lua value.
    expectWrongCalls({
        {"P.geSkeletonNode_create(pointer(nil))", "report:data"},
        {"P.geSkeletonNode_create('data')", "error:bad argument #1"},
        {"P.geSkeletonNode_update(P.geNode_create(), 1)", "report:self"},
        {"P.geSkeletonNode_update(node)", "error:bad argument #2"},
        {"P.geSkeletonNode_findBone(node)", "error:bad argument #2"},
        {"P.geSkeletonNode_setSkin(node)", "error:bad argument #2"},
        {"P.geSkeletonNode_getAttachment(node, 0)", "error:bad argument #3"},
        {"P.geSkeletonNode_getSlotIndex(pointer(nil), 'hand')", "report:self"},
        {"P.geSkeletonNode_setAnimation(node, 0, pointer(nil), true)", "report:animation"},
        {"P.geSkeletonNode_addAnimation(node, 0, anims.wave[0], true)", "error:bad argument #5"},
        {"P.geSkeletonNode_setMix(node, anims.wave[0], pointer(nil), 1)", "report:to"},
        {"P.geSkeletonNode_setAttachment(node, 0, 'red')", "error:bad argument #3"},
        {"P.geSkeletonNode_setRootParent(node, pointer(nil))", "report:bone"},
        {"P.spBone_getXY(pointer(nil))", "report:self"},
        {"P.spBone_setX(hand)", "error:bad argument #2"},
        {"P.spSlot_setAlpha(pointer(nil), 1)", "report:self"},
        {"P.spSkeletonData_create(atlas, 'sk/kit.json')", "error:bad argument #3"},
        {"P.spSkeletonData_create(pointer(nil), 'sk/kit.json', 1)", "report:atlas"},
        {"P.spSkeletonData_create(data, 'sk/kit.json', 1)", "report:atlas"},
        {"P.geSkeletonNode_setAttachment(node, 1, hand)", "report:attachment"},
        {"P.spBone_setX(P.geSkeletonNode_getSkeleton(node), 1)", "report:self"},
        {"P.spTrack_getEndTime(anims.wave[0])", "report:self"},
        {"P.spSkeletonData_getBoneList(pointer(nil))", "report:self"},
        {"P.spTrack_setTimeScale(pointer(nil), 1)", "report:self"},
        {"P.spAtlas_create()", "error:bad argument #1"},
    });
    // None of the wrong calls reached the error handler.
    EXPECT_EQ(eval("#handled"), "0");

    // Objects that are gone: a bone of a destroyed node, a replaced track
    // entry, a freed atlas.
    ASSERT_EQ(run("gone = show(); goneBone = P.geSkeletonNode_findBone(gone, 'hand'); P.geNode_removeFromParent(gone); "
                  "oldEntry = P.geSkeletonNode_setAnimation(node, 0, anims.wave[0], true); "
                  "P.geSkeletonNode_setAnimation(node, 0, anims.rest[0], true); "
                  "goneAtlas = P.spAtlas_create('sk/kit.atlas'); P.spAtlas_free(goneAtlas)"),
              "");
    tick();
    // Handles whose objects are gone are reported like null ones.
    expectWrongCalls({
        {"P.spBone_getXY(goneBone)", "report:self"},
        {"P.geSkeletonNode_setRootParent(node, goneBone)", "report:bone"},
        {"P.spTrack_setTimeScale(oldEntry, 2)", "report:self"},
        {"P.spAtlas_free(goneAtlas)", "report:self"},
        {"P.spSkeletonData_create(goneAtlas, 'sk/kit.json', 1)", "report:atlas"},
    });

    // The script may free data and atlas while nodes use them: the nodes
    // keep the data; a second free does nothing.
    ASSERT_EQ(run("P.spAtlas_free(atlas); atlas = nil; P.spSkeletonData_free(data); P.spSkeletonData_free(data); "
                  "P.geSkeletonNode_setAnimation(node, 0, anims.wave[0], false); P.geSkeletonNode_update(node, 1)"),
              "");
    tick();
    // The node still animates from data the script freed twice. After wave's full second the hand
    // is up at (31, 35).
    EXPECT_TRUE(pixelIs(31, 35, kBlue));
}

} // namespace
} // namespace e2d::test
