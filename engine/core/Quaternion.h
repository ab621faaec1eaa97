#pragma once
// Quaternion: a rotation as (x, y, z, w), identity (0, 0, 0, 1) by default. A
// plain value type. Angles are in radians.

namespace e2d {

class Mat4;
class Vec3;

class Quaternion {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    // The rotation by `angle` about `axis` (normalised here).
    Quaternion(const Vec3& axis, float angle);
    constexpr Quaternion(const Quaternion&) = default;
    Quaternion& operator=(const Quaternion&) = default;

    static constexpr Quaternion identity() { return Quaternion(); }
    // The rotation part of a matrix (Mat4::getRotation); dst is left unchanged
    // when the matrix has a zero scale.
    static void createFromRotationMatrix(const Mat4& m, Quaternion* dst);
    static void createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst);

    bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }
    void set(float xx, float yy, float zz, float ww)
    {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }
    void setIdentity() { *this = Quaternion(); }

    void conjugate() { x = -x; y = -y; z = -z; }
    Quaternion getConjugated() const { return Quaternion(-x, -y, -z, w); }
    // this = this · q (apply q first, then this).
    void multiply(const Quaternion& q);
    static void multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst);
    // Unit length; left unchanged when the length is 1 or below 2e-37.
    void normalize();
    Quaternion getNormalized() const;

    Quaternion operator*(const Quaternion& q) const
    {
        Quaternion result(*this);
        result.multiply(q);
        return result;
    }
    Quaternion& operator*=(const Quaternion& q)
    {
        multiply(q);
        return *this;
    }
    // Rotates a vector.
    Vec3 operator*(const Vec3& v) const;
    constexpr bool operator==(const Quaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr bool operator!=(const Quaternion& q) const { return !(*this == q); }
};

} // namespace e2d
