/*
 * Reads numeric arguments for the lib2d rows: truncateToInt32 holds a Lua number to the 32-bit
 * range, and checkFontSize reads a required size and reports one outside isFontSizeInRange as
 * "fontSize".
 */
#include "game/LuaBase/BindingArguments.h"

#include "engine/text/TTFConfig.h"

#include <cmath>
#include <limits>

namespace binding_args {

int32_t truncateToInt32(lua_Number value)
{
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
    if (std::isnan(value)) {
        return 0;
    }
    // Both ends are checked before the cast, which has no defined result outside the range: -3e9
    // gives INT32_MIN, 3e9 gives INT32_MAX, and -2.7 truncates to -2.
    if (value <= kLowest) {
        return kLowest;
    }
    return value >= kHighest ? kHighest : static_cast<int32_t>(value);
}

bool checkFontSize(lua_State* L, int index, lua_Number& size, const char* file, int line)
{
    size = luaL_checknumber(L, index);
    if (!e2d::isFontSizeInRange(size)) {
        reportCppError(L, "fontSize", file, line);
        return false;
    }
    return true;
}

} // namespace binding_args
