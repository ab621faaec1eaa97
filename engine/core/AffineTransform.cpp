/*
 * Maps points, sizes and rectangles through 2D affine transforms and builds new transforms by
 * putting a translation, rotation or scale in front of an existing one. Rectangle mapping sends
 * both the affine and the Mat4 forms through one template, which transforms the four corners and
 * takes their bounds. The TransformUtils pair copies the six coefficients to and from fixed slots
 * of a Mat4's column-major array. Every function works on copies and returns a new value.
 */
#include "engine/core/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace e2d {

const AffineTransform AffineTransform::IDENTITY = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

AffineTransform AffineTransformMake(float a, float b, float c, float d, float tx, float ty)
{
    return AffineTransform{a, b, c, d, tx, ty};
}

AffineTransform AffineTransformMakeIdentity()
{
    return AffineTransform::IDENTITY;
}

Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& t)
{
    // The products and sums are formed in double, so only the final conversion to float rounds the
    // result.
    double x = static_cast<double>(t.a) * point.x + static_cast<double>(t.c) * point.y + t.tx;
    double y = static_cast<double>(t.b) * point.x + static_cast<double>(t.d) * point.y + t.ty;
    return Vec2(static_cast<float>(x), static_cast<float>(y));
}

Vec2 PointApplyTransform(const Vec2& point, const Mat4& transform)
{
    Vec3 result;
    transform.transformPoint(Vec3(point.x, point.y, 0.0f), &result);
    return Vec2(result.x, result.y);
}

Size SizeApplyAffineTransform(const Size& size, const AffineTransform& t)
{
    return Size(t.a * size.width + t.c * size.height, t.b * size.width + t.d * size.height);
}

namespace {

// The bounding box of four corners, given as (x, y) pairs.
Rect boundsOfCorners(const Vec2 (&corners)[4])
{
    float minX = corners[0].x;
    float maxX = corners[0].x;
    float minY = corners[0].y;
    float maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

template <class Transform, class Apply>
Rect applyToCorners(const Rect& rect, const Transform& t, Apply apply)
{
    const float left = rect.getMinX();
    const float right = rect.getMaxX();
    const float bottom = rect.getMinY();
    const float top = rect.getMaxY();
    // All four corners are needed because under rotation any of them can be the extreme one:
    // rotating by π/2 maps (x, y) to (−y, x), so the rect (0, 0, 2, 1) gives corners (0,0), (0,2),
    // (−1,0), (−1,2) and bounds (−1, 0, 1, 2).
    const Vec2 corners[4] = {apply(Vec2(left, bottom), t), apply(Vec2(right, bottom), t), apply(Vec2(left, top), t),
                             apply(Vec2(right, top), t)};
    return boundsOfCorners(corners);
}

} // namespace

Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& t)
{
    return applyToCorners(rect, t, PointApplyAffineTransform);
}

Rect RectApplyTransform(const Rect& rect, const Mat4& transform)
{
    return applyToCorners(rect, transform, PointApplyTransform);
}

AffineTransform AffineTransformTranslate(const AffineTransform& t, float tx, float ty)
{
    // The offset passes through t's linear part before it is added, so the result equals t applied
    // to (p + (tx, ty)); t's own translation is kept.
    return AffineTransform{t.a, t.b, t.c, t.d, t.tx + t.a * tx + t.c * ty, t.ty + t.b * tx + t.d * ty};
}

AffineTransform AffineTransformRotate(const AffineTransform& t, float angle)
{
    float sine = std::sin(angle);
    float cosine = std::cos(angle);
    // The result rotates p by angle first and then applies t; from the identity this gives a =
    // cos, b = sin, c = −sin, d = cos, which sends (1, 0) to (0, 1) at π/2.
    return AffineTransform{t.a * cosine + t.c * sine, t.b * cosine + t.d * sine, t.c * cosine - t.a * sine,
                           t.d * cosine - t.b * sine, t.tx, t.ty};
}

AffineTransform AffineTransformScale(const AffineTransform& t, float sx, float sy)
{
    // Scaling the x column (a, b) by sx and the y column (c, d) by sy equals t applied to (sx·x,
    // sy·y); the translation stays as it was.
    return AffineTransform{t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2)
{
    // Each entry is t2's linear part applied to t1's, so the result maps p to t2(t1(p)); t1's
    // translation also goes through t2's linear part before t2's own is added.
    return AffineTransform{t1.a * t2.a + t1.b * t2.c,
                           t1.a * t2.b + t1.b * t2.d,
                           t1.c * t2.a + t1.d * t2.c,
                           t1.c * t2.b + t1.d * t2.d,
                           t1.tx * t2.a + t1.ty * t2.c + t2.tx,
                           t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

Mat4 TransformConcat(const Mat4& t1, const Mat4& t2)
{
    return t1 * t2;
}

bool AffineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2)
{
    // Exact float comparison: values that differ only by rounding count as different, and a NaN
    // coefficient never compares equal.
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

AffineTransform AffineTransformInvert(const AffineTransform& t)
{
    // k is one over the determinant; a pure translation by (3, 0) has k = 1 and inverts to tx =
    // −3, while scaling by 2 inverts to a = d = 0.5.
    float k = 1.0f / (t.a * t.d - t.b * t.c);
    return AffineTransform{k * t.d, -k * t.b, -k * t.c, k * t.a, k * (t.c * t.ty - t.d * t.tx),
                           k * (t.b * t.tx - t.a * t.ty)};
}

namespace TransformUtils {

AffineTransform matrixToAffineTransform(const Mat4& transform)
{
    const float* m = transform.m;
    return AffineTransform{m[0], m[1], m[4], m[5], m[12], m[13]};
}

Mat4 affineTransformToMatrix(const AffineTransform& t)
{
    Mat4 result;
    result.m[0] = t.a;
    result.m[1] = t.b;
    result.m[4] = t.c;
    result.m[5] = t.d;
    result.m[12] = t.tx;
    result.m[13] = t.ty;
    return result;
}

} // namespace TransformUtils
} // namespace e2d
