/*
 * Makes call-func actions bound to a Lua id, copies the registry entry holding the function to
 * each clone, and calls the entry when the action updates; callRegistryFunction also serves the
 * timelines' end listeners.
 */
#include "game/Action/geCallFunc.h"

#include "game/Application/ApplicationBindings.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/LuaBinding.h"

#include <new>

geCallFunc* geCallFunc::create()
{
    auto* action = new (std::nothrow) geCallFunc();
    if (!action) {
        return nullptr;
    }
    action->_scriptId = luaIdForAddress(reinterpret_cast<uintptr_t>(action));
    action->autorelease();
    return action;
}

geCallFunc* geCallFunc::clone() const
{
    geCallFunc* copy = create();
    lua_State* L = s_luaState;
    if (copy && L) {
        // registry[copy] = registry[this]
        lua_pushlightuserdata(L, copy);
        // Pushes registry[this], nil when no function was stored, which the rawset then files
        // under the copy's light userdata still below it on the stack.
        lua_pushlightuserdata(L, const_cast<geCallFunc*>(this));
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    return copy;
}

geCallFunc* geCallFunc::reverse() const
{
    return clone();
}

void geCallFunc::update(float)
{
    callRegistryFunction(this);
}

void geCallFunc::callRegistryFunction(e2d::Ref* object)
{
    lua_State* L = s_luaState;
    if (!L) {
        return;
    }
    object->retain();
    const int top = lua_gettop(L);
    const int handler = pushTraceback(L);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, LUA_REGISTRYINDEX);
    callProtected(L, 0, 0, handler);
    // Drops the handler and whatever the call left, restoring the height read before the handler
    // was pushed.
    lua_settop(L, top);
    object->release();
}
