/*
 * Implements Quaternion's out-of-line operations: building from an axis and angle or from a
 * matrix, Hamilton products, normalisation and vector rotation. Products compute all four
 * components into locals before set(), so dst may be an operand, which multiply(q) relies on.
 */
#include "engine/core/Quaternion.h"

#include "engine/core/Mat4.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Vec3.h"

#include <cmath>

namespace e2d {

// The kernels address the components as an array.
static_assert(sizeof(Quaternion) == 4 * sizeof(float), "Quaternion components must be contiguous");

Quaternion::Quaternion(const Vec3& axis, float angle)
{
    createFromAxisAngle(axis, angle, this);
}

void Quaternion::createFromRotationMatrix(const Mat4& m, Quaternion* dst)
{
    m.getRotation(dst);
}

void Quaternion::createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst)
{
    // Example: angle π/2 about z gives (0, 0, sin π/4, cos π/4), about (0, 0, 0.7071, 0.7071).
    float halfAngle = angle * 0.5f;
    float sinHalfAngle = std::sin(halfAngle);
    Vec3 normal = axis.getNormalized();
    dst->x = normal.x * sinHalfAngle;
    dst->y = normal.y * sinHalfAngle;
    dst->z = normal.z * sinHalfAngle;
    dst->w = std::cos(halfAngle);
}

void Quaternion::multiply(const Quaternion& q)
{
    multiply(*this, q, this);
}

void Quaternion::multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst)
{
    float x = q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y;
    float y = q1.w * q2.y - q1.x * q2.z + q1.y * q2.w + q1.z * q2.x;
    float z = q1.w * q2.z + q1.x * q2.y - q1.y * q2.x + q1.z * q2.w;
    float w = q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z;
    dst->set(x, y, z, w);
}

void Quaternion::normalize()
{
    // Relies on x, y, z and w lying contiguously, which the static_assert above checks.
    MathUtil::normalizeComponents(&x, 4);
}

Quaternion Quaternion::getNormalized() const
{
    Quaternion q(*this);
    q.normalize();
    return q;
}

Vec3 Quaternion::operator*(const Vec3& v) const
{
    // v' = v + 2w(u × v) + 2u × (u × v), with u the vector part.
    Vec3 u(x, y, z);
    Vec3 uv;
    Vec3::cross(u, v, &uv);
    Vec3 uuv;
    Vec3::cross(u, uv, &uuv);
    // For a unit quaternion this equals q · v · q*.
    return v + uv * (2.0f * w) + uuv * 2.0f;
}

} // namespace e2d
