/*
 * Draws points, segments and polylines straight from client memory with one shared uniform-colour
 * program, which lazyInit looks up and retains on first use. The colour and point size are
 * file-level state: the setters write them and each draw reads them. free releases the program and
 * clears the flag, so the next draw looks it up again.
 */
#include "engine/scene/DrawPrimitives.h"

#include "engine/core/Color.h"
#include "engine/core/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/RenderHost.h"
#include "engine/scene/detail/ClientDraw.h"

namespace e2d {
namespace DrawPrimitives {

namespace {

constexpr const char* kProgram = "ShaderPosition_uColor";

bool s_initialized = false;
GLProgram* s_shader = nullptr; // retained while initialised
GLint s_colorLocation = -1;
GLint s_pointSizeLocation = -1;
Color4F s_color(1.0f, 1.0f, 1.0f, 1.0f);
float s_pointSize = 1.0f;

// If the program is missing this returns false after logging, and s_initialized stays false, so
// every later draw tries again.
bool lazyInit()
{
    if (s_initialized) {
        return true;
    }
    s_shader = GLProgramCache::getInstance()->getGLProgram(kProgram);
    if (!s_shader) {
        e2d::log("DrawPrimitives: no program \"%s\"", kProgram);
        return false;
    }
    // Retained so that it stays alive while cached here; the uniform locations are looked up only
    // once.
    s_shader->retain();
    s_colorLocation = s_shader->getUniformLocation("u_color");
    s_pointSizeLocation = s_shader->getUniformLocation("u_pointSize");
    s_initialized = true;
    return true;
}

// Draws `count` positions from client memory with the current colour (and
// point size for points).
void drawVertices(const Vec2* vertices, GLsizei count, GLenum mode)
{
    static_assert(sizeof(Vec2) == 2 * sizeof(GLfloat), "Vec2 is two packed floats");
    if (!lazyInit()) {
        return;
    }
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION);
    s_shader->use();
    s_shader->setUniformsForBuiltins();
    s_shader->setUniformLocationWith4fv(s_colorLocation, &s_color.r, 1);
    // The point size uniform is set only for points.
    if (mode == GL_POINTS) {
        s_shader->setUniformLocationWith1f(s_pointSizeLocation, s_pointSize);
    }
    // Binding buffer 0 makes the attribute pointer below a client memory address.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glDrawArrays(mode, 0, count);
    detail::countDrawCall(count);
}

} // namespace

void drawPoint(const Vec2& point)
{
    drawVertices(&point, 1, GL_POINTS);
}

void drawLine(const Vec2& origin, const Vec2& destination)
{
    const Vec2 vertices[] = {origin, destination};
    drawVertices(vertices, 2, GL_LINES);
}

void drawPoly(const Vec2* vertices, unsigned int count, bool close)
{
    if (!vertices || count == 0) {
        return;
    }
    drawVertices(vertices, static_cast<GLsizei>(count), close ? GL_LINE_LOOP : GL_LINE_STRIP);
}

void setDrawColor4B(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    s_color = Color4F(Color4B(r, g, b, a));
}

void setPointSize(float size)
{
    // The scale factor is read now, so a later change to it does not affect the stored size.
    s_pointSize = size * RenderHost::get()->getContentScaleFactor();
}

void free()
{
    if (s_shader) {
        s_shader->release();
        s_shader = nullptr;
    }
    s_initialized = false;
}

} // namespace DrawPrimitives
} // namespace e2d
