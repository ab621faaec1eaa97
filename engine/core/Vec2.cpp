/*
 * Implements Vec2's non-inline members: lengths and distances, normalization (passed on to
 * MathUtil), tolerant comparisons, angle and rotation helpers, and intersection of two infinite
 * lines. Each component constant is built with the constexpr constructor, which is why the
 * static_assert on the layout matters to the array-based kernels.
 */
#include "engine/core/Vec2.h"

#include "engine/core/MathUtil.h"

#include <cfloat>
#include <cmath>

namespace e2d {

// The kernels address the components as an array.
static_assert(sizeof(Vec2) == 2 * sizeof(float), "Vec2 components must be contiguous");

// Constant-initialised: usable from other static initialisers.
const Vec2 Vec2::ZERO(0.0f, 0.0f);
const Vec2 Vec2::ONE(1.0f, 1.0f);
const Vec2 Vec2::UNIT_X(1.0f, 0.0f);
const Vec2 Vec2::UNIT_Y(0.0f, 1.0f);
const Vec2 Vec2::ANCHOR_MIDDLE(0.5f, 0.5f);
const Vec2 Vec2::ANCHOR_BOTTOM_LEFT(0.0f, 0.0f);
const Vec2 Vec2::ANCHOR_TOP_LEFT(0.0f, 1.0f);
const Vec2 Vec2::ANCHOR_BOTTOM_RIGHT(1.0f, 0.0f);
const Vec2 Vec2::ANCHOR_TOP_RIGHT(1.0f, 1.0f);
const Vec2 Vec2::ANCHOR_MIDDLE_RIGHT(1.0f, 0.5f);
const Vec2 Vec2::ANCHOR_MIDDLE_LEFT(0.0f, 0.5f);
const Vec2 Vec2::ANCHOR_MIDDLE_TOP(0.5f, 1.0f);
const Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM(0.5f, 0.0f);

float Vec2::length() const
{
    return std::sqrt(x * x + y * y);
}

float Vec2::distance(const Vec2& v) const
{
    return std::sqrt(distanceSquared(v));
}

float Vec2::distanceSquared(const Vec2& v) const
{
    float dx = v.x - x;
    float dy = v.y - y;
    return dx * dx + dy * dy;
}

void Vec2::normalize()
{
    MathUtil::normalizeComponents(&x, 2);
}

Vec2 Vec2::getNormalized() const
{
    Vec2 v(*this);
    v.normalize();
    return v;
}

bool Vec2::equals(const Vec2& v) const
{
    // The tolerance is an absolute FLT_EPSILON on each component and does not grow with size, so
    // large coordinates are compared almost exactly.
    return std::fabs(x - v.x) < FLT_EPSILON && std::fabs(y - v.y) < FLT_EPSILON;
}

bool Vec2::fuzzyEquals(const Vec2& v, float variance) const
{
    // Inclusive at both ends: a difference equal to `variance` still counts as equal.
    return x - variance <= v.x && v.x <= x + variance && y - variance <= v.y && v.y <= y + variance;
}

float Vec2::getAngle() const
{
    return std::atan2(y, x);
}

float Vec2::getAngle(const Vec2& other) const
{
    Vec2 a = getNormalized();
    Vec2 b = other.getNormalized();
    // atan2(cross, dot) gives a signed angle in (-pi, pi], positive counterclockwise; from UNIT_X
    // to UNIT_Y, cross is 1 and dot is 0, giving pi/2.
    float angle = std::atan2(a.cross(b), a.dot(b));
    return std::fabs(angle) < FLT_EPSILON ? 0.0f : angle;
}

Vec2 Vec2::rotateByAngle(const Vec2& pivot, float angle) const
{
    float sine = 0.0f;
    float cosine = 0.0f;
    sincosf(angle, &sine, &cosine);
    float dx = x - pivot.x;
    float dy = y - pivot.y;
    // Rotating (1,0) about the origin by pi/2 gives cos 0 and sin 1, so the result is (0,1).
    return Vec2(pivot.x + dx * cosine - dy * sine, pivot.y + dy * cosine + dx * sine);
}

Vec2 Vec2::forAngle(float angle)
{
    return Vec2(std::cos(angle), std::sin(angle));
}

bool Vec2::isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S, float* T)
{
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) {
        return false;
    }
    // A(0,0), B(2,0), C(1,-1), D(1,1) give denom 4, S 0.5 and T 0.5, so both lines meet at
    // A+S(B-A) = (1,0). S and T are not limited to [0,1]; any test against the segments themselves
    // is left to the caller.
    const float denom = (D.y - C.y) * (B.x - A.x) - (D.x - C.x) * (B.y - A.y);
    if (denom == 0.0f) {
        return false; // parallel or collinear
    }
    if (S) {
        *S = ((D.x - C.x) * (A.y - C.y) - (D.y - C.y) * (A.x - C.x)) / denom;
    }
    if (T) {
        *T = ((B.x - A.x) * (A.y - C.y) - (B.y - A.y) * (A.x - C.x)) / denom;
    }
    return true;
}

} // namespace e2d
