#pragma once
// Vec2: a 2D point or vector of floats (points in the scene graph). A plain
// value type; the in-place operations change this vector, the get* and
// operator forms return new values. Angles are in radians.

namespace e2d {

class Vec2 {
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}
    explicit Vec2(const float* array) : x(array[0]), y(array[1]) {}
    // The vector from p1 to p2.
    constexpr Vec2(const Vec2& p1, const Vec2& p2) : x(p2.x - p1.x), y(p2.y - p1.y) {}
    constexpr Vec2(const Vec2&) = default;
    Vec2& operator=(const Vec2&) = default;

    bool isZero() const { return x == 0.0f && y == 0.0f; }

    void set(float xx, float yy) { x = xx; y = yy; }
    void set(const Vec2& v) { *this = v; }
    void setZero() { x = y = 0.0f; }

    void add(const Vec2& v) { x += v.x; y += v.y; }
    void subtract(const Vec2& v) { x -= v.x; y -= v.y; }
    // Flips the sign of both components.
    void negate() { x = -x; y = -y; }
    void scale(float scalar) { x *= scalar; y *= scalar; }
    void scale(const Vec2& s) { x *= s.x; y *= s.y; }

    float dot(const Vec2& v) const { return x * v.x + y * v.y; }
    static float dot(const Vec2& v1, const Vec2& v2) { return v1.dot(v2); }
    // The z component of the 3D cross product.
    float cross(const Vec2& v) const { return x * v.y - y * v.x; }
    float length() const;
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& v) const;
    float distanceSquared(const Vec2& v) const;

    // Divides by the length, unless the squared length is exactly 1 or the
    // length is below 2e-37 (a zero vector stays zero).
    void normalize();
    Vec2 getNormalized() const;

    // Each component differs by less than FLT_EPSILON.
    bool equals(const Vec2& v) const;
    // Each component differs by at most `variance`.
    bool fuzzyEquals(const Vec2& v, float variance) const;

    // Angle of this vector from the x axis; angle from this vector to `other`.
    float getAngle() const;
    float getAngle(const Vec2& other) const;
    Vec2 getPerp() const { return Vec2(-y, x); }   // rotated +90 degrees
    Vec2 getRPerp() const { return Vec2(y, -x); }  // rotated -90 degrees
    Vec2 getMidpoint(const Vec2& other) const { return Vec2((x + other.x) / 2.0f, (y + other.y) / 2.0f); }
    Vec2 lerp(const Vec2& other, float alpha) const { return *this * (1.0f - alpha) + other * alpha; }
    Vec2 project(const Vec2& other) const { return other * (dot(other) / other.dot(other)); }
    // Complex multiplication: rotates this by other's angle and scales it by its length.
    Vec2 rotate(const Vec2& other) const { return Vec2(x * other.x - y * other.y, x * other.y + y * other.x); }
    // pivot + R(angle)·(this − pivot).
    Vec2 rotateByAngle(const Vec2& pivot, float angle) const;
    static Vec2 forAngle(float angle);

    // Intersects the infinite line through A and B with the one through C and
    // D. False when A equals B, C equals D, or the lines are parallel or
    // collinear. S (along A→B) and T (along C→D) are written when given.
    static bool isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S = nullptr,
                                float* T = nullptr);

    constexpr Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    constexpr Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    constexpr Vec2 operator-() const { return Vec2(-x, -y); }
    constexpr Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    constexpr Vec2 operator/(float s) const { return Vec2(x / s, y / s); }
    Vec2& operator+=(const Vec2& v) { add(v); return *this; }
    Vec2& operator-=(const Vec2& v) { subtract(v); return *this; }
    Vec2& operator*=(float s) { scale(s); return *this; }
    Vec2& operator/=(float s) { x /= s; y /= s; return *this; }
    // Exact comparison; see equals() for the tolerant one.
    constexpr bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vec2& v) const { return !(*this == v); }
    // Orders by x, then y (for sorted containers).
    constexpr bool operator<(const Vec2& v) const { return x == v.x ? y < v.y : x < v.x; }

    static const Vec2 ZERO;
    static const Vec2 ONE;
    static const Vec2 UNIT_X;
    static const Vec2 UNIT_Y;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
};

constexpr Vec2 operator*(float s, const Vec2& v)
{
    return Vec2(v.x * s, v.y * s);
}

} // namespace e2d
