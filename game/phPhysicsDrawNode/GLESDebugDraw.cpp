/*
 * Draws the physics engine's debug shapes with the engine's cached single-colour shader, one
 * glDrawArrays per primitive. Each Draw method turns its shape into a vertex list and passes it to
 * drawVertices. drawVertices scales each coordinate by _ratio, sets the colour uniform, and counts
 * the batch and its vertices on _renderer when one is set. The shader comes from GLProgramCache in
 * the constructor and is retained until destruction. Without the shader, every draw does nothing.
 * A filled shape is drawn twice: first a half-shaded fan, then an outline in the full colour.
 */
#include "game/phPhysicsDrawNode/GLESDebugDraw.h"

#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/Renderer.h"

#include <cmath>

namespace {

constexpr const char* kProgramKey = "ShaderPosition_uColor";
constexpr float kLineWidth = 1.0f;
constexpr float kSegmentWidth = 2.0f;
constexpr float kFillShade = 0.5f; // fills: colour and alpha halved
constexpr float kTransformAxisLength = 0.4f;
// With the 16 segments named below, each step is pi/8 radians, and the 16 points go once round the
// circle.
constexpr float kCircleStep = 2.0f * ph_pi / GLESDebugDraw::kCircleSegments;

// The 16 points centre + radius * (cos t, sin t), t = 0, pi/8, ...
void circlePoints(const phVec2& center, float radius, phVec2 (&points)[GLESDebugDraw::kCircleSegments])
{
    float theta = 0.0f;
    for (phVec2& point : points) {
        point = center + radius * phVec2(std::cos(theta), std::sin(theta));
        theta += kCircleStep;
    }
}

} // namespace

GLESDebugDraw::GLESDebugDraw()
{
    initShader();
}

GLESDebugDraw::~GLESDebugDraw()
{
    if (_program) {
        _program->release();
    }
}

void GLESDebugDraw::initShader()
{
    // If the cache has nothing under this key, _program stays null, the uniform locations are
    // never looked up, and drawVertices returns early.
    _program = e2d::GLProgramCache::getInstance()->getGLProgram(kProgramKey);
    if (_program) {
        _program->retain();
        _colorLocation = _program->getUniformLocationForName("u_color");
        _pointSizeLocation = _program->getUniformLocationForName("u_pointSize");
    }
}

bool GLESDebugDraw::checkPolygonCount(int32_t count)
{
    // Counts outside 1..ph_maxPolygonVertices are refused, and the polygon is not drawn.
    return phCheck(0 < count && count <= ph_maxPolygonVertices);
}

void GLESDebugDraw::drawVertices(GLenum mode, const phVec2* vertices, int32_t count, const phColor& color,
                                 float alpha, float lineWidth)
{
    // scaled holds kCircleSegments points, so a longer list is dropped whole instead of being cut
    // short.
    if (!_program || count <= 0 || count > kCircleSegments) {
        return;
    }
    GLfloat scaled[2 * kCircleSegments];
    for (int32_t i = 0; i < count; ++i) {
        // Physics units become points here. For example, with _ratio 32, the vertex (1.5, 2) is
        // drawn at (48, 64).
        scaled[2 * i] = vertices[i].x * _ratio;
        scaled[2 * i + 1] = vertices[i].y * _ratio;
    }
    _program->use();
    _program->setUniformsForBuiltins();
    glLineWidth(lineWidth);
    // Alpha is passed apart from color so that fills can halve it while the outline keeps 1.
    _program->setUniformLocationWith4f(_colorLocation, color.r, color.g, color.b, alpha);
    // The attribute points at the stack buffer, so the draw must happen before this function
    // returns.
    glVertexAttribPointer(e2d::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, scaled);
    glDrawArrays(mode, 0, count);
    if (_renderer) {
        _renderer->addDrawnBatches(1);
        _renderer->addDrawnVertices(count);
    }
}

void GLESDebugDraw::drawFilled(const phVec2* vertices, int32_t count, const phColor& color)
{
    // For example, the colour (1, 0.4, 0) fills as (0.5, 0.2, 0) at alpha 0.5, and then its
    // outline uses (1, 0.4, 0) at alpha 1.
    const phColor fill(color.r * kFillShade, color.g * kFillShade, color.b * kFillShade);
    drawVertices(GL_TRIANGLE_FAN, vertices, count, fill, kFillShade, kLineWidth);
    drawVertices(GL_LINE_LOOP, vertices, count, color, 1.0f, kLineWidth);
}

void GLESDebugDraw::DrawPolygon(const phVec2* vertices, int32_t vertexCount, const phColor& color)
{
    if (checkPolygonCount(vertexCount)) {
        drawVertices(GL_LINE_LOOP, vertices, vertexCount, color, 1.0f, kLineWidth);
    }
}

void GLESDebugDraw::DrawSolidPolygon(const phVec2* vertices, int32_t vertexCount, const phColor& color)
{
    if (checkPolygonCount(vertexCount)) {
        drawFilled(vertices, vertexCount, color);
    }
}

void GLESDebugDraw::DrawCircle(const phVec2& center, float radius, const phColor& color)
{
    phVec2 points[kCircleSegments];
    circlePoints(center, radius, points);
    drawVertices(GL_LINE_LOOP, points, kCircleSegments, color, 1.0f, kLineWidth);
}

void GLESDebugDraw::DrawSolidCircle(const phVec2& center, float radius, const phVec2& axis, const phColor& color)
{
    phVec2 points[kCircleSegments];
    circlePoints(center, radius, points);
    drawFilled(points, kCircleSegments, color);
    // The line from the centre along axis shows the rotation. It is axis scaled by radius, so a
    // unit axis ends exactly on the rim.
    DrawSegment(center, center + radius * axis, color);
}

void GLESDebugDraw::DrawSegment(const phVec2& p1, const phVec2& p2, const phColor& color)
{
    const phVec2 points[2] = {p1, p2};
    // Segments are drawn 2 wide, twice the width of the outlines.
    drawVertices(GL_LINES, points, 2, color, 1.0f, kSegmentWidth);
}

void GLESDebugDraw::DrawTransform(const phTransform& xf)
{
    const phVec2 origin = xf.p;
    // The X axis is red and the Y axis green, each 0.4 physics units long before _ratio scales it.
    DrawSegment(origin, origin + kTransformAxisLength * xf.q.GetXAxis(), phColor(1.0f, 0.0f, 0.0f));
    DrawSegment(origin, origin + kTransformAxisLength * xf.q.GetYAxis(), phColor(0.0f, 1.0f, 0.0f));
}

void GLESDebugDraw::DrawPoint(const phVec2& p, const phColor& color)
{
    if (_program) {
        _program->use();
        // The point size is set before drawVertices uses the program. Without a program this step
        // is skipped, and drawVertices then returns early too.
        _program->setUniformLocationWith1f(_pointSizeLocation, 1.0f);
    }
    drawVertices(GL_POINTS, &p, 1, color, 1.0f, kLineWidth);
}

void GLESDebugDraw::DrawAABB(const phAABB* aabb, const phColor& color)
{
    // The corners go lower-left, lower-right, upper-right, upper-left, so the line loop traces the
    // box's edge without crossing.
    const phVec2 corners[4] = {
        aabb->lowerBound,
        phVec2(aabb->upperBound.x, aabb->lowerBound.y),
        aabb->upperBound,
        phVec2(aabb->lowerBound.x, aabb->upperBound.y),
    };
    drawVertices(GL_LINE_LOOP, corners, 4, color, 1.0f, kLineWidth);
}
