#pragma once
// What the two tile-map nodes share: both read a TMX file with TMXMapInfo,
// keep the map's sizes, orientation, object groups and properties, and add
// one layer node per visible layer that reaches a tileset whose image loads,
// with local z order and tag equal to the layer's index among the visible
// layers. A visible layer that cannot be drawn (no tile of any tileset, or
// its tileset's image does not load) is skipped, with one log line for all
// those a map has (and the one of the first layer of each tileset whose
// image does not load). The content size is the largest layer's. The
// images of those tilesets count in the map's bound (loadTilesetImages): a
// map past it is refused, with one line, before any layer is built.
//
// `Layer` is the map's layer class: Layer::create(tileset, layerInfo,
// mapInfo) (null when it cannot be made) and Layer::setupTiles().
// Main thread only.

#include "engine/core/Log.h"
#include "engine/core/Value.h"
#include "engine/core/Vector.h"
#include "engine/scene/Node.h"
#include "engine/tilemap/TMXMapInfo.h"
#include "engine/tilemap/detail/TMXLayerSetup.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace e2d {
namespace detail {

template <class Layer>
class TMXTiledMapBase : public Node {
public:
    // Cells.
    const Size& getMapSize() const { return _mapSize; }
    void setMapSize(const Size& mapSize) { _mapSize = mapSize; }
    // Pixels of one map cell.
    const Size& getTileSize() const { return _tileSize; }
    void setTileSize(const Size& tileSize) { _tileSize = tileSize; }
    int getMapOrientation() const { return _mapOrientation; }
    void setMapOrientation(int orientation) { _mapOrientation = orientation; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    const Vector<TMXObjectGroup*>& getObjectGroups() const { return _objectGroups; }
    ValueMap& getProperties() { return _properties; }
    const ValueMap& getProperties() const { return _properties; }
    const ValueMapIntKey& getTileProperties() const { return _tileProperties; }

    // A copy of the map property, or a Value of type NONE.
    Value getProperty(const std::string& propertyName) const
    {
        auto it = _properties.find(propertyName);
        return it != _properties.end() ? it->second : Value();
    }
    // The first layer child of that layer name, or null.
    Layer* getLayer(const std::string& layerName) const
    {
        for (Node* child : _children) {
            auto* layer = dynamic_cast<Layer*>(child);
            if (layer && layer->getLayerName() == layerName) {
                return layer;
            }
        }
        return nullptr;
    }
    // The first object group of that name, or null.
    TMXObjectGroup* getObjectGroup(const std::string& groupName) const
    {
        for (TMXObjectGroup* group : _objectGroups) {
            if (group && group->getGroupName() == groupName) {
                return group;
            }
        }
        return nullptr;
    }

    // Reads the file and builds the map; false when the file cannot be read
    // or the map is refused.
    bool initWithTMXFile(const std::string& tmxFile)
    {
        setContentSize(Size::ZERO);
        TMXMapInfo* mapInfo = TMXMapInfo::create(tmxFile);
        return mapInfo && buildWithMapInfo(mapInfo);
    }

    // Builds the map from its records; false (one log line, no layer built)
    // when the images of the tilesets its visible layers draw from take what
    // it holds past kMaxMapBytes.
    bool buildWithMapInfo(TMXMapInfo* mapInfo)
    {
        _mapSize = mapInfo->getMapSize();
        _tileSize = mapInfo->getTileSize();
        _mapOrientation = mapInfo->getOrientation();
        _objectGroups = mapInfo->getObjectGroups();
        _properties = mapInfo->getProperties();
        _tileProperties = mapInfo->getTileProperties();

        std::vector<DrawnLayer> drawn;
        for (TMXLayerInfo* layerInfo : mapInfo->getLayers()) {
            if (layerInfo->_visible) {
                drawn.emplace_back(layerInfo, tilesetForLayer(layerInfo, mapInfo));
            }
        }
        // Tilesets of which a layer could not be made: their further layers
        // are skipped without trying again.
        std::unordered_set<const TMXTilesetInfo*> failedTilesets;
        if (!loadTilesetImages(mapInfo, drawn, &failedTilesets)) {
            return false;
        }

        int index = 0;
        int empty = 0;    // no tile of any tileset
        int unusable = 0; // a tileset whose layer could not be made
        std::string firstEmpty;
        for (const auto& [layerInfo, tileset] : drawn) {
            // A layer that cannot be drawn keeps its index, so the others'
            // tags stay those of their place in the file.
            Layer* layer = tileset && failedTilesets.count(tileset) == 0 ? makeLayer(tileset, layerInfo, mapInfo)
                                                                          : nullptr;
            if (layer) {
                addChild(layer, index, index);
                const Size& size = layer->getContentSize();
                setContentSize(Size(std::max(_contentSize.width, size.width),
                                    std::max(_contentSize.height, size.height)));
            } else if (!tileset) {
                if (empty++ == 0) {
                    firstEmpty = layerInfo->_name;
                }
            } else {
                ++unusable;
                failedTilesets.insert(tileset);
            }
            ++index;
        }
        if (empty > 0 || unusable > 0) {
            log("TMX map '%s': %d visible layers are not drawn: %d hold no tile of any tileset (the first: '%s'), %d "
                "draw from a tileset that cannot be used",
                mapInfo->getTMXFileName().c_str(), empty + unusable, empty, firstEmpty.c_str(), unusable);
        }
        return true;
    }

    // The layer node of a layer record (which gives up its cells to it),
    // set up; null (logged) when it cannot be drawn.
    Layer* parseLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
    {
        return makeLayer(tilesetForLayer(layerInfo, mapInfo), layerInfo, mapInfo);
    }

    static TMXTilesetInfo* tilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
    {
        return detail::tilesetForLayer(layerInfo, mapInfo);
    }

protected:
    TMXTiledMapBase() = default;

    // The layer node of a layer record drawn from `tileset`, as parseLayer.
    static Layer* makeLayer(TMXTilesetInfo* tileset, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
    {
        Layer* layer = Layer::create(tileset, layerInfo, mapInfo);
        if (!layer) {
            return nullptr;
        }
        layerInfo->_ownTiles = false;
        layer->setupTiles();
        return layer;
    }

    Size _mapSize;
    Size _tileSize;
    int _mapOrientation = TMXOrientationOrtho;
    Vector<TMXObjectGroup*> _objectGroups;
    ValueMap _properties;
    ValueMapIntKey _tileProperties;
};

} // namespace detail
} // namespace e2d
