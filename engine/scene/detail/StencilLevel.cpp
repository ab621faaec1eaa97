/*
 * Implements the render-time side of StencilLevel: the queue calls place three custom commands
 * inside one render group, and the renderer later runs begin, afterStencil and end in that order.
 * The file-static level counter is shared by every StencilLevel, so nested containers of any kind
 * take consecutive stencil bits. begin saves the stencil and depth state it changes and end
 * restores it, so each level leaves GL as it found it.
 */
#include "engine/scene/detail/StencilLevel.h"

#include "engine/core/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/detail/ClientDraw.h"

#include <algorithm>

namespace e2d {
namespace detail {

namespace {

// When the cache has no program of this name, the full-screen quad is skipped and the level's bit
// is not reset.
constexpr const char* kClearProgram = "ShaderPosition_uColor";
// A stencil mask is one unsigned int: no more levels than its bits.
constexpr GLint kMaxLevels = 32;

// The nesting level being drawn: raised by begin and lowered by end, so it
// is balanced within a frame.
GLint s_level = -1;
// Too deep a nesting is reported once per process.
bool s_reportedTooDeep = false;

// Masks, functions and operations are queried through the signed call; the cast gives the unsigned
// type their setters take.
GLuint readUnsigned(GLenum what)
{
    GLint value = 0;
    glGetIntegerv(what, &value);
    return static_cast<GLuint>(value);
}

} // namespace

void StencilLevel::queueBegin(Renderer* renderer, float globalZOrder, Director* director, bool inverted,
                              const char* owner)
{
    _groupCommand.init(globalZOrder);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    _beginCommand.init(globalZOrder);
    // The command keeps `this` and `owner` as raw pointers, so both must stay valid until the
    // frame is rendered.
    _beginCommand.func = [this, director, inverted, owner] { begin(director, inverted, owner); };
    renderer->addCommand(&_beginCommand);
}

void StencilLevel::queueAfterStencil(Renderer* renderer, float globalZOrder)
{
    _afterStencilCommand.init(globalZOrder);
    _afterStencilCommand.func = [this] { afterStencil(); };
    renderer->addCommand(&_afterStencilCommand);
}

void StencilLevel::queueEnd(Renderer* renderer, float globalZOrder)
{
    _endCommand.init(globalZOrder);
    _endCommand.func = [this] { end(); };
    renderer->addCommand(&_endCommand);
    renderer->popGroup();
}

void StencilLevel::begin(Director* director, bool inverted, const char* owner)
{
    // Raised even when the level turns out unclipped, so end's decrement always balances it.
    ++s_level;

    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // With 8 stencil bits, levels 0 to 7 get a bit and the ninth nesting (level 8) is unclipped;
    // the cap of 32 keeps the shift below defined.
    _unclipped = s_level >= std::min(stencilBits, kMaxLevels);
    if (_unclipped) {
        if (!s_reportedTooDeep) {
            s_reportedTooDeep = true;
            e2d::log("%s: nesting level %d needs more than the %d stencil bits; drawn unclipped", owner, s_level + 1,
                     stencilBits);
        }
        // No bit of its own: the stencil must leave no trace, and the
        // content keeps only the enclosing levels' clipping.
        glGetBooleanv(GL_COLOR_WRITEMASK, _colorWriteMask);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &_depthWriteMask);
        // Colour writes are off so the stencil shape draws nothing visible; afterStencil restores
        // them.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        return;
    }

    const GLuint mask = 1u << s_level;
    // Level 2: mask 0b100, layer mask 0b111.
    _layerMask = mask | (mask - 1);

    _stencilEnabled = glIsEnabled(GL_STENCIL_TEST);
    _stencilWriteMask = readUnsigned(GL_STENCIL_WRITEMASK);
    _stencilFunc = readUnsigned(GL_STENCIL_FUNC);
    glGetIntegerv(GL_STENCIL_REF, &_stencilRef);
    _stencilValueMask = readUnsigned(GL_STENCIL_VALUE_MASK);
    _stencilFail = readUnsigned(GL_STENCIL_FAIL);
    _stencilPassDepthFail = readUnsigned(GL_STENCIL_PASS_DEPTH_FAIL);
    _stencilPassDepthPass = readUnsigned(GL_STENCIL_PASS_DEPTH_PASS);

    // Only this level's bit is written.
    glEnable(GL_STENCIL_TEST);
    glStencilMask(mask);

    glGetBooleanv(GL_DEPTH_WRITEMASK, &_depthWriteMask);
    glDepthMask(GL_FALSE);

    // Start from an empty level: the bit 0 everywhere (1 when inverted).
    glStencilFunc(GL_NEVER, mask, mask);
    // GL_NEVER fails every fragment, so the stencil-fail operation runs: ZERO clears the bit, and
    // REPLACE writes ref & mask, which sets it.
    glStencilOp(inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
    drawFullScreenQuad(director);

    // The stencil's pixels never reach the colour buffer; they set (inverted:
    // clear) this level's bit.
    glStencilFunc(GL_NEVER, mask, mask);
    glStencilOp(inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
}

void StencilLevel::afterStencil()
{
    // Depth writes come back in both paths; end does not touch them.
    glDepthMask(_depthWriteMask);
    if (_unclipped) {
        glColorMask(_colorWriteMask[0], _colorWriteMask[1], _colorWriteMask[2], _colorWriteMask[3]);
        return;
    }
    // The value mask ignores bits above this level, so deeper levels' leftover bits do not affect
    // the test.
    glStencilFunc(GL_EQUAL, _layerMask, _layerMask);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void StencilLevel::end()
{
    if (!_unclipped) {
        glStencilFunc(_stencilFunc, _stencilRef, _stencilValueMask);
        glStencilOp(_stencilFail, _stencilPassDepthFail, _stencilPassDepthPass);
        glStencilMask(_stencilWriteMask);
        if (!_stencilEnabled) {
            glDisable(GL_STENCIL_TEST);
        }
    }
    // Lowered in both paths, matching begin.
    --s_level;
}

void StencilLevel::drawFullScreenQuad(Director* director)
{
    director->pushMatrix(MatrixStackType::MODELVIEW);
    // Identity matrices put the corners straight into clip space, where -1 to 1 spans the
    // viewport.
    director->loadIdentityMatrix(MatrixStackType::MODELVIEW);
    director->pushMatrix(MatrixStackType::PROJECTION);
    director->loadIdentityMatrix(MatrixStackType::PROJECTION);

    if (GLProgram* program = GLProgramCache::getInstance()->getGLProgram(kClearProgram)) {
        static const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        static const GLfloat kCorners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
        program->use();
        program->setUniformsForBuiltins();
        program->setUniformLocationWith4fv(program->getUniformLocationForName("u_color"), kWhite, 1);
        // The attribute pointer must address client memory, so no buffer may be bound.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, kCorners);
        // The fragments never reach the colour buffer: the GL_NEVER test set by begin discards
        // each one after its stencil operation.
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        countDrawCall(4);
    }

    director->popMatrix(MatrixStackType::PROJECTION);
    director->popMatrix(MatrixStackType::MODELVIEW);
}

} // namespace detail
} // namespace e2d
