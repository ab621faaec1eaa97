#pragma once
// The physics module of lib2d: worlds, bodies, shapes (fixtures) and
// contacts for the scripts, which work in pixels (converted with
// phPhysics' scale), plus the physics debug-draw node and the contact
// callback setter. Registration also
// - points the physics engine's assertion handler at the script's logError
//   (on physicsScriptState(), called under protection so that nothing a
//   script does can unwind through the engine), and
// - offers the script module "phPhysicsTypes" (require 'phPhysicsTypes'):
//   the foreign-function declarations of the records the rows take and give
//   (phVec2, phBodyDef, phFixtureDef, phManifoldPoint, phManifold,
//   phWorldManifold; their layouts are the engine's), with builders that
//   fill the engine's defaults: bodyDef{...}, fixtureDef{...},
//   points{x1, y1, ...} (an array of phVec2 and its count), worldManifold()
//   and manifold(pointer) (a phManifold* over phContact_getManifold's answer).
//   Scripts that declare these records themselves need not require it.
// Main thread only.

struct lua_State;

// The name under which scripts require the record declarations.
constexpr const char* kPhysicsTypesModule = "phPhysicsTypes";

void register_physics_bindings(lua_State* L);
