#include "engine/scene/Director.h"

#include "engine/core/Console.h"
#include "engine/core/Event.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Scene.h"

namespace e2d {

const char* const Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* const Director::EVENT_AFTER_DRAW = "director_after_draw";
const char* const Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* const Director::EVENT_AFTER_UPDATE = "director_after_update";

namespace {

constexpr ssize_t kSceneStackReserve = 15;

Director* s_sharedDirector = nullptr;

// Hands every logged line to the director's console while it exists.
void forwardLogToConsole(const char* line)
{
    Director* director = s_sharedDirector;
    if (director && director->getConsole()) {
        director->getConsole()->log(line);
    }
}

} // namespace

Director* Director::getInstance()
{
    if (!s_sharedDirector) {
        s_sharedDirector = new Director();
        s_sharedDirector->init();
    }
    return s_sharedDirector;
}

void Director::destroyInstance()
{
    if (!s_sharedDirector) {
        return;
    }
    s_sharedDirector->reset();
    s_sharedDirector->release();
}

bool Director::init()
{
    _scenesStack.reserve(kSceneStackReserve);

    _scheduler = new Scheduler();
    _actionManager = new ActionManager();
    _scheduler->scheduleUpdate(_actionManager, Scheduler::SYSTEM_PRIORITY, false);

    _eventDispatcher = new EventDispatcher();
    _eventAfterDraw = new EventCustom(EVENT_AFTER_DRAW);
    _eventAfterDraw->setUserData(this);
    _eventAfterVisit = new EventCustom(EVENT_AFTER_VISIT);
    _eventAfterVisit->setUserData(this);
    _eventAfterUpdate = new EventCustom(EVENT_AFTER_UPDATE);
    _eventAfterUpdate->setUserData(this);
    _eventProjectionChanged = new EventCustom(EVENT_PROJECTION_CHANGED);
    _eventProjectionChanged->setUserData(this);

    _console = new Console(std::string());
    setLogForwarder(forwardLogToConsole);
    return true;
}

Director::~Director()
{
    // The console goes below; stop handing it log lines first.
    setLogForwarder(nullptr);

    E2D_SAFE_RELEASE(_runningScene);
    E2D_SAFE_RELEASE(_scheduler);
    E2D_SAFE_RELEASE(_actionManager);
    E2D_SAFE_RELEASE(_eventAfterUpdate);
    E2D_SAFE_RELEASE(_eventAfterDraw);
    E2D_SAFE_RELEASE(_eventAfterVisit);
    E2D_SAFE_RELEASE(_eventProjectionChanged);
    E2D_SAFE_RELEASE(_console);
    E2D_SAFE_RELEASE(_eventDispatcher);

    if (s_sharedDirector == this) {
        s_sharedDirector = nullptr;
    }
}

void Director::reset()
{
    _scheduler->unscheduleAll();
    _eventDispatcher->removeAllEventListeners();

    if (_runningScene) {
        _runningScene->onExit();
        _runningScene->cleanup();
        _runningScene->release();
    }
    _runningScene = nullptr;
    _nextScene = nullptr;
    _scenesStack.clear();

    // Nodes off the scene may still have actions; their entries hold the
    // nodes and the nodes hold the manager, so drop them or neither dies.
    _actionManager->removeAllActions();
}

void Director::runWithScene(Scene* scene)
{
    if (!scene) {
        log("Director::runWithScene: null scene ignored");
        return;
    }
    _sendCleanupToScene = false;
    _scenesStack.pushBack(scene);
    _nextScene = scene;
}

void Director::replaceScene(Scene* scene)
{
    if (!scene) {
        log("Director::replaceScene: null scene ignored");
        return;
    }
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    if (scene == _nextScene) {
        return;
    }
    if (_nextScene) {
        if (_nextScene->isRunning()) {
            _nextScene->onExit();
        }
        _nextScene->cleanup();
        _nextScene = nullptr;
    }

    _sendCleanupToScene = true;
    _scenesStack.replace(_scenesStack.size() - 1, scene);
    _nextScene = scene;
}

void Director::setNextScene()
{
    if (!_nextScene) {
        return;
    }
    if (_runningScene) {
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        if (_sendCleanupToScene) {
            _runningScene->cleanup();
        }
        _runningScene->release();
    }
    _runningScene = _nextScene;
    _runningScene->retain();
    _nextScene = nullptr;

    _runningScene->onEnter();
    _runningScene->onEnterTransitionDidFinish();
}

} // namespace e2d
