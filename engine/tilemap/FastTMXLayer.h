#pragma once
// experimental::TMXLayer: one tile layer of the fast tile map. Tiles are not
// nodes: every non-empty cell becomes one textured quad in a vertex buffer
// built once, at the first draw, in the node's space; each frame in which the
// node or an ancestor moved (or the first time), the cells that can be in the
// window -- with a margin for tile pictures larger than a cell -- are culled
// into an index buffer, and the layer queues one primitive command per vertex
// z (the layer's "ge_vertexz" property: a number, or "automatic" for one z
// per row or diagonal), so the renderer orders tiles of different z by
// global z order.
//
// Cells, and the layer's offset, lie where the sprite-batch layer
// (e2d::TMXLayer) puts them in every orientation: on staggered maps rows
// half a cell apart with odd rows half a cell right, on hexagonal maps
// columns three quarters of a cell apart with odd columns half a cell lower.
//
// Indices are 32-bit where the GL has GL_OES_element_index_uint; without it
// a layer of more than 16,384 tiles draws in batches of 16,384 quads, each
// with its own vertex range. Cells whose global id lies below the layer's
// tileset's first GID belong to another tileset and get no quad. The layer's
// opacity is kept as the node's but does not change how tiles look.
//
// Made by experimental::TMXTiledMap; create() answers an autoreleased layer,
// null (logged) when it has no tileset or its image does not load. The layer
// owns its cells (taken over from the record). Main thread only.

#include "engine/core/Value.h"
#include "engine/render/PrimitiveCommand.h"
#include "engine/render/QuadVertex.h"
#include "engine/scene/Node.h"
#include "engine/tilemap/detail/TMXLayerFields.h"
#include "engine/tilemap/detail/TMXLayerSetup.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace e2d {

class IndexBuffer;
class Primitive;
class Texture2D;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;
class VertexBuffer;
class VertexData;

namespace experimental {

class TMXLayer : public Node, public e2d::detail::TMXLayerFields {
public:
    static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    ~TMXLayer() override;

    // Takes the record's cells (clearing its ownership), the tileset's
    // texture, name, size, properties and offset. False (logged) without a
    // tileset or when its image does not load.
    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    // Reads the layer's own properties ("ge_vertexz", "ge_alpha_func"); the
    // map calls it once after creation.
    void setupTiles();

    // Builds the quads once, culls to the window when something moved, and
    // queues one command per vertex z with visible tiles.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // The plain node removal: the layer keeps no tile children.
    void removeChild(Node* child, bool cleanup = true) override;
    // "<FastTMXLayer | tag = %d, size = %d,%d>" (the map tile size).
    std::string getDescription() const override;

    Texture2D* getTexture() const { return _texture; }
    // The GID of cell `pos` (x, y from the top-left cell); 0 outside the layer.
    uint32_t getTileGIDAt(const Vec2& pos) const;
    // The node-space lower-left corner (points) of cell `pos`'s quad, where
    // the sprite-batch layer puts the cell.
    Vec2 getPositionAt(const Vec2& pos) const;
    // Maps a cell coordinate (x, y, 0) to the node-space lower-left corner of
    // its quad on the map's lattice; on staggered and hexagonal maps odd rows
    // or columns are shifted from it by half a cell (getPositionAt).
    const Mat4& getTileToNodeTransform() const { return _tileToNodeTransform; }
    // Tiles with a quad, and how many of them the last culling kept.
    int getQuadCount() const { return static_cast<int>(_totalQuads.size()); }
    int getVisibleQuadCount() const { return _visibleQuads; }
    // The commands the last draw queued.
    int getQueuedCommandCount() const { return _queuedCommands; }

protected:
    TMXLayer() = default;

    // The four corners of one tile, in drawing order: left-bottom, left-top,
    // right-bottom, right-top of an unflipped tile.
    struct TileQuad {
        QuadVertex corners[4];
    };

    // The vertex z of cell (x, y).
    int vertexZAt(int x, int y) const;
    // Fills the quads of the non-empty cells and the vertex buffer. False
    // (logged) when memory runs out.
    bool updateTotalQuads();
    // Cells [rowBegin, rowEnd) x [columnBegin, columnEnd).
    struct CellRange {
        int rowBegin = 0;
        int rowEnd = 0;
        int columnBegin = 0;
        int columnEnd = 0;
    };
    // The cells whose tiles can reach into `culledRect` (node space).
    void cellsInRect(const Rect& culledRect, CellRange* cells) const;
    // Writes the indices of the non-empty cells of the range.
    void updateTiles(const CellRange& cells);
    // How many extra cells a tile picture larger than a cell reaches into.
    void tileMargins(int* overX, int* overY) const;
    void updateIndexBuffer();
    void updatePrimitives();
    // The vertex data of quad batch `batch` (made on first use).
    VertexData* vertexDataForBatch(int batch);
    // Writes the six indices of quad `quad` at index slot `slot`.
    void writeQuadIndices(int slot, int quad);
    // Quads per batch: all of them with 32-bit indices, else as many as
    // 16-bit indices reach.
    int quadsPerBatch() const;

    Texture2D* _texture = nullptr; // retained
    detail::VertexZSetting _vertexZ;
    Mat4 _tileToNodeTransform;
    // Added to the corner of cells in odd rows (staggered) or odd columns (hexagonal).
    Vec2 _oddRowShift;
    Vec2 _oddColumnShift;
    bool _quadsDirty = true;
    std::vector<int> _tileToQuadIndex;
    std::vector<TileQuad> _totalQuads;
    std::vector<uint16_t> _indices16;
    std::vector<uint32_t> _indices32;
    bool _use32BitIndices = false;
    // Per vertex z: its quad count, then (once built) its group's first index slot.
    std::map<int, int> _indicesVertexZOffsets;
    // Per vertex z: how many of its quads the last culling kept.
    std::unordered_map<int, int> _indicesVertexZNumber;
    // The drawn ranges of the last culling: per (vertex z, quad batch), the
    // first index slot and the number of quads.
    std::map<std::pair<int, int>, std::pair<int, int>> _visibleRanges;
    std::vector<PrimitiveCommand> _renderCommands;
    bool _dirty = true;
    VertexBuffer* _vertexBuffer = nullptr; // retained
    std::vector<VertexData*> _vertexData;  // retained, one per quad batch
    IndexBuffer* _indexBuffer = nullptr;   // retained
    std::map<std::pair<int, int>, Primitive*> _primitives; // retained, per (vertex z, quad batch)
    int _visibleQuads = 0;
    int _queuedCommands = 0;
};

} // namespace experimental
} // namespace e2d
