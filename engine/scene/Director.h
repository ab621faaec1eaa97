#pragma once
// Director: the process-wide owner of the frame's services. It owns the
// scheduler, the action manager (whose update it schedules at the system
// priority), the event dispatcher with the director's four custom events
// ("director_after_update", "director_after_visit", "director_after_draw",
// "director_projection_changed", each carrying the director as user data)
// and the log console, keeps the stack of scenes and the running
// scene, and knows the window size and the content scale factor. Nodes take
// their scheduler, action manager and event dispatcher from it when they are
// constructed. The event dispatcher stays disabled until a GL view arrives.
//
// getInstance() creates it on first use; destroyInstance() tears it down
// (running scene exited and cleaned up, every scheduled callback and event
// listener dropped).
// While it exists every e2d::log line is also handed to its console.
// Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Vector.h"

namespace e2d {

class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;

class Director : public Ref {
public:
    // The names of the director's custom events.
    static const char* const EVENT_PROJECTION_CHANGED;
    static const char* const EVENT_AFTER_DRAW;
    static const char* const EVENT_AFTER_VISIT;
    static const char* const EVENT_AFTER_UPDATE;

    // Created (and initialised) on first use.
    static Director* getInstance();
    // Tears the director down; nothing when there is none.
    static void destroyInstance();

    ~Director() override;

    virtual bool init();

    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    Console* getConsole() const { return _console; }
    // Null until a renderer is installed.
    Renderer* getRenderer() const { return _renderer; }

    // --- scenes -------------------------------------------------------------
    Scene* getRunningScene() const { return _runningScene; }
    // Pushes the first scene; it becomes the running scene at the next switch.
    void runWithScene(Scene* scene);
    // Replaces the top of the scene stack; the outgoing scene is cleaned up
    // at the switch.
    void replaceScene(Scene* scene);
    // Makes the pending scene the running one: the outgoing scene exits (and
    // is cleaned up when it was replaced), the new one enters.
    void setNextScene();
    ssize_t getSceneCount() const { return _scenesStack.size(); }

    // --- sizes ------------------------------------------------------------------
    // Points.
    const Size& getWinSize() const { return _winSizeInPoints; }
    Size getWinSizeInPixels() const { return _winSizeInPoints * _contentScaleFactor; }
    // Pixels per point.
    float getContentScaleFactor() const { return _contentScaleFactor; }
    void setContentScaleFactor(float scaleFactor) { _contentScaleFactor = scaleFactor; }

protected:
    Director() = default;

    // Drops everything the frame holds: scheduled work, event listeners (but
    // those of the dispatcher's internal ids), the running scene (exited and
    // cleaned up) and the scene stack.
    void reset();

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    EventCustom* _eventProjectionChanged = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;

    Scene* _runningScene = nullptr; // retained
    Scene* _nextScene = nullptr;    // held by the scene stack
    bool _sendCleanupToScene = false;
    Vector<Scene*> _scenesStack;

    Size _winSizeInPoints;
    float _contentScaleFactor = 1.0f;

    Renderer* _renderer = nullptr;
    Console* _console = nullptr;
};

} // namespace e2d
