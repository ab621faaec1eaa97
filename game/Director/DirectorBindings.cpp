/*
 * Lua rows for the director and the GL view, added to the lib2d module by the two register
 * functions at the end. Director rows take the director as argument 1 through checkDirector, and
 * GL view rows take the view through withView. Each wrapper runs the row's lambda only for an
 * accepted self, and the lambda's answer is the row's count of results. Arguments beyond self are
 * read before the wrapper runs, so their checks come first. Getter rows push engine objects with
 * pushObject, and sizes and rects as separate numbers.
 */
#include "game/Director/DirectorBindings.h"

#include "engine/platform/GLView.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/LuaBase/BindingArguments.h"

using e2d::Director;
using e2d::GLView;
using namespace binding_args;

namespace {

// Where the failed checks of this module say they come from.
constexpr const char* kSourcePath = "Classes/Director";
// A fixed line rather than __LINE__, so the null report and the type check of the glview argument
// both name the same line.
constexpr int kGLViewCheckLine = 71;

// --- geDirector ---------------------------------------------------------------------

// The rows below answer nothing for a refused director.
Director* checkDirector(lua_State* L)
{
    // A null answer makes the calling row stop without touching the director.
    return checkRef<Director>(L, 1, "self", kSourcePath, __LINE__);
}

template <class Use>
int withDirector(lua_State* L, Use use)
{
    Director* director = checkDirector(L);
    // Zero results: a refused director gives the script no values.
    return director ? use(*director) : 0;
}

int geDirector_getInstance(lua_State* L)
{
    pushObject(L, Director::getInstance());
    return 1;
}

int geDirector_getOpenGLView(lua_State* L)
{
    return withDirector(L, [L](Director& director) {
        pushObject(L, director.getOpenGLView());
        return 1;
    });
}

int geDirector_setOpenGLView(lua_State* L)
{
    // The director is checked first but used last, so the view argument is still checked, and
    // reported, even when self is refused.
    Director* director = checkDirector(L);
    // luaL_checktype raises a Lua error unless argument 2 is light userdata, so a full userdata is
    // not accepted here.
    luaL_checktype(L, 2, LUA_TLIGHTUSERDATA);
    auto* view = static_cast<GLView*>(lua_touserdata(L, 2));
    if (!view) {
        // Reported, then handed over as it is: the director lets its view go.
        reportCppError(L, "glview", kSourcePath, kGLViewCheckLine);
    } else {
        // A non-null pointer is checked again as a GLView; a refused one ends the row before the
        // director is touched.
        view = checkRef<GLView>(L, 2, "glview", kSourcePath, kGLViewCheckLine);
        if (!view) {
            return 0;
        }
    }
    if (director) {
        director->setOpenGLView(view);
    }
    return 0;
}

int geDirector_setAnimationInterval(lua_State* L)
{
    // The interval passes through a 32-bit float.
    const double seconds = checkFloat(L, 2);
    // Example: 1/60 arrives as the nearest float, about 0.016666668, and that value is what the
    // director gets.
    return withDirector(L, [seconds](Director& director) {
        director.setAnimationInterval(seconds);
        return 0;
    });
}

int geDirector_setDisplayStats(lua_State* L)
{
    const bool on = toBool(L, 2);
    return withDirector(L, [on](Director& director) {
        director.setDisplayStats(on);
        return 0;
    });
}

int geDirector_stopAnimation(lua_State* L)
{
    return withDirector(L, [](Director& director) {
        director.stopAnimation();
        return 0;
    });
}

int geDirector_startAnimation(lua_State* L)
{
    return withDirector(L, [](Director& director) {
        director.startAnimation();
        return 0;
    });
}

// runWithScene and replaceScene: the scene at argument 2 (reported when null
// or not a scene).
template <void (Director::*Switch)(e2d::Scene*)>
int switchScene(lua_State* L)
{
    // Both checks run before either result is used, so a bad self and a bad scene are each
    // reported in one call.
    Director* director = checkDirector(L);
    e2d::Scene* scene = checkRef<e2d::Scene>(L, 2, "scene", kSourcePath, __LINE__);
    // Switch is the member named in the template argument, so one body serves both runWithScene
    // and replaceScene.
    if (director && scene) {
        (director->*Switch)(scene);
    }
    return 0;
}

int geDirector_runWithScene(lua_State* L)
{
    return switchScene<&Director::runWithScene>(L);
}

int geDirector_replaceScene(lua_State* L)
{
    return switchScene<&Director::replaceScene>(L);
}

int geDirector_popScene(lua_State* L)
{
    return withDirector(L, [](Director& director) {
        director.popScene();
        return 0;
    });
}

int geDirector_getRunningScene(lua_State* L)
{
    return withDirector(L, [L](Director& director) {
        pushObject(L, director.getRunningScene());
        return 1;
    });
}

int geDirector_getTextureCache(lua_State* L)
{
    return withDirector(L, [L](Director& director) {
        pushObject(L, director.getTextureCache());
        return 1;
    });
}

int geDirector_mainLoop(lua_State* L)
{
    return withDirector(L, [](Director& director) {
        director.mainLoop();
        return 0;
    });
}

int geDirector_getWinSize(lua_State* L)
{
    return withDirector(L, [L](Director& director) {
        // Width, then height, as two separate results.
        const e2d::Size& size = director.getWinSize();
        lua_pushnumber(L, size.width);
        lua_pushnumber(L, size.height);
        return 2;
    });
}

int geDirector_exit(lua_State* L)
{
    return withDirector(L, [](Director& director) {
        director.end();
        return 0;
    });
}

int geDirector_setProjection(lua_State* L)
{
    const int projection = checkInt(L, 2);
    // Only a value between the two enum bounds is cast. Anything else is reported as projection,
    // and the row returns without checking self; for example, PROJECTION_CUSTOM + 1 is refused.
    if (projection < Director::PROJECTION_2D || projection > Director::PROJECTION_CUSTOM) {
        reportCppError(L, "projection", kSourcePath, __LINE__);
        return 0;
    }
    return withDirector(L, [projection](Director& director) {
        director.setProjection(static_cast<Director::Projection>(projection));
        return 0;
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

// --- geGLView -----------------------------------------------------------------------

template <class Use>
int withView(lua_State* L, Use use)
{
    // Same pattern as withDirector: a refused view makes the row return no values.
    GLView* view = checkRef<GLView>(L, 1, "self", kSourcePath, __LINE__);
    return view ? use(*view) : 0;
}

// Four results in the order x, y, width, height. The return value is that count, so a row can
// return it directly.
int pushRect(lua_State* L, const e2d::Rect& rect)
{
    lua_pushnumber(L, rect.origin.x);
    lua_pushnumber(L, rect.origin.y);
    lua_pushnumber(L, rect.size.width);
    lua_pushnumber(L, rect.size.height);
    return 4;
}

int geGLView_createWithRect(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    // Arguments 2 to 5 go, in order, to Rect's constructor; zoom is argument 6.
    const e2d::Rect rect(checkFloat(L, 2), checkFloat(L, 3), checkFloat(L, 4), checkFloat(L, 5));
    const float zoom = checkFloat(L, 6);
    // No self: this row takes the name, the rect and the zoom from arguments 1 to 6.
    pushObject(L, e2d::GLViewImpl::createWithRect(name, rect, zoom));
    return 1;
}

int geGLView_setDesignResolutionSize(lua_State* L)
{
    const float width = checkFloat(L, 2);
    const float height = checkFloat(L, 3);
    const auto policy = static_cast<e2d::ResolutionPolicy>(checkInt(L, 4));
    return withView(L, [=](GLView& view) {
        view.setDesignResolutionSize(width, height, policy);
        return 0;
    });
}

int geGLView_getVisibleRect(lua_State* L)
{
    // pushRect's count of four becomes the row's count of results.
    return withView(L, [L](GLView& view) { return pushRect(L, view.getVisibleRect()); });
}

int geGLView_getScaleX(lua_State* L)
{
    return withView(L, [L](GLView& view) {
        lua_pushnumber(L, view.getScaleX());
        return 1;
    });
}

int geGLView_getScaleY(lua_State* L)
{
    return withView(L, [L](GLView& view) {
        lua_pushnumber(L, view.getScaleY());
        return 1;
    });
}

int geGLView_getFrameSize(lua_State* L)
{
    return withView(L, [L](GLView& view) {
        const e2d::Size& size = view.getFrameSize();
        lua_pushnumber(L, size.width);
        lua_pushnumber(L, size.height);
        return 2;
    });
}

// The scripts' table lists geGLView_getScaleY twice; one row serves both.
const luaL_Reg kGLViewRows[] = {
    GE_LUA_ROW(geGLView_createWithRect),
    GE_LUA_ROW(geGLView_setDesignResolutionSize),
    GE_LUA_ROW(geGLView_getVisibleRect),
    GE_LUA_ROW(geGLView_getScaleX),
    GE_LUA_ROW(geGLView_getScaleY),
    GE_LUA_ROW(geGLView_getFrameSize),
    {nullptr, nullptr},
};

} // namespace

void register_director_bindings(lua_State* L)
{
    // Both registration functions add rows to lib2d, so the director rows and the GL view rows can
    // be registered separately.
    registerLuaModule(L, "lib2d", kDirectorRows);
}

void register_glview_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kGLViewRows);
}
