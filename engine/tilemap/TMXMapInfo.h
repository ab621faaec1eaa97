#pragma once
// The TMX reader: TMXMapInfo reads one TMX map file (and the external tileset
// files it names) through the SAX parser into plain records -- the map's
// sizes, orientation and properties, its tilesets (TMXTilesetInfo), its tile
// layers (TMXLayerInfo) and its object groups (TMXObjectGroup), each list in
// file order -- and draws nothing. Both tile-map nodes build from these
// records.
//
// Map files are outside input. Every layer record that survives reading has a
// zero-filled array of width x height cells; decoded data is copied into it,
// so short, missing or undecodable data leaves empty cells. A layer whose
// size is negative or not a number is dropped with a log line. A map is
// refused as a whole, with one log line, as soon as its layers hold more
// than kMaxMapCells cells together (or a layer's side alone is longer), or
// would hold more than kMaxMapBytes bytes in the tile-map nodes (its
// layers, cells and the tiles of its visible layers, counted as the cells
// are read), or as soon as a layer's compressed data inflates past its
// cells' bytes (the inflater stops there), and, once read, when its visible
// layers would draw one point of the view more than kMaxMapCover times a
// frame. The tile-map nodes count the images of the tilesets they draw from
// against the same kMaxMapBytes (getHeldBytes). What a reading notes of
// its layers (dropped, data that cannot be read) is one log line per kind of
// note, however many layers it concerns.
// An "image" element anywhere (also an image layer's picture) becomes the
// most recent tileset's image, and a "tile" element outside a layer gives its
// properties to a tile of the most recent tileset, also after that tileset
// has ended. Elements that arrive without the record they belong to (an
// image or tile before any tileset, data outside a kept layer, an object
// outside an object group, a polygon without an object) are ignored. An
// external tileset file that names yet another tileset file is not followed.
//
// All records are reference counted; the map record retains its lists.
// create() answers an autoreleased record. Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Value.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vector.h"
#include "engine/platform/SAXParser.h"
#include "engine/tilemap/TMXObjectGroup.h"

#include <cstdint>
#include <string>

namespace e2d {

// A cell's global tile id (GID): the top three bits flip the tile, the rest
// is the id. 0 is an empty cell.
constexpr uint32_t kTMXTileHorizontalFlag = 0x80000000u;
constexpr uint32_t kTMXTileVerticalFlag = 0x40000000u;
constexpr uint32_t kTMXTileDiagonalFlag = 0x20000000u;
constexpr uint32_t kTMXFlippedAll = kTMXTileHorizontalFlag | kTMXTileVerticalFlag | kTMXTileDiagonalFlag;
constexpr uint32_t kTMXFlippedMask = ~kTMXFlippedAll;

// Orientation codes of the map's "orientation" attribute.
enum {
    TMXOrientationOrtho = 0,
    TMXOrientationHex = 1,
    TMXOrientationIso = 2,
    TMXOrientationStaggered = 3,
};

// Bits of TMXMapInfo::getLayerAttribs: the data encodings met while reading.
enum {
    TMXLayerAttribNone = 1 << 0, // XML "tile" elements
    TMXLayerAttribBase64 = 1 << 1,
    TMXLayerAttribGzip = 1 << 2,
    TMXLayerAttribZlib = 1 << 3,
};

// The largest map or tileset file (TMX, TSX) read: XML, whose cells take 2
// to 20 bytes each; a map of a quarter of a million cells in the most
// spelled-out form (a <tile> element each) takes a few megabytes.
constexpr size_t kMaxMapFileBytes = size_t(32) << 20;

// Largest number of cells of all the layers of a map together (each
// width x height; 16 MB of cells).
constexpr int64_t kMaxMapCells = int64_t{1} << 22;

// What the layers of a map may hold together in the tile-map nodes, in
// bytes: kLayerBytes for each layer (its record, node and draw commands),
// kCellBytes for each cell (its GID, and the fast layer's quad index) and,
// in a visible layer, kTileBytes for each cell with a tile (its quad and
// indices, and their copies in the GL's buffers); and, counted by the
// tile-map nodes, kPixelBytes for each pixel of the image of a tileset a
// visible layer draws from (each file once, however its path is spelled).
constexpr int64_t kMaxMapBytes = int64_t{128} << 20;
constexpr int64_t kLayerBytes = 4096;
constexpr int64_t kCellBytes = 8;
constexpr int64_t kTileBytes = 256;
constexpr int64_t kPixelBytes = 4;

// How many times the tiles of a map's visible layers may cover one point of
// the view together, which bounds what a frame draws: a layer with tiles
// counts as many times as its tiles can cover one point: its tileset's tile
// over the map's cell, rounded up along each side (twice that on a map that
// is not orthogonal, whose tiles overlap their neighbours'), and at most as
// many as it has tiles in the cells whose tiles can reach one point, where
// it has most (so a sparse layer of large tiles counts what it draws).
constexpr int kMaxMapCover = 64;

// One tile layer. The fields are read and written directly by the tile-map
// nodes; a node that takes the cell array over clears _ownTiles.
class TMXLayerInfo : public Ref {
public:
    TMXLayerInfo() = default;
    // Frees the cells while it still owns them.
    ~TMXLayerInfo() override;

    ValueMap& getProperties() { return _properties; }
    const ValueMap& getProperties() const { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }

    // Number of cells of _tiles: width x height.
    int getCellCount() const { return static_cast<int>(_layerSize.width * _layerSize.height); }

    ValueMap _properties;
    std::string _name;
    Size _layerSize;              // cells (whole numbers)
    uint32_t* _tiles = nullptr;   // width x height GIDs, row by row from the top; from malloc
    bool _visible = true;
    uint8_t _opacity = 255;
    bool _ownTiles = true;
    Vec2 _offset;                 // cells
};

// One tileset: which global ids it holds and where their pictures lie in its
// image. _imageSize is not in the file: the layer nodes store the loaded
// texture's pixel size there.
class TMXTilesetInfo : public Ref {
public:
    TMXTilesetInfo() = default;

    // "<TMXTilesetInfo | Name = %s, FirstGid = %u>"
    std::string getDescription() const;

    // The pixel rectangle of the tile's picture in the image (y down from the
    // top edge). An empty rectangle when the image holds no whole column of
    // tiles (image size unknown, or narrower than one tile plus margins).
    Rect getRectForGID(uint32_t gid) const;

    std::string _name;
    uint32_t _firstGid = 0;
    Size _tileSize;     // pixels
    int _spacing = 0;   // pixels between pictures
    int _margin = 0;    // pixels around the block of pictures
    std::string _sourceImage;
    Size _imageSize;    // pixels
};

class TMXMapInfo : public Ref, public SAXDelegator {
public:
    // What the element being read hands its "property" children to.
    enum {
        TMXPropertyNone = 0,
        TMXPropertyMap = 1,
        TMXPropertyLayer = 2,
        TMXPropertyObjectGroup = 3,
        TMXPropertyObject = 4,
        TMXPropertyTile = 5,
    };

    // Reads the file; null (logged) when it cannot be found, read or parsed.
    static TMXMapInfo* create(const std::string& tmxFile);

    TMXMapInfo() = default;
    ~TMXMapInfo() override = default;

    // Resets the reading state and reads the file (found through the search
    // paths); false when it cannot be read or parsed.
    bool initWithTMXFile(const std::string& tmxFile);
    // Parses one file into this record (the map file, or an external
    // tileset file while the map file is read). False when it cannot be read.
    bool parseXMLFile(const std::string& xmlFilename);

    // SAXDelegator.
    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* text, int len) override;

    // "<TMXMapInfo | File = %s, Layers = %d, Tilesets = %d, ObjectGroups = %d>"
    std::string getDescription() const;

    // Orthogonal when the file names none of the four orientations.
    int getOrientation() const { return _orientation; }
    // Cells.
    const Size& getMapSize() const { return _mapSize; }
    // Pixels of one map cell.
    const Size& getTileSize() const { return _tileSize; }
    Vector<TMXLayerInfo*>& getLayers() { return _layers; }
    const Vector<TMXLayerInfo*>& getLayers() const { return _layers; }
    Vector<TMXTilesetInfo*>& getTilesets() { return _tilesets; }
    const Vector<TMXTilesetInfo*>& getTilesets() const { return _tilesets; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    const Vector<TMXObjectGroup*>& getObjectGroups() const { return _objectGroups; }
    ValueMap& getProperties() { return _properties; }
    const ValueMap& getProperties() const { return _properties; }
    // GID -> a Value holding the ValueMap of that tile's properties.
    ValueMapIntKey& getTileProperties() { return _tileProperties; }
    const ValueMapIntKey& getTileProperties() const { return _tileProperties; }
    // The full path of the map file.
    const std::string& getTMXFileName() const { return _TMXFileName; }
    // TMXLayerAttrib bits of every data encoding met.
    int getLayerAttribs() const { return _layerAttribs; }
    // What the layers read would hold in the tile-map nodes, in bytes
    // (counted against kMaxMapBytes).
    int64_t getHeldBytes() const { return _mapBytes; }

private:
    // How the cells of the data element being read are written.
    enum class DataEncoding { None, Xml, Base64 };
    enum class DataCompression { None, Gzip, Zlib };

    void startMap(const char** atts);
    void startTileset(const char** atts);
    void startTile(const char** atts);
    void startLayer(const char** atts);
    void startObjectGroup(const char** atts);
    void startImage(const char** atts);
    void startData(const char** atts);
    void startObject(const char** atts);
    void startProperty(const char** atts);
    void startPolygon(const char** atts);
    void startPolyline(const char** atts);
    // The points of a polygon (a flat x, -y list) or a polyline (a map per point).
    void startPoints(const char** atts, bool polyline);
    // Decodes the collected text of a base64 data element into the layer's cells.
    void finishBase64Data();
    // Writes cell `index` of the current layer, counting the bytes its tile
    // would hold.
    void setCell(size_t index, uint32_t gid);
    // Refuses the map, with one line, when what its layers would hold has
    // passed kMaxMapBytes; false then.
    bool holdsWithinBounds();
    // Refuses the map, with one line, when its visible layers would cover a
    // point more than kMaxMapCover times; false then.
    bool drawsWithinBounds();
    // Drops every layer read: the map is refused.
    void refuse();
    // Kinds of what a reading notes of its layers.
    enum LayerNote { kLayerDropped, kUnknownCompression, kUnknownEncoding, kNoData, kNoInflate, kShortData,
                     kLayerNotes };
    // Keeps `line` about `layer` as the note of its kind, when it is the
    // first; counts the others.
    void noteLayer(LayerNote kind, const std::string& line);
    // Logs each kind of note once: its first line, and how many more layers
    // it concerns.
    void logLayerNotes();
    // The last object of the last object group, or null.
    ValueMap* lastObject();
    // The folder of the map file, with its trailing '/'.
    std::string mapFolder() const;

    int _orientation = TMXOrientationOrtho;
    Size _mapSize;
    Size _tileSize;
    Vector<TMXLayerInfo*> _layers;
    Vector<TMXTilesetInfo*> _tilesets;
    Vector<TMXObjectGroup*> _objectGroups;
    int _parentElement = TMXPropertyNone;
    int _parentGID = 0;
    int _layerAttribs = TMXLayerAttribNone;
    bool _storingCharacters = false;
    // The cells of the layers read so far, and the bytes they would hold;
    // set once the map is refused.
    int64_t _mapCells = 0;
    int64_t _mapBytes = 0;
    int64_t _mapTiles = 0;
    bool _refused = false;
    // The first line of each kind of layer note, and how many layers it
    // concerns.
    std::string _noteLines[kLayerNotes];
    long _noteCounts[kLayerNotes] = {};
    ValueMap _properties;
    int _xmlTileIndex = 0;
    std::string _TMXFileName;
    std::string _currentString;
    ValueMapIntKey _tileProperties;
    int _currentFirstGID = -1;
    bool _recordFirstGID = true;

    // Reading state that ties elements to their records (not retained: the
    // lists hold them).
    TMXLayerInfo* _currentLayer = nullptr;     // the last layer read, null when it was dropped
    DataEncoding _dataEncoding = DataEncoding::None;
    DataCompression _dataCompression = DataCompression::None;
    int _externalTilesetDepth = 0;             // > 0 while an external tileset file is read
};

} // namespace e2d
