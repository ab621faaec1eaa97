/*
 * Keeps drawn geometry in three growable client-side vertex arrays (triangles, points, lines) that
 * stay from frame to frame until clear(). drawPolygon and drawSolidRect append to the triangle
 * array through ensureCapacity and mark it dirty. draw() queues one custom command for each
 * non-empty array. That command later runs onDrawTriangles, onDrawPoints or onDrawLines, which
 * call drawArray to re-upload a dirty array to its GL buffer and issue one glDrawArrays. init must
 * run before any drawing, since it allocates the arrays and creates their buffers (and VAOs when
 * available); the destructor frees both.
 */
#include "engine/scene/DrawNode.h"

#include "engine/core/Log.h"
#include "engine/render/GLExtensions.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"
#include "engine/scene/detail/ClientDraw.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace e2d {

namespace {

constexpr const char* kPolygonProgram = "ShaderPositionLengthTextureColor";
constexpr const char* kPointProgram = "ShaderPositionColorTexAsPointsize";
// Set before every line draw because the GL line width is global state.
constexpr float kLineWidth = 2.0f;
// GL buffer sizes are signed ints of bytes.
constexpr int64_t kMaxVertices = INT_MAX / static_cast<int64_t>(sizeof(ColorVertex2D));

// Texture coordinate for fill vertices, which carry no edge normal.
const Tex2F kZeroTexCoord(0.0f, 0.0f);
// Below this 1 + p·q the two edges at a corner run (nearly) back on each other.
constexpr double kMinBisectorDenominator = 1e-6;

// Rotated +90 degrees and normalised; a vector too short to normalise stays
// as it is, so a zero-length edge gives a zero normal.
Vec2 unitPerp(const Vec2& edge)
{
    return edge.getPerp().getNormalized();
}

// One polygon corner of an outline.
struct Corner {
    Vec2 offset; // towards the outside, on the bisector
    Vec2 normal; // of the edge leaving this vertex
};

} // namespace

DrawNode::DrawNode() = default;

DrawNode* DrawNode::create()
{
    return initAndAutorelease(new (std::nothrow) DrawNode());
}

DrawNode::~DrawNode()
{
    releaseBuffer(_triangles);
    releaseBuffer(_points);
    releaseBuffer(_lines);
    if (_useVAO) {
        GL::bindVAO(0);
    }
}

bool DrawNode::init()
{
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(kPolygonProgram));

    // Capacities come first: setupBuffer sizes each GL buffer from array.capacity and uploads from
    // array.vertices, so both must exist before it runs. Growing from capacity 0 by a request of
    // 512 gives exactly 512.
    if (!ensureTriangleCapacity(kTriangleCapacity) || !ensurePointCapacity(kPointCapacity)
        || !ensureLineCapacity(kLineCapacity)) {
        return false;
    }

    // The extension entry points must be loaded before asking about VAO support and before
    // setupBuffer calls genVertexArraysOES.
    glext::load();
    _useVAO = glext::useVertexArrayObjects();
    setupBuffer(_triangles);
    setupBuffer(_lines);
    setupBuffer(_points);
    // The VAO is unbound before the buffer, so later buffer or attribute calls elsewhere are not
    // recorded into the last VAO set up here.
    if (_useVAO) {
        GL::bindVAO(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Makes the first drawArray of each array upload it.
    _triangles.dirty = _points.dirty = _lines.dirty = true;
    return true;
}

void DrawNode::setupBuffer(VertexArray& array)
{
    // The VAO is bound before the buffer so that the attribute setup below is stored in it.
    if (_useVAO) {
        glext::genVertexArraysOES(1, &array.vao);
        GL::bindVAO(array.vao);
    }
    glGenBuffers(1, &array.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, array.vbo);
    // Storage is sized to the full capacity; its contents mean nothing yet because count is 0.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ColorVertex2D) * array.capacity), array.vertices,
                 GL_STREAM_DRAW);
    if (_useVAO) {
        // Attribute state belongs to the VAO, so it is set here once.
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
        // GL records the buffer bound at this point with each attribute pointer, so with a VAO
        // nothing more needs setting per draw.
        setColorVertex2DAttribPointers(nullptr);
    }
}

void DrawNode::releaseBuffer(VertexArray& array)
{
    std::free(array.vertices);
    array.vertices = nullptr;
    if (array.vbo) {
        glDeleteBuffers(1, &array.vbo);
        array.vbo = 0;
    }
    if (array.vao) {
        // Unbinds first so the VAO being deleted is not the one left bound.
        GL::bindVAO(0);
        glext::deleteVertexArraysOES(1, &array.vao);
        array.vao = 0;
    }
}

// --- growth -----------------------------------------------------------------------------

bool DrawNode::ensureCapacity(VertexArray& array, int request, const char* what)
{
    if (request < 0) {
        return false;
    }
    // Computed in 64 bits so that count + request cannot overflow int.
    const int64_t needed = static_cast<int64_t>(array.count) + request;
    if (needed <= array.capacity) {
        return true;
    }
    // Grows by the larger of the current capacity and the request, which always covers count +
    // request because count never exceeds capacity. Example: capacity 512, count 500, request 30
    // gives 1024; capacity 512 with request 2000 gives 2512.
    const int64_t capacity = array.capacity + std::max<int64_t>(array.capacity, request);
    // The cap keeps capacity × vertex size within a signed int of bytes, the size type GL buffers
    // take.
    if (capacity > kMaxVertices) {
        e2d::log("DrawNode: %s array cannot grow to %lld vertices", what, static_cast<long long>(capacity));
        return false;
    }
    auto* grown = static_cast<ColorVertex2D*>(
        std::realloc(array.vertices, static_cast<size_t>(capacity) * sizeof(ColorVertex2D)));
    if (!grown) {
        // realloc left the old block in place: the geometry so far stays.
        e2d::log("DrawNode: out of memory growing the %s array to %lld vertices", what,
                 static_cast<long long>(capacity));
        return false;
    }
    array.vertices = grown;
    // capacity is at most kMaxVertices, which is at most INT_MAX, so the narrowing keeps the
    // value.
    array.capacity = static_cast<int>(capacity);
    return true;
}

bool DrawNode::ensureTriangleCapacity(int request)
{
    return ensureCapacity(_triangles, request, "triangle");
}

bool DrawNode::ensurePointCapacity(int request)
{
    return ensureCapacity(_points, request, "point");
}

bool DrawNode::ensureLineCapacity(int request)
{
    return ensureCapacity(_lines, request, "line");
}

// --- geometry ---------------------------------------------------------------------------

void DrawNode::drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor)
{
    // An outline needs both a visible colour and a positive width; otherwise only the fill is
    // added.
    const bool outline = borderColor.a > 0.0f && borderWidth > 0.0f;
    if (!verts || count < (outline ? 1 : 3)) {
        return;
    }
    // The fan's n - 2 triangles and two per edge of the outline (3n - 2 in
    // all for a polygon; a point or a segment has no fill).
    const int64_t fillTriangles = std::max(count - 2, 0);
    // Example: 4 vertices with an outline need 2 fill triangles and 8 outline triangles, 10 in
    // all, so 30 vertices.
    const int64_t triangles = fillTriangles + (outline ? 2 * static_cast<int64_t>(count) : 0);
    const int64_t vertexCount = 3 * triangles;
    // Checked before any allocation, so an oversized count is refused without touching the array.
    if (vertexCount > kMaxVertices) {
        e2d::log("DrawNode::drawPolygon: %d vertices make too many triangles", count);
        return;
    }
    std::unique_ptr<Corner[]> corners;
    if (outline) {
        // The corner table is allocated before the array grows, so running out of memory here
        // returns with the triangle array unchanged.
        corners.reset(new (std::nothrow) Corner[static_cast<size_t>(count)]);
        if (!corners) {
            e2d::log("DrawNode::drawPolygon: out of memory for the outline of %d vertices", count);
            return;
        }
    }
    // vertexCount is at most kMaxVertices, so the cast is exact; once this succeeds every write
    // below lands within capacity.
    if (!ensureTriangleCapacity(static_cast<int>(vertexCount))) {
        return;
    }

    // Writes start right after the existing geometry; count is raised only after all vertices are
    // written.
    ColorVertex2D* out = _triangles.vertices + _triangles.count;
    const Color4B fill(fillColor);
    // Fan from verts[0]: triangle i is (0, i+1, i+2). The loop does not run for fewer than 3
    // vertices.
    for (int i = 0; i < count - 2; ++i) {
        *out++ = {verts[0], fill, kZeroTexCoord};
        *out++ = {verts[i + 1], fill, kZeroTexCoord};
        *out++ = {verts[i + 2], fill, kZeroTexCoord};
    }

    if (outline) {
        for (int i = 0; i < count; ++i) {
            // Adding count before the modulo keeps the index non-negative at i = 0.
            const Vec2& a = verts[(i - 1 + count) % count];
            const Vec2& b = verts[i];
            const Vec2& c = verts[(i + 1) % count];
            // p is the unit normal of the incoming edge a→b, and q that of the outgoing edge b→c.
            const Vec2 p = unitPerp(b - a);
            const Vec2 q = unitPerp(c - b);
            // (p + q) / (1 + p·q) has the length that puts the corner at
            // distance 1 from both edges. Where the outline turns back on
            // itself (as around a two-point polygon) no such corner exists:
            // the border collapses there instead of running off to infinity.
            const double denominator = static_cast<double>(p.dot(q)) + 1.0;
            // Example: at a right-angle corner p·q = 0, so factor 1 and the offset p + q has
            // length √2, one unit from each edge. On a straight run p = q, factor ½ and the offset
            // is p. Where the edges reverse, p = −q, the denominator is 0 and the offset becomes
            // zero.
            const float factor = denominator > kMinBisectorDenominator ? static_cast<float>(1.0 / denominator) : 0.0f;
            corners[i] = {(p + q) * factor, q};
        }

        const Color4B border(borderColor);
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            // The band spans borderWidth on each side of edge i→j. Its ends lie on the corner
            // offsets, so neighbouring edges share their end points.
            const Vec2 inner0 = verts[i] - corners[i].offset * borderWidth;
            const Vec2 inner1 = verts[j] - corners[j].offset * borderWidth;
            const Vec2 outer0 = verts[i] + corners[i].offset * borderWidth;
            const Vec2 outer1 = verts[j] + corners[j].offset * borderWidth;
            // The texture coordinate holds the edge's normal, negated on the inner side, so across
            // the band it runs from −n to +n.
            const Tex2F in(-corners[i].normal.x, -corners[i].normal.y);
            const Tex2F outside(corners[i].normal.x, corners[i].normal.y);

            *out++ = {inner0, border, in};
            *out++ = {inner1, border, in};
            *out++ = {outer1, border, outside};

            *out++ = {inner0, border, in};
            *out++ = {outer0, border, outside};
            *out++ = {outer1, border, outside};
        }
    }

    // The new geometry counts only from here, and dirty makes the next drawArray upload it.
    _triangles.count += static_cast<int>(vertexCount);
    _triangles.dirty = true;
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    // The corners go in order around the rectangle, so the fan splits it into two triangles; the
    // transparent border colour turns the outline off.
    const Vec2 corners[] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    drawPolygon(corners, 4, color, 0.0f, Color4F(0, 0, 0, 0));
}

void DrawNode::clear()
{
    // Memory and capacity are kept; draw skips the empty arrays until something is appended.
    _triangles.count = _points.count = _lines.count = 0;
    _triangles.dirty = _points.dirty = _lines.dirty = true;
}

// --- drawing ----------------------------------------------------------------------------

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // Each command lives inside its array, so it is re-initialised every frame rather than
    // allocated.
    auto queue = [&](VertexArray& array, void (DrawNode::*routine)(const Mat4&, uint32_t)) {
        if (array.count == 0) {
            return;
        }
        array.command.init(_globalZOrder, transform, flags);
        // transform and flags are copied into the callback because the command runs after draw
        // returns.
        array.command.func = [this, routine, transform, flags] { (this->*routine)(transform, flags); };
        renderer->addCommand(&array.command);
    };
    queue(_triangles, &DrawNode::onDrawTriangles);
    queue(_points, &DrawNode::onDrawPoints);
    queue(_lines, &DrawNode::onDrawLines);
}

void DrawNode::drawArray(VertexArray& array, GLProgram* program, GLenum mode, const Mat4& transform)
{
    if (!program) {
        return;
    }
    program->use();
    program->setUniformsForBuiltins(transform);

    // Re-uploads the whole capacity, not just count; glBufferData also resizes the GL buffer if
    // the array has grown since the last upload.
    if (array.dirty) {
        glBindBuffer(GL_ARRAY_BUFFER, array.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ColorVertex2D) * array.capacity),
                     array.vertices, GL_STREAM_DRAW);
        array.dirty = false;
    }
    // With a VAO the attribute setup is already stored. Without one it is enabled, bound and
    // pointed again on every draw.
    if (_useVAO) {
        GL::bindVAO(array.vao);
    } else {
        GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        glBindBuffer(GL_ARRAY_BUFFER, array.vbo);
        setColorVertex2DAttribPointers(nullptr);
    }

    glDrawArrays(mode, 0, array.count);

    // Leaves neither this buffer nor this VAO bound for later GL calls.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (_useVAO) {
        GL::bindVAO(0);
    }
    detail::countDrawCall(array.count);
}

void DrawNode::onDrawTriangles(const Mat4& transform, uint32_t /*flags*/)
{
    // The triangle array is the only one that applies the node's blend function.
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    drawArray(_triangles, getGLProgram(), GL_TRIANGLES, transform);
}

void DrawNode::onDrawPoints(const Mat4& transform, uint32_t /*flags*/)
{
    drawArray(_points, GLProgramCache::getInstance()->getGLProgram(kPointProgram), GL_POINTS, transform);
}

void DrawNode::onDrawLines(const Mat4& transform, uint32_t /*flags*/)
{
    glLineWidth(kLineWidth);
    drawArray(_lines, GLProgramCache::getInstance()->getGLProgram(kPolygonProgram), GL_LINES, transform);
}

} // namespace e2d
