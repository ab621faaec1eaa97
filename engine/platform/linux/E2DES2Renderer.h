#pragma once
// E2DES2Renderer: the framebuffer objects of an off-screen view: a default
// framebuffer with a colour renderbuffer (RGBA8 or RGB565), an optional depth
// renderbuffer (attached as the stencil buffer too when the format is packed
// depth-stencil). Multisampling is not available off screen: asking for it
// is logged and the view draws without it. The owner's context must be current for every
// operation, destruction included. Main thread only.

#include "engine/core/Geometry.h"

#include <GLES2/gl2.h>

#include <memory>
#include <string>

namespace e2d {

class E2DES2Renderer {
public:
    // Creates the default framebuffer and colour renderbuffer and leaves the
    // framebuffer bound. `pixelFormat` and `depthFormat` are GL names (depth
    // 0 for none). Null, with a log line, when GL gives no object names.
    static std::unique_ptr<E2DES2Renderer> create(unsigned depthFormat, unsigned pixelFormat, bool multiSampling,
                                                  unsigned numberOfSamples);
    ~E2DES2Renderer();
    E2DES2Renderer(const E2DES2Renderer&) = delete;
    E2DES2Renderer& operator=(const E2DES2Renderer&) = delete;

    // Allocates the buffers at the size (pixels); answers whether the
    // framebuffer is complete.
    bool resizeToSize(int width, int height);

    // Pixels.
    Size backingSize() const { return Size(static_cast<float>(_backingWidth), static_cast<float>(_backingHeight)); }
    GLuint colorRenderBuffer() const { return _colorRenderbuffer; }
    GLuint defaultFrameBuffer() const { return _defaultFramebuffer; }
    GLuint depthBuffer() const { return _depthBuffer; }
    // "<E2DES2Renderer = %08X | size = %ix%i>".
    std::string description() const;

private:
    E2DES2Renderer() = default;

    int _backingWidth = 0;
    int _backingHeight = 0;
    unsigned _depthFormat = 0;
    unsigned _pixelFormat = 0;
    GLuint _defaultFramebuffer = 0;
    GLuint _colorRenderbuffer = 0;
    GLuint _depthBuffer = 0;
};

} // namespace e2d
