#pragma once
// GLView: the engine's drawing surface, seen from the engine. It maps the
// game's fixed design resolution onto the real frame (in pixels) by one of
// five policies, turns rectangles in design units into GL viewport and
// scissor boxes, and turns the platform's raw touches into Touch objects and
// EventTouch events for the director's event dispatcher. It also keeps the
// process-wide GL context attributes that a platform view reads when it
// creates its surface.
//
// The platform view (GLViewImpl, engine/platform/linux) supplies the surface,
// the buffer swap and the keyboard. The touch tables are process-wide and
// shared by every view: at most kMaxTouches fingers are tracked at once, each
// keeping its slot number as its touch id from BEGAN to ENDED or CANCELLED.
// Main thread only; the viewport and scissor operations need the GL context.

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <string>

namespace e2d {

class Renderer;
class Touch;

enum class ResolutionPolicy {
    // The design area fills the frame, stretched.
    EXACT_FIT = 0,
    // The design area covers the frame with one scale; parts fall outside.
    NO_BORDER = 1,
    // The whole design area shows with one scale; borders where it is short.
    SHOW_ALL = 2,
    // The design height fills the frame; the design width follows the frame.
    FIXED_HEIGHT = 3,
    // The design width fills the frame; the design height follows the frame.
    FIXED_WIDTH = 4,
    UNKNOWN = 5,
};

// Bits of the GL surface's colour, depth and stencil buffers.
struct GLContextAttrs {
    int redBits = 5;
    int greenBits = 6;
    int blueBits = 5;
    int alphaBits = 0;
    int depthBits = 16;
    int stencilBits = 0;
};

class GLView : public Ref {
public:
    // The most fingers tracked at once.
    static constexpr int kMaxTouches = 15;

    ~GLView() override;

    // --- provided by the platform view --------------------------------------
    // Stops the display link, drops the platform view and releases the view.
    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    // Presents the frame.
    virtual void swapBuffers() = 0;
    // Opens (true) or closes the keyboard.
    virtual void setIMEKeyboardState(bool open) = 0;
    // Whether the user asked to close the window.
    virtual bool windowShouldClose() { return false; }
    // Whether the surface keeps its buffers (depth included) across a swap;
    // when it does not, their contents are undefined at the start of each
    // frame. A surface that cannot say keeps nothing.
    virtual bool preservesBuffersAcrossSwap() const { return false; }

    // Lets the platform deliver its pending input; calls pollEvents().
    virtual void pollInputEvents();
    virtual void pollEvents() {}

    // Frame size in pixels.
    virtual const Size& getFrameSize() const { return _screenSize; }
    // Sets the frame size and makes the design size equal to it; nothing is
    // recomputed.
    virtual void setFrameSize(float width, float height);

    virtual void setFrameZoomFactor(float zoomFactor) {}
    virtual float getFrameZoomFactor() const { return 1.0f; }
    virtual int getRetinaFactor() const { return 1; }

    virtual bool setContentScaleFactor(float scaleFactor) { return false; }
    virtual float getContentScaleFactor() const { return 1.0f; }
    virtual bool isRetinaDisplay() const { return false; }
    // The platform view, or null.
    virtual void* getEAGLView() const { return nullptr; }
    // Queues the views laid over the platform view (movies, web pages) in
    // the order they were added; the director calls it after the scene.
    virtual void drawPlatformViews(Renderer* renderer) {}

    // The part of the design area that shows, in design units: with
    // NO_BORDER the frame seen through the scale, otherwise the design size.
    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;

    // Ignored when a side is 0; otherwise stores the size and policy and
    // recomputes the scales and the viewport.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    virtual const Size& getDesignResolutionSize() const { return _designResolutionSize; }

    // Design units to the GL viewport / scissor box in pixels (truncated).
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    // The GL scissor box mapped back to design units.
    virtual Rect getScissorRect();

    virtual void setViewName(const std::string& viewname) { _viewName = viewname; }
    const std::string& getViewName() const { return _viewName; }

    // One batch of platform touches: ids, and positions in pixels of the
    // view with the origin at its top left. Dispatches one EventTouch with
    // the touches that survive the tracking rules.
    virtual void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]);

    // Recomputes the scales and the viewport from the frame, the design size
    // and the policy, then gives the director the (possibly changed) design
    // size as its window size. Nothing when a side is not positive.
    void updateDesignResolutionSize();
    // Pixels of the frame that show the design area.
    const Rect& getViewPortRect() const { return _viewPortRect; }
    // Pixels per design unit.
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }

    // The process-wide attributes for the next surface; 5/6/5/0, depth 16,
    // stencil 0 until the host sets its own.
    static void setGLContextAttrs(GLContextAttrs& glContextAttrs);
    static GLContextAttrs getGLContextAttrs();

protected:
    GLView();

    // The touch held by a slot of the process-wide tables (null when free),
    // for platform views that must drop a finger the system lost. Clearing
    // an entry leaves its id mapped: the next end or cancel of that id
    // forgets it. `slot` is 0 ... kMaxTouches - 1.
    static Touch*& touchInSlot(int slot);

    Size _screenSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNKNOWN;

private:
    enum class TouchPhase { ENDED, CANCELLED };
    // Records a position in view pixels, in design units, on the slot's touch.
    void placeTouch(Touch* touch, int slot, float x, float y) const;
    void handleTouchesOfEndOrCancel(TouchPhase phase, int num, intptr_t ids[], float xs[], float ys[]);
};

} // namespace e2d
