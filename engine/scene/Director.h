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
// It also keeps the model-view, projection and texture matrix stacks and
// loads the window's projection; as the render host it hands the renderer,
// the GL programs and the render commands their matrices and frame clock.
//
// getInstance() creates it on first use; destroyInstance() tears it down
// (running scene exited and cleaned up, every scheduled callback and event
// listener dropped).
// While it exists every e2d::log line is also handed to its console.
// Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vector.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHost.h"

namespace e2d {

class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

class Director : public Ref, public RenderHost {
public:
    enum Projection {
        PROJECTION_2D = 0,     // orthographic over the window, origin bottom left
        PROJECTION_3D = 1,     // 60° perspective with the window at depth 0
        PROJECTION_CUSTOM = 2, // loaded by the caller
    };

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
    // Made with the director; its GL buffers are created by initGLView once
    // a GL context is current.
    Renderer* getRenderer() const override { return _renderer; }
    // Shares the textures of the engine; its asynchronous loads are delivered
    // through this director's scheduler.
    TextureCache* getTextureCache() const { return _textureCache; }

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
    const Size& getWinSize() const override { return _winSizeInPoints; }
    Size getWinSizeInPixels() const { return _winSizeInPoints * _contentScaleFactor; }
    // Pixels per point.
    float getContentScaleFactor() const { return _contentScaleFactor; }
    void setContentScaleFactor(float scaleFactor) { _contentScaleFactor = scaleFactor; }

    // --- matrix stacks and projection --------------------------------------------
    // Empties the three stacks and pushes one identity matrix on each.
    void initMatrixStack() { _matrixStack.reset(); }
    void resetMatrixStack() override { _matrixStack.reset(); }
    // Any type other than the three does nothing (pop never removes the
    // bottom matrix).
    void pushMatrix(MatrixStackType type) { _matrixStack.push(type); }
    void popMatrix(MatrixStackType type) { _matrixStack.pop(type); }
    void loadIdentityMatrix(MatrixStackType type) { _matrixStack.loadIdentity(type); }
    void loadMatrix(MatrixStackType type, const Mat4& mat) { _matrixStack.load(type, mat); }
    // top = top · mat.
    void multiplyMatrix(MatrixStackType type, const Mat4& mat) { _matrixStack.multiply(type, mat); }
    // The top; a type other than PROJECTION and TEXTURE answers the model-view.
    const Mat4& getMatrix(MatrixStackType type) const override { return _matrixStack.top(type); }

    // Loads the projection for the window size (2D or 3D; custom loads
    // nothing), resets the model-view and sends "director_projection_changed".
    void setProjection(Projection projection);
    Projection getProjection() const { return _projection; }
    // Distance of the 3D eye from the window plane: window height / 1.1566.
    float getZEye() const;
    // Premultiplied alpha blending, the renderer's depth test off, and the
    // current projection loaded again. Needs the GL context.
    void setGLDefaultValues();
    // out = projection top · model-view top (nothing for a null out).
    void getClipTransform(Mat4* out) const;
    // A point in view coordinates (origin top left, y down, design units) to
    // GL coordinates (origin bottom left) through the current matrices. The
    // design size is the window size.
    Vec2 convertToGL(const Vec2& point) const;

    // --- frame clock (the GL programs' time uniforms) ------------------------------
    uint32_t getTotalFrames() const override { return _totalFrames; }
    // Seconds between frames.
    double getAnimationInterval() const override { return _animationInterval; }

    // --- what the render commands ask of the visiting camera and the scene -----
    // No cameras or lights exist yet: culling always runs against the window,
    // depths are measured from the origin looking down −z, there are no lights.
    bool isVisitingNonDefaultCamera() const override { return false; }
    float getDepthInView(const Mat4& transform) const override { return -transform.m[14]; }
    const std::vector<SceneLight>& getSceneLights() const override;

protected:
    Director() = default;

    // Drops everything the frame holds: scheduled work, event listeners (but
    // those of the dispatcher's internal ids), the running scene (exited and
    // cleaned up) and the scene stack; then destroys the animation and
    // sprite-frame caches and the texture cache.
    void reset();
    // Stops the texture loader, then releases the cache.
    void destroyTextureCache();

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
    TextureCache* _textureCache = nullptr;

    MatrixStack _matrixStack;
    Projection _projection = PROJECTION_3D;
    uint32_t _totalFrames = 0;
    double _animationInterval = 1.0 / 60.0;
};

} // namespace e2d
