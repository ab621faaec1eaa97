// The geTiledMap and geTMXLayer modules and the value pushers through the
// real host on the headless surface: a map created from a TMX file, drawn,
// its layers found by name, its sizes, its object groups as tables, the light
// TMX inspection, every value type pushed, and the reports for wrong
// arguments.
#include "tests/game/ScreenHostFixture.h"
#include "tests/support/TmxData.h"

#include "engine/core/Value.h"
#include "game/LuaBase/LuaValue.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

// These match the three 16-pixel columns of tiles.png, so tile 1 draws red, tile 2 green and tile
// 3 blue.
const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

// 4 x 4 cells of 16 pixels: ground all red (tile 1), "top" green (tile 2) on
// the top row, a hidden layer, and object groups.
const char* const kLevelHead = R"(<?xml version="1.0"?>
<map version="1.0" orientation="orthogonal" width="4" height="4" tilewidth="16" tileheight="16">
<tileset firstgid="1" name="tiles" tilewidth="16" tileheight="16"><image source="tiles.png"/></tileset>
)";
// These groups are appended after the three layers; "Npc" holds a rectangle with a property, a
// polygon and a polyline, and "Empty" holds no objects.
const char* const kLevelGroups = R"(
<objectgroup name="Npc">
  <object id="3" name="guard" type="Skeleton" x="16" y="32" width="16" height="16">
    <properties><property name="hp" value="3"/></properties>
  </object>
  <object id="4" name="wall" x="0" y="0"><polygon points="0,0 32,0 32,32"/></object>
  <object id="5" name="path" x="0" y="0"><polyline points="0,0 16,8"/></object>
</objectgroup>
<objectgroup name="Empty"/>
</map>
)";

class TiledMapBindingsTest : public ScreenHostTest {
protected:
    void SetUp() override
    {
        ScreenHostTest::SetUp();
        // The image is 48 x 16, so it holds three 16 x 16 tiles side by side.
        writeImage("bundle/tiles.png", 48, 16, [](int x, int) { return x < 16 ? kRed : x < 32 ? kGreen : kBlue; });
        std::string level = kLevelHead;
        // Each layer's cells go through a different tmxData encoding (zlib, base64, plain xml), so
        // one map covers all three.
        level += "<layer name=\"ground\" width=\"4\" height=\"4\">" + tmxData(std::vector<uint32_t>(16, 1), "zlib")
                 + "</layer>";
        level += "<layer name=\"top\" width=\"4\" height=\"4\">"
                 + tmxData({2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "base64") + "</layer>";
        // The hidden layer is filled with tile 3 and marked `visible="0"`, so any blue in the
        // frame would mean it was drawn.
        level += "<layer name=\"hidden\" width=\"4\" height=\"4\" visible=\"0\">"
                 + tmxData(std::vector<uint32_t>(16, 3), "xml") + "</layer>";
        level += kLevelGroups;
        ASSERT_TRUE(dir.write("bundle/level.tmx", level));
        // Only the stage script runs here; every test loads its own map or file.
        launch(kStageScript);
    }
};

TEST_F(TiledMapBindingsTest, MapsAreCreatedDrawnAndTheirLayersFoundByName)
{
    ASSERT_EQ(run("m = P.geTiledMap_create('level.tmx'); P.geNode_addChild(stage, m)"), "");
    EXPECT_EQ(eval("P.getObjectTypeID(m) .. ' ' .. P.geTiledMap_getClassID() .. ' ' .. P.geTiledMap_getClassName()"),
              "N3e2d12experimental11TMXTiledMapE N3e2d12experimental11TMXTiledMapE N3e2d12experimental11TMXTiledMapE");
    EXPECT_EQ(eval("P.geTMXLayer_getClassID() .. ' ' .. P.geTMXLayer_getClassName()"),
              "N3e2d12experimental8TMXLayerE N3e2d12experimental8TMXLayerE");
    // Layers are found as named children of the map; the invisible "hidden" layer is expected not
    // to be found.
    EXPECT_EQ(eval("P.getObjectTypeID(P.geNode_getChildByName(m, 'top')) == P.geTMXLayer_getClassID()"), "true");
    EXPECT_EQ(eval("P.geNode_getChildByName(m, 'ground') ~= nil"), "true");
    EXPECT_EQ(eval("P.geNode_getChildByName(m, 'hidden')"), "nil");
    EXPECT_EQ(eval("table.concat({P.geTiledMap_getMapSize(m)}, ' ')"), "4 4");
    EXPECT_EQ(eval("table.concat({P.geTiledMap_getTileSize(m)}, ' ')"), "16 16");
    tick();
    // The map is 4 rows of 16 pixels, 64 high from the bottom, so y 56 falls in the top row (48 to
    // 63), which is green; x 40, y 8 is in a lower row, which is red ground.
    EXPECT_TRUE(pixelIs(8, 56, kGreen));
    EXPECT_TRUE(pixelIs(40, 8, kRed));

    // Tile sizes are in points.
    director->setContentScaleFactor(2.0f);
    // At a content scale of 2, the 16-pixel tiles measure 16 / 2 = 8 points.
    EXPECT_EQ(eval("table.concat({P.geTiledMap_getTileSize(m)}, ' ')"), "8 8");
    // The scale goes back to 1 so the rest of the test is not affected.
    director->setContentScaleFactor(1.0f);

    // A missing file and malformed XML both yield nil quietly: nothing is reported and nothing
    // raises.
    EXPECT_EQ(eval("P.geTiledMap_create('absent.tmx')"), "nil");
    ASSERT_TRUE(dir.write("bundle/broken.tmx", "<map><layer></map>"));
    EXPECT_EQ(eval("P.geTiledMap_create('broken.tmx')"), "nil");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(TiledMapBindingsTest, ObjectGroupsArriveAsTables)
{
    ASSERT_EQ(run("m = P.geTiledMap_create('level.tmx'); g = P.geTiledMap_getGroupList(m)"), "");
    EXPECT_EQ(eval("#g .. ' ' .. g[1].name .. ' ' .. g[2].name .. ' ' .. #g[1].objectList .. ' ' .. #g[2].objectList"),
              "2 Npc Empty 3 0");
    // 4 rows of 16 pixels: y = 64 - 32 - 16.
    ASSERT_EQ(run("o = g[1].objectList[1]"), "");
    EXPECT_EQ(eval("string.format('%s %s %d %g %g %g %g %s %s', o.name, o.type, o.id, o.x, o.y, o.width, o.height, "
                   "o.hp, type(o.gid))"),
              "guard Skeleton 3 16 16 16 16 3 nil");
    // The polygon's point (32,32) is expected to come out as (32,-32), with y negated relative to
    // the object.
    EXPECT_EQ(eval("table.concat(g[1].objectList[2].points, ',')"), "0,0,32,0,32,-32");
    // Polyline points arrive as a table of {x, y} pairs, with 16,8 unchanged.
    EXPECT_EQ(eval("g[1].objectList[3].polylinePoints[2].x .. ',' .. g[1].objectList[3].polylinePoints[2].y"), "16,8");
    EXPECT_EQ(eval("type(g[1].objectList[3].polylinePoints)"), "table");
}

TEST_F(TiledMapBindingsTest, ParseXmlListsWhatALevelPreloads)
{
    // The expected results show which entries count: only the first image of tileset "a" is
    // listed; "b" has no source and adds nothing; only the first "Npc" group is read, so "late" is
    // absent; objects without a name or with type "Skeleton" are skipped, while "Skeketon" is not
    // an exact match and so still counts.
    ASSERT_TRUE(dir.write("bundle/preload.tmx", R"(<?xml version="1.0"?>
<map width="1" height="1" tilewidth="8" tileheight="8">
  <tileset firstgid="1" name="a"><image source="images/a.png"/><image source="second.png"/></tileset>
  <tileset firstgid="5" name="b"><image width="8"/></tileset>
  <tileset firstgid="9" name="c"><image source="c.png"/></tileset>
  <objectgroup name="Npc"><object name="bob"/><object type="Skeleton"/><object name="amy" type="x"/></objectgroup>
  <objectgroup name="Npc"><object name="late"/></objectgroup>
  <objectgroup name="Effect">
    <object name="fire"/><object name="spell" type="Skeketon"/><object name="bones" type="Skeleton"/>
  </objectgroup>
</map>)"));
    ASSERT_EQ(run("r = P.geTiledMap_parseXML('preload.tmx')"), "");
    // The helper gathers name=value pairs, sorts them and joins them, so the order in which
    // pairs() visits them does not matter.
    auto keys = [this](const std::string& table) {
        return eval("(function(t) local k = {} for name, v in pairs(t) do k[#k + 1] = name .. '=' .. v end "
                    "table.sort(k) return table.concat(k, ' ') end)(" + table + ")");
    };
    EXPECT_EQ(keys("r.images"), "c.png=1 images/a.png=1");
    EXPECT_EQ(keys("r.npcs"), "amy=1 bob=1");
    EXPECT_EQ(keys("r.effects"), "fire=1 spell=1");
    EXPECT_EQ(keys("r.loots"), "");

    ASSERT_TRUE(dir.write("bundle/empty.tmx", ""));
    ASSERT_TRUE(dir.write("bundle/malformed.tmx", "<map><objectgroup></map>"));
    // Each of a missing, an empty and an unclosed file must yield nil.
    for (const char* file : {"absent.tmx", "empty.tmx", "malformed.tmx"}) {
        EXPECT_EQ(eval(std::string("P.geTiledMap_parseXML('") + file + "')"), "nil") << file;
    }
}

TEST_F(TiledMapBindingsTest, EveryValueTypeIsPushed)
{
    ValueMap inner;
    inner["k"] = Value("v");
    ValueMap outer;
    // The list holds two copies of the same inner map, so the test checks that a nested map inside
    // a vector becomes a table within a table.
    outer["list"] = Value(ValueVector{Value(inner), Value(inner)});
    outer["empty"] = Value(ValueVector{});
    Value intKeys;
    // The int-key map uses a positive key and a negative key, so the test can check that keys stay
    // numbers rather than becoming strings.
    intKeys.asIntKeyMap()[7] = Value(true);
    intKeys.asIntKeyMap()[-2] = Value(2.5);
    // Bytes arise only by assignment in the engine: a BYTE value of 0.
    Value byte;
    // Resetting the type to BYTE leaves the value at 0.
    byte.reset(Value::Type::BYTE);
    const std::pair<const char*, Value> values[] = {
        {"none", Value()},
        {"byte", byte},
        {"integer", Value(-12)},
        {"float", Value(0.5f)},
        {"double", Value(1e300)},
        {"boolean", Value(false)},
        {"string", Value(std::string("a\0b", 3))},
        {"map", Value(outer)},
        {"intKeys", intKeys},
    };
    lua_State* L = state();
    for (const auto& [name, value] : values) {
        // Each push must grow the Lua stack by exactly one slot; the value is then stored under
        // its name as a global.
        const int top = lua_gettop(L);
        pushValue(L, value);
        EXPECT_EQ(lua_gettop(L), top + 1) << name;
        lua_setglobal(L, name);
    }
    EXPECT_EQ(eval("none"), "nil");
    EXPECT_EQ(eval("type(byte) .. ' ' .. byte"), "number 0");
    EXPECT_EQ(eval("integer"), "-12");
    EXPECT_EQ(eval("float"), "0.5");
    EXPECT_EQ(eval("double"), "1e+300");
    EXPECT_EQ(eval("boolean"), "false");
    // The string keeps its embedded NUL: the length 3 and the second byte 0 together read "30".
    EXPECT_EQ(eval("#string .. string.byte(string, 2)"), "30");
    EXPECT_EQ(eval("#map.list .. map.list[2].k .. type(map.empty) .. #map.empty"), "2vtable0");
    // Key 7 stays a number, so looking it up with the string '7' gives nil.
    EXPECT_EQ(eval("tostring(intKeys[7]) .. ' ' .. intKeys[-2] .. ' ' .. tostring(intKeys['7'])"), "true 2.5 nil");
}

TEST_F(TiledMapBindingsTest, TheSampleBackdropShowsItsWallAndLights)
{
    ASSERT_TRUE(copySamples({"Scripts/TileBackdrop.lua", "Maps/backdrop.tmx", "Maps/backdrop.png",
                             "Images/star.png"}));
    // 16 x 20 cells of 16 pixels fill 64 x 64 points at a quarter of their size.
    ASSERT_EQ(run("b = require('TileBackdrop').new{ x = 0, y = 0, width = 64, height = 64 }; "
                  "P.geNode_addChild(stage, b.node)"),
              "");
    // 16 cells of 16 pixels are 256 pixels wide, and 64 / 256 = 0.25.
    EXPECT_EQ(eval("P.geNode_getScale(b.map)"), "0.25");
    EXPECT_EQ(eval("#b.lights"), "6");
    tick();
    // Pixel (32, 1) lies in the bottom row; it must be opaque and brighter than a sum of 60 across
    // red, green and blue.
    const Rgba ground = lastFrame().at(32, 1);
    EXPECT_EQ(ground.a, 255);
    EXPECT_GT(ground.r + ground.g + ground.b, 60) << "the stone course at the bottom";
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(TiledMapBindingsTest, WrongArgumentsAreReported)
{
    ASSERT_EQ(run("n = P.geNode_create()"), "");
    // A missing or non-string argument raises "bad argument", while a plain node or a null pointer
    // passed where a map belongs is reported under "map".
    expectWrongCalls({
        {"P.geTiledMap_create()", "error:bad argument #1"},
        {"P.geTiledMap_create({})", "error:bad argument #1"},
        {"P.geTiledMap_getGroupList(n)", "report:map"},
        {"P.geTiledMap_getGroupList(pointer(nil))", "report:map"},
        {"P.geTiledMap_getMapSize('m')", "error:bad argument #1"},
        {"P.geTiledMap_getMapSize(n)", "report:map"},
        {"P.geTiledMap_getTileSize(pointer(nil))", "report:map"},
        {"P.geTiledMap_parseXML()", "error:bad argument #1"},
    });
    // A reported call returns no values at all, not even nil.
    EXPECT_EQ(eval("select('#', P.geTiledMap_getMapSize(n))"), "0");
}

} // namespace
} // namespace e2d::test
