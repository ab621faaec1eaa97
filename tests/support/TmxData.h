#pragma once
// The tile data of TMX test maps: the <data> element of a layer holding given
// GIDs in each encoding map files use, and the byte packings behind them, so
// tests can write maps of every encoding from one table of cells.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2d::test {

// Encodings: "xml" (one <tile gid> per cell), "csv", "base64" (little-endian
// GIDs), "zlib" and "gzip" (those bytes compressed, then base64).
std::string tmxData(const std::vector<uint32_t>& gids, const std::string& encoding);

// The GIDs as little-endian bytes.
std::string gidBytes(const std::vector<uint32_t>& gids);
std::string base64Of(const std::string& bytes);
// A zlib stream, or (gzip) a gzip stream, of the bytes.
std::string compressed(const std::string& bytes, bool gzip);
// A zlib stream of `mebibytes` MiB of zero bytes, made at once: one flushed
// block of a mebibyte repeated (about 1 KB a mebibyte).
std::string compressedZeros(size_t mebibytes);

// The i-th (0 to 63) of 64 spellings of the relative path `name`, all naming
// that one file ("name", "./name", "d/../name", ".//d//..//name", ...);
// they pass through a folder "d" beside it, which must exist.
std::string pathSpelling(const std::string& name, int i);

// A map of 64 x 1 cells of side x side pixels: 64 tilesets of one tile of
// that size, each naming `image` by another of its spellings
// (pathSpelling), and 64 layers "l0" to "l63", the i-th holding the tile of
// the i-th tileset in cell i.
std::string spelledImageMap(const std::string& image, int side);

// A layer's cells of width x height with `gid` in about `percent` in a
// hundred of them, scattered from `seed`, the rest empty.
std::vector<uint32_t> scatteredCells(int width, int height, int percent, uint32_t gid, uint32_t seed);

// A map of 120 x 80 cells of 16 x 16 pixels: a full layer "ground" of tile
// 1 of "ground.png" (16 x 16 tiles), and four layers "things1" to "things4"
// of tile 2 of "things.png" (64 x 64 tiles) in about `percent` in a hundred
// of their cells, each layer's cells given to `edit` (with its number)
// first.
std::string decoratedMap(int percent, const std::function<void(int, std::vector<uint32_t>&)>& edit = {});

} // namespace e2d::test
