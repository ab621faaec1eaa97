/*
 * Lua rows for progress timers. create wraps a sprite that checkRef accepts. Every other row goes
 * through withTimer, which resolves self and runs its lambda only for an accepted timer. Setters
 * read their arguments first and then hand them to the timer; getters push the timer's current
 * value. register_progress_timer_bindings adds the rows to lib2d.
 */
#include "game/Draw/ProgressTimerBindings.h"

#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "game/LuaBase/BindingArguments.h"

using e2d::ProgressTimer;
using namespace binding_args;

namespace {

constexpr const char* kSourcePath = "Classes/Node";

// A refused self gives 0 results, so getters return nothing rather than a default.
template <class Use>
int withTimer(lua_State* L, Use use)
{
    ProgressTimer* timer = checkRef<ProgressTimer>(L, 1, "self", kSourcePath, __LINE__);
    return timer ? use(*timer) : 0;
}

int geProgressTimer_getClassID(lua_State* L)
{
    return pushTypeName<ProgressTimer>(L);
}

int geProgressTimer_getClassName(lua_State* L)
{
    return pushTypeName<ProgressTimer>(L);
}

int geProgressTimer_create(lua_State* L)
{
    // For a refused sprite no timer is created and a null is pushed.
    e2d::Sprite* sprite = checkRef<e2d::Sprite>(L, 1, "sprite", kSourcePath, __LINE__);
    pushObject(L, sprite ? ProgressTimer::create(sprite) : nullptr);
    return 1;
}

// 0 radial, 1 bar; anything else would leave the timer with a type it cannot
// draw, so it is reported and ignored.
int geProgressTimer_setType(lua_State* L)
{
    const int type = checkInt(L, 2);
    // The type is checked inside the lambda, so a refused self is reported only as "self" and the
    // type is never looked at.
    return withTimer(L, [L, type](ProgressTimer& timer) {
        // The check compares against the enum's own values, so the cast below only ever sees
        // RADIAL or BAR.
        if (type != static_cast<int>(ProgressTimer::Type::RADIAL) &&
            type != static_cast<int>(ProgressTimer::Type::BAR)) {
            reportCppError(L, "type == 0 || type == 1", kSourcePath, __LINE__);
            return 0;
        }
        timer.setType(static_cast<ProgressTimer::Type>(type));
        return 0;
    });
}

int geProgressTimer_getType(lua_State* L)
{
    return withTimer(L, [L](ProgressTimer& timer) {
        // The type comes back as its integer, the same numbers that setType accepts.
        lua_pushinteger(L, static_cast<int>(timer.getType()));
        return 1;
    });
}

int geProgressTimer_setPercent(lua_State* L)
{
    // Handed on unchanged; any limiting of the range is left to the timer.
    const float percent = checkFloat(L, 2);
    return withTimer(L, [percent](ProgressTimer& timer) {
        timer.setPercentage(percent);
        return 0;
    });
}

int geProgressTimer_getPercent(lua_State* L)
{
    return withTimer(L, [L](ProgressTimer& timer) {
        lua_pushnumber(L, timer.getPercentage());
        return 1;
    });
}

int geProgressTimer_setReverseProgress(lua_State* L)
{
    // Read before self is checked; the value is taken as a truth value.
    const bool reverse = toBool(L, 2);
    return withTimer(L, [reverse](ProgressTimer& timer) {
        timer.setReverseProgress(reverse);
        return 0;
    });
}

int geProgressTimer_setReverseDirection(lua_State* L)
{
    // Only the flag changes here; unlike setReverseProgress, this row does not touch the drawing.
    const bool reverse = toBool(L, 2);
    return withTimer(L, [reverse](ProgressTimer& timer) {
        timer.setReverseDirection(reverse);
        return 0;
    });
}

int geProgressTimer_isReverseDirection(lua_State* L)
{
    return withTimer(L, [L](ProgressTimer& timer) {
        lua_pushboolean(L, timer.isReverseDirection());
        return 1;
    });
}

const luaL_Reg kProgressTimerRows[] = {
    GE_LUA_ROW(geProgressTimer_getClassID),
    GE_LUA_ROW(geProgressTimer_getClassName),
    GE_LUA_ROW(geProgressTimer_create),
    GE_LUA_ROW(geProgressTimer_setType),
    GE_LUA_ROW(geProgressTimer_getType),
    GE_LUA_ROW(geProgressTimer_setPercent),
    GE_LUA_ROW(geProgressTimer_getPercent),
    GE_LUA_ROW(geProgressTimer_setReverseProgress),
    GE_LUA_ROW(geProgressTimer_setReverseDirection),
    GE_LUA_ROW(geProgressTimer_isReverseDirection),
    {nullptr, nullptr},
};

} // namespace

void register_progress_timer_bindings(lua_State* L)
{
    // These rows join the same lib2d module as the other bindings.
    registerLuaModule(L, "lib2d", kProgressTimerRows);
}
