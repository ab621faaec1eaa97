#pragma once
// TMXTiledMap: the sprite-batch tile map that the editor's game-map reader
// creates. It reads a TMX file like the fast map (experimental::TMXTiledMap)
// and adds one sprite-batch layer (TMXLayer) per visible layer that can be
// drawn, tagged and ordered by its index among the visible layers; its
// content size is the largest layer's.
//
// create() answers an autoreleased map, or null when the file cannot be
// read. Main thread only.

#include "engine/tilemap/TMXLayer.h"
#include "engine/tilemap/detail/TMXTiledMapBase.h"

#include <string>

namespace e2d {

class TMXTiledMap : public detail::TMXTiledMapBase<TMXLayer> {
public:
    static TMXTiledMap* create(const std::string& tmxFile);

    // "<TMXTiledMap | Tag = %d, Layers = %d"
    std::string getDescription() const override;

protected:
    TMXTiledMap() = default;
};

} // namespace e2d
