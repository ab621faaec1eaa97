#pragma once
// TMXLayer: one tile layer of the sprite-batch tile map. A sprite batch node
// whose texture atlas holds one quad per non-empty cell, made by placing,
// flipping and turning one reused template sprite and copying its quad in;
// the layer draws with one batch command. It places tiles for all four
// orientations (orthogonal, isometric, staggered and hexagonal) and gives
// every tile the layer's opacity.
//
// The atlas index array names, per quad in atlas order, the cell (x + y x
// width) it shows. Cells whose global id lies below the tileset's first GID
// get no quad. A sprite batch holds at most TextureAtlas::kMaxQuads tiles;
// tiles beyond that are left out with a log line. Children cannot be added.
//
// Made by TMXTiledMap; create() answers an autoreleased layer, or null
// (logged) without a tileset, when the tileset's image does not load or the
// batch cannot be made. The layer owns its cells. Main thread only.

#include "engine/core/Value.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/tilemap/detail/TMXLayerFields.h"
#include "engine/tilemap/detail/TMXLayerSetup.h"

#include <cstdint>
#include <string>
#include <vector>

namespace e2d {

class Sprite;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;

class TMXLayer : public SpriteBatchNode, public detail::TMXLayerFields {
public:
    static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    ~TMXLayer() override;

    // Takes the record's cells (clearing its ownership) and sets the batch
    // up with the tileset's texture. False (logged) when it cannot.
    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    // Reads the layer's own properties and fills the atlas, row by row; the
    // map calls it once after creation.
    void setupTiles();
    // The quad of cell `pos` for `gid`, appended to the atlas; answers the
    // template sprite, or null when the cell gets no quad.
    Sprite* appendTileForGID(uint32_t gid, const Vec2& pos);
    // The node-space position (points) of the lower-left corner of cell `pos`.
    Vec2 getPositionAt(const Vec2& pos) const;

    // Does nothing: tiles are not children.
    using SpriteBatchNode::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    // Empties the child's cell, then removes it with its quad; null is ignored.
    void removeChild(Node* child, bool cleanup = true) override;
    // "<TMXLayer | tag = %d, size = %d,%d>" (the map tile size).
    std::string getDescription() const override;

    // Per atlas quad, the cell it shows.
    const std::vector<int>& getAtlasIndexArray() const { return _atlasIndexArray; }

protected:
    TMXLayer() = default;

    // The template sprite placed, flipped and turned for cell `pos` and `gid`.
    void setupTileSprite(Sprite* sprite, const Vec2& pos, uint32_t gid);
    // The template sprite showing `rect` (points) of the atlas texture.
    Sprite* reusedTileWithRect(const Rect& rect);
    int vertexZAt(const Vec2& pos) const;

    uint8_t _opacity = 0;
    detail::VertexZSetting _vertexZ;
    Sprite* _reusedTile = nullptr; // retained
    std::vector<int> _atlasIndexArray;
    float _contentScaleFactor = 1.0f;
    bool _atlasFullLogged = false;
};

} // namespace e2d
