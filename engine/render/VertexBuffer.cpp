/*
 * Creates fixed-size GL array and element buffers and writes sub-ranges into them. Both classes
 * share the same helpers and differ only in target and element size: a vertex's byte size, or 2 or
 * 4 bytes per index. create() returns an autoreleased object only after init succeeds, and the
 * destructor deletes the GL buffer.
 */
#include "engine/render/VertexBuffer.h"

#include <new>

namespace e2d {

namespace {

GLuint createBuffer(GLenum target, GLsizeiptr bytes, GLenum usage)
{
    GLuint buffer = 0;
    // Storage is allocated with no data, so its contents are undefined until an update writes
    // them; the target is unbound afterwards so no binding is left behind.
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, bytes, nullptr, usage);
    glBindBuffer(target, 0);
    return buffer;
}

void deleteBuffer(GLuint& buffer)
{
    // Skips a zero or already deleted name, so destroying an object whose init failed or never ran
    // issues no delete.
    if (glIsBuffer(buffer)) {
        glDeleteBuffers(1, &buffer);
        buffer = 0;
    }
}

// Writes `count` elements of `elementSize` bytes at element `begin` of a
// buffer of `capacity` elements, clipped to its end.
bool updateBuffer(GLenum target, GLuint buffer, int elementSize, int capacity, const void* data, int count,
                  int begin)
{
    if (!data || count < 1) {
        return false;
    }
    if (begin < 0) {
        begin = 0;
    }
    if (begin >= capacity) {
        return true; // starts past the end: nothing to write
    }
    // Example: capacity 10, begin 8, count 5 clips the count to 2, writing elements 8 and 9 only.
    if (count > capacity - begin) {
        count = capacity - begin;
    }
    glBindBuffer(target, buffer);
    // Offsets and sizes are multiplied in the GL pointer types so a large element count does not
    // overflow int.
    glBufferSubData(target, static_cast<GLintptr>(begin) * elementSize, static_cast<GLsizeiptr>(count) * elementSize,
                    data);
    glBindBuffer(target, 0);
    return true;
}

} // namespace

// --- VertexBuffer --------------------------------------------------------------

VertexBuffer* VertexBuffer::create(int sizePerVertex, int vertexNumber, GLenum usage)
{
    auto* buffer = new (std::nothrow) VertexBuffer();
    if (buffer && buffer->init(sizePerVertex, vertexNumber, usage)) {
        buffer->autorelease();
        return buffer;
    }
    // The object is not yet autoreleased, so a failed init deletes it directly; deleting null does
    // nothing.
    delete buffer;
    return nullptr;
}

VertexBuffer::VertexBuffer() = default;

VertexBuffer::~VertexBuffer()
{
    deleteBuffer(_vbo);
}

bool VertexBuffer::init(int sizePerVertex, int vertexNumber, GLenum usage)
{
    if (sizePerVertex <= 0 || vertexNumber <= 0) {
        return false;
    }
    _sizePerVertex = sizePerVertex;
    _vertexNumber = vertexNumber;
    _usage = usage;
    _vbo = createBuffer(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizePerVertex) * vertexNumber, usage);
    return true;
}

bool VertexBuffer::updateVertices(const void* verts, int count, int begin)
{
    return updateBuffer(GL_ARRAY_BUFFER, _vbo, _sizePerVertex, _vertexNumber, verts, count, begin);
}

// --- IndexBuffer ---------------------------------------------------------------

IndexBuffer* IndexBuffer::create(IndexType type, int number, GLenum usage)
{
    auto* buffer = new (std::nothrow) IndexBuffer();
    if (buffer && buffer->init(type, number, usage)) {
        buffer->autorelease();
        return buffer;
    }
    delete buffer;
    return nullptr;
}

IndexBuffer::IndexBuffer() = default;

IndexBuffer::~IndexBuffer()
{
    deleteBuffer(_vbo);
}

bool IndexBuffer::init(IndexType type, int number, GLenum usage)
{
    if (number < 1) {
        return false;
    }
    _type = type;
    _indexNumber = number;
    _usage = usage;
    // The byte size comes from the index type: 6 short indices take 12 bytes, 6 uint indices take
    // 24.
    _vbo = createBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(getSizePerIndex()) * number, usage);
    return true;
}

bool IndexBuffer::updateIndices(const void* indices, int count, int begin)
{
    return updateBuffer(GL_ELEMENT_ARRAY_BUFFER, _vbo, getSizePerIndex(), _indexNumber, indices, count, begin);
}

} // namespace e2d
