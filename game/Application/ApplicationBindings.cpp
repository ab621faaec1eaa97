#include "game/Application/ApplicationBindings.h"

#include "engine/core/Ref.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/LuaBinding.h"

#include <typeinfo>

namespace {

// Where the failed checks of this module say they come from.
constexpr const char* kSourcePath = "Classes/Application";
constexpr int kTypeIdCheckLine = 518;

// The application at argument 1; any other pointer is an argument error
// rather than a wild write.
geApplication* checkApplication(lua_State* L)
{
    auto* app = luaSelf<geApplication>(L);
    if (app != geApplication::getInstance()) {
        luaL_argerror(L, 1, "the application object expected");
    }
    return app;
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
    app->reload(luaL_checkstring(L, 2));
    return 0;
}

int geApplication_getReloadType(lua_State* L)
{
    const std::string& type = checkApplication(L)->getReloadType();
    lua_pushlstring(L, type.data(), type.size());
    return 1;
}

int geApplication_exit(lua_State* L)
{
    checkApplication(L)->exit();
    return 0;
}

int getObjectTypeID(lua_State* L)
{
    auto* object = luaSelf<e2d::Ref>(L);
    if (!object) {
        reportCppError(L, "self", kSourcePath, kTypeIdCheckLine);
        lua_pushnil(L);
        return 1;
    }
    const char* name = typeNameOf(*object);
    if (name) {
        lua_pushstring(L, name);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int getObjectTypeName(lua_State* L)
{
    auto* object = luaSelf<e2d::Ref>(L);
    const char* name = object ? typeNameOf(*object) : nullptr;
    if (name) {
        lua_pushstring(L, name);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int initLuaID(lua_State* L)
{
    auto* object = luaSelf<e2d::Ref>(L);
    if (!object) {
        reportCppError(L, "self", kSourcePath, __LINE__);
        return 0;
    }
    object->_scriptId = luaIdForAddress(reinterpret_cast<uintptr_t>(object));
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

// The rows clearCSNodeCache, getCSNodeCacheSize and getCSNodeFileResource
// follow isControlDown once the editor-file node cache is part of the build.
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
