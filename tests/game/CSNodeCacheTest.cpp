// Editor scene files of our own, built from scripts through the real host on
// the headless surface: a file is read once and served from the cache until
// the scripts clear it; the nodes with custom class names come back in
// creation order and keep their names after a clear; nested scenes are built
// from their own files with the nesting record's properties, a missing one
// is a plain node, one that includes itself is read once; the timeline
// waits at the end of "Start", plays by name and calls its end listener;
// the resource list; files that cannot be read or verified; one file under
// many spellings; loads that would make too many nodes or nest too deep.
#include "tests/game/SceneFileWriter.h"
#include "tests/game/ScreenHostFixture.h"

#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace e2d::test {
namespace {

// Two distinct solid colours, so a pixel check tells which of the two images was drawn at a point.
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

// A sprite record. A non-empty customClassName puts the built node in the list the load returns,
// as the checks below expect.
SceneNode sprite(const std::string& name, const std::string& file, float x, float y,
                 const std::string& customClassName = "")
{
    SceneNode node;
    node.classname = "Sprite";
    node.name = name;
    node.file = file;
    node.x = x;
    node.y = y;
    node.customClassName = customClassName;
    return node;
}

// A nesting record: the built node is the scene read from that file, taking this record's name and
// position.
SceneNode nested(const std::string& name, const std::string& file, float x = 0, float y = 0)
{
    SceneNode node;
    node.classname = "ProjectNode";
    node.name = name;
    node.file = file;
    node.x = x;
    node.y = y;
    return node;
}

// A record with no class name set, which the tests below build as a plain node holding the given
// children.
SceneNode plain(const std::string& name, std::vector<SceneNode> children = {}, const std::string& customClassName = "")
{
    SceneNode node;
    node.name = name;
    node.children = std::move(children);
    node.customClassName = customClassName;
    return node;
}

// A position key frame.
SceneFrame frameAt(int index, float x, float y)
{
    SceneFrame frame;
    frame.index = index;
    frame.x = x;
    frame.y = y;
    return frame;
}

// Scenes are built on a 96 by 96 surface, so sprites placed at 20 and 60 fall inside it and can be
// checked by pixel.
class CSNodeCacheTest : public ScreenHostTest {
protected:
    CSNodeCacheTest() : ScreenHostTest(96, 96) {}

    void SetUp() override
    {
        ScreenHostTest::SetUp();
        // Two 8 by 8 images for the sprites to draw, looked up under bundle/.
        writeImage("bundle/red.png", 8, 8, kRed);
        writeImage("bundle/blue.png", 8, 8, kBlue);
        // names lists nodes by name in their order. keys sorts a set's keys and adds =n to any
        // whose count is not 1, so a resource counted twice would show in the answer.
        launch(std::string(kStageScript) + kListHelpers + R"(
          registry = debug.getregistry()
          -- The names of a list of nodes, joined with commas.
          function names(nodes)
            local out = {}
            for i, n in ipairs(nodes or {}) do out[i] = P.geNode_getName(n) end
            return table.concat(out, ',')
          end
          -- The keys of a set, sorted and joined with commas.
          function keys(set)
            local out = {}
            for k, v in pairs(set) do out[#out + 1] = k .. (v == 1 and '' or '=' .. tostring(v)) end
            table.sort(out)
            return table.concat(out, ',')
          end
        )");
    }

    // Writes bundle/<name>; answers the file's size.
    size_t writeScene(const std::string& name, const SceneFile& scene)
    {
        // The returned byte count is what P.getCSNodeCacheSize is compared against, since the
        // cache size equals the bytes of the files it holds.
        const std::string bytes = sceneFileBytes(scene);
        EXPECT_TRUE(dir.write("bundle/" + name, bytes)) << name;
        return bytes.size();
    }
};

TEST_F(CSNodeCacheTest, ASceneFileIsReadOnceAndServedFromTheCacheUntilCleared)
{
    SceneFile scene;
    scene.root = plain("Scene", {sprite("hero", "red.png", 20, 20, "Hero"),
                                 plain("panel", {sprite("coin", "blue.png", 0, 0, "Coin")}, "Panel"),
                                 plain("plain")});
    // The panel is moved to 60,60, so the coin at 0,0 inside it is drawn at 60,60 on the stage.
    scene.root.children[1].x = 60;
    scene.root.children[1].y = 60;
    const size_t size = writeScene("scene.csb", scene);

    ASSERT_EQ(run(R"(
      root, collected = P.geNode_createFromCSFile('scene.csb')
      P.geNode_addChild(stage, root)
      hero = P.geNode_getChildByName(root, 'hero')
      coin = P.geNode_getChildByName(P.geNode_getChildByName(root, 'panel'), 'coin')
      size = P.getCSNodeCacheSize()
    )"),
              "");
    // Collected nodes come parent before children (panel before coin); nodes without a custom
    // class name, such as plain and the root, are left out.
    EXPECT_EQ(eval("names(collected)"), "hero,panel,coin") << "creation order";
    EXPECT_EQ(eval("list(P.geNode_getCustomClassName(hero), P.geNode_getCustomClassName(coin), "
                   "P.geNode_getCustomClassName(P.geNode_getChildByName(root, 'plain')), "
                   "P.geNode_getCustomClassName(root))"),
              "Hero,Coin,nil,nil");
    EXPECT_EQ(eval("P.geNode_getTag(root)"), "888888") << "a root named Scene is a scene root";
    // After one read, the cache holds exactly that file's bytes.
    EXPECT_EQ(eval("size"), std::to_string(size));
    tick();
    EXPECT_TRUE(pixelIs(20, 20, kRed));
    EXPECT_TRUE(pixelIs(60, 60, kBlue));

    // Another scene under the same name: the cache still serves the first.
    SceneFile other;
    other.root = plain("Other", {sprite("villain", "blue.png", 10, 10, "Villain")});
    // The file on disk is overwritten, yet the cached copy still builds: the root is still named
    // Scene and the size is unchanged.
    const size_t otherSize = writeScene("scene.csb", other);
    EXPECT_EQ(eval("P.geNode_getName(P.geNode_createFromCSFile('scene.csb'))"), "Scene");
    EXPECT_EQ(eval("P.getCSNodeCacheSize()"), std::to_string(size)) << "counted once";

    // Cleared: the next build reads the file again; names already given stay.
    ASSERT_EQ(run("P.clearCSNodeCache()"), "");
    EXPECT_EQ(eval("P.getCSNodeCacheSize()"), "0");
    EXPECT_EQ(eval("P.geNode_getCustomClassName(hero)"), "Hero");
    ASSERT_EQ(run("again, againCollected = P.geNode_createFromCSFile('scene.csb')"), "");
    // After the clear, the new file is read: its root is Other, with tag 0 because it is not named
    // Scene, and only villain is collected.
    EXPECT_EQ(eval("list(P.geNode_getName(again), P.geNode_getTag(again), names(againCollected))"), "Other,0,villain");
    EXPECT_EQ(eval("P.getCSNodeCacheSize()"), std::to_string(otherSize));
}

TEST_F(CSNodeCacheTest, NestedScenesAreBuiltFromTheirOwnFilesWithTheNestingRecordsProperties)
{
    SceneFile inner;
    inner.root = plain("innerRoot", {sprite("star", "red.png", 0, 0, "Star")});
    // actionTag 5 ties the star to the Position timeline below, which carries the same tag.
    inner.root.children[0].actionTag = 5;
    inner.duration = 20;
    // Key frames at 0, 10 and 20. Start covers frames 0 to 10, so the star waits on the frame-10
    // key, 10,4.
    inner.timelines = {{"Position", 5, {frameAt(0, 0, 0), frameAt(10, 10, 4), frameAt(20, 20, 8)}}};
    inner.animations = {{"Start", 0, 10}};
    const size_t innerSize = writeScene("inner.csb", inner);
    SceneFile outer;
    outer.root = plain("outer", {nested("nested", "inner.csb", 30, 40), nested("lost", "missing.csb", 5, 6),
                                 sprite("after", "blue.png", 1, 2, "After")});
    const size_t outerSize = writeScene("outer.csb", outer);

    ASSERT_EQ(run(R"(
      root, collected = P.geNode_createFromCSFile('outer.csb')
      P.geNode_addChild(stage, root)
      inner = P.geNode_getChildByName(root, 'nested')
      star = P.geNode_getChildByName(inner, 'star')
      lost = P.geNode_getChildByName(root, 'lost')
    )"),
              "");
    // The nested file's root takes the record's name, nested, and its position 30,40, not its own
    // name innerRoot.
    EXPECT_EQ(eval("list(P.geNode_getName(inner), rounded(P.geNode_getPosition(inner)))"), "nested,30,40");
    // Collected nodes include those built from the nested file: star comes before after, while
    // nested and lost carry no custom class name.
    EXPECT_EQ(eval("names(collected)"), "star,after");
    // The nested scene runs its own timeline, waiting at the end of its "Start".
    EXPECT_EQ(eval("P.geActionTimeline_getDuration(P.geNode_getActionTimeline(inner))"), "20");
    tick();
    EXPECT_EQ(eval("rounded(P.geNode_getPosition(star))"), "10,4");
    EXPECT_EQ(eval("P.geNode_getActionTimeline(root)"), "nil") << "the outer file has no timeline";

    // The missing one is a plain node with the record's name and position.
    EXPECT_EQ(eval("list(P.getObjectTypeID(lost), rounded(P.geNode_getPosition(lost)), "
                   "P.geNode_getChildrenCount(lost))"),
              "N3e2d4NodeE,5,6,0");
    EXPECT_TRUE(log.contains("could not found cs file:missing.csb!!!, child name:lost"));
    // Both files read are cached and summed; the missing file adds nothing.
    EXPECT_EQ(eval("P.getCSNodeCacheSize()"), std::to_string(innerSize + outerSize));
}

TEST_F(CSNodeCacheTest, ASceneThatIncludesItselfIsReadOnceAndTheRepeatIsAPlainNode)
{
    SceneFile loop;
    loop.root = plain("loop", {nested("again", "loop.csb", 3, 4), sprite("mark", "red.png", 0, 0)});
    const size_t loopSize = writeScene("loop.csb", loop);
    SceneFile a, b;
    a.root = plain("a", {nested("toB", "b.csb")});
    b.root = plain("b", {nested("toA", "a.csb", 7, 8)});
    writeScene("a.csb", a);
    writeScene("b.csb", b);

    ASSERT_EQ(run("root = P.geNode_createFromCSFile('loop.csb')"), "");
    // Expected 2,0,3,4: the root keeps again and mark, and again is an empty node at its record's
    // position 3,4.
    EXPECT_EQ(eval("list(P.geNode_getChildrenCount(root), P.geNode_getChildrenCount(P.geNode_getChildByName(root, "
                   "'again')), rounded(P.geNode_getPosition(P.geNode_getChildByName(root, 'again'))))"),
              "2,0,3,4");
    // The log names the file and the record that repeated it.
    EXPECT_TRUE(log.contains("cs file:loop.csb includes itself, child name:again"));
    // The file was read once, though it names itself.
    EXPECT_EQ(eval("P.getCSNodeCacheSize()"), std::to_string(loopSize));

    // A loop across two files: a nests b and b nests a. The repeat of a, inside b, becomes the
    // plain node toA at 7,8.
    ASSERT_EQ(run("root = P.geNode_createFromCSFile('a.csb')"), "");
    ASSERT_EQ(run("toA = P.geNode_getChildByName(P.geNode_getChildByName(root, 'toB'), 'toA')"), "");
    EXPECT_EQ(eval("list(P.geNode_getName(P.geNode_getChildByName(root, 'toB')), P.geNode_getChildrenCount(toA), "
                   "rounded(P.geNode_getPosition(toA)))"),
              "toB,0,7,8");
    // The message names a.csb, the file opened first, and the record toA inside b.
    EXPECT_TRUE(log.contains("cs file:a.csb includes itself, child name:toA"));

    // The resource list of a looping scene is collected once.
    log.clear();
    // The self-include is logged again, so the list is built by walking the same nesting and
    // stopping at the repeat.
    EXPECT_EQ(eval("keys(P.getCSNodeFileResource('loop.csb').images)"), "red.png");
    EXPECT_TRUE(log.contains("cs file:loop.csb includes itself, child name:again"));
    // Neither a nor b names an image, so the list is empty.
    EXPECT_EQ(eval("keys(P.getCSNodeFileResource('a.csb').images)"), "");
}

TEST_F(CSNodeCacheTest, TheTimelineWaitsAtTheEndOfStartAndPlaysByNameCallingItsEndListener)
{
    SceneFile scene;
    scene.root = plain("Scene", {plain("mover")});
    scene.root.children[0].actionTag = 7;
    scene.duration = 40;
    // Keys are at frames 0 (0,0), 10 (10,0) and 40 (40,30). Start runs from frame 0 to 10 and
    // Slide from 10 to 40; the checks below advance one frame per tick.
    scene.timelines = {{"Position", 7, {frameAt(0, 0, 0), frameAt(10, 10, 0), frameAt(40, 40, 30)}}};
    scene.animations = {{"Start", 0, 10}, {"Slide", 10, 40}};
    writeScene("anim.csb", scene);

    ASSERT_EQ(run(R"(
      root = P.geNode_createFromCSFile('anim.csb')
      P.geNode_addChild(stage, root)
      mover = P.geNode_getChildByName(root, 'mover')
      t = P.geNode_getActionTimeline(root)
      ended = 0
    )"),
              "");
    tick();
    // After one tick, Start has played and stopped at frame 10: position 10,0, not playing,
    // duration 40.
    EXPECT_EQ(eval("list(rounded(P.geNode_getPosition(mover)), P.geActionTimeline_isPlaying(t), "
                   "P.geActionTimeline_getDuration(t))"),
              "10,0,false,40");

    // "Slide" once: the listener is called when it passes its end, once.
    ASSERT_EQ(run("P.geActionTimeline_setEndListener(t, function() ended = ended + 1 end)"
                  "P.geActionTimeline_play(t, 'Slide', false)"),
              "");
    tick(10);
    EXPECT_EQ(eval("list(P.geActionTimeline_isPlaying(t), ended)"), "true,0");
    // Ten plus thirty ticks carry Slide from frame 10 to its end at 40: position 40,30, stopped,
    // and one listener call.
    tick(30);
    EXPECT_EQ(eval("list(rounded(P.geNode_getPosition(mover)), P.geActionTimeline_isPlaying(t), ended)"),
              "40,30,false,1");
    tick(5);
    // More ticks on a stopped timeline do not call the listener again.
    EXPECT_EQ(eval("ended"), "1");

    // A name the timeline does not have plays nothing.
    ASSERT_EQ(run("P.geActionTimeline_play(t, 'Nope', true)"), "");
    EXPECT_EQ(eval("P.geActionTimeline_isPlaying(t)"), "false");

    // Paused at a frame, between key frames; then resumed from there.
    ASSERT_EQ(run("P.geActionTimeline_gotoFrameAndPause(t, 25)"), "");
    tick();
    // Frame 25 lies halfway between the keys at 10 (10,0) and 40 (40,30), since (25-10)/30 = 0.5,
    // which gives 25,15.
    EXPECT_EQ(eval("list(rounded(P.geNode_getPosition(mover)), P.geActionTimeline_isPlaying(t))"), "25,15,false");

    // A listener that removes itself and plays another animation from inside
    // the call; looping calls come at every pass until it is gone.
    ASSERT_EQ(run(R"(
      P.geActionTimeline_setEndListener(t, function()
        ended = ended + 1
        P.geActionTimeline_setEndListener(t, nil)
        P.geActionTimeline_play(t, 'Start', false)
      end)
      P.geActionTimeline_play(t, 'Slide', true)
    )"),
              "");
    // Slide reaches its end once, so the listener runs once and takes ended from 1 to 2. Start
    // then plays once and stops at frame 10, position 10,0.
    tick(45);
    EXPECT_EQ(eval("list(ended, rounded(P.geNode_getPosition(mover)), P.geActionTimeline_isPlaying(t))"),
              "2,10,0,false");
    // The listener is kept in the registry under the timeline; once removed, no entry is left.
    EXPECT_EQ(eval("registry[t]"), "nil");

    // Looping with a listener; removing it with no function at all.
    ASSERT_EQ(run("P.geActionTimeline_setEndListener(t, function() ended = ended + 1 end)"
                  "P.geActionTimeline_play(t, 'Slide', true)"),
              "");
    tick(70);
    // Slide loops every 30 frames, so 70 ticks pass its end twice and ended goes from 2 to 4.
    EXPECT_EQ(eval("list(ended, P.geActionTimeline_isPlaying(t))"), "4,true");
    ASSERT_EQ(run("P.geActionTimeline_setEndListener(t)"), "");
    EXPECT_EQ(eval("registry[t]"), "nil");
    tick(40);
    // With the listener gone, 40 more looping ticks add no calls.
    EXPECT_EQ(eval("ended"), "4");

    // Pause and resume; twice the speed; the play head moved while playing.
    ASSERT_EQ(run("P.geActionTimeline_pause(t); x = P.geNode_getPositionX(mover)"), "");
    tick(5);
    EXPECT_EQ(eval("list(P.geActionTimeline_isPlaying(t), P.geNode_getPositionX(mover) == x)"), "false,true");
    ASSERT_EQ(run("P.geActionTimeline_resume(t)"), "");
    tick(2);
    EXPECT_EQ(eval("list(P.geActionTimeline_isPlaying(t), P.geNode_getPositionX(mover) ~= x)"), "true,true");
    ASSERT_EQ(run("P.geActionTimeline_gotoFrameAndPlay(t, 0, false); P.geActionTimeline_setTimeSpeed(t, 2)"), "");
    tick(10);
    // Frame 20 is a third of the way from the key at 10 (10,0) to the one at 40 (40,30), which
    // gives 20,10.
    EXPECT_EQ(eval("rounded(P.geNode_getPosition(mover))"), "20,10") << "frame 20 after 10 ticks";
    ASSERT_EQ(run("P.geActionTimeline_setCurrentFrame(t, 4)"), "");
    tick();
    // Between keys 0 and 10 the x value equals the frame; one tick at speed 2 from frame 4 gives
    // frame 6, under 8.
    EXPECT_EQ(eval("P.geNode_getPositionX(mover) < 8"), "true") << "on from frame 4";
    tick(20);
    // Twenty ticks at speed 2 add 40 frames, well past 40, so the non-looping play stops on the
    // last key, 40,30.
    EXPECT_EQ(eval("list(P.geActionTimeline_isPlaying(t), rounded(P.geNode_getPosition(mover)))"), "false,40,30");
}

TEST_F(CSNodeCacheTest, TheResourceListNamesImagesAndSheetsOfTheRootItsChildrenAndNestedScenes)
{
    SceneFile sub;
    sub.root = plain("sub", {sprite("s", "s.png", 0, 0)});
    writeScene("sub.csb", sub);
    SceneFile scene;
    // The root itself is a sprite, so bg.png counts along with its children's images.
    scene.root = sprite("bg", "bg.png", 0, 0);
    SceneNode framed = sprite("framed", "frame.png", 0, 0);
    // A node with a sheet gives the sheet in place of its image: sheet.plist is listed and
    // frame.png is not.
    framed.plist = "sheet.plist";
    scene.root.children = {sprite("a", "a.png", 0, 0), framed, plain("deep", {sprite("deeper", "deep.png", 0, 0)}),
                           nested("sub", "sub.csb")};
    scene.duration = 10;
    // A FileData timeline: the first frame's image, t1.png, is listed; the second frame has a
    // sheet, so it gives anim.plist and not t2.png.
    SceneTimeline textures{"FileData", 3, {}};
    SceneFrame first, second;
    first.file = "t1.png";
    second.index = 5;
    second.file = "t2.png";
    second.plist = "anim.plist";
    textures.frames = {first, second};
    scene.timelines = {textures};
    writeScene("res.csb", scene);

    ASSERT_EQ(run("res = P.getCSNodeFileResource('res.csb')"), "");
    EXPECT_EQ(eval("keys(res.images)"), "a.png,bg.png,s.png,t1.png") << "not deep.png: too deep";
    EXPECT_EQ(eval("keys(res.plists)"), "anim.plist,sheet.plist");
    // A file that cannot be found yields empty image and sheet sets, not an error.
    EXPECT_EQ(eval("keys(P.getCSNodeFileResource('missing.csb').images) .. '|' .. "
                   "keys(P.getCSNodeFileResource('missing.csb').plists)"),
              "|");
}

TEST_F(CSNodeCacheTest, FilesThatCannotBeReadOrVerifiedAreMissingFiles)
{
    SceneFile good;
    good.root = plain("good", {sprite("s", "red.png", 0, 0)});
    const std::string bytes = sceneFileBytes(good);
    // Three unreadable files: text that is no scene file, zero bytes, and the first half of a good
    // file.
    ASSERT_TRUE(dir.write("bundle/garbage.csb", "this is no scene file at all"));
    ASSERT_TRUE(dir.write("bundle/empty.csb", ""));
    ASSERT_TRUE(dir.write("bundle/cut.csb", bytes.substr(0, bytes.size() / 2)));
    for (const char* name : {"garbage.csb", "empty.csb", "cut.csb", "missing.csb"}) {
        SCOPED_TRACE(name);
        log.clear();
        ASSERT_EQ(run(std::string("node, collected = P.geNode_createFromCSFile('") + name + "')"), "");
        // Each one yields a plain Node with no children and no collected list, the same as a file
        // that is absent.
        EXPECT_EQ(eval("list(P.getObjectTypeID(node), P.geNode_getChildrenCount(node), collected)"),
                  "N3e2d4NodeE,0,nil");
        EXPECT_TRUE(log.contains(std::string("could not found cs file:") + name + "!!!"));
        // Its resource list is empty as well.
        EXPECT_EQ(eval("keys(P.getCSNodeFileResource('" + std::string(name) + "').images)"), "");
    }
    // None of the failed reads left any bytes in the cache.
    EXPECT_EQ(eval("P.getCSNodeCacheSize()"), "0");

    // A class without a reader is left out with its children.
    SceneFile odd;
    odd.root = plain("odd", {plain("kept"), plain("unknown", {plain("child")})});
    // Mystery has no reader, so it is dropped along with its child, and only kept remains under
    // the root.
    odd.root.children[1].classname = "Mystery";
    writeScene("odd.csb", odd);
    ASSERT_EQ(run("node = P.geNode_createFromCSFile('odd.csb')"), "");
    EXPECT_EQ(eval("list(P.geNode_getChildrenCount(node), P.geNode_getName(P.geNode_getChildren(node)[1]))"),
              "1,kept");
    EXPECT_TRUE(log.contains("\"Mystery\" has no reader"));
}

TEST_F(CSNodeCacheTest, WidgetsAreBuiltByTheirReadersPagesTakeLayoutsAndListsTakeWidgets)
{
    // A record of the given widget class, built on top of plain().
    auto widget = [](const std::string& classname, const std::string& name, std::vector<SceneNode> children = {},
                     const std::string& customClassName = "") {
        SceneNode node = plain(name, std::move(children), customClassName);
        node.classname = classname;
        return node;
    };
    SceneFile scene;
    scene.root = plain("Scene", {widget("Panel", "panel", {widget("Button", "ok", {}, "OkButton")}),
                                 widget("PageView", "pages", {widget("Layout", "page"), plain("stray")}),
                                 widget("ListView", "list",
                                        {widget("TextButton", "first"), plain("strayItem"), widget("Text", "second"),
                                         widget("ImageView", "third", {}, "Picture")}),
                                 widget("CheckBox", "check"), widget("Slider", "slider"),
                                 widget("LoadingBar", "bar"), widget("TextField", "field"),
                                 widget("TextAtlas", "digits"), widget("LabelBMFont", "font"),
                                 widget("ScrollView", "scroll")});
    writeScene("widgets.csb", scene);

    ASSERT_EQ(run(R"(
      root, collected = P.geNode_createFromCSFile('widgets.csb')
      P.geNode_addChild(stage, root)
      pages = P.geNode_getChildByName(root, 'pages')
      listView = P.geNode_getChildByName(root, 'list')
      types = {}
      for i, child in ipairs(P.geNode_getChildren(root)) do types[i] = P.getObjectTypeID(child) end
    )"),
              "");
    // Panel builds a Layout and LabelBMFont builds a Label; the other classes build their own
    // widget types.
    EXPECT_EQ(eval("table.concat(types, ',')"),
              "N3e2d2ui6LayoutE,N3e2d2ui8PageViewE,N3e2d2ui8ListViewE,N3e2d2ui8CheckBoxE,N3e2d2ui6SliderE,"
              "N3e2d2ui10LoadingBarE,N3e2d2ui9TextFieldE,N3e2d2ui9TextAtlasE,N3e2d5LabelE,N3e2d2ui10ScrollViewE")
        << "a bitmap-font text without its font is a label naming the problem";
    // Only ok (OkButton) and third (Picture) carry custom class names.
    EXPECT_EQ(eval("names(collected)"), "ok,third");
    EXPECT_EQ(eval("P.getObjectTypeID(P.geNode_getChildByName(P.geNode_getChildByName(root, 'panel'), 'ok'))"),
              "N3e2d2ui6ButtonE");

    // The Lua globals are read back as engine nodes, so the page and item lists can be inspected
    // from C++.
    auto* pages = dynamic_cast<ui::PageView*>(global<Node>("pages"));
    auto* list = dynamic_cast<ui::ListView*>(global<Node>("listView"));
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(list, nullptr);
    // Of the page view's two records, only the Layout became a page.
    ASSERT_EQ(pages->getPages().size(), 1) << "the plain node is no page";
    EXPECT_EQ(pages->getPages().at(0)->getName(), "page");
    // Neither the plain node nor the text (a label without a font file) is a widget.
    ASSERT_EQ(list->getItems().size(), 2);
    EXPECT_EQ(list->getItems().at(0)->getName(), "first");
    EXPECT_EQ(list->getItems().at(1)->getName(), "third");
    // Two frames are drawn with every widget attached to the stage.
    tick(2);
}

// Counts a tree's nodes from Lua.
const char* const kCountNodes = R"(
  function countNodes(n)
    local count = 1
    for _, child in ipairs(P.geNode_getChildren(n) or {}) do count = count + countNodes(child) end
    return count
  end
)";

TEST_F(CSNodeCacheTest, EverySpellingOfAFileIsOneFileAndNestingItUnderAnyIsCaught)
{
    // Defines countNodes as a script global: each node counts 1 plus its descendants, and a node
    // whose children answer is nil counts 1.
    ASSERT_EQ(run(kCountNodes), "");
    // A file that nests itself under other spellings of its name, and
    // through a link beside it. Were the spellings different files, every
    // level would nest each spelling not yet open: n! builds.
    const std::vector<std::string> spellings = {"csb/x.csb",   "csb/./x.csb",      "csb//x.csb",
                                                "./csb/x.csb", "csb/../csb/x.csb", "alias.csb"};
    SceneFile x;
    x.root = plain("x", {sprite("mark", "red.png", 0, 0, "Mark")});
    for (size_t i = 0; i < spellings.size(); ++i) {
        x.root.children.push_back(nested("n" + std::to_string(i), spellings[i]));
    }
    const size_t size = writeScene("csb/x.csb", x);
    // The link's target is relative to bundle/, so alias.csb names bundle/csb/x.csb.
    ASSERT_EQ(symlink("csb/x.csb", dir.file("bundle/alias.csb").c_str()), 0);

    // The load is started once under the plain path and once through the link, and the same result
    // is expected both times.
    for (const std::string& first : {std::string("csb/x.csb"), std::string("alias.csb")}) {
        SCOPED_TRACE(first);
        log.clear();
        ASSERT_EQ(run("root, collected = P.geNode_createFromCSFile('" + first + "')"), "");
        // Eight nodes: the root, mark, and one plain node for each of the six nesting records.
        ASSERT_EQ(eval("list(countNodes(root), names(collected))"), "8,mark") << "the file once, its repeats plain";
        for (size_t i = 0; i < spellings.size(); ++i) {
            EXPECT_TRUE(log.contains("cs file:" + spellings[i] + " includes itself, child name:n" +
                                     std::to_string(i)))
                << spellings[i];
        }
        EXPECT_EQ(eval("keys(P.getCSNodeFileResource('" + first + "').images)"), "red.png");
    }
    // The second load, through the link, added nothing: the cache holds the bytes of one file.
    EXPECT_EQ(eval("P.getCSNodeCacheSize()"), std::to_string(size)) << "cached once, under its full path";

    // The probe's file: two dozen spellings ("csb/./././x.csb" ...) in a file
    // of a few kilobytes. It ends at once, each repeat a plain node.
    SceneFile many;
    many.root = plain("many");
    std::string spelling = "csb/";
    for (int i = 0; i < 24; ++i) {
        many.root.children.push_back(nested("m" + std::to_string(i), spelling + "many.csb"));
        // Alternating appends give csb/, csb//, csb//./, csb//.//, and so on, which makes 24
        // spellings of one file.
        spelling += i % 2 ? "./" : "/";
    }
    writeScene("csb/many.csb", many);
    ASSERT_EQ(run("root = P.geNode_createFromCSFile('csb/many.csb')"), "");
    // 25 nodes: the root and its 24 records, each one a plain repeat.
    EXPECT_EQ(eval("countNodes(root)"), "25");
    // The list is asked for under a double-slash spelling; it reaches the same file, which names
    // no images.
    EXPECT_EQ(eval("keys(P.getCSNodeFileResource('csb//many.csb').images)"), "");
}

TEST_F(CSNodeCacheTest, ALoadThatWouldMakeTooManyNodesIsRefusedWhole)
{
    ASSERT_EQ(run(kCountNodes), "");
    // Six different files, each nesting the next twelve times: 12^5 leaves,
    // far more than one load may make. No file includes itself.
    const int kLevels = 6;
    const int kFanOut = 12;
    // fan0 to fan4 each nest the next level twelve times; fan5 is a single leaf sprite.
    for (int level = 0; level < kLevels; ++level) {
        SceneFile file;
        if (level + 1 == kLevels) {
            file.root = sprite("leaf", "red.png", 0, 0, "Leaf");
        } else {
            file.root = plain("fan" + std::to_string(level));
            for (int i = 0; i < kFanOut; ++i) {
                file.root.children.push_back(nested("n", "fan" + std::to_string(level + 1) + ".csb"));
            }
        }
        writeScene("fan" + std::to_string(level) + ".csb", file);
    }
    ASSERT_EQ(run("root, collected = P.geNode_createFromCSFile('fan0.csb')"), "");
    // Loading from fan0 would make 12^5 = 248832 leaves, over the 100000 limit, so the whole load
    // is refused.
    EXPECT_EQ(eval("list(P.getObjectTypeID(root), P.geNode_getChildrenCount(root), collected)"), "N3e2d4NodeE,0,nil")
        << "refused: a plain node, and none of the nodes made before the refusal";
    EXPECT_TRUE(log.contains("cs file:fan0.csb is refused: it makes more than 100000 nodes"));
    // The refusal is logged as a refusal, not as a missing file.
    EXPECT_FALSE(log.contains("could not found cs file:fan0.csb"));
    EXPECT_EQ(eval("keys(P.getCSNodeFileResource('fan0.csb').images)"), "") << "its resource list too";
    tick(); // the refused tree goes with the pool

    // A smaller part of the same fan loads as before.
    log.clear();
    ASSERT_EQ(run("root, collected = P.geNode_createFromCSFile('fan3.csb')"), "");
    // From fan3: 1 root + 12 fan4 roots + 144 leaves = 157 nodes, with the 144 Leaf sprites
    // collected.
    EXPECT_EQ(eval("list(countNodes(root), #collected)"), "157,144");
    EXPECT_EQ(eval("keys(P.getCSNodeFileResource('fan3.csb').images)"), "red.png");
    EXPECT_FALSE(log.contains("refused"));
}

TEST_F(CSNodeCacheTest, ALoadNestedDeeperThanItsLimitIsRefusedWhole)
{
    // A chain of 300 files, each nesting the next: one level each.
    const int kFiles = 300;
    // Each deepN nests deep(N+1); deep299 has no children.
    for (int i = 0; i < kFiles; ++i) {
        SceneFile file;
        file.root = plain("d" + std::to_string(i));
        if (i + 1 < kFiles) {
            file.root.children.push_back(nested("next", "deep" + std::to_string(i + 1) + ".csb"));
        }
        writeScene("deep" + std::to_string(i) + ".csb", file);
    }
    ASSERT_EQ(run("root = P.geNode_createFromCSFile('deep0.csb')"), "");
    // The refused root is a plain node with an empty name and no children.
    EXPECT_EQ(eval("list(P.geNode_getName(root), P.geNode_getChildrenCount(root))"), ",0");
    EXPECT_TRUE(log.contains("cs file:deep0.csb is refused"));
    EXPECT_EQ(eval("keys(P.getCSNodeFileResource('deep0.csb').images)"), "");

    // The last 200 of them nest within the limit.
    log.clear();
    // deep100 starts a chain of 200 files, which loads, so the depth limit lies between a 200-file
    // and a 300-file chain.
    ASSERT_EQ(run("root = P.geNode_createFromCSFile('deep100.csb')"), "");
    EXPECT_EQ(eval("list(P.geNode_getName(root), P.geNode_getChildrenCount(root))"), "d100,1");
    EXPECT_FALSE(log.contains("refused"));
}

TEST_F(CSNodeCacheTest, RowsRefuseWrongArguments)
{
    SceneFile scene;
    scene.root = plain("Scene");
    scene.duration = 10;
    writeScene("s.csb", scene);
    ASSERT_EQ(run("t = P.geNode_getActionTimeline(P.geNode_createFromCSFile('s.csb')); n = P.geNode_create()"), "");
    // Each pair is a call and its expected outcome: error: is a raised argument error with that
    // text, and report: is a report naming that argument.
    expectWrongCalls({
        {"P.geNode_createFromCSFile()", "error:bad argument #1"},
        {"P.getCSNodeFileResource({})", "error:bad argument #1"},
        {"P.geNode_getCustomClassName(t)", "report:self"},
        {"P.geActionTimeline_play(n, 'Start', false)", "report:self"},
        {"P.geActionTimeline_play(t)", "error:bad argument #2"},
        {"P.geActionTimeline_gotoFrameAndPause(t, 'x')", "error:bad argument #2"},
        {"P.geActionTimeline_setEndListener(n, print)", "report:self"},
        {"P.geActionTimeline_getDuration({})", "error:bad argument #1"},
    });
}

} // namespace
} // namespace e2d::test
