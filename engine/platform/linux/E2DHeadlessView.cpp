#include "engine/platform/linux/E2DHeadlessView.h"

#include "engine/core/Log.h"
#include "engine/platform/GLProcAddress.h"

#include <GLES2/gl2ext.h>

#include <cstring>

namespace e2d {

namespace {

// glDiscardFramebufferEXT when the context offers it, else null.
PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebuffer()
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions || !std::strstr(extensions, "GL_EXT_discard_framebuffer")) {
        return nullptr;
    }
    return reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(getGLProcAddress("glDiscardFramebufferEXT"));
}

} // namespace

E2DHeadlessView::E2DHeadlessView(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat,
                                 bool preserveBackbuffer, bool multiSampling, unsigned numberOfSamples,
                                 float contentScaleFactor)
    : E2DEAGLView(frame, pixelFormat, depthFormat, preserveBackbuffer, multiSampling, numberOfSamples,
                  contentScaleFactor)
{
}

E2DHeadlessView* E2DHeadlessView::create(const Rect& frame, const std::string& pixelFormat, unsigned depthFormat,
                                         bool preserveBackbuffer, E2DHeadlessView* sharegroup, bool multiSampling,
                                         unsigned numberOfSamples, float contentScaleFactor)
{
    auto* view = new E2DHeadlessView(frame, pixelFormat, depthFormat, preserveBackbuffer, multiSampling,
                                     numberOfSamples, contentScaleFactor);
    if (!view->setupSurfaceWithSharegroup(sharegroup)) {
        delete view;
        return nullptr;
    }
    view->layoutSubviews();
    return view;
}

E2DHeadlessView::~E2DHeadlessView()
{
    // The framebuffers belong to this view's context.
    if (_surface.isValid()) {
        _surface.makeCurrent();
        _renderer.reset();
    }
}

bool E2DHeadlessView::createSurface(E2DEAGLView* sharegroup)
{
    const int width = getWidth();
    const int height = getHeight();
    auto* shared = dynamic_cast<E2DHeadlessView*>(sharegroup);
    if (sharegroup && !shared) {
        log("E2DHeadlessView: a share group must be another headless view; creating the context alone");
    }
    if (!_surface.init(width, height, shared ? &shared->_surface : nullptr)) {
        log("E2DHeadlessView: cannot make a %dx%d surface: %s", width, height, _surface.lastError().c_str());
        return false;
    }
    _renderer = E2DES2Renderer::create(_depthFormat, convertPixelFormat(_pixelFormat), _multiSampling,
                                       _requestedSamples);
    if (!_renderer) {
        return false;
    }
    takeMultisamplingFromRenderer();
    // Frames draw into framebuffers of the view's own, which keep what was
    // drawn until drawn over, unless presenting discards it: the multisample
    // buffers are discarded once resolved.
    _swapPreservesBuffers = !_multiSampling;
    return true;
}

void E2DHeadlessView::takeMultisamplingFromRenderer()
{
    _multiSampling = _renderer->isMultiSampling();
    _samplesToUse = _renderer->samplesToUse();
}

bool E2DHeadlessView::resizeSurface()
{
    const bool complete = _renderer->resizeToSize(getWidth(), getHeight());
    _size = _renderer->backingSize();
    takeMultisamplingFromRenderer();
    return complete;
}

void E2DHeadlessView::presentSurface()
{
    static PFNGLDISCARDFRAMEBUFFEREXTPROC discard = discardFramebuffer();
    const bool mayDiscard = _discardFramebufferSupported && discard;
    if (_renderer->isMultiSampling()) {
        _renderer->resolve();
        // What was drawn now lives in the default framebuffer; the
        // multisample buffers are drawn anew next frame.
        if (mayDiscard) {
            const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
            discard(GL_FRAMEBUFFER, _depthFormat ? 2 : 1, attachments);
        }
    } else if (mayDiscard && _depthFormat && !_swapPreservesBuffers) {
        // The depth of a presented frame is not kept: the next one clears it.
        const GLenum attachments[] = {GL_DEPTH_ATTACHMENT};
        discard(GL_FRAMEBUFFER, 1, attachments);
    }
    glFlush();
}

std::vector<uint8_t> E2DHeadlessView::readPixels() const
{
    if (!_renderer || !_renderer->isMultiSampling()) {
        return E2DEAGLView::readPixels();
    }
    // A multisample buffer cannot be read: the frame so far is resolved
    // into the default framebuffer and read from there.
    _renderer->resolve();
    glBindFramebuffer(GL_FRAMEBUFFER, _renderer->defaultFrameBuffer());
    std::vector<uint8_t> pixels = E2DEAGLView::readPixels();
    glBindFramebuffer(GL_FRAMEBUFFER, _renderer->msaaFrameBuffer());
    return pixels;
}

bool E2DHeadlessView::makeCurrent()
{
    return _surface.makeCurrent();
}

void E2DHeadlessView::resize(const Size& frameSize)
{
    _frame.size = frameSize;
    makeCurrent();
    layoutSubviews();
}

} // namespace e2d
