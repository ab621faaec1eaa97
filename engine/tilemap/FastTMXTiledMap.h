#pragma once
// experimental::TMXTiledMap: the tile map the game's scripts create. It reads
// a TMX file, keeps the map's sizes, orientation, object groups and
// properties, and adds one fast layer (experimental::TMXLayer) per visible
// layer that can be drawn, tagged and ordered by its index among the visible
// layers; its content size is the largest layer's.
//
// create() answers an autoreleased map, or null when the file cannot be
// read. Main thread only.

#include "engine/tilemap/FastTMXLayer.h"
#include "engine/tilemap/detail/TMXTiledMapBase.h"

#include <string>

namespace e2d {
namespace experimental {

class TMXTiledMap : public e2d::detail::TMXTiledMapBase<TMXLayer> {
public:
    static TMXTiledMap* create(const std::string& tmxFile);

    // "<FastTMXTiledMap | Tag = %d, Layers = %d"
    std::string getDescription() const override;

protected:
    TMXTiledMap() = default;
};

} // namespace experimental
} // namespace e2d
