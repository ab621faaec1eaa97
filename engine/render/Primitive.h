#pragma once
// Primitive: vertex data, an optional index buffer, a primitive type and the
// range to draw (first index or vertex, and count). Drawn by a primitive
// command; retains its vertex data and index buffer. Main thread only.

#include "engine/core/Ref.h"

#include <GLES2/gl2.h>

namespace e2d {

class IndexBuffer;
class VertexData;

class Primitive : public Ref {
public:
    // Autoreleased; null when the vertex data is null.
    static Primitive* create(VertexData* verts, IndexBuffer* indices, GLenum type);

    // Enables the vertex data and draws the range: indexed when there is an
    // index buffer, else as arrays. Nothing without vertex data.
    void draw();

    void setStart(int start) { _start = start; }
    void setCount(int count) { _count = count; }
    int getStart() const { return _start; }
    int getCount() const { return _count; }
    GLenum getType() const { return _type; }
    VertexData* getVertexData() const { return _verts; }
    IndexBuffer* getIndexData() const { return _indices; }

    Primitive();
    ~Primitive() override;
    bool init(VertexData* verts, IndexBuffer* indices, GLenum type);

private:
    VertexData* _verts = nullptr;
    IndexBuffer* _indices = nullptr;
    int _start = 0;
    int _count = 0;
    GLenum _type = GL_TRIANGLES;
};

} // namespace e2d
