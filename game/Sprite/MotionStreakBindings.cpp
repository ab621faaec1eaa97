/*
 * Binds motion streaks into the lib2d module. One row builds a streak from script numbers, a
 * colour and a texture path. The others check argument 1 through withStreak and forward to the
 * streak's scheduling or its update.
 */
#include "game/Sprite/MotionStreakBindings.h"

#include "engine/core/Color.h"
#include "engine/scene/MotionStreak.h"
#include "game/LuaBase/BindingArguments.h"

using e2d::MotionStreak;
using namespace binding_args;

namespace {

constexpr const char* kSourcePath = "Classes/Sprite";

// Runs use on the streak at index 1 and returns the lambda's result count. A failed check returns
// 0 results. __LINE__ is this helper's own line, so every row that uses it reports the same line
// for a bad self.
template <class Use>
int withStreak(lua_State* L, Use use)
{
    MotionStreak* streak = checkRef<MotionStreak>(L, 1, "self", kSourcePath, __LINE__);
    return streak ? use(*streak) : 0;
}

int geMotionStreak_getClassID(lua_State* L)
{
    return pushTypeName<MotionStreak>(L);
}

// Answers with the same type name as geMotionStreak_getClassID.
int geMotionStreak_getClassName(lua_State* L)
{
    return pushTypeName<MotionStreak>(L);
}

// fade, minSeg, stroke, r, g, b, texture file; colour components keep their
// low 8 bits. Nil when the streak cannot be made (a fade that is not positive).
int geMotionStreak_create(lua_State* L)
{
    const float fade = checkFloat(L, 1);
    const float minSeg = checkFloat(L, 2);
    const float stroke = checkFloat(L, 3);
    const e2d::Color3B color(checkLowByte(L, 4), checkLowByte(L, 5), checkLowByte(L, 6));
    const std::string path = checkString(L, 7);
    pushObject(L, MotionStreak::create(fade, minSeg, stroke, color, path));
    return 1;
}

int geMotionStreak_scheduleUpdate(lua_State* L)
{
    return withStreak(L, [](MotionStreak& streak) {
        streak.scheduleUpdate();
        return 0;
    });
}

int geMotionStreak_unscheduleUpdate(lua_State* L)
{
    return withStreak(L, [](MotionStreak& streak) {
        streak.unscheduleUpdate();
        return 0;
    });
}

// dt is checked before self, so its argument check runs whatever self turns out to be.
int geMotionStreak_update(lua_State* L)
{
    const float dt = checkFloat(L, 2);
    return withStreak(L, [dt](MotionStreak& streak) {
        streak.update(dt);
        return 0;
    });
}

// The null row at the end is how the luaL_Reg table marks its end for registration.
const luaL_Reg kMotionStreakRows[] = {
    GE_LUA_ROW(geMotionStreak_getClassID),
    GE_LUA_ROW(geMotionStreak_getClassName),
    GE_LUA_ROW(geMotionStreak_create),
    GE_LUA_ROW(geMotionStreak_scheduleUpdate),
    GE_LUA_ROW(geMotionStreak_unscheduleUpdate),
    GE_LUA_ROW(geMotionStreak_update),
    {nullptr, nullptr},
};

} // namespace

void register_motion_streak_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kMotionStreakRows);
}
