#include "engine/core/Vertex.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace e2d {

namespace {

// Below this angle between the two segments at a point the strip's side
// follows the perpendicular of their bisector, below the second the bisector
// itself; beyond it (a hairpin) the perpendicular of the chord.
constexpr float kSharpCorner = 1.2217305f; // 70 degrees
constexpr float kHairpin = 2.9670596f;     // 170 degrees

Vec2 midpoint(const Vec2& a, const Vec2& b)
{
    return Vec2((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f);
}

// The unit direction in which the strip's two vertices leave point i.
Vec2 sideDirection(const Vec2* p, unsigned int i, unsigned int n)
{
    if (i == 0) {
        return (p[0] - p[1]).getNormalized().getPerp();
    }
    if (i == n - 1) {
        return (p[i - 1] - p[i]).getNormalized().getPerp();
    }
    Vec2 a = (p[i + 1] - p[i]).getNormalized();
    Vec2 b = (p[i - 1] - p[i]).getNormalized();
    // Held to acos's domain: rounding may push the dot product of two unit
    // vectors just past ±1.
    float angle = std::acos(std::max(-1.0f, std::min(1.0f, a.dot(b))));
    if (angle < kSharpCorner) {
        return midpoint(a, b).getNormalized().getPerp();
    }
    if (angle < kHairpin) {
        return midpoint(a, b).getNormalized();
    }
    return (p[i + 1] - p[i - 1]).getNormalized().getPerp();
}

} // namespace

void geVertexLineToPolygon(const Vec2* points, float stroke, Vec2* vertices, unsigned int offset,
                           unsigned int count)
{
    const unsigned int n = count + offset;
    if (n <= 1) {
        return;
    }
    const float halfStroke = stroke / 2.0f;
    for (unsigned int i = offset; i < n; ++i) {
        Vec2 d = sideDirection(points, i, n) * halfStroke;
        vertices[2 * i] = points[i] + d;
        vertices[2 * i + 1] = points[i] - d;
    }

    // Untangle: where the quad between two points would cross itself, swap the
    // second point's pair.
    for (unsigned int i = offset == 0 ? 0 : offset - 1; i < n - 1; ++i) {
        const Vec2 p1 = vertices[2 * i];
        const Vec2 p2 = vertices[2 * i + 1];
        const Vec2 p3 = vertices[2 * i + 2];
        const Vec2 p4 = vertices[2 * i + 3];
        float s = 0.0f;
        bool crosses = geLineIntersectParameter(p1.x, p1.y, p4.x, p4.y, p2.x, p2.y, p3.x, p3.y, &s);
        if (!crosses || s < 0.0f || s > 1.0f) {
            vertices[2 * i + 2] = p4;
            vertices[2 * i + 3] = p3;
        }
    }
}

bool geLineIntersectParameter(float Ax, float Ay, float Bx, float By, float Cx, float Cy, float Dx, float Dy,
                              float* s)
{
    if ((Ax == Bx && Ay == By) || (Cx == Dx && Cy == Dy)) {
        return false;
    }
    // Rotate C and D into the frame of A–B (A at the origin, B on the x axis).
    const float length = std::sqrt((Bx - Ax) * (Bx - Ax) + (By - Ay) * (By - Ay));
    const float cosine = (Bx - Ax) / length;
    const float sine = (By - Ay) / length;
    auto rotate = [&](float px, float py) {
        return std::make_pair((px - Ax) * cosine + (py - Ay) * sine, (py - Ay) * cosine - (px - Ax) * sine);
    };
    const auto [cx, cy] = rotate(Cx, Cy);
    const auto [dx, dy] = rotate(Dx, Dy);
    if (cy == dy) {
        return false; // parallel
    }
    *s = (dx + dy * (cx - dx) / (dy - cy)) / length;
    return true;
}

} // namespace e2d
