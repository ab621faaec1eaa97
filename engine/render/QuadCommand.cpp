/*
 * Refills a quad command for each visit, with its material held in a BatchMaterial.
 */
#include "engine/render/QuadCommand.h"

namespace e2d {

QuadCommand::QuadCommand()
{
    _type = Type::QUAD_COMMAND;
}

void QuadCommand::init(float globalOrder, GLuint textureID, GLProgramState* glProgramState,
                       const BlendFunc& blendType, const VertexQuad* quads, ptrdiff_t quadCount, const Mat4& mv,
                       uint32_t flags)
{
    RenderCommand::init(globalOrder, mv, flags);
    _quads = quads;
    _quadsCount = quadCount;
    // Clears the staging mark so vertices staged in an earlier pass are not reused.
    _staging = 0;
    _mv = mv;
    _material.update(textureID, glProgramState, blendType);
}

} // namespace e2d
