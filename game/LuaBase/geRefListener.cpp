#include "game/LuaBase/geRefListener.h"

#include "engine/scene/Node.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/LuaBinding.h"
#include "game/LuaBase/ScriptCallGuard.h"
#include "game/LuaBase/ScriptObjects.h"
#include "game/LuaBase/ScriptRetains.h"
#include "game/Node/NodeNesting.h"
#include "game/Sprite/geParticle.h"

namespace {

// The script's side of a bound object that dies (argument 1: the object):
// its table's key 0 cleared, and its registry entry, when it has one.
int forgetScriptTable(lua_State* L)
{
    void* ref = lua_touserdata(L, 1);
    lua_pushlightuserdata(L, ref);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        return 0; // nothing to clear (and no key to add to the registry)
    }
    if (lua_istable(L, -1)) {
        lua_pushinteger(L, 0);
        lua_rawseti(L, -2, 0);
    }
    lua_pushlightuserdata(L, ref);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

} // namespace

void geRefListener::onRefDestroy(e2d::Ref* ref)
{
    ScriptObjects::forget(ref);
    ScriptRetains::forget(ref);
    NodeNesting::forget(ref);
    geParticle::onRefDestroy(ref);
    lua_State* L = s_luaState;
    if (!L || ref->_scriptId == 0) {
        return;
    }
    // Called from the object's destructor, where no error can unwind: one
    // that the clearing raises (no memory for the table's key 0) is logged
    // (the first one: in a state without memory, every object that dies
    // fails alike), and the entry stays until the state is closed.
    static bool s_failureLogged = false;
    if (!runProtected(L, forgetScriptTable, ref, s_failureLogged ? nullptr : "the end of a bound object")) {
        s_failureLogged = true;
    }
}

void geRefListener::onNodeEnter(e2d::Node* node)
{
    callBoundMethod(node, "onEnter");
}

void geRefListener::onNodeExit(e2d::Node* node)
{
    // Nodes leave the stage in the teardown of a game that is stopping too.
    ScriptCallGuard::NodeExitScope teardown;
    callBoundMethod(node, "onExit");
}

void geRefListener::onNodeUpdate(e2d::Node*, float)
{
}

void geRefListener::callBoundMethod(e2d::Ref* object, const char* method)
{
    if (object->_scriptId != 0) {
        callScriptMethod(object, method, kEnterExitCheckLine);
    }
}

void geRefListener::callScriptMethod(e2d::Ref* object, const char* method, int checkLine, const float* dt)
{
    lua_State* L = s_luaState;
    if (!L) {
        return;
    }
    const int top = lua_gettop(L);
    const int handler = pushTraceback(L);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        reportCppErrorFromHost(L, "lua_type(L, -1) != LUA_TNIL", kSourcePath, checkLine);
        lua_settop(L, top);
        return;
    }
    const int table = lua_gettop(L);
    pushFieldProtected(L, table, method, handler);
    if (!lua_isfunction(L, -1)) {
        reportCppErrorFromHost(L, "lua_type(L, -1) == LUA_TFUNCTION", kSourcePath, checkLine);
    }
    lua_pushvalue(L, table);
    int args = 1;
    if (dt) {
        lua_pushnumber(L, *dt);
        ++args;
    }
    callProtected(L, args, 0, handler);
    lua_settop(L, top);
}
