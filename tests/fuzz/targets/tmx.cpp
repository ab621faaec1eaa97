// TMX map files: the input is "map.tmx"; an external tileset "tiles.tsx" is
// there to be referred to (and the map itself can be named as one). Every
// cell of every layer is read, and every cell's picture rectangle worked
// out, as the tile-map nodes do.
#include "engine/tilemap/TMXMapInfo.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>

namespace {

const char kTileset[] =
    "<?xml version=\"1.0\"?>\n"
    "<tileset name=\"ext\" tilewidth=\"8\" tileheight=\"8\" spacing=\"1\" margin=\"1\">\n"
    " <image source=\"tiles.png\" width=\"64\" height=\"64\"/>\n"
    " <tile id=\"1\"><properties><property name=\"k\" value=\"v\"/></properties></tile>\n"
    "</tileset>\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    e2d::fuzz::MemoryFiles* files = e2d::fuzz::MemoryFiles::install();
    files->clear();
    files->put("map.tmx", data, size);
    files->put("tiles.tsx", kTileset);

    e2d::TMXMapInfo* info = e2d::TMXMapInfo::create("map.tmx");
    if (info) {
        info->retain();
        volatile uint32_t sum = 0;
        for (e2d::TMXTilesetInfo* tileset : info->getTilesets()) {
            tileset->_imageSize = e2d::Size(64, 64);
        }
        for (e2d::TMXLayerInfo* layer : info->getLayers()) {
            if (!layer->_tiles) {
                continue;
            }
            const int cells = layer->getCellCount();
            for (int i = 0; i < cells; ++i) {
                const uint32_t gid = layer->_tiles[i] & e2d::kTMXFlippedMask;
                sum = sum + gid;
                for (e2d::TMXTilesetInfo* tileset : info->getTilesets()) {
                    if (gid >= tileset->_firstGid) {
                        sum = sum + static_cast<uint32_t>(tileset->getRectForGID(gid).size.width);
                        break;
                    }
                }
            }
        }
        (void)info->getDescription();
        info->release();
    }
    e2d::fuzz::drainPool();
    return 0;
}
