#include "engine/scene/Director.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Configuration.h"
#include "engine/core/Console.h"
#include "engine/core/Event.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Value.h"
#include "engine/platform/AccelerometerDispatcher.h"
#include "engine/platform/Application.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/Image.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/GroupCommand.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/AnimationCache.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DrawPrimitives.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/FontFNT.h"
#include "engine/text/FontFreeType.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>

namespace e2d {

namespace {

// The global order of what lies over the GL view (its platform views and
// what draws after the visit): above any order the scene gives.
constexpr float kOverlayGlobalOrder = 3.0e38f;

// Each director's group of what lies over the GL view, made with its
// renderer (whose group ids it takes).
std::map<const Director*, std::unique_ptr<GroupCommand>>& overlayCommands()
{
    static auto* commands = new std::map<const Director*, std::unique_ptr<GroupCommand>>();
    return *commands;
}

} // namespace

const char* const Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* const Director::EVENT_AFTER_DRAW = "director_after_draw";
const char* const Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* const Director::EVENT_AFTER_UPDATE = "director_after_update";

namespace {

constexpr ssize_t kSceneStackReserve = 15;
// While paused the frame is still drawn, four times a second.
constexpr double kPausedAnimationInterval = 0.25;

// The configuration keys read at start-up.
constexpr const char* kConfigFps = "e2d.fps";
constexpr int kDefaultFps = 60;
constexpr const char* kConfigDisplayFps = "e2d.display_fps";
constexpr const char* kConfigProjection = "e2d.gl.projection";
constexpr const char* kConfigPngPixelFormat = "e2d.texture.pixel_format_for_png";
constexpr const char* kConfigPvrPremultiplied = "e2d.texture.pvrv2_has_alpha_premultiplied";

Director* s_sharedDirector = nullptr;
Director::ClockFunction s_clock;
std::function<void()> s_endObserver;

// Hands every logged line to the director's console while it exists.
void forwardLogToConsole(const char* line)
{
    Director* director = s_sharedDirector;
    if (director && director->getConsole()) {
        director->getConsole()->log(line);
    }
}

// Seconds from `earlier` to `later`.
float secondsBetween(const Director::TimeStamp& earlier, const Director::TimeStamp& later)
{
    return static_cast<float>(later.seconds - earlier.seconds) +
           static_cast<float>(later.microseconds - earlier.microseconds) / 1000000.0f;
}

// The texture settings of the configuration; an unknown pixel format name
// keeps the current default.
void applyTextureDefaults(Configuration* conf)
{
    const std::string format = conf->getValue(kConfigPngPixelFormat, Value("rgba8888")).asString();
    if (format == "rgba8888") {
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    } else if (format == "rgba4444") {
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    } else if (format == "rgba5551") {
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGB5A1);
    }
    Image::setPVRImagesHavePremultipliedAlpha(conf->getValue(kConfigPvrPremultiplied, Value(false)).asBool());
}

} // namespace

Director* Director::getInstance()
{
    if (!s_sharedDirector) {
        auto* director = new DisplayLinkDirector();
        director->_invalid = false;
        s_sharedDirector = director;
        director->init();
    }
    return s_sharedDirector;
}

void Director::destroyInstance()
{
    if (s_sharedDirector) {
        s_sharedDirector->purgeDirector();
    }
}

void Director::setClock(ClockFunction clock)
{
    s_clock = std::move(clock);
}

void Director::setEndObserver(std::function<void()> observer)
{
    s_endObserver = std::move(observer);
}

bool Director::readClock(TimeStamp* now)
{
    if (s_clock) {
        return s_clock(now);
    }
    // Monotonic, so that setting the wall clock never makes a huge or a
    // zero step.
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return false;
    }
    now->seconds = ts.tv_sec;
    now->microseconds = ts.tv_nsec / 1000;
    return true;
}

bool Director::init()
{
    // Defaults from the configuration.
    Configuration* conf = Configuration::getInstance();
    _animationInterval = 1.0 / conf->getValue(kConfigFps, Value(kDefaultFps)).asDouble();
    _oldAnimationInterval = _animationInterval;
    _displayStats = conf->getValue(kConfigDisplayFps, Value(false)).asBool();
    const std::string projection = conf->getValue(kConfigProjection, Value("3d")).asString();
    if (projection == "3d") {
        _projection = PROJECTION_3D;
    } else if (projection == "2d") {
        _projection = PROJECTION_2D;
    } else if (projection == "custom") {
        _projection = PROJECTION_CUSTOM;
    }
    applyTextureDefaults(conf);

    _scenesStack.reserve(kSceneStackReserve);
    _secondsPerFrame = 1.0f;
    _paused = false;
    _purgeDirectorInNextLoop = false;
    _restartDirectorInNextLoop = false;
    _winSizeInPoints = Size::ZERO;
    _openGLView = nullptr;
    _contentScaleFactor = 1.0f;
    // No start has stamped the clock yet: the first frame, with or without a
    // scene run before it, steps 0 rather than the clock's whole reading.
    _nextDeltaTimeZero = true;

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

    createTextureCache();
    initMatrixStack();
    RenderHost::install(this);
    _renderer = new Renderer();
    overlayCommands()[this] = std::make_unique<GroupCommand>();
    _console = new Console(FileUtils::getInstance()->getWritablePath());
    setLogForwarder(forwardLogToConsole);

    // HTTP responses and acceleration samples arrive through the shared
    // director's scheduler; samples are dispatched as events.
    if (s_sharedDirector == this) {
        network::HttpClient::getInstance()->setScheduler(_scheduler);
        AccelerometerDispatcher* accelerometer = AccelerometerDispatcher::getInstance();
        accelerometer->setScheduler(_scheduler);
        EventDispatcher* dispatcher = _eventDispatcher;
        accelerometer->setDispatchHook([dispatcher](EventAcceleration* event) { dispatcher->dispatchEvent(event); });
    }
    return true;
}

void Director::createTextureCache()
{
    _textureCache = new TextureCache();
    _textureCache->setScheduler(_scheduler);
}

void Director::destroyTextureCache()
{
    if (_textureCache) {
        _textureCache->waitForQuit();
        _textureCache->release();
        _textureCache = nullptr;
    }
}

Director::~Director()
{
    // The console goes below; stop handing it log lines first.
    setLogForwarder(nullptr);
    if (RenderHost::get() == this) {
        RenderHost::install(nullptr);
    }
    network::HttpClient* http = network::HttpClient::getInstance();
    if (http->getScheduler() == _scheduler) {
        http->setScheduler(nullptr);
    }
    if (s_sharedDirector == this) {
        AccelerometerDispatcher* accelerometer = AccelerometerDispatcher::getInstance();
        accelerometer->setScheduler(nullptr);
        accelerometer->setDispatchHook(nullptr);
    }
    destroyTextureCache();

    E2D_SAFE_RELEASE(_runningScene);
    E2D_SAFE_RELEASE(_scheduler);
    E2D_SAFE_RELEASE(_actionManager);
    E2D_SAFE_RELEASE(_eventAfterUpdate);
    E2D_SAFE_RELEASE(_eventAfterDraw);
    E2D_SAFE_RELEASE(_eventAfterVisit);
    E2D_SAFE_RELEASE(_eventProjectionChanged);
    overlayCommands().erase(this);
    delete _renderer;
    _renderer = nullptr;
    E2D_SAFE_RELEASE(_console);
    E2D_SAFE_RELEASE(_eventDispatcher);
    E2D_SAFE_RELEASE(_openGLView);

    if (s_sharedDirector == this) {
        Configuration::destroyInstance();
        s_sharedDirector = nullptr;
    }
    // The scenes still on the stack go with the member vector.
}

// --- the frame ----------------------------------------------------------------------------

void Director::calculateDeltaTime()
{
    TimeStamp now;
    if (!readClock(&now)) {
        _deltaTime = 0;
        return;
    }
    if (_nextDeltaTimeZero) {
        _deltaTime = 0;
        _nextDeltaTimeZero = false;
    } else {
        _deltaTime = std::max(0.0f, secondsBetween(_lastUpdate, now));
    }
    _lastUpdate = now;
}

void Director::drawScene()
{
    calculateDeltaTime();

    if (_openGLView) {
        _openGLView->pollInputEvents();
    }

    // While paused, actions and timers do not advance.
    if (!_paused) {
        _scheduler->update(_deltaTime);
        _eventDispatcher->dispatchEvent(_eventAfterUpdate);
    }

    if (_openGLView) {
        // A view of a new size comes with a new depth buffer,
        // whose contents are undefined until cleared.
        const Size frameSize = _openGLView->getFrameSize();
        if (!frameSize.equals(_clearedFrameSize)) {
            _renderer->requestDepthClear();
            _clearedFrameSize = frameSize;
        }
        // So does every frame of a surface that does not keep its buffers
        // across a swap, whatever the last frame drew.
        if (!_openGLView->preservesBuffersAcrossSwap()) {
            _renderer->requestDepthClear();
        }
    }
    _renderer->clear();

    if (_nextScene) {
        setNextScene();
    }

    pushMatrix(MatrixStackType::MODELVIEW);

    if (_runningScene) {
        _renderer->setDrawnBatches(0);
        _renderer->setDrawnVertices(0);
        _runningScene->render(_renderer);
        // What lies over the GL view is drawn over the whole scene, whatever
        // the scene's global orders: the platform views in the order they
        // were added, then what draws after the visit (the SDK's views).
        std::unique_ptr<GroupCommand>& overlays = overlayCommands()[this];
        if (!overlays) {
            overlays = std::make_unique<GroupCommand>();
        }
        overlays->init(kOverlayGlobalOrder);
        _renderer->addCommand(overlays.get());
        _renderer->pushGroup(overlays->getRenderQueueID());
        if (_openGLView) {
            _openGLView->drawPlatformViews(_renderer);
        }
        _eventDispatcher->dispatchEvent(_eventAfterVisit);
        _renderer->popGroup();
    }

    if (_displayStats) {
        showStats();
    }

    _renderer->render();
    _eventDispatcher->dispatchEvent(_eventAfterDraw);

    popMatrix(MatrixStackType::MODELVIEW);

    ++_totalFrames;

    if (_openGLView) {
        _openGLView->swapBuffers();
    }

    if (_displayStats) {
        calculateMPF();
    }
}

void Director::createStatsLabel()
{
    const Vec2 origin = _openGLView ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
    _statsOverlay.createLabels(_textureCache, _contentScaleFactor, origin);
}

void Director::showStats()
{
    _statsOverlay.show(_deltaTime, _displayStats, _secondsPerFrame, _renderer);
}

void Director::calculateMPF()
{
    TimeStamp now;
    if (!readClock(&now)) {
        return;
    }
    _secondsPerFrame = _statsOverlay.calculateMPF(secondsBetween(_lastUpdate, now));
}

void Director::end()
{
    if (acceptedOutsideReset("end")) {
        _purgeDirectorInNextLoop = true;
    }
}

void Director::restart()
{
    if (acceptedOutsideReset("restart")) {
        _restartDirectorInNextLoop = true;
    }
}

void Director::pause()
{
    if (_paused) {
        return;
    }
    _oldAnimationInterval = _animationInterval;
    setAnimationInterval(kPausedAnimationInterval);
    _paused = true;
}

void Director::resume()
{
    if (!_paused) {
        return;
    }
    setAnimationInterval(_oldAnimationInterval);
    _paused = false;
    _deltaTime = 0;
    // The time spent paused never reaches the scheduler.
    _nextDeltaTimeZero = true;
}

bool Director::acceptedOutsideReset(const char* what) const
{
    if (_resetting) {
        log("Director::%s: refused while the director tears its scenes down", what);
        return false;
    }
    return true;
}

void Director::reset()
{
    if (_resetting) {
        return;
    }
    _resetting = true;
    _scheduler->unscheduleAll();
    _eventDispatcher->removeAllEventListeners();

    if (Scene* leaving = _runningScene) {
        leaving->onExit();
        leaving->cleanup();
        _runningScene = nullptr;
        leaving->release();
    }
    _runningScene = nullptr;
    _nextScene = nullptr;
    _scenesStack.clear();

    // Nodes off the scene may still have actions; their entries hold the
    // nodes and the nodes hold the manager, so drop them or neither dies.
    _actionManager->removeAllActions();

    stopAnimation();

    _statsOverlay.releaseLabels();

    // Bitmap-font descriptions are read again and FreeType made anew on the
    // next use; fonts still alive keep theirs.
    FontFNT::purgeCachedData();
    FontFreeType::shutdownFreeType();

    DrawPrimitives::free();

    // The engine's caches, in an order where nothing still in a cache needs
    // one destroyed before it.
    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    GLProgramStateCache::destroyInstance();
    GLProgramCache::destroyInstance();
    FileUtils::destroyInstance();

    // Also resets the matrix stacks.
    GL::invalidateStateCache();

    // The loader thread quits before the cache goes.
    destroyTextureCache();
    _resetting = false;
}

void Director::purgeDirector()
{
    if (s_endObserver) {
        s_endObserver();
    }
    reset();

    if (_openGLView) {
        GLView* view = _openGLView;
        _openGLView = nullptr;
        // Ends the display link and releases the view (the director's reference).
        view->end();
    }

    release();
}

void Director::restartDirector()
{
    reset();

    createTextureCache();
    _scheduler->scheduleUpdate(_actionManager, Scheduler::SYSTEM_PRIORITY, false);

    PoolManager::getInstance()->getCurrentPool()->clear();
}

// --- GL view --------------------------------------------------------------------------------

void Director::setOpenGLView(GLView* openGLView)
{
    if (openGLView == _openGLView) {
        return;
    }
    E2D_SAFE_RETAIN(openGLView);
    E2D_SAFE_RELEASE(_openGLView);
    _openGLView = openGLView;
    if (!_openGLView) {
        return;
    }

    // The view's context is current: read what the GPU offers.
    Configuration::getInstance()->gatherGPUInfo();

    _winSizeInPoints = _openGLView->getDesignResolutionSize();
    createStatsLabel();
    setGLDefaultValues();
    _renderer->initGLView();
    _renderer->requestDepthClear();
    _eventDispatcher->setEnabled(true);
}

void Director::onDesignResolutionChanged(const Size& designSize)
{
    _winSizeInPoints = designSize;
    if (_openGLView) {
        createStatsLabel();
        setGLDefaultValues();
    }
}

// --- scenes -----------------------------------------------------------------------------------

void Director::runWithScene(Scene* scene)
{
    if (!scene) {
        log("Director::runWithScene: null scene ignored");
        return;
    }
    if (!acceptedOutsideReset("runWithScene")) {
        return;
    }
    _sendCleanupToScene = false;
    _scenesStack.pushBack(scene);
    _nextScene = scene;
    startAnimation();
}

void Director::replaceScene(Scene* scene)
{
    if (!scene) {
        log("Director::replaceScene: null scene ignored");
        return;
    }
    if (!acceptedOutsideReset("replaceScene")) {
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

void Director::popScene()
{
    if (_scenesStack.empty() || !acceptedOutsideReset("popScene")) {
        return;
    }
    _scenesStack.popBack();
    if (_scenesStack.empty()) {
        // The scene popped may have been the one pending (the stack held it).
        _nextScene = nullptr;
        end();
        return;
    }
    _sendCleanupToScene = true;
    _nextScene = _scenesStack.back();
}

void Director::setNextScene()
{
    if (!_nextScene) {
        return;
    }
    if (Scene* leaving = _runningScene) {
        const bool cleanupLeaving = _sendCleanupToScene;
        leaving->onExitTransitionDidStart();
        leaving->onExit();
        if (cleanupLeaving) {
            leaving->cleanup();
        }
        _runningScene = nullptr;
        leaving->release();
    }
    // The scene asked for last: the leaving scene's handlers may have asked
    // for another one (or popped the last).
    Scene* entering = _nextScene;
    _nextScene = nullptr;
    if (!entering) {
        return;
    }
    _runningScene = entering;
    _runningScene->retain();

    entering->onEnter();
    entering->onEnterTransitionDidFinish();
}

// --- DisplayLinkDirector --------------------------------------------------------------------

void DisplayLinkDirector::setAnimationInterval(double interval)
{
    _animationInterval = interval;
    if (!_invalid) {
        stopAnimation();
        startAnimation();
    }
}

void DisplayLinkDirector::startAnimation()
{
    readClock(&_lastUpdate);
    _invalid = false;
    if (Application* application = Application::getInstance()) {
        application->setAnimationInterval(_animationInterval);
    }
    // No time spent stopped reaches the scheduler.
    _nextDeltaTimeZero = true;
}

void DisplayLinkDirector::mainLoop()
{
    if (!acceptedOutsideReset("mainLoop")) {
        return;
    }
    if (_inFrame) {
        // The scheduler, the render queue and a purge all assume one frame
        // at a time.
        log("Director::mainLoop: called from inside a frame; ignored");
        return;
    }
    if (_purgeDirectorInNextLoop) {
        _purgeDirectorInNextLoop = false;
        purgeDirector();
    } else if (_restartDirectorInNextLoop) {
        _restartDirectorInNextLoop = false;
        restartDirector();
    } else if (!_invalid) {
        _inFrame = true;
        drawScene();
        // Objects nobody kept during the frame die here.
        PoolManager::getInstance()->getCurrentPool()->clear();
        _inFrame = false;
    }
}

// --- projection -----------------------------------------------------------------------

float Director::getZEye() const
{
    // The eye at height / 1.1566 puts (very nearly: 2 tan 30° is 1.1547) the
    // window's height in the 60° field of view.
    return _winSizeInPoints.height / kZEyeDivisor;
}

void Director::setProjection(Projection projection)
{
    const Size size = _winSizeInPoints;
    if (_openGLView) {
        _openGLView->setViewPortInPoints(0, 0, size.width, size.height);
    }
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
    const Size& design = _openGLView ? _openGLView->getDesignResolutionSize() : _winSizeInPoints;
    const Vec4 clip(2.0f * point.x / design.width - 1.0f, 1.0f - 2.0f * point.y / design.height, zClip, 1.0f);
    const Vec4 glCoord = inverse * clip;
    return Vec2(glCoord.x / glCoord.w, glCoord.y / glCoord.w);
}

bool Director::isVisitingNonDefaultCamera() const
{
    const Camera* visiting = Camera::getVisitingCamera();
    return visiting && (!_runningScene || visiting != _runningScene->getDefaultCamera());
}

float Director::getDepthInView(const Mat4& transform) const
{
    if (const Camera* visiting = Camera::getVisitingCamera()) {
        return visiting->getDepthInView(transform);
    }
    return -transform.m[14];
}

const std::vector<SceneLight>& Director::getSceneLights() const
{
    static const std::vector<SceneLight> kNoLights;
    return _runningScene ? _runningScene->getLights() : kNoLights;
}

} // namespace e2d
