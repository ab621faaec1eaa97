/*
 * Builds the fast tile map from a TMX file through the shared map base, and describes it by its
 * tag and its number of children.
 */
#include "engine/tilemap/FastTMXTiledMap.h"

#include "engine/core/StringUtils.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <new>

namespace e2d {
namespace experimental {

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile)
{
    auto* map = new (std::nothrow) TMXTiledMap();
    return e2d::detail::autoreleaseIf(map, map && map->initWithTMXFile(tmxFile));
}

std::string TMXTiledMap::getDescription() const
{
    // Every child node is counted as a layer.
    return StringUtils::format("<FastTMXTiledMap | Tag = %d, Layers = %d", _tag,
                               static_cast<int>(_children.size()));
}

} // namespace experimental
} // namespace e2d
