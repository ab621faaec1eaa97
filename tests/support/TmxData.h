#pragma once
// The tile data of TMX test maps: the <data> element of a layer holding given
// GIDs in each encoding map files use, and the byte packings behind them, so
// tests can write maps of every encoding from one table of cells.

#include <cstdint>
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

} // namespace e2d::test
