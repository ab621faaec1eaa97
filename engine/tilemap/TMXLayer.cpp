/*
 * Turns one parsed TMX layer into a sprite batch. initWithTilesetInfo loads the tileset texture,
 * sizes the atlas and takes the layer record's cells. setupTiles then walks the cells row by row
 * and appends a quad for each non-zero GID. Each quad comes from reshaping one retained template
 * sprite (reusedTileWithRect, then setupTileSprite) and copying it into the atlas, while
 * _atlasIndexArray records which cell each quad shows. removeChild uses that array to clear a
 * removed tile's cell. setupTiles relies on fields filled during a successful init.
 */
#include "engine/tilemap/TMXLayer.h"

#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureAtlas.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/detail/AutoreleaseIf.h"
#include "engine/tilemap/TMXMapInfo.h"

#include <algorithm>
#include <new>

namespace e2d {

namespace {

// The atlas starts with room for this share of the cells (plus one).
constexpr float kInitialCapacityShare = 0.35f;

} // namespace

TMXLayer* TMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    auto* layer = new (std::nothrow) TMXLayer();
    // Init runs only when the allocation succeeded.
    return detail::autoreleaseIf(layer, layer && layer->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo));
}

TMXLayer::~TMXLayer()
{
    // Balances the retain taken when the template sprite was first made.
    E2D_SAFE_RELEASE(_reusedTile);
}

bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    // The tileset record is left for loadTilesetTexture to judge.
    if (!layerInfo || !mapInfo) {
        return false;
    }
    Texture2D* texture = detail::loadTilesetTexture(tilesetInfo, layerInfo->_name);
    if (!texture) {
        return false;
    }
    // Room for about a third of the cells to begin with, within what one
    // batch can hold.
    const double cells = static_cast<double>(layerInfo->_layerSize.width) * layerInfo->_layerSize.height;
    // For example, a 100 x 100 layer has 10000 cells, which gives 10000 x 0.35 + 1 = 3501 quads,
    // unless kMaxQuads is smaller.
    const auto capacity = static_cast<ssize_t>(
        std::min(cells * kInitialCapacityShare + 1, static_cast<double>(TextureAtlas::kMaxQuads)));
    if (!initWithTexture(texture, capacity)) {
        log("TMX layer '%s': its sprite batch cannot be made; the layer is not drawn", layerInfo->_name.c_str());
        return false;
    }

    // The layer owns the cells from now on.
    takeFields(tilesetInfo, layerInfo, mapInfo);
    _opacity = layerInfo->_opacity;
    // Cached here, because pixel positions, tile rects and the content size are all divided by it
    // to give points.
    _contentScaleFactor = Director::getInstance()->getContentScaleFactor();

    const Vec2 offset = detail::layerOffsetInPixels(_layerOrientation, layerInfo->_offset, _mapTileSize);
    setPosition(offset.x / _contentScaleFactor, offset.y / _contentScaleFactor);
    // No more than kMaxQuads entries are reserved, since no more quads are ever appended.
    _atlasIndexArray.reserve(static_cast<size_t>(std::min(cells, static_cast<double>(TextureAtlas::kMaxQuads))));
    setContentSize(Size(_layerSize.width * _mapTileSize.width / _contentScaleFactor,
                        _layerSize.height * _mapTileSize.height / _contentScaleFactor));
    // Default vertex Z until setupTiles reads the layer's own properties.
    _vertexZ = detail::VertexZSetting();
    return true;
}

void TMXLayer::setupTiles()
{
    _vertexZ = detail::applyVertexZProperties(this, _properties);
    const int width = static_cast<int>(_layerSize.width);
    const int height = static_cast<int>(_layerSize.height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Cells are row-major: in a 10-wide layer, cell (3,2) is 3 + 2 x 10 = 23.
            const uint32_t gid = _tiles[x + y * width];
            if (gid != 0) {
                appendTileForGID(gid, Vec2(static_cast<float>(x), static_cast<float>(y)));
            }
        }
    }
}

std::string TMXLayer::getDescription() const
{
    return StringUtils::format("<TMXLayer | tag = %d, size = %d,%d>", _tag, static_cast<int>(_mapTileSize.width),
                               static_cast<int>(_mapTileSize.height));
}

// ---------------------------------------------------------------------------
// Tiles

Sprite* TMXLayer::appendTileForGID(uint32_t gid, const Vec2& pos)
{
    // GID 0 is an empty cell. The flip bits are masked off before comparing, so with a first GID
    // of 5 a GID of 3 gets no quad whatever its flags.
    if (gid == 0 || (gid & kTMXFlippedMask) < _tileSet->_firstGid) {
        return nullptr;
    }
    // The log line is written once per layer; after that, full-atlas tiles are dropped silently.
    if (_textureAtlas->getTotalQuads() >= TextureAtlas::kMaxQuads) {
        if (!_atlasFullLogged) {
            log("TMX layer '%s': a sprite batch holds at most %ld tiles; the others are not drawn",
                _layerName.c_str(), static_cast<long>(TextureAtlas::kMaxQuads));
            _atlasFullLogged = true;
        }
        return nullptr;
    }
    // The tileset gives the rect in texture pixels; dividing by the scale factor gives points.
    Rect rect = _tileSet->getRectForGID(gid);
    rect = Rect(rect.origin.x / _contentScaleFactor, rect.origin.y / _contentScaleFactor,
                rect.size.width / _contentScaleFactor, rect.size.height / _contentScaleFactor);
    const int cell = static_cast<int>(pos.x + pos.y * _layerSize.width);

    Sprite* tile = reusedTileWithRect(rect);
    if (!tile) {
        return nullptr;
    }
    setupTileSprite(tile, pos, gid);
    // The index is always the array's end, so quads are appended in call order and array position
    // equals atlas position.
    const auto index = static_cast<ssize_t>(_atlasIndexArray.size());
    insertQuadFromSprite(tile, index);
    _atlasIndexArray.insert(_atlasIndexArray.begin() + index, cell);
    return tile;
}

Sprite* TMXLayer::reusedTileWithRect(const Rect& rect)
{
    if (!_reusedTile) {
        // Made once with the atlas texture, joined to this batch and retained so the layer keeps
        // it between tiles.
        _reusedTile = Sprite::createWithTextureRect(_textureAtlas->getTexture(), rect, false);
        if (!_reusedTile) {
            return nullptr;
        }
        _reusedTile->setBatchNode(this);
        _reusedTile->retain();
    } else {
        // Leaving the batch first keeps the new rect from being written over
        // the previous tile's quad.
        _reusedTile->setBatchNode(nullptr);
        _reusedTile->setTextureRect(rect, false, rect.size);
        _reusedTile->setBatchNode(this);
    }
    return _reusedTile;
}

void TMXLayer::setupTileSprite(Sprite* sprite, const Vec2& pos, uint32_t gid)
{
    // Every property is reset first because the sprite is reused; otherwise the previous tile's
    // anchor, flips or rotation would carry over.
    sprite->setPosition(getPositionAt(pos));
    sprite->setPositionZ(static_cast<float>(vertexZAt(pos)));
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setOpacity(_opacity);
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    sprite->setRotation(0.0f);

    if (gid & kTMXTileDiagonalFlag) {
        // Turned about its centre, then mirrored as the other flags say.
        sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
        const Vec2 corner = getPositionAt(pos);
        const Size& size = sprite->getContentSize();
        // Turning by 90 or 270 degrees swaps the sides, so the centre is offset by half the height
        // across and half the width up. A 32 x 16 tile at corner (64,0) is centred at (72,16).
        sprite->setPosition(corner.x + size.height / 2, corner.y + size.width / 2);
        const uint32_t flags = gid & (kTMXTileHorizontalFlag | kTMXTileVerticalFlag);
        // Horizontal alone gives 90 degrees, vertical alone 270, both give 90 plus a mirror, and
        // neither gives 270 plus a mirror.
        if (flags == kTMXTileHorizontalFlag) {
            sprite->setRotation(90.0f);
        } else if (flags == kTMXTileVerticalFlag) {
            sprite->setRotation(270.0f);
        } else if (flags == (kTMXTileHorizontalFlag | kTMXTileVerticalFlag)) {
            sprite->setRotation(90.0f);
            sprite->setFlippedX(true);
        } else {
            sprite->setRotation(270.0f);
            sprite->setFlippedX(true);
        }
    } else {
        if (gid & kTMXTileHorizontalFlag) {
            sprite->setFlippedX(true);
        }
        if (gid & kTMXTileVerticalFlag) {
            sprite->setFlippedY(true);
        }
    }
}

// Gives pixel corners per orientation, then converts them to points. Orthogonal with 32-pixel
// tiles and a 10-row layer puts cell (2,3) at (64, 192). Isometric with 64 x 32 tiles on a 10 x 10
// layer puts cell (0,0) at (288, 288). Any other orientation gives (0,0).
Vec2 TMXLayer::getPositionAt(const Vec2& pos) const
{
    const float tw = _mapTileSize.width;
    const float th = _mapTileSize.height;
    const float w = _layerSize.width;
    const float h = _layerSize.height;
    Vec2 position;
    switch (_layerOrientation) {
    case TMXOrientationOrtho:
        position = Vec2(pos.x * tw, (h - pos.y - 1) * th);
        break;
    case TMXOrientationHex: {
        const float shift = static_cast<int>(pos.x) % 2 == 1 ? -th / 2 : 0.0f;
        // Columns are three quarters of a tile apart, and odd columns sit half a tile lower.
        position = Vec2(pos.x * tw * 3 * 0.25f, th * (h - pos.y - 1) + shift);
        break;
    }
    case TMXOrientationIso:
        position = Vec2(tw * 0.5f * (w + pos.x - pos.y - 1), th * 0.5f * (h * 2 - pos.x - pos.y - 2));
        break;
    case TMXOrientationStaggered: {
        const float shift = static_cast<int>(pos.y) % 2 == 1 ? tw * 0.5f : 0.0f;
        // Rows are half a tile apart, and odd rows are shifted half a tile right.
        position = Vec2(pos.x * tw + shift, (h - pos.y - 1) * th * 0.5f);
        break;
    }
    default:
        break;
    }
    return Vec2(position.x / _contentScaleFactor, position.y / _contentScaleFactor);
}

int TMXLayer::vertexZAt(const Vec2& pos) const
{
    // Uses the setting that setupTiles read from the layer's properties.
    return detail::vertexZForCell(_vertexZ, _layerOrientation, _layerSize, static_cast<int>(pos.x),
                                  static_cast<int>(pos.y), true);
}

// ---------------------------------------------------------------------------
// Children

void TMXLayer::addChild(Node* /*child*/, int /*localZOrder*/, int /*tag*/)
{
}

void TMXLayer::removeChild(Node* child, bool cleanup)
{
    // Only this layer's own children are handled; anything else is ignored.
    if (!child || child->getParent() != this) {
        return;
    }
    auto* sprite = static_cast<Sprite*>(child);
    const ssize_t index = sprite->getAtlasIndex();
    // An atlas index outside the array leaves the cells as they are, but the child is still
    // removed.
    if (index >= 0 && index < static_cast<ssize_t>(_atlasIndexArray.size())) {
        _tiles[_atlasIndexArray[static_cast<size_t>(index)]] = 0;
        // Erasing the entry keeps array positions in step with the atlas once the base class takes
        // the quad out.
        _atlasIndexArray.erase(_atlasIndexArray.begin() + index);
    }
    SpriteBatchNode::removeChild(child, cleanup);
}

} // namespace e2d
