/*
 * Turns each drawn cell of a tile layer into one textured quad and draws only the cells that can
 * reach the window. The first draw calls updateTotalQuads, which builds every quad into one vertex
 * buffer and turns the per-vertex-z quad counts into first index slots. On a draw whose flags are
 * set, or while _dirty holds, draw runs cellsInRect, updateTiles, updateIndexBuffer and
 * updatePrimitives in that order, passing the culled range, the per-z kept counts and the (z,
 * batch) runs through shared members. Each primitive with indices then becomes one render command
 * whose global z is its vertex z.
 */
#include "engine/tilemap/FastTMXLayer.h"

#include "engine/core/AffineTransform.h"
#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/render/GLExtensions.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Primitive.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/VertexData.h"
#include "engine/scene/Director.h"
#include "engine/scene/detail/AutoreleaseIf.h"
#include "engine/tilemap/TMXMapInfo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace e2d {
namespace experimental {

namespace {

constexpr const char* kTileProgram = "ShaderPositionTextureColor";
// Quads whose corners 16-bit indices can address.
constexpr int kQuadsPer16BitBatch = 65536 / 4;
// Two triangles per quad.
constexpr int kIndicesPerQuad = 6;

// A cell range [first, last) along one axis from node-space bounds in cells,
// held to the layer.
void clampedRange(double first, double last, int cells, int* begin, int* end)
{
    const auto limit = static_cast<double>(cells);
    // A NaN bound becomes 0, so NaN input gives an empty range rather than an undefined cast.
    // Example: first -2, last 7, cells 5 gives lo 0, hi 5, so the range is [0, 5).
    const double lo = std::isnan(first) ? 0.0 : std::clamp(first, 0.0, limit);
    const double hi = std::isnan(last) ? 0.0 : std::clamp(last, 0.0, limit);
    *begin = static_cast<int>(lo);
    *end = std::max(*begin, static_cast<int>(hi));
}

} // namespace

TMXLayer* TMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    auto* layer = new (std::nothrow) TMXLayer();
    // init runs only when the allocation succeeded, and the helper is told whether it did.
    return e2d::detail::autoreleaseIf(layer, layer && layer->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo));
}

// Each object released here got one retain in this file: the texture in init, the buffers when
// they were made, and each vertex data and primitive when it was added to its container.
TMXLayer::~TMXLayer()
{
    E2D_SAFE_RELEASE(_texture);
    E2D_SAFE_RELEASE(_vertexBuffer);
    for (VertexData* data : _vertexData) {
        data->release();
    }
    E2D_SAFE_RELEASE(_indexBuffer);
    for (auto& entry : _primitives) {
        entry.second->release();
    }
}

bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    // A null tileset is not checked here; it goes to loadTilesetTexture, and a null texture from
    // it ends init.
    if (!layerInfo || !mapInfo) {
        return false;
    }
    Texture2D* texture = e2d::detail::loadTilesetTexture(tilesetInfo, layerInfo->_name);
    if (!texture) {
        return false;
    }
    _texture = texture;
    _texture->retain();

    // The layer owns the cells from now on.
    takeFields(tilesetInfo, layerInfo, mapInfo);
    // Quads are built lazily by the first draw. Nothing else in this file sets the flag, so they
    // are built once.
    _quadsDirty = true;
    setOpacity(layerInfo->_opacity);

    // Positions and sizes are in points: pixels divided by the content scale. Example: scale 2,
    // 32x32 map tiles and a 10x8 layer give a content size of 160x128.
    const float scale = Director::getInstance()->getContentScaleFactor();
    const Vec2 offset = e2d::detail::layerOffsetInPixels(_layerOrientation, layerInfo->_offset, _mapTileSize);
    setPosition(offset.x / scale, offset.y / scale);
    setContentSize(Size(_layerSize.width * _mapTileSize.width / scale, _layerSize.height * _mapTileSize.height / scale));

    // Cell (x, y, z) to the node-space lower-left corner of its quad, row 0
    // the top row: cells lie where the sprite-batch layer puts them.
    const float w = _mapTileSize.width / scale;
    const float h = _mapTileSize.height / scale;
    // Rows count down from the top. For a 10-row layer with h 16, offY is 144: row 0's corner sits
    // at y 144, and row 9's at 0.
    const float offY = h * (_layerSize.height - 1);
    const float offX = w * (_layerSize.width - 1) * 0.5f;
    _oddRowShift = Vec2::ZERO;
    _oddColumnShift = Vec2::ZERO;
    switch (_layerOrientation) {
    case TMXOrientationOrtho:
        // Arguments run row by row, so x' = w*x and y' = offY - h*y.
        _tileToNodeTransform = Mat4(w, 0, 0, 0, 0, -h, 0, offY, 0, 0, 1, 0, 0, 0, 0, 1);
        break;
    case TMXOrientationIso:
        // Isometric diamond. For a 10x10 layer with w 64 and h 32, offX and offY are both 288.
        // Cell (0,0) maps to (288, 288), (9,0) to (576, 144), and (9,9) to (288, 0).
        _tileToNodeTransform = Mat4(w * 0.5f, -w * 0.5f, 0, offX, -h * 0.5f, -h * 0.5f, 0, offY, 0, 0, 1, 0, 0, 0, 0, 1);
        break;
    case TMXOrientationHex:
        // Columns three quarters of a cell apart, odd ones half a cell lower.
        _tileToNodeTransform = Mat4(w * 0.75f, 0, 0, 0, 0, -h, 0, offY, 0, 0, 1, 0, 0, 0, 0, 1);
        _oddColumnShift = Vec2(0, -h * 0.5f);
        break;
    case TMXOrientationStaggered:
        // Rows half a cell apart, odd ones half a cell right.
        _tileToNodeTransform = Mat4(w, 0, 0, 0, 0, -h * 0.5f, 0, offY * 0.5f, 0, 0, 1, 0, 0, 0, 0, 1);
        _oddRowShift = Vec2(w * 0.5f, 0);
        break;
    default:
        _tileToNodeTransform = Mat4::IDENTITY;
        break;
    }

    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(kTileProgram));
    // setupTiles replaces this default from the properties. It does not mark the quads dirty, so
    // it changes tile z only if it runs before the first draw.
    _vertexZ = e2d::detail::VertexZSetting();
    return true;
}

void TMXLayer::setupTiles()
{
    _vertexZ = e2d::detail::applyVertexZProperties(this, _properties);
}

std::string TMXLayer::getDescription() const
{
    return StringUtils::format("<FastTMXLayer | tag = %d, size = %d,%d>", _tag, static_cast<int>(_mapTileSize.width),
                               static_cast<int>(_mapTileSize.height));
}

void TMXLayer::removeChild(Node* child, bool cleanup)
{
    // Forwards to Node unchanged.
    Node::removeChild(child, cleanup);
}

Vec2 TMXLayer::getPositionAt(const Vec2& pos) const
{
    Vec3 corner(pos.x, pos.y, 0.0f);
    _tileToNodeTransform.transformPoint(&corner);
    Vec2 position(corner.x, corner.y);
    // Casts truncate toward zero, so a negative odd index gives -1 here and is not shifted.
    if (static_cast<int>(pos.y) % 2 == 1) {
        position += _oddRowShift;
    }
    if (static_cast<int>(pos.x) % 2 == 1) {
        position += _oddColumnShift;
    }
    return position;
}

uint32_t TMXLayer::getTileGIDAt(const Vec2& pos) const
{
    // Written as a negated test so that NaN coordinates also answer 0. Fractional coordinates are
    // truncated to their cell.
    if (!(pos.x >= 0 && pos.y >= 0 && pos.x < _layerSize.width && pos.y < _layerSize.height)) {
        return 0;
    }
    const int width = static_cast<int>(_layerSize.width);
    return _tiles[static_cast<int>(pos.x) + static_cast<int>(pos.y) * width];
}

int TMXLayer::vertexZAt(int x, int y) const
{
    return e2d::detail::vertexZForCell(_vertexZ, _layerOrientation, _layerSize, x, y, false);
}

int TMXLayer::quadsPerBatch() const
{
    // With 32-bit indices one batch holds every quad. The floor of 1 keeps the % and / by this
    // value from dividing by zero when there are no quads.
    return _use32BitIndices ? std::max(1, static_cast<int>(_totalQuads.size())) : kQuadsPer16BitBatch;
}

// ---------------------------------------------------------------------------
// Quads

bool TMXLayer::updateTotalQuads()
{
    const float scale = Director::getInstance()->getContentScaleFactor();
    // Quad sides come from the tileset's picture size, which may differ from the map's cell size;
    // tileMargins accounts for the excess.
    const float cw0 = _tileSet->_tileSize.width / scale;
    const float ch0 = _tileSet->_tileSize.height / scale;
    const float texW = _tileSet->_imageSize.width;
    const float texH = _tileSet->_imageSize.height;
    const int width = static_cast<int>(_layerSize.width);
    const int height = static_cast<int>(_layerSize.height);
    const int cells = width * height;
    const uint32_t firstGid = _tileSet->_firstGid;
    // Ids below the tileset's first belong to another tileset: no quad.
    auto drawn = [firstGid](uint32_t gid) { return gid != 0 && (gid & kTMXFlippedMask) >= firstGid; };

    try {
        // Counting first lets the quad vector be reserved once, and tells which index width is
        // needed.
        const auto quads = static_cast<size_t>(std::count_if(_tiles, _tiles + cells, drawn));
        _totalQuads.clear();
        _totalQuads.reserve(quads);
        // -1 marks a cell that has no quad; updateTiles skips it.
        _tileToQuadIndex.assign(static_cast<size_t>(cells), -1);
        // Example: 20,000 quads without the extension keep 16-bit indices. Quads 0 to 16,383 then
        // form batch 0, and 16,384 to 19,999 form batch 1.
        _use32BitIndices = quads > static_cast<size_t>(kQuadsPer16BitBatch) && glext::useElementIndexUint();
        if (_use32BitIndices) {
            _indices32.assign(quads * kIndicesPerQuad, 0);
            _indices16.clear();
        } else {
            _indices16.assign(quads * kIndicesPerQuad, 0);
            _indices32.clear();
        }
    } catch (const std::bad_alloc&) {
        log("TMX layer '%s': no memory for the quads of %d cells; the layer is not drawn", _layerName.c_str(), cells);
        // draw has already cleared _quadsDirty, so the build is not retried and the layer stays
        // empty.
        _totalQuads.clear();
        _tileToQuadIndex.clear();
        return false;
    }
    // Refilled with quad counts below, then turned into first slots.
    _indicesVertexZOffsets.clear();

    const Color4B white(255, 255, 255, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int index = x + y * width;
            const uint32_t gid = _tiles[index];
            if (!drawn(gid)) {
                continue;
            }
            _tileToQuadIndex[static_cast<size_t>(index)] = static_cast<int>(_totalQuads.size());
            const Vec2 origin = getPositionAt(Vec2(static_cast<float>(x), static_cast<float>(y)));
            const int z = vertexZAt(x, y);
            // For now this holds counts per z. The loop after the quads turns them into first
            // slots.
            ++_indicesVertexZOffsets[z];

            // A diagonal flip turns the picture: the quad's sides swap.
            const bool diagonal = (gid & kTMXTileDiagonalFlag) != 0;
            // Example: a 32x64 picture with the diagonal flag gets a 64x32 quad.
            const float cw = diagonal ? ch0 : cw0;
            const float ch = diagonal ? cw0 : ch0;
            float xa = origin.x;
            float xb = origin.x + cw;
            float ya = origin.y + ch;
            float yb = origin.y;
            // Flips swap opposite edges, so the same corner order mirrors the picture.
            if (gid & kTMXTileHorizontalFlag) {
                std::swap(xa, xb);
            }
            if (gid & kTMXTileVerticalFlag) {
                std::swap(ya, yb);
            }
            TileQuad quad;
            const auto fz = static_cast<float>(z);
            // Tracing the corners without other flags: the picture's top-left stays top-left and
            // its bottom-right stays bottom-right, while the other two corners trade places. The
            // picture is mirrored across its top-left to bottom-right diagonal.
            if (diagonal) {
                quad.corners[0].position = Vec3(xb, ya, fz);
                quad.corners[1].position = Vec3(xa, ya, fz);
                quad.corners[2].position = Vec3(xb, yb, fz);
                quad.corners[3].position = Vec3(xa, yb, fz);
            } else {
                quad.corners[0].position = Vec3(xa, yb, fz);
                quad.corners[1].position = Vec3(xa, ya, fz);
                quad.corners[2].position = Vec3(xb, yb, fz);
                quad.corners[3].position = Vec3(xb, ya, fz);
            }
            // The picture's top edge (ty0) lies on the quad's upper edge.
            const Rect rect = _tileSet->getRectForGID(gid);
            // Texture coordinates are fractions of the image. Example: a 32x32 rect at (32, 0) in
            // a 128x64 image gives tx 0.25 to 0.5 and ty 0 to 0.5.
            const float tx0 = rect.origin.x / texW;
            const float tx1 = tx0 + rect.size.width / texW;
            const float ty0 = rect.origin.y / texH;
            const float ty1 = ty0 + rect.size.height / texH;
            quad.corners[0].texCoord = Tex2F(tx0, ty1);
            quad.corners[1].texCoord = Tex2F(tx0, ty0);
            quad.corners[2].texCoord = Tex2F(tx1, ty1);
            quad.corners[3].texCoord = Tex2F(tx1, ty0);
            for (QuadVertex& corner : quad.corners) {
                corner.color = white;
            }
            _totalQuads.push_back(quad);
        }
    }

    // Each vertex z group's first slot: the counts of the smaller z before it.
    int slots = 0;
    // The std::map walks z in ascending order. Example: counts {0: 3, 5: 2} become first slots {0:
    // 0, 5: 3}, so lower z fills the lower slots.
    for (auto& group : _indicesVertexZOffsets) {
        const int count = group.second;
        group.second = slots;
        slots += count;
    }

    // With no quads no buffer is made; draw returns early on the empty vector.
    if (_totalQuads.empty()) {
        return true;
    }
    GL::bindVAO(0);
    const int vertices = static_cast<int>(_totalQuads.size()) * 4;
    // The buffer is sized from the first build. Quads are built only once, so the count never
    // changes afterwards.
    if (!_vertexBuffer) {
        _vertexBuffer = VertexBuffer::create(static_cast<int>(sizeof(QuadVertex)), vertices, GL_STATIC_DRAW);
        if (!_vertexBuffer) {
            _totalQuads.clear();
            return false;
        }
        _vertexBuffer->retain();
    }
    _vertexBuffer->updateVertices(_totalQuads.data(), vertices, 0);
    return true;
}

VertexData* TMXLayer::vertexDataForBatch(int batch)
{
    // Each batch reads its own range of the vertex buffer, so its indices
    // count from its first quad.
    while (static_cast<int>(_vertexData.size()) <= batch) {
        // Byte offset of the batch's first quad. Example: batch 1 with 16-bit indices starts
        // 16,384 quads in, which is what lets its indices restart from 0.
        const int base = static_cast<int>(_vertexData.size()) * quadsPerBatch() * static_cast<int>(sizeof(TileQuad));
        const VertexStreamLayout streams[] = {
            {false, base + static_cast<int>(offsetof(QuadVertex, position)), GLProgram::VERTEX_ATTRIB_POSITION,
             GL_FLOAT, 3},
            {true, base + static_cast<int>(offsetof(QuadVertex, color)), GLProgram::VERTEX_ATTRIB_COLOR,
             GL_UNSIGNED_BYTE, 4},
            {false, base + static_cast<int>(offsetof(QuadVertex, texCoord)), GLProgram::VERTEX_ATTRIB_TEX_COORD,
             GL_FLOAT, 2},
        };
        VertexData* data = VertexData::create();
        for (const VertexStreamLayout& stream : streams) {
            data->setStream(_vertexBuffer, stream);
        }
        // The loop also makes every lower batch that is missing. Each vertex data keeps one
        // retain, held until the destructor.
        data->retain();
        _vertexData.push_back(data);
    }
    return _vertexData[static_cast<size_t>(batch)];
}

// ---------------------------------------------------------------------------
// Culling

void TMXLayer::tileMargins(int* overX, int* overY) const
{
    *overX = 0;
    *overY = 0;
    const float scale = Director::getInstance()->getContentScaleFactor();
    // m is the larger picture side in points. A picture taller than its cell reaches into cells
    // beyond its own.
    const float m = std::max(_tileSet->_tileSize.width, _tileSet->_tileSize.height) / scale;
    const float mw = _mapTileSize.width / scale;
    const float mh = _mapTileSize.height / scale;
    if (_layerOrientation == TMXOrientationIso) {
        const Rect extra(0, 0, std::max(0.0f, m - mw), std::max(0.0f, m - mh));
        // On isometric maps the excess is mapped back through the inverse lattice, and the cells
        // it covers become the margin.
        const Rect cells = RectApplyTransform(extra, _tileToNodeTransform.getInversed());
        const float x = std::ceil(cells.origin.x + cells.size.width) - std::floor(cells.origin.x);
        const float y = std::ceil(cells.origin.y + cells.size.height) - std::floor(cells.origin.y);
        *overX = std::isfinite(x) ? static_cast<int>(std::clamp(x, 0.0f, 1e6f)) : 0;
        *overY = std::isfinite(y) ? static_cast<int>(std::clamp(y, 0.0f, 1e6f)) : 0;
        return;
    }
    // Guards the divisions by a cell side below against zero, negative or NaN sizes.
    if (!(mw > 0 && mh > 0)) {
        return;
    }
    // The cells past the first that a picture of side m spans at steps of `step`.
    auto further = [m](float step) {
        // Example: m 64 at step 32 gives ceil(2) - 1 = 1 extra cell, while m 32 at step 32 gives
        // 0.
        const float cells = std::ceil(m / step) - 1;
        return std::isfinite(cells) ? static_cast<int>(std::clamp(cells, 0.0f, 1e6f)) : 0;
    };
    switch (_layerOrientation) {
    case TMXOrientationOrtho:
        *overX = further(mw);
        *overY = further(mh);
        break;
    case TMXOrientationStaggered:
        // Rows half a cell apart; odd rows, half a cell right, reach one
        // column further.
        *overX = further(mw) + 1;
        *overY = further(mh * 0.5f);
        break;
    case TMXOrientationHex:
        // Columns three quarters of a cell apart; odd columns, half a cell
        // lower, reach one row further.
        *overX = further(mw * 0.75f);
        *overY = further(mh) + 1;
        break;
    default:
        break;
    }
}

void TMXLayer::writeQuadIndices(int slot, int quad)
{
    // The index is local to the quad's batch, matching the batch's vertex range. Example: quad
    // 16,385 with 16-bit indices gives local 4 and writes 4,5,6,7,6,5.
    const int local = (quad % quadsPerBatch()) * 4;
    // Triangles left-bottom, left-top, right-bottom and right-top, right-bottom, left-top cover
    // the quad once.
    const int pattern[kIndicesPerQuad] = {local, local + 1, local + 2, local + 3, local + 2, local + 1};
    // Slot counts quads; each takes six index entries.
    const auto first = static_cast<size_t>(slot) * kIndicesPerQuad;
    if (_use32BitIndices) {
        for (int i = 0; i < kIndicesPerQuad; ++i) {
            _indices32[first + static_cast<size_t>(i)] = static_cast<uint32_t>(pattern[i]);
        }
    } else {
        for (int i = 0; i < kIndicesPerQuad; ++i) {
            _indices16[first + static_cast<size_t>(i)] = static_cast<uint16_t>(pattern[i]);
        }
    }
}

void TMXLayer::cellsInRect(const Rect& culledRect, CellRange* cells) const
{
    *cells = CellRange();
    // The rectangle in cells: whole cells, one more row for the quads'
    // corners lying at their cell's lower edge.
    const float determinant = _tileToNodeTransform.determinant();
    // A singular or non-finite lattice, such as a zero tile size, culls to an empty range.
    if (!(std::fabs(determinant) > 0.0f) || !std::isfinite(determinant)) {
        return;
    }
    Rect visible = RectApplyTransform(culledRect, _tileToNodeTransform.getInversed());
    visible.origin.y += 1;
    // floor and ceil widen the mapped rectangle to whole cells.
    const double left = std::floor(visible.origin.x);
    const double bottom = std::floor(visible.origin.y);
    const double right = std::ceil(static_cast<double>(visible.origin.x) + visible.size.width);
    const double top = std::ceil(static_cast<double>(visible.origin.y) + visible.size.height);

    int overX = 0;
    int overY = 0;
    tileMargins(&overX, &overY);
    // y bounds give rows and x bounds give columns, each widened on both sides by the picture
    // margins.
    clampedRange(bottom - overY, top + overY, static_cast<int>(_layerSize.height), &cells->rowBegin, &cells->rowEnd);
    clampedRange(left - overX, right + overX, static_cast<int>(_layerSize.width), &cells->columnBegin,
                 &cells->columnEnd);
}

void TMXLayer::updateTiles(const CellRange& cells)
{
    const int width = static_cast<int>(_layerSize.width);
    _visibleRanges.clear();
    _visibleQuads = 0;

    // Each group fills its slots from its first one, in row-major order.
    _indicesVertexZNumber.clear();
    for (const auto& group : _indicesVertexZOffsets) {
        // Each group's counter starts at its first slot and is advanced as quads are kept.
        _indicesVertexZNumber[group.first] = group.second;
    }
    const int batchQuads = quadsPerBatch();
    for (int y = cells.rowBegin; y < cells.rowEnd; ++y) {
        for (int x = cells.columnBegin; x < cells.columnEnd; ++x) {
            // The range is clamped to the layer in cellsInRect, so the index stays inside
            // _tileToQuadIndex.
            const int quad = _tileToQuadIndex[static_cast<size_t>(x + y * width)];
            if (quad < 0) {
                continue;
            }
            const int z = vertexZAt(x, y);
            const int slot = _indicesVertexZNumber[z]++;
            writeQuadIndices(slot, quad);
            // A range per (z, batch): quads of a group come in ascending
            // order, so each batch's share of the group is one run of slots.
            auto& range = _visibleRanges[{z, quad / batchQuads}];
            // A new entry is value-initialised, so a count of 0 means this is its first quad.
            // Example: group first slot 0 with visible quads 3 and 7 gives the range {first 0,
            // count 2}.
            if (range.second == 0) {
                range.first = slot;
            }
            ++range.second;
            ++_visibleQuads;
        }
    }
    // What is left per group: the number of its quads kept.
    for (auto it = _indicesVertexZNumber.begin(); it != _indicesVertexZNumber.end();) {
        // Keys were copied from _indicesVertexZOffsets above, so the lookup finds an existing
        // group.
        it->second -= _indicesVertexZOffsets[it->first];
        // Groups with nothing kept are dropped, so updateIndexBuffer writes nothing for them.
        it = it->second == 0 ? _indicesVertexZNumber.erase(it) : std::next(it);
    }
}

void TMXLayer::updateIndexBuffer()
{
    // Sized for every quad, so any culling result fits. The buffer is made once.
    const int count = static_cast<int>(_totalQuads.size()) * kIndicesPerQuad;
    if (!_indexBuffer) {
        const auto type = _use32BitIndices ? IndexBuffer::IndexType::INDEX_TYPE_UINT_32
                                           : IndexBuffer::IndexType::INDEX_TYPE_SHORT_16;
        _indexBuffer = IndexBuffer::create(type, count, GL_STATIC_DRAW);
        if (!_indexBuffer) {
            return;
        }
        _indexBuffer->retain();
    }
    // Each group's kept quads fill one run of slots from its first: only
    // those runs are written.
    for (const auto& group : _indicesVertexZNumber) {
        // Example: a group with first slot 3 and two kept quads writes 12 indices starting at
        // entry 18.
        const int first = _indicesVertexZOffsets[group.first] * kIndicesPerQuad;
        const int length = group.second * kIndicesPerQuad;
        if (_use32BitIndices) {
            _indexBuffer->updateIndices(_indices32.data() + first, length, first);
        } else {
            _indexBuffer->updateIndices(_indices16.data() + first, length, first);
        }
    }
}

void TMXLayer::updatePrimitives()
{
    // Ranges with nothing visible this time draw nothing (not their old range).
    for (auto& entry : _primitives) {
        // Zeroing first means a (z, batch) missing from this culling is skipped by draw.
        entry.second->setCount(0);
    }
    if (!_indexBuffer) {
        return;
    }
    for (const auto& range : _visibleRanges) {
        // operator[] inserts a null entry for a new key. A failed create erases that entry, so the
        // destructor only releases real primitives.
        Primitive*& primitive = _primitives[range.first];
        if (!primitive) {
            primitive = Primitive::create(vertexDataForBatch(range.first.second), _indexBuffer, GL_TRIANGLES);
            if (!primitive) {
                _primitives.erase(range.first);
                continue;
            }
            primitive->retain();
        }
        // Start and count are in indices: six per quad slot.
        primitive->setStart(range.second.first * kIndicesPerQuad);
        primitive->setCount(range.second.second * kIndicesPerQuad);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void TMXLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // Cleared before the build, so a failed build is not attempted again on later draws.
    if (_quadsDirty) {
        _quadsDirty = false;
        if (!updateTotalQuads()) {
            return;
        }
    }
    if (_totalQuads.empty()) {
        return;
    }
    const RenderHost* host = RenderHost::get();
    if (flags != 0 || _dirty) {
        CellRange cells;
        if (host->isVisitingNonDefaultCamera()) {
            // Another camera may see any tile: all of them, and culling
            // again once the default camera is back.
            cells = CellRange{0, static_cast<int>(_layerSize.height), 0, static_cast<int>(_layerSize.width)};
            _dirty = true;
        } else {
            const Size& window = host->getWinSize();
            // The window rectangle, mapped into node space by the inverse of the node's transform,
            // is what gets culled against.
            cellsInRect(RectApplyTransform(Rect(0, 0, window.width, window.height), transform.getInversed()), &cells);
            _dirty = false;
        }
        updateTiles(cells);
        updateIndexBuffer();
        updatePrimitives();
    }

    _queuedCommands = 0;
    // Grown before any command is queued, so addresses passed to the renderer in the loop below do
    // not move during this draw.
    if (_renderCommands.size() < _primitives.size()) {
        _renderCommands.resize(_primitives.size());
    }
    for (const auto& entry : _primitives) {
        Primitive* primitive = entry.second;
        // Primitives left at zero by updatePrimitives get no command.
        if (primitive->getCount() < 1) {
            continue;
        }
        PrimitiveCommand& command = _renderCommands[static_cast<size_t>(_queuedCommands++)];
        // The vertex z becomes the command's global z, so the renderer orders tile groups against
        // each other and against other nodes.
        command.init(static_cast<float>(entry.first.first), _texture->getName(), getGLProgramState(),
                     BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, primitive, _modelViewTransform, flags);
        renderer->addCommand(&command);
    }
}

} // namespace experimental
} // namespace e2d
