// A tile map is bounded by what it would hold and what it would draw a
// frame, through the game executable: a map past the bounds (one layer of
// 2048 x 2048 tiles in a 22 KB file, 4,096 overlapping layers, 100,000 empty
// layers, a one-cell layer whose data inflates to 500 MB, dense staggered
// layers of tiles larger than their cells) is refused with one line and the
// game plays on; a map within them (also one of sparse layers of large
// tiles, and dense staggered layers of tiles as large as their cells) is
// made and drawn, and a map of many layers with no tile says so in one line. One image file is one texture, however the map
// and the sprites spell its path.

#include "tests/app/GameRun.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmxData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace e2d {
namespace {

using test::readText;

// Puts the map on the stage and prints whether it was made, runs the case's
// own lines (`extra`), then prints a line a frame.
std::string script(const std::string& extra)
{
    return R"(
local P = lib2d
local scene = P.geScene_create()
local map = P.geTiledMap_create('map.tmx')
print('map made', map ~= nil)
if map then P.geNode_addChild(scene, map) end
)" + extra + R"(
P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
local frames = 0
g_application = {}
function g_application:update(dt)
  frames = frames + 1
  print('frame ' .. frames) io.stdout:flush()
end
)";
}

// 64 sprites of one.png, each spelling its path another way, then how
// many textures of it the cache holds.
std::string spelledSprites()
{
    std::string lua;
    for (int i = 0; i < 64; ++i) {
        lua += "P.geNode_addChild(scene, P.geSprite_create('" + test::pathSpelling("one.png", i) + "'))\n";
    }
    return lua + R"(
local n = 0
for _ in P.geTextureCache_getCachedTextureInfo(P.geTextureCache_getInstance()):gmatch('one%.png') do n = n + 1 end
print('textures of one.png', n)
)";
}

// A map of 8 x 8 pixel cells whose one tileset, of 8 x 8 pixel tiles,
// holds one tile.
std::string mapOf(const std::string& layers)
{
    return "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"32\" height=\"32\" "
           "tilewidth=\"8\" tileheight=\"8\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\">"
           "<image source=\"t.png\"/></tileset>" +
           layers + "</map>";
}

// `count` layers of width x height cells, each cell the tile.
std::string tiledLayers(int count, int width, int height)
{
    const std::string data =
        test::tmxData(std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), 1), "zlib");
    std::string layers;
    for (int i = 0; i < count; ++i) {
        layers += "<layer name=\"l" + std::to_string(i) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
                  std::to_string(height) + "\">" + data + "</layer>";
    }
    return layers;
}

// A staggered map of 100 x 100 cells of `cell` pixels whose one tileset,
// of 1024 x 1024 pixel tiles, holds one tile, and 8 layers of it in every
// cell.
std::string denseStaggeredMap(int cell)
{
    const std::string side = std::to_string(cell);
    return "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"staggered\" width=\"100\" height=\"100\" "
           "tilewidth=\"" + side + "\" tileheight=\"" + side + "\"><tileset firstgid=\"1\" name=\"big\" "
           "tilewidth=\"1024\" tileheight=\"1024\"><image source=\"big.png\"/></tileset>" +
           tiledLayers(8, 100, 100) + "</map>";
}

std::string emptyLayers(int count)
{
    std::string layers;
    for (int i = 0; i < count; ++i) {
        layers += "<layer name=\"e\" width=\"1\" height=\"1\"/>";
    }
    return layers;
}

TEST(TileMapBoundsGameTest, MapsPastTheirBoundsAreRefusedAndTheGamePlaysOn)
{
    const struct {
        const char* name;
        std::string map;
        bool made;
        const char* line; // the one tile-map line, or null for none
        std::string extra = "";     // the script's own lines
        const char* said = nullptr; // a line the script prints
    } cases[] = {
        {"one 2048 x 2048 layer of tiles (22 KB)", mapOf(tiledLayers(1, 2048, 2048)), false,
         "would hold more than 128 MB"},
        {"4,096 overlapping layers of 32 x 32 tiles", mapOf(tiledLayers(4096, 32, 32)), false,
         "would hold more than 128 MB"},
        {"100,000 empty layers", mapOf(emptyLayers(100000)), false, "would hold more than 128 MB"},
        {"64 overlapping layers of 32 x 32 tiles", mapOf(tiledLayers(64, 32, 32)), true, nullptr},
        {"1,000 empty layers and one of tiles", mapOf(emptyLayers(1000) + tiledLayers(1, 32, 32)), true,
         "1000 visible layers are not drawn"},
        {"one image spelled 64 ways by the map and by 64 sprites", test::spelledImageMap("one.png", 16), true,
         nullptr, spelledSprites(), "textures of one.png\t1"},
        {"a one-cell layer whose data inflates to 500 MB",
         mapOf("<layer name=\"bomb\" width=\"1\" height=\"1\"><data encoding=\"base64\" compression=\"zlib\">" +
               test::base64Of(test::compressedZeros(500)) + "</data></layer>"),
         false, "the data of layer 'bomb' inflates past its 1 cells"},
        {"120 x 80 cells with four sparse layers of 64 x 64 tiles", test::decoratedMap(2), true, nullptr},
        // Tiles as large as the cells: each point lies under two of a layer's
        // tiles (rows half a cell apart), so the frame draws about as much as
        // on an orthogonal map.
        {"8 staggered layers of 100 x 100 cells of one 1024-pixel tile", denseStaggeredMap(1024), true, nullptr},
        {"8 staggered layers of 100 x 100 256-pixel cells of one 1024-pixel tile", denseStaggeredMap(256), false,
         "would draw a point of the view 256 times"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ASSERT_TRUE(dir.write("root/Main.lua", script(c.extra)));
        ASSERT_TRUE(dir.write("root/map.tmx", c.map));
        ASSERT_TRUE(dir.write("root/d/keep", ""));
        const std::pair<const char*, int> images[] = {
            {"t.png", 8}, {"one.png", 16}, {"ground.png", 16}, {"things.png", 64}, {"big.png", 1024}};
        for (const auto& [name, side] : images) {
            const std::vector<uint8_t> tile(static_cast<size_t>(side * side * 4), 0xFF);
            ASSERT_TRUE(test::writePng(dir.file(std::string("root/") + name), tile.data(), side, side));
        }
        const std::string log = dir.file("log.txt");
        EXPECT_EQ(test::runCommand(test::gameBinary() + " --no-sandbox --headless --frames 3 --root '" +
                                   dir.file("root") + "' --data '" + dir.file("data") + "' --caches '" +
                                   dir.file("caches") + "' > '" + log + "' 2>&1"),
                  0);
        const std::string output = readText(log);
        EXPECT_NE(output.find(std::string("map made\t") + (c.made ? "true" : "false")), std::string::npos) << output;
        EXPECT_NE(output.find("frame 2\n"), std::string::npos) << output;
        EXPECT_EQ(test::occurrences(output, "TMX"), c.line ? 1u : 0u) << output;
        if (c.line) {
            EXPECT_NE(output.find(c.line), std::string::npos) << output;
        }
        if (c.said) {
            EXPECT_TRUE(test::said(output, c.said)) << output;
        }
    }
}

} // namespace
} // namespace e2d
