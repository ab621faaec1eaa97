/*
 * Keeps module-wide callbacks in the registry under the key string's address; storeNamedCallback
 * matches argument 1 against the names and stores argument 2.
 */
#include "game/LuaBase/CallbackKeys.h"

#include "game/LuaBase/LuaBinding.h"

#include <cstring>

void storeCallback(lua_State* L, const char* key, int index)
{
    index = absoluteIndex(L, index);
    // Pseudo-indices count as present; a slot above the top stores nil, so an omitted value clears
    // the callback.
    const bool present = index <= lua_gettop(L) || index <= LUA_REGISTRYINDEX;
    lua_pushlightuserdata(L, const_cast<char*>(key));
    if (present) {
        lua_pushvalue(L, index);
    } else {
        lua_pushnil(L);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void storeNamedCallback(lua_State* L, const NamedCallbackKey* keys, size_t count)
{
    const char* name = luaL_checkstring(L, 1);
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(name, keys[i].name) == 0) {
            storeCallback(L, keys[i].key, 2);
            return;
        }
    }
}
