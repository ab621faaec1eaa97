#include "game/LuaBase/LuaBinding.h"

#include "game/Application/GameLog.h"
#include "game/LuaBase/ScriptCallGuard.h"

namespace {

// Lua gives up on __index chains this long; so do we (the protected read then
// reports the loop).
constexpr int kMaxIndexChain = 100;

// Where the start-up error report says it comes from.
constexpr const char* kLuaErrorSource = "Classes/LuaBase";
constexpr int kLuaErrorLine = 33;

// value, name -> value[name], run under lua_pcall.
int readFieldThunk(lua_State* L)
{
    lua_gettable(L, 1);
    return 1;
}

// In a game that is stopping nothing reaches the script: a failed check goes
// to the game log instead (true), else nothing is done (false).
bool loggedAfterStop(const char* expression, const char* file, int line)
{
    if (!ScriptCallGuard::stopping()) {
        return false;
    }
    logMessage("cpp error after the stop: %s (%s, line %d)", expression, file, line);
    return true;
}

} // namespace

void registerLuaModule(lua_State* L, const char* name, const luaL_Reg* rows)
{
    luaL_register(L, name, rows);
    lua_pop(L, 1);
}

void registerLuaClass(lua_State* L, const char* name, const luaL_Reg* rows)
{
    luaL_register(L, name, rows);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

void reportCppError(lua_State* L, const char* expression, const char* file, int line)
{
    if (loggedAfterStop(expression, file, line)) {
        return;
    }
    ScriptCallGuard guard(L, ScriptCallGuard::Kind::InBinding);
    if (!guard.allowed()) {
        luaL_error(L, "%s", guard.refusal());
        return;
    }
    lua_getglobal(L, "logError");
    lua_pushstring(L, "\ncpp error");
    lua_pushstring(L, expression);
    lua_pushstring(L, file);
    lua_pushinteger(L, line);
    lua_call(L, 4, 0);
}

void getFieldInBinding(lua_State* L, int index, const char* name)
{
    index = absoluteIndex(L, index);
    ScriptCallGuard guard(L, ScriptCallGuard::Kind::InBinding);
    if (!guard.allowed()) {
        luaL_error(L, "%s", guard.refusal());
        return;
    }
    lua_getfield(L, index, name);
}

void refuseObject(lua_State* L, int index, const char* expression, const char* file, int line)
{
    luaL_checktype(L, index, LUA_TLIGHTUSERDATA);
    reportCppError(L, expression, file, line);
}

void reportCppErrorFromHost(lua_State* L, const char* expression, const char* file, int line)
{
    if (loggedAfterStop(expression, file, line)) {
        return;
    }
    int top = lua_gettop(L);
    int handler = pushTraceback(L);
    pushFieldProtected(L, LUA_GLOBALSINDEX, "logError", handler);
    lua_pushstring(L, "\ncpp error");
    lua_pushstring(L, expression);
    lua_pushstring(L, file);
    lua_pushinteger(L, line);
    callProtected(L, 4, 0, handler);
    lua_settop(L, top);
}

void reportLuaError(lua_State* L, int failed)
{
    if (failed == 0) {
        return;
    }
    const char* text = lua_tostring(L, -1);
    logMessage("%s", "----------lua error start----------\n");
    logMessage("%s\n", text ? text : "(error object is not a string)");
    logMessage("cpp file:%s, line:%d\n", kLuaErrorSource, kLuaErrorLine);
    logMessage("%s", "----------lua error end  ----------\n");
    lua_pop(L, 1);
}

int pushTraceback(lua_State* L)
{
    pushFieldProtected(L, LUA_GLOBALSINDEX, "_TRACKBACK_", 0);
    return lua_gettop(L);
}

void pushFieldProtected(lua_State* L, int index, const char* name, int handler)
{
    index = absoluteIndex(L, index);
    const int top = lua_gettop(L);
    const int slot = top + 1;
    // Fast path: tables, and __index fields that are tables, read raw. Nothing
    // here can call into Lua.
    lua_pushvalue(L, index);
    for (int depth = 0; depth < kMaxIndexChain && lua_type(L, slot) == LUA_TTABLE; ++depth) {
        lua_pushstring(L, name);
        lua_rawget(L, slot);
        if (!lua_isnil(L, -1) || !lua_getmetatable(L, slot)) {
            lua_replace(L, slot); // the value found, or nil without a metatable
            return;
        }
        lua_pushliteral(L, "__index");
        lua_rawget(L, -2); // slot: table, nil, metatable, __index
        lua_replace(L, slot);
        lua_settop(L, slot);
        if (lua_isnil(L, slot)) {
            return;
        }
    }
    // A metamethod must run (a function __index, a userdata, a string), or
    // the value cannot be indexed at all: read it under protection.
    lua_settop(L, top);
    lua_pushcfunction(L, readFieldThunk);
    lua_pushvalue(L, index);
    lua_pushstring(L, name);
    if (callProtected(L, 2, 1, handler) != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

int callProtected(lua_State* L, int nargs, int nresults, int handler)
{
    ScriptCallGuard guard(L);
    if (!guard.allowed()) {
        // As a call that failed: the function and its arguments give way to
        // the error text.
        lua_pop(L, nargs + 1);
        lua_pushstring(L, guard.refusal());
        return LUA_ERRRUN;
    }
    if (ScriptCallGuard::stopping()) {
        // The teardown's calls: their errors go to the game log, not to the
        // script's handler.
        const int status = lua_pcall(L, nargs, nresults, 0);
        if (status != 0) {
            const char* text = lua_tostring(L, -1);
            logMessage("lua error after the stop: %s", text ? text : "(error object is not a string)");
        }
        return status;
    }
    const bool hasHandler = handler != 0 && lua_isfunction(L, handler);
    int status = lua_pcall(L, nargs, nresults, hasHandler ? handler : 0);
    if (status != 0 && !hasHandler) {
        const char* text = lua_tostring(L, -1);
        logMessage("lua error (no _TRACKBACK_ handler): %s", text ? text : "(error object is not a string)");
    }
    return status;
}

bool runProtected(lua_State* L, lua_CFunction work, void* data, const char* what)
{
    const int top = lua_gettop(L);
    const int status = lua_cpcall(L, work, data);
    if (status != 0 && what) {
        const char* text = lua_tostring(L, -1);
        logMessage("lua error in %s: %s", what, text ? text : "(error object is not a string)");
    }
    lua_settop(L, top);
    return status == 0;
}

LuaCallbackScope::LuaCallbackScope(lua_State* L, const void* key)
    : _state(L), _top(lua_gettop(L))
{
    _handler = pushTraceback(L);
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    _ready = lua_isfunction(L, -1);
    if (!_ready) {
        lua_pop(L, 1);
    }
}

LuaCallbackScope::~LuaCallbackScope()
{
    lua_settop(_state, _top);
}

void LuaCallbackScope::pushNumber(lua_Number value)
{
    lua_pushnumber(_state, value);
    ++_pushed;
}

void LuaCallbackScope::pushInteger(lua_Integer value)
{
    lua_pushinteger(_state, value);
    ++_pushed;
}

void LuaCallbackScope::pushBoolean(bool value)
{
    lua_pushboolean(_state, value ? 1 : 0);
    ++_pushed;
}

void LuaCallbackScope::pushString(const char* text)
{
    if (text) {
        lua_pushstring(_state, text);
    } else {
        lua_pushnil(_state);
    }
    ++_pushed;
}

void LuaCallbackScope::pushString(const char* bytes, size_t length)
{
    lua_pushlstring(_state, bytes, length);
    ++_pushed;
}

bool LuaCallbackScope::call(int results)
{
    if (!_ready) {
        return false;
    }
    _ready = false; // one call per scope: the function is consumed
    return callProtected(_state, _pushed, results, _handler) == 0;
}
