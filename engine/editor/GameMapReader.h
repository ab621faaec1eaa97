#pragma once
// GameMapReader: builds the tile maps ("GameMap") of a flatbuffers scene file
// from CsbGameMapOptions: a TMX file and the common properties. Before a map
// is made its tiles are checked: every visible layer must hold some tile of
// some tileset. A missing file gives a plain node with a placeholder label
// naming it; a map that fails the check gives a plain node (scale 1) with a
// label naming the failing layer. Singleton, registered as "GameMapReader".
// Main thread only.

#include "engine/core/Ref.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/editor/ReaderSingleton.h"

#include <cstdint>
#include <string>
#include <vector>

namespace editor {

// One tile layer as the gid check sees it: `tiles` holds width x height
// gids, row by row (null when the layer has none).
struct TileLayerGids {
    std::string name;
    bool visible = true;
    const uint32_t* tiles = nullptr;
    int width = 0;
    int height = 0;
};

class GameMapReader : public ReaderInstance<GameMapReader, e2d::Ref>, public NodeReaderProtocol {
public:
    // The common properties, then "FileData" ("Path", "Plist"; always a file).
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // The common properties only.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A tile map or a placeholder node (autoreleased), or null when the map
    // file exists but cannot be loaded.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

    // The gid check of a map. True when every visible layer holds a tile
    // whose gid (flip bits removed) is at least the first gid of one of the
    // tilesets; otherwise false with the first failing layer's name in
    // `failingLayer` (empty for a map without layers). A visible layer fails
    // at once when the map has no tilesets.
    static bool checkTileGids(const std::vector<TileLayerGids>& layers, const std::vector<uint32_t>& tilesetFirstGids,
                              std::string* failingLayer);
    // "Some error of gid are in TMX Layer '<layer>'".
    static std::string gidErrorText(const std::string& layer);

protected:
    GameMapReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
