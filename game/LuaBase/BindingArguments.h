#pragma once
// Readers for the argument kinds of the lib2d rows, on top of the binding
// conventions (LuaBinding.h):
// - number: required; anything else raises the standard argument error;
//   handed to the engine as a 32-bit float;
// - integer: a required number truncated toward zero (held to the 32-bit
//   range; NaN reads as 0);
// - integer-or-0: read only when it is a number, else 0;
// - boolean: the Lua truth value (missing and nil are false);
// - font size: a required number of points that fonts are made at
//   (kMinFontSize ... kMaxFontSize once truncated); NaN or a size outside is
//   a failed native check (below) reported as "fontSize";
// - engine object: a light userdata, required (anything else raises the
//   argument error). A null pointer, an address that is no living engine
//   object, or an object of another class than the row works on (an action
//   handed to a node row, say), is a failed native check: it goes to the
//   script's logError with the expression, source path and line the module
//   gives, and the reader answers null.
// Main thread only.

#include "engine/core/Ref.h"
#include "game/LuaBase/LuaBinding.h"

#include <cstdint>
#include <string>
#include <typeinfo>

namespace binding_args {

// value truncated toward zero and held to [INT32_MIN, INT32_MAX]; NaN gives 0.
int32_t truncateToInt32(lua_Number value);

inline float checkFloat(lua_State* L, int index)
{
    return static_cast<float>(luaL_checknumber(L, index));
}

inline int32_t checkInt(lua_State* L, int index)
{
    return truncateToInt32(luaL_checknumber(L, index));
}

// A required integer's low 8 bits (colour components, opacity): 256 reads
// as 0, -1 as 255.
inline uint8_t checkLowByte(lua_State* L, int index)
{
    return static_cast<uint8_t>(checkInt(L, index));
}

inline int32_t optIntOr0(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TNUMBER ? truncateToInt32(lua_tonumber(L, index)) : 0;
}

inline bool toBool(lua_State* L, int index)
{
    return lua_toboolean(L, index) != 0;
}

// The font size at `index` (see the rules above) into `size`; false after
// reporting a size fonts are not made at.
bool checkFontSize(lua_State* L, int index, lua_Number& size, const char* file, int line);

// A required string (a number is converted) with its exact length: zero
// bytes inside survive.
inline std::string checkString(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    return std::string(text, length);
}

// The engine object at `index` as a T (see the rules above): checkObject
// for engine objects, whose lookup also refuses addresses that are no living
// engine object (never handed out, destroyed since, or of another kind).
template <class T>
T* checkRef(lua_State* L, int index, const char* expression, const char* file, int line)
{
    static_assert(scriptKindOf(static_cast<const T*>(nullptr)) == ScriptKind::Engine, "an e2d::Ref expected");
    return checkObject<T>(L, index, expression, file, line);
}

// The class rows (geX_getClassID, geX_getClassName): pushes the type name of
// T, which is what getObjectTypeID answers for its objects. One result.
template <class T>
int pushTypeName(lua_State* L)
{
    lua_pushstring(L, typeid(T).name());
    return 1;
}

} // namespace binding_args
