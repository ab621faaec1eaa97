#pragma once
// GLViewImpl: the engine's GL view on Linux. It wraps a platform view
// (E2DEAGLView: an SDL window or an off-screen surface), which it owns: the
// director talks to it to poll input, present frames, open the keyboard and
// read the content scale; the platform view forwards its touches here.
// The process-wide pixel and depth formats are those of a platform view made
// for a GL view; convertAttrs() derives them from the GL context attributes.
// create* answer autoreleased views. Main thread only.

#include "engine/platform/GLView.h"

#include <string>

namespace e2d {

class E2DEAGLView;

class GLViewImpl : public GLView {
public:
    // Formats for the next platform view: RGB565 and 24-bit depth until
    // convertAttrs() finds 8/8/8/8 colour (RGBA8) or 24/8 depth and stencil
    // (packed depth-stencil) in the context attributes.
    static std::string pixelFormat;
    static unsigned depthFormat;

    // Wraps a platform view the host made, taking it over; frame and design
    // size = the view's pixel size. Null (with a log line) for a null view.
    static GLViewImpl* createWithEAGLView(E2DEAGLView* view);
    // A window of `rect`'s size times the zoom factor, titled `viewName`.
    static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f);
    // An off-screen view of `rect`'s size in points.
    static GLViewImpl* createHeadless(const std::string& viewName, const Rect& rect,
                                      float contentScaleFactor = 1.0f);
    // Updates pixelFormat and depthFormat from GLView's context attributes.
    static void convertAttrs();

    ~GLViewImpl() override;

    // Makes a window view (convertAttrs first); false when it cannot.
    bool initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f);

    // Stops the display link, drops the platform view and releases itself.
    void end() override;
    bool isOpenGLReady() override { return _eaglView != nullptr; }
    void swapBuffers() override;
    void setIMEKeyboardState(bool open) override;
    bool windowShouldClose() override;
    // What the platform view's surface says.
    bool preservesBuffersAcrossSwap() const override;
    void pollEvents() override;

    float getFrameZoomFactor() const override { return _frameZoomFactor; }
    // Scales the design area by the factor (scale x = scale y = factor) and
    // lays the platform view out again; true.
    bool setContentScaleFactor(float scaleFactor) override;
    float getContentScaleFactor() const override;
    bool isRetinaDisplay() const override { return getContentScaleFactor() == 2.0f; }
    void* getEAGLView() const override { return _eaglView; }
    void drawPlatformViews(Renderer* renderer) override;

    E2DEAGLView* getPlatformView() const { return _eaglView; }
    // Makes the platform view's context current.
    bool makeCurrent();
    // Whether presenting waits for the display's refresh.
    bool swapPacesFrames() const;

protected:
    GLViewImpl() = default;

    // Takes over the view and sizes the frame and design area from it.
    void adopt(E2DEAGLView* view);

    E2DEAGLView* _eaglView = nullptr; // owned
    float _frameZoomFactor = 1.0f;
};

} // namespace e2d
