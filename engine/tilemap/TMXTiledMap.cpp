/*
 * Creates the sprite-batch tile map from a TMX file and describes it by its tag and its number of
 * children.
 */
#include "engine/tilemap/TMXTiledMap.h"

#include "engine/core/StringUtils.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <new>

namespace e2d {

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile)
{
    auto* map = new (std::nothrow) TMXTiledMap();
    // The null check keeps init from running when the nothrow allocation fails.
    return detail::autoreleaseIf(map, map && map->initWithTMXFile(tmxFile));
}

std::string TMXTiledMap::getDescription() const
{
    return StringUtils::format("<TMXTiledMap | Tag = %d, Layers = %d", _tag, static_cast<int>(_children.size()));
}

} // namespace e2d
