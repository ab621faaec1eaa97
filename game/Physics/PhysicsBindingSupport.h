#pragma once
// What the physics binding rows share (the rows themselves are spread over
// PhysicsBindings.cpp, PhysicsBodyBindings.cpp, PhysicsShapeBindings.cpp and
// PhysicsContactBindings.cpp; PhysicsBindings.h registers them in order).
//
// Argument rules on top of the binding conventions (LuaBinding.h):
// - an object argument that is not a light userdata raises the argument
//   error; a null one, or a world, body, shape or contact that is not alive
//   (destroyed already, never handed out, or of another kind: see
//   ScriptObjects.h), is reported through logError and the row answers
//   nothing;
// - a definition record, point array or manifold record must be cdata at
//   least as large as the engine's struct; anything else is reported the same
//   way. Pointers to records are refused: pass the record (or array) itself.
// Main thread only.

#include "game/LuaBase/BindingArguments.h"
#include "game/LuaBase/LuaBinding.h"
#include "game/Physics/phPhysics.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace physics_binding {

// Where the reports of the physics bindings say they come from.
constexpr const char* kSourcePath = "Classes/Physics";

// Marks L as the state of the physics binding running now, while it lives.
class CallingState {
public:
    explicit CallingState(lua_State* L);
    ~CallingState();
    CallingState(const CallingState&) = delete;
    CallingState& operator=(const CallingState&) = delete;

private:
    lua_State* _previous;
};

template <lua_CFunction F>
int physicsRow(lua_State* L)
{
    CallingState calling(L);
    return F(L);
}

// Script pixels to engine metres and back, with the current scale.
inline float toMeters(lua_Number pixels)
{
    return static_cast<float>(pixels) * phPhysics::getMetersPerPixel();
}
inline lua_Number toPixels(float meters)
{
    return static_cast<lua_Number>(meters * phPhysics::getPixelsPerMeter());
}

using binding_args::checkFloat;
using binding_args::checkInt;
using binding_args::toBool;

// A required number in pixels, in metres.
inline float checkMeters(lua_State* L, int index)
{
    return toMeters(luaL_checknumber(L, index));
}
inline phVec2 checkMeterPoint(lua_State* L, int index)
{
    return phVec2(checkMeters(L, index), checkMeters(L, index + 1));
}

inline void pushPixels(lua_State* L, const phVec2& meters)
{
    lua_pushnumber(L, toPixels(meters.x));
    lua_pushnumber(L, toPixels(meters.y));
}
inline void pushVec2(lua_State* L, const phVec2& v)
{
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
}

// The checked objects (see the rules above); null after a report. A contact
// lives until its fixtures separate or go, or its world goes.
phPhysics* checkWorld(lua_State* L, int index);
phBody* checkBody(lua_State* L, int index);
phFixture* checkShape(lua_State* L, int index);
phContact* checkContact(lua_State* L, int index);

// The address of the cdata record at `index` when it holds at least `size`
// bytes; otherwise `expression` is reported and null answered.
void* checkRecord(lua_State* L, int index, size_t size, const char* expression);

// A row's result: a number, a boolean, or an object as light userdata (nil
// when null).
template <class T>
std::enable_if_t<std::is_arithmetic_v<T>> pushValue(lua_State* L, T value)
{
    if constexpr (std::is_same_v<T, bool>) {
        lua_pushboolean(L, value);
    } else {
        lua_pushnumber(L, static_cast<lua_Number>(value));
    }
}
template <class T>
void pushValue(lua_State* L, T* object)
{
    pushObject(L, object);
}
// A manifold is read through the foreign-function library, never by a row.
inline void pushValue(lua_State* L, const phManifold* manifold)
{
    pushAddress(L, manifold);
}

// Rows that read or write one field of the object at argument 1, checked by
// Check (checkWorld, checkBody, ...): they answer nothing for a refused
// object. The setters read argument 2 (a required number, or a truth value).
template <auto Check, class Get>
int pushOf(lua_State* L, Get get)
{
    auto* object = Check(L, 1);
    if (!object) {
        return 0;
    }
    pushValue(L, get(*object));
    return 1;
}

template <auto Check, class Set>
int setNumberOf(lua_State* L, Set set)
{
    auto* object = Check(L, 1);
    const float value = checkFloat(L, 2);
    if (object) {
        set(*object, value);
    }
    return 0;
}

template <auto Check, class Set>
int setFlagOf(lua_State* L, Set set)
{
    if (auto* object = Check(L, 1)) {
        set(*object, toBool(L, 2));
    }
    return 0;
}

// The normal of a contact's manifold pointing from the other fixture toward
// `body` (one of the contact's bodies), taken without applying any body
// rotation; (1, 0) with *degenerate set when the two points of a circles
// manifold coincide.
phVec2 contactNormalToward(const phContact* contact, const phBody* body, bool* degenerate);

} // namespace physics_binding

// One row of the physics module: the binding runs with its calling state
// marked (for contact callbacks and engine reports) behind luaBinding<>.
#define PH_LUA_ROW(function) { #function, &luaBinding<physics_binding::physicsRow<function>> }

// The rows of the body (shape-adding rows first), shape and contact parts of
// the module, null-terminated, in registration order.
extern const luaL_Reg kPhysicsBodyRows[];
extern const luaL_Reg kPhysicsShapeRows[];
extern const luaL_Reg kPhysicsContactRows[];
