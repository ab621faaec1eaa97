#include "game/Application/geApplication.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/IMEDispatcher.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/Application/FileDecoder.h"
#include "game/Application/GameLog.h"
#include "game/LuaBase/LuaBinding.h"
#include "game/LuaBase/LuaState.h"
#include "game/LuaBase/ScriptCallGuard.h"
#include "game/LuaBase/ScriptHold.h"
#include "game/LuaBase/ScriptInterrupt.h"
#include "game/LuaBase/ScriptObjects.h"
#include "game/LuaBase/ScriptRetains.h"
#include "game/Node/CSNodeCache.h"
#include "game/Physics/phPhysics.h"
#include "game/Text/LabelBindings.h"
#include "host/runtime/NotificationCenter.h"
#include "host/ui/Window.h"

#include <cstdlib>

lua_State* s_luaState = nullptr;

namespace {

constexpr const char* kMainScript = "Main.lua";
constexpr const char* kMainScriptChunk = "require 'Main.lua'";
constexpr const char* kReloadKey = "reload";

// The Lua side of calling g_application's methods, compiled once per state:
// the script's _TRACKBACK_ handles every error of the lookup and of the call
// (xpcall), so a metamethod that raises is handled like any other error, and
// the lookups run in the interpreter rather than through the C API. Without a
// handler function the call still runs and a failure reaches the host, which
// logs it. When g_application is not a table the call is skipped.
constexpr const char* kMethodCallers = R"(
local type, xpcall = type, xpcall
local function invokeUpdate(dt)
  local app = g_application
  if type(app) == 'table' then app:update(dt) end
end
local function invokeMethod(name)
  local app = g_application
  if type(app) == 'table' then app[name](app) end
end
local function update(dt)
  local handler = _TRACKBACK_
  if type(handler) == 'function' then xpcall(invokeUpdate, handler, dt) else invokeUpdate(dt) end
end
local function call(name)
  local handler = _TRACKBACK_
  if type(handler) == 'function' then xpcall(invokeMethod, handler, name) else invokeMethod(name) end
end
return update, call
)";

// Everything a new state needs before Main.lua runs; run under lua_cpcall so
// that even running out of memory here cannot abort the host.
int setUpState(lua_State* L)
{
    openLuaBaseLibs(L);
    registerLib2d(L);
    addLuaLoader(L);
    return 0;
}

// Set by interruptScripts: takes itself out and raises the stop in the
// script that runs.
void stopScript(lua_State* L, lua_Debug*)
{
    lua_sethook(L, nullptr, 0, 0);
    luaL_error(L, "the game is stopping");
}

// The application exists before main.
geApplication* const s_startUpInstance = geApplication::getInstance();

} // namespace

geApplication* geApplication::getInstance()
{
    static geApplication instance;
    return &instance;
}

geApplication::geApplication()
    : _updateCallerRef(LUA_NOREF), _methodCallerRef(LUA_NOREF)
{
    // The engine's own statics that the objects in the autorelease pool use
    // when they die are made first, so that they are destroyed after this
    // object, whose base drains the pool at the exit.
    e2d::IMEDispatcher::sharedDispatcher();
    e2d::s_refListener = &_refListener;
}

geApplication::~geApplication()
{
    ScriptObjects::forget(this);
    closeLuaState();
    _luaCalls.clear();
    if (e2d::s_refListener == &_refListener) {
        e2d::s_refListener = nullptr;
    }
}

bool geApplication::applicationDidFinishLaunching()
{
    return launch(e2d::Director::getInstance()->getScheduler());
}

void geApplication::initGLContextAttrs()
{
    e2d::GLContextAttrs attrs;
    attrs.redBits = attrs.greenBits = attrs.blueBits = attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    e2d::GLView::setGLContextAttrs(attrs);
}

bool geApplication::launch(e2d::Scheduler* scheduler)
{
    initFileLoad();
    _hasMainScript = findMainScript();
    if (!_hasMainScript) {
        return false;
    }
    if (scheduler) {
        // Kept until shutdown, which may come after the director has gone.
        scheduler->retain();
        if (_scheduler) {
            _scheduler->unscheduleAllForTarget(this);
            _scheduler->release();
        }
        _scheduler = scheduler;
        scheduler->scheduleUpdate(this, 0, false);
    }
    createLuaState();
    return true;
}

bool geApplication::findMainScript()
{
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    if (!files) {
        logMessage("%s cannot be read: no file utilities", kMainScript);
        return false;
    }
    const std::string fullPath = files->fullPathForFilename(kMainScript);
    if (fullPath.empty()) {
        std::string where;
        for (const std::string& path : files->getSearchPaths()) {
            where += (where.empty() ? "" : ", ") + path;
        }
        logMessage("%s is in none of the search paths: %s", kMainScript, where.c_str());
        return false;
    }
    // Read as the script loader reads it: through the file-data hook.
    ssize_t size = 0;
    unsigned char* bytes = files->getFileData(fullPath, "rb", &size, kMaxScriptFileBytes);
    std::free(bytes);
    if (!bytes || size <= 0) {
        logMessage("%s cannot be read (or reads as nothing): %s", kMainScript, fullPath.c_str());
        return false;
    }
    return true;
}

void geApplication::initFileLoad()
{
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    if (files) {
        const std::string writable = files->getWritablePath();
        if (!writable.empty()) {
            files->addSearchPath(writable + "Update/Scripts/", true);
            files->addSearchPath(writable + "Update/", true);
        }
        files->addSearchPath("Scripts", false);
    }
    e2d::FileUtils::dataHook = decodeFileData;
}

void geApplication::createLuaState()
{
    if (_luaState) {
        closeLuaState();
    }
    lua_State* L = luaL_newstate();
    s_luaState = L;
    _luaState = L;
    if (!L) {
        logMessage("cannot create state: not enough memory");
        return;
    }
    // Before any script runs, so that every trace compiled can be broken off.
    if (!ScriptInterrupt::arm(L)) {
        logMessage("a stop signal cannot break off loops the JIT compiler compiles");
    }
    lua_gc(L, LUA_GCSTOP, 0);
    int failed = lua_cpcall(L, &luaBinding<setUpState>, nullptr);
    lua_gc(L, LUA_GCRESTART, 0);
    reportLuaError(L, failed);
    prepareMethodCallers();

    const int top = lua_gettop(L);
    ScriptCallGuard guard(L);
    if (guard.allowed()) {
        failed = luaL_loadstring(L, kMainScriptChunk);
        if (failed == 0) {
            failed = lua_pcall(L, 0, LUA_MULTRET, 0);
        }
        reportLuaError(L, failed);
    }
    lua_settop(L, top);
    _luaRunning = 1;
}

void geApplication::prepareMethodCallers()
{
    lua_State* L = _luaState;
    _updateCallerRef = _methodCallerRef = LUA_NOREF;
    const int top = lua_gettop(L);
    if (luaL_loadstring(L, kMethodCallers) == 0 && lua_pcall(L, 0, 2, 0) == 0) {
        _methodCallerRef = luaL_ref(L, LUA_REGISTRYINDEX);
        _updateCallerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    } else {
        reportLuaError(L, 1);
    }
    lua_settop(L, top);
}

void geApplication::closeLuaState()
{
    lua_State* L = _luaState;
    _luaState = nullptr;
    s_luaState = nullptr;
    _updateCallerRef = _methodCallerRef = LUA_NOREF;
    if (L) {
        ScriptInterrupt::disarm(L);
        // The finalizers run here: the script's own time.
        const ScriptHold::Scope finalizers(ScriptHold::kFinalizer);
        lua_close(L);
    }
    // The references its scripts still owned: no state can give them back now.
    ScriptRetains::releaseAll();
}

void geApplication::interruptScripts()
{
    // First, so that nothing the broken-off script's handlers raise calls it again.
    stopScripts();
    ScriptInterrupt::interrupt(s_luaState, stopScript);
}

void geApplication::stopScripts()
{
    ScriptCallGuard::stopScripts();
}

void geApplication::beginTeardown()
{
    ScriptCallGuard::beginTeardown();
}

void geApplication::update(float dt)
{
    if (_exit || !_luaRunning || !_luaState) {
        return;
    }
    callApplicationMethod(nullptr, &dt);
    if (_reloadPending) {
        _reloadPending = 0;
        reloadLuaState();
    }
    dispatchLuaCalls();
}

void geApplication::callLuaMethod(const char* name)
{
    if (_luaState) {
        callApplicationMethod(name, nullptr);
    }
}

void geApplication::callApplicationMethod(const char* name, const float* dt)
{
    lua_State* L = _luaState;
    if (_updateCallerRef == LUA_NOREF) {
        return;
    }
    if (dt) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, _updateCallerRef);
        lua_pushnumber(L, *dt);
    } else {
        lua_rawgeti(L, LUA_REGISTRYINDEX, _methodCallerRef);
        lua_pushstring(L, name);
    }
    // Only a call without a _TRACKBACK_ function (or without memory) fails
    // out here: logged, and the error value popped, so the stack is as it was
    // either way.
    if (callProtected(L, 1, 0, 0) != 0) {
        lua_pop(L, 1);
    }
}

void geApplication::reload(const std::string& type)
{
    if (ScriptCallGuard::stopping()) {
        logMessage("reload ignored: the game is stopping");
        return;
    }
    _reloadType = type;
    if (_reloading) {
        return;
    }
    _luaRunning = 1;
    _reloading = 1;
    _reloadPending = 0;
    runReloadScene();
}

void geApplication::runReloadScene()
{
    // An empty scene replaces the running one, so that every bound node of the
    // old state exits (its script onExit running on the old state) at the
    // switch. Once it runs, a one-shot timer asks for the swap; the engine's
    // timers skip their first pass, so the swap comes three frames after the
    // request. The reload is over when the new state's scene replaces it.
    e2d::Scene* scene = e2d::Scene::create();
    if (!scene) {
        logMessage("geApplication: cannot create the reload scene");
        _reloading = 0;
        return;
    }
    scene->setOnEnterCallback([this, scene]() {
        scene->scheduleCallback([this](float) { _reloadPending = 1; }, 0, 0, 0, kReloadKey);
    });
    scene->setOnExitCallback([this]() { _reloading = 0; });
    e2d::Director::getInstance()->replaceScene(scene);
}

void geApplication::reloadLuaState()
{
    callLuaMethod("onReload");
    closeLuaState();
    logMessage("onReload");
    createLuaState();
}

void geApplication::applicationDidEnterBackground()
{
    callLuaMethod("onEnterBackground");
    host::NotificationCenter::defaultCenter().post(host::ui::kApplicationDidEnterBackgroundNotification);
}

void geApplication::applicationWillEnterForeground()
{
    callLuaMethod("onEnterForeground");
    // The SDK hears it too (the pay sheet's order query, for one).
    host::NotificationCenter::defaultCenter().post(host::ui::kApplicationWillEnterForegroundNotification);
}

void geApplication::queueLuaCall(std::unique_ptr<LuaCallObject> call)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _luaCalls.push_back(std::move(call));
    _hasLuaCalls.store(true, std::memory_order_release);
}

void geApplication::addLuaCall(int id)
{
    queueLuaCall(std::make_unique<LuaCallObject>(id));
}

void geApplication::addLuaCallInt(int id, int value)
{
    queueLuaCall(std::make_unique<LuaCall_Int>(id, value));
}

void geApplication::addLuaCallIntString(int id, int value, const char* text)
{
    queueLuaCall(std::make_unique<LuaCall_Int_String>(id, value, text));
}

void geApplication::dispatchLuaCalls()
{
    if (!_hasLuaCalls.load(std::memory_order_acquire)) {
        return;
    }
    std::vector<std::unique_ptr<LuaCallObject>> calls;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        calls.swap(_luaCalls);
        _hasLuaCalls.store(false, std::memory_order_relaxed);
    }
    for (std::unique_ptr<LuaCallObject>& call : calls) {
        call->call();
        call.reset();
    }
}

void geApplication::shutdown()
{
    if (_scheduler) {
        _scheduler->unscheduleAllForTarget(this);
        _scheduler->release();
        _scheduler = nullptr;
    }
    closeLuaState();
    // The physics worlds the scripts made and never destroyed end with them.
    phPhysics::destroyAll();
    // So do the font atlases they made ahead of use, once no label holds them.
    releaseScriptFontAtlases();
    // And the scene files they had read.
    CSNodeCache::getInstance().clear();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _luaCalls.clear();
        _hasLuaCalls.store(false, std::memory_order_relaxed);
    }
    // The objects still waiting in the autorelease pool die now, while
    // everything they use still lives (the exit destroys the statics first).
    e2d::AutoreleasePool* pool = e2d::PoolManager::getInstance()->getCurrentPool();
    while (pool->size() > 0) {
        pool->clear();
    }
    ScriptCallGuard::clearStop();
    _exit = 0;
    _luaRunning = 1;
    _reloading = 0;
    _reloadPending = 0;
    _reloadType.clear();
}
