#include "engine/scene/Director.h"

#include "engine/core/Console.h"
#include "engine/core/Event.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/AnimationCache.h"
#include "engine/scene/DrawPrimitives.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"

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

    _textureCache = new TextureCache();
    _textureCache->setScheduler(_scheduler);

    initMatrixStack();
    RenderHost::install(this);
    _renderer = new Renderer();
    return true;
}

Director::~Director()
{
    // The console goes below; stop handing it log lines first.
    setLogForwarder(nullptr);
    if (RenderHost::get() == this) {
        RenderHost::install(nullptr);
    }

    destroyTextureCache();
    E2D_SAFE_RELEASE(_runningScene);
    E2D_SAFE_RELEASE(_scheduler);
    E2D_SAFE_RELEASE(_actionManager);
    E2D_SAFE_RELEASE(_eventAfterUpdate);
    E2D_SAFE_RELEASE(_eventAfterDraw);
    E2D_SAFE_RELEASE(_eventAfterVisit);
    E2D_SAFE_RELEASE(_eventProjectionChanged);
    delete _renderer;
    _renderer = nullptr;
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

    DrawPrimitives::free();
    // The caches of frames go before the textures they hold.
    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    destroyTextureCache();
}

void Director::destroyTextureCache()
{
    if (_textureCache) {
        _textureCache->waitForQuit();
        _textureCache->release();
        _textureCache = nullptr;
    }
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

// --- projection -----------------------------------------------------------------------

namespace {

// The 3D eye sits at window height / kZEyeDivisor in front of the window plane,
// which puts (very nearly: 2 tan 30° is 1.1547) the window's height in a 60°
// field of view.
constexpr float kZEyeDivisor = 1.1566f;
constexpr float kFieldOfView = 60.0f;
constexpr float kNearPlane3D = 10.0f;
constexpr float kDepth2D = 1024.0f;

} // namespace

float Director::getZEye() const
{
    return _winSizeInPoints.height / kZEyeDivisor;
}

void Director::setProjection(Projection projection)
{
    // The GL view's viewport follows the window once a view exists.
    const Size size = _winSizeInPoints;
    switch (projection) {
    case PROJECTION_2D: {
        Mat4 orthographic;
        Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -kDepth2D, kDepth2D, &orthographic);
        loadIdentityMatrix(MatrixStackType::PROJECTION);
        multiplyMatrix(MatrixStackType::PROJECTION, orthographic);
        loadIdentityMatrix(MatrixStackType::MODELVIEW);
        break;
    }
    case PROJECTION_3D: {
        const float zEye = getZEye();
        Mat4 perspective, lookAt;
        Mat4::createPerspective(kFieldOfView, size.width / size.height, kNearPlane3D, zEye + size.height / 2,
                                &perspective);
        Mat4::createLookAt(Vec3(size.width / 2, size.height / 2, zEye), Vec3(size.width / 2, size.height / 2, 0),
                           Vec3(0, 1, 0), &lookAt);
        loadIdentityMatrix(MatrixStackType::PROJECTION);
        multiplyMatrix(MatrixStackType::PROJECTION, perspective);
        multiplyMatrix(MatrixStackType::PROJECTION, lookAt);
        loadIdentityMatrix(MatrixStackType::MODELVIEW);
        break;
    }
    default:
        // Custom: the caller loads its own matrices.
        break;
    }
    _projection = projection;
    GL::onProjectionChanged();
    _eventDispatcher->dispatchEvent(_eventProjectionChanged);
}

void Director::setGLDefaultValues()
{
    GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (_renderer) {
        _renderer->setDepthTest(false);
    }
    setProjection(_projection);
}

void Director::getClipTransform(Mat4* out) const
{
    if (out) {
        Mat4::multiply(getMatrix(MatrixStackType::PROJECTION), getMatrix(MatrixStackType::MODELVIEW), out);
    }
}

Vec2 Director::convertToGL(const Vec2& point) const
{
    Mat4 transform;
    getClipTransform(&transform);
    const Mat4 inverse = transform.getInversed();

    // The clip-space depth of the origin: points land on the window plane.
    const float zClip = transform.m[14] / transform.m[15];
    const Size& design = _winSizeInPoints;
    const Vec4 clip(2.0f * point.x / design.width - 1.0f, 1.0f - 2.0f * point.y / design.height, zClip, 1.0f);
    const Vec4 glCoord = inverse * clip;
    return Vec2(glCoord.x / glCoord.w, glCoord.y / glCoord.w);
}

const std::vector<SceneLight>& Director::getSceneLights() const
{
    static const std::vector<SceneLight> kNoLights;
    return kNoLights;
}

} // namespace e2d
