#pragma once
// Mat4: a 4×4 float matrix, column-major: the element in row r and column c is
// m[4c + r], the translation of an affine matrix lies in m[12], m[13], m[14],
// and points are column vectors (p' = M · p). Products read as "this · other":
// multiply() and translate() apply the new matrix first, before this one. The
// default value is the identity. A plain value type. Angles are in radians
// except the field of view of createPerspective, which is in degrees.

#include "engine/core/Quaternion.h"
#include "engine/core/Vec3.h"
#include "engine/core/Vec4.h"

namespace e2d {

class Mat4 {
public:
    float m[16];

    constexpr Mat4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    // Values given row by row (m11 is row 1 column 1, m12 row 1 column 2, ...),
    // stored column-major: m12 lands in m[4], m21 in m[1].
    constexpr Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
                   float m32, float m33, float m34, float m41, float m42, float m43, float m44)
        : m{m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44}
    {
    }
    // Sixteen values already column-major.
    explicit Mat4(const float* columnMajor);
    constexpr Mat4(const Mat4&) = default;
    Mat4& operator=(const Mat4&) = default;

    // --- factories -----------------------------------------------------------
    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst);
    static void createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                             float upX, float upY, float upZ, Mat4* dst);
    // Field of view in degrees. A field of view that is a multiple of 180
    // degrees leaves dst untouched.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane,
                                  Mat4* dst);
    // Centred on the origin: left = -width/2 ... right = width/2.
    static void createOrthographic(float width, float height, float zNearPlane, float zFarPlane, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                            float zFarPlane, Mat4* dst);
    static void createScale(const Vec3& scale, Mat4* dst);
    static void createScale(float xScale, float yScale, float zScale, Mat4* dst);
    static void createRotation(const Quaternion& quat, Mat4* dst);
    static void createRotation(const Vec3& axis, float angle, Mat4* dst);
    static void createRotationX(float angle, Mat4* dst);
    static void createRotationY(float angle, Mat4* dst);
    static void createRotationZ(float angle, Mat4* dst);
    static void createTranslation(const Vec3& translation, Mat4* dst);
    static void createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst);

    // --- queries ---------------------------------------------------------------
    float determinant() const;
    // Splits into scale, rotation and translation; each output is optional.
    // False (rotation not written) when a scale is below 2e-37; a mirrored
    // matrix (negative determinant) gets a negative z scale.
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    void getScale(Vec3* scale) const { decompose(scale, nullptr, nullptr); }
    bool getRotation(Quaternion* rotation) const { return decompose(nullptr, rotation, nullptr); }
    void getTranslation(Vec3* translation) const { decompose(nullptr, nullptr, translation); }
    bool isIdentity() const;

    // --- changes in place ------------------------------------------------------
    void set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
             float m32, float m33, float m34, float m41, float m42, float m43, float m44);
    void set(const float* columnMajor);
    void set(const Mat4& mat) { *this = mat; }
    void setIdentity() { *this = Mat4(); }
    void setZero();

    // Inverts; false (matrix unchanged) when |determinant| <= 2e-37.
    bool inverse();
    // An inverted copy; a singular matrix comes back unchanged.
    Mat4 getInversed() const;
    void transpose();
    Mat4 getTransposed() const;
    void negate();
    Mat4 getNegated() const;

    // this = this · mat.
    void multiply(const Mat4& mat);
    // Each value times the scalar.
    void multiply(float scalar);
    // dst = m1 · m2 (dst may be either operand).
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);
    static void add(const Mat4& m1, const Mat4& m2, Mat4* dst);
    static void subtract(const Mat4& m1, const Mat4& m2, Mat4* dst);

    // this = this · T(x, y, z).
    void translate(float x, float y, float z);
    void translate(const Vec3& t) { translate(t.x, t.y, t.z); }
    // this = this · S.
    void scale(float value) { scale(value, value, value); }
    void scale(float xScale, float yScale, float zScale);
    void scale(const Vec3& s) { scale(s.x, s.y, s.z); }
    // this = this · R.
    void rotate(const Quaternion& q);
    void rotate(const Vec3& axis, float angle);
    void rotateX(float angle);
    void rotateY(float angle);
    void rotateZ(float angle);

    // --- transforming vectors ----------------------------------------------------
    // dst = the first three components of M · (x, y, z, w).
    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    // A direction (w = 0).
    void transformVector(Vec3* vector) const { transformVector(vector->x, vector->y, vector->z, 0.0f, vector); }
    void transformVector(const Vec3& vector, Vec3* dst) const { transformVector(vector.x, vector.y, vector.z, 0.0f, dst); }
    // v = M · v; dst = M · v (all four components).
    void transformVector(Vec4* vector) const { transformVector(*vector, vector); }
    void transformVector(const Vec4& vector, Vec4* dst) const;
    // A point (w = 1).
    void transformPoint(Vec3* point) const { transformVector(point->x, point->y, point->z, 1.0f, point); }
    void transformPoint(const Vec3& point, Vec3* dst) const { transformVector(point.x, point.y, point.z, 1.0f, dst); }

    Mat4 operator+(const Mat4& mat) const;
    Mat4 operator-(const Mat4& mat) const;
    Mat4 operator-() const { return getNegated(); }
    Mat4 operator*(const Mat4& mat) const;
    Mat4& operator*=(const Mat4& mat)
    {
        multiply(mat);
        return *this;
    }
    Mat4 operator*(float scalar) const;
    // Exact comparison of all sixteen values.
    bool operator==(const Mat4& mat) const;
    bool operator!=(const Mat4& mat) const { return !(*this == mat); }

    static const Mat4 IDENTITY;
    static const Mat4 ZERO;
};

// M · v for a homogeneous vector.
inline Vec4 operator*(const Mat4& m, const Vec4& v)
{
    Vec4 result;
    m.transformVector(v, &result);
    return result;
}

} // namespace e2d
