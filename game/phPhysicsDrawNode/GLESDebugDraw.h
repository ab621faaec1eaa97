#pragma once
// GLESDebugDraw: the game's implementation of the physics engine's
// debug-draw interface with OpenGL ES 2.0. Every primitive is drawn at once
// (no batching) with the engine's built-in "ShaderPosition_uColor" program:
// outlines as lines at full alpha, fills as triangle fans at half colour and
// half alpha (premultiplied, for the engine's ONE / ONE_MINUS_SRC_ALPHA
// blending). Physics coordinates (metres) are multiplied by the ratio (points
// per metre) and drawn under the render host's current matrices. Each draw
// call is added to the drawn-batch and drawn-vertex counters of the renderer
// given with setRenderer.
//
// Vertices are built on the stack: at most 16 per circle and 8 per polygon
// (more is reported through the engine's assertion handler and not drawn).
// Main thread only, with the GL context current (the constructor takes the
// program from the program cache).

#include "physics/collision/phCollision.h"
#include "physics/common/phDraw.h"

#include <GLES2/gl2.h>

namespace e2d {
class GLProgram;
class Renderer;
} // namespace e2d

class GLESDebugDraw : public phDraw {
public:
    static constexpr float kDefaultRatio = 64.0f;
    static constexpr int kCircleSegments = 16;

    GLESDebugDraw();
    ~GLESDebugDraw() override;
    GLESDebugDraw(const GLESDebugDraw&) = delete;
    GLESDebugDraw& operator=(const GLESDebugDraw&) = delete;

    // Points per metre (64 at start).
    float getRatio() const { return _ratio; }
    void setRatio(float pointsPerMeter) { _ratio = pointsPerMeter; }
    // The renderer whose statistics count the draw calls (may be null).
    void setRenderer(e2d::Renderer* renderer) { _renderer = renderer; }

    void DrawPolygon(const phVec2* vertices, int32_t vertexCount, const phColor& color) override;
    void DrawSolidPolygon(const phVec2* vertices, int32_t vertexCount, const phColor& color) override;
    void DrawCircle(const phVec2& center, float radius, const phColor& color) override;
    void DrawSolidCircle(const phVec2& center, float radius, const phVec2& axis, const phColor& color) override;
    void DrawSegment(const phVec2& p1, const phVec2& p2, const phColor& color) override;
    // The frame's x axis in red and y axis in green, 0.4 m long.
    void DrawTransform(const phTransform& xf) override;
    // One point of one pixel.
    void DrawPoint(const phVec2& p, const phColor& color);
    void DrawNothing() {}
    void DrawAABB(const phAABB* aabb, const phColor& color);

private:
    // Takes the program from the cache and finds its "u_color" uniform.
    void initShader();
    // Draws `count` (1 to 16) physics points as `mode` in (colour, alpha)
    // with the line width, and counts one call and `count` vertices.
    void drawVertices(GLenum mode, const phVec2* vertices, int32_t count, const phColor& color, float alpha,
                      float lineWidth);
    // The translucent fill of the points as a fan, then their outline.
    void drawFilled(const phVec2* vertices, int32_t count, const phColor& color);
    // True when count is 1 to 8 (a polygon's); reported otherwise.
    static bool checkPolygonCount(int32_t count);

    float _ratio = kDefaultRatio;
    e2d::GLProgram* _program = nullptr; // retained
    GLint _colorLocation = -1;
    GLint _pointSizeLocation = -1;
    e2d::Renderer* _renderer = nullptr; // not owned
};
