/*
 * Creates and tears down an EGL pbuffer context and reads its pixels back. init runs a fixed
 * sequence: the shared display, a config, the pbuffer, the context, then making them current. On
 * any failure it records a reason in _error and calls destroy, which frees whichever handles were
 * set and resets the size. The display comes from a function-local static, so it is opened once
 * and never terminated. Without a context, makeCurrent, swapBuffers and readPixels answer false or
 * empty, which is how a failed or destroyed surface behaves.
 */
#include "HeadlessSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstring>

namespace e2d {

namespace {

// The display is opened once per process and kept: initialising the driver
// is the slow part of making a surface, and keeping it loaded lets leak
// checkers name the driver's own allocations.
EGLDisplay openDisplayOnce()
{
    // The surfaceless platform needs no X or Wayland server, which is what CI has.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // This is queried with EGL_NO_DISPLAY and is null when client extensions are unsupported,
    // hence the null test before strstr.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (getPlatformDisplay && clientExts && std::strstr(clientExts, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (dpy != EGL_NO_DISPLAY && eglInitialize(dpy, nullptr, nullptr)) {
            return dpy;
        }
    }
    // This is reached when the extension is missing or the surfaceless display fails to
    // initialise.
    EGLDisplay dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (dpy != EGL_NO_DISPLAY && eglInitialize(dpy, nullptr, nullptr)) {
        return dpy;
    }
    return EGL_NO_DISPLAY;
}

EGLDisplay openDisplay()
{
    // The static is initialised once, even with several threads. A failed open stays
    // EGL_NO_DISPLAY for the whole process and is never retried.
    static EGLDisplay display = openDisplayOnce();
    return display;
}

} // namespace

HeadlessSurface::~HeadlessSurface()
{
    destroy();
}

bool HeadlessSurface::init(int width, int height, const HeadlessSurface* shareWith)
{
    // init can be called again: any previous surface and context are released first.
    destroy();
    _error.clear();
    if (width <= 0 || height <= 0) {
        _error = "surface size must be positive";
        return false;
    }
    EGLDisplay dpy = openDisplay();
    if (dpy == EGL_NO_DISPLAY) {
        _error = "no EGL display";
        return false;
    }
    // This is set before the later steps, so destroy on their failure passes its own early return
    // and frees what was made.
    _display = dpy;
    eglBindAPI(EGL_OPENGL_ES_API);

    const EGLint configAttrs[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8,
        EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Only one config is requested; a count below 1 means none matched.
    if (!eglChooseConfig(dpy, configAttrs, &config, 1, &count) || count < 1) {
        _error = "no EGL config with RGBA8, depth 24, stencil 8 and pbuffers";
        destroy();
        return false;
    }
    // EGL matches these as minimum sizes, so the chosen config can report more bits than were
    // asked for.
    eglGetConfigAttrib(dpy, config, EGL_DEPTH_SIZE, &_depthBits);
    eglGetConfigAttrib(dpy, config, EGL_STENCIL_SIZE, &_stencilBits);

    const EGLint surfaceAttrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(dpy, config, surfaceAttrs);
    if (surface == EGL_NO_SURFACE) {
        _error = "eglCreatePbufferSurface failed";
        destroy();
        return false;
    }
    _surface = surface;

    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // A shareWith that has no context, whether never initialised or destroyed, is treated as no
    // sharing.
    EGLContext share = shareWith && shareWith->_context ? static_cast<EGLContext>(shareWith->_context) : EGL_NO_CONTEXT;
    EGLContext ctx = eglCreateContext(dpy, config, share, contextAttrs);
    if (ctx == EGL_NO_CONTEXT) {
        _error = "eglCreateContext failed";
        destroy();
        return false;
    }
    _context = ctx;
    // The size is stored before makeCurrent; on failure destroy zeroes it again.
    _width = width;
    _height = height;
    if (!makeCurrent()) {
        _error = "eglMakeCurrent failed";
        destroy();
        return false;
    }
    glViewport(0, 0, width, height);
    return true;
}

void HeadlessSurface::destroy()
{
    // Repeated calls, or calls on a surface that never got a display, return here.
    if (!_display) {
        return;
    }
    EGLDisplay dpy = static_cast<EGLDisplay>(_display);
    // The context and surface are unbound first, so neither is current when it is destroyed.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (_context) {
        eglDestroyContext(dpy, static_cast<EGLContext>(_context));
    }
    if (_surface) {
        eglDestroySurface(dpy, static_cast<EGLSurface>(_surface));
    }
    _display = nullptr;
    _context = nullptr;
    _surface = nullptr;
    _width = _height = 0;
}

bool HeadlessSurface::makeCurrent()
{
    if (!_context) {
        return false;
    }
    return eglMakeCurrent(static_cast<EGLDisplay>(_display), static_cast<EGLSurface>(_surface),
                          static_cast<EGLSurface>(_surface), static_cast<EGLContext>(_context)) == EGL_TRUE;
}

bool HeadlessSurface::swapBuffers()
{
    if (!_context) {
        return false;
    }
    return eglSwapBuffers(static_cast<EGLDisplay>(_display), static_cast<EGLSurface>(_surface)) == EGL_TRUE;
}

std::vector<uint8_t> readFramebufferPixels(int width, int height)
{
    std::vector<uint8_t> pixels;
    if (width <= 0 || height <= 0) {
        return pixels;
    }
    // For example, width 3 gives 12 bytes per row, and height 2 gives a 24-byte buffer.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    pixels.resize(rowBytes * static_cast<size_t>(height));
    // Rows are read back tightly packed, matching rowBytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL reads bottom-up; flip so row 0 is the top of the image.
    std::vector<uint8_t> row(rowBytes);
    // For example, height 5 swaps rows 0 and 4, then rows 1 and 3; the middle row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = pixels.data() + static_cast<size_t>(y) * rowBytes;
        uint8_t* b = pixels.data() + static_cast<size_t>(height - 1 - y) * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
    return pixels;
}

std::vector<uint8_t> HeadlessSurface::readPixels() const
{
    if (!_context) {
        return {};
    }
    // This reads the currently bound framebuffer, which is this surface only when its context is
    // current.
    return readFramebufferPixels(_width, _height);
}

} // namespace e2d
