/*
 * Implements a 4×4 float matrix whose 16 values sit in m in the order set() copies them, with the
 * translation in m[12..14]. The static create* factories overwrite a destination matrix. The
 * in-place translate, scale and rotate calls build such a matrix and multiply it onto the right of
 * this one. The get* variants change a copy. Element-wise arithmetic goes to MathUtil, while the
 * determinant and the inverse share one set of 2×2 minors. decompose splits a
 * scale-rotate-translate matrix back into its three parts.
 */
#include "engine/core/Mat4.h"

#include "engine/core/MathUtil.h"

#include <cmath>
#include <cstring>

namespace e2d {

// Both matrices are symmetric, so they come out the same whichever order the 16-value constructor
// reads its arguments in.
const Mat4 Mat4::IDENTITY(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
const Mat4 Mat4::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

// Copies 16 floats as they stand, so the pointer must reach at least that many.
Mat4::Mat4(const float* columnMajor)
{
    set(columnMajor);
}

// --- factories --------------------------------------------------------------------

void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst)
{
    createLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z, dst);
}

void Mat4::createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                        float upY, float upZ, Mat4* dst)
{
    // Only up is normalised here; eye is left raw because it feeds the translation terms below.
    Vec3 eye(eyeX, eyeY, eyeZ);
    Vec3 up(upX, upY, upZ);
    up.normalize();

    Vec3 zaxis;
    // zaxis points from the target back to the eye, so the camera looks down its own -z. For
    // example, eye (0,0,5), target at the origin and up (0,1,0) give zaxis (0,0,1), xaxis (1,0,0)
    // and yaxis (0,1,0).
    Vec3::subtract(eye, Vec3(targetX, targetY, targetZ), &zaxis);
    zaxis.normalize();
    Vec3 xaxis;
    Vec3::cross(up, zaxis, &xaxis);
    xaxis.normalize();
    Vec3 yaxis;
    // yaxis is rebuilt from the other two, so an up vector that is not perpendicular to the view
    // direction still yields three perpendicular axes.
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    // The axes are the rows of the rotation part.
    dst->m[0] = xaxis.x;
    dst->m[1] = yaxis.x;
    dst->m[2] = zaxis.x;
    dst->m[3] = 0.0f;
    dst->m[4] = xaxis.y;
    dst->m[5] = yaxis.y;
    dst->m[6] = zaxis.y;
    dst->m[7] = 0.0f;
    dst->m[8] = xaxis.z;
    dst->m[9] = yaxis.z;
    dst->m[10] = zaxis.z;
    dst->m[11] = 0.0f;
    // Moves the eye to the origin in camera space; in the example above m[14] =
    // -dot((0,0,1),(0,0,5)) = -5.
    dst->m[12] = -Vec3::dot(xaxis, eye);
    dst->m[13] = -Vec3::dot(yaxis, eye);
    dst->m[14] = -Vec3::dot(zaxis, eye);
    dst->m[15] = 1.0f;
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane, Mat4* dst)
{
    // Half the vertical field of view, converted from degrees to radians.
    float theta = fieldOfView * kDegreesToRadians * 0.5f;
    // A field of view of 0 or 180 degrees puts theta on a multiple of pi/2 and returns here with
    // dst left as it was.
    if (std::fabs(std::fmod(theta, static_cast<float>(M_PI_2))) < kMathEpsilon) {
        return; // the tangent is 0 or infinite: no projection
    }
    // For example, 90 degrees gives theta pi/4 and factor 1, and an aspect ratio of 2 then sets
    // m[0] to 0.5.
    float factor = 1.0f / std::tan(theta);
    float fn = 1.0f / (zFarPlane - zNearPlane);

    // Cleared first because only five entries are written below.
    dst->setZero();
    dst->m[0] = (1.0f / aspectRatio) * factor;
    dst->m[5] = factor;
    dst->m[10] = -(zNearPlane + zFarPlane) * fn;
    // This entry makes the output w equal to -z, which the perspective divide uses.
    dst->m[11] = -1.0f;
    dst->m[14] = -2.0f * zFarPlane * zNearPlane * fn;
}

void Mat4::createOrthographic(float width, float height, float zNearPlane, float zFarPlane, Mat4* dst)
{
    float halfWidth = width / 2.0f;
    float halfHeight = height / 2.0f;
    createOrthographicOffCenter(-halfWidth, halfWidth, -halfHeight, halfHeight, zNearPlane, zFarPlane, dst);
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                       float zFarPlane, Mat4* dst)
{
    dst->setZero();
    // For left 0 and right 800, m[0] is 2/800 and m[12] is 800/-800 = -1, so x = 0 maps to -1 and
    // x = 800 maps to +1.
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    // The near and far terms map that depth range onto [-1, 1]. For example, near -1 and far 1
    // give m[10] = -1 and m[14] = 0.
    dst->m[10] = 2.0f / (zNearPlane - zFarPlane);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (top + bottom) / (bottom - top);
    dst->m[14] = (zNearPlane + zFarPlane) / (zNearPlane - zFarPlane);
    dst->m[15] = 1.0f;
}

void Mat4::createScale(const Vec3& scale, Mat4* dst)
{
    createScale(scale.x, scale.y, scale.z, dst);
}

// Starts from a default-constructed matrix and overwrites only the first three diagonal entries.
void Mat4::createScale(float xScale, float yScale, float zScale, Mat4* dst)
{
    *dst = Mat4();
    dst->m[0] = xScale;
    dst->m[5] = yScale;
    dst->m[10] = zScale;
}

void Mat4::createRotation(const Quaternion& q, Mat4* dst)
{
    // The doubled components fold the usual factor of 2 into every product. An identity quaternion
    // (0,0,0,1) makes all nine products zero and leaves the identity rotation.
    float x2 = q.x + q.x;
    float y2 = q.y + q.y;
    float z2 = q.z + q.z;

    float xx2 = q.x * x2;
    float yy2 = q.y * y2;
    float zz2 = q.z * z2;
    float xy2 = q.x * y2;
    float xz2 = q.x * z2;
    float yz2 = q.y * z2;
    float wx2 = q.w * x2;
    float wy2 = q.w * y2;
    float wz2 = q.w * z2;

    // These entries form a pure rotation only when q has unit length.
    dst->m[0] = 1.0f - yy2 - zz2;
    dst->m[1] = xy2 + wz2;
    dst->m[2] = xz2 - wy2;
    dst->m[3] = 0.0f;
    dst->m[4] = xy2 - wz2;
    dst->m[5] = 1.0f - xx2 - zz2;
    dst->m[6] = yz2 + wx2;
    dst->m[7] = 0.0f;
    dst->m[8] = xz2 + wy2;
    dst->m[9] = yz2 - wx2;
    dst->m[10] = 1.0f - xx2 - yy2;
    dst->m[11] = 0.0f;
    dst->m[12] = 0.0f;
    dst->m[13] = 0.0f;
    dst->m[14] = 0.0f;
    dst->m[15] = 1.0f;
}

void Mat4::createRotation(const Vec3& axis, float angle, Mat4* dst)
{
    // Turning the axis and angle into a quaternion is left to the Quaternion constructor.
    createRotation(Quaternion(axis, angle), dst);
}

void Mat4::createRotationX(float angle, Mat4* dst)
{
    *dst = Mat4();
    // Angles are in radians, as std::cos and std::sin take them.
    float c = std::cos(angle);
    float s = std::sin(angle);
    dst->m[5] = c;
    dst->m[6] = s;
    dst->m[9] = -s;
    dst->m[10] = c;
}

void Mat4::createRotationY(float angle, Mat4* dst)
{
    *dst = Mat4();
    float c = std::cos(angle);
    float s = std::sin(angle);
    dst->m[0] = c;
    dst->m[2] = -s;
    dst->m[8] = s;
    dst->m[10] = c;
}

void Mat4::createRotationZ(float angle, Mat4* dst)
{
    *dst = Mat4();
    float c = std::cos(angle);
    float s = std::sin(angle);
    // For example, an angle of pi/2 gives c = 0 and s = 1, so m[1] = 1 and the x axis is carried
    // onto +y.
    dst->m[0] = c;
    dst->m[1] = s;
    dst->m[4] = -s;
    dst->m[5] = c;
}

void Mat4::createTranslation(const Vec3& translation, Mat4* dst)
{
    createTranslation(translation.x, translation.y, translation.z, dst);
}

void Mat4::createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst)
{
    *dst = Mat4();
    // Only the translation slots are written over the default-constructed matrix.
    dst->m[12] = xTranslation;
    dst->m[13] = yTranslation;
    dst->m[14] = zTranslation;
}

// --- queries ---------------------------------------------------------------------

namespace {

// The six 2×2 minors of the first two columns (a) and of the last two (b),
// from which both the determinant and the adjugate are built.
struct Minors {
    float a0, a1, a2, a3, a4, a5;
    float b0, b1, b2, b3, b4, b5;

    // The a terms come from entries 0–7 and the b terms from entries 8–15.
    explicit Minors(const float* m)
        : a0(m[0] * m[5] - m[1] * m[4]), a1(m[0] * m[6] - m[2] * m[4]), a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]), a4(m[1] * m[7] - m[3] * m[5]), a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]), b1(m[8] * m[14] - m[10] * m[12]), b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]), b4(m[9] * m[15] - m[11] * m[13]), b5(m[10] * m[15] - m[11] * m[14])
    {
    }

    // A Laplace expansion over complementary pairs of minors. For the identity only a0 and b5 are
    // nonzero, so the result is 1.
    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};

} // namespace

float Mat4::determinant() const
{
    return Minors(m).determinant();
}

bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const
{
    // The translation is written even when the rotation later fails.
    if (translation) {
        translation->set(m[12], m[13], m[14]);
    }
    if (!scale && !rotation) {
        return true;
    }

    Vec3 xaxis(m[0], m[1], m[2]);
    Vec3 yaxis(m[4], m[5], m[6]);
    Vec3 zaxis(m[8], m[9], m[10]);
    // Each scale factor is the length of one axis. For example, createScale(2,3,-4) gives lengths
    // 2, 3 and 4.
    float scaleX = xaxis.length();
    float scaleY = yaxis.length();
    float scaleZ = zaxis.length();
    // A negative determinant means the matrix mirrors space; the sign is always put on z. In the
    // example above the determinant is -24, so scaleZ becomes -4.
    if (determinant() < 0) {
        scaleZ = -scaleZ; // a mirrored matrix
    }
    if (scale) {
        scale->set(scaleX, scaleY, scaleZ);
    }
    if (!rotation) {
        return true;
    }
    // A degenerate axis returns false with scale already written and rotation left unchanged.
    if (scaleX < kMathTolerance || scaleY < kMathTolerance || std::fabs(scaleZ) < kMathTolerance) {
        return false;
    }

    // Dividing each axis by its scale leaves a pure rotation matrix for the quaternion extraction.
    xaxis = xaxis / scaleX;
    yaxis = yaxis / scaleY;
    zaxis = zaxis / scaleZ;

    // Take the square root of the largest of the four candidates to keep the
    // division well conditioned.
    auto halfInverseSqrt = [](float value) { return static_cast<float>(0.5 / std::sqrt(static_cast<double>(value))); };
    // This value equals 4w² for the rotation. For the identity it is 4, so s = 0.5/2 = 0.25, which
    // gives w = 1 and x, y and z = 0.
    float trace = xaxis.x + yaxis.y + zaxis.z + 1.0f;
    if (trace > kMathEpsilon) {
        float s = halfInverseSqrt(trace);
        rotation->w = 0.25f / s;
        rotation->x = (yaxis.z - zaxis.y) * s;
        rotation->y = (zaxis.x - xaxis.z) * s;
        rotation->z = (xaxis.y - yaxis.x) * s;
    } else if (xaxis.x > yaxis.y && xaxis.x > zaxis.z) {
        float s = halfInverseSqrt(1.0f + xaxis.x - yaxis.y - zaxis.z);
        rotation->w = (yaxis.z - zaxis.y) * s;
        rotation->x = 0.25f / s;
        rotation->y = (yaxis.x + xaxis.y) * s;
        rotation->z = (zaxis.x + xaxis.z) * s;
    } else if (yaxis.y > zaxis.z) {
        float s = halfInverseSqrt(1.0f + yaxis.y - xaxis.x - zaxis.z);
        rotation->w = (zaxis.x - xaxis.z) * s;
        rotation->x = (yaxis.x + xaxis.y) * s;
        rotation->y = 0.25f / s;
        rotation->z = (zaxis.y + yaxis.z) * s;
    } else {
        float s = halfInverseSqrt(1.0f + zaxis.z - xaxis.x - yaxis.y);
        rotation->w = (xaxis.y - yaxis.x) * s;
        rotation->x = (zaxis.x + xaxis.z) * s;
        rotation->y = (zaxis.y + yaxis.z) * s;
        rotation->z = 0.25f / s;
    }
    return true;
}

bool Mat4::isIdentity() const
{
    // The comparison is bitwise, so a matrix with a -0.0f entry, or with a NaN, is not reported as
    // the identity even where operator== would call it equal.
    return memcmp(m, IDENTITY.m, sizeof(m)) == 0;
}

// --- changes in place -------------------------------------------------------------

void Mat4::set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
               float m32, float m33, float m34, float m41, float m42, float m43, float m44)
{
    *this = Mat4(m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44);
}

void Mat4::set(const float* columnMajor)
{
    memcpy(m, columnMajor, sizeof(m));
}

void Mat4::setZero()
{
    memset(m, 0, sizeof(m));
}

bool Mat4::inverse()
{
    const Minors k(m);
    float det = k.determinant();
    // A singular or nearly singular matrix returns false and leaves m untouched.
    if (std::fabs(det) <= kMathTolerance) {
        return false;
    }

    // The adjugate (transposed cofactors), then scaled by 1/det.
    float adjugate[16] = {
        m[5] * k.b5 - m[6] * k.b4 + m[7] * k.b3,
        -m[1] * k.b5 + m[2] * k.b4 - m[3] * k.b3,
        m[13] * k.a5 - m[14] * k.a4 + m[15] * k.a3,
        -m[9] * k.a5 + m[10] * k.a4 - m[11] * k.a3,

        -m[4] * k.b5 + m[6] * k.b2 - m[7] * k.b1,
        m[0] * k.b5 - m[2] * k.b2 + m[3] * k.b1,
        -m[12] * k.a5 + m[14] * k.a2 - m[15] * k.a1,
        m[8] * k.a5 - m[10] * k.a2 + m[11] * k.a1,

        m[4] * k.b4 - m[5] * k.b2 + m[7] * k.b0,
        -m[0] * k.b4 + m[1] * k.b2 - m[3] * k.b0,
        m[12] * k.a4 - m[13] * k.a2 + m[15] * k.a0,
        -m[8] * k.a4 + m[9] * k.a2 - m[11] * k.a0,

        -m[4] * k.b3 + m[5] * k.b1 - m[6] * k.b0,
        m[0] * k.b3 - m[1] * k.b1 + m[2] * k.b0,
        -m[12] * k.a3 + m[13] * k.a1 - m[14] * k.a0,
        m[8] * k.a3 - m[9] * k.a1 + m[10] * k.a0,
    };
    // The adjugate is fully built from the old values before m is overwritten with adjugate/det.
    MathUtil::multiplyMatrixByScalar(adjugate, 1.0f / det, m);
    return true;
}

Mat4 Mat4::getInversed() const
{
    // When the matrix cannot be inverted, the copy comes back unchanged, with nothing to show the
    // failure.
    Mat4 mat(*this);
    mat.inverse();
    return mat;
}

void Mat4::transpose()
{
    MathUtil::transposeMatrix(m, m);
}

Mat4 Mat4::getTransposed() const
{
    Mat4 mat(*this);
    mat.transpose();
    return mat;
}

void Mat4::negate()
{
    MathUtil::negateMatrix(m, m);
}

Mat4 Mat4::getNegated() const
{
    Mat4 mat(*this);
    mat.negate();
    return mat;
}

void Mat4::multiply(const Mat4& mat)
{
    // Computes this = this × mat.
    MathUtil::multiplyMatrix(m, mat.m, m);
}

void Mat4::multiply(float scalar)
{
    MathUtil::multiplyMatrixByScalar(m, scalar, m);
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst)
{
    MathUtil::multiplyMatrix(m1.m, m2.m, dst->m);
}

void Mat4::add(const Mat4& m1, const Mat4& m2, Mat4* dst)
{
    MathUtil::addMatrix(m1.m, m2.m, dst->m);
}

void Mat4::subtract(const Mat4& m1, const Mat4& m2, Mat4* dst)
{
    MathUtil::subtractMatrix(m1.m, m2.m, dst->m);
}

void Mat4::translate(float x, float y, float z)
{
    Mat4 t;
    createTranslation(x, y, z, &t);
    // T lands on the right of this matrix, so successive calls compose in call order: translate
    // then scale gives this × T × S.
    multiply(t);
}

void Mat4::scale(float xScale, float yScale, float zScale)
{
    Mat4 s;
    createScale(xScale, yScale, zScale, &s);
    multiply(s);
}

void Mat4::rotate(const Quaternion& q)
{
    Mat4 r;
    createRotation(q, &r);
    multiply(r);
}

void Mat4::rotate(const Vec3& axis, float angle)
{
    Mat4 r;
    createRotation(axis, angle, &r);
    multiply(r);
}

void Mat4::rotateX(float angle)
{
    Mat4 r;
    createRotationX(angle, &r);
    multiply(r);
}

void Mat4::rotateY(float angle)
{
    Mat4 r;
    createRotationY(angle, &r);
    multiply(r);
}

void Mat4::rotateZ(float angle)
{
    Mat4 r;
    createRotationZ(angle, &r);
    multiply(r);
}

// --- transforming vectors -------------------------------------------------------------

void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const
{
    // Writes the x, y and z of the result into dst.
    MathUtil::transformVec4(m, x, y, z, w, &dst->x);
}

void Mat4::transformVector(const Vec4& vector, Vec4* dst) const
{
    MathUtil::transformVec4Array(m, &vector.x, &dst->x);
}

Mat4 Mat4::operator+(const Mat4& mat) const
{
    Mat4 result;
    add(*this, mat, &result);
    return result;
}

Mat4 Mat4::operator-(const Mat4& mat) const
{
    Mat4 result;
    subtract(*this, mat, &result);
    return result;
}

Mat4 Mat4::operator*(const Mat4& mat) const
{
    Mat4 result;
    multiply(*this, mat, &result);
    return result;
}

Mat4 Mat4::operator*(float scalar) const
{
    Mat4 result(*this);
    result.multiply(scalar);
    return result;
}

bool Mat4::operator==(const Mat4& mat) const
{
    // Compares values element by element, so 0.0f equals -0.0f and any NaN makes the matrices
    // unequal.
    for (int i = 0; i < 16; ++i) {
        if (m[i] != mat.m[i]) {
            return false;
        }
    }
    return true;
}

} // namespace e2d
