// The single-node, sprite, particle, nested-scene and tile-map readers: each
// converted from an XML element, verified and built; missing resources give
// placeholders named in the log; the tile map's gid check.

#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/GameMapReader.h"
#include "engine/editor/ParticleReader.h"
#include "engine/editor/ProjectNodeReader.h"
#include "engine/editor/SingleNodeReader.h"
#include "engine/editor/SpriteReader.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/engine/editor/SceneFileFixture.h"
#include "tests/engine/scene/DrawFixture.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::test::LogCapture;
using e2d::test::TempDir;

// The log line of a placeholder for a resource without a name.
const char* const kUnnamedMissing = "Editor reader:  missed";

// Particle data files in the source tree; appending this folder to the search paths lets a bare
// name such as gravity.plist resolve there.
const std::string kParticles = std::string(E2D_SOURCE_DIR) + "/tests/engine/scene/data/particles/";

// Each test gets a fresh temporary folder holding a readable 4 by 2 image, an image file that is
// not an image, and a plist cut off mid-element, so that missing and unreadable resources can be
// told apart.
class NodeReadersTest : public e2d::test::DrawFixture {
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        // Four bytes per pixel for a 4 by 2 image, every byte 255, which makes the 4 by 2 texture
        // size the sprite tests expect.
        std::vector<uint8_t> pixels(4 * 2 * 4, 255);
        ASSERT_TRUE(e2d::test::writePng(folder.file("hero.png"), pixels.data(), 4, 2));
        // These files exist but cannot be decoded, so a reader fails on their content instead of
        // not finding them.
        ASSERT_TRUE(folder.write("broken.png", "not an image"));
        ASSERT_TRUE(folder.write("broken.plist", "<plist><dict><key>x</key>"));
        // The temporary folder is searched first, so names in the XML elements resolve to the
        // files written above.
        e2d::FileUtils::getInstance()->setSearchPaths({folder.path(), kParticles});
    }

    // A node built by `reader` from the XML element, converted as `classname`.
    e2d::Node* build(NodeReaderProtocol* reader, const std::string& classname, const std::string& xml)
    {
        // The converted buffer is kept in the fixture so a test can inspect the written options
        // after the node is built.
        scene = sceneFromXml(reader, classname, xml);
        return reader->createNodeWithFlatBuffers(verifiedOptions(scene));
    }

    TempDir folder;
    std::vector<uint8_t> scene;
};

TEST_F(NodeReadersTest, ASingleNodeIsAPlainNodeWithTheCommonProperties)
{
    e2d::Node* node = build(SingleNodeReader::getInstance(), "SingleNode",
                            R"(<N Name="solo" Tag="4"><Position X="3" Y="4" /></N>)");
    ASSERT_NE(node, nullptr);
    // Comparing typeid requires exactly a Node, not a subclass of it.
    EXPECT_EQ(typeid(*node), typeid(e2d::Node));
    EXPECT_EQ(node->getName(), "solo");
    EXPECT_EQ(node->getTag(), 4);
    EXPECT_EQ(node->getPosition(), e2d::Vec2(3, 4));
}

TEST_F(NodeReadersTest, ASpriteShowsItsImageFileWithTheCommonPropertiesAndFlips)
{
    e2d::Node* node = build(SpriteReader::getInstance(), "Sprite",
                            R"(<N Name="hero" FlipX="True"><Scale ScaleX="2" ScaleY="2" />
                               <FileData Type="Normal" Path="hero.png" Plist="" /></N>)");
    auto* sprite = dynamic_cast<e2d::Sprite*>(node);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getName(), "hero");
    // The texture rect takes the image's 4 by 2 size.
    EXPECT_EQ(sprite->getTextureRect().size, e2d::Size(4, 2));
    EXPECT_EQ(sprite->getContentSize(), e2d::Size::ZERO) << "the file's size, which the element leaves out";
    EXPECT_TRUE(sprite->isFlippedX());
    EXPECT_FALSE(sprite->isFlippedY());
    EXPECT_FLOAT_EQ(sprite->getScaleX(), 2);
    EXPECT_EQ(sprite->getChildrenCount(), 0);
}

TEST_F(NodeReadersTest, ASpriteFrameComesFromTheFrameCacheOrLeavesAnEmptySpriteWithAPlaceholder)
{
    // The frame is put into the shared frame cache under the Path the element uses; sheet.plist is
    // never written, so the reader finds the frame by that name alone.
    e2d::Texture2D* texture = makeTexture(8, 8, [](int, int) { return e2d::Color4B(255, 0, 0, 255); });
    e2d::SpriteFrameCache::getInstance()->addSpriteFrame(
        e2d::SpriteFrame::createWithTexture(texture, e2d::Rect(0, 0, 3, 5), false, e2d::Vec2::ZERO, e2d::Size(3, 5)),
        "frame.png");

    e2d::Node* found = build(SpriteReader::getInstance(), "Sprite",
                             R"(<N><FileData Type="PlistSubImage" Path="frame.png" Plist="sheet.plist" /></N>)");
    const auto* options = verifiedOptionsAs<CsbSpriteOptions>(scene);
    // PlistSubImage is written as type 1, a frame, outside simulator mode.
    EXPECT_EQ(options->fileNameData()->resourceType(), 1);
    EXPECT_EQ(csbString(options->fileNameData()->plistFile()), "sheet.plist");
    ASSERT_NE(dynamic_cast<e2d::Sprite*>(found), nullptr);
    // The 3 by 5 rect of the cached frame, not the 8 by 8 texture, sets the size.
    EXPECT_EQ(static_cast<e2d::Sprite*>(found)->getTextureRect().size, e2d::Size(3, 5));

    LogCapture log;
    e2d::Node* missing = build(SpriteReader::getInstance(), "Sprite",
                               R"(<N><FileData Type="PlistSubImage" Path="gone.png" Plist="sheet.plist" /></N>)");
    ASSERT_NE(dynamic_cast<e2d::Sprite*>(missing), nullptr);
    // A missing frame still gives a Sprite, but an empty one, plus a placeholder whose text
    // matches the log line.
    EXPECT_EQ(static_cast<e2d::Sprite*>(missing)->getTextureRect().size, e2d::Size::ZERO);
    EXPECT_TRUE(log.contains("gone.png missed"));
    EXPECT_EQ(placeholderText(missing), "gone.png missed");
    EXPECT_EQ(placeholderText(found), "");
}

TEST_F(NodeReadersTest, ASpriteThatCannotBeMadeIsNoNode)
{
    LogCapture log;
    // broken.png exists but cannot be decoded and absent.png does not exist; both give no node.
    EXPECT_EQ(build(SpriteReader::getInstance(), "Sprite", R"(<N><FileData Path="broken.png" /></N>)"), nullptr);
    EXPECT_EQ(build(SpriteReader::getInstance(), "Sprite", R"(<N><FileData Path="absent.png" /></N>)"), nullptr);
    EXPECT_TRUE(log.contains("absent.png"));

    // Options are built by hand with resource type 7, a value the XML conversion in these tests
    // never produces, to reach the reader's unknown-type branch.
    flatbuffers::FlatBufferBuilder builder;
    auto file = CreateCsbResourceData(builder, builder.CreateString("hero.png"), 0, 7);
    scene = finishScene(builder, "Sprite", tableOffset(CreateCsbSpriteOptions(builder, 0, file)));
    EXPECT_EQ(SpriteReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(scene)), nullptr);
    EXPECT_TRUE(log.contains("unknown resource type 7"));
}

TEST_F(NodeReadersTest, ApplyingToAnExistingSpriteNamesWhatIsMissing)
{
    // The complete atlas names the existing hero.png as its texture; the textureless one names a
    // file that is never written.
    writeAtlas(folder, "complete.plist", "hero.png");
    writeAtlas(folder, "textureless.plist", "lost.png");
    struct Case {
        const char* fileData;
        const char* logged; // the placeholder's text; null when the sprite shows its image
    };
    // Only a plain file that exists shows its image; a missing file, a missing atlas texture or a
    // missing atlas each name that file, and the complete atlas case still logs a placeholder with
    // an empty name.
    const Case cases[] = {
        {R"(Type="Normal" Path="hero.png")", nullptr},
        {R"(Type="Normal" Path="nowhere.png")", "nowhere.png missed"},
        {R"(Type="PlistSubImage" Path="f.png" Plist="complete.plist")", kUnnamedMissing},
        {R"(Type="PlistSubImage" Path="f.png" Plist="textureless.plist")", "lost.png missed"},
        {R"(Type="PlistSubImage" Path="f.png" Plist="no-sheet.plist")", "no-sheet.plist missed"},
    };
    for (const Case& c : cases) {
        scene = sceneFromXml(SpriteReader::getInstance(), "Sprite",
                             std::string(R"(<N Name="s"><FileData )") + c.fileData + " /></N>");
        // A sprite made beforehand tests applying properties to an existing node instead of
        // creating one.
        e2d::Sprite* sprite = e2d::Sprite::create();
        // A new capture for each case, so the zero count in the success branch covers only this
        // case.
        LogCapture log;
        SpriteReader::getInstance()->setPropsWithFlatBuffers(sprite, verifiedOptions(scene));
        EXPECT_EQ(sprite->getName(), "s") << c.fileData;
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.fileData;
            // The label reads what the log says.
            EXPECT_TRUE(log.contains("Editor reader: " + placeholderText(sprite))) << c.fileData;
            EXPECT_NE(placeholderText(sprite), "") << c.fileData;
        } else {
            EXPECT_EQ(placeholderText(sprite), "") << c.fileData;
            EXPECT_EQ(log.count(), 0u) << c.fileData;
            EXPECT_EQ(sprite->getTextureRect().size, e2d::Size(4, 2)) << c.fileData;
        }
    }
}

TEST_F(NodeReadersTest, AParticleFileGivesASystemThatKeepsItsParticlesInItsOwnSpace)
{
    e2d::Node* node = build(ParticleReader::getInstance(), "Particle",
                            R"(<N Name="sparks"><FileData Type="PlistSubImage" Path="gravity.plist" /></N>)");
    const auto* options = verifiedOptionsAs<CsbParticleOptions>(scene);
    // The element says PlistSubImage, but the particle options are written with type 0.
    EXPECT_EQ(options->fileNameData()->resourceType(), 0) << "always written as a file";
    auto* particles = dynamic_cast<e2d::ParticleSystemQuad*>(node);
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->getName(), "sparks");
    // GROUPED is the position type that keeps particles relative to the system.
    EXPECT_EQ(particles->getPositionType(), e2d::ParticleSystem::PositionType::GROUPED);
}

TEST_F(NodeReadersTest, AMissingParticleFileGivesAPlaceholderAndABrokenOneNoNode)
{
    LogCapture log;
    // A missing file gives a plain Node that still takes the element's name.
    e2d::Node* placeholder = build(ParticleReader::getInstance(), "Particle",
                                   R"(<N Name="p"><FileData Path="gone.plist" /></N>)");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(typeid(*placeholder), typeid(e2d::Node));
    EXPECT_EQ(placeholder->getName(), "p");
    EXPECT_TRUE(log.contains("gone.plist missed"));
    EXPECT_EQ(placeholderText(placeholder), "gone.plist missed");

    // broken.plist exists but is not a whole plist, so no node at all is made.
    EXPECT_EQ(build(ParticleReader::getInstance(), "Particle", R"(<N><FileData Path="broken.plist" /></N>)"),
              nullptr);
    EXPECT_TRUE(log.contains("broken.plist"));

    // A hand-built type 1 for an existing file shows that only type 0 is read.
    flatbuffers::FlatBufferBuilder builder;
    auto file = CreateCsbResourceData(builder, builder.CreateString("gravity.plist"), 0, 1);
    scene = finishScene(builder, "Particle", tableOffset(CreateCsbParticleOptions(builder, 0, file)));
    e2d::Node* other = ParticleReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(scene));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(typeid(*other), typeid(e2d::Node)) << "only files are read";
    // The placeholder's name is empty, so its text is " missed" and the log line "Editor reader: "
    // plus that text has two spaces.
    EXPECT_TRUE(log.contains(kUnnamedMissing));
    EXPECT_EQ(placeholderText(other), " missed");
}

TEST_F(NodeReadersTest, ANestedSceneIsNeverCreatedButItsPropertiesApplyToTheNestedRoot)
{
    e2d::Node* node = build(ProjectNodeReader::getInstance(), "ProjectNode",
                            R"(<N Name="inner" Tag="3"><FileData Type="Normal" Path="ui/menu.json" /></N>)");
    // The reader never builds a node for a nested scene, yet the options are still written.
    EXPECT_EQ(node, nullptr);
    const auto* options = verifiedOptionsAs<CsbProjectNodeOptions>(scene);
    // The path's extension is replaced by .csb, so ui/menu.json becomes ui/menu.csb.
    EXPECT_EQ(csbString(options->fileName()), "ui/menu.csb");

    e2d::Node* nestedRoot = e2d::Node::create();
    ProjectNodeReader::getInstance()->setPropsWithFlatBuffers(nestedRoot, verifiedOptions(scene));
    EXPECT_EQ(nestedRoot->getName(), "inner");
    EXPECT_EQ(nestedRoot->getTag(), 3);

    struct Case {
        const char* path;
        const char* fileName;
    };
    // The last dot anywhere in the path is cut, even inside a folder name, so v1.2/scene becomes
    // v1.csb; x.tar.gz loses only .gz; a path without a dot just gains .csb, and the empty path
    // gives .csb alone.
    for (const Case& c : {Case{"a/b.json", "a/b.csb"}, Case{"scene", "scene.csb"}, Case{"v1.2/scene", "v1.csb"},
                          Case{"x.tar.gz", "x.tar.csb"}, Case{"", ".csb"}}) {
        EXPECT_EQ(ProjectNodeReader::sceneFileName(c.path), c.fileName) << c.path;
    }
}

TEST_F(NodeReadersTest, AMissingTileMapGivesAPlaceholder)
{
    LogCapture log;
    e2d::Node* node = build(GameMapReader::getInstance(), "GameMap",
                            R"(<N Name="map"><FileData Type="PlistSubImage" Path="level.tmx" /></N>)");
    // As with particles, PlistSubImage is written as a file, type 0.
    EXPECT_EQ(verifiedOptionsAs<CsbGameMapOptions>(scene)->fileNameData()->resourceType(), 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getName(), "map");
    EXPECT_TRUE(log.contains("level.tmx missed"));
    EXPECT_EQ(placeholderText(node), "level.tmx missed");
}

// A visible layer passes when at least one tile, with its flip bits cleared, reaches some first
// gid; every visible layer must pass, and hidden layers are skipped.
TEST(GameMapGids, EveryVisibleLayerMustHoldATileOfSomeTileset)
{
    const uint32_t zeros[4] = {0, 0, 0, 0};
    const uint32_t low[4] = {0, 3, 4, 0};                    // below every first gid
    // Tilesets are given as 9 then 5; the tile 5 still passes, so their order does not matter.
    const uint32_t oneHigh[4] = {0, 0, 0, 5};                 // the last tile reaches the first gid 5
    // With the flip bit cleared this is gid 2, which equals the only first gid.
    const uint32_t flipped[4] = {0x80000000u | 2, 0, 0, 0};   // gid 2 with a flip bit
    // Clearing the flip bit leaves gid 0, which matches no tileset.
    const uint32_t flipOnly[4] = {0x80000000u, 0, 0, 0};      // flip bit and gid 0
    struct Case {
        const char* name;
        std::vector<TileLayerGids> layers;
        std::vector<uint32_t> firstGids;
        bool passes;
        const char* failing;
    };
    const Case cases[] = {
        {"no layers", {}, {1}, false, ""},
        {"all tiles 0", {{"ground", true, zeros, 2, 2}}, {1}, false, "ground"},
        {"below every tileset", {{"ground", true, low, 2, 2}}, {5, 9}, false, "ground"},
        {"one tile at a first gid", {{"ground", true, oneHigh, 2, 2}}, {9, 5}, true, ""},
        {"flip bits removed", {{"ground", true, flipped, 2, 2}}, {2}, true, ""},
        {"flip bits alone", {{"ground", true, flipOnly, 2, 2}}, {1}, false, "ground"},
        {"no tilesets", {{"ground", true, oneHigh, 2, 2}}, {}, false, "ground"},
        {"hidden bad layer", {{"hidden", false, zeros, 2, 2}, {"ground", true, oneHigh, 2, 2}}, {1}, true, ""},
        {"first failing layer named",
         {{"ground", true, oneHigh, 2, 2}, {"top", true, zeros, 2, 2}, {"sky", true, zeros, 2, 2}},
         {1},
         false,
         "top"},
        {"no tiles", {{"empty", true, nullptr, 2, 2}}, {1}, false, "empty"},
    };
    for (const Case& c : cases) {
        // The sentinel shows that the check always writes the failing name, leaving it empty when
        // every layer passes and also when there are no layers.
        std::string failing = "unset";
        EXPECT_EQ(GameMapReader::checkTileGids(c.layers, c.firstGids, &failing), c.passes) << c.name;
        EXPECT_EQ(failing, c.failing) << c.name;
    }
    // The error text quotes the layer name given to it.
    EXPECT_EQ(GameMapReader::gidErrorText("top"), "Some error of gid are in TMX Layer 'top'");
}

} // namespace
} // namespace editor::test
