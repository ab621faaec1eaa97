#include "engine/platform/linux/E2DES2Renderer.h"

#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/linux/E2DEAGLView.h"

#include <cstdint>

namespace e2d {

namespace {

// Logs a pending GL error the way the surface code always has.
void reportGLError(const char* where, int line)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("OpenGL error 0x%04X in %s %d", error, where, line);
    }
}

} // namespace

std::unique_ptr<E2DES2Renderer> E2DES2Renderer::create(unsigned depthFormat, unsigned pixelFormat,
                                                       bool multiSampling, unsigned numberOfSamples)
{
    std::unique_ptr<E2DES2Renderer> renderer(new E2DES2Renderer());
    renderer->_depthFormat = depthFormat;
    renderer->_pixelFormat = pixelFormat;

    glGenFramebuffers(1, &renderer->_defaultFramebuffer);
    if (!renderer->_defaultFramebuffer) {
        log("E2DES2Renderer: can't create default frame buffer");
        return nullptr;
    }
    glGenRenderbuffers(1, &renderer->_colorRenderbuffer);
    if (!renderer->_colorRenderbuffer) {
        log("E2DES2Renderer: can't create default render buffer");
        return nullptr;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->_defaultFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderer->_colorRenderbuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderer->_colorRenderbuffer);

    if (multiSampling) {
        // OpenGL ES 2.0 has no multisampled renderbuffers of its own, and
        // the extensions that add them are not used off screen.
        log("E2DES2Renderer: %u samples asked for, but multisampling is not available off screen; drawing without it",
            numberOfSamples);
    }
    reportGLError("E2DES2Renderer::create", __LINE__);
    return renderer;
}

E2DES2Renderer::~E2DES2Renderer()
{
    if (_defaultFramebuffer) {
        glDeleteFramebuffers(1, &_defaultFramebuffer);
        _defaultFramebuffer = 0;
    }
    for (GLuint* renderbuffer : {&_colorRenderbuffer, &_depthBuffer}) {
        if (*renderbuffer) {
            glDeleteRenderbuffers(1, renderbuffer);
            *renderbuffer = 0;
        }
    }
}

bool E2DES2Renderer::resizeToSize(int width, int height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _colorRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, _pixelFormat, width, height);
    _backingWidth = width;
    _backingHeight = height;
    reportGLError("E2DES2Renderer::resizeToSize", __LINE__);

    if (_depthFormat) {
        if (!_depthBuffer) {
            glGenRenderbuffers(1, &_depthBuffer);
            if (!_depthBuffer) {
                log("E2DES2Renderer: can't create depth buffer");
                return false;
            }
        }
        glBindRenderbuffer(GL_RENDERBUFFER, _depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, _depthFormat, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthBuffer);
        if (_depthFormat == kGLDepth24Stencil8OES) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthBuffer);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, _colorRenderbuffer);
    }
    reportGLError("E2DES2Renderer::resizeToSize", __LINE__);

    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("E2DES2Renderer: framebuffer of %dx%d is not complete (0x%04X)", width, height, status);
        return false;
    }
    return true;
}

std::string E2DES2Renderer::description() const
{
    return StringUtils::format("<E2DES2Renderer = %08X | size = %ix%i>",
                               static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), _backingWidth,
                               _backingHeight);
}

} // namespace e2d
