// The timeline loader: a scene file written with FlatBufferBuilder (a node,
// a sprite and a plain child, timelines of every property, animation infos)
// is verified, its tree built by the node readers, its action loaded and run
// by the action manager; records a file leaves out read as defaults, empty
// lists or no frame.

#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/SpriteReader.h"
#include "engine/editor/timeline/ActionTimeline.h"
#include "engine/editor/timeline/ActionTimelineLoader.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/engine/scene/DrawFixture.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editor::timeline::test {
namespace {

using e2d::Node;
using e2d::Vec2;
using e2d::test::LogCapture;
using e2d::test::TempDir;
using Offset = flatbuffers::Offset<CsbTimelineFrame>;

// Writes the records of a scene file.
class SceneWriter {
public:
    // Puts the pair frame in the first field of the timeline-frame record, which is the field a
    // Position timeline reads. The pair helper puts the same record in the second field, so on a
    // Position timeline a point frame loads and a pair frame is skipped.
    Offset point(int index, float x, float y)
    {
        const CsbVec2 value(x, y);
        // The argument after the index is the tween flag, which this helper always sets. Only
        // boolean lets a test clear it.
        auto frame = CreateCsbPairFrame(b, index, true, &value);
        return CreateCsbTimelineFrame(b, frame);
    }
    // Scale, RotationSkew and AnchorPoint timelines read their values from the second field, as
    // the tests show.
    Offset pair(int index, float x, float y)
    {
        const CsbVec2 value(x, y);
        auto frame = CreateCsbPairFrame(b, index, true, &value);
        // Zeros fill the earlier fields, leaving them empty. Each helper below moves its frame one
        // field further along, so the field decides which property can read the frame.
        return CreateCsbTimelineFrame(b, 0, frame);
    }
    // A pair frame that stores no value.
    Offset emptyPair(int index)
    {
        // With no stored value, the loader falls back to a default. In the sparse-file test, Scale
        // reads 1,1 and AnchorPoint reads 0.5,0.5.
        auto frame = CreateCsbPairFrame(b, index, true, nullptr);
        return CreateCsbTimelineFrame(b, 0, frame);
    }
    Offset color(int index, uint8_t alpha, uint8_t r, uint8_t g, uint8_t bl)
    {
        // Alpha comes first in the colour record. The loaded colour frame ignores it, so the node
        // keeps opacity 255.
        const CsbColor value(alpha, r, g, bl);
        auto frame = CreateCsbColorFrame(b, index, true, &value);
        return CreateCsbTimelineFrame(b, 0, 0, frame);
    }
    Offset texture(int index, int type, const char* path, const char* plist)
    {
        // Type 0 names a plain file, which loads as its full path. Type 1 names a sprite frame
        // from the plist and is kept as written. Any other type, a missing file or a missing plist
        // loads as an empty texture name.
        auto resource = CreateCsbResourceData(b, b.CreateString(path), b.CreateString(plist), type);
        auto frame = CreateCsbTextureFrame(b, index, true, resource);
        return CreateCsbTimelineFrame(b, 0, 0, 0, frame);
    }
    Offset event(int index, const char* text)
    {
        auto frame = CreateCsbEventFrame(b, index, true, b.CreateString(text));
        return CreateCsbTimelineFrame(b, 0, 0, 0, 0, frame);
    }
    Offset integer(int index, int value)
    {
        auto frame = CreateCsbIntFrame(b, index, true, value);
        return CreateCsbTimelineFrame(b, 0, 0, 0, 0, 0, frame);
    }
    Offset boolean(int index, bool value, bool tween = true)
    {
        // `tween` defaults to true; passing false lets the sparse test see isTween false after
        // loading.
        auto frame = CreateCsbBoolFrame(b, index, tween, value);
        return CreateCsbTimelineFrame(b, 0, 0, 0, 0, 0, 0, frame);
    }
    // An inner-action frame without a type.
    Offset inner(int index, const char* name, int single)
    {
        // Type 0 is the FlatBuffers default, so it reads back as kLoopAction. The last argument
        // becomes the single frame index.
        auto frame = CreateCsbInnerActionFrame(b, index, true, 0, b.CreateString(name), single);
        return CreateCsbTimelineFrame(b, 0, 0, 0, 0, 0, 0, 0, frame);
    }

    void timeline(const char* property, int tag, const std::vector<Offset>& frames)
    {
        // Timelines keep their call order, which becomes their index in getTimelines. A record the
        // loader drops closes up the list after it.
        timelines.push_back(CreateCsbTimeline(b, b.CreateString(property), tag, b.CreateVector(frames)));
    }
    // A timeline record without a frame list.
    void bareTimeline(const char* property, int tag)
    {
        // Loads as a timeline that keeps its tag but has no frames, rather than being dropped.
        timelines.push_back(CreateCsbTimeline(b, b.CreateString(property), tag));
    }
    void info(const char* name, int start, int end)
    {
        infos.push_back(CreateCsbAnimationInfo(b, b.CreateString(name), start, end));
    }

    // Only the node name and action tag vary; the action tag is what timeline tags bind to. The
    // other options are fixed: zero, unit and half vectors, opaque white and a 10 by 10 size.
    flatbuffers::Offset<CsbNodeOptions> options(const char* name, int actionTag)
    {
        const CsbVec2 zero(0, 0), one(1, 1), half(0.5f, 0.5f);
        const CsbColor white(255, 255, 255, 255);
        const CsbSize size(10, 10);
        return createCsbNodeOptions(b, b.CreateString(name), actionTag, &zero, 0, true, 255, 0, &zero, &one, &half,
                                    &white, &size, 0, 0, 0, 0, 0, 0);
    }
    flatbuffers::Offset<CsbNodeTree> node(const char* classname, flatbuffers::Offset<flatbuffers::Table> options,
                                          const std::vector<flatbuffers::Offset<CsbNodeTree>>& children = {})
    {
        // The raw offset of any options table, node or sprite, is recast to CsbAnyOptions, so one
        // wrapper field can hold either kind.
        auto wrapper = CreateCsbNodeTreeOptions(b, flatbuffers::Offset<CsbAnyOptions>(options.o));
        // An empty child list writes no vector, so children() reads back as null, which build
        // checks before it iterates.
        return CreateCsbNodeTree(b, b.CreateString(classname), children.empty() ? 0 : b.CreateVector(children),
                                 wrapper);
    }

    // The file's bytes; without an action record when `duration` is negative.
    std::vector<uint8_t> finish(flatbuffers::Offset<CsbNodeTree> tree, int duration, float speed, bool withInfos = true)
    {
        // FlatBuffers needs every nested vector and table finished before the root builder starts.
        // So the action and the info list are created here and only added to the root afterward.
        flatbuffers::Offset<CsbAction> action;
        if (duration >= 0) {
            // A negative duration writes no action record. The loader then reports duration 0,
            // speed 0 and no timelines.
            action = CreateCsbAction(b, duration, speed, timelines.empty() ? 0 : b.CreateVector(timelines));
        }
        // withInfos false writes no animation list at all, which differs from writing an empty
        // vector.
        auto infoList = withInfos ? b.CreateVector(infos) : 0;
        CsbRootBuilder root(b);
        root.add_nodeTree(tree);
        if (duration >= 0) {
            root.add_action(action);
        }
        if (withInfos) {
            root.add_animationList(infoList);
        }
        b.Finish(root.Finish());
        // Copies the finished bytes out of the builder, which owns its buffer.
        return std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
    }

    // Public so that tests can build extra records, such as sprite options and resource data, into
    // the same buffer.
    flatbuffers::FlatBufferBuilder b;
    // Filled by timeline and bareTimeline, then written as one vector by finish.
    std::vector<flatbuffers::Offset<CsbTimeline>> timelines;
    std::vector<flatbuffers::Offset<CsbAnimationInfo>> infos;
};

// A draw fixture that adds a temporary folder of images and a plist on the search path. Nodes
// passed to run stay retained until TearDown.
class ActionTimelineLoaderTest : public e2d::test::DrawFixture {
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        // One white RGBA buffer, sized for the larger 6 by 6 image, serves both writes. hero.png
        // uses only its first 4 by 2 pixels.
        std::vector<uint8_t> pixels(6 * 6 * 4, 255);
        ASSERT_TRUE(e2d::test::writePng(folder.file("hero.png"), pixels.data(), 4, 2));
        ASSERT_TRUE(e2d::test::writePng(folder.file("other.png"), pixels.data(), 6, 6));
        // The plist holds an empty dict, so it loads but has no frames. The test adds walk_1.png
        // to the frame cache by hand.
        ASSERT_TRUE(folder.write("sheet.plist", "<plist><dict/></plist>"));
        // With the folder on the search path, "other.png" resolves to a full path inside it.
        e2d::FileUtils::getInstance()->setSearchPaths({folder.path()});
        manager = director->getActionManager();
    }

    void TearDown() override
    {
        // Actions are removed before the retain taken in run is dropped, so the manager keeps no
        // action on a node that is being freed.
        for (Node* node : running) {
            manager->removeAllActionsFromTarget(node);
            node->release();
        }
        // Drops the loader singleton so the next test starts with a new instance.
        ActionTimelineLoader::destroyInstance();
        DrawFixture::TearDown();
    }

    // The tree of the scene's node records, built by the node readers.
    static Node* build(const CsbNodeTree* tree)
    {
        // Recursive: only class "Sprite" uses the sprite reader, and every other class name is
        // read as a plain node.
        const std::string classname = csbString(tree->classname());
        NodeReaderProtocol* reader = NodeReader::getInstance();
        if (classname == "Sprite") {
            reader = SpriteReader::getInstance();
        }
        Node* node = reader->createNodeWithFlatBuffers(getNodeOptionsTable(tree));
        // A null node skips its children. A child that builds to null is left out instead of being
        // added.
        if (node && tree->children()) {
            for (const CsbNodeTree* child : *tree->children()) {
                if (Node* built = build(child)) {
                    node->addChild(built);
                }
            }
        }
        return node;
    }

    // Hands the action to the manager for the node, which stays alive for the test.
    void run(ActionTimeline* action, Node* node)
    {
        // Paired with the release in TearDown.
        node->retain();
        running.push_back(node);
        manager->addAction(action, node, false);
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Each update is a sixtieth of a second, which at speed 1 moves the play head one
            // frame.
            manager->update(1.0f / 60.0f);
        }
    }

    TempDir folder;
    e2d::ActionManager* manager = nullptr;
    std::vector<Node*> running;
};

TEST_F(ActionTimelineLoaderTest, ASceneFileLoadsEveryPropertyAndDrivesItsTree)
{
    SceneWriter w;
    // Position frames out of order: frame 30 at (30,60), a pair record at 10 that Position cannot
    // read, and frame 0 at the origin.
    w.timeline("Position", 3, {w.point(30, 30, 60), w.pair(10, 9, 9), w.point(0, 0, 0)});
    w.timeline("Scale", 3, {w.pair(0, 2, 3)});
    w.timeline("RotationSkew", 3, {w.pair(0, 10, 20)});
    w.timeline("AnchorPoint", 3, {w.pair(0, 0, 1)});
    w.timeline("CColor", 3, {w.color(0, 100, 10, 20, 30)});
    w.timeline("VisibleForFrame", 3, {w.boolean(0, false), w.boolean(10, true)});
    w.timeline("ZOrder", 3, {w.integer(0, 5)});
    // The second event has an empty name, which still loads and still fires.
    w.timeline("FrameEvent", 3, {w.event(5, "boom"), w.event(8, "")});
    w.timeline("ActionValue", 3, {w.inner(0, "clip", 4)});
    // A Rotation timeline with no frame list still counts as a timeline.
    w.bareTimeline("Rotation", 3);
    // The loader drops a timeline with an empty property name, so 13 records give 12 timelines.
    w.timeline("", 3, {w.point(0, 1, 1)});
    // 300 does not fit in a byte; the sprite later shows 300 & 0xff = 44.
    w.timeline("Alpha", 2, {w.integer(0, 300)});
    // Four texture frames, one for each way a name resolves: a file, a sheet frame, a missing file
    // and a missing plist.
    w.timeline("FileData", 2,
               {w.texture(0, 0, "other.png", ""), w.texture(10, 1, "walk_1.png", "sheet.plist"),
                w.texture(20, 0, "missing.png", ""), w.texture(30, 1, "walk_1.png", "missing.plist")});
    w.info("intro", 0, 10);
    // A second "intro" later in the list. Only the first, 0 to 10, is kept.
    w.info("intro", 20, 30);
    w.info("outro", 30, 60);
    auto file = CreateCsbResourceData(w.b, w.b.CreateString("hero.png"), w.b.CreateString(""), 0);
    auto sprite = w.node("Sprite", tableOffset(CreateCsbSpriteOptions(w.b, w.options("sprite", 2), file)));
    auto plain = w.node("Node", tableOffset(w.options("plain", 3)));
    // The tags are root 1, sprite 2 and plain 3, matching the tags of the timelines above.
    auto tree = w.node("Node", tableOffset(w.options("root", 1)), {sprite, plain});
    const std::vector<uint8_t> bytes = w.finish(tree, 60, 1.0f);

    const CsbRoot* root = getVerifiedCsbRoot(bytes.data(), bytes.size(), "scene.csb");
    ASSERT_NE(root, nullptr);
    ActionTimelineLoader* loader = ActionTimelineLoader::getInstance();
    ActionTimeline* action = loader->createActionWithFlatBuffers(root);
    ASSERT_NE(action, nullptr);
    // Each call builds a new action from the same root.
    EXPECT_NE(loader->createActionWithFlatBuffers(root), action) << "a new action every call";
    EXPECT_EQ(action->getDuration(), 60);
    EXPECT_FLOAT_EQ(action->getTimeSpeed(), 1.0f);
    // Loading leaves the action stopped at frame 0 until gotoFrameAndPlay.
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getCurrentFrame(), 0);
    EXPECT_EQ(action->getAnimationInfo("intro")->startIndex, 0) << "the first of one name counts";
    EXPECT_EQ(action->getAnimationInfo("outro")->endIndex, 60);

    // Twelve timelines: the empty property gives none, "Rotation" an empty one.
    const auto& timelines = action->getTimelines();
    ASSERT_EQ(timelines.size(), 12);
    std::vector<int> positionIndices;
    // Timeline 0 is Position, since the file order is kept.
    for (const Frame* frame : timelines.at(0)->getFrames()) {
        positionIndices.push_back(frame->getFrameIndex());
    }
    EXPECT_EQ(positionIndices, (std::vector<int>{0, 30})) << "sorted; the record without a point is skipped";
    EXPECT_TRUE(timelines.at(9)->getFrames().empty());
    EXPECT_EQ(timelines.at(9)->getActionTag(), 3);
    // Index 8 is ActionValue. The dropped empty-named record comes after it, so it shifts nothing
    // before index 9.
    const auto* innerFrame = static_cast<const InnerActionFrame*>(timelines.at(8)->getFrames().at(0));
    EXPECT_EQ(innerFrame->getInnerActionType(), InnerActionFrame::kLoopAction) << "type 0 when absent";
    EXPECT_TRUE(innerFrame->isEnterWithName());
    EXPECT_EQ(innerFrame->getAnimationName(), "clip");
    EXPECT_EQ(innerFrame->getSingleFrameIndex(), 4);
    EXPECT_EQ(static_cast<const EventFrame*>(timelines.at(7)->getFrames().at(1))->getEvent(), "");
    const auto& textures = timelines.at(11)->getFrames();
    // Type 0 gives the full path, type 1 gives the sprite-frame name, and both missing resources
    // give an empty name.
    const std::vector<std::string> names = {
        e2d::FileUtils::getInstance()->fullPathForFilename("other.png"), "walk_1.png", "", ""};
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(static_cast<const TextureFrame*>(textures.at(static_cast<ssize_t>(i)))->getTextureName(), names[i])
            << "texture frame " << i;
    }

    // Build the tree and play.
    Node* scene = build(root->nodeTree());
    ASSERT_NE(scene, nullptr);
    auto* spriteNode = dynamic_cast<e2d::Sprite*>(scene->getChildByName("sprite"));
    Node* plainNode = scene->getChildByName("plain");
    ASSERT_NE(spriteNode, nullptr);
    ASSERT_NE(plainNode, nullptr);
    // The sheet frame is registered only after loading. The texture frame holds just the name,
    // which resolves when frame 10 is applied.
    e2d::Texture2D* sheetTexture = makeTexture(8, 8, [](int, int) { return e2d::Color4B(255, 0, 0, 255); });
    e2d::SpriteFrameCache::getInstance()->addSpriteFrame(
        e2d::SpriteFrame::createWithTexture(sheetTexture, e2d::Rect(0, 0, 3, 5), false, Vec2::ZERO, e2d::Size(3, 5)),
        "walk_1.png");
    std::vector<std::string> events;
    action->setFrameEventListener(
        [&](Frame* frame) { events.push_back(static_cast<EventFrame*>(frame)->getEvent()); });
    run(action, scene);
    // Playing from frame 0 applies frame 0 of every timeline at once, before any update.
    action->gotoFrameAndPlay(0, 60, false);

    EXPECT_EQ(plainNode->getPosition(), Vec2(0, 0));
    EXPECT_FLOAT_EQ(plainNode->getScaleX(), 2);
    EXPECT_FLOAT_EQ(plainNode->getScaleY(), 3);
    EXPECT_FLOAT_EQ(plainNode->getRotationSkewX(), 10);
    EXPECT_FLOAT_EQ(plainNode->getRotationSkewY(), 20);
    EXPECT_EQ(plainNode->getAnchorPoint(), Vec2(0, 1));
    EXPECT_EQ(plainNode->getColor(), e2d::Color3B(10, 20, 30));
    EXPECT_EQ(plainNode->getOpacity(), 255) << "the colour's alpha byte is not read";
    EXPECT_FALSE(plainNode->isVisible());
    EXPECT_EQ(plainNode->getLocalZOrder(), 5);
    // Tag 2 binds the Alpha and FileData timelines to the sprite.
    EXPECT_EQ(spriteNode->getOpacity(), 44) << "300 & 0xff";
    EXPECT_EQ(spriteNode->getTextureRect().size, e2d::Size(6, 6)) << "other.png";

    // Fifteen steps reach frame 15, halfway between the Position keys at 0 and 30, so (0,0) to
    // (30,60) gives (15,30). By then visibility turned on at frame 10, the sheet frame was applied
    // at 10, and the events at 5 and 8 fired in order.
    frames(15);
    EXPECT_EQ(plainNode->getPosition(), Vec2(15, 30));
    EXPECT_TRUE(plainNode->isVisible());
    EXPECT_EQ(spriteNode->getTextureRect().size, e2d::Size(3, 5)) << "the sheet's frame";
    EXPECT_EQ(spriteNode->getTexture(), sheetTexture);
    EXPECT_EQ(events, (std::vector<std::string>{"boom", ""}));

    LogCapture log;
    // Ten more steps reach frame 25, past the missing.png frame at 20 but short of the frame at
    // 30.
    frames(10);
    EXPECT_EQ(spriteNode->getTextureRect().size, e2d::Size::ZERO) << "a missing file names no texture";
    EXPECT_TRUE(log.contains("could not be loaded"));
}

TEST_F(ActionTimelineLoaderTest, RecordsTheFileLeavesOutReadAsDefaultsEmptyListsOrNoFrame)
{
    {
        SceneWriter w;
        // A negative duration and withInfos false: the file has no action record and no animation
        // list.
        const std::vector<uint8_t> bytes = w.finish(w.node("Node", tableOffset(w.options("root", 1))), -1, 0, false);
        const CsbRoot* root = getVerifiedCsbRoot(bytes.data(), bytes.size(), "bare.csb");
        ASSERT_NE(root, nullptr);
        ActionTimeline* action = ActionTimelineLoader::getInstance()->createActionWithFlatBuffers(root);
        ASSERT_NE(action, nullptr) << "no action record, no animation list";
        EXPECT_EQ(action->getDuration(), 0);
        EXPECT_FLOAT_EQ(action->getTimeSpeed(), 0);
        EXPECT_TRUE(action->getTimelines().empty());
        EXPECT_TRUE(action->getAnimationInfos().empty());
    }
    {
        SceneWriter w;
        // Position keys at 0 and 10, bound to the root by tag 1.
        w.timeline("Position", 1, {w.point(0, 0, 0), w.point(10, 10, 10)});
        // Records without the value the property selects, and values left out.
        w.timeline("Alpha", 1, {w.point(0, 1, 1), w.boolean(3, false)});
        w.timeline("Scale", 2, {w.emptyPair(0)});
        w.timeline("AnchorPoint", 2, {w.emptyPair(0)});
        // The tween flag is cleared here, which the loaded frame must keep.
        w.timeline("VisibleForFrame", 2, {w.boolean(0, true, false)});
        // Type 7 matches neither resource type the loader resolves.
        w.timeline("FileData", 2, {w.texture(0, 7, "hero.png", "")});
        // Speed 0 is the FlatBuffers default, so the action record carries no speed field.
        const std::vector<uint8_t> bytes = w.finish(w.node("Node", tableOffset(w.options("root", 1))), 30, 0);
        const CsbRoot* root = getVerifiedCsbRoot(bytes.data(), bytes.size(), "sparse.csb");
        ASSERT_NE(root, nullptr);
        ActionTimeline* action = ActionTimelineLoader::getInstance()->createActionWithFlatBuffers(root);
        ASSERT_NE(action, nullptr);
        const auto& timelines = action->getTimelines();
        ASSERT_EQ(timelines.size(), 6);
        EXPECT_TRUE(timelines.at(1)->getFrames().empty());
        const auto* scale = static_cast<const ScaleFrame*>(timelines.at(2)->getFrames().at(0));
        EXPECT_FLOAT_EQ(scale->getScaleX(), 1);
        EXPECT_FLOAT_EQ(scale->getScaleY(), 1);
        const auto* anchor = static_cast<const AnchorPointFrame*>(timelines.at(3)->getFrames().at(0));
        EXPECT_EQ(anchor->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_FALSE(timelines.at(4)->getFrames().at(0)->isTween());
        EXPECT_EQ(static_cast<const TextureFrame*>(timelines.at(5)->getFrames().at(0))->getTextureName(), "")
            << "an unknown resource type";

        // Speed 0 (left out): the play head never moves.
        Node* tree = NodeReader::getInstance()->createNodeWithFlatBuffers(getNodeOptionsTable(root->nodeTree()));
        // The loaded action binds to the root, which has tag 1 like the Position timeline.
        run(action, tree);
        action->gotoFrameAndPlay(0, 30, false);
        frames(5);
        // At speed 0 the play head stays at 0, so the position never moves toward (10,10).
        EXPECT_EQ(action->getCurrentFrame(), 0);
        EXPECT_EQ(tree->getPosition(), Vec2(0, 0));
    }

    LogCapture log;
    // A null root yields no action and logs a message.
    EXPECT_EQ(ActionTimelineLoader::getInstance()->createActionWithFlatBuffers(nullptr), nullptr);
    EXPECT_TRUE(log.contains("no scene root"));
    // A null timeline record likewise yields null.
    EXPECT_EQ(ActionTimelineLoader::getInstance()->loadTimelineWithFlatBuffers(nullptr), nullptr);
}

} // namespace
} // namespace editor::timeline::test
