#pragma once
// Helpers of the nodes that call glDraw* themselves from a custom command's
// callback with vertex arrays in client memory (motion streak, progress
// timer, drawing primitives).

#include "engine/core/BlendFunc.h"
#include "engine/core/Mat4.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"

#include <cstdint>

namespace e2d {
namespace detail {

// The frame's draw statistics: draw calls and their vertices go to the
// host's renderer.
inline void countDrawCall(int64_t vertices, int64_t drawCalls = 1)
{
    if (Renderer* renderer = RenderHost::get()->getRenderer()) {
        renderer->addDrawnBatches(drawCalls);
        renderer->addDrawnVertices(vertices);
    }
}

// Program with the built-ins for `transform`, blend function, position,
// colour and texture-coordinate arrays enabled, the texture on unit 0, and
// no array buffer bound (the caller points the attributes at its arrays).
inline void beginTexturedClientDraw(GLProgram* program, const Mat4& transform, const BlendFunc& blend,
                                    GLuint texture)
{
    program->use();
    program->setUniformsForBuiltins(transform);
    GL::blendFunc(blend.src, blend.dst);
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    GL::bindTexture2D(texture);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace detail
} // namespace e2d
