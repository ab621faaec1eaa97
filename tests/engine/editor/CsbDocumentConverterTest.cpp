// The scene-document converter: a document with a node tree, a nested scene,
// a timeline of every frame kind and named animations becomes a scene file
// that verifies and holds each record as written; a bare node element is a
// scene without a timeline; documents that are no scene fail with a reason.

#include "engine/editor/CsbDocumentConverter.h"
#include "engine/editor/CsbSceneFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editor::test {
namespace {

// A scene document with eight timelines (seven on action tag 2, one on action tag 3) and two named
// animations. Its root Node has a Sprite child and a ProjectNode child. Some frames leave out
// FrameIndex or Tween so that the converter's defaults get read back.
const char* const kDocument = R"(<SceneFile>
  <Animation Duration="90" Speed="0.5">
    <Timeline ActionTag="2" Property="Position">
      <Frame FrameIndex="0" Tween="False" X="1" Y="2" />
      <Frame FrameIndex="30" X="3" Y="4" />
    </Timeline>
    <Timeline ActionTag="2" Property="Scale"><Frame FrameIndex="5" X="2" Y="3" /></Timeline>
    <Timeline ActionTag="2" Property="CColor"><Frame A="10" R="20" G="30" B="40" /></Timeline>
    <Timeline ActionTag="2" Property="Alpha"><Frame Value="128" /></Timeline>
    <Timeline ActionTag="2" Property="VisibleForFrame"><Frame Value="False" /></Timeline>
    <Timeline ActionTag="2" Property="FrameEvent"><Frame Value="bang" /></Timeline>
    <Timeline ActionTag="2" Property="FileData">
      <Frame><TextureFile Path="moon.png" Type="Normal" /></Frame>
      <Frame FrameIndex="9"><TextureFile Path="glow" Type="PlistSubImage" Plist="sheet.plist" /></Frame>
    </Timeline>
    <Timeline ActionTag="3" Property="ActionValue">
      <Frame InnerActionType="2" CurrentAnimationName="spin" SingleFrameIndex="7" />
    </Timeline>
  </Animation>
  <AnimationList>
    <AnimationInfo Name="Start" StartIndex="0" EndIndex="30" />
    <AnimationInfo Name="Glow" StartIndex="30" EndIndex="90" />
  </AnimationList>
  <Node Name="Scene" Tag="4">
    <Children>
      <Sprite Name="moon" ActionTag="2"><FileData Path="moon.png" Type="Normal" /><Position X="5" Y="6" /></Sprite>
      <ProjectNode Name="stars" ActionTag="3"><FileData Path="Scenes/Stars.xml" /></ProjectNode>
    </Children>
  </Node>
</SceneFile>)";

// Converts a document and hands back its verified root. Roots returned by the helper point into
// the bytes member.
class CsbDocumentConverterTest : public ::testing::Test {
protected:
    // A failed conversion prints the converter's error text. A buffer that fails verification
    // gives a null root, so callers ASSERT on the result before reading it.
    const CsbRoot* convert(const std::string& xml)
    {
        std::string error;
        EXPECT_TRUE(CsbDocumentConverter::convert(xml, bytes, error)) << error;
        const CsbRoot* root = getVerifiedCsbRoot(bytes.data(), bytes.size(), "document");
        EXPECT_NE(root, nullptr);
        return root;
    }

    // Output buffer of the last convert call. A root from an earlier call should be read before
    // convert is called again, since the next call writes into this same vector.
    std::vector<uint8_t> bytes;
};

TEST_F(CsbDocumentConverterTest, ADocumentBecomesASceneFileWithItsTreeTimelinesAndAnimations)
{
    const CsbRoot* root = convert(kDocument);
    ASSERT_NE(root, nullptr);

    const CsbNodeTree* tree = root->nodeTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(csbString(tree->classname()), "Node");
    // The options table is cast to the type its classname implies: common node options for "Node"
    // and sprite options for "Sprite".
    const auto* rootOptions = reinterpret_cast<const CsbNodeOptions*>(getNodeOptionsTable(tree));
    EXPECT_EQ(csbString(rootOptions->name()), "Scene");
    EXPECT_EQ(rootOptions->tag(), 4);
    ASSERT_EQ(tree->children()->size(), 2u);
    const CsbNodeTree* moon = tree->children()->Get(0);
    EXPECT_EQ(csbString(moon->classname()), "Sprite");
    const auto* sprite = reinterpret_cast<const CsbSpriteOptions*>(getNodeOptionsTable(moon));
    EXPECT_EQ(csbString(sprite->nodeOptions()->name()), "moon");
    EXPECT_EQ(sprite->nodeOptions()->actionTag(), 2);
    EXPECT_EQ(csbVec2(sprite->nodeOptions()->position()), e2d::Vec2(5, 6));
    EXPECT_EQ(ResourceValues::read(sprite->fileNameData()).path, "moon.png");
    const auto* stars = reinterpret_cast<const CsbProjectNodeOptions*>(getNodeOptionsTable(tree->children()->Get(1)));
    // The nested scene's document path ends in .xml, and the converted options name
    // Scenes/Stars.csb.
    EXPECT_EQ(csbString(stars->fileName()), "Scenes/Stars.csb") << "nested scenes name the converted file";

    const CsbAction* action = root->action();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->duration(), 90);
    EXPECT_FLOAT_EQ(action->speed(), 0.5f);
    // One timeline per Timeline element, in document order, gives eight. The lambdas below index
    // them by that order, so index 6 is FileData and index 7 is ActionValue.
    ASSERT_EQ(action->timelines()->size(), 8u);
    auto timeline = [&](unsigned i) { return action->timelines()->Get(i); };
    auto frame = [&](unsigned i, unsigned f) { return timeline(i)->frames()->Get(f); };
    EXPECT_EQ(csbString(timeline(0)->property()), "Position");
    EXPECT_EQ(timeline(0)->actionTag(), 2);
    ASSERT_EQ(timeline(0)->frames()->size(), 2u);
    // The first frame says Tween="False". The second leaves Tween out and is expected to tween.
    EXPECT_FALSE(frame(0, 0)->pointFrame()->tween());
    EXPECT_EQ(frame(0, 1)->pointFrame()->frameIndex(), 30);
    EXPECT_TRUE(frame(0, 1)->pointFrame()->tween()) << "tweens unless told otherwise";
    EXPECT_EQ(csbVec2(frame(0, 1)->pointFrame()->value()), e2d::Vec2(3, 4));
    EXPECT_EQ(csbVec2(frame(1, 0)->scaleFrame()->value()), e2d::Vec2(2, 3));
    const CsbColor* color = frame(2, 0)->colorFrame()->color();
    EXPECT_EQ((std::vector<int>{color->a(), color->r(), color->g(), color->b()}), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(frame(3, 0)->intFrame()->value(), 128);
    EXPECT_FALSE(frame(4, 0)->boolFrame()->value());
    EXPECT_EQ(csbString(frame(5, 0)->eventFrame()->value()), "bang");
    const ResourceValues file = ResourceValues::read(frame(6, 0)->textureFrame()->textureFile());
    const ResourceValues spriteFrame = ResourceValues::read(frame(6, 1)->textureFrame()->textureFile());
    // The Normal texture reads back as resource type 0 with its path. The PlistSubImage one keeps
    // both its frame name and its plist and reads as type 1.
    EXPECT_EQ(file.path + "|" + std::to_string(file.resourceType), "moon.png|0");
    EXPECT_EQ(spriteFrame.path + "|" + spriteFrame.plistFile + "|" + std::to_string(spriteFrame.resourceType),
              "glow|sheet.plist|1");
    const CsbInnerActionFrame* inner = frame(7, 0)->innerActionFrame();
    EXPECT_EQ(inner->innerActionType(), 2);
    EXPECT_EQ(csbString(inner->currentAnimationName()), "spin");
    EXPECT_EQ(inner->singleFrameIndex(), 7);

    ASSERT_EQ(root->animationList()->size(), 2u);
    const CsbAnimationInfo* glow = root->animationList()->Get(1);
    // The second AnimationInfo keeps its name and its start and end indexes of 30 and 90.
    EXPECT_EQ(csbString(glow->name()) + " " + std::to_string(glow->startIndex()) + "-" +
                  std::to_string(glow->endIndex()),
              "Glow 30-90");
}

TEST_F(CsbDocumentConverterTest, ABareNodeElementHasNoTimelineAndAnAnimationWithoutSpeedRunsAtOne)
{
    // A node element with no SceneFile around it converts to a tree only. Both the action and the
    // animation list are absent rather than empty.
    const CsbRoot* bare = convert(R"(<Sprite Name="alone"><FileData Path="a.png" /></Sprite>)");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(csbString(bare->nodeTree()->classname()), "Sprite");
    EXPECT_EQ(bare->action(), nullptr);
    EXPECT_EQ(bare->animationList(), nullptr);

    // An Animation without Speed gets speed 1.0. Having no Timeline elements gives an empty
    // timelines vector, not a missing one.
    const CsbRoot* timed = convert(R"(<SceneFile><Node Name="n" /><Animation Duration="10" /></SceneFile>)");
    ASSERT_NE(timed, nullptr);
    EXPECT_FLOAT_EQ(timed->action()->speed(), 1.0f);
    EXPECT_EQ(timed->action()->timelines()->size(), 0u);
}

TEST_F(CsbDocumentConverterTest, DocumentsThatAreNoScenesFailWithAReason)
{
    struct Case {
        const char* name;
        const char* xml;
        const char* reason;
    };
    // Each failing document and a piece of text its error must contain. The unknown class and the
    // unknown property must be named in quotes.
    const Case cases[] = {
        {"not XML", "<SceneFile><Node>", "not an XML document"},
        {"no node element", "<SceneFile><Animation Duration=\"5\" /></SceneFile>", "no node element"},
        {"a class no reader converts", "<Node><Children><Mystery /></Children></Node>", "\"Mystery\""},
        {"an unknown property",
         "<SceneFile><Node /><Animation><Timeline Property=\"Wobble\" /></Animation></SceneFile>", "\"Wobble\""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(CsbDocumentConverter::convert(c.xml, out, error)) << c.name;
        // The reason only has to appear somewhere in the error. The whole error is printed when it
        // does not.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

} // namespace
} // namespace editor::test
