#pragma once
// StencilLevel: one nesting level of stencil clipping, as the clipping node
// and the clipping layouts draw it. Every clipping container takes the next
// bit of the stencil buffer while its stencil and content draw (the count is
// shared by all of them, so any mix of containers nests), and its content
// passes only where its own bit and every enclosing level's bit are set.
//
// A container queues the level's three steps while it is visited: begin
// (before its stencil shape), afterStencil (before its content) and end
// (after its content); they run at render time in that order, within one
// render group that keeps the container's commands together. A level past
// the surface's stencil bits is logged once per process and clips nothing
// of its own; the count stays balanced either way. Main thread only.

#include "engine/render/CustomCommand.h"
#include "engine/render/GroupCommand.h"

#include <GLES2/gl2.h>

namespace e2d {

class Director;
class Renderer;

namespace detail {

class StencilLevel {
public:
    // Visit time: opens the container's render group and queues begin.
    void queueBegin(Renderer* renderer, float globalZOrder, Director* director, bool inverted, const char* owner);
    void queueAfterStencil(Renderer* renderer, float globalZOrder);
    // Queues end and closes the render group.
    void queueEnd(Renderer* renderer, float globalZOrder);

    // Render time. Takes the next level, saves the stencil and depth state, clears this
    // level's bit over the whole viewport (sets it when `inverted`), and
    // makes the next draws write the bit (clear it when `inverted`) without
    // touching the colour buffer. `owner` names the container in the log.
    void begin(Director* director, bool inverted, const char* owner);
    // Content passes where this level's bit and all enclosing ones are set.
    void afterStencil();
    // Restores the saved state and gives the level back.
    void end();

    // Whether this level had no stencil bit of its own (too deeply nested).
    bool isUnclipped() const { return _unclipped; }

private:
    GroupCommand _groupCommand;
    CustomCommand _beginCommand;
    CustomCommand _afterStencilCommand;
    CustomCommand _endCommand;

    // Sets this level's bit over the whole viewport to the stencil
    // operation's value, with the director's matrices set aside.
    static void drawFullScreenQuad(Director* director);

    GLboolean _stencilEnabled = GL_FALSE;
    GLuint _stencilWriteMask = ~0u;
    GLenum _stencilFunc = GL_ALWAYS;
    GLint _stencilRef = 0;
    GLuint _stencilValueMask = ~0u;
    GLenum _stencilFail = GL_KEEP;
    GLenum _stencilPassDepthFail = GL_KEEP;
    GLenum _stencilPassDepthPass = GL_KEEP;
    GLboolean _depthWriteMask = GL_TRUE;
    GLboolean _colorWriteMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    // Bits 0 … level: what content must match.
    GLuint _layerMask = 0;
    bool _unclipped = false;
};

} // namespace detail
} // namespace e2d
