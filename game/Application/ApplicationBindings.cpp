#include "game/Application/ApplicationBindings.h"

#include "engine/core/Ref.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/BindingArguments.h"
#include "game/LuaBase/LuaBinding.h"
#include "game/Node/CSNodeCache.h"

#include <typeinfo>

namespace {

// Where the failed checks of this module say they come from.
constexpr const char* kSourcePath = "Classes/Application";
constexpr int kTypeIdCheckLine = 518;

// The application at argument 1; anything else is reported and the row does
// nothing.
geApplication* checkApplication(lua_State* L)
{
    return checkObject<geApplication>(L, 1, "self", kSourcePath, __LINE__);
}

// The name the run-time type information gives the object's dynamic type;
// null when the name is empty.
const char* typeNameOf(const e2d::Ref& object)
{
    const char* name = typeid(object).name();
    return name && name[0] ? name : nullptr;
}

int geApplication_getInstance(lua_State* L)
{
    pushObject(L, geApplication::getInstance());
    return 1;
}

int geApplication_reload(lua_State* L)
{
    geApplication* app = checkApplication(L);
    const char* type = luaL_checkstring(L, 2);
    if (app) {
        app->reload(type);
    }
    return 0;
}

int geApplication_getReloadType(lua_State* L)
{
    geApplication* app = checkApplication(L);
    if (!app) {
        return 0;
    }
    const std::string& type = app->getReloadType();
    lua_pushlstring(L, type.data(), type.size());
    return 1;
}

int geApplication_exit(lua_State* L)
{
    if (geApplication* app = checkApplication(L)) {
        app->exit();
    }
    return 0;
}

int pushTypeNameOrNil(lua_State* L, const e2d::Ref* object)
{
    const char* name = object ? typeNameOf(*object) : nullptr;
    if (name) {
        lua_pushstring(L, name);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// Any engine object; anything else (null included) is reported and yields nil.
int getObjectTypeID(lua_State* L)
{
    return pushTypeNameOrNil(L, checkObject<e2d::Ref>(L, 1, "self", kSourcePath, kTypeIdCheckLine));
}

// The same, with null yielding nil without a report.
int getObjectTypeName(lua_State* L)
{
    if (!luaSelf<e2d::Ref>(L)) {
        lua_pushnil(L);
        return 1;
    }
    return pushTypeNameOrNil(L, checkObject<e2d::Ref>(L, 1, "self", kSourcePath, __LINE__));
}

int initLuaID(lua_State* L)
{
    if (auto* object = checkObject<e2d::Ref>(L, 1, "self", kSourcePath, __LINE__)) {
        object->_scriptId = luaIdForAddress(reinterpret_cast<uintptr_t>(object));
    }
    return 0;
}

// Nothing on this platform records a mouse position or modifier keys for the scripts.
int getMouseXY(lua_State* L)
{
    lua_pushnumber(L, 0);
    lua_pushnumber(L, 0);
    return 2;
}

int isControlDown(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

// --- the editor-file node cache ------------------------------------------------------

int clearCSNodeCache(lua_State* L)
{
    CSNodeCache::getInstance().clear();
    return 0;
}

int getCSNodeCacheSize(lua_State* L)
{
    lua_pushnumber(L, static_cast<lua_Number>(CSNodeCache::getInstance().getCacheSize()));
    return 1;
}

// The names as the keys of a Lua set (each with the value 1).
void pushSet(lua_State* L, const std::set<std::string>& names)
{
    lua_createtable(L, 0, static_cast<int>(names.size()));
    for (const std::string& name : names) {
        lua_pushlstring(L, name.data(), name.size());
        lua_pushinteger(L, 1);
        lua_rawset(L, -3);
    }
}

// { images = {...}, plists = {...} }; both empty when the file cannot be had.
int getCSNodeFileResource(lua_State* L)
{
    const std::string path = binding_args::checkString(L, 1);
    CSNodeCache::ResourceSets sets;
    CSNodeCache::getInstance().collectResources(path, sets);
    lua_createtable(L, 0, 2);
    pushSet(L, sets.images);
    lua_setfield(L, -2, "images");
    pushSet(L, sets.plists);
    lua_setfield(L, -2, "plists");
    return 1;
}

const luaL_Reg kApplicationRows[] = {
    GE_LUA_ROW(geApplication_getInstance),
    GE_LUA_ROW(geApplication_reload),
    GE_LUA_ROW(geApplication_getReloadType),
    GE_LUA_ROW(geApplication_exit),
    GE_LUA_ROW(getObjectTypeID),
    GE_LUA_ROW(getObjectTypeName),
    GE_LUA_ROW(initLuaID),
    GE_LUA_ROW(getMouseXY),
    GE_LUA_ROW(isControlDown),
    GE_LUA_ROW(clearCSNodeCache),
    GE_LUA_ROW(getCSNodeCacheSize),
    GE_LUA_ROW(getCSNodeFileResource),
    {nullptr, nullptr},
};

} // namespace

void register_application_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kApplicationRows);
}

uint32_t luaIdForAddress(uintptr_t address)
{
    uint32_t id = static_cast<uint32_t>(address);
    return id != 0 ? id : 1;
}
