// The tile-map reader on real TMX files: a map whose visible layers hold
// tiles becomes a sprite-batch tile map with the node options; a map that
// fails the gid check becomes a plain node of scale 1 whose label names the
// failing layer; an unreadable map is no node.

#include "engine/editor/GameMapReader.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "tests/engine/editor/SceneFileFixture.h"
#include "tests/engine/tilemap/TileMapFixture.h"

#include <string>
#include <typeinfo>
#include <vector>

namespace editor::test {
namespace {

using e2d::test::LogCapture;

class GameMapReaderTest : public e2d::test::TileMapFixture {
protected:
    void SetUp() override
    {
        TileMapFixture::SetUp();
        writeSolidTileset("tiles.png", 8, 8, {e2d::test::kTileRed, e2d::test::kTileGreen});
        e2d::FileUtils::getInstance()->setSearchPaths({dir.path()});
    }

    // Writes `name` (a 2 x 2 map of 8-pixel cells with `body` after its head)
    // and builds it through the reader as a node named "map" of scale 3.
    e2d::Node* buildMap(const std::string& name, const std::string& body)
    {
        writeMap(name, mapHead("orthogonal", 2, 2, 8, 8) + body);
        scene = sceneFromXml(GameMapReader::getInstance(), "GameMap",
                             R"(<N Name="map" Tag="6"><Scale ScaleX="3" ScaleY="3" />
                                <FileData Type="Normal" Path=")" + name + R"(" /></N>)");
        return GameMapReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(scene));
    }

    std::vector<uint8_t> scene;
};

TEST_F(GameMapReaderTest, AMapWhoseVisibleLayersHoldTilesIsATileMapWithTheNodeOptions)
{
    // The hidden layer holds no tile of any tileset and does not count.
    e2d::Node* node = buildMap("good.tmx", tileset(1, "tiles.png", 8, 8) + tileset(3, "tiles.png", 8, 8)
                                               + layer("ground", 2, 2, {0, 0, 0, 0x80000000u | 4})
                                               + layer("hidden", 2, 2, {0, 0, 0, 0}, "xml", R"( visible="0")"));
    auto* map = dynamic_cast<e2d::TMXTiledMap*>(node);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getName(), "map");
    EXPECT_EQ(map->getTag(), 6);
    EXPECT_FLOAT_EQ(map->getScaleX(), 3);
    EXPECT_NE(map->getLayer("ground"), nullptr);
    EXPECT_EQ(map->getChildrenCount(), 1);
    EXPECT_EQ(placeholderText(map), "");
}

TEST_F(GameMapReaderTest, AMapFailingTheGidCheckIsAPlainNodeOfScaleOneNamingTheLayer)
{
    struct Case {
        const char* name;
        std::string body;
        const char* layer; // the failing layer named by the placeholder
    };
    const Case cases[] = {
        {"all tiles 0", tileset(1, "tiles.png", 8, 8) + layer("ground", 2, 2, {0, 0, 0, 0}), "ground"},
        {"below every first gid",
         tileset(5, "tiles.png", 8, 8) + tileset(9, "tiles.png", 8, 8) + layer("low", 2, 2, {1, 2, 3, 4}, "csv"),
         "low"},
        {"no tilesets", layer("bare", 2, 2, {1, 1, 1, 1}), "bare"},
        {"first failing layer",
         tileset(1, "tiles.png", 8, 8) + layer("ground", 2, 2, {1, 1, 1, 1}) + layer("top", 2, 2, {0, 0, 0, 0})
             + layer("sky", 2, 2, {0, 0, 0, 0}),
         "top"},
        {"no layers", tileset(1, "tiles.png", 8, 8), ""},
    };
    int file = 0;
    for (const Case& c : cases) {
        LogCapture log;
        e2d::Node* node = buildMap("bad" + std::to_string(file++) + ".tmx", c.body);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(typeid(*node), typeid(e2d::Node)) << c.name;
        EXPECT_EQ(node->getName(), "map") << c.name;
        EXPECT_EQ(node->getTag(), 6) << c.name;
        EXPECT_FLOAT_EQ(node->getScaleX(), 1) << c.name;
        EXPECT_FLOAT_EQ(node->getScaleY(), 1) << c.name;
        EXPECT_TRUE(log.contains(GameMapReader::gidErrorText(c.layer))) << c.name;
        EXPECT_EQ(placeholderText(node), GameMapReader::gidErrorText(c.layer)) << c.name;
    }
}

TEST_F(GameMapReaderTest, AMapThatCannotBeReadIsNoNode)
{
    LogCapture log;
    ASSERT_TRUE(dir.write("broken.tmx", "<map version=\"1.0\" <layer"));
    scene = sceneFromXml(GameMapReader::getInstance(), "GameMap", R"(<N><FileData Path="broken.tmx" /></N>)");
    EXPECT_EQ(GameMapReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(scene)), nullptr);
    EXPECT_TRUE(log.contains("broken.tmx"));
}

} // namespace
} // namespace editor::test
