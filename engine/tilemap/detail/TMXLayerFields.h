#pragma once
// What both tile-layer classes (the fast layer and the sprite-batch layer)
// keep of their records: the layer's name, size, cells and properties, the
// map's cell size and orientation, and the one tileset the layer draws from.
// A layer class derives from its node class first and from this second.
// Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Value.h"

#include <cstdint>
#include <string>

namespace e2d {

class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;

namespace detail {

class TMXLayerFields {
public:
    const std::string& getLayerName() const { return _layerName; }
    void setLayerName(const std::string& layerName) { _layerName = layerName; }
    // Cells.
    const Size& getLayerSize() const { return _layerSize; }
    // Pixels of one map cell.
    const Size& getMapTileSize() const { return _mapTileSize; }
    TMXTilesetInfo* getTileSet() const { return _tileSet; }
    int getLayerOrientation() const { return _layerOrientation; }
    ValueMap& getProperties() { return _properties; }
    const ValueMap& getProperties() const { return _properties; }
    // A copy of the property, or a Value of type NONE.
    Value getProperty(const std::string& propertyName) const;
    // The cells, row by row from the top (width x height GIDs).
    const uint32_t* getTiles() const { return _tiles; }

    TMXLayerFields(const TMXLayerFields&) = delete;
    TMXLayerFields& operator=(const TMXLayerFields&) = delete;

protected:
    TMXLayerFields() = default;
    // Frees the cells and releases the tileset.
    ~TMXLayerFields();

    // Takes the record's cells over (clearing its ownership), its name, size
    // and properties, the map's cell size and orientation, and the tileset
    // (retained).
    void takeFields(TMXTilesetInfo* tileset, TMXLayerInfo* layerInfo, const TMXMapInfo* mapInfo);

    std::string _layerName;
    Size _layerSize;
    Size _mapTileSize;
    uint32_t* _tiles = nullptr;          // owned, from malloc
    TMXTilesetInfo* _tileSet = nullptr;  // retained
    int _layerOrientation = 0;
    ValueMap _properties;
};

} // namespace detail
} // namespace e2d
