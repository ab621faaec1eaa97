#include "host/video/MoviePicturePreparation.h"

#include "engine/platform/linux/HeadlessSurface.h"
#include "engine/render/GLProgram.h"

#include <GLES2/gl2.h>
#include <malloc.h>
#include <pthread.h>

#include <cstdint>
#include <thread>
#include <utility>

namespace host {
namespace video {

namespace {

// The side of the framebuffer the program is drawn into: a few pixels, so
// that the quads cover some (code the driver compiles as it rasterises is
// compiled too).
constexpr int kSurfaceSide = 4;
// A texture of the kind pictures go into: no side a power of two.
constexpr int kTextureSide = 3;

struct Preparation {
    bool started = false;
    std::thread thread;

    // The last resort of a process that ends with its players alive while
    // the thread compiles: it waits for it (a fraction of a second).
    ~Preparation()
    {
        if (thread.joinable()) {
            thread.join();
        }
    }
};

Preparation& preparation()
{
    static Preparation state;
    return state;
}

// The shader of `type` compiled from `source` (0 when it fails).
GLuint compileShader(GLenum type, const std::string& source)
{
    const GLuint shader = glCreateShader(type);
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The program linked from `program`'s sources with the engine's attribute
// locations (0 when it fails).
GLuint linkProgram(const MoviePicturePreparation::Program& program)
{
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, program.vertexSource);
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, program.fragmentSource);
    GLuint linked = 0;
    if (vertex && fragment) {
        linked = glCreateProgram();
        glAttachShader(linked, vertex);
        glAttachShader(linked, fragment);
        glBindAttribLocation(linked, e2d::GLProgram::VERTEX_ATTRIB_POSITION, e2d::GLProgram::ATTRIBUTE_NAME_POSITION);
        glBindAttribLocation(linked, e2d::GLProgram::VERTEX_ATTRIB_TEX_COORD,
                             e2d::GLProgram::ATTRIBUTE_NAME_TEX_COORD);
        glLinkProgram(linked);
        GLint status = GL_FALSE;
        glGetProgramiv(linked, GL_LINK_STATUS, &status);
        if (status != GL_TRUE) {
            glDeleteProgram(linked);
            linked = 0;
        }
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return linked;
}

// The sized format of a colour buffer of these bits (RGBA8 unless 565,
// 444 or 5551 say otherwise).
GLenum colourFormat(const MoviePicturePreparation::Target& target)
{
    constexpr GLenum kRgb8 = 0x8051;  // GL_RGB8_OES
    constexpr GLenum kRgba8 = 0x8058; // GL_RGBA8_OES
    if (target.redBits == 5) {
        return target.alphaBits > 0 ? GL_RGB5_A1 : GL_RGB565;
    }
    if (target.redBits == 4) {
        return GL_RGBA4;
    }
    return target.alphaBits > 0 ? kRgba8 : kRgb8;
}

// The sized format of a depth and stencil buffer of these bits (0: none).
GLenum depthFormat(const MoviePicturePreparation::Target& target)
{
    constexpr GLenum kDepth24 = 0x81A6;         // GL_DEPTH_COMPONENT24_OES
    constexpr GLenum kDepth24Stencil8 = 0x88F0; // GL_DEPTH24_STENCIL8_OES
    if (target.depthBits >= 24) {
        return target.stencilBits > 0 ? kDepth24Stencil8 : kDepth24;
    }
    if (target.depthBits > 0) {
        return GL_DEPTH_COMPONENT16;
    }
    return target.stencilBits > 0 ? GL_STENCIL_INDEX8 : 0;
}

// A framebuffer of the thread's context like the game's, bound; its
// objects are deleted with the context.
void bindFramebufferLike(const MoviePicturePreparation::Target& target)
{
    if (!target.ownFramebuffer) {
        return; // the window system's: the surface's
    }
    GLuint framebuffer = 0;
    GLuint colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, colourFormat(target), kSurfaceSide, kSurfaceSide);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (const GLenum format = depthFormat(target)) {
        GLuint depth = 0;
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, format, kSurfaceSide, kSurfaceSide);
        if (target.depthBits > 0) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
        if (target.stencilBits > 0) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
    }
    glViewport(0, 0, kSurfaceSide, kSurfaceSide);
}

// Draws `program` in each way pictures are drawn, in a context of the
// thread's own, into a framebuffer like `target`: as MoviePicture::draw does, a quad of client-side
// positions and texture coordinates over a texture of RGBA bytes clamped
// at its edges, opaque (blending off), without depth or stencil tests,
// into the window system's framebuffer, with the nearest and with the
// blended texel.
void drawEachWay(const MoviePicturePreparation::Program& program, const MoviePicturePreparation::Target& target)
{
    e2d::HeadlessSurface surface;
    if (!surface.init(kSurfaceSide, kSurfaceSide)) {
        return; // no context of its own: pictures are compiled for as drawn
    }
    bindFramebufferLike(target);
    const GLuint linked = linkProgram(program);
    if (linked) {
        glUseProgram(linked);
        const GLint matrix =
            glGetUniformLocation(linked, e2d::GLProgram::BUILTIN_UNIFORM_NAMES[e2d::GLProgram::UNIFORM_MVP_MATRIX]);
        const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glUniformMatrix4fv(matrix, 1, GL_FALSE, identity);

        GLuint texture = 0;
        glGenTextures(1, &texture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const uint8_t pixels[kTextureSide * kTextureSide * 4] = {};
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);

        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        const GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        const GLfloat texCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(e2d::GLProgram::VERTEX_ATTRIB_POSITION);
        glEnableVertexAttribArray(e2d::GLProgram::VERTEX_ATTRIB_TEX_COORD);
        glVertexAttribPointer(e2d::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(e2d::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
        for (const GLint filter : {GL_NEAREST, GL_LINEAR}) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
        glDeleteTextures(1, &texture);
        glDeleteProgram(linked);
    }
    surface.destroy();
}

} // namespace

void MoviePicturePreparation::start(Program program, Target target)
{
    Preparation& state = preparation();
    if (state.started) {
        return;
    }
    state.started = true;
    state.thread = std::thread([program = std::move(program), target] {
        pthread_setname_np(pthread_self(), "movie-prepare");
        // Twice, in a new context each time: a driver that loads compiled
        // code from its cache (as the game's context will) may compile
        // some more beside it -- llvmpipe does, its linear rasteriser's
        // function -- which the second time leaves in the cache too.
        drawEachWay(program, target);
        drawEachWay(program, target);
        // What the two contexts held goes back to the system, not kept in
        // this thread's arena of the allocator.
        malloc_trim(0);
    });
}

bool MoviePicturePreparation::started()
{
    return preparation().started;
}

void MoviePicturePreparation::finish()
{
    Preparation& state = preparation();
    if (state.thread.joinable()) {
        state.thread.join();
    }
}

} // namespace video
} // namespace host
