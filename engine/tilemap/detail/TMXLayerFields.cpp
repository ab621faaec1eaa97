/*
 * Keeps a tile layer's name, size, cells, properties and tileset, moved in from the TMX records by
 * takeFields. The destructor frees the cells with free() and releases the tileset.
 */
#include "engine/tilemap/detail/TMXLayerFields.h"

#include "engine/tilemap/TMXMapInfo.h"

#include <cstdlib>

namespace e2d {
namespace detail {

TMXLayerFields::~TMXLayerFields()
{
    E2D_SAFE_RELEASE(_tileSet);
    std::free(_tiles);
}

void TMXLayerFields::takeFields(TMXTilesetInfo* tileset, TMXLayerInfo* layerInfo, const TMXMapInfo* mapInfo)
{
    _layerName = layerInfo->_name;
    _layerSize = layerInfo->_layerSize;
    _tiles = layerInfo->_tiles;
    // The record stops owning the cells, so only this object's destructor frees them.
    layerInfo->_ownTiles = false;
    _properties = layerInfo->getProperties();
    // Retaining before releasing keeps a tileset that is passed in again from being dropped in
    // between.
    tileset->retain();
    E2D_SAFE_RELEASE(_tileSet);
    _tileSet = tileset;
    _mapTileSize = mapInfo->getTileSize();
    _layerOrientation = mapInfo->getOrientation();
}

Value TMXLayerFields::getProperty(const std::string& propertyName) const
{
    auto it = _properties.find(propertyName);
    return it != _properties.end() ? it->second : Value();
}

} // namespace detail
} // namespace e2d
