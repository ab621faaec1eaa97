/*
 * Exposes fast TMX tile maps to Lua in the lib2d module. Most rows go through withMap, which
 * checks argument 1 as the map and runs the row's body only when that check succeeds, so each body
 * can work on a reference. geTiledMap_parseXML does not use the engine's map at all. It reads the
 * TMX file with tinyxml2 and builds its result from the tileset images and from the groups listed
 * in kPreloadGroups, filling each group through pushGroupNames. register_tiled_map_bindings adds
 * kTiledMapRows to lib2d.
 */
#include "game/TiledMap/TiledMapBindings.h"

#include "engine/platform/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/tilemap/FastTMXTiledMap.h"
#include "engine/tilemap/TMXMapInfo.h"
#include "game/LuaBase/BindingArguments.h"
#include "game/LuaBase/LuaValue.h"

#include <tinyxml2.h>

#include <cstring>

using e2d::experimental::TMXLayer;
using e2d::experimental::TMXTiledMap;
using namespace binding_args;

namespace {

constexpr const char* kSourcePath = "Classes/LuaBase";

// The object groups a level's preloading reads, the result key of each, and
// the object type the group is filtered by (null: none).
struct PreloadGroup {
    const char* group;
    const char* key;
    const char* typeFilter;
};
// Each entry becomes one key of the table that geTiledMap_parseXML returns, so adding an entry
// adds a key. "Effect" keeps only objects whose type equals "Skeketon" or that have no type.
constexpr PreloadGroup kPreloadGroups[] = {
    {"Npc", "npcs", nullptr},
    {"Effect", "effects", "Skeketon"},
    {"Loot", "loots", nullptr},
};

// If checkRef rejects argument 1, the row returns 0 results. Otherwise the row returns use's
// result, which is the count of values it pushed.
template <class Use>
int withMap(lua_State* L, Use use)
{
    TMXTiledMap* map = checkRef<TMXTiledMap>(L, 1, "map", kSourcePath, __LINE__);
    return map ? use(*map) : 0;
}

int pushSize(lua_State* L, float width, float height)
{
    lua_pushnumber(L, width);
    lua_pushnumber(L, height);
    return 2;
}

int geTiledMap_getClassID(lua_State* L)
{
    return pushTypeName<TMXTiledMap>(L);
}

int geTiledMap_getClassName(lua_State* L)
{
    return pushTypeName<TMXTiledMap>(L);
}

int geTiledMap_create(lua_State* L)
{
    TMXTiledMap* map = TMXTiledMap::create(checkString(L, 1));
    if (map) {
        // Each layer is renamed after its TMX layer name so scripts can look it up by child name.
        // Children that are not TMXLayer keep their names.
        for (e2d::Node* child : map->getChildren()) {
            if (auto* layer = dynamic_cast<TMXLayer*>(child)) {
                layer->setName(layer->getLayerName());
            }
        }
    }
    pushObject(L, map);
    return 1;
}

int geTiledMap_getGroupList(lua_State* L)
{
    return withMap(L, [L](TMXTiledMap& map) {
        const e2d::Vector<e2d::TMXObjectGroup*>& groups = map.getObjectGroups();
        lua_createtable(L, static_cast<int>(groups.size()), 0);
        int index = 1;
        for (e2d::TMXObjectGroup* group : groups) {
            lua_createtable(L, 0, 2);
            lua_pushstring(L, group->getGroupName().c_str());
            lua_setfield(L, -2, "name");
            const e2d::ValueVector& objects = group->getObjects();
            lua_createtable(L, static_cast<int>(objects.size()), 0);
            int objectIndex = 1;
            for (const e2d::Value& object : objects) {
                pushValue(L, object);
                lua_rawseti(L, -2, objectIndex++);
            }
            // The stack here holds the outer list, the group table and the object list. setfield
            // pops the object list into the group, then rawseti pops the group into the outer list
            // at its 1-based place.
            lua_setfield(L, -2, "objectList");
            lua_rawseti(L, -2, index++);
        }
        return 1;
    });
}

int geTiledMap_getMapSize(lua_State* L)
{
    return withMap(L, [L](TMXTiledMap& map) {
        const e2d::Size& size = map.getMapSize();
        return pushSize(L, size.width, size.height);
    });
}

// Points: the map keeps its tile size in pixels.
int geTiledMap_getTileSize(lua_State* L)
{
    return withMap(L, [L](TMXTiledMap& map) {
        // Example: 64x64-pixel tiles at content scale 2 answer 32, 32.
        const float scale = e2d::Director::getInstance()->getContentScaleFactor();
        const e2d::Size& size = map.getTileSize();
        return pushSize(L, size.width / scale, size.height / scale);
    });
}

// result[key] = { name = 1, ... } for the objects of the first group of that
// name that have a name and pass the type filter.
void pushGroupNames(lua_State* L, const tinyxml2::XMLElement* root, const PreloadGroup& preload)
{
    lua_newtable(L);
    // Only the first objectgroup whose name matches is used. If none matches, group stays null,
    // the loop below does nothing and result[key] is an empty table.
    const tinyxml2::XMLElement* group = root->FirstChildElement("objectgroup");
    while (group) {
        const char* name = group->Attribute("name");
        if (name && std::strcmp(name, preload.group) == 0) {
            break;
        }
        group = group->NextSiblingElement("objectgroup");
    }
    for (const tinyxml2::XMLElement* object = group ? group->FirstChildElement("object") : nullptr; object;
         object = object->NextSiblingElement("object")) {
        const char* objectName = object->Attribute("name");
        const char* type = object->Attribute("type");
        // Objects without a name are skipped. When a filter is set, an object with no type still
        // passes. Names are keys, so duplicates give one entry. Example for "Effect": fire (type
        // Skeketon), smoke (no type) and rock (type Prop) give { fire = 1, smoke = 1 }.
        if (objectName && (!preload.typeFilter || !type || std::strcmp(type, preload.typeFilter) == 0)) {
            lua_pushinteger(L, 1);
            lua_setfield(L, -2, objectName);
        }
    }
    lua_setfield(L, -2, preload.key);
}

int geTiledMap_parseXML(lua_State* L)
{
    const std::string path = checkString(L, 1);
    const e2d::Data data = e2d::FileUtils::getInstance()->getDataFromFile(path, e2d::kMaxMapFileBytes);
    // An unreadable file answers nil, and so does XML that fails to parse or has no root element.
    if (data.isNull()) {
        lua_pushnil(L);
        return 1;
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* root = nullptr;
    if (document.Parse(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()))
        == tinyxml2::XML_SUCCESS) {
        root = document.RootElement();
    }
    if (!root) {
        lua_pushnil(L);
        return 1;
    }

    lua_newtable(L);
    // The result has the shape { images = { [source] = 1 }, npcs, effects, loots }. Only the first
    // image of each tileset is read, and a source shared by two tilesets appears once.
    lua_newtable(L);
    for (const tinyxml2::XMLElement* tileset = root->FirstChildElement("tileset"); tileset;
         tileset = tileset->NextSiblingElement("tileset")) {
        const tinyxml2::XMLElement* image = tileset->FirstChildElement("image");
        const char* source = image ? image->Attribute("source") : nullptr;
        if (source) {
            lua_pushinteger(L, 1);
            lua_setfield(L, -2, source);
        }
    }
    lua_setfield(L, -2, "images");
    for (const PreloadGroup& preload : kPreloadGroups) {
        pushGroupNames(L, root, preload);
    }
    return 1;
}

int geTMXLayer_getClassID(lua_State* L)
{
    return pushTypeName<TMXLayer>(L);
}

int geTMXLayer_getClassName(lua_State* L)
{
    return pushTypeName<TMXLayer>(L);
}

const luaL_Reg kTiledMapRows[] = {
    GE_LUA_ROW(geTiledMap_getClassID),
    GE_LUA_ROW(geTiledMap_getClassName),
    GE_LUA_ROW(geTiledMap_create),
    GE_LUA_ROW(geTiledMap_getGroupList),
    GE_LUA_ROW(geTiledMap_getMapSize),
    GE_LUA_ROW(geTiledMap_getTileSize),
    GE_LUA_ROW(geTiledMap_parseXML),
    GE_LUA_ROW(geTMXLayer_getClassID),
    GE_LUA_ROW(geTMXLayer_getClassName),
    {nullptr, nullptr},
};

} // namespace

void register_tiled_map_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kTiledMapRows);
}
