#pragma once
// DrawNode: a node that keeps flat-coloured geometry in memory and draws it
// every frame until clear(). Three growable vertex arrays (triangles, points,
// lines), each mirrored in a GL vertex buffer that is re-uploaded only after
// a change; each non-empty array is drawn by one custom command. Polygons are
// filled as a fan from their first vertex (so convex, or star-shaped around
// it) and may carry an outline whose vertices hold the edge normal in their
// texture coordinates for the "ShaderPositionLengthTextureColor" program.
//
// Geometry is in the node's own space (points). create() answers an
// autoreleased node; creating, drawing and destroying need the GL context.
// Main thread only.

#include "engine/core/BlendFunc.h"
#include "engine/core/Color.h"
#include "engine/core/Vec2.h"
#include "engine/render/CustomCommand.h"
#include "engine/render/QuadVertex.h"
#include "engine/scene/Node.h"

#include <GLES2/gl2.h>

namespace e2d {

class GLProgram;

class DrawNode : public Node {
public:
    // Initial capacities, in vertices.
    static constexpr int kTriangleCapacity = 512;
    static constexpr int kPointCapacity = 64;
    static constexpr int kLineCapacity = 256;

    // Autoreleased; null when init fails.
    static DrawNode* create();

    ~DrawNode() override;

    // Blend ALPHA_PREMULTIPLIED, the "ShaderPositionLengthTextureColor"
    // program, the three arrays and their GL buffers; true.
    bool init() override;

    // Appends the polygon filled with `fillColor` and, when borderWidth > 0
    // and borderColor.a > 0, its outline: borderWidth on either side of each
    // edge. Nothing is added for fewer than 3 vertices without an outline (1
    // with one), or when the triangle array cannot grow (logged).
    void drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    // A filled axis-aligned rectangle between two corners.
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // Forgets all geometry (the arrays keep their capacity).
    void clear();

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }

    // The geometry in use and the space allocated, in vertices.
    int getTriangleVertexCount() const { return _triangles.count; }
    int getTriangleCapacity() const { return _triangles.capacity; }
    const ColorVertex2D* getTriangleVertices() const { return _triangles.vertices; }
    int getPointCapacity() const { return _points.capacity; }
    int getLineCapacity() const { return _lines.capacity; }

protected:
    DrawNode();

    // Room for `request` more vertices: a full array grows by the larger of
    // its capacity and the request. False (logged, array unchanged) when the
    // size would pass the limit or the memory cannot be had.
    bool ensureTriangleCapacity(int request);
    bool ensurePointCapacity(int request);
    bool ensureLineCapacity(int request);

    // Run by the render commands.
    void onDrawTriangles(const Mat4& transform, uint32_t flags);
    void onDrawPoints(const Mat4& transform, uint32_t flags);
    void onDrawLines(const Mat4& transform, uint32_t flags);

private:
    // One vertex array with its GL mirror and its command.
    struct VertexArray {
        GLuint vao = 0;
        GLuint vbo = 0;
        int capacity = 0;
        int count = 0;
        ColorVertex2D* vertices = nullptr; // malloc'd, capacity entries
        bool dirty = false;                // the GL buffer must be re-uploaded
        CustomCommand command;
    };

    static bool ensureCapacity(VertexArray& array, int request, const char* what);
    void setupBuffer(VertexArray& array);
    void releaseBuffer(VertexArray& array);
    // Uploads when dirty, binds and draws the array with `program`.
    void drawArray(VertexArray& array, GLProgram* program, GLenum mode, const Mat4& transform);

    VertexArray _triangles;
    VertexArray _points;
    VertexArray _lines;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _useVAO = false;
};

} // namespace e2d
