#pragma once
// Director: the process-wide owner of the frame. It owns the scheduler, the
// action manager (whose update it schedules at the system priority), the
// event dispatcher with the director's four custom events
// ("director_after_update", "director_after_visit", "director_after_draw",
// "director_projection_changed", each carrying the director as user data),
// the renderer, the texture cache and the log console; it keeps the stack of scenes and the
// running scene, and once per display-link tick computes the time step, runs
// the scheduler, switches scenes, renders the running scene through its
// cameras and presents the frame. Nodes take their scheduler, action manager
// and event dispatcher from it when they are constructed. The event
// dispatcher stays disabled until a GL view arrives.
//
// It also keeps the model-view, projection and texture matrix stacks and
// loads the window's projection; as the render host it hands the renderer,
// the GL programs and the render commands their matrices, frame clock,
// visiting camera and lights.
//
// getInstance() creates a DisplayLinkDirector on first use. end() (or popping
// the last scene) asks for the director to be purged at the next mainLoop;
// destroyInstance() purges it at once. While it exists every e2d::log line
// is also handed to its console. Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vector.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHost.h"
#include "engine/scene/StatsOverlay.h"

#include <cstdint>
#include <functional>

namespace e2d {

class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class GLView;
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

    // A time stamp: whole seconds and microseconds.
    struct TimeStamp {
        int64_t seconds = 0;
        int64_t microseconds = 0;
    };
    // Reads the frame clock; false when the clock cannot be read. The
    // default reads the system's monotonic clock.
    using ClockFunction = std::function<bool(TimeStamp* now)>;

    // The fixed values of the 2D and 3D projections (shared with the scenes'
    // default cameras): the 3D eye's distance divisor, field of view
    // (degrees) and near plane, and the 2D depth range ±kDepth2D.
    static constexpr float kZEyeDivisor = 1.1566f;
    static constexpr float kFieldOfView = 60.0f;
    static constexpr float kNearPlane3D = 10.0f;
    static constexpr float kDepth2D = 1024.0f;

    // The names of the director's custom events.
    static const char* const EVENT_PROJECTION_CHANGED;
    static const char* const EVENT_AFTER_DRAW;
    static const char* const EVENT_AFTER_VISIT;
    static const char* const EVENT_AFTER_UPDATE;

    // Created (and initialised) on first use.
    static Director* getInstance();
    // Purges the director now (as end() does at the next loop pass): scenes
    // and scheduled work dropped, caches destroyed, the GL view ended.
    // Nothing when there is none.
    static void destroyInstance();
    // Replaces the frame clock (tests); null goes back to the system clock.
    static void setClock(ClockFunction clock);
    // Called as the director starts to end (end() at the next loop pass,
    // the last scene popped, the window closed, destroyInstance), before any
    // scene leaves the stage: the host's teardown starts there. Null for
    // none.
    static void setEndObserver(std::function<void()> observer);

    ~Director() override;

    virtual bool init();

    // --- the frame ------------------------------------------------------------------
    // Seconds between frames; DisplayLinkDirector restarts the display link
    // with it unless animation is stopped.
    virtual void setAnimationInterval(double interval) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    // Once per display-link tick: purge or restart when asked, else (unless
    // animation is stopped) draw a frame and drain the autorelease pool.
    // Called again from inside the frame (a script or callback), it does
    // nothing: a frame never runs inside another.
    virtual void mainLoop() = 0;
    // One frame: time step, input, scheduler, scene switch, render, present.
    void drawScene();

    // Asks for the purge at the next mainLoop.
    void end();
    // Asks for a restart at the next mainLoop: everything is dropped as by
    // end(), but the director and its GL view stay; animation stays stopped
    // until the next runWithScene or startAnimation.
    void restart();
    // Freezes the scheduler and draws four frames a second; resume() brings
    // back the interval from before the first pause.
    void pause();
    void resume();
    bool isPaused() const { return _paused; }

    // Time step of the current frame, seconds.
    float getDeltaTime() const { return _deltaTime; }
    uint32_t getTotalFrames() const override { return _totalFrames; }
    // Seconds between frames.
    double getAnimationInterval() const override { return _animationInterval; }
    // The statistics overlay's switch: frame rate and seconds per frame, draw
    // calls and vertices, drawn over the scene in the lower left.
    void setDisplayStats(bool displayStats) { _displayStats = displayStats; }
    bool isDisplayStats() const { return _displayStats; }
    // Seconds spent producing a frame, smoothed; 1.0 until measured.
    float getSecondsPerFrame() const { return _secondsPerFrame; }
    // (Re)makes the overlay's labels at the visible origin, keeping their
    // texts: when the GL view arrives and when its design resolution changes.
    void createStatsLabel();
    // Updates the overlay's texts and queues its labels after the scene;
    // drawScene calls it while statistics are on.
    void showStats();
    // Smooths the time this frame took to produce (since its time step was
    // taken) into the seconds per frame; drawScene calls it after presenting.
    void calculateMPF();
    const StatsOverlay& getStatsOverlay() const { return _statsOverlay; }

    // --- services -------------------------------------------------------------------
    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    Console* getConsole() const { return _console; }
    Renderer* getRenderer() const override { return _renderer; }
    TextureCache* getTextureCache() const { return _textureCache; }

    // --- GL view ----------------------------------------------------------------------
    GLView* getOpenGLView() const { return _openGLView; }
    // Retains the view, takes its design size as the window size, applies
    // the GL defaults, readies the renderer's GL objects and enables the
    // event dispatcher. The view's GL context must be current.
    void setOpenGLView(GLView* openGLView);
    // Called by the GL view when its design resolution changes: the window
    // size becomes `designSize` and the GL defaults are applied again.
    void onDesignResolutionChanged(const Size& designSize);

    // --- scenes -------------------------------------------------------------
    Scene* getRunningScene() const { return _runningScene; }
    // Pushes the first scene and starts the animation; the scene becomes the
    // running scene at the next frame.
    void runWithScene(Scene* scene);
    // Replaces the top of the scene stack; the switch (with the outgoing
    // scene cleaned up) happens at the next frame.
    void replaceScene(Scene* scene);
    // Pops the top scene; the one below runs from the next frame. Popping the
    // last scene ends the director.
    void popScene();
    // Makes the pending scene the running one: the outgoing scene exits (and
    // is cleaned up when it was replaced or popped), the new one enters.
    void setNextScene();
    ssize_t getSceneCount() const { return _scenesStack.size(); }

    // --- sizes ------------------------------------------------------------------
    // Points.
    const Size& getWinSize() const override { return _winSizeInPoints; }
    Size getWinSizeInPixels() const { return _winSizeInPoints * _contentScaleFactor; }
    // Pixels per point.
    float getContentScaleFactor() const override { return _contentScaleFactor; }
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

    // Sets the GL view's viewport to the window, loads the projection for
    // the window size (2D or 3D; custom loads nothing), resets the
    // model-view and sends "director_projection_changed".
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
    // GL coordinates (origin bottom left) through the current matrices, over
    // the GL view's design size (the window size while there is no view).
    Vec2 convertToGL(const Vec2& point) const;

    // --- what the render commands ask of the visiting camera and the scene -----
    // True while a camera other than the running scene's default camera visits.
    bool isVisitingNonDefaultCamera() const override;
    // Depth in front of the visiting camera; without one, measured from the
    // origin looking down −z.
    float getDepthInView(const Mat4& transform) const override;
    // The running scene's lights (none without a running scene).
    const std::vector<SceneLight>& getSceneLights() const override;

protected:
    Director() = default;

    // Reads the frame clock; false when it cannot be read.
    static bool readClock(TimeStamp* now);

    void calculateDeltaTime();
    // Drops everything the frame holds, in a fixed order: scheduled work,
    // event listeners (but those of the dispatcher's internal ids), the
    // running scene (exited and cleaned up) and the scene stack; stops the
    // animation and destroys the engine's caches.
    void reset();
    // reset(), ends the GL view and releases the director.
    void purgeDirector();
    // reset(), then a new texture cache and the action manager scheduled again.
    void restartDirector();
    // The director's texture cache, delivering on its scheduler; destroying
    // it waits for the loader thread to quit.
    void createTextureCache();
    void destroyTextureCache();

    // Refuses (false, with a log line naming `what`) what would change the
    // scenes or run the loop while reset() tears them down: a handler of the
    // leaving scene cannot re-enter the teardown.
    bool acceptedOutsideReset(const char* what) const;

    bool _purgeDirectorInNextLoop = false;
    bool _restartDirectorInNextLoop = false;
    bool _resetting = false; // inside reset()

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    EventCustom* _eventProjectionChanged = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;

    float _deltaTime = 0.0f;
    GLView* _openGLView = nullptr; // retained
    // The view's frame size at the last clear.
    Size _clearedFrameSize;
    TextureCache* _textureCache = nullptr;

    double _animationInterval = 1.0 / 60.0;
    double _oldAnimationInterval = 1.0 / 60.0;
    bool _displayStats = false;
    bool _paused = false;
    uint32_t _totalFrames = 0;
    float _secondsPerFrame = 1.0f;
    StatsOverlay _statsOverlay;

    Scene* _runningScene = nullptr; // retained
    Scene* _nextScene = nullptr;    // held by the scene stack
    bool _sendCleanupToScene = false;
    Vector<Scene*> _scenesStack;

    TimeStamp _lastUpdate;
    bool _nextDeltaTimeZero = false;

    MatrixStack _matrixStack;
    Projection _projection = PROJECTION_3D;

    Size _winSizeInPoints;
    float _contentScaleFactor = 1.0f;

    Renderer* _renderer = nullptr;
    Console* _console = nullptr;
};

// The director of a display-link driven frame: animation can be stopped, in
// which case the display link keeps ticking but mainLoop draws nothing.
class DisplayLinkDirector : public Director {
public:
    void setAnimationInterval(double interval) override;
    // Stamps the clock, marks the animation running, hands the interval to
    // the application's display link and makes the next step 0.
    void startAnimation() override;
    void stopAnimation() override { _invalid = true; }
    void mainLoop() override;
    // Whether the animation is stopped.
    bool isInvalid() const { return _invalid; }
    // Whether mainLoop is drawing a frame right now.
    bool isInFrame() const { return _inFrame; }

protected:
    friend class Director;
    DisplayLinkDirector() = default;

    bool _invalid = false;
    bool _inFrame = false;
};

} // namespace e2d
