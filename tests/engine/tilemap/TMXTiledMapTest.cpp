// Both tile-map families read back alike: a two-layer map cell by cell at
// known colours, every flip of a tile, isometric, staggered and hexagonal
// placement, layer offsets, which layers get a node, the maps' own fields,
// and an image element outside the tileset taking the tileset's place;
// sparse layers of large tiles drawn, and the images of the tilesets counted
// in the map's bound.

#include "tests/engine/tilemap/TileMapFixture.h"

#include "engine/tilemap/FastTMXTiledMap.h"
#include "engine/tilemap/TMXTiledMap.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

namespace e2d::test {
namespace {

template <class Map>
class TiledMapReadBack : public TileMapFixture {
protected:
    using Layer = std::remove_pointer_t<decltype(std::declval<Map>().getLayer(""))>;

    // Draws `map` (its lower-left corner at the window's) and reads it back.
    Pixels drawn(Node* map)
    {
        drawFrame(map);
        return readBack();
    }

    static const char* family() { return std::is_same_v<Map, experimental::TMXTiledMap> ? "fast" : "batch"; }
};

using Families = ::testing::Types<experimental::TMXTiledMap, TMXTiledMap>;
TYPED_TEST_SUITE(TiledMapReadBack, Families);

TYPED_TEST(TiledMapReadBack, TwoLayersCellByCell)
{
    // Ground: tiles 1-4 of the first tileset in a diagonal pattern. Top: the
    // second tileset's tiles 5 and 6 on some cells; tile 2 there belongs to
    // the first tileset and so is not drawn by the top layer.
    this->writeSolidTileset("ground.png", 16, 16, {kTileRed, kTileGreen, kTileBlue, kTileWhite});
    this->writeSolidTileset("things.png", 16, 16, {kTileYellow, kTileCyan});
    std::vector<uint32_t> ground;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            ground.push_back(static_cast<uint32_t>(1 + (x + y) % 4));
        }
    }
    const std::vector<uint32_t> top = {
        5, 0, 0, 6,
        0, 2, 0, 0,
        0, 0, 5, 0,
        6, 0, 0, 0,
    };
    const std::string path = this->writeMap(
        "two.tmx", this->mapHead("orthogonal", 4, 4, 16, 16) + this->tileset(1, "ground.png", 16, 16)
                       + this->tileset(5, "things.png", 16, 16) + this->layer("ground", 4, 4, ground, "base64")
                       + this->layer("hidden", 4, 4, std::vector<uint32_t>(16, 4), "xml", " visible=\"0\"")
                       + this->layer("top", 4, 4, top, "gzip"));
    TypeParam* map = TypeParam::create(path);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->getChildrenCount(), 2);
    EXPECT_EQ(map->getLayer("ground")->getTag(), 0);
    EXPECT_EQ(map->getLayer("top")->getTag(), 1);
    EXPECT_EQ(map->getLayer("top")->getLocalZOrder(), 1);
    EXPECT_EQ(map->getLayer("hidden"), nullptr);
    EXPECT_EQ(map->getLayer("top")->getTileSet()->_firstGid, 5u);
    EXPECT_TRUE(map->getContentSize().equals(Size(64, 64)));
    EXPECT_TRUE(map->getMapSize().equals(Size(4, 4)));
    EXPECT_TRUE(map->getTileSize().equals(Size(16, 16)));

    const Rgba ground4[] = {kTileRed, kTileGreen, kTileBlue, kTileWhite};
    const Pixels pixels = this->drawn(map);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint32_t gid = top[static_cast<size_t>(x + y * 4)];
            const Rgba expected = gid == 5 ? kTileYellow : gid == 6 ? kTileCyan : ground4[(x + y) % 4];
            // Row 0 is the top row.
            EXPECT_TRUE(this->pixelNear(pixels, x * 16 + 8, (3 - y) * 16 + 8, expected))
                << this->family() << " cell " << x << "," << y;
        }
    }
}

TYPED_TEST(TiledMapReadBack, EveryFlipOfATile)
{
    // One 8 x 8 tile with four coloured quarters; a row of eight cells holds
    // it under each combination of the three flip flags.
    this->writeTileset("quarters.png", 8, 8, 1, 1, [](int, int x, int y) {
        return y < 4 ? (x < 4 ? kTileRed : kTileGreen) : (x < 4 ? kTileBlue : kTileWhite);
    });
    struct Case {
        const char* flips;
        uint32_t flags;
        Rgba topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {"none", 0, kTileRed, kTileGreen, kTileBlue, kTileWhite},
        {"horizontal", kTMXTileHorizontalFlag, kTileGreen, kTileRed, kTileWhite, kTileBlue},
        {"vertical", kTMXTileVerticalFlag, kTileBlue, kTileWhite, kTileRed, kTileGreen},
        {"both", kTMXTileHorizontalFlag | kTMXTileVerticalFlag, kTileWhite, kTileBlue, kTileGreen, kTileRed},
        {"diagonal", kTMXTileDiagonalFlag, kTileRed, kTileBlue, kTileGreen, kTileWhite},
        {"diagonal+horizontal (turned right)", kTMXTileDiagonalFlag | kTMXTileHorizontalFlag, kTileBlue, kTileRed,
         kTileWhite, kTileGreen},
        {"diagonal+vertical (turned left)", kTMXTileDiagonalFlag | kTMXTileVerticalFlag, kTileGreen, kTileWhite,
         kTileRed, kTileBlue},
        {"all three", kTMXFlippedAll, kTileWhite, kTileGreen, kTileBlue, kTileRed},
    };
    std::vector<uint32_t> row;
    for (const Case& c : cases) {
        row.push_back(1 | c.flags);
    }
    TypeParam* map = TypeParam::create(this->writeMap(
        "flips.tmx", this->mapHead("orthogonal", 8, 1, 8, 8) + this->tileset(1, "quarters.png", 8, 8)
                         + this->layer("row", 8, 1, row, "xml")));
    ASSERT_NE(map, nullptr);
    const Pixels pixels = this->drawn(map);
    for (int i = 0; i < 8; ++i) {
        const Case& c = cases[i];
        const int x = i * 8;
        EXPECT_TRUE(this->pixelNear(pixels, x + 2, 6, c.topLeft)) << this->family() << " " << c.flips << " top left";
        EXPECT_TRUE(this->pixelNear(pixels, x + 6, 6, c.topRight)) << this->family() << " " << c.flips << " top right";
        EXPECT_TRUE(this->pixelNear(pixels, x + 2, 2, c.bottomLeft)) << this->family() << " " << c.flips
                                                                      << " bottom left";
        EXPECT_TRUE(this->pixelNear(pixels, x + 6, 2, c.bottomRight)) << this->family() << " " << c.flips
                                                                       << " bottom right";
    }
}

TYPED_TEST(TiledMapReadBack, IsometricCellsStandOnTheirDiamond)
{
    // 3 x 3 cells of 16 x 8 pixels: cell (x, y) has its lower-left corner at
    // (8 (2 + x - y), 4 (4 - x - y)); each tile picture is a solid colour.
    this->writeSolidTileset("iso.png", 16, 8, {kTileRed, kTileGreen, kTileBlue});
    const std::vector<uint32_t> cells = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    TypeParam* map = TypeParam::create(this->writeMap(
        "iso.tmx", this->mapHead("isometric", 3, 3, 16, 8) + this->tileset(1, "iso.png", 16, 8)
                       + this->layer("iso", 3, 3, cells)));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getMapOrientation(), TMXOrientationIso);
    const Pixels pixels = this->drawn(map);
    EXPECT_TRUE(this->pixelNear(pixels, 16 + 8, 16 + 4, kTileRed)) << this->family();   // (0, 0) at (16, 16)
    EXPECT_TRUE(this->pixelNear(pixels, 16 + 8, 8 + 4, kTileGreen)) << this->family();  // (1, 1) at (16, 8)
    EXPECT_TRUE(this->pixelNear(pixels, 16 + 8, 0 + 4, kTileBlue)) << this->family();   // (2, 2) at (16, 0)
    EXPECT_TRUE(this->pixelNear(pixels, 4, 12, Rgba{})) << this->family();
}

TYPED_TEST(TiledMapReadBack, StaggeredAndHexagonalCellsLieWhereTheMapFormatPutsThem)
{
    // 8 x 20 cells of 16 x 8 pixels, solid tiles of the cell's size coloured
    // (x + 2y) % 4, one cell empty, seen through the 64 x 64 window at two
    // positions (the second needs the fast layer's culling to reach the
    // shifted cells). Staggered rows lie half a cell apart, odd ones half a
    // cell right; hexagonal columns three quarters of a cell apart, odd ones
    // half a cell lower; later rows draw over earlier ones. The map's stagger
    // axis, stagger index and side length are not read: they place nothing.
    constexpr int kWidth = 8;
    constexpr int kHeight = 20;
    constexpr int kTw = 16;
    constexpr int kTh = 8;
    const Rgba colours[4] = {kTileRed, kTileGreen, kTileBlue, kTileWhite};
    this->writeSolidTileset("cells.png", kTw, kTh, {colours[0], colours[1], colours[2], colours[3]});
    std::vector<uint32_t> gids;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            gids.push_back(x == 1 && y == 17 ? 0 : static_cast<uint32_t>(1 + (x + 2 * y) % 4));
        }
    }
    // The lower-left corner of cell (x, y) in map pixels.
    auto corner = [](bool staggered, int x, int y) {
        if (staggered) {
            return Vec2(static_cast<float>(x * kTw + (y % 2 == 1 ? kTw / 2 : 0)),
                        static_cast<float>((kHeight - y - 1) * kTh / 2));
        }
        return Vec2(static_cast<float>(x * kTw * 3 / 4),
                    static_cast<float>(kTh * (kHeight - y - 1) - (x % 2 == 1 ? kTh / 2 : 0)));
    };
    // The window's pixels with the map's lower-left corner at `origin`.
    auto expected = [&](bool staggered, const Vec2& origin) {
        Pixels image;
        image.width = 64;
        image.height = 64;
        image.rgba.assign(64 * 64 * 4, 0);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t gid = gids[static_cast<size_t>(x + y * kWidth)];
                if (gid == 0) {
                    continue;
                }
                const Vec2 at = corner(staggered, x, y) + origin;
                const Rgba c = colours[gid - 1];
                const int left = static_cast<int>(at.x);
                const int bottom = static_cast<int>(at.y);
                for (int py = std::max(0, bottom); py < std::min(64, bottom + kTh); ++py) {
                    for (int px = std::max(0, left); px < std::min(64, left + kTw); ++px) {
                        uint8_t* p = &image.rgba[static_cast<size_t>(((63 - py) * 64 + px) * 4)];
                        p[0] = c.r;
                        p[1] = c.g;
                        p[2] = c.b;
                        p[3] = c.a;
                    }
                }
            }
        }
        return image;
    };
    const struct {
        const char* orientation;
        const char* mapAttributes;
    } cases[] = {
        {"staggered", ""},
        {"staggered", " staggeraxis=\"x\" staggerindex=\"even\""},
        {"hexagonal", " staggeraxis=\"x\" staggerindex=\"odd\" hexsidelength=\"8\""},
        {"hexagonal", " staggeraxis=\"x\" staggerindex=\"even\" hexsidelength=\"8\""},
        {"hexagonal", " staggeraxis=\"y\" staggerindex=\"odd\" hexsidelength=\"4\""},
        {"hexagonal", " staggeraxis=\"y\" staggerindex=\"even\" hexsidelength=\"4\""},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(this->family()) + " " + c.orientation + c.mapAttributes;
        std::string head = this->mapHead(c.orientation, kWidth, kHeight, kTw, kTh);
        head.insert(head.rfind('>'), c.mapAttributes);
        TypeParam* map = TypeParam::create(this->writeMap(
            "shifted.tmx",
            head + this->tileset(1, "cells.png", kTw, kTh) + this->layer("l", kWidth, kHeight, gids)));
        ASSERT_NE(map, nullptr) << name;
        const bool staggered = std::string(c.orientation) == "staggered";
        EXPECT_EQ(map->getLayer("l")->getPositionAt(Vec2(3, 5)), corner(staggered, 3, 5)) << name;
        EXPECT_EQ(map->getLayer("l")->getPositionAt(Vec2(2, 4)), corner(staggered, 2, 4)) << name;
        for (const Vec2& origin : {Vec2(0, -20), Vec2(-36, -44)}) {
            map->setPosition(origin);
            EXPECT_TRUE(this->imageNear(this->drawn(map), expected(staggered, origin)))
                << name << " at " << origin.x << "," << origin.y;
        }
    }
}

TYPED_TEST(TiledMapReadBack, LayerOffsetsAndContentScale)
{
    struct Case {
        const char* orientation;
        const char* offset;
        float scale;
        Vec2 position;
    };
    const Case cases[] = {
        {"orthogonal", " x=\"2\" y=\"1\"", 1, Vec2(64, -32)},
        {"orthogonal", " x=\"2\" y=\"1\"", 2, Vec2(32, -16)},
        {"isometric", " x=\"2\" y=\"1\"", 1, Vec2(16, -48)},
        {"hexagonal", " x=\"2\" y=\"1\"", 1, Vec2(0, 0)},
        // An odd number of rows shifts a staggered layer half a cell right.
        {"staggered", " x=\"1\" y=\"3\"", 1, Vec2(32 + 16, -48)},
    };
    for (const Case& c : cases) {
        this->setContentScaleFactor(c.scale);
        TypeParam* map = TypeParam::create(this->filledMap(c.orientation, 2, 3, 32, 32, c.offset));
        ASSERT_NE(map, nullptr) << c.orientation;
        auto* layer = map->getLayer("l");
        EXPECT_EQ(layer->getPosition(), c.position) << this->family() << " " << c.orientation << " x" << c.scale;
        // The map is as large as its layer, in points.
        EXPECT_TRUE(layer->getContentSize().equals(Size(64 / c.scale, 96 / c.scale)));
        EXPECT_TRUE(map->getContentSize().equals(layer->getContentSize())) << c.orientation;
    }
}

TYPED_TEST(TiledMapReadBack, LayersThatCannotBeDrawnGetNoNode)
{
    this->writeSolidTileset("good.png", 8, 8, {kTileRed, kTileGreen});
    LogCapture log;
    // "nothing": no cell reaches a tileset; "lost": its tileset's image is
    // missing; both keep their index, so "last" still has tag 3.
    TypeParam* map = TypeParam::create(this->writeMap(
        "skips.tmx", this->mapHead("orthogonal", 2, 1, 8, 8) + this->tileset(1, "good.png", 8, 8)
                         + this->tileset(3, "missing.png", 8, 8) + this->layer("first", 2, 1, {1, 2})
                         + this->layer("nothing", 2, 1, {0, 0}) + this->layer("lost", 2, 1, {3, 0})
                         + this->layer("last", 3, 1, {2, 1, 2})));
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->getChildrenCount(), 2);
    // As large as the largest layer, not as the map's cells.
    EXPECT_TRUE(map->getContentSize().equals(Size(24, 8)));
    EXPECT_EQ(map->getLayer("first")->getTag(), 0);
    EXPECT_EQ(map->getLayer("last")->getTag(), 3);
    // One line for the map's layers not drawn, besides the one of each
    // tileset whose image does not load.
    EXPECT_TRUE(log.contains("2 visible layers are not drawn: 1 hold no tile of any tileset (the first: 'nothing')"));
    EXPECT_TRUE(log.contains("TMX layer 'lost': tileset image"));
    const Pixels pixels = this->drawn(map);
    EXPECT_TRUE(this->pixelNear(pixels, 4, 4, kTileGreen));
    EXPECT_TRUE(this->pixelNear(pixels, 12, 4, kTileRed));
    EXPECT_TRUE(this->pixelNear(pixels, 20, 4, kTileGreen));

    // Without visible layers: no children and no size; an unreadable file: no map.
    TypeParam* empty = TypeParam::create(this->writeMap(
        "empty.tmx", this->mapHead("orthogonal", 2, 1, 8, 8) + this->tileset(1, "good.png", 8, 8)
                         + this->layer("l", 2, 1, {1, 2}, "xml", " visible=\"false\"")));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getChildrenCount(), 0);
    EXPECT_TRUE(empty->getContentSize().equals(Size::ZERO));
    EXPECT_EQ(TypeParam::create(this->dir.file("absent.tmx")), nullptr);

    // A map of many layers with no tile: one line for them all.
    std::string blank = this->mapHead("orthogonal", 2, 1, 8, 8) + this->tileset(1, "good.png", 8, 8);
    for (int i = 0; i < 1000; ++i) {
        blank += this->layer("none", 2, 1, {0, 0}, "xml");
    }
    LogCapture blankLog;
    TypeParam* blankMap = TypeParam::create(this->writeMap("blank.tmx", blank));
    ASSERT_NE(blankMap, nullptr);
    EXPECT_EQ(blankMap->getChildrenCount(), 0);
    EXPECT_EQ(blankLog.count(), 1u);
    EXPECT_TRUE(blankLog.contains("1000 visible layers are not drawn: 1000 hold no tile"));
}

TYPED_TEST(TiledMapReadBack, MapFieldsAndDescriptions)
{
    this->writeSolidTileset("t.png", 8, 8, {kTileRed});
    TypeParam* map = TypeParam::create(this->writeMap(
        "fields.tmx",
        this->mapHead("orthogonal", 1, 1, 8, 8) + "<properties><property name=\"music\" value=\"sea\"/></properties>"
            + "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\"><image source=\"t.png\"/>"
              "<tile id=\"0\"><properties><property name=\"solid\" value=\"1\"/></properties></tile></tileset>"
            + this->layer("l", 1, 1, {1}, "xml")
            + "<objectgroup name=\"Npc\"><object name=\"a\" x=\"0\" y=\"0\"/></objectgroup><objectgroup name=\"Loot\"/>"));
    ASSERT_NE(map, nullptr);
    map->setTag(7);
    EXPECT_EQ(map->getProperty("music").asString(), "sea");
    EXPECT_EQ(map->getProperty("absent").getType(), Value::Type::NONE);
    EXPECT_EQ(map->getTileProperties().at(1).asValueMap().at("solid").asString(), "1");
    ASSERT_EQ(map->getObjectGroups().size(), 2);
    EXPECT_EQ(map->getObjectGroup("Loot"), map->getObjectGroups().at(1));
    EXPECT_EQ(map->getObjectGroup("Npc")->getObjects().size(), 1u);
    auto* layer = map->getLayer("l");
    layer->setTag(3);
    const bool fast = std::is_same_v<TypeParam, experimental::TMXTiledMap>;
    EXPECT_EQ(map->getDescription(), fast ? "<FastTMXTiledMap | Tag = 7, Layers = 1" : "<TMXTiledMap | Tag = 7, Layers = 1");
    EXPECT_EQ(layer->getDescription(), fast ? "<FastTMXLayer | tag = 3, size = 8,8>" : "<TMXLayer | tag = 3, size = 8,8>");
    EXPECT_EQ(typeid(*map).name(), std::string(fast ? "N3e2d12experimental11TMXTiledMapE" : "N3e2d11TMXTiledMapE"));
    EXPECT_EQ(layer->getLayerOrientation(), TMXOrientationOrtho);
    EXPECT_TRUE(layer->getLayerSize().equals(Size(1, 1)));
    EXPECT_TRUE(layer->getMapTileSize().equals(Size(8, 8)));
    EXPECT_EQ(layer->getProperty("none").getType(), Value::Type::NONE);
}

TYPED_TEST(TiledMapReadBack, AnImageOutsideTheTilesetIsTheLastTilesetsPicture)
{
    // The tileset names a red picture; an image layer after it names a blue
    // one, which the tileset then uses.
    this->writeSolidTileset("red.png", 16, 16, {kTileRed});
    this->writeSolidTileset("blue.png", 16, 16, {kTileBlue});
    TypeParam* map = TypeParam::create(this->writeMap(
        "stray.tmx", this->mapHead("orthogonal", 2, 1, 16, 16) + this->tileset(1, "red.png", 16, 16)
                         + "<imagelayer name=\"sky\"><image source=\"blue.png\"/></imagelayer>\n"
                         + this->layer("l", 2, 1, {1, 1}, "xml")));
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->getLayer("l"), nullptr);
    EXPECT_EQ(map->getLayer("l")->getTileSet()->_sourceImage, this->dir.file("blue.png")) << this->family();
    const Pixels pixels = this->drawn(map);
    EXPECT_TRUE(this->pixelNear(pixels, 8, 8, kTileBlue)) << this->family();
    EXPECT_TRUE(this->pixelNear(pixels, 24, 8, kTileBlue)) << this->family();
}

TYPED_TEST(TiledMapReadBack, SparseLayersOfLargeTilesAreMadeAndDrawn)
{
    // 120 x 80 cells of 16 x 16 pixels: a green ground, and four layers of
    // blue 64 x 64 tiles in 2 % of their cells; in view (the lower-left 4 x 4
    // cells) only the first has one, at cell (1, 79).
    this->writeSolidTileset("ground.png", 16, 16, {kTileGreen});
    this->writeSolidTileset("things.png", 64, 64, {kTileBlue});
    ASSERT_TRUE(this->dir.write("sparse.tmx", decoratedMap(2, [](int layer, std::vector<uint32_t>& cells) {
        for (int y = 70; y < 80; ++y) {
            for (int x = 0; x < 8; ++x) {
                cells[static_cast<size_t>(x + y * 120)] = layer == 1 && x == 1 && y == 79 ? 2 : 0;
            }
        }
    })));
    TypeParam* map = TypeParam::create(this->dir.file("sparse.tmx"));
    ASSERT_NE(map, nullptr) << this->family();
    EXPECT_EQ(map->getChildrenCount(), 5) << this->family();
    const Pixels pixels = this->drawn(map);
    EXPECT_TRUE(this->pixelNear(pixels, 8, 8, kTileGreen)) << this->family();
    EXPECT_TRUE(this->pixelNear(pixels, 8, 56, kTileGreen)) << this->family();
    EXPECT_TRUE(this->pixelNear(pixels, 24, 8, kTileBlue)) << this->family();
    EXPECT_TRUE(this->pixelNear(pixels, 60, 56, kTileBlue)) << this->family();
}

using TileMapImages = TileMapFixture;

// A PNG file whose header claims width x height pixels but that holds the
// data of one: refused by whoever checks the size before decoding.
std::string pngClaiming(const TempDir& dir, int width, int height)
{
    const uint8_t pixel[4] = {255, 0, 0, 255};
    EXPECT_TRUE(writePng(dir.file("claim.png"), pixel, 1, 1));
    std::ifstream in(dir.file("claim.png"), std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The IHDR chunk: length at 8, type at 12, width and height at 16 and 20,
    // its CRC (over type and data) at 29.
    auto putBigEndian = [&png](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            png[at + static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
        }
    };
    putBigEndian(16, static_cast<uint32_t>(width));
    putBigEndian(20, static_cast<uint32_t>(height));
    putBigEndian(29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
    return png;
}

TEST_F(TileMapImages, TilesetImagesCountOnceInTheMapsBound)
{
    // 64 tilesets name one image, each spelling its path another way; a
    // layer of one tile draws from each. One texture, counted once.
    writeSolidTileset("one.png", 16, 16, {kTileRed});
    ASSERT_TRUE(dir.write("d/keep", ""));
    ASSERT_TRUE(dir.write("spelled.tmx", spelledImageMap("one.png", 16)));
    TextureCache* cache = director->getTextureCache();
    const size_t cached = cache->getTextureCount();
    auto* map = experimental::TMXTiledMap::create(dir.file("spelled.tmx"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getChildrenCount(), 64);
    EXPECT_EQ(cache->getTextureCount(), cached + 1);
    EXPECT_EQ(map->getLayer("l63")->getTexture(), map->getLayer("l0")->getTexture());

    // An image that would take the map past its bound (8192 x 8192 pixels,
    // 256 MB) is not decoded, and the map is refused in one line.
    ASSERT_TRUE(dir.write("huge.png", pngClaiming(dir, 8192, 8192)));
    LogCapture log;
    EXPECT_EQ(experimental::TMXTiledMap::create(
                  writeMap("huge.tmx", mapHead("orthogonal", 1, 1, 16, 16) + tileset(1, "huge.png", 16, 16)
                                           + layer("l", 1, 1, {1}))),
              nullptr);
    EXPECT_EQ(log.count(), 1u);
    EXPECT_TRUE(log.contains("refused: its layers and the images of their tilesets would hold more than 128 MB"));
    EXPECT_EQ(cache->getTextureCount(), cached + 1);
}

} // namespace
} // namespace e2d::test
