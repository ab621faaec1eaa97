/*
 * Implements Vec3's non-inline members: constants, subtraction and cross product into a
 * destination, length and distance, and normalization. The cross product and normalization are
 * handed to MathUtil kernels, which take the components as a contiguous float array starting at x.
 */
#include "engine/core/Vec3.h"

#include "engine/core/MathUtil.h"

#include <cmath>

namespace e2d {

// The kernels address the components as an array.
static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 components must be contiguous");

const Vec3 Vec3::ZERO(0.0f, 0.0f, 0.0f);
const Vec3 Vec3::ONE(1.0f, 1.0f, 1.0f);
const Vec3 Vec3::UNIT_X(1.0f, 0.0f, 0.0f);
const Vec3 Vec3::UNIT_Y(0.0f, 1.0f, 0.0f);
const Vec3 Vec3::UNIT_Z(0.0f, 0.0f, 1.0f);

void Vec3::subtract(const Vec3& v1, const Vec3& v2, Vec3* dst)
{
    dst->set(v1.x - v2.x, v1.y - v2.y, v1.z - v2.z);
}

void Vec3::cross(const Vec3& v)
{
    // The in-place form passes this as both the first operand and the destination.
    cross(*this, v, this);
}

void Vec3::cross(const Vec3& v1, const Vec3& v2, Vec3* dst)
{
    MathUtil::crossVec3(&v1.x, &v2.x, &dst->x);
}

float Vec3::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

float Vec3::distance(const Vec3& v) const
{
    // Takes the length of the difference vector instead of expanding the squares directly.
    return (v - *this).length();
}

void Vec3::normalize()
{
    MathUtil::normalizeComponents(&x, 3);
}

Vec3 Vec3::getNormalized() const
{
    Vec3 v(*this);
    v.normalize();
    return v;
}

} // namespace e2d
