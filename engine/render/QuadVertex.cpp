/*
 * Lays out quad geometry for GL: a fixed index pattern for quads of four vertices each, and
 * attribute pointers for the QuadVertex and ColorVertex2D layouts.
 */
#include "engine/render/QuadVertex.h"

#include "engine/render/GLProgram.h"

#include <GLES2/gl2.h>

namespace e2d {

void fillQuadIndices(uint16_t* indices, size_t quadCount)
{
    for (size_t i = 0; i < quadCount; ++i) {
        // Each quad takes six indices forming triangles (c, c+1, c+2) and (c+3, c+2, c+1); quad 1
        // gives 4, 5, 6, 7, 6, 5.
        uint16_t* index = &indices[i * 6];
        const auto corner = static_cast<uint16_t>(i * 4);
        index[0] = corner;
        index[1] = static_cast<uint16_t>(corner + 1);
        index[2] = static_cast<uint16_t>(corner + 2);
        index[3] = static_cast<uint16_t>(corner + 3);
        index[4] = static_cast<uint16_t>(corner + 2);
        index[5] = static_cast<uint16_t>(corner + 1);
    }
}

void setQuadVertexAttribPointers()
{
    // Pointers are byte offsets into the bound array buffer: position is 3 floats, colour 4
    // normalized bytes, texture coordinate 2 floats, with one vertex's stride.
    constexpr GLsizei stride = sizeof(QuadVertex);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(QuadVertex, position)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(QuadVertex, color)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(QuadVertex, texCoord)));
}

void setColorVertex2DAttribPointers(const ColorVertex2D* vertices)
{
    constexpr GLsizei stride = sizeof(ColorVertex2D);
    // Integer arithmetic: with no client array the pointers are buffer offsets.
    const auto base = reinterpret_cast<uintptr_t>(vertices);
    auto at = [base](size_t offset) { return reinterpret_cast<const GLvoid*>(base + offset); };
    // Position has 2 floats here; a non-null vertices pointer makes these client-memory addresses
    // rather than buffer offsets.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(ColorVertex2D, position)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          at(offsetof(ColorVertex2D, color)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(ColorVertex2D, texCoord)));
}

} // namespace e2d
