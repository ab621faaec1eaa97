/*
 * Owns the framebuffers an E2DEAGLView draws into: a default framebuffer with a colour
 * renderbuffer, and, when multisampling is asked for and the context allows it, a multisample
 * framebuffer that frames draw into and that resolve() copies into the default one before
 * presenting. create() only makes the object names; resizeToSize() gives them storage and must run
 * before the first frame and after each size change. When the driver refuses multisampled storage,
 * the renderer drops to single sampling instead of failing. MultisampleFunctions picks the OpenGL
 * ES 3.0 entry points or the GL_APPLE_framebuffer_multisample ones, and
 * readMultisampledFramebufferPixels uses it to read back a multisampled frame.
 */
#include "engine/platform/linux/E2DES2Renderer.h"

#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/GLProcAddress.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/HeadlessSurface.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace e2d {

namespace {

// Names shared by OpenGL ES 3.0 and GL_APPLE_framebuffer_multisample.
constexpr GLenum kReadFramebuffer = 0x8CA8;
constexpr GLenum kDrawFramebuffer = 0x8CA9;
constexpr GLenum kRenderbufferSamples = 0x8CAB;
constexpr GLenum kMaxSamples = 0x8D57;

// Logs a pending GL error the way the surface code always has.
void reportGLError(const char* where, int line)
{
    // glGetError returns one error flag per call, so only the first pending error is logged here.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("OpenGL error 0x%04X in %s %d", error, where, line);
    }
}

// Forgets errors left by earlier calls, so the next check sees only its own.
void forgetGLErrors()
{
    // Capped at 16 reads so the loop ends even if a context keeps reporting errors.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// The major version of the current OpenGL ES context (2 when it cannot tell).
int contextMajorVersion()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    // "OpenGL ES 3.2 Mesa" yields 3; a desktop string such as "4.6 ..." does not match the pattern
    // and falls back to 2.
    if (version && std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) == 2) {
        return major;
    }
    return 2;
}

bool hasExtension(const char* name)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions) {
        return false;
    }
    const size_t length = std::strlen(name);
    // Each hit must be a whole space-separated token: searching "GL_EXT_foo" in "GL_EXT_foo_bar
    // GL_EXT_foo" skips the first hit (followed by '_') and accepts the second (preceded by ' ',
    // ended by '\0').
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + length, name)) {
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

// Turns the scissor test off for its life (a clipping node may leave it on;
// a resolve copies the whole frame).
class ScissorOff {
public:
    // The previous state is restored on destruction only if the test was on, so a scissor test
    // that was off stays off.
    ScissorOff() : _wasOn(glIsEnabled(GL_SCISSOR_TEST))
    {
        if (_wasOn) {
            glDisable(GL_SCISSOR_TEST);
        }
    }
    ~ScissorOff()
    {
        if (_wasOn) {
            glEnable(GL_SCISSOR_TEST);
        }
    }
    ScissorOff(const ScissorOff&) = delete;
    ScissorOff& operator=(const ScissorOff&) = delete;

private:
    bool _wasOn;
};

} // namespace

MultisampleFunctions MultisampleFunctions::ofCurrentContext()
{
    MultisampleFunctions functions;
    // Core functions are looked up only for a 3.x context; otherwise, or if either is missing, the
    // Apple extension is tried.
    if (contextMajorVersion() >= 3) {
        functions.storage = reinterpret_cast<StorageFn>(getGLProcAddress("glRenderbufferStorageMultisample"));
        functions.blit = reinterpret_cast<BlitFn>(getGLProcAddress("glBlitFramebuffer"));
    }
    if ((!functions.storage || !functions.blit) && hasExtension("GL_APPLE_framebuffer_multisample")) {
        functions.storage = reinterpret_cast<StorageFn>(getGLProcAddress("glRenderbufferStorageMultisampleAPPLE"));
        functions.resolve = reinterpret_cast<ResolveFn>(getGLProcAddress("glResolveMultisampleFramebufferAPPLE"));
        // The Apple path resolves with its own call, which takes no rectangle, so resolveInto must
        // not use blit.
        functions.blit = nullptr;
    }
    return functions;
}

void MultisampleFunctions::resolveInto(int width, int height) const
{
    if (blit) {
        // Copies the whole width x height area from the bound read framebuffer to the bound draw
        // framebuffer; the sizes are equal, so nothing is scaled.
        blit(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else if (resolve) {
        resolve();
    }
}

std::vector<uint8_t> readMultisampledFramebufferPixels(int width, int height)
{
    const MultisampleFunctions functions = MultisampleFunctions::ofCurrentContext();
    if (!functions.available() || width <= 0 || height <= 0) {
        // Without multisample functions, or for an empty size, the current framebuffer is read as
        // it is.
        return readFramebufferPixels(width, height);
    }
    // The caller's framebuffer and renderbuffer bindings are saved here and restored at the end.
    GLint source = 0, renderbuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &source);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    GLuint resolved = 0, color = 0;
    glGenFramebuffers(1, &resolved);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    // A temporary single-sampled RGBA8 target of the same size to resolve into.
    glRenderbufferStorage(GL_RENDERBUFFER, kGLRGBA8OES, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, resolved);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);

    // Stale errors are cleared first so the check after the resolve reports only the resolve's own
    // result.
    forgetGLErrors();
    {
        const ScissorOff scissorOff;
        // GL_FRAMEBUFFER above bound the temporary target for both reading and drawing; only the
        // read binding goes back to the source, so the resolve copies source into the temporary
        // target.
        glBindFramebuffer(kReadFramebuffer, static_cast<GLuint>(source));
        functions.resolveInto(width, height);
    }
    const bool copied = glGetError() == GL_NO_ERROR;
    // A resolve the driver refused (formats that differ): the plain read.
    glBindFramebuffer(GL_FRAMEBUFFER, copied ? resolved : static_cast<GLuint>(source));
    std::vector<uint8_t> pixels = readFramebufferPixels(width, height);

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(source));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
    glDeleteRenderbuffers(1, &color);
    glDeleteFramebuffers(1, &resolved);
    return pixels;
}

std::unique_ptr<E2DES2Renderer> E2DES2Renderer::create(unsigned depthFormat, unsigned pixelFormat,
                                                       bool multiSampling, unsigned numberOfSamples)
{
    // On each early nullptr return the unique_ptr deletes the renderer, and its destructor frees
    // the names made so far.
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

    // Storage is not allocated here; resizeToSize does that. With multisampling the MSAA
    // framebuffer is left bound, otherwise the default one.
    if (multiSampling && renderer->setUpMultisampling(numberOfSamples)) {
        glGenFramebuffers(1, &renderer->_msaaFramebuffer);
        if (!renderer->_msaaFramebuffer) {
            log("E2DES2Renderer: can't create default MSAA frame buffer");
            return nullptr;
        }
        renderer->_multiSampling = true;
        glBindFramebuffer(GL_FRAMEBUFFER, renderer->_msaaFramebuffer);
    }
    reportGLError("E2DES2Renderer::create", __LINE__);
    return renderer;
}

bool E2DES2Renderer::setUpMultisampling(unsigned numberOfSamples)
{
    _multisample = MultisampleFunctions::ofCurrentContext();
    if (!_multisample.available()) {
        log("E2DES2Renderer: %u samples per pixel asked for, but the context has no multisampled buffers; drawing "
            "without multisampling",
            numberOfSamples);
        return false;
    }
    GLint maxSamples = 0;
    glGetIntegerv(kMaxSamples, &maxSamples);
    // Negative driver answers count as 0; asking for 8 samples where the driver allows 4 gives 4,
    // and asking for 0 gives 0 and no multisampling.
    _samplesToUse = std::min(static_cast<unsigned>(std::max(maxSamples, 0)), numberOfSamples);
    if (_samplesToUse == 0) {
        log("E2DES2Renderer: %u samples per pixel asked for, the driver allows %d; drawing without multisampling",
            numberOfSamples, maxSamples);
        return false;
    }
    return true;
}

void E2DES2Renderer::dropMultisampling(const char* why)
{
    log("E2DES2Renderer: the driver refuses %u samples per pixel for the %s; drawing without multisampling",
        _samplesToUse, why);
    // The depth buffer is kept; resizeToSize allocates it again single-sampled on the default
    // framebuffer.
    if (_msaaColorbuffer) {
        glDeleteRenderbuffers(1, &_msaaColorbuffer);
        _msaaColorbuffer = 0;
    }
    if (_msaaFramebuffer) {
        glDeleteFramebuffers(1, &_msaaFramebuffer);
        _msaaFramebuffer = 0;
    }
    _multiSampling = false;
    _samplesToUse = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
}

E2DES2Renderer::~E2DES2Renderer()
{
    for (GLuint* framebuffer : {&_defaultFramebuffer, &_msaaFramebuffer}) {
        if (*framebuffer) {
            glDeleteFramebuffers(1, framebuffer);
            *framebuffer = 0;
        }
    }
    for (GLuint* renderbuffer : {&_colorRenderbuffer, &_depthBuffer, &_msaaColorbuffer}) {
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
    // The default colour buffer is sized first, so it exists whether or not multisampling survives
    // the steps below.
    glRenderbufferStorage(GL_RENDERBUFFER, _pixelFormat, width, height);
    _backingWidth = width;
    _backingHeight = height;
    reportGLError("E2DES2Renderer::resizeToSize", __LINE__);

    if (_multiSampling && !allocateMultisampleColor(width, height)) {
        dropMultisampling("colour buffer");
    }
    if (_depthFormat) {
        if (!allocateDepth(width, height)) {
            return false;
        }
        // allocateDepth left the MSAA framebuffer bound, so this checks whether the multisampled
        // colour and depth buffers work together; if not, depth is redone without samples.
        if (_multiSampling && glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            dropMultisampling("depth buffer");
            if (!allocateDepth(width, height)) {
                return false;
            }
        }
    }
    reportGLError("E2DES2Renderer::resizeToSize", __LINE__);

    // Frames draw into the multisample framebuffer when there is one.
    glBindFramebuffer(GL_FRAMEBUFFER, drawingFrameBuffer());
    glBindRenderbuffer(GL_RENDERBUFFER, _colorRenderbuffer);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("E2DES2Renderer: framebuffer of %dx%d is not complete (0x%04X)", width, height, status);
        return false;
    }
    return true;
}

bool E2DES2Renderer::allocateMultisampleColor(int width, int height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
    // A new MSAA colour renderbuffer is made on every resize instead of reusing the old one.
    if (_msaaColorbuffer) {
        glDeleteRenderbuffers(1, &_msaaColorbuffer);
        _msaaColorbuffer = 0;
    }
    glGenRenderbuffers(1, &_msaaColorbuffer);
    if (!_msaaColorbuffer) {
        log("E2DES2Renderer: can't create MSAA color buffer");
        return false;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, _msaaColorbuffer);
    // Clears stale errors so the check below sees only the storage call.
    forgetGLErrors();
    _multisample.storage(GL_RENDERBUFFER, static_cast<GLsizei>(_samplesToUse), _pixelFormat, width, height);
    if (glGetError() != GL_NO_ERROR) {
        return false;
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _msaaColorbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        return false;
    }
    // The driver may give more samples than asked for.
    GLint samples = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, kRenderbufferSamples, &samples);
    if (samples > 0) {
        // For example, 2 asked and 4 given gives _samplesToUse 4, so the depth buffer allocated
        // next gets the same count; a framebuffer is not complete when its attachments have
        // different sample counts.
        _samplesToUse = static_cast<unsigned>(samples);
    }
    return true;
}

bool E2DES2Renderer::allocateDepth(int width, int height)
{
    if (!_depthBuffer) {
        glGenRenderbuffers(1, &_depthBuffer);
        if (!_depthBuffer) {
            log("E2DES2Renderer: can't create depth buffer");
            return false;
        }
    }
    // Depth goes on the framebuffer frames draw into, the MSAA one while multisampling is on.
    glBindFramebuffer(GL_FRAMEBUFFER, drawingFrameBuffer());
    glBindRenderbuffer(GL_RENDERBUFFER, _depthBuffer);
    if (_multiSampling) {
        _multisample.storage(GL_RENDERBUFFER, static_cast<GLsizei>(_samplesToUse), _depthFormat, width, height);
    } else {
        glRenderbufferStorage(GL_RENDERBUFFER, _depthFormat, width, height);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthBuffer);
    // A packed depth-stencil buffer is attached a second time as the stencil attachment.
    if (_depthFormat == kGLDepth24Stencil8OES) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthBuffer);
    }
    // Leaves the colour renderbuffer bound, as resizeToSize also does after this call.
    glBindRenderbuffer(GL_RENDERBUFFER, _colorRenderbuffer);
    return true;
}

void E2DES2Renderer::resolve()
{
    // Without multisampling, frames are already drawn in the default framebuffer, so there is
    // nothing to copy.
    if (!_multiSampling) {
        return;
    }
    {
        const ScissorOff scissorOff;
        glBindFramebuffer(kReadFramebuffer, _msaaFramebuffer);
        glBindFramebuffer(kDrawFramebuffer, _defaultFramebuffer);
        _multisample.resolveInto(_backingWidth, _backingHeight);
    }
    // Rebinds the MSAA framebuffer for both reading and drawing so the next frame draws into it
    // again.
    glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
}

std::string E2DES2Renderer::description() const
{
    // Formats the object's address as eight hex digits and the backing size in pixels.
    return StringUtils::format("<E2DES2Renderer = %08X | size = %ix%i>",
                               static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), _backingWidth,
                               _backingHeight);
}

} // namespace e2d
