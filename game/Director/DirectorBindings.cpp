#include "game/Director/DirectorBindings.h"

#include "engine/platform/GLView.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/LuaBase/BindingArguments.h"

namespace {

using binding_args::checkFloat;
using binding_args::checkInt;
using binding_args::checkRef;
using binding_args::toBool;
using e2d::Director;

// Where the failed checks of this module say they come from.
constexpr const char* kSourcePath = "Classes/Director";
constexpr int kSetOpenGLViewCheckLine = 71;

Director* checkSelf(lua_State* L)
{
    return checkRef<Director>(L, 1, "self", kSourcePath, __LINE__);
}

e2d::Scene* checkScene(lua_State* L)
{
    return checkRef<e2d::Scene>(L, 2, "scene", kSourcePath, __LINE__);
}

// Runs `act` on the director at argument 1 when it is one (else the check
// has reported it); no results.
template <class Act>
int actOnSelf(lua_State* L, Act act)
{
    if (Director* director = checkSelf(L)) {
        act(director);
    }
    return 0;
}

// Pushes the object `get` answers for the director at argument 1 (nil for
// null); nothing when argument 1 is no director.
template <class Get>
int pushOfSelf(lua_State* L, Get get)
{
    Director* director = checkSelf(L);
    if (!director) {
        return 0;
    }
    pushObject(L, get(director));
    return 1;
}

int geDirector_getInstance(lua_State* L)
{
    pushObject(L, Director::getInstance());
    return 1;
}

int geDirector_getOpenGLView(lua_State* L)
{
    return pushOfSelf(L, [](Director* director) { return director->getOpenGLView(); });
}

int geDirector_setOpenGLView(lua_State* L)
{
    Director* director = checkSelf(L);
    luaL_checktype(L, 2, LUA_TLIGHTUSERDATA);
    if (!lua_touserdata(L, 2)) {
        reportCppError(L, "glview", kSourcePath, kSetOpenGLViewCheckLine);
        if (director) {
            director->setOpenGLView(nullptr);
        }
        return 0;
    }
    e2d::GLView* view = checkRef<e2d::GLView>(L, 2, "glview", kSourcePath, kSetOpenGLViewCheckLine);
    if (director && view) {
        director->setOpenGLView(view);
    }
    return 0;
}

int geDirector_setAnimationInterval(lua_State* L)
{
    const float seconds = checkFloat(L, 2);
    return actOnSelf(L, [seconds](Director* director) { director->setAnimationInterval(seconds); });
}

int geDirector_setDisplayStats(lua_State* L)
{
    const bool on = toBool(L, 2);
    return actOnSelf(L, [on](Director* director) { director->setDisplayStats(on); });
}

int geDirector_stopAnimation(lua_State* L)
{
    return actOnSelf(L, [](Director* director) { director->stopAnimation(); });
}

int geDirector_startAnimation(lua_State* L)
{
    return actOnSelf(L, [](Director* director) { director->startAnimation(); });
}

int geDirector_runWithScene(lua_State* L)
{
    e2d::Scene* scene = checkScene(L);
    return actOnSelf(L, [scene](Director* director) {
        if (scene) {
            director->runWithScene(scene);
        }
    });
}

int geDirector_replaceScene(lua_State* L)
{
    e2d::Scene* scene = checkScene(L);
    return actOnSelf(L, [scene](Director* director) {
        if (scene) {
            director->replaceScene(scene);
        }
    });
}

int geDirector_popScene(lua_State* L)
{
    return actOnSelf(L, [](Director* director) { director->popScene(); });
}

int geDirector_getRunningScene(lua_State* L)
{
    return pushOfSelf(L, [](Director* director) { return director->getRunningScene(); });
}

int geDirector_getTextureCache(lua_State* L)
{
    return pushOfSelf(L, [](Director* director) { return director->getTextureCache(); });
}

int geDirector_mainLoop(lua_State* L)
{
    return actOnSelf(L, [](Director* director) { director->mainLoop(); });
}

int geDirector_getWinSize(lua_State* L)
{
    Director* director = checkSelf(L);
    if (!director) {
        return 0;
    }
    const e2d::Size& size = director->getWinSize();
    lua_pushnumber(L, size.width);
    lua_pushnumber(L, size.height);
    return 2;
}

int geDirector_exit(lua_State* L)
{
    return actOnSelf(L, [](Director* director) { director->end(); });
}

int geDirector_setProjection(lua_State* L)
{
    const int projection = checkInt(L, 2);
    if (projection < Director::PROJECTION_2D || projection > Director::PROJECTION_CUSTOM) {
        reportCppError(L, "projection", kSourcePath, __LINE__);
        return 0;
    }
    return actOnSelf(L, [projection](Director* director) {
        director->setProjection(static_cast<Director::Projection>(projection));
    });
}

const luaL_Reg kDirectorRows[] = {
    GE_LUA_ROW(geDirector_getInstance),
    GE_LUA_ROW(geDirector_getOpenGLView),
    GE_LUA_ROW(geDirector_setOpenGLView),
    GE_LUA_ROW(geDirector_setAnimationInterval),
    GE_LUA_ROW(geDirector_setDisplayStats),
    GE_LUA_ROW(geDirector_stopAnimation),
    GE_LUA_ROW(geDirector_startAnimation),
    GE_LUA_ROW(geDirector_runWithScene),
    GE_LUA_ROW(geDirector_replaceScene),
    GE_LUA_ROW(geDirector_popScene),
    GE_LUA_ROW(geDirector_getRunningScene),
    GE_LUA_ROW(geDirector_getTextureCache),
    GE_LUA_ROW(geDirector_mainLoop),
    GE_LUA_ROW(geDirector_getWinSize),
    GE_LUA_ROW(geDirector_exit),
    GE_LUA_ROW(geDirector_setProjection),
    {nullptr, nullptr},
};

} // namespace

void register_director_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kDirectorRows);
}
