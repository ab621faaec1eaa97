#pragma once
// The fixture of the tile-map drawing tests: DrawFixture's GL context,
// director and renderer, a temporary folder to write maps and tileset images
// into, and helpers that write them.

#include "tests/engine/scene/DrawFixture.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmxData.h"

#include "engine/render/GLExtensions.h"
#include "engine/render/TextureCache.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2d::test {

// Tile colours of the test tilesets.
inline constexpr Rgba kTileRed{255, 0, 0, 255};
inline constexpr Rgba kTileGreen{0, 255, 0, 255};
inline constexpr Rgba kTileBlue{0, 0, 255, 255};
inline constexpr Rgba kTileWhite{255, 255, 255, 255};
inline constexpr Rgba kTileYellow{255, 255, 0, 255};
inline constexpr Rgba kTileCyan{0, 255, 255, 255};

class TileMapFixture : public DrawFixture {
protected:
    explicit TileMapFixture(int width = 64, int height = 64) : DrawFixture(width, height) {}

    void TearDown() override
    {
        glext::disableElementIndexUint(false);
        DrawFixture::TearDown();
    }

    // A tileset image of `columns` x `rows` tiles of tileWidth x tileHeight
    // pixels; pixel (x, y) of tile i (x, y from its top-left) is
    // colour(i, x, y).
    void writeTileset(const std::string& name, int tileWidth, int tileHeight, int columns, int rows,
                      const std::function<Rgba(int tile, int x, int y)>& colour)
    {
        const int width = tileWidth * columns;
        const int height = tileHeight * rows;
        std::vector<uint8_t> rgba;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba c = colour((y / tileHeight) * columns + x / tileWidth, x % tileWidth, y % tileHeight);
                rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
            }
        }
        ASSERT_TRUE(writePng(dir.file(name), rgba.data(), width, height));
    }

    // Tiles of one colour each, from `colours` in order.
    void writeSolidTileset(const std::string& name, int tileWidth, int tileHeight, const std::vector<Rgba>& colours)
    {
        writeTileset(name, tileWidth, tileHeight, static_cast<int>(colours.size()), 1,
                     [colours](int tile, int, int) { return colours[static_cast<size_t>(tile)]; });
    }

    // The head of a map: `orientation`, size in cells, cell size in pixels.
    static std::string mapHead(const std::string& orientation, int width, int height, int tileWidth, int tileHeight)
    {
        return "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"" + orientation + "\" width=\""
               + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" tilewidth=\""
               + std::to_string(tileWidth) + "\" tileheight=\"" + std::to_string(tileHeight) + "\">\n";
    }

    static std::string tileset(int firstGid, const std::string& image, int tileWidth, int tileHeight)
    {
        return "<tileset firstgid=\"" + std::to_string(firstGid) + "\" name=\"" + image + "\" tilewidth=\""
               + std::to_string(tileWidth) + "\" tileheight=\"" + std::to_string(tileHeight) + "\"><image source=\""
               + image + "\"/></tileset>\n";
    }

    static std::string layer(const std::string& name, int width, int height, const std::vector<uint32_t>& gids,
                             const std::string& encoding = "zlib", const std::string& extra = "")
    {
        return "<layer name=\"" + name + "\" width=\"" + std::to_string(width) + "\" height=\""
               + std::to_string(height) + "\"" + extra + ">\n" + tmxData(gids, encoding) + "\n</layer>\n";
    }

    // A map of one layer "l" of width x height cells, every one tile 1 of a
    // red one-tile tileset of tileWidth x tileHeight pixels; `layerAttributes`
    // go on the layer. Answers the path of the map file.
    std::string filledMap(const std::string& orientation, int width, int height, int tileWidth, int tileHeight,
                          const std::string& layerAttributes = "")
    {
        const std::string image = "red" + std::to_string(tileWidth) + "x" + std::to_string(tileHeight) + ".png";
        writeSolidTileset(image, tileWidth, tileHeight, {kTileRed});
        return writeMap(orientation + ".tmx",
                        mapHead(orientation, width, height, tileWidth, tileHeight)
                            + tileset(1, image, tileWidth, tileHeight)
                            + layer("l", width, height,
                                    std::vector<uint32_t>(static_cast<size_t>(width * height), 1), "zlib",
                                    layerAttributes));
    }

    // Writes the map (`text` from mapHead on; the map element is closed
    // here) and answers its path.
    std::string writeMap(const std::string& name, const std::string& text)
    {
        EXPECT_TRUE(dir.write(name, text + "</map>\n"));
        return dir.file(name);
    }

    TempDir dir;
};

} // namespace e2d::test
