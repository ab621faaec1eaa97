#pragma once
// VertexBuffer and IndexBuffer: reference-counted GL buffer objects of a fixed
// size, for geometry that lives on the GPU and is drawn as a whole (through
// VertexData and Primitive). Sized once at init; updates write sub-ranges,
// clipped to the end of the buffer. The GL buffer is deleted with the last
// reference. Main thread only.

#include "engine/core/Ref.h"

#include <GLES2/gl2.h>

namespace e2d {

class VertexBuffer : public Ref {
public:
    // Autoreleased; null when the vertex size or count is 0.
    static VertexBuffer* create(int sizePerVertex, int vertexNumber, GLenum usage = GL_STATIC_DRAW);

    // Writes `count` vertices from `verts` at vertex `begin` (a negative begin
    // counts as 0; the count is clipped to the buffer). False for no data or a
    // count below 1.
    bool updateVertices(const void* verts, int count, int begin);

    int getSizePerVertex() const { return _sizePerVertex; }
    int getVertexNumber() const { return _vertexNumber; }
    GLuint getVBO() const { return _vbo; }

    VertexBuffer();
    ~VertexBuffer() override;
    bool init(int sizePerVertex, int vertexNumber, GLenum usage = GL_STATIC_DRAW);

private:
    GLuint _vbo = 0;
    int _sizePerVertex = 0;
    int _vertexNumber = 0;
    GLenum _usage = GL_STATIC_DRAW;
};

class IndexBuffer : public Ref {
public:
    enum class IndexType {
        INDEX_TYPE_SHORT_16 = 0,
        INDEX_TYPE_UINT_32 = 1,
    };

    // Autoreleased; null when the index count is below 1. 32-bit indices need
    // GL_OES_element_index_uint to draw.
    static IndexBuffer* create(IndexType type, int number, GLenum usage = GL_STATIC_DRAW);

    // As VertexBuffer::updateVertices, in indices.
    bool updateIndices(const void* indices, int count, int begin);

    IndexType getType() const { return _type; }
    int getSizePerIndex() const { return _type == IndexType::INDEX_TYPE_SHORT_16 ? 2 : 4; }
    int getIndexNumber() const { return _indexNumber; }
    GLuint getVBO() const { return _vbo; }

    IndexBuffer();
    ~IndexBuffer() override;
    bool init(IndexType type, int number, GLenum usage = GL_STATIC_DRAW);

private:
    GLuint _vbo = 0;
    IndexType _type = IndexType::INDEX_TYPE_SHORT_16;
    int _indexNumber = 0;
    GLenum _usage = GL_STATIC_DRAW;
};

} // namespace e2d
