// The TMX reader: cells in every encoding, the map, layer, tileset and
// object-group records, external tilesets, images and tiles outside their
// tileset, tile rectangles, and hostile files that must fail cleanly (or
// leave empty cells) without harm.

#include "engine/core/AutoreleasePool.h"
#include "engine/scene/Director.h"
#include "engine/tilemap/TMXMapInfo.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmxData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d::test {
namespace {

class TMXMapInfoTest : public ::testing::Test {
protected:
    // Drains the current autorelease pool, destroys the Director, then drains again, so records
    // autoreleased by a test are released before the next one and anything autoreleased while the
    // Director is torn down goes too. Destroying the Director also resets settings a test changes,
    // such as the content scale factor in ObjectPositionsAreInPoints.
    void TearDown() override
    {
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Writes `name` into the test folder and reads it as a map.
    TMXMapInfo* read(const std::string& name, const std::string& text)
    {
        // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros only work in
        // functions returning void. A failed write is reported and the read still runs.
        EXPECT_TRUE(dir.write(name, text));
        // Returns null when the file cannot be read or the map is refused, which many tests check
        // for. The full path from dir.file is what getTMXFileName later reports.
        return TMXMapInfo::create(dir.file(name));
    }

    // A map of `width` x `height` cells of 32 x 16 pixels around `body`.
    static std::string map(const std::string& body, int width = 3, int height = 2,
                           const std::string& orientation = "orthogonal")
    {
        // For example, map("", 10, 7) gives a map 10 cells wide and 7 high. Cells are always 32 x
        // 16 pixels, so a 10-row map is 160 pixels tall, the height the object tests flip y
        // against.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"" + orientation
               + "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height)
               + "\" tilewidth=\"32\" tileheight=\"16\">\n" + body + "\n</map>\n";
    }

    // The extra attributes are pasted right after the closing quote of height, so each must begin
    // with a space, as in " visible=\"0\"".
    static std::string layer(const std::string& name, int width, int height, const std::string& data,
                             const std::string& attributes = "")
    {
        return "<layer name=\"" + name + "\" width=\"" + std::to_string(width) + "\" height=\""
               + std::to_string(height) + "\"" + attributes + ">\n" + data + "\n</layer>";
    }

    // Copies getCellCount() cells from the raw _tiles array, so a test can compare a layer's whole
    // contents with one vector equality.
    static std::vector<uint32_t> cells(const TMXLayerInfo* layer)
    {
        return std::vector<uint32_t>(layer->_tiles, layer->_tiles + layer->getCellCount());
    }

    TempDir dir;
    // Fetched when the fixture is built, so each test starts with a Director that TearDown then
    // destroys.
    Director* director = Director::getInstance();
};

// Six cells with every flip flag and a GID above 2^31.
const std::vector<uint32_t> kCells = {
    1, 0, 7 | kTMXTileHorizontalFlag, 3 | kTMXTileVerticalFlag, 2 | kTMXTileDiagonalFlag, 5 | kTMXFlippedAll,
};

// Writes the six flagged cells of kCells in each of four encodings into a 3 x 2 layer. Each read
// must give back the same values, flip flags included, and report the matching layer attribute
// bits.
TEST_F(TMXMapInfoTest, EveryEncodingGivesTheSameCells)
{
    struct Case {
        const char* encoding;
        int attribs;
    };
    // Every base64-based encoding sets the Base64 bit, and the compressed ones add their own bit.
    // For example, zlib expects None | Base64 | Zlib, while plain xml expects only None.
    const Case cases[] = {
        {"xml", TMXLayerAttribNone},
        {"base64", TMXLayerAttribNone | TMXLayerAttribBase64},
        {"zlib", TMXLayerAttribNone | TMXLayerAttribBase64 | TMXLayerAttribZlib},
        {"gzip", TMXLayerAttribNone | TMXLayerAttribBase64 | TMXLayerAttribGzip},
    };
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the encoding being tried.
        SCOPED_TRACE(c.encoding);
        TMXMapInfo* info = read(std::string(c.encoding) + ".tmx", map(layer("ground", 3, 2, tmxData(kCells, c.encoding))));
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->getLayers().size(), 1);
        EXPECT_EQ(cells(info->getLayers().at(0)), kCells);
        EXPECT_EQ(info->getLayerAttribs(), c.attribs);
    }
}

// csv data and base64 data with the unrecognised compression "zstd" are not decoded. The layer
// still gets its 3 x 2 = 6 cells, all zero, and a log line saying the encoding is not read.
TEST_F(TMXMapInfoTest, CommaSeparatedAndUnknownDataLeaveEmptyCells)
{
    const std::string unknownCompression =
        "<data encoding=\"base64\" compression=\"zstd\">" + base64Of(gidBytes(kCells)) + "</data>";
    // A new LogCapture in each pass means the log check only sees lines from that pass's read.
    for (const std::string& data : {tmxData(kCells, "csv"), unknownCompression}) {
        LogCapture log;
        TMXMapInfo* info = read("odd.tmx", map(layer("ground", 3, 2, data)));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(cells(info->getLayers().at(0)), std::vector<uint32_t>(6, 0)) << data;
        EXPECT_TRUE(log.contains("which is not read")) << data;
    }
}

// Three layers with different encodings in one map: each data element is decoded by its own
// encoding attribute, not one carried over from an earlier layer. Layers b and c are 2 x 2 inside
// a 3 x 2 map, so a layer's own size sets its cell count: 4 cells here.
TEST_F(TMXMapInfoTest, EachDataElementIsReadByItsOwnEncoding)
{
    // A map mixing encodings: an XML layer after a base64 one still reads its tiles.
    const std::vector<uint32_t> other = {9, 8, 7, 6};
    TMXMapInfo* info = read("mixed.tmx", map(layer("a", 3, 2, tmxData(kCells, "zlib")) + layer("b", 2, 2, tmxData(other, "xml"))
                                             + layer("c", 2, 2, tmxData(other, "base64"))));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getLayers().size(), 3);
    EXPECT_EQ(cells(info->getLayers().at(0)), kCells);
    EXPECT_EQ(cells(info->getLayers().at(1)), other);
    EXPECT_EQ(cells(info->getLayers().at(2)), other);
}

// Only the four exact lowercase names are recognised. "Isometric" with a capital letter and an
// empty value both fall back to orthogonal. Every map here is 10 x 7 with 32 x 16 cells.
TEST_F(TMXMapInfoTest, MapHeaderAndOrientation)
{
    struct Case {
        const char* text;
        int orientation;
    };
    const Case cases[] = {
        {"orthogonal", TMXOrientationOrtho}, {"hexagonal", TMXOrientationHex},   {"isometric", TMXOrientationIso},
        {"staggered", TMXOrientationStaggered}, {"Isometric", TMXOrientationOrtho}, {"", TMXOrientationOrtho},
    };
    for (const Case& c : cases) {
        // Reuses the file name o.tmx, so each pass overwrites the file the last pass read.
        TMXMapInfo* info = read("o.tmx", map("", 10, 7, c.text));
        ASSERT_NE(info, nullptr) << c.text;
        EXPECT_EQ(info->getOrientation(), c.orientation) << c.text;
        EXPECT_TRUE(info->getMapSize().equals(Size(10, 7)));
        EXPECT_TRUE(info->getTileSize().equals(Size(32, 16)));
        EXPECT_EQ(info->getTMXFileName(), dir.file("o.tmx"));
    }
}

// The map-level properties list has a repeated name and comes before the layers. A second
// properties list follows the last layer. The four layers test visibility, opacity and offset
// attributes, and the last one has its own repeated and value-less properties.
TEST_F(TMXMapInfoTest, LayerAttributesAndProperties)
{
    const std::string body =
        "<properties><property name=\"weather\" value=\"rain\"/><property name=\"weather\" value=\"sun\"/></properties>"
        + layer("plain", 1, 1, tmxData({1}, "xml"))
        + layer("hidden", 1, 1, "", " visible=\"0\" opacity=\"0.5\" x=\"2\" y=\"-1\"")
        + layer("hiddenToo", 1, 1, "", " visible=\"false\" opacity=\"1\"")
        + layer("shown", 1, 1, "<properties><property name=\"a\" value=\"first\"/><property name=\"a\" value=\"second\"/>"
                               "<property name=\"empty\"/></properties>",
                " visible=\"yes\" opacity=\"0\"")
        + "<properties><property name=\"late\" value=\"1\"/></properties>";
    TMXMapInfo* info = read("layers.tmx", map(body));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getLayers().size(), 4);
    struct Expect {
        const char* name;
        bool visible;
        int opacity;
        Vec2 offset;
    };
    // Opacity is scaled to 0..255 and truncated: 0.5 x 255 = 127.5 gives 127, 1 gives 255, 0 gives
    // 0. "0" and "false" hide a layer, while "yes" leaves it visible. Layer x and y are kept as
    // they stand in the file, so x=2, y=-1 gives offset (2, -1).
    const Expect expected[] = {
        {"plain", true, 255, Vec2::ZERO},
        {"hidden", false, 127, Vec2(2, -1)},
        {"hiddenToo", false, 255, Vec2::ZERO},
        {"shown", true, 0, Vec2::ZERO},
    };
    for (int i = 0; i < 4; ++i) {
        const TMXLayerInfo* l = info->getLayers().at(i);
        EXPECT_EQ(l->_name, expected[i].name);
        EXPECT_EQ(l->_visible, expected[i].visible) << expected[i].name;
        EXPECT_EQ(l->_opacity, expected[i].opacity) << expected[i].name;
        EXPECT_EQ(l->_offset, expected[i].offset) << expected[i].name;
        // Every layer owns its cell array, including the two layers with no data element at all.
        EXPECT_TRUE(l->_ownTiles);
    }
    // Layer and map properties keep the first of a repeated name.
    const ValueMap& props = info->getLayers().at(3)->getProperties();
    EXPECT_EQ(props.at("a").asString(), "first");
    // A property with no value attribute is stored with type NONE, not as an empty string.
    EXPECT_EQ(props.at("empty").getType(), Value::Type::NONE);
    EXPECT_EQ(info->getProperties().at("weather").asString(), "rain");
    // The properties list after the last layer is read while no record is open, so the map does
    // not get "late".
    EXPECT_EQ(info->getProperties().count("late"), 0u) << "properties after a layer belong to nothing";
}

// The first tileset has a negative firstgid, spacing, margin and an image in a subfolder. The
// second has a tile whose repeated property pins which value is kept. The map sits in "maps/", so
// images resolve from that folder.
TEST_F(TMXMapInfoTest, TilesetsAndTileProperties)
{
    const std::string body = R"(
<tileset firstgid="-5" name="ground" tilewidth="32" tileheight="16" spacing="2" margin="1">
  <image source="art/ground.png" width="100" height="40"/>
  <tile id="3"/>
</tileset>
<tileset firstgid="10" name="things" tilewidth="16" tileheight="16">
  <image source="things.png"/>
  <tile id="3"><properties><property name="kind" value="rock"/><property name="kind" value="gem"/></properties></tile>
</tileset>)";
    TMXMapInfo* info = read("maps/sets.tmx", map(body));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getTilesets().size(), 2);
    const TMXTilesetInfo* ground = info->getTilesets().at(0);
    EXPECT_EQ(ground->_name, "ground");
    // A firstgid of -5 is stored as 0 rather than wrapping around in the unsigned field.
    EXPECT_EQ(ground->_firstGid, 0u);
    EXPECT_EQ(ground->_spacing, 2);
    EXPECT_EQ(ground->_margin, 1);
    EXPECT_TRUE(ground->_tileSize.equals(Size(32, 16)));
    // The image path is joined to the map file's folder: maps/sets.tmx plus art/ground.png gives
    // maps/art/ground.png.
    EXPECT_EQ(ground->_sourceImage, dir.file("maps/art/ground.png"));
    EXPECT_EQ(info->getTilesets().at(1)->_sourceImage, dir.file("maps/things.png"));

    // A tile without properties still has its (empty) map; repeated tile
    // properties keep the last value.
    const ValueMapIntKey& tiles = info->getTileProperties();
    ASSERT_EQ(tiles.count(3), 1u);
    EXPECT_TRUE(tiles.at(3).asValueMap().empty());
    ASSERT_EQ(tiles.count(13), 1u);
    EXPECT_EQ(tiles.at(13).asValueMap().at("kind").asString(), "gem");
}

TEST_F(TMXMapInfoTest, ExternalTilesets)
{
    // The external file's own firstgid is not used; its image is found from
    // the map's folder; a later inline tileset takes its own firstgid.
    dir.write("maps/sets/outside.tsx", R"(<?xml version="1.0"?>
<tileset firstgid="99" name="outside" tilewidth="8" tileheight="8">
  <image source="outside.png"/>
  <tile id="1"><properties><property name="solid" value="1"/></properties></tile>
</tileset>)");
    // The external file's firstgid is 99, but the map's element says 5, so tile id 1 lands at gid
    // 5 + 1 = 6. Its image "outside.png" is joined to the map's folder "maps/", not to
    // "maps/sets/". The missing file is logged and skipped, leaving two tilesets.
    LogCapture log;
    TMXMapInfo* info = read("maps/ext.tmx", map(R"(
<tileset firstgid="5" source="sets/outside.tsx"/>
<tileset firstgid="40" source="sets/missing.tsx"/>
<tileset firstgid="50" name="inline" tilewidth="8" tileheight="8"><image source="inline.png"/></tileset>)"));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getTilesets().size(), 2);
    const TMXTilesetInfo* outside = info->getTilesets().at(0);
    EXPECT_EQ(outside->_name, "outside");
    EXPECT_EQ(outside->_firstGid, 5u);
    EXPECT_EQ(outside->_sourceImage, dir.file("maps/outside.png"));
    EXPECT_EQ(info->getTileProperties().at(6).asValueMap().at("solid").asString(), "1");
    EXPECT_EQ(info->getTilesets().at(1)->_firstGid, 50u);
    EXPECT_TRUE(log.contains("missing.tsx"));
}

TEST_F(TMXMapInfoTest, TilesetFilesNamingOtherTilesetFilesAreNotFollowed)
{
    // A file naming itself, and two naming each other.
    dir.write("self.tsx", R"(<tileset firstgid="1" source="self.tsx"><image source="self.png"/><tile id="0"/></tileset>)");
    dir.write("a.tsx", R"(<tileset source="b.tsx"/>)");
    dir.write("b.tsx", R"(<tileset source="a.tsx"/>)");
    // self.tsx names itself, and a.tsx and b.tsx name each other. Neither chain yields a tileset
    // or tile properties, so even self.tsx's own tile id 0 is not recorded. Only the inline
    // tileset with firstgid 20 remains, and a "not followed" line is logged.
    LogCapture log;
    TMXMapInfo* info = read("loop.tmx", map(R"(<tileset firstgid="1" source="self.tsx"/><tileset firstgid="9" source="a.tsx"/>
<tileset firstgid="20" name="after" tilewidth="8" tileheight="8"/>)"));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getTilesets().size(), 1);
    EXPECT_EQ(info->getTilesets().at(0)->_firstGid, 20u);
    EXPECT_TRUE(info->getTileProperties().empty());
    EXPECT_TRUE(log.contains("not followed"));
}

// The map is 10 x 10 cells of 32 x 16 pixels, so 160 pixels tall.
TEST_F(TMXMapInfoTest, ObjectGroupsAndObjects)
{
    const std::string body = R"(
<objectgroup name="Npc" x="1" y="2">
  <properties><property name="team" value="red"/><property name="team" value="blue"/></properties>
  <object id="7" name="guard" type="Skeleton" x="10" y="64" width="30" height="32" rotation="45.5">
    <properties><property name="hp" value="3"/><property name="hp" value="4"/></properties>
  </object>
</objectgroup>
<objectgroup name="Shapes">
  <object name="bare" x="0" y="64"/>
  <object x="0" y="0"><polygon points="0,0 32,0 32,32"/></object>
  <object x="0" y="0"><polyline points="0,0 32,0 32,32"/></object>
  <object x="0" y="0"><polyline points="1,2  3 4, 12.7,-5 "/></object>
  <object x="0" y="0"><polygon points=""/></object>
</objectgroup>)";
    TMXMapInfo* info = read("objects.tmx", map(body, 10, 10));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getObjectGroups().size(), 2);

    TMXObjectGroup* npc = info->getObjectGroups().at(0);
    EXPECT_EQ(npc->getGroupName(), "Npc");
    // Group offsets are given in cells and scaled by the cell size: x=1 gives 1 x 32 = 32, and y=2
    // gives 2 x 16 = 32.
    EXPECT_EQ(npc->getPositionOffset(), Vec2(32, 32));
    // The group keeps the first "team" value, while the object below keeps the last "hp" value.
    EXPECT_EQ(npc->getProperties().at("team").asString(), "red"); // the group keeps the first
    ASSERT_EQ(npc->getObjects().size(), 1u);
    const ValueMap& guard = npc->getObjects()[0].asValueMap();
    EXPECT_EQ(guard.at("name").asString(), "guard");
    EXPECT_EQ(guard.at("type").asString(), "Skeleton");
    // The id is stored as an integer, while positions and sizes are floats.
    EXPECT_EQ(guard.at("id").getType(), Value::Type::INTEGER);
    EXPECT_EQ(guard.at("id").asInt(), 7);
    // 10 rows of 16 pixels: 160 - 64 - 32 (offset) - 32 (height).
    EXPECT_EQ(guard.at("x").getType(), Value::Type::FLOAT);
    // x is 10 plus the group's 32-pixel offset, giving 42.
    EXPECT_FLOAT_EQ(guard.at("x").asFloat(), 42.0f);
    EXPECT_FLOAT_EQ(guard.at("y").asFloat(), 32.0f);
    EXPECT_FLOAT_EQ(guard.at("width").asFloat(), 30.0f);
    EXPECT_FLOAT_EQ(guard.at("height").asFloat(), 32.0f);
    EXPECT_FLOAT_EQ(guard.at("rotation").asFloat(), 45.5f);
    // An object without a gid still has a "gid" key, of type NONE, so at() finds it.
    EXPECT_EQ(guard.at("gid").getType(), Value::Type::NONE);
    EXPECT_EQ(guard.at("hp").asString(), "4"); // an object keeps the last

    const ValueVector& shapes = info->getObjectGroups().at(1)->getObjects();
    ASSERT_EQ(shapes.size(), 5u);
    const ValueMap& bare = shapes[0].asValueMap();
    // With no height, y flips to 160 - 64 - 0 = 96. The missing width is stored as a float 0.
    EXPECT_FLOAT_EQ(bare.at("y").asFloat(), 96.0f);
    EXPECT_EQ(bare.at("width").getType(), Value::Type::FLOAT);
    EXPECT_FLOAT_EQ(bare.at("width").asFloat(), 0.0f);
    // An object with no name attribute still has a "name" key, of type NONE.
    EXPECT_EQ(shapes[1].asValueMap().at("name").getType(), Value::Type::NONE);

    std::vector<int> polygon;
    for (const Value& v : shapes[1].asValueMap().at("points").asValueVector()) {
        EXPECT_EQ(v.getType(), Value::Type::INTEGER);
        polygon.push_back(v.asInt());
    }
    // Polygon points are stored as a flat list of integers with each y negated, so the point (32,
    // 32) becomes 32, -32.
    EXPECT_EQ(polygon, (std::vector<int>{0, 0, 32, 0, 32, -32}));

    // Polyline points are kept as maps with "x" and "y" under "polylinePoints". The lambda prints
    // "-" for a missing coordinate, so a point with only x reads "3,-".
    auto polyline = [&](size_t object) {
        std::vector<std::string> points;
        for (const Value& v : shapes[object].asValueMap().at("polylinePoints").asValueVector()) {
            const ValueMap& p = v.asValueMap();
            points.push_back((p.count("x") ? std::to_string(p.at("x").asInt()) : "-") + ","
                             + (p.count("y") ? std::to_string(p.at("y").asInt()) : "-"));
        }
        return points;
    };
    EXPECT_EQ(polyline(2), (std::vector<std::string>{"0,0", "32,0", "32,32"}));
    // A doubled space gives an empty point, a trailing one none; parts are
    // read as integers.
    EXPECT_EQ(polyline(3), (std::vector<std::string>{"1,2", "-,-", "3,-", "4,-", "12,-5"}));
    // An empty points attribute adds no "points" key at all.
    EXPECT_EQ(shapes[4].asValueMap().count("points"), 0u);
}

TEST_F(TMXMapInfoTest, ObjectPositionsAreInPoints)
{
    // With a content scale factor of 2, pixel values from the file are halved into points.
    // TearDown destroys the Director, so this setting ends with the test.
    director->setContentScaleFactor(2.0f);
    TMXMapInfo* info = read("hd.tmx", map(R"(<objectgroup name="g"><object x="10" y="20" width="8" height="4"/></objectgroup>)", 10, 10));
    ASSERT_NE(info, nullptr);
    const ValueMap& object = info->getObjectGroups().at(0)->getObjects()[0].asValueMap();
    EXPECT_FLOAT_EQ(object.at("x").asFloat(), 5.0f);
    // The y value is flipped against the 160-pixel map height before halving: (160 - 20 - 4) / 2 =
    // 68.
    EXPECT_FLOAT_EQ(object.at("y").asFloat(), (160.0f - 20 - 4) / 2);
    EXPECT_FLOAT_EQ(object.at("width").asFloat(), 4.0f);
    EXPECT_FLOAT_EQ(object.at("height").asFloat(), 2.0f);
}

TEST_F(TMXMapInfoTest, TileRectangles)
{
    // Built by hand, without a file, to exercise getRectForGID's arithmetic on its own.
    TMXTilesetInfo tileset;
    tileset._firstGid = 10;
    tileset._tileSize = Size(16, 8);
    tileset._spacing = 2;
    tileset._margin = 1;
    // The width is 54: 54 - 2 x 1 margin leaves room for three 16-pixel tiles with two 2-pixel
    // gaps.
    tileset._imageSize = Size(1 + 16 + 2 + 16 + 2 + 16 + 1, 100); // three columns
    struct Case {
        uint32_t gid;
        Rect rect;
    };
    // Tile index is gid minus 10, laid out three per row with a step of 18 across and 10 down. gid
    // 12 is column 2: x = 1 + 2 x 18 = 37. gid 13 wraps to row 1: y = 1 + 10 = 11. gid 17 with
    // every flag has its flags stripped, giving index 7, row 2, column 1: (19, 21).
    const Case cases[] = {
        {10, Rect(1, 1, 16, 8)},
        {12, Rect(37, 1, 16, 8)},
        {13, Rect(1, 11, 16, 8)},
        {17 | kTMXFlippedAll, Rect(19, 21, 16, 8)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(tileset.getRectForGID(c.gid).equals(c.rect)) << c.gid;
    }
    // No whole column: nothing to point at.
    for (Size image : {Size(0, 0), Size(17, 100)}) {
        tileset._imageSize = image;
        EXPECT_TRUE(tileset.getRectForGID(10).equals(Rect())) << image.width;
    }
    // A zero tile size also gives an empty rect, even with a 64 x 64 image.
    tileset._tileSize = Size(0, 0);
    tileset._spacing = 0;
    tileset._imageSize = Size(64, 64);
    EXPECT_TRUE(tileset.getRectForGID(10).equals(Rect()));
}

// In XML data, cells past width x height are dropped, and a short list leaves the remaining cells
// zero: nine tiles fill a 2 x 2 layer with 1..4, and one tile gives {4, 0, 0, 0}.
TEST_F(TMXMapInfoTest, XmlCellsBeyondTheLayerAreIgnored)
{
    std::vector<uint32_t> many = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    TMXMapInfo* info = read("many.tmx", map(layer("l", 2, 2, tmxData(many, "xml"))
                                            + layer("short", 2, 2, tmxData({4}, "xml"))));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(cells(info->getLayers().at(0)), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(cells(info->getLayers().at(1)), (std::vector<uint32_t>{4, 0, 0, 0}));
}

TEST_F(TMXMapInfoTest, BrokenLayerDataLeavesEmptyCells)
{
    // Four gids packed as 16 bytes, which the cases below cut, double or mislabel.
    const std::string gids = gidBytes({1, 2, 3, 4});
    struct Case {
        const char* what;
        std::string data;
        std::vector<uint32_t> cells;
        const char* log;
    };
    // Nine bytes hold two whole 4-byte gids, so two cells are filled and logged as "2 of its 4
    // cells". Doubled data fills all four cells and needs no log check. Uncompressed bytes
    // labelled zlib, and a 12-byte prefix of gzip output, both fail to inflate and leave every
    // cell zero.
    const Case cases[] = {
        {"bad base64", "<data encoding=\"base64\">A</data>", {0, 0, 0, 0}, "no readable base64"},
        {"empty base64", "<data encoding=\"base64\"></data>", {0, 0, 0, 0}, "no readable base64"},
        {"short base64", "<data encoding=\"base64\">" + base64Of(gids.substr(0, 9)) + "</data>", {1, 2, 0, 0},
         "2 of its 4 cells"},
        {"long base64", "<data encoding=\"base64\">" + base64Of(gids + gids) + "</data>", {1, 2, 3, 4}, ""},
        {"not zlib", "<data encoding=\"base64\" compression=\"zlib\">" + base64Of(gids) + "</data>", {0, 0, 0, 0},
         "does not inflate"},
        {"truncated gzip",
         "<data encoding=\"base64\" compression=\"gzip\">" + base64Of(compressed(gids, true).substr(0, 12)) + "</data>",
         {0, 0, 0, 0}, "does not inflate"},
        {"no data", "", {0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        TMXMapInfo* info = read("broken.tmx", map(layer("l", 2, 2, c.data)));
        ASSERT_NE(info, nullptr) << c.what;
        EXPECT_EQ(cells(info->getLayers().at(0)), c.cells) << c.what;
        // An empty expected log text means the case does not check the log.
        if (*c.log) {
            EXPECT_TRUE(log.contains(c.log)) << c.what;
        }
    }
}

// A dropped layer must not leak its properties onto the layer before it, or its base64 and XML
// data onto the layer after it. Both neighbours keep exactly their own cells.
TEST_F(TMXMapInfoTest, OversizedAndNegativeLayersAreDropped)
{
    // Negative, NaN and negative-infinite sizes each drop the layer, even when the other side is
    // positive or zero.
    const char* sizes[][2] = {{"-1", "4"}, {"4", "-3"}, {"nan", "2"}, {"-inf", "0"}};
    for (const auto& size : sizes) {
        LogCapture log;
        const std::string bad = std::string("<layer name=\"bad\" width=\"") + size[0] + "\" height=\"" + size[1]
                                + "\"><properties><property name=\"p\" value=\"1\"/></properties>"
                                + tmxData({5, 5}, "base64") + "<data><tile gid=\"5\"/></data></layer>";
        TMXMapInfo* info = read("big.tmx", map(layer("before", 1, 1, tmxData({1}, "xml")) + bad
                                               + layer("after", 2, 1, tmxData({2, 3}, "zlib"))));
        ASSERT_NE(info, nullptr) << size[0];
        ASSERT_EQ(info->getLayers().size(), 2) << size[0];
        EXPECT_EQ(cells(info->getLayers().at(0)), std::vector<uint32_t>{1}) << size[0];
        EXPECT_TRUE(info->getLayers().at(0)->getProperties().empty()) << size[0];
        EXPECT_EQ(cells(info->getLayers().at(1)), (std::vector<uint32_t>{2, 3})) << size[0];
        EXPECT_TRUE(log.contains("layer 'bad'")) << size[0];
    }
    // Fractions of a cell are cut off; 2^22 cells in all (2 + 2048 x 2047 +
    // 1023 x 2) is still a map.
    TMXMapInfo* info = read("frac.tmx", map(layer("f", 0, 0, "", "") + "<layer name=\"g\" width=\"2.9\" height=\"1.5\"/>"
                                            + "<layer name=\"h\" width=\"2048\" height=\"2047\"/>"
                                            + "<layer name=\"i\" width=\"1023\" height=\"2\"/>"));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getLayers().size(), 4);
    EXPECT_EQ(info->getLayers().at(0)->getCellCount(), 0);
    EXPECT_TRUE(info->getLayers().at(1)->_layerSize.equals(Size(2, 1)));
    EXPECT_EQ(info->getLayers().at(2)->getCellCount(), 2048 * 2047);
}

// The whole file is refused, with a single log line containing "refused", whether the total is too
// large, one layer alone is too large, or one side is too long even though it holds no cells.
TEST_F(TMXMapInfoTest, MapsWhoseLayersHoldTooManyCellsTogetherAreRefused)
{
    // Each layer alone within the bound, or one beyond it: the whole map goes,
    // with one line.
    const struct {
        const char* what;
        std::string layers;
    } cases[] = {
        {"three layers of 1500 x 1500", "<layer name=\"a\" width=\"1500\" height=\"1500\"/>"
                                        "<layer name=\"b\" width=\"1500\" height=\"1500\"/>"
                                        "<layer name=\"c\" width=\"1500\" height=\"1500\"/>"},
        {"one cell past the bound", "<layer name=\"a\" width=\"2048\" height=\"2048\"/>"
                                    "<layer name=\"b\" width=\"1\" height=\"1\"/>"},
        {"one large layer", "<layer name=\"a\" width=\"5000\" height=\"5000\"/>"},
        {"a long side with no cells", "<layer name=\"a\" width=\"1e40\" height=\"0\"/>"},
        {"2^24 + 1 cells", "<layer name=\"a\" width=\"16777217\" height=\"1\"/>"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(read("many.tmx", map(layer("small", 1, 1, tmxData({1}, "xml")) + c.layers)), nullptr) << c.what;
        EXPECT_TRUE(log.contains("refused")) << c.what;
        EXPECT_EQ(log.count(), 1u) << c.what;
    }
}

// The maps here stay within the cell total, but are refused either for the bytes their layers
// would hold or for how many times visible layers would draw one point. Each refusal logs exactly
// one line; a map that is made logs nothing.
TEST_F(TMXMapInfoTest, MapsThatWouldHoldOrDrawTooMuchAreRefused)
{
    // Each map within the cells' bound: refused, with one line, for the
    // bytes its layers would hold or for how often its visible layers would
    // draw a point; or made.
    const std::string tiles = "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"32\" tileheight=\"16\">"
                              "<image source=\"t.png\"/></tileset>";
    // Tiles of 256 x 128 on 32 x 16 cells span 8 x 8 cells, so one full layer draws each point 64
    // times.
    const std::string large = "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"256\" tileheight=\"128\">"
                              "<image source=\"t.png\"/></tileset>";
    auto repeated = [](int count, const std::string& text) {
        std::string all;
        for (int i = 0; i < count; ++i) {
            all += text;
        }
        return all;
    };
    // A layer filled with gid 1 in every cell, zlib-compressed.
    auto full = [](int width, int height) {
        return layer("l", width, height,
                     tmxData(std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), 1),
                             "zlib"));
    };
    // A layer of width x height cells with the tile in every tenth column of
    // every tenth row.
    auto spaced = [](int width, int height) {
        std::vector<uint32_t> gids(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        for (int y = 0; y < height; y += 10) {
            for (int x = 0; x < width; x += 10) {
                // Cells are stored row by row, so (x, y) sits at x + y x width.
                gids[static_cast<size_t>(x + y * width)] = 1;
            }
        }
        return layer("spaced", width, height, tmxData(gids, "zlib"));
    };
    // A 1 x 1 layer whose data is whatever compressed bytes are passed, letting a case control how
    // far the data inflates.
    auto zlibLayer = [](const std::string& packed) {
        return layer("packed", 1, 1,
                     "<data encoding=\"base64\" compression=\"zlib\">" + base64Of(packed) + "</data>");
    };
    const struct {
        const char* what;
        std::string map;
        const char* refusal; // null: the map is made
    } cases[] = {
        {"one 2048 x 2048 layer of tiles", map(tiles + full(2048, 2048)), "would hold more than 128 MB"},
        {"4,096 overlapping layers of 32 x 32 tiles", map(tiles + repeated(4096, full(32, 32))),
         "would hold more than 128 MB"},
        {"100,000 empty layers", map(tiles + repeated(100000, "<layer name=\"e\" width=\"1\" height=\"1\"/>")),
         "would hold more than 128 MB"},
        {"65 overlapping layers", map(tiles + repeated(65, full(3, 2))), "draw a point of the view 65 times"},
        {"two layers of tiles 8 cells wide and high", map(large + repeated(2, full(10, 10))),
         "draw a point of the view 128 times"},
        {"33 layers of an isometric map", map(tiles + repeated(33, full(3, 2)), 3, 2, "isometric"),
         "draw a point of the view 66 times"},
        {"33 layers of a staggered map", map(tiles + repeated(33, full(3, 2)), 3, 2, "staggered"),
         "draw a point of the view 66 times"},
        {"a staggered layer of tiles 8 cells wide and high", map(large + full(20, 20), 20, 20, "staggered"),
         "draw a point of the view 128 times"},
        {"cells of no size", "<map orientation=\"orthogonal\" width=\"10\" height=\"10\" tilewidth=\"0\" "
                             "tileheight=\"16\">" + tiles + full(10, 10) + "</map>",
         "draw a point of the view 100 times"},
        {"four full layers of tiles 4 cells wide and high over a ground", decoratedMap(100),
         "draw a point of the view 65 times"},
        {"a one-cell layer whose data inflates to 500 MB", map(tiles + zlibLayer(compressedZeros(500))),
         "the data of layer 'packed' inflates past its 1 cells (4 bytes)"},
        {"a one-cell layer whose data is one byte longer",
         map(tiles + zlibLayer(compressed(gidBytes({1}) + '\0', false))),
         "the data of layer 'packed' inflates past its 1 cells (4 bytes)"},
        {"four sparse layers of tiles 4 cells wide and high over a ground", decoratedMap(2), nullptr},
        {"a one-cell layer whose data fills it", map(tiles + zlibLayer(compressed(gidBytes({1}), false))), nullptr},
        {"a 700 x 700 layer of tiles", map(tiles + full(700, 700)), nullptr},
        {"64 overlapping layers", map(tiles + repeated(64, full(3, 2))), nullptr},
        {"32 layers of a hexagonal map", map(tiles + repeated(32, full(3, 2)), 3, 2, "hexagonal"), nullptr},
        // A tile in the cells whose tiles can reach one point: each counts once.
        {"sparse staggered layers of tiles 8 cells wide and high",
         map(large + repeated(30, spaced(100, 100)), 100, 100, "staggered"), nullptr},
        {"sparse hexagonal layers of tiles 8 cells wide and high",
         map(large + repeated(30, spaced(100, 100)), 100, 100, "hexagonal"), nullptr},
        {"an invisible 2048 x 2048 layer of tiles",
         map(tiles + layer("hidden", 2048, 2048, tmxData(std::vector<uint32_t>(size_t{1} << 22, 1), "zlib"),
                           " visible=\"0\"")),
         nullptr},
        {"1,000 empty layers", map(tiles + repeated(1000, "<layer name=\"e\" width=\"1\" height=\"1\"/>")),
         nullptr},
    };
    for (const auto& c : cases) {
        LogCapture log;
        TMXMapInfo* info = read("bounded.tmx", c.map);
        if (c.refusal) {
            EXPECT_EQ(info, nullptr) << c.what;
            EXPECT_TRUE(log.contains(c.refusal)) << c.what;
            EXPECT_EQ(log.count(), 1u) << c.what;
        } else {
            EXPECT_NE(info, nullptr) << c.what;
            EXPECT_EQ(log.count(), 0u) << c.what;
        }
        // Frees each map before the next case builds another large one.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// Repeats 1,000 times a layer with empty base64, a csv layer and a layer of negative width. The
// first two kinds are kept (2,000 layers) and the third is dropped. Each kind logs a single line
// that counts the other 999 instead of one line per layer.
TEST_F(TMXMapInfoTest, WhatLayersNoteIsOneLinePerKind)
{
    std::string layers;
    for (int i = 0; i < 1000; ++i) {
        layers += layer("empty", 2, 2, "<data encoding=\"base64\"></data>") +
                  layer("csv", 2, 2, "<data encoding=\"csv\">1,2,3,4</data>") +
                  "<layer name=\"bad\" width=\"-1\" height=\"2\"/>";
    }
    LogCapture log;
    TMXMapInfo* info = read("notes.tmx", map(layers));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getLayers().size(), 2000);
    EXPECT_EQ(log.count(), 3u);
    EXPECT_TRUE(log.contains("layer 'empty' has no readable base64 data; its cells stay empty (and so 999 more layers)"));
    EXPECT_TRUE(log.contains("layer 'csv' is encoded as 'csv', which is not read; its cells stay empty (and so 999 more "
                             "layers)"));
    EXPECT_TRUE(log.contains("layer 'bad' of -1 x 2 cells dropped (and so 999 more layers)"));
}

// Elements that arrive before, or outside, the record they would belong to are ignored: tile
// properties, an image, data, an object's properties, and shapes with no object. The tileset that
// follows them has no image of its own, so it stays empty.
TEST_F(TMXMapInfoTest, ElementsWithoutTheirRecordsAreIgnored)
{
    // Everything here arrives before (or outside) the record it would belong to.
    const std::string body = R"(
<tile id="1"><properties><property name="lost" value="1"/></properties></tile>
<image source="nowhere.png"/>
<data encoding="base64">AQAAAA==</data>
<object name="stray"><properties><property name="lost" value="1"/></properties></object>
<polygon points="1,1"/><polyline points="1,1"/>
<objectgroup name="empty"><polygon points="1,1"/></objectgroup>
<tileset firstgid="1" name="t" tilewidth="8" tileheight="8"/>
<layer name="l" width="1" height="1"><data><tile gid="3"/></data></layer>)";
    TMXMapInfo* info = read("strays.tmx", map(body, 1, 1));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->getProperties().empty());
    EXPECT_TRUE(info->getTileProperties().empty());
    ASSERT_EQ(info->getTilesets().size(), 1);
    EXPECT_EQ(info->getTilesets().at(0)->_sourceImage, "") << "an image before any tileset belongs to none";
    ASSERT_EQ(info->getObjectGroups().size(), 1);
    EXPECT_TRUE(info->getObjectGroups().at(0)->getObjects().empty());
    // The later layer still reads its own XML data, unaffected by the stray base64 data element
    // earlier in the file.
    EXPECT_EQ(cells(info->getLayers().at(0)), std::vector<uint32_t>{3});
}

// Tile ids here map onto the last tileset's firstgid of 10: 2 gives 12, 4 gives 14, and 5,
// although inside an object group, gives 15. The tiles inside the layer's data stay the cells 11
// and 1.
TEST_F(TMXMapInfoTest, ImagesAndTilesOutsideATilesetGoToTheMostRecentOne)
{
    // After the tilesets have ended: an image layer's picture becomes the
    // last tileset's image, and tiles outside a layer give their properties
    // to the last tileset's tiles, also inside an object group or after a
    // layer; tiles inside a layer stay cells.
    const std::string body = R"(
<tileset firstgid="1" name="first" tilewidth="8" tileheight="8"><image source="first.png"/></tileset>
<tileset firstgid="10" name="last" tilewidth="8" tileheight="8"><image source="last.png"/></tileset>
<imagelayer name="sky"><image source="art/sky.png"/></imagelayer>
<tile id="2"><properties><property name="kind" value="rock"/></properties></tile>
<layer name="l" width="2" height="1"><data><tile gid="11"/><tile gid="1"/></data></layer>
<tile id="4"/>
<objectgroup name="g"><tile id="5"><properties><property name="deep" value="yes"/></properties></tile></objectgroup>)";
    TMXMapInfo* info = read("maps/late.tmx", map(body, 2, 1));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getTilesets().size(), 2);
    EXPECT_EQ(info->getTilesets().at(0)->_sourceImage, dir.file("maps/first.png"));
    // The image layer's picture replaces the last tileset's image and resolves against "maps/",
    // giving maps/art/sky.png.
    EXPECT_EQ(info->getTilesets().at(1)->_sourceImage, dir.file("maps/art/sky.png"));

    const ValueMapIntKey& tiles = info->getTileProperties();
    EXPECT_EQ(tiles.size(), 3u);
    ASSERT_EQ(tiles.count(12), 1u);
    EXPECT_EQ(tiles.at(12).asValueMap().at("kind").asString(), "rock");
    ASSERT_EQ(tiles.count(14), 1u);
    EXPECT_TRUE(tiles.at(14).asValueMap().empty());
    ASSERT_EQ(tiles.count(15), 1u);
    EXPECT_EQ(tiles.at(15).asValueMap().at("deep").asString(), "yes");
    EXPECT_EQ(cells(info->getLayers().at(0)), (std::vector<uint32_t>{11, 1}));
    EXPECT_TRUE(info->getObjectGroups().at(0)->getProperties().empty()) << "the tile's property is the tile's";
}

// A missing file, an empty path, an empty file and a file of binary bytes that are not XML all
// give null. The missing file's name appears in the log.
TEST_F(TMXMapInfoTest, UnreadableFilesGiveNoRecord)
{
    LogCapture log;
    EXPECT_EQ(TMXMapInfo::create(dir.file("absent.tmx")), nullptr);
    EXPECT_EQ(TMXMapInfo::create(""), nullptr);
    EXPECT_EQ(read("empty.tmx", ""), nullptr);
    EXPECT_EQ(read("garbage.tmx", std::string("\x89PNG\r\n\x1a\n\0\0", 10)), nullptr);
    EXPECT_TRUE(log.contains("absent.tmx"));
}

// Reads prefixes of a map with properties, inline and external tilesets, zlib and XML layers, and
// an object group. Each prefix either gives null or gives layers whose cell arrays exist.
TEST_F(TMXMapInfoTest, TruncatedFilesFailOrReadCleanly)
{
    // Every prefix of a map with all kinds of content: either no record, or
    // one whose layers hold exactly their cells.
    dir.write("ext.tsx", R"(<tileset name="e" tilewidth="8" tileheight="8"><image source="e.png"/></tileset>)");
    const std::string whole = map(R"(<properties><property name="p" value="1"/></properties>
<tileset firstgid="1" name="t" tilewidth="8" tileheight="8"><image source="t.png"/><tile id="0"><properties><property name="q" value="2"/></properties></tile></tileset>
<tileset firstgid="30" source="ext.tsx"/>)"
                                  + layer("a", 3, 2, tmxData(kCells, "zlib")) + layer("b", 3, 2, tmxData(kCells, "xml"))
                                  + R"(<objectgroup name="o"><object x="1" y="2"><polygon points="0,0 1,1"/></object></objectgroup>)");
    // Steps of 7 bytes, starting at length 0 (an empty file). The complete text is read separately
    // afterwards, because the loop stops short of whole.size().
    for (size_t length = 0; length < whole.size(); length += 7) {
        TMXMapInfo* info = read("cut.tmx", whole.substr(0, length));
        if (info) {
            for (const TMXLayerInfo* l : info->getLayers()) {
                EXPECT_NE(l->_tiles, nullptr);
            }
        }
        // Frees each prefix's record before the next read reuses cut.tmx.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    TMXMapInfo* info = read("whole.tmx", whole);
    ASSERT_NE(info, nullptr);
    // ext.tsx has no firstgid of its own; the map's element supplies 30.
    EXPECT_EQ(info->getTilesets().size(), 2);
    EXPECT_EQ(info->getLayers().size(), 2);
}

} // namespace
} // namespace e2d::test
