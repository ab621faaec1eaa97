#include "game/LuaBase/ResumeNesting.h"

#include "game/LuaBase/ScriptStack.h"

#include <lua.hpp>

namespace ResumeNesting {

namespace {

constexpr const char* kRefusal = "nested coroutine resumes <= 1000";
static_assert(kMostNestedResumes == 1000, "the refusal names the bound");

// Resumes under way, in every coroutine of every state.
int s_resumes = 0;

// One resume under way; Lua errors unwind through it (LuaJIT raises them as
// native exceptions), so the count is right however the resume ends.
class Resuming {
public:
    Resuming() { ++s_resumes; }
    ~Resuming() { --s_resumes; }
    Resuming(const Resuming&) = delete;
    Resuming& operator=(const Resuming&) = delete;
};

// coroutine.resume(co, ...); upvalue 1: the library's resume.
int resume(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTHREAD) {
        return luaL_argerror(L, 1, "coroutine expected");
    }
    if (s_resumes >= kMostNestedResumes || !ScriptStack::hasRoom()) {
        lua_pushboolean(L, 0);
        lua_pushstring(L, s_resumes >= kMostNestedResumes ? kRefusal : ScriptStack::kOverflowText);
        return 2;
    }
    Resuming resuming;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// A function from coroutine.wrap; upvalue 1: the library's resume, 2: the
// coroutine.
int resumeWrapped(lua_State* L)
{
    if (s_resumes >= kMostNestedResumes) {
        return luaL_error(L, "%s", kRefusal);
    }
    if (!ScriptStack::hasRoom()) {
        return luaL_error(L, "%s", ScriptStack::kOverflowText);
    }
    {
        Resuming resuming;
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_pushvalue(L, lua_upvalueindex(2));
        lua_insert(L, 1);
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    }
    if (lua_toboolean(L, 1)) {
        return lua_gettop(L) - 1; // what the coroutine yielded or returned
    }
    // The coroutine's error goes on, a text with where it was resumed.
    lua_settop(L, 2);
    if (lua_type(L, 2) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, 2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

// coroutine.wrap(f); upvalue 1: the library's create, 2: its resume.
int wrap(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_pushcclosure(L, resumeWrapped, 2);
    return 1;
}

} // namespace

void countResumes(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "coroutine");
    if (lua_istable(L, -1)) {
        const int library = lua_gettop(L);
        lua_getfield(L, library, "create");
        lua_getfield(L, library, "resume");
        if (lua_isfunction(L, -2) && lua_isfunction(L, -1)) {
            lua_pushvalue(L, -1);
            lua_pushcclosure(L, resume, 1);
            lua_setfield(L, library, "resume");
            lua_pushcclosure(L, wrap, 2);
            lua_setfield(L, library, "wrap");
        }
    }
    lua_settop(L, top);
}

int depth()
{
    return s_resumes;
}

} // namespace ResumeNesting
