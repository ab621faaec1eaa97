/*
 * Binds particle creation into lib2d: geParticle_create reads a file path and an optional stop
 * ancestor, and pushes the new geParticle.
 */
#include "game/Sprite/ParticleBindings.h"

#include "game/LuaBase/BindingArguments.h"
#include "game/Sprite/geParticle.h"

using namespace binding_args;

namespace {

int geParticle_getClassID(lua_State* L)
{
    return pushTypeName<geParticle>(L);
}

int geParticle_getClassName(lua_State* L)
{
    return pushTypeName<geParticle>(L);
}

int geParticle_create(lua_State* L)
{
    const std::string file = checkString(L, 1);
    const e2d::Ref* stopAncestor = nullptr;
    // Absent or nil leaves no stop ancestor. Any other non-light-userdata value raises through
    // luaL_checktype. The pointer is only stored for comparison, so it is not checked as an
    // object.
    if (!lua_isnoneornil(L, 2)) {
        luaL_checktype(L, 2, LUA_TLIGHTUSERDATA);
        stopAncestor = static_cast<const e2d::Ref*>(lua_touserdata(L, 2));
    }
    pushObject(L, geParticle::create(file, stopAncestor));
    return 1;
}

const luaL_Reg kParticleRows[] = {
    GE_LUA_ROW(geParticle_getClassID),
    GE_LUA_ROW(geParticle_getClassName),
    GE_LUA_ROW(geParticle_create),
    {nullptr, nullptr},
};

} // namespace

void register_particle_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kParticleRows);
}
