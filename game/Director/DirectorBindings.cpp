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

// The animation rows work on the display-link director, which is what
// Director::getInstance makes.
e2d::DisplayLinkDirector* checkDisplayLinkSelf(lua_State* L)
{
    return checkRef<e2d::DisplayLinkDirector>(L, 1, "self", kSourcePath, __LINE__);
}

int geDirector_getInstance(lua_State* L)
{
    pushObject(L, Director::getInstance());
    return 1;
}

int geDirector_getOpenGLView(lua_State* L)
{
    Director* director = checkSelf(L);
    if (!director) {
        return 0;
    }
    pushObject(L, director->getOpenGLView());
    return 1;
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
    Director* director = checkSelf(L);
    const float seconds = checkFloat(L, 2);
    if (director) {
        director->setAnimationInterval(seconds);
    }
    return 0;
}

int geDirector_setDisplayStats(lua_State* L)
{
    Director* director = checkSelf(L);
    if (director) {
        director->setDisplayStats(toBool(L, 2));
    }
    return 0;
}

int geDirector_stopAnimation(lua_State* L)
{
    if (Director* director = checkSelf(L)) {
        director->stopAnimation();
    }
    return 0;
}

int geDirector_startAnimation(lua_State* L)
{
    if (Director* director = checkSelf(L)) {
        director->startAnimation();
    }
    return 0;
}

int geDirector_runWithScene(lua_State* L)
{
    Director* director = checkSelf(L);
    e2d::Scene* scene = checkScene(L);
    if (director && scene) {
        director->runWithScene(scene);
    }
    return 0;
}

int geDirector_replaceScene(lua_State* L)
{
    Director* director = checkSelf(L);
    e2d::Scene* scene = checkScene(L);
    if (director && scene) {
        director->replaceScene(scene);
    }
    return 0;
}

int geDirector_popScene(lua_State* L)
{
    if (Director* director = checkSelf(L)) {
        director->popScene();
    }
    return 0;
}

int geDirector_getRunningScene(lua_State* L)
{
    Director* director = checkSelf(L);
    if (!director) {
        return 0;
    }
    pushObject(L, director->getRunningScene());
    return 1;
}

int geDirector_getTextureCache(lua_State* L)
{
    Director* director = checkSelf(L);
    if (!director) {
        return 0;
    }
    pushObject(L, director->getTextureCache());
    return 1;
}

int geDirector_mainLoop(lua_State* L)
{
    if (e2d::DisplayLinkDirector* director = checkDisplayLinkSelf(L)) {
        director->mainLoop();
    }
    return 0;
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
    if (Director* director = checkSelf(L)) {
        director->end();
    }
    return 0;
}

int geDirector_setProjection(lua_State* L)
{
    Director* director = checkSelf(L);
    const int projection = checkInt(L, 2);
    if (projection < Director::PROJECTION_2D || projection > Director::PROJECTION_CUSTOM) {
        reportCppError(L, "projection", kSourcePath, __LINE__);
        return 0;
    }
    if (director) {
        director->setProjection(static_cast<Director::Projection>(projection));
    }
    return 0;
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
