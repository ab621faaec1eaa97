#pragma once
// AffineTransform: a 2D affine transform mapping (x, y) to
// (a·x + c·y + tx, b·x + d·y + ty), with the free functions that apply,
// combine and invert it, their Mat4 relatives, and TransformUtils, which takes
// the 2D part of a column-major matrix. All functions return new values.
// Angles are in radians.

#include "engine/core/Geometry.h"
#include "engine/core/Mat4.h"
#include "engine/core/Vec2.h"

namespace e2d {

struct AffineTransform {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    static const AffineTransform IDENTITY;
};

AffineTransform AffineTransformMake(float a, float b, float c, float d, float tx, float ty);
AffineTransform AffineTransformMakeIdentity();

// Formed in double precision, converted to float.
Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& t);
// x and y of M · (x, y, 0, 1).
Vec2 PointApplyTransform(const Vec2& point, const Mat4& transform);
// (a·w + c·h, b·w + d·h): the size as a vector, without the translation.
Size SizeApplyAffineTransform(const Size& size, const AffineTransform& t);
// The axis-aligned bounding box of the four transformed corners.
Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& t);
Rect RectApplyTransform(const Rect& rect, const Mat4& transform);

// t followed by a translation in t's own space.
AffineTransform AffineTransformTranslate(const AffineTransform& t, float tx, float ty);
AffineTransform AffineTransformRotate(const AffineTransform& t, float angle);
AffineTransform AffineTransformScale(const AffineTransform& t, float sx, float sy);
// t1 followed by t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
// The matrix product t1 · t2.
Mat4 TransformConcat(const Mat4& t1, const Mat4& t2);
bool AffineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2);
// No test for a zero determinant: a singular transform gives non-finite values.
AffineTransform AffineTransformInvert(const AffineTransform& t);

namespace TransformUtils {

// a = m[0], b = m[1], c = m[4], d = m[5], tx = m[12], ty = m[13].
AffineTransform matrixToAffineTransform(const Mat4& transform);
// The affine transform as a column-major matrix (z untouched).
Mat4 affineTransformToMatrix(const AffineTransform& t);

} // namespace TransformUtils
} // namespace e2d
