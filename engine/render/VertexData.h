#pragma once
// VertexData: which vertex attribute streams read from which vertex buffer,
// at most one stream per attribute location (semantic), kept in ascending
// semantic order. Retains its buffers. Main thread only.

#include "engine/core/Ref.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <map>

namespace e2d {

class VertexBuffer;

struct VertexStreamLayout {
    bool normalize = false;
    int offset = 0;   // byte offset of the component inside a vertex
    int semantic = 0; // the vertex attribute location it feeds
    GLenum type = GL_FLOAT;
    int size = 0;     // component count
};

class VertexData : public Ref {
public:
    // An empty vertex data, autoreleased.
    static VertexData* create();

    // Sets the stream of the layout's semantic (replacing any earlier one).
    // False when the buffer is null.
    bool setStream(VertexBuffer* buffer, const VertexStreamLayout& stream);
    // Number of streams.
    size_t getStreamCount() const { return _streams.size(); }
    VertexBuffer* getStreamBuffer(int semantic) const;

    // Enables exactly the streams' attribute arrays and points each at its
    // buffer (stride = the buffer's vertex size). The last buffer stays bound.
    void use();

    VertexData();
    ~VertexData() override;

private:
    struct BufferAttribute {
        VertexBuffer* buffer;
        VertexStreamLayout stream;
    };
    std::map<int, BufferAttribute> _streams;
};

} // namespace e2d
