// The fast layer: one draw command per vertex z ordered against other nodes,
// culling to the window with the margin of oversized tile pictures, layers
// of more than 16,384 tiles with 32-bit indices and in 16-bit batches, the
// cell-to-node transform and cell positions per orientation, and which cells
// get quads.

#include "tests/engine/tilemap/TileMapFixture.h"

#include "engine/scene/Sprite.h"
#include "engine/tilemap/FastTMXTiledMap.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

using experimental::TMXLayer;
using experimental::TMXTiledMap;

class FastTMXLayerTest : public TileMapFixture {
protected:
    // Cells of a width x height layer: gid(x, y) each.
    static std::vector<uint32_t> cells(int width, int height, const std::function<uint32_t(int, int)>& gid)
    {
        std::vector<uint32_t> result;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                result.push_back(gid(x, y));
            }
        }
        return result;
    }

    const Rgba kFour[4] = {kTileRed, kTileGreen, kTileBlue, kTileWhite};
};

TEST_F(FastTMXLayerTest, VertexZGroupsAreOrderedAgainstOtherNodes)
{
    // One column of four green cells under (or over) a red sprite of global
    // z -2.5. Automatic vertex z gives rows 0 ... 3 the z -4 ... -1.
    writeSolidTileset("green.png", 16, 16, {kTileGreen});
    struct Case {
        const char* property;
        int commands;
        Rgba rows[4];
    };
    const Case cases[] = {
        {"<property name=\"ge_vertexz\" value=\"automatic\"/>", 4, {kTileRed, kTileRed, kTileGreen, kTileGreen}},
        {"<property name=\"ge_vertexz\" value=\"-3\"/>", 1, {kTileRed, kTileRed, kTileRed, kTileRed}},
        {"", 1, {kTileGreen, kTileGreen, kTileGreen, kTileGreen}},
    };
    for (const Case& c : cases) {
        const std::string layerText = "<layer name=\"l\" width=\"1\" height=\"4\"><properties>" + std::string(c.property)
                                      + "</properties>" + tmxData({1, 1, 1, 1}, "xml") + "</layer>";
        TMXTiledMap* map = TMXTiledMap::create(
            writeMap("z.tmx", mapHead("orthogonal", 1, 4, 16, 16) + tileset(1, "green.png", 16, 16) + layerText));
        ASSERT_NE(map, nullptr) << c.property;
        Sprite* cover = Sprite::createWithTexture(makeTexture(16, 64, [](int, int) { return Color4B(255, 0, 0, 255); }));
        cover->setAnchorPoint(Vec2::ZERO);
        cover->setGlobalZOrder(-2.5f);
        Node* root = Node::create();
        root->addChild(map);
        root->addChild(cover);

        EXPECT_EQ(drawFrame(root), c.commands + 1) << c.property;
        EXPECT_EQ(map->getLayer("l")->getQueuedCommandCount(), c.commands) << c.property;
        const Pixels pixels = readBack();
        for (int row = 0; row < 4; ++row) {
            EXPECT_TRUE(pixelNear(pixels, 8, (3 - row) * 16 + 8, c.rows[row])) << c.property << " row " << row;
        }
    }
}

TEST_F(FastTMXLayerTest, CullingKeepsTheWindowAndTheMarginOfLargePictures)
{
    // 20 x 20 cells of 16 pixels, colour (x + y) % 4; the window (64 x 64)
    // looks at map pixels (40 ... 104, 40 ... 104): columns 2 ... 6 and,
    // counting rows from the top (row 19 at the bottom), rows 13 ... 17.
    writeSolidTileset("small.png", 16, 16, {kTileRed, kTileGreen, kTileBlue, kTileWhite});
    writeSolidTileset("large.png", 32, 32, {kTileRed, kTileGreen, kTileBlue, kTileWhite});
    const auto gids = cells(20, 20, [](int x, int y) { return static_cast<uint32_t>(1 + (x + y) % 4); });
    struct Case {
        const char* image;
        int pictureSize;
        int visible;   // quads kept
        int topRow;    // the rows whose pictures show at the window's top
        int bottomRow; // and bottom edges
    };
    const Case cases[] = {
        {"small.png", 16, 5 * 5, 13, 17},
        // Pictures of two cells reach one cell further up and right: a margin
        // of one cell on every side; the row below each cell is drawn later
        // and rises over it, so row 18 shows at the bottom edge.
        {"large.png", 32, 7 * 7, 14, 18},
    };
    for (const Case& c : cases) {
        TMXTiledMap* map = TMXTiledMap::create(writeMap(
            "cull.tmx", mapHead("orthogonal", 20, 20, 16, 16) + tileset(1, c.image, c.pictureSize, c.pictureSize)
                            + layer("l", 20, 20, gids)));
        ASSERT_NE(map, nullptr) << c.image;
        TMXLayer* l = map->getLayer("l");
        map->setPosition(-40, -40);
        drawFrame(map);
        EXPECT_EQ(l->getQuadCount(), 400) << c.image;
        EXPECT_EQ(l->getVisibleQuadCount(), c.visible) << c.image;
        const Pixels pixels = readBack();
        // Map pixel (mx, my) lies in cell (mx / 16, 19 - my / 16).
        auto cellColour = [this](int column, int row) { return kFour[(column + row) % 4]; };
        EXPECT_TRUE(pixelNear(pixels, 0, 63, cellColour(2, c.topRow))) << c.image << " top left";
        EXPECT_TRUE(pixelNear(pixels, 63, 63, cellColour(6, c.topRow))) << c.image << " top right";
        EXPECT_TRUE(pixelNear(pixels, 30, 1, cellColour(4, c.bottomRow))) << c.image << " bottom";

        // Moved: culled again; the same frame again: nothing changes.
        map->setPosition(-40 - 16, -40);
        drawFrame(map);
        EXPECT_EQ(l->getVisibleQuadCount(), c.visible) << c.image;
        EXPECT_TRUE(pixelNear(readBack(), 0, 63, cellColour(3, c.topRow))) << c.image << " moved";
        map->setPosition(-400, -400);
        drawFrame(map);
        EXPECT_EQ(l->getVisibleQuadCount(), 0) << c.image << " outside";
        EXPECT_EQ(l->getQueuedCommandCount(), 0) << c.image << " outside";
    }
}

TEST_F(FastTMXLayerTest, EmptyCellsAndOtherTilesetsTilesGetNoQuad)
{
    writeSolidTileset("a.png", 8, 8, {kTileRed, kTileGreen});
    writeSolidTileset("b.png", 8, 8, {kTileBlue, kTileWhite});
    // Tiles 1 and 2 are the first tileset's: the layer draws from the second.
    TMXTiledMap* map = TMXTiledMap::create(writeMap(
        "mixed.tmx", mapHead("orthogonal", 4, 1, 8, 8) + tileset(1, "a.png", 8, 8) + tileset(3, "b.png", 8, 8)
                         + layer("l", 4, 1, {1, 0, 3, 4 | kTMXTileHorizontalFlag}, "xml", " opacity=\"0\"")));
    ASSERT_NE(map, nullptr);
    TMXLayer* l = map->getLayer("l");
    drawFrame(map);
    EXPECT_EQ(l->getQuadCount(), 2);
    EXPECT_EQ(l->getTileGIDAt(Vec2(3, 0)), 4 | kTMXTileHorizontalFlag);
    EXPECT_EQ(l->getTileGIDAt(Vec2(4, 0)), 0u);
    EXPECT_EQ(l->getOpacity(), 0);
    // The opacity stays the node's; the tiles are drawn opaque.
    const Pixels pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 4, 4, Rgba{}));
    EXPECT_TRUE(pixelNear(pixels, 20, 4, kTileBlue));
    EXPECT_TRUE(pixelNear(pixels, 28, 4, kTileWhite));
}

TEST_F(FastTMXLayerTest, CellToNodeTransformPerOrientation)
{
    struct Case {
        const char* orientation;
        Vec2 cell;
        Vec2 node;
        bool shifted; // the cell lies half a cell off the lattice the transform gives
    };
    // 10 x 8 cells of 64 x 32 pixels: offY = 32 x 7, offX = 64 x 9 / 2.
    const Case cases[] = {
        {"orthogonal", Vec2(0, 0), Vec2(0, 224), false},
        {"orthogonal", Vec2(3, 2), Vec2(192, 160), false},
        {"isometric", Vec2(0, 0), Vec2(288, 224), false},
        {"isometric", Vec2(3, 2), Vec2(288 + 32, 224 - 80), false},
        // Columns 48 apart, odd ones 16 lower.
        {"hexagonal", Vec2(2, 1), Vec2(96, 224 - 32), false},
        {"hexagonal", Vec2(1, 1), Vec2(48, 224 - 32 - 16), true},
        // Rows 16 apart, odd ones 32 right.
        {"staggered", Vec2(3, 2), Vec2(192, 112 - 32), false},
        {"staggered", Vec2(3, 1), Vec2(192 + 32, 112 - 16), true},
    };
    for (const Case& c : cases) {
        TMXTiledMap* map = TMXTiledMap::create(filledMap(c.orientation, 10, 8, 64, 32));
        ASSERT_NE(map, nullptr) << c.orientation;
        const std::string name = std::string(c.orientation) + " " + std::to_string(static_cast<int>(c.cell.x)) + ","
                                 + std::to_string(static_cast<int>(c.cell.y));
        TMXLayer* l = map->getLayer("l");
        EXPECT_EQ(l->getPositionAt(c.cell), c.node) << name;
        Vec3 point(c.cell.x, c.cell.y, 0);
        l->getTileToNodeTransform().transformPoint(&point);
        EXPECT_EQ(Vec2(point.x, point.y) == c.node, !c.shifted) << name;
    }
}

// 128 x 160 cells of 2 pixels: 20,480 tiles, of which the window (256 x 256)
// shows rows 32 ... 159 -- 16,384 tiles, half of them past the first 16,384.
class ManyTilesTest : public TileMapFixture {
protected:
    ManyTilesTest() : TileMapFixture(256, 256) {}

    void drawManyTiles(bool use32Bit, int commands)
    {
        glext::disableElementIndexUint(!use32Bit);
        writeSolidTileset("tiny.png", 2, 2, {kTileRed, kTileGreen, kTileBlue, kTileWhite});
        std::vector<uint32_t> gids;
        for (int y = 0; y < 160; ++y) {
            for (int x = 0; x < 128; ++x) {
                gids.push_back(static_cast<uint32_t>(1 + (x / 8 + y / 8) % 4));
            }
        }
        experimental::TMXTiledMap* map = experimental::TMXTiledMap::create(writeMap(
            "many.tmx", mapHead("orthogonal", 128, 160, 2, 2) + tileset(1, "tiny.png", 2, 2)
                            + layer("l", 128, 160, gids)));
        ASSERT_NE(map, nullptr);
        experimental::TMXLayer* l = map->getLayer("l");
        drawFrame(map);
        EXPECT_EQ(l->getQuadCount(), 128 * 160);
        EXPECT_EQ(l->getVisibleQuadCount(), 128 * 128);
        EXPECT_EQ(l->getQueuedCommandCount(), commands);
        const Pixels pixels = readBack();
        const Rgba four[4] = {kTileRed, kTileGreen, kTileBlue, kTileWhite};
        for (int py = 1; py < 256; py += 12) {
            for (int px = 1; px < 256; px += 12) {
                const int x = px / 2;
                const int y = 159 - py / 2;
                ASSERT_TRUE(pixelNear(pixels, px, py, four[(x / 8 + y / 8) % 4]))
                    << (use32Bit ? "32-bit" : "16-bit") << " cell " << x << "," << y;
            }
        }
    }
};

TEST_F(ManyTilesTest, ThirtyTwoBitIndicesDrawEveryTileInOneCommand)
{
    if (!glext::useElementIndexUint()) {
        GTEST_SKIP() << "the GL has no 32-bit indices";
    }
    drawManyTiles(true, 1);
}

TEST_F(ManyTilesTest, SixteenBitIndicesDrawInBatches)
{
    drawManyTiles(false, 2);
}

} // namespace
} // namespace e2d::test
