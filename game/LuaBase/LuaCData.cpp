#include "game/LuaBase/LuaCData.h"

#include "game/Application/GameLog.h"
#include "game/LuaBase/LuaBinding.h"

#include <cstring>

namespace {

// Registry key of the probe: a Lua function answering the size of a cdata
// value, or -1.
const char kSizeProbeKey[] = "cdataSizeProbe";

// Run once before the scripts: the library's functions are taken now.
constexpr const char* kSizeProbeSource = R"(
local pcall, type, sizeof = pcall, type, require('ffi').sizeof
return function(value)
  local ok, size = pcall(sizeof, value)
  if ok and type(size) == 'number' then return size end
  return -1
end
)";

// Pushes the probe; false (nothing pushed) when the state has none.
bool pushSizeProbe(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(kSizeProbeKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) {
        return true;
    }
    lua_pop(L, 1);
    return false;
}

} // namespace

void prepareCDataSizeProbe(lua_State* L)
{
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, kSizeProbeSource, std::strlen(kSizeProbeSource), kSizeProbeKey) != 0 ||
        lua_pcall(L, 0, 1, 0) != 0 || !lua_isfunction(L, -1)) {
        logMessage("cannot prepare the cdata size probe: %s", lua_tostring(L, -1));
    } else {
        lua_pushlightuserdata(L, const_cast<char*>(kSizeProbeKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_settop(L, top);
}

lua_Number cdataSize(lua_State* L, int index)
{
    index = absoluteIndex(L, index);
    if (lua_type(L, index) != kLuaTypeCData || !pushSizeProbe(L)) {
        return -1;
    }
    lua_pushvalue(L, index);
    lua_Number size = -1;
    if (lua_pcall(L, 1, 1, 0) == 0 && lua_isnumber(L, -1)) {
        size = lua_tonumber(L, -1);
    }
    lua_pop(L, 1);
    return size;
}

void* cdataRecord(lua_State* L, int index, size_t size)
{
    if (cdataSize(L, index) < static_cast<lua_Number>(size)) {
        return nullptr;
    }
    return const_cast<void*>(lua_topointer(L, index));
}
