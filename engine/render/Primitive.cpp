/*
 * Holds vertex data and an optional index buffer, retained until destruction, and draws a
 * start/count range of them. create() returns an autoreleased object, or null when init fails.
 */
#include "engine/render/Primitive.h"

#include "engine/render/VertexBuffer.h"
#include "engine/render/VertexData.h"

#include <cstdint>
#include <new>

namespace e2d {

Primitive* Primitive::create(VertexData* verts, IndexBuffer* indices, GLenum type)
{
    auto* primitive = new (std::nothrow) Primitive();
    // On failure the object is deleted directly; deleting null does nothing.
    if (primitive && primitive->init(verts, indices, type)) {
        primitive->autorelease();
        return primitive;
    }
    delete primitive;
    return nullptr;
}

Primitive::Primitive() = default;

Primitive::~Primitive()
{
    E2D_SAFE_RELEASE_NULL(_verts);
    E2D_SAFE_RELEASE_NULL(_indices);
}

bool Primitive::init(VertexData* verts, IndexBuffer* indices, GLenum type)
{
    if (!verts) {
        return false;
    }
    // The new object is retained before the old one is released, and an unchanged pointer is
    // skipped, so re-initialising with the same data never drops its references to zero.
    if (verts != _verts) {
        verts->retain();
        E2D_SAFE_RELEASE(_verts);
        _verts = verts;
    }
    if (indices != _indices) {
        E2D_SAFE_RETAIN(indices);
        E2D_SAFE_RELEASE(_indices);
        _indices = indices;
    }
    _type = type;
    return true;
}

void Primitive::draw()
{
    if (!_verts) {
        return;
    }
    _verts->use();
    if (_indices) {
        const GLenum indexType = _indices->getType() == IndexBuffer::IndexType::INDEX_TYPE_SHORT_16
                                     ? GL_UNSIGNED_SHORT
                                     : GL_UNSIGNED_INT;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indices->getVBO());
        // The start counts indices, so the byte offset scales by index size: start 6 with 16-bit
        // indices begins 12 bytes in.
        const intptr_t offset = static_cast<intptr_t>(_start) * _indices->getSizePerIndex();
        glDrawElements(_type, _count, indexType, reinterpret_cast<const GLvoid*>(offset));
    } else {
        glDrawArrays(_type, _start, _count);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace e2d
