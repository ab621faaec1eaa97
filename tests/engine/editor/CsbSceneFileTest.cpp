// Scene-file verification: a well-formed tree of several classes passes and
// its options are read as their classes' types; truncated, bit-flipped,
// oversized, too deep and mistyped files fail with a log line and no root.

#include "engine/core/AutoreleasePool.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/SpriteReader.h"
#include "tests/engine/editor/SceneFileFixture.h"
#include "tests/engine/platform/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::test::LogCapture;

// Builds common node options with the given name and action tag. The remaining fields get fixed
// zero, one and half vectors, an opaque white colour and a 10 by 10 size. Only when withLayout is
// set is a layout component with fixed values and the edge texts "LeftEdge" and "BothEdge" added;
// otherwise its offset stays null and the field is left out.
flatbuffers::Offset<CsbNodeOptions> nodeOptions(flatbuffers::FlatBufferBuilder& builder, const char* name,
                                                int actionTag = 0, bool withLayout = false)
{
    const CsbVec2 zero(0, 0), one(1, 1), half(0.5f, 0.5f);
    const CsbColor white(255, 255, 255, 255);
    const CsbSize size(10, 10);
    flatbuffers::Offset<CsbLayoutComponentOptions> layout;
    if (withLayout) {
        layout = CreateCsbLayoutComponentOptions(builder, true, false, 0.25f, 0.5f, false, true, 0.5f, 0.75f, false,
                                                 false, builder.CreateString("LeftEdge"),
                                                 builder.CreateString("BothEdge"), 1, 2, 3, 4);
    }
    return createCsbNodeOptions(builder, builder.CreateString(name), actionTag, &zero, 0, true, 255, 0, &zero, &one,
                                &half, &white, &size, 0, 0, builder.CreateString(""), 0, 0, layout);
}

// Wraps any options table as a tree node of the given class. The table offset is passed on as the
// any-options offset unchanged, so nothing checks that the table matches the class. With no
// children, offset 0 leaves the children vector out of the file.
flatbuffers::Offset<CsbNodeTree> tree(flatbuffers::FlatBufferBuilder& builder, const char* classname,
                                      flatbuffers::Offset<flatbuffers::Table> options,
                                      const std::vector<flatbuffers::Offset<CsbNodeTree>>& children = {})
{
    auto wrapper = CreateCsbNodeTreeOptions(builder, flatbuffers::Offset<CsbAnyOptions>(options.o));
    return CreateCsbNodeTree(builder, builder.CreateString(classname),
                             children.empty() ? 0 : builder.CreateVector(children), wrapper);
}

// Adds an action with duration 60 and speed 1 and finishes the root. It then copies the finished
// bytes out, because the builder owns its buffer and frees it with itself.
std::vector<uint8_t> finish(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<CsbNodeTree> nodeTree)
{
    auto action = CreateCsbAction(builder, 60, 1.0f);
    CsbRootBuilder root(builder);
    root.add_nodeTree(nodeTree);
    root.add_action(action);
    builder.Finish(root.Finish());
    return std::vector<uint8_t>(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// A node with a layout, a sprite child and a child of a class no reader
// handles.
std::vector<uint8_t> smallScene()
{
    flatbuffers::FlatBufferBuilder builder;
    auto file = CreateCsbResourceData(builder, builder.CreateString("hero.png"), builder.CreateString(""), 0);
    auto sprite = tree(builder, "Sprite",
                       tableOffset(CreateCsbSpriteOptions(builder, nodeOptions(builder, "sprite"), file)));
    // A class no reader handles, carrying plain common options; verification is expected to accept
    // it.
    auto unknown = tree(builder, "Whatever", tableOffset(nodeOptions(builder, "odd")));
    // The root Node has action tag 4 and the layout component. Its children come in order, sprite
    // first and then the unknown node, which the tests index as 0 and 1.
    auto root = tree(builder, "Node", tableOffset(nodeOptions(builder, "root", 4, true)), {sprite, unknown});
    return finish(builder, root);
}

// Reads every field the readers read of every node the file reaches.
void readEverything(const CsbRoot* root)
{
    // Visits every node depth first. Only Node and Sprite options are read; other classes just
    // have their children walked.
    std::function<void(const CsbNodeTree*)> walk = [&](const CsbNodeTree* node) {
        const std::string classname = csbString(node->classname());
        const flatbuffers::Table* options = getNodeOptionsTable(node);
        if (classname == "Node") {
            // Applied to a node, layout component included.
            (void)NodeReader::getInstance()->createNodeWithFlatBuffers(options);
        } else if (classname == "Sprite" && options) {
            // Sprite options are read only when present, and the file fields only when
            // fileNameData exists.
            const auto* sprite = reinterpret_cast<const CsbSpriteOptions*>(options);
            (void)NodeOptionsValues::read(sprite->nodeOptions());
            if (sprite->fileNameData()) {
                (void)csbString(sprite->fileNameData()->path());
                (void)csbString(sprite->fileNameData()->plistFile());
            }
        }
        if (node->children()) {
            for (const CsbNodeTree* child : *node->children()) {
                walk(child);
            }
        }
    };
    if (root->nodeTree()) {
        walk(root->nodeTree());
    }
}

TEST(CsbSceneFile, AWellFormedTreeVerifiesAndEachNodeReadsAsItsClass)
{
    const std::vector<uint8_t> bytes = smallScene();
    const CsbRoot* root = getVerifiedCsbRoot(bytes.data(), bytes.size(), "small.csb");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->action(), nullptr);
    EXPECT_EQ(root->action()->duration(), 60);
    const CsbNodeTree* top = root->nodeTree();
    EXPECT_EQ(csbString(top->classname()), "Node");
    // The root's action tag of 4, set by smallScene, reads back through NodeOptionsValues.
    EXPECT_EQ(NodeOptionsValues::read(reinterpret_cast<const CsbNodeOptions*>(getNodeOptionsTable(top))).actionTag, 4);
    ASSERT_EQ(top->children()->size(), 2u);
    const auto* sprite = reinterpret_cast<const CsbSpriteOptions*>(getNodeOptionsTable(top->children()->Get(0)));
    EXPECT_EQ(csbString(sprite->fileNameData()->path()), "hero.png");
    EXPECT_EQ(csbString(sprite->nodeOptions()->name()), "sprite");
    // A null tree yields null options rather than a crash.
    EXPECT_EQ(getNodeOptionsTable(nullptr), nullptr);
}

TEST(CsbSceneFile, TruncatedFilesHaveNoRoot)
{
    const std::vector<uint8_t> bytes = smallScene();
    LogCapture log;
    // A null buffer of length 0 is refused as well.
    EXPECT_EQ(getVerifiedCsbRoot(nullptr, 0, "none.csb"), nullptr);
    // The builder ends the buffer with the padding of its first string; losing
    // only padding bytes loses nothing.
    size_t padding = 0;
    // Counts the zero bytes before the buffer's last byte, working backwards. Prefixes that lose
    // only those bytes are left out of the loop.
    while (bytes[bytes.size() - 2 - padding] == 0) {
        ++padding;
    }
    // Every shorter prefix, from 0 bytes up to the padding, must be refused.
    for (size_t length = 0; length < bytes.size() - padding; ++length) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        EXPECT_EQ(getVerifiedCsbRoot(cut.data(), cut.size(), "cut.csb"), nullptr) << length << " bytes";
    }
    EXPECT_TRUE(log.contains("Scene file cut.csb"));
}

TEST(CsbSceneFile, BitFlippedFilesEitherFailOrReadSafely)
{
    const std::vector<uint8_t> bytes = smallScene();
    LogCapture log;
    int refused = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
        // Each byte of the file is flipped with four masks, from one low bit up to all eight bits.
        for (uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
            std::vector<uint8_t> flipped = bytes;
            flipped[at] ^= mask;
            const CsbRoot* root = getVerifiedCsbRoot(flipped.data(), flipped.size(), "flipped.csb");
            if (root) {
                // A flip that still verifies must survive every read the readers make.
                readEverything(root);
                // Clears the current pool after each accepted file, so objects pooled while
                // reading one flip are gone before the next.
                e2d::PoolManager::getInstance()->getCurrentPool()->clear();
            } else {
                ++refused;
            }
        }
    }
    // At least one flip among all the bytes and masks must be refused.
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(log.contains("Scene file flipped.csb"));
}

TEST(CsbSceneFile, OversizedAndOverDeepFilesAreRefused)
{
    LogCapture log;
    // A children vector that claims far more entries than the file holds.
    std::vector<uint8_t> bytes = smallScene();
    const CsbRoot* root = getVerifiedCsbRoot(bytes.data(), bytes.size(), "count.csb");
    ASSERT_NE(root, nullptr);
    // A flatbuffers vector pointer points at its 32-bit element count. Its distance from the start
    // of the buffer is where the root's children count is stored.
    const size_t countAt = static_cast<size_t>(reinterpret_cast<const uint8_t*>(root->nodeTree()->children()) -
                                               bytes.data());
    const uint32_t huge = 0x7FFFFFFF;
    // The count now claims 0x7FFFFFFF children in a file of a few hundred bytes.
    std::memcpy(bytes.data() + countAt, &huge, 4);
    EXPECT_EQ(getVerifiedCsbRoot(bytes.data(), bytes.size(), "count.csb"), nullptr);

    // A length the format cannot have is refused before any byte is read.
    EXPECT_EQ(getVerifiedCsbRoot(bytes.data(), size_t(FLATBUFFERS_MAX_BUFFER_SIZE), "huge.csb"), nullptr);
    EXPECT_TRUE(log.contains("huge.csb"));

    // A tree nested deeper than any scene.
    flatbuffers::FlatBufferBuilder builder;
    auto nested = tree(builder, "Node", tableOffset(nodeOptions(builder, "leaf")));
    // A leaf wrapped kMaxSceneFileDepth times, giving kMaxSceneFileDepth plus one levels of nodes.
    for (int depth = 0; depth < kMaxSceneFileDepth; ++depth) {
        nested = tree(builder, "Node", tableOffset(nodeOptions(builder, "level")), {nested});
    }
    const std::vector<uint8_t> deep = finish(builder, nested);
    EXPECT_EQ(getVerifiedCsbRoot(deep.data(), deep.size(), "deep.csb"), nullptr);

    // Shared subtrees that unfold into millions of nodes.
    flatbuffers::FlatBufferBuilder shared;
    auto level = tree(shared, "Node", tableOffset(nodeOptions(shared, "leaf")));
    // Each of four levels lists the previous level's node 100 times by the same offset. The file
    // stays small, but walking it reaches 100^4, that is 100,000,000 leaf visits.
    for (int depth = 0; depth < 4; ++depth) {
        level = tree(shared, "Node", tableOffset(nodeOptions(shared, "fan")),
                     std::vector<flatbuffers::Offset<CsbNodeTree>>(100, level));
    }
    const std::vector<uint8_t> fan = finish(shared, level);
    EXPECT_EQ(getVerifiedCsbRoot(fan.data(), fan.size(), "fan.csb"), nullptr);
    EXPECT_TRUE(log.contains("Scene file fan.csb"));
}

TEST(CsbSceneFile, OptionsOfAnotherTypeThanTheClassNamesFail)
{
    // A common-properties table under the class name "Sprite": its action tag
    // (5) would be read as the offset of the sprite's file, which is no table.
    flatbuffers::FlatBufferBuilder builder;
    // Common options filed under the class name "Sprite", with action tag 5.
    const std::vector<uint8_t> bytes =
        finish(builder, tree(builder, "Sprite", tableOffset(nodeOptions(builder, "mistyped", 5))));
    LogCapture log;
    EXPECT_EQ(getVerifiedCsbRoot(bytes.data(), bytes.size(), "mistyped.csb"), nullptr);
    // The refusal is logged with the text "do not match its class".
    EXPECT_TRUE(log.contains("do not match its class"));
}

TEST(CsbSceneFile, AbsentFieldsReadAsNeutralValues)
{
    // Missing fields read as zero vectors and sizes, empty strings and white colours. An explicit
    // fallback such as (1, 1) overrides the zero.
    EXPECT_EQ(csbString(nullptr), "");
    EXPECT_EQ(csbVec2(nullptr), e2d::Vec2::ZERO);
    EXPECT_EQ(csbVec2(nullptr, e2d::Vec2(1, 1)), e2d::Vec2(1, 1));
    EXPECT_EQ(csbSize(nullptr), e2d::Size::ZERO);
    EXPECT_EQ(csbColor3B(nullptr), e2d::Color3B::WHITE);
    // Node options that are absent altogether read as unit scale, a centred anchor, full alpha and
    // visible.
    const NodeOptionsValues values = NodeOptionsValues::read(nullptr);
    EXPECT_EQ(values.scale, e2d::Vec2(1, 1));
    EXPECT_EQ(values.anchorPoint, e2d::Vec2(0.5f, 0.5f));
    EXPECT_EQ(values.alpha, 255);
    EXPECT_TRUE(values.visible);
}

} // namespace
} // namespace editor::test
