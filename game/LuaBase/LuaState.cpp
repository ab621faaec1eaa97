/*
 * Builds the game's Lua environment in three steps that run in order. openLuaBaseLibs loads the
 * standard libraries and then changes the tables they created: the coroutine functions, the module
 * search and os.exit. It also adds the host globals and RunTime. registerLib2d runs each binding
 * registration in table order. addLuaLoader puts luaLoader into package.loaders, so require reads
 * scripts through FileUtils.
 */
#include "game/LuaBase/LuaState.h"

#include "engine/platform/FileUtils.h"
#include "game/Action/ActionBindings.h"
#include "game/Application/ApplicationBindings.h"
#include "game/Application/GameLog.h"
#include "game/Audio/AudioBindings.h"
#include "game/Director/DirectorBindings.h"
#include "game/Director/GLProgramBindings.h"
#include "game/Director/ImageBindings.h"
#include "game/Director/TextureCacheBindings.h"
#include "game/Draw/ClippingNodeBindings.h"
#include "game/Draw/DrawNodeBindings.h"
#include "game/Draw/ProgressTimerBindings.h"
#include "game/HttpHelper/HttpBindings.h"
#include "game/LuaBase/CModules.h"
#include "game/LuaBase/FileUtilsBindings.h"
#include "game/LuaBase/LuaBinding.h"
#include "game/LuaBase/LuaCData.h"
#include "game/LuaBase/LuaRunTime.h"
#include "game/LuaBase/ResumeNesting.h"
#include "game/LuaBase/ScriptCallGuard.h"
#include "game/LuaBase/ScriptExit.h"
#include "game/LuaBase/UnzipBindings.h"
#include "game/Node/MouseListener.h"
#include "game/Node/NodeBindings.h"
#include "game/Node/Scene.h"
#include "game/Node/TouchListener.h"
#include "game/Physics/PhysicsBindings.h"
#include "game/SdkBridge/JniCallBindings.h"
#include "game/SdkBridge/SdkBindings.h"
#include "game/SkeletonNode/SkeletonBindings.h"
#include "game/Sprite/MotionStreakBindings.h"
#include "game/Sprite/ParticleBindings.h"
#include "game/Sprite/SpriteBindings.h"
#include "game/Text/LabelBindings.h"
#include "game/TiledMap/TiledMapBindings.h"
#include "game/UI/UiBindings.h"
#include "game/UI/WebViewBindings.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kTargetPlatform = 1;

int pointer(lua_State* L)
{
    // The value's address is pushed as a light userdata, so two references to the same object give
    // values that compare equal.
    lua_pushlightuserdata(L, const_cast<void*>(lua_topointer(L, 1)));
    return 1;
}

int print(lua_State* L)
{
    // The count is taken before the guard and tostring add slots, so tostring sits at count + 1,
    // just above the arguments.
    const int count = lua_gettop(L);
    // tostring is the script's: it may print again, and so on.
    ScriptCallGuard guard(L, ScriptCallGuard::Kind::InBinding);
    if (!guard.allowed()) {
        return luaL_error(L, "%s", guard.refusal());
    }
    lua_getglobal(L, "tostring");
    luaL_Buffer line;
    luaL_buffinit(L, &line);
    for (int i = 1; i <= count; ++i) {
        if (i > 1) {
            luaL_addchar(&line, '\t');
        }
        // Each round pushes tostring and one argument, and lua_call replaces them with the single
        // result. For print(1, nil), tostring sits at 3, and "1" and "nil" are joined with a tab.
        lua_pushvalue(L, count + 1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        // lua_tostring also accepts a number and converts it in place. It gives null for any other
        // result, such as a table returned by a replaced tostring.
        if (!lua_tostring(L, -1)) {
            return luaL_error(L, "'tostring' must return a string to 'print'");
        }
        // luaL_addvalue pops the string into the buffer, which leaves tostring at count + 1 for
        // the next round.
        luaL_addvalue(&line);
    }
    luaL_pushresult(&line);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // The length is passed, so text with zero bytes inside is written whole.
    std::fwrite(text, 1, length, stdout);
    std::fputc('\n', stdout);
    // Flushed like the engine's log, so script output and log lines keep their order.
    std::fflush(stdout);
    return 0;
}

// os.system_cls does nothing and returns no values.
int system_cls(lua_State*)
{
    return 0;
}

const luaL_Reg kGlobalRows[] = {
    GE_LUA_ROW(pointer),
    GE_LUA_ROW(print),
    {nullptr, nullptr},
};

const luaL_Reg kOsRows[] = {
    GE_LUA_ROW(system_cls),
    {nullptr, nullptr},
};

using ModuleRegistration = void (*)(lua_State*);

void registerJniCallRows(lua_State* L)
{
    register_jni_call_bindings(L);
}

// The sdk rows leave lib2d on the stack for a caller that wants it; the
// registration here does not.
void registerSdkRows(lua_State* L)
{
    // register_sdk_bindings answers how many values it left on the stack; popping that many
    // restores the stack.
    lua_pop(L, register_sdk_bindings(L));
}

// The lib2d modules in their fixed order.
const ModuleRegistration kLib2dModules[] = {
    register_application_bindings, //  1 geApplication_getInstance ...
    register_director_bindings,    //  2 geDirector
    register_fileutils_bindings,   //  3 geFileUtils
    register_glview_bindings,      //  4 geGLView
    register_texture_cache_bindings, //  5 geTextureCache
    register_node_bindings,        //  6 geNode
    register_scene_bindings,       //  7 geScene
    register_sprite_bindings,      //  8 geSprite
    register_motion_streak_bindings, //  9 geMotionStreak
    register_sprite_frame_cache_bindings, // 10 geSpriteFrameCache
    register_particle_bindings,    // 11 geParticle
    register_action_bindings,      // 12 actions (geCallFunc_create ...)
    register_skeleton_bindings,    // 13 skeleton (geSkeletonNode_getCallbackInfo ...)
    register_touch_listener_bindings, // 14 geTouchListener
    register_mouse_listener_bindings, // 15 geMouseListener
    register_tiled_map_bindings,   // 16 geTiledMap and geTMXLayer
    register_physics_bindings,     // 17 physics (phPhysics_create ...)
    register_ui_bindings,          // 18 ui (geui_setCallback ...)
    register_label_bindings,       // 19 geLabel, geLabelAtlas and geFontCache
    register_clipping_node_bindings, // 20 geClippingNode
    register_draw_node_bindings,   // 21 geDrawNode
    register_image_bindings,       // 22 geImage
    register_glprogram_bindings,   // 23 geGLProgram
    register_progress_timer_bindings, // 24 geProgressTimer
    register_audio_bindings,       // 25 audio (geSimpleAudioEngine_getInstance ...)
    register_http_bindings,        // 26 HTTP (geHttpRequest_send ...)
    registerJniCallRows,           // 27 platform calls (jni_call_v_s ...)
    register_unzip_bindings,       // 28 unzip
    registerSdkRows,               // 29 SDK (sdk_showVideo ...)
    register_webview_bindings,     // 30 web view (geWebView_create ...)
};

} // namespace

void openLuaBaseLibs(lua_State* L)
{
    // luaL_openlibs runs first, because the steps after it change the coroutine, package and os
    // tables that it creates.
    luaL_openlibs(L);
    prepareCDataSizeProbe(L);
    ResumeNesting::countResumes(L);
    CModules::keepLuaLibraryOut(L);
    registerLuaModule(L, "_G", kGlobalRows);
    registerLuaModule(L, "os", kOsRows);
    ScriptExit::replaceOsExit(L);
    lua_pushinteger(L, kTargetPlatform);
    lua_setglobal(L, "TARGET_PLATFORM");
    registerRunTime(L);
}

void registerLib2d(lua_State* L)
{
    // Null entries are skipped; the other entries run in array order.
    for (ModuleRegistration registration : kLib2dModules) {
        if (registration) {
            registration(L);
        }
    }
}

int luaLoader(lua_State* L)
{
    std::string name = luaL_checkstring(L, 1);
    // The cut is at the last ".lua" anywhere in the name, not only at its end: "ui.main.lua"
    // becomes "ui.main", and "a.lua.b" becomes "a".
    size_t suffix = name.rfind(".lua");
    if (suffix != std::string::npos) {
        name.erase(suffix);
    }
    // For example, "ui.main" becomes "ui/main", and "ui/main.lua" is looked up.
    for (char& c : name) {
        if (c == '.') {
            c = '/';
        }
    }
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    // With no FileUtils instance the path is empty, and the name is treated as a missing file.
    std::string fullPath = files ? files->fullPathForFilename(name + ".lua") : std::string();
    if (fullPath.empty()) {
        logMessage("could not found file:%s", name.c_str());
        // With no return value, require receives nil and goes on to the next searcher.
        return 0;
    }
    ssize_t size = 0;
    // The buffer comes from malloc-family memory and is freed with std::free on each return path.
    std::unique_ptr<unsigned char, decltype(&std::free)> bytes(
        files->getFileData(fullPath, "rb", &size, kMaxScriptFileBytes), &std::free);
    if (!bytes || size <= 0) {
        logMessage("can not get file data of %s", fullPath.c_str());
        return 0;
    }
    // Pushes the chunk, or the compiler's message for require to report.
    luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(size), name.c_str());
    // The one value is either the compiled chunk or the error text. require appends the error text
    // to its message.
    return 1;
}

void addLuaLoader(lua_State* L)
{
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    lua_pushcfunction(L, &luaBinding<luaLoader>);
    // Entries are moved up one place, starting from the last, so none is overwritten before it is
    // copied. With four loaders the moves are 4→5, 3→4 and 2→3, and slot 2 is left for the
    // closure.
    for (int i = static_cast<int>(lua_objlen(L, -2)); i >= 2; --i) {
        lua_rawgeti(L, -2, i);
        lua_rawseti(L, -3, i + 1);
    }
    // The closure on top goes into slot 2 of loaders, which sits at -2.
    lua_rawseti(L, -2, 2);
    // Stores the same loaders table back into package, which leaves package alone on the stack for
    // the final pop.
    lua_setfield(L, -2, "loaders");
    lua_pop(L, 1);
}
