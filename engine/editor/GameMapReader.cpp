/*
 * Builds tile-map nodes from the options of a flatbuffers scene file. createOptionsWithFlatBuffers
 * turns an XML object into CsbGameMapOptions; createNodeWithFlatBuffers reads that file entry,
 * parses the TMX map, runs checkTileGids over layer and tileset data copied out of the parsed map,
 * and returns either the loaded map or a placeholder node. setPropsWithFlatBuffers applies the
 * common node properties to whichever node results. The reader registers itself with the object
 * factory during static initialisation.
 */
#include "engine/editor/GameMapReader.h"

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/PlaceholderLabel.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Node.h"
#include "engine/tilemap/TMXMapInfo.h"
#include "engine/tilemap/TMXTiledMap.h"

#include <tinyxml2.h>

namespace editor {
namespace {

// Constructing this entry at namespace scope registers the reader's creator before any scene is
// read.
const e2d::ObjectFactory::TypeEntry s_registration("GameMapReader", &GameMapReader::createInstance);


// Tiles are stored row-major, so cell (column, row) is at column + row * width, computed in
// size_t. Gid 0 is an empty cell; others are masked with kTMXFlippedMask before comparing, so with
// firstGid 1 any non-empty cell passes.
bool layerHoldsTileOf(const TileLayerGids& layer, uint32_t firstGid)
{
    if (!layer.tiles || layer.width <= 0 || layer.height <= 0) {
        return false;
    }
    for (int row = 0; row < layer.height; ++row) {
        for (int column = 0; column < layer.width; ++column) {
            const uint32_t gid = layer.tiles[column + static_cast<size_t>(row) * layer.width];
            if (gid != 0 && (gid & e2d::kTMXFlippedMask) >= firstGid) {
                return true;
            }
        }
    }
    return false;
}

// The tiles pointer points into mapInfo's layer, so the result is valid only while mapInfo is;
// layer sizes are truncated to int.
std::vector<TileLayerGids> tileLayerGids(const e2d::TMXMapInfo& mapInfo)
{
    std::vector<TileLayerGids> layers;
    for (const e2d::TMXLayerInfo* layer : mapInfo.getLayers()) {
        layers.push_back({layer->_name, layer->_visible, layer->_tiles, static_cast<int>(layer->_layerSize.width),
                          static_cast<int>(layer->_layerSize.height)});
    }
    return layers;
}

// Null tileset entries are skipped rather than counted.
std::vector<uint32_t> tilesetFirstGids(const e2d::TMXMapInfo& mapInfo)
{
    std::vector<uint32_t> firstGids;
    for (const e2d::TMXTilesetInfo* tileset : mapInfo.getTilesets()) {
        if (tileset) {
            firstGids.push_back(tileset->_firstGid);
        }
    }
    return firstGids;
}

} // namespace

std::string GameMapReader::gidErrorText(const std::string& layer)
{
    return "Some error of gid are in TMX Layer '" + layer + "'";
}

bool GameMapReader::checkTileGids(const std::vector<TileLayerGids>& layers,
                                  const std::vector<uint32_t>& tilesetFirstGids, std::string* failingLayer)
{
    failingLayer->clear();
    if (layers.empty()) {
        return false;
    }
    // Hidden layers are never checked, so a map whose layers are all hidden passes.
    for (const TileLayerGids& layer : layers) {
        if (!layer.visible) {
            continue;
        }
        bool holdsTile = false;
        // Tilesets are tried from last to first and the search stops at the first hit. With first
        // gids {1, 101} and a layer holding only gid 50, 101 fails and 1 passes.
        for (auto firstGid = tilesetFirstGids.rbegin(); firstGid != tilesetFirstGids.rend() && !holdsTile;
             ++firstGid) {
            holdsTile = layerHoldsTileOf(layer, *firstGid);
        }
        if (!holdsTile) {
            *failingLayer = layer.name;
            return false;
        }
    }
    return true;
}

flatbuffers::Offset<flatbuffers::Table> GameMapReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto nodeOptions = NodeReader::convertNodeOptions(objectData, builder, false);
    // A null objectData gives null to both builders, so the options hold only what they produce
    // for an absent element.
    auto fileData = CsbFlatBuffersBuilder::getInstance()->createResourceData(
        objectData ? objectData->FirstChildElement("FileData") : nullptr, builder, false);
    return tableOffset(CreateCsbGameMapOptions(*builder, nodeOptions, fileData));
}

void GameMapReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* mapOptions = reinterpret_cast<const CsbGameMapOptions*>(options);
    // Null options pass null on, leaving the node's own defaults.
    NodeReader::applyNodeOptions(node, mapOptions ? mapOptions->nodeOptions() : nullptr);
}

e2d::Node* GameMapReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    const auto* mapOptions = reinterpret_cast<const CsbGameMapOptions*>(options);
    const ResourceValues file = ResourceValues::read(mapOptions ? mapOptions->fileNameData() : nullptr);
    // Any non-zero resource type is refused with an empty name in the label, since only a plain
    // file path can be a TMX file.
    if (file.resourceType != 0) {
        return createPlaceholderNode(this, options, missingResourceText(""));
    }
    if (!e2d::FileUtils::getInstance()->isFileExist(file.path)) {
        return createPlaceholderNode(this, options, missingResourceText(file.path));
    }
    e2d::TMXMapInfo* mapInfo = e2d::TMXMapInfo::create(file.path);
    if (!mapInfo) {
        e2d::log("GameMapReader: cannot read the tile map '%s'", file.path.c_str());
        return nullptr;
    }
    std::string failingLayer;
    if (!checkTileGids(tileLayerGids(*mapInfo), tilesetFirstGids(*mapInfo), &failingLayer)) {
        e2d::Node* node = e2d::Node::create();
        setPropsWithFlatBuffers(node, options);
        // Scale is forced back to 1 after the file's properties so the error label is not shrunk
        // or enlarged with the node.
        node->setScale(1.0f);
        addPlaceholderLabel(node, gidErrorText(failingLayer));
        return node;
    }
    // The TMX file is parsed a second time here; mapInfo served only the gid check.
    e2d::TMXTiledMap* map = e2d::TMXTiledMap::create(file.path);
    if (!map) {
        e2d::log("GameMapReader: cannot load the tile map '%s'", file.path.c_str());
        return nullptr;
    }
    setPropsWithFlatBuffers(map, options);
    return map;
}

} // namespace editor
