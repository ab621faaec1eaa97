/*
 * Delivers calls posted through the application to the script's global onJniCall. The post
 * functions pass an id and optional values to geApplication; each call() later reads onJniCall,
 * pushes the id and whatever its class's pushArgs adds, and calls under _TRACKBACK_.
 */
#include "game/LuaBase/LuaCallObject.h"

#include "game/Application/GameLog.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/LuaBinding.h"

void LuaCallObject::call()
{
    lua_State* L = s_luaState;
    if (!L) {
        logMessage("lua_state is nil");
        return;
    }
    const int top = lua_gettop(L);
    const int handler = pushTraceback(L);
    // A missing or raising onJniCall yields nil here, so the call below fails inside protection.
    pushFieldProtected(L, LUA_GLOBALSINDEX, "onJniCall", handler);
    lua_pushinteger(L, _id);
    // The id plus pushArgs' count, e.g. 1 + 2 = 3 for LuaCall_Int_String.
    const int args = 1 + pushArgs(L);
    callProtected(L, args, 0, handler);
    // The handler sits above top, so this drops it along with anything the call left.
    lua_settop(L, top);
}

int LuaCallObject::pushArgs(lua_State*)
{
    return 0;
}

int LuaCall_Int::pushArgs(lua_State* L)
{
    lua_pushinteger(L, _value);
    return 1;
}

int LuaCall_Int_String::pushArgs(lua_State* L)
{
    lua_pushinteger(L, _value);
    lua_pushstring(L, _text.c_str());
    return 2;
}

void postLuaCall(int id)
{
    geApplication::getInstance()->addLuaCall(id);
}

void postLuaCallInt(int id, int value)
{
    geApplication::getInstance()->addLuaCallInt(id, value);
}

void postLuaCallIntString(int id, int value, const char* text)
{
    geApplication::getInstance()->addLuaCallIntString(id, value, text);
}
