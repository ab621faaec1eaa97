#include "game/Node/Scene.h"

#include "game/LuaBase/BindingArguments.h"
#include "game/LuaBase/LuaBinding.h"
#include "game/LuaBase/ScriptCallGuard.h"
#include "game/LuaBase/geRefListener.h"

Scene* Scene::create()
{
    return e2d::initAndAutorelease(new Scene());
}

void Scene::onEnter()
{
    _isTransitionFinished = false;
    if (!enterChildren()) {
        return;
    }
    resume();
    _running = true;
    geRefListener::callBoundMethod(this, "onEnter");
}

void Scene::onExit()
{
    const Hold holdThis(this);
    const bool wasExiting = _exiting;
    _exiting = true;
    pause();
    _running = false;
    exitNodes(_children);
    {
        // Like a node's, also in the teardown of a game that is stopping.
        ScriptCallGuard::NodeExitScope teardown;
        geRefListener::callBoundMethod(this, "onExit");
    }
    _exiting = wasExiting;
}

void Scene::update(float delta)
{
    geRefListener::callScriptMethod(this, "update", geRefListener::kUpdateCheckLine, &delta);
}

namespace {

int geScene_getClassID(lua_State* L)
{
    return binding_args::pushTypeName<Scene>(L);
}

int geScene_getClassName(lua_State* L)
{
    return binding_args::pushTypeName<Scene>(L);
}

int geScene_create(lua_State* L)
{
    pushObject(L, Scene::create());
    return 1;
}

// Where the failed checks of this module say they come from.
constexpr const char* kSourcePath = "Classes/Node";

// The per-frame update is a node's: any node is taken (a script scene is
// the one whose update reaches its table).
e2d::Node* checkNode(lua_State* L)
{
    return binding_args::checkRef<e2d::Node>(L, 1, "self", kSourcePath, __LINE__);
}

int geScene_scheduleUpdate(lua_State* L)
{
    if (e2d::Node* node = checkNode(L)) {
        node->scheduleUpdate();
    }
    return 0;
}

int geScene_unscheduleUpdate(lua_State* L)
{
    if (e2d::Node* node = checkNode(L)) {
        node->unscheduleUpdate();
    }
    return 0;
}

const luaL_Reg kSceneRows[] = {
    GE_LUA_ROW(geScene_getClassID),
    GE_LUA_ROW(geScene_getClassName),
    GE_LUA_ROW(geScene_create),
    GE_LUA_ROW(geScene_scheduleUpdate),
    GE_LUA_ROW(geScene_unscheduleUpdate),
    {nullptr, nullptr},
};

} // namespace

void register_scene_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kSceneRows);
}
