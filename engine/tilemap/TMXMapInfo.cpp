#include "engine/tilemap/TMXMapInfo.h"

#include "engine/core/Base64.h"
#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/core/Utils.h"
#include "engine/core/ZipUtils.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/tilemap/detail/TMXLayerSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <vector>

namespace e2d {

namespace {

// --- attributes ----------------------------------------------------------------------
// `atts` is the parser's list of name/value pairs ending in a null name; the
// first of a repeated name counts.

const char* attribute(const char** atts, const char* name)
{
    for (int i = 0; atts && atts[i]; i += 2) {
        if (std::strcmp(atts[i], name) == 0) {
            return atts[i + 1];
        }
    }
    return nullptr;
}

// Leading decimal digits (sign allowed), 0 when absent or not a number; the
// low 32 bits are kept, so "2147483649" keeps its top bit.
int toInt(const char* text)
{
    if (!text) {
        return 0;
    }
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

int attributeInt(const char** atts, const char* name)
{
    return toInt(attribute(atts, name));
}

double attributeDouble(const char** atts, const char* name)
{
    const char* text = attribute(atts, name);
    return text ? utils::atof(text) : 0.0;
}

float attributeFloat(const char** atts, const char* name)
{
    return static_cast<float>(attributeDouble(atts, name));
}

std::string attributeText(const char** atts, const char* name)
{
    const char* text = attribute(atts, name);
    return text ? std::string(text) : std::string();
}

// A STRING Value of the attribute's text, or NONE when it is absent.
Value attributeValue(const char** atts, const char* name)
{
    const char* text = attribute(atts, name);
    return text ? Value(text) : Value();
}

// "firstgid": negative counts as 0.
uint32_t firstGidOf(const char** atts)
{
    return static_cast<uint32_t>(std::max(attributeInt(atts, "firstgid"), 0));
}

struct OrientationName {
    const char* text;
    int code;
};
constexpr OrientationName kOrientations[] = {
    {"orthogonal", TMXOrientationOrtho},
    {"hexagonal", TMXOrientationHex},
    {"isometric", TMXOrientationIso},
    {"staggered", TMXOrientationStaggered},
};

// --- polygon points ------------------------------------------------------------------

// Splits "x,y x,y ..." into pairs at every space (a doubled space makes an
// empty pair, a trailing one none) and each pair at its comma; calls
// `point(first, hasFirst, second, hasSecond)` per pair with the parts read
// as integers.
template <class Point>
void forEachPoint(const std::string& text, Point point)
{
    std::istringstream pairs(text);
    std::string pair;
    while (std::getline(pairs, pair, ' ')) {
        std::istringstream parts(pair);
        std::string part;
        int values[2] = {0, 0};
        int count = 0;
        while (count < 2 && std::getline(parts, part, ',')) {
            values[count++] = toInt(part.c_str());
        }
        point(values[0], count > 0, values[1], count > 1);
    }
}

void addPropertyKeepingFirst(ValueMap& properties, const std::string& name, const Value& value)
{
    properties.emplace(name, value);
}

void setPropertyReplacing(ValueMap& properties, const std::string& name, const Value& value)
{
    properties[name] = value;
}

float contentScaleFactor()
{
    return Director::getInstance()->getContentScaleFactor();
}

// a + b with 32-bit wrap-around (coordinates from the file may be anything).
int addWrapping(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int negateWrapping(int a)
{
    return static_cast<int>(0u - static_cast<uint32_t>(a));
}

// --- overdraw ---------------------------------------------------------------------

// A window of cells: across x down.
struct CellWindow {
    double across;
    double down;
};

// Whole cells a window must span to hold `cells` (a length in cells, from a
// half-open span of pixels): at least one; unbounded when not a number.
double spanOf(double cells)
{
    return std::isfinite(cells) && cells < 1e9 ? std::max(1.0, std::ceil(cells - 1e-9)) : HUGE_VAL;
}

// The window of cells whose tiles can cover one point of the view: every
// cell whose tile reaches a point lies in one window of this size. Both
// tile-map families place cells alike: hexagonal columns three quarters of a
// cell apart with odd columns half a cell lower, staggered rows half a cell
// apart with odd rows half a cell right. On cells of no size the window is
// the whole layer.
CellWindow coverWindow(int orientation, const Size& tile, const Size& cell)
{
    // Cells of no size put no distance between tiles: any may cover any other.
    if (!(cell.width > 0 && cell.height > 0)) {
        return {HUGE_VAL, HUGE_VAL};
    }
    const double a = static_cast<double>(tile.width) / cell.width;
    const double b = static_cast<double>(tile.height) / cell.height;
    switch (orientation) {
    case TMXOrientationIso:
        return {spanOf(a + b), spanOf(a + b)};
    case TMXOrientationHex:
        return {spanOf(a / 0.75), spanOf(b + 0.5)};
    case TMXOrientationStaggered:
        return {spanOf(a + 0.5), spanOf(2 * b)};
    default:
        return {spanOf(a), spanOf(b)};
    }
}

// The most cells with a tile that one window of the layer holds. A window
// larger than the layer holds all of it along that side; windows that stick
// out of the layer hold no more than one inside it.
int64_t mostTilesInWindow(const TMXLayerInfo* layer, const CellWindow& window)
{
    const auto width = static_cast<int64_t>(layer->_layerSize.width);
    const auto height = static_cast<int64_t>(layer->_layerSize.height);
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const auto across = static_cast<int64_t>(std::min(window.across, static_cast<double>(width)));
    const auto down = static_cast<int64_t>(std::min(window.down, static_cast<double>(height)));
    // Per column, the tiles of the last `down` rows; then the columns of
    // each run of `across` along those rows.
    std::vector<int32_t> columns(static_cast<size_t>(width), 0);
    auto rowOf = [&](int64_t y) { return layer->_tiles + y * width; };
    int64_t most = 0;
    for (int64_t y = 0; y < height; ++y) {
        const uint32_t* row = rowOf(y);
        const uint32_t* gone = y >= down ? rowOf(y - down) : nullptr;
        for (int64_t x = 0; x < width; ++x) {
            columns[static_cast<size_t>(x)] += (row[x] != 0 ? 1 : 0) - (gone && gone[x] != 0 ? 1 : 0);
        }
        if (y < down - 1) {
            continue;
        }
        int64_t run = 0;
        for (int64_t x = 0; x < width; ++x) {
            run += columns[static_cast<size_t>(x)];
            if (x >= across) {
                run -= columns[static_cast<size_t>(x - across)];
            }
            most = std::max(most, run);
        }
    }
    return most;
}

// (int)value truncated toward zero; NaN gives 0 and values beyond the int
// range are held to it.
int truncatedInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

} // namespace

// ---------------------------------------------------------------------------
// Records

TMXLayerInfo::~TMXLayerInfo()
{
    if (_ownTiles) {
        std::free(_tiles);
    }
    _tiles = nullptr;
}

std::string TMXTilesetInfo::getDescription() const
{
    return StringUtils::format("<TMXTilesetInfo | Name = %s, FirstGid = %u>", _name.c_str(), _firstGid);
}

Rect TMXTilesetInfo::getRectForGID(uint32_t gid) const
{
    const uint32_t local = (gid & kTMXFlippedMask) - _firstGid;
    const float stride = _tileSize.width + static_cast<float>(_spacing);
    const float columnsExact =
        stride > 0 ? (static_cast<float>(_spacing) + (_imageSize.width - 2.0f * static_cast<float>(_margin))) / stride
                   : 0.0f;
    // No whole column (or no tile width at all): there is no picture to point at.
    if (!(columnsExact >= 1.0f) || columnsExact > static_cast<float>(INT32_MAX)) {
        return Rect();
    }
    const auto columns = static_cast<uint32_t>(columnsExact);
    Rect rect;
    rect.size = _tileSize;
    rect.origin.x = static_cast<float>(_margin) + stride * static_cast<float>(local % columns);
    rect.origin.y = static_cast<float>(_margin)
                    + (_tileSize.height + static_cast<float>(_spacing)) * static_cast<float>(local / columns);
    return rect;
}

// ---------------------------------------------------------------------------
// Loading

TMXMapInfo* TMXMapInfo::create(const std::string& tmxFile)
{
    auto* info = new (std::nothrow) TMXMapInfo();
    if (info && info->initWithTMXFile(tmxFile)) {
        info->autorelease();
        return info;
    }
    delete info;
    return nullptr;
}

bool TMXMapInfo::initWithTMXFile(const std::string& tmxFile)
{
    if (!tmxFile.empty()) {
        _TMXFileName = FileUtils::getInstance()->fullPathForFilename(tmxFile);
    }
    _objectGroups.reserve(4);
    _currentString.clear();
    _storingCharacters = false;
    _layerAttribs = TMXLayerAttribNone;
    _parentElement = TMXPropertyNone;
    _currentFirstGID = -1;
    _recordFirstGID = true;
    _currentLayer = nullptr;
    _externalTilesetDepth = 0;
    if (_TMXFileName.empty()) {
        log("TMXMapInfo: map file '%s' not found", tmxFile.c_str());
        return false;
    }
    const bool read = parseXMLFile(_TMXFileName) && !_refused && drawsWithinBounds();
    logLayerNotes();
    return read;
}

bool TMXMapInfo::parseXMLFile(const std::string& xmlFilename)
{
    SAXParser parser;
    if (!parser.init("UTF-8")) {
        return false;
    }
    parser.setDelegator(this);
    const std::string path = FileUtils::getInstance()->fullPathForFilename(xmlFilename);
    if (path.empty()) {
        log("TMXMapInfo: file '%s' not found", xmlFilename.c_str());
        return false;
    }
    return parser.parse(path, kMaxMapFileBytes);
}

std::string TMXMapInfo::getDescription() const
{
    return StringUtils::format("<TMXMapInfo | File = %s, Layers = %d, Tilesets = %d, ObjectGroups = %d>",
                               _TMXFileName.c_str(), static_cast<int>(_layers.size()),
                               static_cast<int>(_tilesets.size()), static_cast<int>(_objectGroups.size()));
}

std::string TMXMapInfo::mapFolder() const
{
    const size_t slash = _TMXFileName.find_last_of('/');
    return slash == std::string::npos ? std::string() : _TMXFileName.substr(0, slash + 1);
}

// ---------------------------------------------------------------------------
// SAX events

void TMXMapInfo::startElement(void* /*ctx*/, const char* name, const char** atts)
{
    struct Handler {
        const char* element;
        void (TMXMapInfo::*start)(const char**);
    };
    static constexpr Handler kHandlers[] = {
        {"map", &TMXMapInfo::startMap},
        {"tileset", &TMXMapInfo::startTileset},
        {"tile", &TMXMapInfo::startTile},
        {"layer", &TMXMapInfo::startLayer},
        {"objectgroup", &TMXMapInfo::startObjectGroup},
        {"image", &TMXMapInfo::startImage},
        {"data", &TMXMapInfo::startData},
        {"object", &TMXMapInfo::startObject},
        {"property", &TMXMapInfo::startProperty},
        {"polygon", &TMXMapInfo::startPolygon},
        {"polyline", &TMXMapInfo::startPolyline},
    };
    for (const Handler& handler : kHandlers) {
        if (std::strcmp(name, handler.element) == 0) {
            (this->*handler.start)(atts);
            return;
        }
    }
}

void TMXMapInfo::endElement(void* /*ctx*/, const char* name)
{
    if (std::strcmp(name, "data") == 0) {
        if (_dataEncoding == DataEncoding::Base64) {
            finishBase64Data();
        }
        if (_currentLayer) {
            holdsWithinBounds();
        }
        // The next data element's XML tiles start again at the first cell.
        _xmlTileIndex = 0;
        _dataEncoding = DataEncoding::None;
        _dataCompression = DataCompression::None;
    } else if (std::strcmp(name, "map") == 0 || std::strcmp(name, "layer") == 0
               || std::strcmp(name, "objectgroup") == 0 || std::strcmp(name, "object") == 0) {
        _parentElement = TMXPropertyNone;
    } else if (std::strcmp(name, "tileset") == 0) {
        _recordFirstGID = true;
    }
}

void TMXMapInfo::textHandler(void* /*ctx*/, const char* text, int len)
{
    if (_storingCharacters && text && len > 0) {
        _currentString.append(text, static_cast<size_t>(len));
    }
}

// ---------------------------------------------------------------------------
// Elements

void TMXMapInfo::startMap(const char** atts)
{
    if (const char* orientation = attribute(atts, "orientation")) {
        for (const OrientationName& known : kOrientations) {
            if (std::strcmp(orientation, known.text) == 0) {
                _orientation = known.code;
            }
        }
    }
    _mapSize = Size(attributeFloat(atts, "width"), attributeFloat(atts, "height"));
    _tileSize = Size(attributeFloat(atts, "tilewidth"), attributeFloat(atts, "tileheight"));
    _parentElement = TMXPropertyMap;
}

void TMXMapInfo::startTileset(const char** atts)
{
    const std::string externalSource = attributeText(atts, "source");
    if (!externalSource.empty()) {
        // A tileset file naming another one could name itself: only the map
        // file's references are followed.
        if (_externalTilesetDepth > 0) {
            log("TMXMapInfo: %s: a tileset file names tileset file '%s'; not followed", _TMXFileName.c_str(),
                externalSource.c_str());
            return;
        }
        _currentFirstGID = static_cast<int>(firstGidOf(atts));
        _recordFirstGID = false;
        const std::string path = FileUtils::getInstance()->fullPathForFilename(mapFolder() + externalSource);
        ++_externalTilesetDepth;
        if (path.empty() || !parseXMLFile(path)) {
            log("TMXMapInfo: %s: tileset file '%s' cannot be read; no tileset added", _TMXFileName.c_str(),
                externalSource.c_str());
        }
        --_externalTilesetDepth;
        return;
    }

    TMXTilesetInfo* tileset = new (std::nothrow) TMXTilesetInfo();
    if (!tileset) {
        return;
    }
    tileset->_name = attributeText(atts, "name");
    if (_recordFirstGID) {
        tileset->_firstGid = firstGidOf(atts);
    } else {
        tileset->_firstGid = static_cast<uint32_t>(std::max(_currentFirstGID, 0));
        _currentFirstGID = 0;
    }
    tileset->_spacing = attributeInt(atts, "spacing");
    tileset->_margin = attributeInt(atts, "margin");
    tileset->_tileSize = Size(attributeFloat(atts, "tilewidth"), attributeFloat(atts, "tileheight"));
    _tilesets.pushBack(tileset);
    tileset->release();
}

void TMXMapInfo::startTile(const char** atts)
{
    if (_parentElement == TMXPropertyLayer) {
        // A cell of an XML-encoded layer; cells beyond the layer are ignored.
        if (_currentLayer && _xmlTileIndex < _currentLayer->getCellCount()) {
            setCell(static_cast<size_t>(_xmlTileIndex++), static_cast<uint32_t>(attributeInt(atts, "gid")));
        }
        return;
    }
    // A tile anywhere else belongs to the most recent tileset, also after
    // that tileset's end.
    if (_tilesets.empty()) {
        // No tileset to give its properties to: they go nowhere.
        _parentElement = TMXPropertyNone;
        return;
    }
    _parentGID = static_cast<int>(_tilesets.back()->_firstGid + static_cast<uint32_t>(attributeInt(atts, "id")));
    _tileProperties[_parentGID] = Value(ValueMap());
    _parentElement = TMXPropertyTile;
}

void TMXMapInfo::startLayer(const char** atts)
{
    _parentElement = TMXPropertyLayer;
    _currentLayer = nullptr;
    const std::string name = attributeText(atts, "name");
    const double width = std::floor(attributeDouble(atts, "width"));
    const double height = std::floor(attributeDouble(atts, "height"));
    if (_refused) {
        return;
    }
    // Negative or non-finite layers are dropped (so are their cells and
    // properties); fractions of a cell are cut off.
    if (!(width >= 0 && height >= 0)) {
        noteLayer(kLayerDropped, StringUtils::format("TMXMapInfo: %s: layer '%s' of %g x %g cells dropped",
                                                     _TMXFileName.c_str(), name.c_str(), width, height));
        return;
    }
    // Layers that the map's cells cannot hold refuse the whole map.
    const auto maxCells = static_cast<double>(kMaxMapCells);
    if (!(width <= maxCells && height <= maxCells && width * height <= maxCells - static_cast<double>(_mapCells))) {
        log("TMXMapInfo: %s: refused: layer '%s' of %g x %g cells takes the map's layers past %lld cells together",
            _TMXFileName.c_str(), name.c_str(), width, height, static_cast<long long>(kMaxMapCells));
        refuse();
        return;
    }
    _mapCells += static_cast<int64_t>(width * height);
    _mapBytes += kLayerBytes + static_cast<int64_t>(width * height) * kCellBytes;
    if (!holdsWithinBounds()) {
        return;
    }
    const auto cells = static_cast<size_t>(width * height);
    auto* tiles = static_cast<uint32_t*>(std::calloc(std::max<size_t>(cells, 1), sizeof(uint32_t)));
    TMXLayerInfo* layer = tiles ? new (std::nothrow) TMXLayerInfo() : nullptr;
    if (!layer) {
        std::free(tiles);
        log("TMXMapInfo: %s: no memory for the %zu cells of layer '%s'; dropped", _TMXFileName.c_str(), cells,
            name.c_str());
        return;
    }
    layer->_name = name;
    layer->_layerSize = Size(static_cast<float>(width), static_cast<float>(height));
    layer->_tiles = tiles;
    const char* visible = attribute(atts, "visible");
    layer->_visible = !visible || Value(visible).asBool();
    const char* opacity = attribute(atts, "opacity");
    layer->_opacity = opacity ? static_cast<uint8_t>(truncatedInt(static_cast<float>(utils::atof(opacity)) * 255.0f)) : 255;
    layer->_offset = Vec2(attributeFloat(atts, "x"), attributeFloat(atts, "y"));
    _layers.pushBack(layer);
    layer->release();
    _currentLayer = layer;
}

void TMXMapInfo::startObjectGroup(const char** atts)
{
    TMXObjectGroup* group = new (std::nothrow) TMXObjectGroup();
    if (!group) {
        return;
    }
    group->setGroupName(attributeText(atts, "name"));
    group->setPositionOffset(
        Vec2(attributeFloat(atts, "x") * _tileSize.width, attributeFloat(atts, "y") * _tileSize.height));
    _objectGroups.pushBack(group);
    group->release();
    _parentElement = TMXPropertyObjectGroup;
}

void TMXMapInfo::startImage(const char** atts)
{
    // An image anywhere, also outside any tileset (an image layer's picture),
    // becomes the most recent tileset's image.
    if (!_tilesets.empty()) {
        _tilesets.back()->_sourceImage = mapFolder() + attributeText(atts, "source");
    }
}

void TMXMapInfo::startData(const char** atts)
{
    _dataEncoding = DataEncoding::None;
    _dataCompression = DataCompression::None;
    if (!_currentLayer) {
        return;
    }
    const std::string encoding = attributeText(atts, "encoding");
    const std::string compression = attributeText(atts, "compression");
    if (encoding.empty()) {
        _layerAttribs |= TMXLayerAttribNone;
        _dataEncoding = DataEncoding::Xml;
        _xmlTileIndex = 0;
    } else if (encoding == "base64") {
        _layerAttribs |= TMXLayerAttribBase64;
        if (compression == "gzip") {
            _layerAttribs |= TMXLayerAttribGzip;
            _dataCompression = DataCompression::Gzip;
        } else if (compression == "zlib") {
            _layerAttribs |= TMXLayerAttribZlib;
            _dataCompression = DataCompression::Zlib;
        } else if (!compression.empty()) {
            noteLayer(kUnknownCompression,
                      StringUtils::format(
                          "TMXMapInfo: %s: layer '%s' is compressed with '%s', which is not read; its cells stay empty",
                          _TMXFileName.c_str(), _currentLayer->_name.c_str(), compression.c_str()));
            return;
        }
        _dataEncoding = DataEncoding::Base64;
        _storingCharacters = true;
        _currentString.clear();
    } else {
        noteLayer(kUnknownEncoding,
                  StringUtils::format(
                      "TMXMapInfo: %s: layer '%s' is encoded as '%s', which is not read; its cells stay empty",
                      _TMXFileName.c_str(), _currentLayer->_name.c_str(), encoding.c_str()));
    }
}

void TMXMapInfo::finishBase64Data()
{
    _storingCharacters = false;
    const std::string text = std::move(_currentString);
    _currentString.clear();
    if (!_currentLayer) {
        return;
    }
    const char* layerName = _currentLayer->_name.c_str();

    unsigned char* decoded = nullptr;
    const int decodedLength = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                           static_cast<unsigned int>(text.size()), &decoded);
    if (!decoded || decodedLength <= 0) {
        std::free(decoded);
        noteLayer(kNoData, StringUtils::format("TMXMapInfo: %s: layer '%s' has no readable base64 data; its cells "
                                               "stay empty",
                                               _TMXFileName.c_str(), layerName));
        return;
    }
    unsigned char* bytes = decoded;
    ssize_t length = decodedLength;
    if (_dataCompression != DataCompression::None) {
        // The data holds at most the layer's cells: the inflater stops there.
        const auto cellBytes = static_cast<size_t>(_currentLayer->getCellCount()) * 4;
        unsigned char* inflated = nullptr;
        bool tooLong = false;
        length = ZipUtils::inflateMemoryWithHint(decoded, decodedLength, &inflated, static_cast<ssize_t>(cellBytes),
                                                 cellBytes, &tooLong);
        std::free(decoded);
        if (tooLong) {
            log("TMXMapInfo: %s: refused: the data of layer '%s' inflates past its %d cells (%zu bytes)",
                _TMXFileName.c_str(), layerName, _currentLayer->getCellCount(), cellBytes);
            refuse();
            return;
        }
        if (!inflated || length <= 0) {
            std::free(inflated);
            noteLayer(kNoInflate,
                      StringUtils::format("TMXMapInfo: %s: layer '%s' has data that does not inflate; its cells stay "
                                          "empty",
                                          _TMXFileName.c_str(), layerName));
            return;
        }
        bytes = inflated;
    }

    // Little-endian GIDs, as many as both the data and the layer hold.
    const auto cells = static_cast<ssize_t>(_currentLayer->getCellCount());
    const ssize_t count = std::min(length / 4, cells);
    for (ssize_t i = 0; i < count; ++i) {
        const unsigned char* p = bytes + i * 4;
        setCell(static_cast<size_t>(i), static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8
                                            | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
    std::free(bytes);
    if (count < cells) {
        noteLayer(kShortData,
                  StringUtils::format("TMXMapInfo: %s: layer '%s' has data for %ld of its %ld cells; the rest stay "
                                      "empty",
                                      _TMXFileName.c_str(), layerName, static_cast<long>(count),
                                      static_cast<long>(cells)));
    }
}

void TMXMapInfo::setCell(size_t index, uint32_t gid)
{
    uint32_t& cell = _currentLayer->_tiles[index];
    if (_currentLayer->_visible && (cell != 0) != (gid != 0)) {
        const int64_t change = gid != 0 ? 1 : -1;
        _mapTiles += change;
        _mapBytes += change * kTileBytes;
    }
    cell = gid;
}

bool TMXMapInfo::holdsWithinBounds()
{
    if (_mapBytes <= kMaxMapBytes) {
        return true;
    }
    log("TMXMapInfo: %s: refused: its layers would hold more than %lld MB in the map (%ld layers of %lld cells, "
        "%lld tiles drawn, so far)",
        _TMXFileName.c_str(), static_cast<long long>(kMaxMapBytes >> 20), static_cast<long>(_layers.size()),
        static_cast<long long>(_mapCells), static_cast<long long>(_mapTiles));
    refuse();
    return false;
}

bool TMXMapInfo::drawsWithinBounds()
{
    double cover = 0;
    for (const TMXLayerInfo* layer : _layers) {
        if (!layer->_visible) {
            continue;
        }
        const TMXTilesetInfo* tileset = detail::tilesetForLayer(layer, this);
        if (!tileset) {
            continue;
        }
        // How many of the layer's tiles can lie over one point: at most its
        // tileset's tile over the map's cell along each side (twice that off
        // orthogonal maps), and at most as many as the window of cells whose
        // tiles can reach one point holds where the layer is fullest.
        auto along = [](float tile, float cell) {
            const double cells = std::ceil(static_cast<double>(tile) / cell);
            return cell > 0 && std::isfinite(cells) ? std::max(1.0, cells) : HUGE_VAL;
        };
        const double overlap = _orientation == TMXOrientationOrtho ? 1.0 : 2.0;
        const double perTile = overlap * along(tileset->_tileSize.width, _tileSize.width) *
                               along(tileset->_tileSize.height, _tileSize.height);
        const CellWindow window = coverWindow(_orientation, tileset->_tileSize, _tileSize);
        cover += std::min(perTile, static_cast<double>(mostTilesInWindow(layer, window)));
    }
    if (cover <= kMaxMapCover) {
        return true;
    }
    log("TMXMapInfo: %s: refused: its visible layers would draw a point of the view %.0f times a frame (at most %d)",
        _TMXFileName.c_str(), cover, kMaxMapCover);
    refuse();
    return false;
}

void TMXMapInfo::refuse()
{
    _refused = true;
    _layers.clear();
    _currentLayer = nullptr;
}

void TMXMapInfo::noteLayer(LayerNote kind, const std::string& line)
{
    if (_noteCounts[kind]++ == 0) {
        _noteLines[kind] = line;
    }
}

void TMXMapInfo::logLayerNotes()
{
    for (int kind = 0; kind < kLayerNotes; ++kind) {
        const long more = _noteCounts[kind] - 1;
        if (more > 0) {
            log("%s (and so %ld more layers)", _noteLines[kind].c_str(), more);
        } else if (more == 0) {
            log("%s", _noteLines[kind].c_str());
        }
        _noteCounts[kind] = 0;
        _noteLines[kind].clear();
    }
}

void TMXMapInfo::startObject(const char** atts)
{
    if (_objectGroups.empty()) {
        _parentElement = TMXPropertyNone;
        return;
    }
    TMXObjectGroup* group = _objectGroups.back();
    const Vec2 offset = group->getPositionOffset();
    const float scale = contentScaleFactor();

    ValueMap object;
    for (const char* key : {"name", "type", "width", "height", "gid"}) {
        object[key] = attributeValue(atts, key);
    }
    object["id"] = Value(attributeInt(atts, "id"));
    // The lower-left corner, y growing upwards from the map's bottom edge.
    const int x = attributeInt(atts, "x");
    const int y = attributeInt(atts, "y");
    const int height = attributeInt(atts, "height");
    const float mapHeight = _mapSize.height * _tileSize.height;
    object["x"] = Value((static_cast<float>(x) + offset.x) / scale);
    object["y"] = Value((mapHeight - static_cast<float>(y) - offset.y - static_cast<float>(height)) / scale);
    object["width"] = Value(static_cast<float>(attributeInt(atts, "width")) / scale);
    object["height"] = Value(static_cast<float>(height) / scale);
    object["rotation"] = Value(attributeFloat(atts, "rotation"));
    group->getObjects().push_back(Value(std::move(object)));
    _parentElement = TMXPropertyObject;
}

void TMXMapInfo::startProperty(const char** atts)
{
    const std::string name = attributeText(atts, "name");
    const Value value = attributeValue(atts, "value");
    switch (_parentElement) {
    case TMXPropertyMap:
        addPropertyKeepingFirst(_properties, name, value);
        break;
    case TMXPropertyLayer:
        if (_currentLayer) {
            addPropertyKeepingFirst(_currentLayer->_properties, name, value);
        }
        break;
    case TMXPropertyObjectGroup:
        if (!_objectGroups.empty()) {
            addPropertyKeepingFirst(_objectGroups.back()->getProperties(), name, value);
        }
        break;
    case TMXPropertyObject:
        if (ValueMap* object = lastObject()) {
            setPropertyReplacing(*object, name, value);
        }
        break;
    case TMXPropertyTile: {
        auto tile = _tileProperties.find(_parentGID);
        if (tile != _tileProperties.end()) {
            setPropertyReplacing(tile->second.asValueMap(), name, value);
        }
        break;
    }
    default:
        break;
    }
}

ValueMap* TMXMapInfo::lastObject()
{
    if (_objectGroups.empty()) {
        return nullptr;
    }
    ValueVector& objects = _objectGroups.back()->getObjects();
    if (objects.empty() || objects.back().getType() != Value::Type::MAP) {
        return nullptr;
    }
    return &objects.back().asValueMap();
}

void TMXMapInfo::startPolygon(const char** atts)
{
    startPoints(atts, false);
}

void TMXMapInfo::startPolyline(const char** atts)
{
    startPoints(atts, true);
}

void TMXMapInfo::startPoints(const char** atts, bool polyline)
{
    ValueMap* object = lastObject();
    const std::string text = attributeText(atts, "points");
    if (!object || text.empty()) {
        return;
    }
    // The group's offset moves every point, in whole pixels.
    const Vec2 offset = _objectGroups.back()->getPositionOffset();
    const int ox = truncatedInt(offset.x);
    const int oy = truncatedInt(offset.y);
    ValueVector points;
    points.reserve(10);
    forEachPoint(text, [&](int first, bool hasFirst, int second, bool hasSecond) {
        if (polyline) {
            // A map per point: x and y as in the file.
            ValueMap point;
            if (hasFirst) {
                point["x"] = Value(addWrapping(first, ox));
            }
            if (hasSecond) {
                point["y"] = Value(addWrapping(second, oy));
            }
            points.emplace_back(std::move(point));
            return;
        }
        // Flat x, -y pairs: y grows upwards on screen.
        if (hasFirst) {
            points.emplace_back(addWrapping(first, ox));
        }
        if (hasSecond) {
            points.emplace_back(negateWrapping(addWrapping(second, oy)));
        }
    });
    (*object)[polyline ? "polylinePoints" : "points"] = Value(points);
}

} // namespace e2d
