#include "engine/render/QuadVertex.h"

#include "engine/render/GLProgram.h"

#include <GLES2/gl2.h>

namespace e2d {

void fillQuadIndices(uint16_t* indices, size_t quadCount)
{
    for (size_t i = 0; i < quadCount; ++i) {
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
    constexpr GLsizei stride = sizeof(QuadVertex);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(QuadVertex, position)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(QuadVertex, color)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(QuadVertex, texCoord)));
}

} // namespace e2d
