#pragma once
// E2DES2Renderer: the framebuffer objects of an off-screen view: a default
// framebuffer with a colour renderbuffer (RGBA8 or RGB565), an optional depth
// renderbuffer (attached as the stencil buffer too when the format is packed
// depth-stencil), and, with multisampling, a multisample framebuffer with a
// colour renderbuffer and the depth renderbuffer of that many samples per
// pixel, which frames draw into and which resolve() copies into the default
// one. Multisampled renderbuffers come from OpenGL ES 3.0 when the context
// offers it, else from GL_APPLE_framebuffer_multisample; without either, or
// when the driver refuses the buffers, the renderer logs one line and draws
// without multisampling. The owner's context must be current for every
// operation, destruction included. Main thread only.

#include "engine/core/Geometry.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace e2d {

// The multisampling functions of the current context: OpenGL ES 3.0's
// multisampled storage and blit, else GL_APPLE_framebuffer_multisample's
// storage and resolve; none when the context has neither.
struct MultisampleFunctions {
    using StorageFn = void(GL_APIENTRY*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
    using BlitFn = void(GL_APIENTRY*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
    using ResolveFn = void(GL_APIENTRY*)();

    static MultisampleFunctions ofCurrentContext();
    bool available() const { return storage && (blit || resolve); }
    // Resolves the bound read framebuffer into the bound draw framebuffer,
    // both width x height pixels; the scissor test must be off.
    void resolveInto(int width, int height) const;

    StorageFn storage = nullptr;
    BlitFn blit = nullptr;
    ResolveFn resolve = nullptr;
};

// Reads the bound framebuffer, which holds several samples per pixel, as
// RGBA8 rows from the top down (width x height pixels from the lower left):
// its samples are resolved into a framebuffer of one sample first, since a
// driver may read just one sample of each pixel otherwise. Without a way to
// resolve, a plain read. The bindings are left as they were.
std::vector<uint8_t> readMultisampledFramebufferPixels(int width, int height);

class E2DES2Renderer {
public:
    // Creates the default framebuffer and colour renderbuffer, and the
    // multisample framebuffer when multisampling is asked for and possible,
    // and leaves the framebuffer frames draw into bound. `pixelFormat` and
    // `depthFormat` are GL names (depth 0 for none). Null, with a log line,
    // when GL gives no object names.
    static std::unique_ptr<E2DES2Renderer> create(unsigned depthFormat, unsigned pixelFormat, bool multiSampling,
                                                  unsigned numberOfSamples);
    ~E2DES2Renderer();
    E2DES2Renderer(const E2DES2Renderer&) = delete;
    E2DES2Renderer& operator=(const E2DES2Renderer&) = delete;

    // Allocates the buffers at the size (pixels) and leaves the framebuffer
    // frames draw into bound; answers whether it is complete.
    bool resizeToSize(int width, int height);

    // Whether frames draw multisampled, and with how many samples per pixel
    // (what the driver gave; 0 without multisampling).
    bool isMultiSampling() const { return _multiSampling; }
    unsigned samplesToUse() const { return _samplesToUse; }
    // With multisampling, copies the multisample buffer into the default
    // framebuffer (the scissor test does not apply) and binds the multisample
    // framebuffer again; without, nothing.
    void resolve();

    // Pixels.
    Size backingSize() const { return Size(static_cast<float>(_backingWidth), static_cast<float>(_backingHeight)); }
    GLuint colorRenderBuffer() const { return _colorRenderbuffer; }
    GLuint defaultFrameBuffer() const { return _defaultFramebuffer; }
    GLuint depthBuffer() const { return _depthBuffer; }
    GLuint msaaFrameBuffer() const { return _msaaFramebuffer; }
    GLuint msaaColorBuffer() const { return _msaaColorbuffer; }
    // The framebuffer frames draw into: the multisample one when
    // multisampling, else the default one.
    GLuint drawingFrameBuffer() const { return _multiSampling ? _msaaFramebuffer : _defaultFramebuffer; }
    // "<E2DES2Renderer = %08X | size = %ix%i>".
    std::string description() const;

private:
    E2DES2Renderer() = default;

    // Picks the multisampling functions and the samples to use; false (with
    // the log line) when there are none.
    bool setUpMultisampling(unsigned numberOfSamples);
    // Gives multisampling up after the driver refused its buffers (one log line).
    void dropMultisampling(const char* why);
    // Allocates the multisample colour buffer; false when the driver refuses.
    bool allocateMultisampleColor(int width, int height);
    // Allocates and attaches the depth buffer to the drawing framebuffer.
    bool allocateDepth(int width, int height);

    int _backingWidth = 0;
    int _backingHeight = 0;
    unsigned _samplesToUse = 0;
    bool _multiSampling = false;
    unsigned _depthFormat = 0;
    unsigned _pixelFormat = 0;
    GLuint _defaultFramebuffer = 0;
    GLuint _colorRenderbuffer = 0;
    GLuint _depthBuffer = 0;
    GLuint _msaaFramebuffer = 0;
    GLuint _msaaColorbuffer = 0;
    MultisampleFunctions _multisample;
};

} // namespace e2d
