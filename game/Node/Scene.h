#pragma once
// Scene (global namespace): the script scene, an engine scene whose own
// enter, exit and per-frame update call the methods of its script table
// (registry[scene], which the scripts make) directly:
//   - onEnter(table) once its children have entered and it runs;
//   - onExit(table) once its children have exited (a plain bound node's
//     onExit runs before its children's);
//   - update(table, dt) every frame after geScene_scheduleUpdate.
// Enter and exit call the script only when the scene is bound (initLuaID);
// update calls it regardless. Its onExit runs in the teardown of a game that
// is stopping, as a node's does (ScriptCallGuard). Neither the on-enter/on-exit callbacks nor the
// ref listener take part. Its run-time type name is "5Scene".
// Also the geScene module of lib2d. Main thread only.

#include "engine/scene/Scene.h"

struct lua_State;

class Scene : public e2d::Scene {
public:
    // Autoreleased; null when init fails.
    static Scene* create();

    void onEnter() override;
    void onExit() override;
    void update(float delta) override;

protected:
    Scene() = default;
};

void register_scene_bindings(lua_State* L);
