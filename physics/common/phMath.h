#pragma once
// The physics engine's small math types: vectors, 2x2 matrices, rotations,
// transforms and sweeps. Plain values, no ownership, usable on any thread.
// phVec2 is laid out as two floats so that records holding it keep the layout
// the scripts read through their foreign-function library.

#include "physics/common/phSettings.h"

#include <cmath>
#include <cstring>

// Whether two floats are the same bit for bit: +0 and -0 (whose sines differ
// in sign) are told apart.
inline bool phSameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

struct phVec2 {
    phVec2() = default;
    constexpr phVec2(float xIn, float yIn) : x(xIn), y(yIn) {}

    void SetZero() { x = 0.0f; y = 0.0f; }
    void Set(float xIn, float yIn) { x = xIn; y = yIn; }

    phVec2 operator-() const { return phVec2(-x, -y); }
    float operator()(int32_t i) const { return (&x)[i]; }
    void operator+=(const phVec2& v) { x += v.x; y += v.y; }
    void operator-=(const phVec2& v) { x -= v.x; y -= v.y; }
    void operator*=(float a) { x *= a; y *= a; }

    float Length() const { return std::sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }

    // Makes this a unit vector and returns the old length; a vector shorter
    // than ph_epsilon is left as is and 0 is returned.
    float Normalize()
    {
        float length = Length();
        if (length < ph_epsilon) {
            return 0.0f;
        }
        float inv = 1.0f / length;
        x *= inv;
        y *= inv;
        return length;
    }

    bool IsValid() const { return phIsValid(x) && phIsValid(y); }

    // The vector turned a quarter to the left: (-y, x).
    phVec2 Skew() const { return phVec2(-y, x); }

    float x, y;
};

// A 2x2 matrix stored as two columns.
struct phMat22 {
    phMat22() = default;
    constexpr phMat22(const phVec2& c1, const phVec2& c2) : ex(c1), ey(c2) {}

    void SetZero() { ex.SetZero(); ey.SetZero(); }

    phMat22 GetInverse() const
    {
        float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
        float det = a * d - b * c;
        if (det != 0.0f) {
            det = 1.0f / det;
        }
        phMat22 m;
        m.ex.x = det * d;
        m.ey.x = -det * b;
        m.ex.y = -det * c;
        m.ey.y = det * a;
        return m;
    }

    // Solves A * x = b; a singular matrix gives (0, 0).
    phVec2 Solve(const phVec2& b) const
    {
        float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
        float det = a11 * a22 - a12 * a21;
        if (det != 0.0f) {
            det = 1.0f / det;
        }
        return phVec2(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
    }

    phVec2 ex, ey;
};

// A rotation as its sine and cosine.
struct phRot {
    phRot() = default;
    explicit phRot(float angle) : s(std::sin(angle)), c(std::cos(angle)) {}

    void Set(float angle)
    {
        s = std::sin(angle);
        c = std::cos(angle);
    }
    void SetIdentity()
    {
        s = 0.0f;
        c = 1.0f;
    }
    float GetAngle() const { return std::atan2(s, c); }
    phVec2 GetXAxis() const { return phVec2(c, s); }
    phVec2 GetYAxis() const { return phVec2(-s, c); }

    float s, c;
};

// A translation and a rotation: the placement of a body frame.
struct phTransform {
    phTransform() = default;
    phTransform(const phVec2& position, const phRot& rotation) : p(position), q(rotation) {}

    void SetIdentity()
    {
        p.SetZero();
        q.SetIdentity();
    }
    void Set(const phVec2& position, float angle)
    {
        p = position;
        q.Set(angle);
    }

    phVec2 p;
    phRot q;
};

// The motion of a body's centre of mass over one step, for continuous
// collision: from (c0, a0) at the fraction alpha0 of the step to (c, a) at its end.
struct phSweep {
    // The transform at the fraction beta of [alpha0, 1].
    void GetTransform(phTransform* xf, float beta) const;
    // Moves the start of the sweep forward to the fraction alpha of the step.
    void Advance(float alpha);
    // Brings a0 into [0, 2 pi) and shifts a by the same turn count.
    void Normalize();

    phVec2 localCenter; // centre of mass in the body frame
    phVec2 c0, c;       // world centre at alpha0 and at the end
    float a0, a;        // angle at alpha0 and at the end
    float alpha0;
};

inline float phDot(const phVec2& a, const phVec2& b)
{
    return a.x * b.x + a.y * b.y;
}
inline float phCross(const phVec2& a, const phVec2& b)
{
    return a.x * b.y - a.y * b.x;
}
// Cross of a vector and a scalar: (s * a.y, -s * a.x).
inline phVec2 phCross(const phVec2& a, float s)
{
    return phVec2(s * a.y, -s * a.x);
}
// Cross of a scalar and a vector: (-s * a.y, s * a.x).
inline phVec2 phCross(float s, const phVec2& a)
{
    return phVec2(-s * a.y, s * a.x);
}
inline phVec2 operator+(const phVec2& a, const phVec2& b)
{
    return phVec2(a.x + b.x, a.y + b.y);
}
inline phVec2 operator-(const phVec2& a, const phVec2& b)
{
    return phVec2(a.x - b.x, a.y - b.y);
}
inline phVec2 operator*(float s, const phVec2& a)
{
    return phVec2(s * a.x, s * a.y);
}
inline bool operator==(const phVec2& a, const phVec2& b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const phVec2& a, const phVec2& b)
{
    return !(a == b);
}
inline float phDistanceBetween(const phVec2& a, const phVec2& b)
{
    return (a - b).Length();
}
inline float phDistanceSquared(const phVec2& a, const phVec2& b)
{
    phVec2 c = a - b;
    return phDot(c, c);
}

inline phVec2 phMul(const phMat22& A, const phVec2& v)
{
    return phVec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y);
}
inline phVec2 phMulT(const phMat22& A, const phVec2& v)
{
    return phVec2(phDot(v, A.ex), phDot(v, A.ey));
}

inline phVec2 phMul(const phRot& q, const phVec2& v)
{
    return phVec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y);
}
inline phVec2 phMulT(const phRot& q, const phVec2& v)
{
    return phVec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y);
}
inline phRot phMul(const phRot& q, const phRot& r)
{
    phRot qr;
    qr.s = q.s * r.c + q.c * r.s;
    qr.c = q.c * r.c - q.s * r.s;
    return qr;
}
inline phRot phMulT(const phRot& q, const phRot& r)
{
    phRot qr;
    qr.s = q.c * r.s - q.s * r.c;
    qr.c = q.c * r.c + q.s * r.s;
    return qr;
}

inline phVec2 phMul(const phTransform& T, const phVec2& v)
{
    return phVec2((T.q.c * v.x - T.q.s * v.y) + T.p.x, (T.q.s * v.x + T.q.c * v.y) + T.p.y);
}
inline phVec2 phMulT(const phTransform& T, const phVec2& v)
{
    float px = v.x - T.p.x;
    float py = v.y - T.p.y;
    return phVec2(T.q.c * px + T.q.s * py, -T.q.s * px + T.q.c * py);
}
inline phTransform phMul(const phTransform& A, const phTransform& B)
{
    return phTransform(phMul(A.q, B.p) + A.p, phMul(A.q, B.q));
}
// A's inverse times B: B seen from A's frame.
inline phTransform phMulT(const phTransform& A, const phTransform& B)
{
    return phTransform(phMulT(A.q, B.p - A.p), phMulT(A.q, B.q));
}

template <typename T>
inline T phAbs(T a)
{
    return a > T(0) ? a : -a;
}
inline phVec2 phAbs(const phVec2& a)
{
    return phVec2(phAbs(a.x), phAbs(a.y));
}
template <typename T>
inline T phMin(T a, T b)
{
    return a < b ? a : b;
}
template <typename T>
inline T phMax(T a, T b)
{
    return a > b ? a : b;
}
inline phVec2 phMin(const phVec2& a, const phVec2& b)
{
    return phVec2(phMin(a.x, b.x), phMin(a.y, b.y));
}
inline phVec2 phMax(const phVec2& a, const phVec2& b)
{
    return phVec2(phMax(a.x, b.x), phMax(a.y, b.y));
}
template <typename T>
inline T phClamp(T a, T low, T high)
{
    return phMax(low, phMin(a, high));
}

inline void phSweep::GetTransform(phTransform* xf, float beta) const
{
    xf->p = (1.0f - beta) * c0 + beta * c;
    float angle = (1.0f - beta) * a0 + beta * a;
    xf->q.Set(angle);
    xf->p -= phMul(xf->q, localCenter);
}
