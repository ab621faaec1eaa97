#pragma once
// E2DHeadlessView: a platform view without a window, for tests, CI,
// screenshots and benchmarks. Its OpenGL ES 2.0 context lives on an EGL
// pbuffer (HeadlessSurface) and it draws into a framebuffer of its own
// (E2DES2Renderer) of the view's pixel size, in the view's colour and depth
// formats, multisampled when asked and the context allows. Presenting
// resolves a multisampled frame and flushes; readPixels reads the frame back.
//
// The pbuffer is never drawn into nor swapped, so its swap behaviour says
// nothing of the view's buffers: those keep their contents across frames
// (the depth of a flat frame need not be cleared again), except the
// multisample buffers, which are discarded once resolved. Told that its
// buffers are not kept (setSwapPreservesBuffers), the view discards the
// depth of each presented frame, as a driver that does not keep it may.
//
// Nothing delivers input: tests drive touches, text and the keyboard through
// the E2DEAGLView operations. Main thread only.

#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/E2DES2Renderer.h"
#include "engine/platform/linux/HeadlessSurface.h"

#include <memory>

namespace e2d {

class E2DHeadlessView : public E2DEAGLView {
public:
    // A view of `frame` (points) at `contentScaleFactor` pixels per point,
    // its context current, laid out. `sharegroup` (another headless view or
    // null) shares its GL objects. Null, with a log line, when the surface
    // cannot be made. The caller owns the view until a GLViewImpl wraps it.
    static E2DHeadlessView* create(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat,
                                   bool preserveBackbuffer = false, E2DHeadlessView* sharegroup = nullptr,
                                   bool multiSampling = false, unsigned numberOfSamples = 0,
                                   float contentScaleFactor = 1.0f);
    ~E2DHeadlessView() override;

    bool makeCurrent() override;
    // With multisampling, the frame so far resolved (the view goes on
    // drawing multisampled).
    std::vector<uint8_t> readPixels() const override;
    // The view's framebuffers (for tests of the surface).
    const E2DES2Renderer* getRenderer() const { return _renderer.get(); }
    // Gives the view a new size in points and lays it out again, as a
    // window manager would.
    void resize(const Size& frameSize);

protected:
    E2DHeadlessView(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat, bool preserveBackbuffer,
                    bool multiSampling, unsigned numberOfSamples, float contentScaleFactor);

    bool createSurface(E2DEAGLView* sharegroup) override;
    bool resizeSurface() override;
    void presentSurface() override;

private:
    // The multisampling the framebuffers have (the driver may refuse it).
    void takeMultisamplingFromRenderer();

    HeadlessSurface _surface;
    std::unique_ptr<E2DES2Renderer> _renderer;
};

} // namespace e2d
