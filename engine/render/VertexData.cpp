/*
 * Maps attribute semantics to retained vertex buffers and, in use(), turns that map into GL
 * attribute state: one enable mask first, then one attribute pointer per stream in ascending
 * semantic order.
 */
#include "engine/render/VertexData.h"

#include "engine/render/GLStateCache.h"
#include "engine/render/VertexBuffer.h"

#include <new>

namespace e2d {

VertexData* VertexData::create()
{
    auto* data = new (std::nothrow) VertexData();
    if (data) {
        data->autorelease();
    }
    return data;
}

VertexData::VertexData() = default;

VertexData::~VertexData()
{
    for (auto& entry : _streams) {
        entry.second.buffer->release();
    }
    _streams.clear();
}

bool VertexData::setStream(VertexBuffer* buffer, const VertexStreamLayout& stream)
{
    if (!buffer) {
        return false;
    }
    // The new buffer is retained before the old one is released, so setting the same buffer again
    // for a semantic never drops its count to zero.
    buffer->retain();
    auto it = _streams.find(stream.semantic);
    if (it == _streams.end()) {
        _streams.emplace(stream.semantic, BufferAttribute{buffer, stream});
    } else {
        it->second.buffer->release();
        it->second.buffer = buffer;
        it->second.stream = stream;
    }
    return true;
}

VertexBuffer* VertexData::getStreamBuffer(int semantic) const
{
    auto it = _streams.find(semantic);
    return it != _streams.end() ? it->second.buffer : nullptr;
}

void VertexData::use()
{
    uint32_t flags = 0;
    for (auto& entry : _streams) {
        // Semantics 0 and 2 give the mask 0b101; a semantic must lie in 0..31 for the shift.
        flags |= 1u << entry.first;
    }
    GL::enableVertexAttribs(flags);
    for (auto& entry : _streams) {
        const VertexStreamLayout& layout = entry.second.stream;
        VertexBuffer* buffer = entry.second.buffer;
        glBindBuffer(GL_ARRAY_BUFFER, buffer->getVBO());
        // With the buffer bound, GL reads the offset as a byte offset into it, not as a client
        // pointer.
        glVertexAttribPointer(static_cast<GLuint>(layout.semantic), layout.size, layout.type,
                              layout.normalize ? GL_TRUE : GL_FALSE, buffer->getSizePerVertex(),
                              reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(layout.offset)));
    }
}

} // namespace e2d
