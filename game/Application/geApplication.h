#pragma once
// geApplication: the game's application object, the engine's shared
// e2d::Application. It owns the Lua state and drives the scripts: it sets up the search paths and the file-data hook,
// creates the state and runs Main.lua, calls g_application:update(dt) once a
// frame, performs a script-requested reload of the whole state, relays the
// life-cycle events and delivers the events other threads queue for the
// script's onJniCall. It publishes its ref listener in e2d::s_refListener.
//
// The scripts rely on the global table g_application (made by Main.lua) with
// the methods update(self, dt), onReload(self), onEnterBackground(self) and
// onEnterForeground(self), and on the globals onJniCall, _TRACKBACK_ and
// logError. When g_application is not a table the host skips the call.
//
// One instance, created before main by a static initialiser and destroyed at
// process exit. Main thread only, except addLuaCall* (any thread, under the
// queue's mutex).

#include "engine/platform/Application.h"
#include "game/LuaBase/LuaCallObject.h"
#include "game/LuaBase/geRefListener.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace e2d {
class Scheduler;
}
struct lua_State;

// The current Lua state: null before the first creation and while a state is
// being replaced. The ref listener, the event records and the bindings use it.
extern lua_State* s_luaState;

class geApplication : public e2d::Application {
public:
    static geApplication* getInstance();

    // launch() on the director's scheduler: true, so run() starts the
    // display link, unless there is no readable Main.lua.
    bool applicationDidFinishLaunching() override;
    // RGBA 8/8/8/8 colour, 24-bit depth and 8-bit stencil for the GL views.
    void initGLContextAttrs() override;

    // The launch steps: initFileLoad(), then this object's update(dt) on
    // `scheduler` (retained until shutdown) every frame at priority 0 (not
    // paused; no scheduling when null), then createLuaState(). Answers true.
    // Without a Main.lua that can be read (through the search paths and the
    // file-data hook) there is no game to run: the log says which file or
    // which search paths, nothing is scheduled or created, and the answer is
    // false (so run() starts no frame clock). A Main.lua that loads but
    // fails is the scripts' business: the game runs.
    bool launch(e2d::Scheduler* scheduler);
    // Whether the last launch found a readable Main.lua.
    bool hasMainScript() const { return _hasMainScript; }

    // Search paths, in this order: <writable>Update/, <writable>Update/Scripts/,
    // the bundle, then Scripts/ in the bundle; and decodeFileData as the
    // engine's file-data hook (replacing any other).
    void initFileLoad();

    // A new state (closing one that exists): standard libraries, host globals,
    // lib2d, the script loader, then require 'Main.lua' to completion. A
    // failing Main.lua is printed between the start-up banners and the state
    // stays; the frame update runs either way. No memory: logged, no state.
    void createLuaState();

    // The per-frame update (dt in seconds): g_application:update(dt), then a
    // pending reload, then the queued events. Does nothing after exit(), while
    // scripts are stopped, or without a state.
    void update(float dt);

    // g_application:<name>() under the protected call pattern; nothing
    // without a state.
    void callLuaMethod(const char* name);

    // The script's reload request: records `type`; unless a reload is already
    // under way, runs the reload scene, which asks for the state swap a few
    // frames later (performed by update: reloadLuaState).
    void reload(const std::string& type);
    // onReload() on the old state, close it, "onReload" in the game log, then
    // a new state running Main.lua.
    void reloadLuaState();

    // Async-signal-safe, for a signal handler that interrupts the main thread:
    // the script running there, if any, stops with the Lua error "the game is
    // stopping" at its next call, return or instruction, in a loop the JIT
    // compiler has compiled too (ScriptInterrupt). The first script code to
    // run afterwards takes the error when none is running now. From then on
    // the host calls the script no more, but for the onExit of nodes leaving
    // the stage in the teardown (ScriptCallGuard).
    static void interruptScripts();
    // The stop of a game whose script is not running (the frame clock ended
    // for the signal between its frames): from now on the host calls the
    // script no more, but for the onExit of nodes and scenes leaving the
    // stage in the teardown (ScriptCallGuard). Nothing is broken off.
    // Async-signal-safe.
    static void stopScripts();
    // The game's teardown starts (its last frame, a signal, the window):
    // stopScripts(), and the time of the teardown's onExit calls runs from
    // now (ScriptCallGuard).
    static void beginTeardown();

    // The script's exit request: from now on update() never calls Lua. Stays set.
    void exit() { _exit = 1; }
    bool isExiting() const { return _exit != 0; }
    const std::string& getReloadType() const { return _reloadType; }
    lua_State* getLuaState() const { return _luaState; }

    // Life-cycle events: call the matching script method and tell the
    // platform's notification centre (the display link and the director are
    // left as they are).
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The event queue (any thread): appends a record for onJniCall.
    void addLuaCall(int id);
    void addLuaCallInt(int id, int value);
    void addLuaCallIntString(int id, int value, const char* text);
    // Main thread: delivers every queued record in posting order. The mutex is
    // held only to take the records, so a record posted meanwhile (even by a
    // script on this thread) waits for the next frame.
    void dispatchLuaCalls();

    // Back to the state before launch: unscheduled, no Lua state (and no
    // physics world the scripts left alive, no scene file cached, no object
    // left in the autorelease pool), empty queue, flags at their start
    // values (the scripts' stop too). Safe after the director is gone.
    void shutdown();

private:
    geApplication();
    ~geApplication() override;
    geApplication(const geApplication&) = delete;
    geApplication& operator=(const geApplication&) = delete;

    // Clears both state pointers, then closes the state, so nothing that dies
    // during the close calls into a closing state; then gives back the
    // references its scripts still owned (ScriptRetains).
    void closeLuaState();
    // Compiles the Lua side of the application-method calls into the new
    // state and keeps it in the registry (the refs below).
    void prepareMethodCallers();
    // g_application:update(dt) (with dt) or g_application:<name>(), with
    // _TRACKBACK_ as the message handler; the stack is left as it was.
    void callApplicationMethod(const char* name, const float* dt);
    // Runs an empty scene, so that every bound node of the old state leaves
    // the stage before the swap, then asks for the swap (_reloadPending); the
    // reload ends (_reloading cleared) when that scene exits.
    void runReloadScene();
    // True when Main.lua is found and reads as something; logs otherwise.
    bool findMainScript();
    void queueLuaCall(std::unique_ptr<LuaCallObject> call);

    uint8_t _exit = 0;         // set by the script's exit request
    uint8_t _luaRunning = 1;   // the frame update calls Lua only while set
    uint8_t _reloading = 0;    // a reload is under way
    uint8_t _reloadPending = 0; // the swap happens in the next frame update
    bool _hasMainScript = false; // the last launch found a readable Main.lua
    lua_State* _luaState = nullptr;
    // Registry refs in _luaState of the two Lua functions that look
    // g_application and its method up and call it under _TRACKBACK_.
    int _updateCallerRef;
    int _methodCallerRef;
    std::mutex _mutex; // guards _luaCalls
    std::atomic<bool> _hasLuaCalls{false}; // set with _luaCalls, so an empty frame takes no lock
    std::string _reloadType;
    geRefListener _refListener;
    std::vector<std::unique_ptr<LuaCallObject>> _luaCalls;
    e2d::Scheduler* _scheduler = nullptr; // retained from launch to shutdown
};
