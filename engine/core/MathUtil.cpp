/*
 * Implements the float-array kernels declared in MathUtil.h: product, scalar product, sum,
 * difference, negation and transpose of 16-float column-major matrices, plus vector transform,
 * cross product and normalisation. Kernels whose outputs each depend on several inputs first
 * compute into locals or a temporary array and write or copy at the end, which is what lets dst
 * alias an operand.
 */
#include "engine/core/MathUtil.h"

#include <cmath>
#include <cstring>

namespace e2d {
namespace MathUtil {

void multiplyMatrix(const float* m1, const float* m2, float* dst)
{
    // Into a temporary first: dst may alias either operand.
    float product[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Row r of m1 (stride 4) times column c of m2: for example product[5], row 1 and
            // column 1, sums m1[1]·m2[4], m1[5]·m2[5], m1[9]·m2[6] and m1[13]·m2[7].
            product[4 * c + r] = m1[r] * m2[4 * c] + m1[4 + r] * m2[4 * c + 1] + m1[8 + r] * m2[4 * c + 2]
                + m1[12 + r] * m2[4 * c + 3];
        }
    }
    memcpy(dst, product, sizeof(product));
}

void multiplyMatrixByScalar(const float* m, float scalar, float* dst)
{
    for (int i = 0; i < 16; ++i) {
        dst[i] = m[i] * scalar;
    }
}

void addMatrix(const float* m1, const float* m2, float* dst)
{
    for (int i = 0; i < 16; ++i) {
        dst[i] = m1[i] + m2[i];
    }
}

void subtractMatrix(const float* m1, const float* m2, float* dst)
{
    for (int i = 0; i < 16; ++i) {
        dst[i] = m1[i] - m2[i];
    }
}

void negateMatrix(const float* m, float* dst)
{
    for (int i = 0; i < 16; ++i) {
        dst[i] = -m[i];
    }
}

void transposeMatrix(const float* m, float* dst)
{
    float t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // The value at row r, column c moves to row c, column r; writing into t first keeps an
            // in-place transpose from reading values already swapped.
            t[4 * r + c] = m[4 * c + r];
        }
    }
    memcpy(dst, t, sizeof(t));
}

void transformVec4(const float* m, float x, float y, float z, float w, float* dst)
{
    // Only three components are written, so dst needs room for just three floats; with w = 0 the
    // translation column m[12..14] drops out.
    dst[0] = x * m[0] + y * m[4] + z * m[8] + w * m[12];
    dst[1] = x * m[1] + y * m[5] + z * m[9] + w * m[13];
    dst[2] = x * m[2] + y * m[6] + z * m[10] + w * m[14];
}

void transformVec4Array(const float* m, const float* v, float* dst)
{
    // v may be dst.
    float x = v[0];
    float y = v[1];
    float z = v[2];
    float w = v[3];
    dst[0] = x * m[0] + y * m[4] + z * m[8] + w * m[12];
    dst[1] = x * m[1] + y * m[5] + z * m[9] + w * m[13];
    dst[2] = x * m[2] + y * m[6] + z * m[10] + w * m[14];
    dst[3] = x * m[3] + y * m[7] + z * m[11] + w * m[15];
}

void crossVec3(const float* v1, const float* v2, float* dst)
{
    float x = v1[1] * v2[2] - v1[2] * v2[1];
    float y = v1[2] * v2[0] - v1[0] * v2[2];
    float z = v1[0] * v2[1] - v1[1] * v2[0];
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
}

void normalizeComponents(float* components, int n)
{
    float squared = 0.0f;
    for (int i = 0; i < n; ++i) {
        squared += components[i] * components[i];
    }
    // An exact 1 skips the square root and the division.
    if (squared == 1.0f) {
        return; // already unit length
    }
    float length = std::sqrt(squared);
    if (length < kMathTolerance) {
        return; // too close to zero to have a direction
    }
    for (int i = 0; i < n; ++i) {
        components[i] /= length;
    }
}

} // namespace MathUtil
} // namespace e2d
