#pragma once
// What the two tile-layer classes (the fast layer and the sprite-batch layer)
// share when they are set up from the TMX records: the tileset a layer draws
// from, its texture, its offset, and the vertex z its properties ask for.
// Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Value.h"
#include "engine/core/Vec2.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace e2d {

class Node;
class Texture2D;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;

namespace detail {

// The tileset a layer draws from: the last one, in file order, whose first
// GID some non-empty cell of the layer reaches; null when none does.
TMXTilesetInfo* tilesetForLayer(const TMXLayerInfo* layerInfo, const TMXMapInfo* mapInfo);

// The tileset's image through the director's texture cache, switched to
// nearest filtering; its pixel size is stored as the tileset's image size.
// Null, with a log line naming the layer, when the tileset is null or its
// image does not load. An image not cached yet whose pixels would take more
// than `maxPixelBytes` (kPixelBytes a pixel) is not decoded: null without a
// line, and *pastBound set.
Texture2D* loadTilesetTexture(TMXTilesetInfo* tileset, const std::string& layerName,
                              size_t maxPixelBytes = SIZE_MAX, bool* pastBound = nullptr);

// A visible layer of a map and the tileset it draws from (null: none).
using DrawnLayer = std::pair<TMXLayerInfo*, TMXTilesetInfo*>;

// Loads the image of each tileset the layers draw from, as
// loadTilesetTexture does, and counts each file once (one texture however
// its path is spelled) at kPixelBytes a pixel on top of what the map's
// layers hold (TMXMapInfo::getHeldBytes). False, with one line, as soon as
// that passes kMaxMapBytes: an image past what is left is not decoded. The
// tilesets whose image does not load go into `failed`, with the line of the
// first layer of each.
bool loadTilesetImages(const TMXMapInfo* mapInfo, const std::vector<DrawnLayer>& layers,
                       std::unordered_set<const TMXTilesetInfo*>* failed);

// The layer's offset in pixels from its offset in cells; on staggered maps
// an odd number of rows also shifts it by half a cell, and hexagonal maps
// are not offset.
Vec2 layerOffsetInPixels(int orientation, const Vec2& cells, const Size& mapTileSize);

// What "ge_vertexz" (an integer, or "automatic") and "ge_alpha_func" ask of a layer.
struct VertexZSetting {
    bool automatic = false;
    int value = 0;
};
// Reads the properties. "automatic" also gives `layer` the alpha-test
// program with the "ge_alpha_func" threshold.
VertexZSetting applyVertexZProperties(Node* layer, const ValueMap& properties);

// The vertex z of cell (x, y) of a layer of `layerSize` cells. Automatic:
// one step per row (orthogonal; also staggered with `staggeredRows`) or per
// diagonal (isometric), all below 0; else the fixed value.
int vertexZForCell(const VertexZSetting& setting, int orientation, const Size& layerSize, int x, int y,
                   bool staggeredRows);

} // namespace detail
} // namespace e2d
