/*
 * Builds GL views around a platform view and forwards the director's calls to it. The create
 * functions differ only in where that view comes from: a caller's view, an SDL window scaled by
 * the zoom factor, or an off-screen view. The two paths that build a view call convertAttrs first,
 * so the static formats match the current context attributes. adopt is their shared last step.
 * Every forwarding method tests _eaglView, so after end() nulls it they do nothing or answer
 * false.
 */
#include "engine/platform/linux/GLViewImpl.h"

#include "engine/core/Log.h"
#include "engine/platform/linux/E2DDirectorCaller.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/E2DHeadlessView.h"
#include "engine/platform/linux/E2DSDLView.h"

namespace e2d {

std::string GLViewImpl::pixelFormat = kEAGLColorFormatRGB565;
unsigned GLViewImpl::depthFormat = kGLDepthComponent24OES;

// Only upgrades the formats and never resets them: once RGBA8 is set, a later call with 8/8/8/0
// attributes keeps RGBA8.
void GLViewImpl::convertAttrs()
{
    const GLContextAttrs attrs = GLView::getGLContextAttrs();
    if (attrs.redBits == 8 && attrs.greenBits == 8 && attrs.blueBits == 8 && attrs.alphaBits == 8) {
        pixelFormat = kEAGLColorFormatRGBA8;
    }
    if (attrs.depthBits == 24 && attrs.stencilBits == 8) {
        depthFormat = kGLDepth24Stencil8OES;
    }
}

GLViewImpl* GLViewImpl::createWithEAGLView(E2DEAGLView* view)
{
    // The check comes before the allocation, so a null view allocates nothing.
    if (!view) {
        log("GLViewImpl::createWithEAGLView: no platform view");
        return nullptr;
    }
    auto* glView = new GLViewImpl();
    glView->adopt(view);
    glView->autorelease();
    return glView;
}

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor)
{
    auto* glView = new GLViewImpl();
    if (!glView->initWithRect(viewName, rect, frameZoomFactor)) {
        // Plain delete: the object was never autoreleased, and no view was adopted, so its
        // destructor deletes a null pointer.
        delete glView;
        return nullptr;
    }
    glView->autorelease();
    return glView;
}

GLViewImpl* GLViewImpl::createHeadless(const std::string& viewName, const Rect& rect, float contentScaleFactor)
{
    convertAttrs();
    E2DHeadlessView* view =
        E2DHeadlessView::create(rect, pixelFormat, depthFormat, false, nullptr, false, 0, contentScaleFactor);
    if (!view) {
        return nullptr;
    }
    // Never null here, because the view was checked above, so setViewName can be called directly.
    GLViewImpl* glView = createWithEAGLView(view);
    glView->setViewName(viewName);
    return glView;
}

bool GLViewImpl::initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor)
{
    convertAttrs();
    // A zero or negative zoom falls back to 1; for example, a 480x320 rect with zoom 2 asks for a
    // 960x640 window.
    _frameZoomFactor = frameZoomFactor > 0 ? frameZoomFactor : 1.0f;
    const Rect frame(rect.origin, rect.size * _frameZoomFactor);
    E2DSDLView* view = E2DSDLView::create(viewName, frame, pixelFormat, depthFormat);
    if (!view) {
        return false;
    }
    setViewName(viewName);
    adopt(view);
    return true;
}

GLViewImpl::~GLViewImpl()
{
    delete _eaglView;
}

void GLViewImpl::adopt(E2DEAGLView* view)
{
    _eaglView = view;
    view->setGLView(this);
    // The frame comes from the view's pixel size, not from the rect; in the example above it is
    // 960x640.
    setFrameSize(static_cast<float>(view->getWidth()), static_cast<float>(view->getHeight()));
}

void GLViewImpl::end()
{
    // release() is the last step, so no member is touched after the object gives up its reference.
    E2DDirectorCaller::destroy();
    delete _eaglView;
    _eaglView = nullptr;
    release();
}

void GLViewImpl::swapBuffers()
{
    if (_eaglView) {
        _eaglView->swapBuffers();
    }
}

void GLViewImpl::setIMEKeyboardState(bool open)
{
    if (!_eaglView) {
        return;
    }
    if (open) {
        _eaglView->becomeFirstResponder();
    } else {
        _eaglView->resignFirstResponder();
    }
}

bool GLViewImpl::windowShouldClose()
{
    return _eaglView && _eaglView->shouldClose();
}

bool GLViewImpl::preservesBuffersAcrossSwap() const
{
    return _eaglView && _eaglView->swapPreservesBuffers();
}

void GLViewImpl::pollEvents()
{
    if (_eaglView) {
        _eaglView->pollEvents();
    }
}

bool GLViewImpl::setContentScaleFactor(float scaleFactor)
{
    // Both scales take the factor, and the answer is true even when there is no platform view.
    _scaleX = _scaleY = scaleFactor;
    if (_eaglView) {
        // The context is made current first so the relayout works on this view's context.
        _eaglView->makeCurrent();
        _eaglView->layoutSubviews();
    }
    return true;
}

float GLViewImpl::getContentScaleFactor() const
{
    // After end() this answers 1, so isRetinaDisplay is then false.
    return _eaglView ? _eaglView->getContentScaleFactor() : 1.0f;
}

bool GLViewImpl::makeCurrent()
{
    return _eaglView && _eaglView->makeCurrent();
}

bool GLViewImpl::swapPacesFrames() const
{
    return _eaglView && _eaglView->swapPacesFrames();
}

void GLViewImpl::drawPlatformViews(Renderer* renderer)
{
    if (_eaglView) {
        _eaglView->drawSubviews(renderer);
    }
}

} // namespace e2d
