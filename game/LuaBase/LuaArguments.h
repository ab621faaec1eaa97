#pragma once
// Argument readers shared by the lib2d binding modules, on top of the
// conventions in LuaBinding.h:
// - number: required; anything else raises the standard argument error;
// - integer: a required number truncated toward zero (clamped to 32 bits,
//   NaN reads as 0);
// - integer-or-0: read only when it is a number, else 0;
// - boolean: the Lua truth value (missing and nil are false);
// - object: a light userdata, required (anything else raises the argument
//   error); a null one is reported through logError with the expression,
//   source path and line the module gives, and answers null.
// Main thread only.

#include "game/LuaBase/LuaBinding.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

inline int32_t truncateToInt32(lua_Number value)
{
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= kLowest) {
        return kLowest;
    }
    return value >= kHighest ? kHighest : static_cast<int32_t>(value);
}

inline int32_t luaCheckInt(lua_State* L, int index)
{
    return truncateToInt32(luaL_checknumber(L, index));
}

inline int32_t luaOptIntOr0(lua_State* L, int index)
{
    return lua_isnumber(L, index) ? truncateToInt32(lua_tonumber(L, index)) : 0;
}

inline float luaCheckFloat(lua_State* L, int index)
{
    return static_cast<float>(luaL_checknumber(L, index));
}

inline bool luaToBool(lua_State* L, int index)
{
    return lua_toboolean(L, index) != 0;
}

// A required string with its exact length (numbers are converted).
inline std::string luaCheckString(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    return std::string(text, length);
}

template <class T>
T* luaCheckObject(lua_State* L, int index, const char* expression, const char* file, int line)
{
    luaL_checktype(L, index, LUA_TLIGHTUSERDATA);
    T* object = static_cast<T*>(lua_touserdata(L, index));
    if (!object) {
        reportCppError(L, expression, file, line);
    }
    return object;
}
