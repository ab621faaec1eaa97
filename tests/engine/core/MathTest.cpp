/*
 * Unit tests, run under GoogleTest, for the engine's 2D and 3D vectors, 4x4 matrices and
 * quaternions. Two helpers compare matrices. expectMatNear allows a per-element tolerance.
 * sameBits demands identical bytes and is used where two routes must run the same arithmetic: an
 * in-place product against a separate one, or a failed call that must leave its output untouched.
 * kGeneral is the shared invertible, non-identity operand. Each test checks an operation against
 * hand-worked numbers or against a second way of reaching the same result.
 */
#include "engine/core/Mat4.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"
#include "engine/core/Vec4.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace e2d {
namespace {

// Only a float approximation of pi, so rotations built from it are compared with a small tolerance
// rather than exactly.
constexpr float kPi = 3.14159265358979f;

// Checks each of the 16 elements against an absolute tolerance and streams the index of any
// failing element into the message.
void expectMatNear(const Mat4& actual, const Mat4& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
}

bool sameBits(const Mat4& a, const Mat4& b)
{
    // Compares object representations, so this is stricter than ==: 0.0f and -0.0f differ here.
    return memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

// A well-conditioned matrix with every element different.
const Mat4 kGeneral(2, 0.5f, -1, 3, 0.25f, 1.5f, 0, -2, 1, -0.75f, 3, 0.5f, 0, 0.125f, -0.5f, 1);

// --- Vec2 / Vec3 -----------------------------------------------------------------------

TEST(Vec2, NormalisingKeepsZeroAndUnitVectors)
{
    EXPECT_EQ(Vec2::ZERO.getNormalized(), Vec2::ZERO);
    // Squaring 1e-38 underflows to zero in float, so the vector has no usable length and the test
    // expects it back unchanged instead of a division by zero.
    EXPECT_EQ(Vec2(1e-38f, 0).getNormalized(), Vec2(1e-38f, 0)); // too short to have a direction
    EXPECT_EQ(Vec2(0, 1).getNormalized(), Vec2(0, 1));
    // The 3-4-5 triangle gives length 5, so the unit vector is (3/5, 4/5) = (0.6, 0.8).
    Vec2 n = Vec2(3, 4).getNormalized();
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.8f);

    Vec3 zero;
    // In-place normalize of a zero vector must also be a no-op.
    zero.normalize();
    EXPECT_EQ(zero, Vec3::ZERO);
    Vec3 v(0, 0, 5);
    v.normalize();
    EXPECT_EQ(v, Vec3::UNIT_Z);
}

TEST(Vec2, EqualsIsStrictlyWithinEpsilon)
{
    // A difference of exactly FLT_EPSILON is rejected, while half of it in each component passes,
    // so the bound is strict.
    EXPECT_FALSE(Vec2(1, 0).equals(Vec2(1 + FLT_EPSILON, 0)));
    EXPECT_FALSE(Vec2(0, 0).equals(Vec2(0, FLT_EPSILON)));
    EXPECT_TRUE(Vec2(0, 0).equals(Vec2(FLT_EPSILON / 2, -FLT_EPSILON / 2)));
}

TEST(Vec2, LineIntersection)
{
    float s = -1;
    float t = -1;
    // The first line runs along the x axis and the second is the vertical x = 1, so they meet at
    // (1, 0), halfway along each: s = t = 0.5.
    EXPECT_TRUE(Vec2::isLineIntersect(Vec2(0, 0), Vec2(2, 0), Vec2(1, -1), Vec2(1, 1), &s, &t));
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    // The lines are infinite: the parameters may lie outside [0, 1].
    EXPECT_TRUE(Vec2::isLineIntersect(Vec2(0, 0), Vec2(1, 0), Vec2(3, -1), Vec2(3, 1), &s, nullptr));
    // The vertical line x = 3 meets the x axis three lengths of A→B from A, so s = 3; t may be
    // passed as nullptr.
    EXPECT_FLOAT_EQ(s, 3.0f);
    EXPECT_FALSE(Vec2::isLineIntersect(Vec2(1, 1), Vec2(1, 1), Vec2(1, -1), Vec2(1, 1)));   // A = B
    EXPECT_FALSE(Vec2::isLineIntersect(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(2, 1)));    // parallel
    EXPECT_FALSE(Vec2::isLineIntersect(Vec2(0, 0), Vec2(1, 0), Vec2(2, 0), Vec2(3, 0)));    // collinear
}

TEST(Vec2, ArithmeticAndRotation)
{
    Vec2 v(1, 2);
    // (1,2) + (2,2) = (3,4); minus (1,1) gives (2,3); scaled by 2 gives (4,6); negated gives
    // (-4,-6).
    v.add(Vec2(2, 2));
    v.subtract(Vec2(1, 1));
    v.scale(2);
    v.negate();
    EXPECT_EQ(v, Vec2(-4, -6));
    EXPECT_FLOAT_EQ(Vec2(3, 4).length(), 5.0f);
    // 1·3 + 2·4 = 11.
    EXPECT_FLOAT_EQ(Vec2(1, 2).dot(Vec2(3, 4)), 11.0f);

    // Relative to the pivot (1,1), the point (2,1) is the offset (1,0). A quarter turn
    // counter-clockwise makes that (0,1), which puts the point at (1,2).
    Vec2 r = Vec2(2, 1).rotateByAngle(Vec2(1, 1), kPi / 2);
    EXPECT_NEAR(r.x, 1.0f, 1e-6f);
    EXPECT_NEAR(r.y, 2.0f, 1e-6f);
}

TEST(Vec3, CrossIsRightHanded)
{
    Vec3 z;
    // The static form writes the result through the pointer: X × Y = Z.
    Vec3::cross(Vec3::UNIT_X, Vec3::UNIT_Y, &z);
    EXPECT_EQ(z, Vec3::UNIT_Z);
    Vec3 x = Vec3::UNIT_Y;
    // x is both the left operand and the destination, so every component must come from the old
    // values. Y × Z = X.
    x.cross(Vec3::UNIT_Z); // in place, the operand aliasing the result
    EXPECT_EQ(x, Vec3::UNIT_X);
    Vec3 d;
    // Component-wise: (5-1, 5-2, 5-3) = (4, 3, 2).
    Vec3::subtract(Vec3(5, 5, 5), Vec3(1, 2, 3), &d);
    EXPECT_EQ(d, Vec3(4, 3, 2));
}

// --- Mat4 -----------------------------------------------------------------------------------

TEST(Mat4, RowByRowConstructorStoresColumnMajor)
{
    // Arguments are given row by row but stored column-major. m[1] (column 0, row 1) holds the
    // second row's first value 5, m[4] (column 1, row 0) holds 2, and m[12] (column 3, row 0)
    // holds 4.
    Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m.m[1], 5.0f);
    EXPECT_EQ(m.m[4], 2.0f);
    EXPECT_EQ(m.m[12], 4.0f);
    // The default constructor yields the identity.
    EXPECT_TRUE(Mat4().isIdentity());
    EXPECT_EQ(Mat4(), Mat4::IDENTITY);
}

TEST(Mat4, IdentityIsTheIdentityBitForBit)
{
    EXPECT_TRUE(Mat4::IDENTITY.isIdentity());
    EXPECT_FALSE(kGeneral.isIdentity());
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        Mat4 nudged;
        // Any element moved by 1e-6 must fail, so isIdentity is an exact test with no tolerance.
        nudged.m[i] += 1e-6f;
        EXPECT_FALSE(nudged.isIdentity());
        // A negative zero off the diagonal (or a diagonal -1) is another matrix's bits.
        Mat4 negated;
        // On the diagonal this gives -1; off it, it gives -0.0f, which equals 0 under == yet must
        // still not count as the identity.
        negated.m[i] = -negated.m[i];
        EXPECT_FALSE(negated.isIdentity());
    }
}

TEST(Mat4, ProductsReadTheirOperandsBeforeWriting)
{
    Mat4 expected;
    // The reference product uses a separate copy of kGeneral as the second operand and a distinct
    // output, so no input aliases the result.
    MathUtil::multiplyMatrix(kGeneral.m, Mat4(kGeneral).m, expected.m);
    // Hand-checked element: row 0 · column 0.
    EXPECT_FLOAT_EQ(expected.m[0], 2 * 2 + 0.5f * 0.25f + -1 * 1 + 3 * 0);

    Mat4 squared = kGeneral;
    // Operand, left side and destination are all the same object. Bit-equality with the reference
    // shows every input is read before anything is written.
    squared.multiply(squared);
    EXPECT_TRUE(sameBits(squared, expected));

    Mat4 translated = kGeneral;
    // translate post-multiplies: the result must match kGeneral * T bit for bit.
    translated.translate(1, 2, 3);
    Mat4 t;
    Mat4::createTranslation(1, 2, 3, &t);
    EXPECT_TRUE(sameBits(translated, kGeneral * t));

    // A point goes through as a column vector: translation applies last.
    Vec3 p;
    // With column vectors, T · (1,1,1,1) adds (1,2,3), giving (2,3,4).
    t.transformPoint(Vec3(1, 1, 1), &p);
    EXPECT_EQ(p, Vec3(2, 3, 4));
    Vec4 v(1, 1, 1, 0);
    // w = 0 marks a direction, so the translation column is multiplied by zero and the vector
    // passes through unchanged.
    t.transformVector(&v);
    EXPECT_EQ(v, Vec4(1, 1, 1, 0));
}

TEST(Mat4, InverseTimesMatrixIsIdentity)
{
    Mat4 inverse = kGeneral;
    // ASSERT stops the test here if inversion fails, before the unusable result is multiplied.
    ASSERT_TRUE(inverse.inverse());
    expectMatNear(kGeneral * inverse, Mat4::IDENTITY);
    expectMatNear(inverse * kGeneral, Mat4::IDENTITY);
    // det(A) · det(A⁻¹) = det(I) = 1.
    EXPECT_NEAR(kGeneral.determinant() * inverse.determinant(), 1.0f, 1e-5f);
    // The copying form must produce exactly the bits of the in-place inverse.
    EXPECT_TRUE(sameBits(kGeneral.getInversed(), inverse));
}

TEST(Mat4, SingularMatricesStayUnchanged)
{
    struct Case {
        const char* name;
        Mat4 matrix;
    };
    // Three inputs that must be refused: the second row is twice the first, so the determinant is
    // zero; a determinant of 1e-38, treated as singular; and the zero matrix.
    const Case cases[] = {
        {"zero determinant", Mat4(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0)},
        {"determinant 1e-38", Mat4(1e-38f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {"all zero", Mat4::ZERO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 m = c.matrix;
        // A refused inversion reports false and leaves the matrix bit-identical.
        EXPECT_FALSE(m.inverse());
        EXPECT_TRUE(sameBits(m, c.matrix));
        // getInversed on a singular matrix returns the input unchanged.
        EXPECT_TRUE(sameBits(c.matrix.getInversed(), c.matrix));
    }
}

TEST(Mat4, DecomposeRecoversScaleRotationAndTranslation)
{
    // The axis is normalised so that the quaternions built from it have unit length.
    const Vec3 axis = Vec3(1, 2, 3).getNormalized();
    struct Case {
        const char* name;
        Quaternion rotation;
    };
    // One rotation for each branch of the extraction (trace, then the
    // largest diagonal element x, y or z).
    const Case cases[] = {
        {"identity", Quaternion()},
        {"generic", Quaternion(axis, 0.7f)},
        {"half turn about x", Quaternion(Vec3::UNIT_X, kPi)},
        {"half turn about y", Quaternion(Vec3::UNIT_Y, kPi)},
        {"half turn about z", Quaternion(Vec3::UNIT_Z, kPi)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 m;
        // The matrix is built as T · R · S: rotate and scale post-multiply. Decomposition must
        // therefore return (4,-5,6), the quaternion and (2, 3, 0.5).
        Mat4::createTranslation(4, -5, 6, &m);
        m.rotate(c.rotation);
        m.scale(2, 3, 0.5f);

        Vec3 scale;
        // Pre-filled with a non-rotation so that a value left unwritten cannot pass.
        Quaternion rotation(9, 9, 9, 9);
        Vec3 translation;
        ASSERT_TRUE(m.decompose(&scale, &rotation, &translation));
        // Compared exactly: column 3 of R · S is (0,0,0,1), so T · R · S keeps T's translation
        // column unchanged.
        EXPECT_EQ(translation, Vec3(4, -5, 6));
        EXPECT_NEAR(scale.x, 2.0f, 1e-5f);
        EXPECT_NEAR(scale.y, 3.0f, 1e-5f);
        EXPECT_NEAR(scale.z, 0.5f, 1e-5f);
        // q and -q are the same rotation.
        float sign = (rotation.w * c.rotation.w + rotation.x * c.rotation.x + rotation.y * c.rotation.y
                      + rotation.z * c.rotation.z) < 0 ? -1.0f : 1.0f;
        // sign folds the result into the expected quaternion's hemisphere before each component is
        // compared.
        EXPECT_NEAR(rotation.x * sign, c.rotation.x, 1e-5f);
        EXPECT_NEAR(rotation.y * sign, c.rotation.y, 1e-5f);
        EXPECT_NEAR(rotation.z * sign, c.rotation.z, 1e-5f);
        EXPECT_NEAR(rotation.w * sign, c.rotation.w, 1e-5f);

        Quaternion fromMatrix;
        // Building the quaternion straight from the scaled matrix must agree with decompose's
        // rotation.
        Quaternion::createFromRotationMatrix(m, &fromMatrix);
        EXPECT_EQ(fromMatrix, rotation);
    }
}

TEST(Mat4, DecomposeOfDegenerateAndMirroredMatrices)
{
    Mat4 flat(1, 0, 0, 7, 0, 0, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1); // a zero second column
    Vec3 scale;
    Quaternion rotation(1, 2, 3, 4);
    Vec3 translation;
    // The zero column makes decompose report failure, yet translation and scale are still written:
    // (7,8,9) and (1,0,1).
    EXPECT_FALSE(flat.decompose(&scale, &rotation, &translation));
    EXPECT_EQ(translation, Vec3(7, 8, 9));
    EXPECT_EQ(scale, Vec3(1, 0, 1));
    EXPECT_EQ(rotation, Quaternion(1, 2, 3, 4)); // untouched

    Mat4 mirrored;
    // A negative z scale mirrors the space.
    Mat4::createScale(1, 1, -2, &mirrored);
    // Rotation and translation outputs may be nullptr. The scale keeps its sign, giving (1,1,-2).
    EXPECT_TRUE(mirrored.decompose(&scale, nullptr, nullptr));
    EXPECT_EQ(scale, Vec3(1, 1, -2));
    // The rotation taken from the mirrored matrix is the identity, so the reflection is carried by
    // the scale alone.
    EXPECT_TRUE(mirrored.getRotation(&rotation));
    EXPECT_TRUE(rotation.isIdentity());
}

TEST(Mat4, RotationFromQuaternionMatchesTheAxisRotations)
{
    Mat4 fromQuaternion;
    // The quaternion for 0.5 rad about Z must match the direct Z rotation to within 1e-6.
    Mat4::createRotation(Quaternion(Vec3::UNIT_Z, 0.5f), &fromQuaternion);
    Mat4 aboutZ;
    Mat4::createRotationZ(0.5f, &aboutZ);
    expectMatNear(fromQuaternion, aboutZ, 1e-6f);

    Vec3 p;
    // A positive angle turns counter-clockwise: (1,0,0) goes to (cos 0.5, sin 0.5, 0).
    aboutZ.transformPoint(Vec3(1, 0, 0), &p);
    EXPECT_NEAR(p.x, std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(p.y, std::sin(0.5f), 1e-6f);

    // Quaternion × Vec3 rotates the vector; a quarter turn about Z takes X to Y.
    Vec3 rotated = Quaternion(Vec3::UNIT_Z, kPi / 2) * Vec3::UNIT_X;
    EXPECT_NEAR(rotated.y, 1.0f, 1e-6f);
}

TEST(Mat4, Projections)
{
    Mat4 untouched = kGeneral;
    // A 180-degree field of view is refused and the destination keeps its earlier bits.
    Mat4::createPerspective(180, 1.5f, 1, 100, &untouched);
    EXPECT_TRUE(sameBits(untouched, kGeneral));

    Mat4 perspective;
    // 90° gives f = 1/tan 45° = 1, so m[5] = 1 and m[0] = f/aspect = 0.5. With near 1 and far 3:
    // m[10] = (3+1)/(1-3) = -2, m[14] = 2·3·1/(1-3) = -3, and m[11] = -1 carries -z into w.
    Mat4::createPerspective(90, 2, 1, 3, &perspective);
    Mat4 expected = Mat4::ZERO;
    expected.m[0] = 0.5f;
    expected.m[5] = 1.0f;
    expected.m[10] = -2.0f;
    expected.m[11] = -1.0f;
    expected.m[14] = -3.0f;
    expectMatNear(perspective, expected, 1e-6f);

    Mat4 ortho;
    // The box x 0..200, y 0..100 maps to -1..1, so its far corner lands at (1,1). m[15] stays 1
    // because no perspective divide is involved.
    Mat4::createOrthographicOffCenter(0, 200, 0, 100, -1, 1, &ortho);
    Vec4 corner(200, 100, 0, 1);
    ortho.transformVector(&corner);
    EXPECT_EQ(corner, Vec4(1, 1, 0, 1));
    EXPECT_EQ(ortho.m[15], 1.0f);
}

TEST(Mat4, LookAtMapsTheEyeToTheOriginLookingDownMinusZ)
{
    Mat4 view;
    // The eye sits on +z looking at the origin with the axes already aligned, so the view is a
    // pure translation by -10. The up vector's length of 2 does not matter.
    Mat4::createLookAt(Vec3(0, 0, 10), Vec3::ZERO, Vec3(0, 2, 0), &view);
    Mat4 expected;
    Mat4::createTranslation(0, 0, -10, &expected);
    expectMatNear(view, expected, 1e-6f);

    Mat4 side;
    // Eye at (5,1,0) looking at (0,1,0): the target lies 5 units straight ahead, at (0,0,-5) in
    // view space.
    Mat4::createLookAt(5, 1, 0, 0, 1, 0, 0, 1, 0, &side);
    Vec3 target;
    side.transformPoint(Vec3(0, 1, 0), &target);
    EXPECT_NEAR(target.x, 0.0f, 1e-6f);
    EXPECT_NEAR(target.y, 0.0f, 1e-6f);
    EXPECT_NEAR(target.z, -5.0f, 1e-6f);
}

} // namespace
} // namespace e2d
