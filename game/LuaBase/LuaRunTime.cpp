/*
 * Implements the script stopwatch. create makes a full userdata holding the current time of day,
 * gives it the marker table as its environment and the class table as its metatable. reset,
 * getTimeMS and isTimeOut first check argument 1 through checkTimer, then reset or read the start
 * time. registerRunTime must run before any create, because create and checkTimer both fetch the
 * marker table from the registry under the address of kTimerMarkerKey.
 */
#include "game/LuaBase/LuaRunTime.h"

#include "game/LuaBase/LuaBinding.h"

#include <sys/time.h>

namespace {

static_assert(sizeof(timeval) == 16, "a timer is the 16-byte time-of-day record");

// The registry key of the table that every timer has as its environment:
// other 16-byte userdata (an io file, say) are not timers.
const char kTimerMarkerKey = 0;

void pushTimerMarker(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kTimerMarkerKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
}

timeval* checkTimer(lua_State* L)
{
    void* data = lua_touserdata(L, 1);
    bool isTimer = false;
    // lua_touserdata also answers a light userdata, so the type test keeps to full userdata.
    // lua_objlen gives a full userdata's byte size.
    if (data && lua_type(L, 1) == LUA_TUSERDATA && lua_objlen(L, 1) == sizeof(timeval)) {
        lua_getfenv(L, 1);
        pushTimerMarker(L);
        // Identity, not contents: another userdata of the same size passes only if its environment
        // is this exact registry table.
        isTimer = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
    }
    if (!isTimer) {
        // luaL_typerror raises a Lua error and does not return, so the null answer is never
        // dereferenced.
        luaL_typerror(L, 1, "RunTime");
        return nullptr;
    }
    return static_cast<timeval*>(data);
}

float elapsedMilliseconds(const timeval& start)
{
    timeval now;
    gettimeofday(&now, nullptr);
    // A negative microsecond difference is made up by the seconds term. For example, start 10 s
    // 900000 us and now 12 s 100000 us gives 2000 + (-800) = 1200 ms.
    double ms = static_cast<double>(now.tv_sec - start.tv_sec) * 1000.0 +
                static_cast<double>(now.tv_usec - start.tv_usec) * 0.001;
    return static_cast<float>(ms);
}

int create(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    auto* timer = static_cast<timeval*>(lua_newuserdata(L, sizeof(timeval)));
    gettimeofday(timer, nullptr);
    pushTimerMarker(L);
    // -2 is the new userdata, just under the marker table, which lua_setfenv pops.
    lua_setfenv(L, -2);
    lua_pushvalue(L, 1);
    lua_setmetatable(L, -2);
    return 1;
}

int reset(lua_State* L)
{
    gettimeofday(checkTimer(L), nullptr);
    return 0;
}

int getTimeMS(lua_State* L)
{
    lua_pushnumber(L, elapsedMilliseconds(*checkTimer(L)));
    return 1;
}

int isTimeOut(lua_State* L)
{
    const timeval& start = *checkTimer(L);
    lua_Number ms = luaL_checknumber(L, 2);
    // A limit of zero or below answers false however long the timer has run.
    lua_pushboolean(L, ms > 0 && ms < elapsedMilliseconds(start));
    return 1;
}

const luaL_Reg kRunTimeRows[] = {
    GE_LUA_ROW(create),
    GE_LUA_ROW(reset),
    GE_LUA_ROW(getTimeMS),
    GE_LUA_ROW(isTimeOut),
    {nullptr, nullptr},
};

} // namespace

void registerRunTime(lua_State* L)
{
    // Each registration stores a fresh marker table, so a timer made before a later registration
    // no longer passes checkTimer.
    lua_pushlightuserdata(L, const_cast<char*>(&kTimerMarkerKey));
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    registerLuaClass(L, "RunTime", kRunTimeRows);
}
