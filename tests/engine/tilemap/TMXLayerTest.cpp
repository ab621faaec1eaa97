// The sprite-batch layer: the atlas holds the drawable cells row by row, with
// the layer's opacity and vertex z; cell positions per orientation; children
// can neither be added nor survive removal in their cell; and a layer larger
// than one batch.

#include "tests/engine/tilemap/TileMapFixture.h"

#include "engine/render/TextureAtlas.h"
#include "engine/scene/Sprite.h"
#include "engine/tilemap/TMXTiledMap.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

class TMXLayerTest : public TileMapFixture {};

TEST_F(TMXLayerTest, TheAtlasHoldsTheDrawableCellsRowByRow)
{
    writeSolidTileset("a.png", 8, 8, {kTileRed, kTileGreen});
    writeSolidTileset("b.png", 8, 8, {kTileBlue, kTileWhite});
    // Tiles 1 and 2 belong to the first tileset; the layer draws from the second.
    const std::vector<uint32_t> gids = {
        3, 0, 1,
        0, 4, 3,
        4, 2, 0,
    };
    TMXTiledMap* map = TMXTiledMap::create(writeMap(
        "atlas.tmx", mapHead("orthogonal", 3, 3, 8, 8) + tileset(1, "a.png", 8, 8) + tileset(3, "b.png", 8, 8)
                         + "<layer name=\"l\" width=\"3\" height=\"3\" opacity=\"0.5\"><properties>"
                           "<property name=\"ge_vertexz\" value=\"automatic\"/></properties>"
                         + tmxData(gids, "base64") + "</layer>"));
    ASSERT_NE(map, nullptr);
    TMXLayer* l = map->getLayer("l");
    EXPECT_EQ(l->getAtlasIndexArray(), (std::vector<int>{0, 4, 5, 6}));
    ASSERT_EQ(l->getTextureAtlas()->getTotalQuads(), 4);
    const VertexQuad* quads = l->getTextureAtlas()->getQuads();
    // Automatic vertex z: one step per row, -3 for the top row.
    const float rowZ[] = {-3, -2, -2, -1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quads[i].bl.position.z, rowZ[i]) << "quad " << i;
        // The layer's opacity on every tile.
        EXPECT_EQ(quads[i].tl.color.a, 127) << "quad " << i;
    }
    EXPECT_EQ(drawFrame(map), 1);
    const Pixels pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 4, 20, Rgba{0, 0, 127, 127}, 3));  // cell (0, 0): blue at half opacity
    EXPECT_TRUE(pixelNear(pixels, 20, 20, Rgba{})) << "tile 1 is the first tileset's";
    EXPECT_TRUE(pixelNear(pixels, 12, 12, Rgba{127, 127, 127, 127}, 3));
}

TEST_F(TMXLayerTest, FixedVertexZGoesToEveryTile)
{
    writeSolidTileset("t.png", 8, 8, {kTileRed});
    TMXTiledMap* map = TMXTiledMap::create(writeMap(
        "z.tmx", mapHead("staggered", 1, 10, 8, 8) + tileset(1, "t.png", 8, 8)
                     + "<layer name=\"l\" width=\"1\" height=\"10\"><properties>"
                       "<property name=\"ge_vertexz\" value=\"-3\"/></properties>"
                     + tmxData(std::vector<uint32_t>(10, 1), "zlib") + "</layer>"
                     + "<layer name=\"auto\" width=\"1\" height=\"10\"><properties>"
                       "<property name=\"ge_vertexz\" value=\"automatic\"/></properties>"
                     + tmxData(std::vector<uint32_t>(10, 1), "zlib") + "</layer>"));
    ASSERT_NE(map, nullptr);
    const VertexQuad* fixed = map->getLayer("l")->getTextureAtlas()->getQuads();
    const VertexQuad* automatic = map->getLayer("auto")->getTextureAtlas()->getQuads();
    for (int row = 0; row < 10; ++row) {
        EXPECT_FLOAT_EQ(fixed[row].tr.position.z, -3.0f) << row;
        // Staggered rows step like orthogonal ones: -10 at the top, -1 at the bottom.
        EXPECT_FLOAT_EQ(automatic[row].tr.position.z, static_cast<float>(row - 10)) << row;
    }
}

TEST_F(TMXLayerTest, CellPositionsPerOrientation)
{
    struct Case {
        const char* orientation;
        float scale;
        Vec2 cell;
        Vec2 position;
    };
    // 10 x 10 cells of 64 x 32 pixels.
    const Case cases[] = {
        {"orthogonal", 1, Vec2(3, 1), Vec2(192, 256)},
        {"isometric", 1, Vec2(0, 0), Vec2(288, 288)},
        {"isometric", 1, Vec2(2, 5), Vec2(32 * 6, 16 * 11)},
        {"staggered", 1, Vec2(3, 1), Vec2(224, 128)},
        {"staggered", 1, Vec2(3, 2), Vec2(192, 112)},
        {"hexagonal", 1, Vec2(1, 2), Vec2(48, 224 - 16)},
        {"hexagonal", 1, Vec2(2, 2), Vec2(96, 224)},
        {"staggered", 2, Vec2(3, 1), Vec2(112, 64)},
    };
    for (const Case& c : cases) {
        setContentScaleFactor(c.scale);
        TMXTiledMap* map = TMXTiledMap::create(filledMap(c.orientation, 10, 10, 64, 32));
        ASSERT_NE(map, nullptr) << c.orientation;
        EXPECT_EQ(map->getLayer("l")->getPositionAt(c.cell), c.position)
            << c.orientation << " " << c.cell.x << "," << c.cell.y << " x" << c.scale;
    }
    // A staggered layer's offset shifts odd rows by half a cell.
    setContentScaleFactor(1);
    TMXTiledMap* map = TMXTiledMap::create(filledMap("staggered", 2, 2, 64, 32, " x=\"1\" y=\"3\""));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getLayer("l")->getPosition(), Vec2(64 + 32, -48));
}

TEST_F(TMXLayerTest, ChildrenCannotBeAddedAndRemovedOnesEmptyTheirCell)
{
    writeSolidTileset("t.png", 8, 8, {kTileRed, kTileGreen});
    TMXTiledMap* map = TMXTiledMap::create(writeMap(
        "c.tmx", mapHead("orthogonal", 3, 1, 8, 8) + tileset(1, "t.png", 8, 8) + layer("l", 3, 1, {1, 0, 2})));
    ASSERT_NE(map, nullptr);
    TMXLayer* l = map->getLayer("l");
    Sprite* stranger = Sprite::create();
    l->addChild(stranger, 0, 5);
    EXPECT_EQ(l->getChildrenCount(), 0);
    EXPECT_EQ(stranger->getParent(), nullptr);
    l->removeChild(nullptr, true);
    l->removeChild(stranger, true);

    // A sprite standing for the quad at atlas index 1 (cell 2).
    Sprite* tile = Sprite::createWithTextureRect(l->getTexture(), Rect(8, 0, 8, 8));
    l->addSpriteWithoutQuad(tile, 1, 9);
    ASSERT_EQ(l->getChildrenCount(), 1);
    l->removeChild(tile, true);
    EXPECT_EQ(l->getChildrenCount(), 0);
    EXPECT_EQ(l->getTiles()[2], 0u);
    EXPECT_EQ(l->getTiles()[0], 1u);
    EXPECT_EQ(l->getAtlasIndexArray(), std::vector<int>{0});
    EXPECT_EQ(l->getTextureAtlas()->getTotalQuads(), 1);
}

TEST_F(TMXLayerTest, ALayerLargerThanOneBatchKeepsWhatFits)
{
    // 130 x 130 cells: more than a sprite batch holds, and more than its
    // first capacity (35 % of the cells) may ask for.
    LogCapture log;
    TMXTiledMap* map = TMXTiledMap::create(filledMap("orthogonal", 130, 130, 2, 2));
    ASSERT_NE(map, nullptr);
    TMXLayer* l = map->getLayer("l");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getTextureAtlas()->getTotalQuads(), TextureAtlas::kMaxQuads);
    EXPECT_EQ(l->getAtlasIndexArray().size(), static_cast<size_t>(TextureAtlas::kMaxQuads));
    EXPECT_EQ(l->getAtlasIndexArray().back(), TextureAtlas::kMaxQuads - 1);
    EXPECT_TRUE(log.contains("TMX layer 'l': a sprite batch holds at most 16384 tiles"));
}

} // namespace
} // namespace e2d::test
