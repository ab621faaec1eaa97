/*
 * A render command holding a triangle list, its model-view matrix and a material built from the
 * texture, program state and blend function.
 */
#include "engine/render/TrianglesCommand.h"

namespace e2d {

TrianglesCommand::TrianglesCommand()
{
    _type = Type::TRIANGLES_COMMAND;
}

void TrianglesCommand::init(float globalOrder, GLuint textureID, GLProgramState* glProgramState,
                            const BlendFunc& blendType, const Triangles& triangles, const Mat4& mv, uint32_t flags)
{
    RenderCommand::init(globalOrder, mv, flags);
    _triangles = triangles;
    _mv = mv;
    _material.update(textureID, glProgramState, blendType);
}

} // namespace e2d
