#include "game/LuaBase/ResumeNesting.h"

#include "game/LuaBase/ScriptStack.h"

#include <lua.hpp>

#include <algorithm>

namespace ResumeNesting {

namespace {

constexpr const char* kRefusal = "nested coroutine resumes <= 1000";
// The library's own texts.
constexpr const char* kRunning = "cannot resume running coroutine";
constexpr const char* kDead = "cannot resume dead coroutine";
static_assert(kMostNestedResumes == 1000, "the refusal names the bound");

// The resumes under way, in every coroutine of every state, outermost
// first: the thread each was made from and the one it resumed. Every thread
// that runs Lua code now takes part in one of them, or is the thread running
// the script when none is under way.
struct UnderWay {
    lua_State* from;
    lua_State* to;
};
UnderWay s_underWay[kMostNestedResumes];
int s_resumes = 0;

// One resume under way (made only below the bound, so it has its place);
// Lua errors unwind through it (LuaJIT raises them as native exceptions), so
// the record is right however the resume ends.
class Resuming {
public:
    Resuming(lua_State* from, lua_State* to) { s_underWay[s_resumes++] = {from, to}; }
    ~Resuming() { --s_resumes; }
    Resuming(const Resuming&) = delete;
    Resuming& operator=(const Resuming&) = delete;
};

// Whether `thread` runs Lua code now: it made, or is, a resume under way.
bool isUnderWay(lua_State* thread)
{
    return std::any_of(s_underWay, s_underWay + s_resumes,
                       [thread](const UnderWay& resume) { return resume.from == thread || resume.to == thread; });
}

// Why `co` cannot be resumed from `L`, as the library says it; null when it
// can (a coroutine not started yet, or suspended in a yield).
//
// The library asks whether the coroutine runs (it has native frames), then
// whether it ended; here a coroutine runs when it is `L` or takes part in a
// resume under way. A coroutine whose Lua frames stayed behind without
// running -- a stack overflow raised while the values passed to it were
// moved onto its stack leaves it so, with the error's text on top -- is
// resumed as the library resumes it: the value on top is called, and the
// coroutine ends with that error.
const char* cannotResume(lua_State* L, lua_State* co)
{
    const int status = lua_status(co);
    if (status == LUA_YIELD) {
        return nullptr; // the common case: one status read
    }
    if (co == L || isUnderWay(co)) {
        return kRunning; // itself, or it resumed the coroutine that runs now ("normal")
    }
    if (status != 0) {
        return kDead; // it ended with an error
    }
    return lua_gettop(co) == 0 ? kDead : nullptr;
}

// Resumes `co` with the `arguments` values on top of L's stack, through the C
// API (the library's own resume is never kept where a script could reach
// it). Answers how many values it left in their place: what the coroutine
// yielded or returned (*resumed true), or its error or why it cannot be
// resumed (one value, *resumed false).
//
// As many values pass each way as through the library's resume: lua_xmove
// grows the receiving stack up to LuaJIT's own bound and raises its "stack
// overflow" past it (lua_checkstack would stop at 8,000 values). A resume
// makes as few calls into the library as it can: a status read, the moves
// of the values (none when there are none), lua_resume and, in resume, the
// boolean in the coroutine's place.
int resumeWith(lua_State* L, lua_State* co, int arguments, bool* resumed)
{
    if (const char* refusal = cannotResume(L, co)) {
        lua_pop(L, arguments);
        lua_pushstring(L, refusal);
        *resumed = false;
        return 1;
    }
    Resuming resuming(L, co);
    if (arguments > 0) {
        lua_xmove(L, co, arguments);
    }
    const int status = lua_resume(co, arguments);
    if (status != 0 && status != LUA_YIELD) {
        lua_xmove(co, L, 1); // the error
        *resumed = false;
        return 1;
    }
    const int results = lua_gettop(co);
    if (results > 0) {
        lua_xmove(co, L, results);
    }
    *resumed = true;
    return results;
}

// Why a resume may not be made now (the bound, or the stack); null when it
// may.
const char* refusal()
{
    if (s_resumes >= kMostNestedResumes) {
        return kRefusal;
    }
    return ScriptStack::hasRoom() ? nullptr : ScriptStack::kOverflowText;
}

// coroutine.resume(co, ...): no upvalues.
int resume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    if (!co) {
        return luaL_argerror(L, 1, "coroutine expected");
    }
    if (const char* refused = refusal()) {
        lua_pushboolean(L, 0);
        lua_pushstring(L, refused);
        return 2;
    }
    bool resumed = false;
    const int values = resumeWith(L, co, lua_gettop(L) - 1, &resumed);
    // The coroutine stays at 1, held for the collector, until the values
    // stand above it.
    lua_pushboolean(L, resumed ? 1 : 0);
    lua_replace(L, 1);
    return values + 1;
}

// A function from coroutine.wrap; upvalue 1: the coroutine.
int resumeWrapped(lua_State* L)
{
    if (const char* refused = refusal()) {
        return luaL_error(L, "%s", refused);
    }
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    bool resumed = false;
    const int values = resumeWith(L, co, lua_gettop(L), &resumed);
    if (resumed) {
        return values; // what the coroutine yielded or returned
    }
    // The coroutine's error goes on, a text with where it was resumed.
    if (lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

// coroutine.wrap(f): a new coroutine running f, and the function that
// resumes it.
int wrap(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, resumeWrapped, 1);
    return 1;
}

} // namespace

void countResumes(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "coroutine");
    if (lua_istable(L, -1)) {
        // The library's resume and wrap are dropped, not kept: nothing leads
        // a script back to them.
        lua_pushcfunction(L, resume);
        lua_setfield(L, -2, "resume");
        lua_pushcfunction(L, wrap);
        lua_setfield(L, -2, "wrap");
    }
    lua_settop(L, top);
}

int depth()
{
    return s_resumes;
}

} // namespace ResumeNesting
