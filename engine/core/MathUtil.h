#pragma once
// MathUtil: the float-array kernels behind Mat4 and Vec3, and the tolerances
// the math types share. Matrices are 16 floats, column-major (row r, column c
// at m[4c + r]). Every kernel reads its operands completely before writing, so
// the destination may be one of the operands. Reentrant, any thread.

namespace e2d {

// The smallest length that is normalised, the largest |determinant| that
// counts as singular, and the smallest scale a matrix decomposes with.
constexpr float kMathTolerance = 2e-37f;
// The field-of-view guard of perspective projections and the trace threshold
// of rotation extraction.
constexpr float kMathEpsilon = 1e-6f;

// Degrees and radians, with the engine's own factors.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

namespace MathUtil {

// dst = m1 · m2.
void multiplyMatrix(const float* m1, const float* m2, float* dst);
// dst = each of the sixteen values of m times scalar.
void multiplyMatrixByScalar(const float* m, float scalar, float* dst);
void addMatrix(const float* m1, const float* m2, float* dst);
void subtractMatrix(const float* m1, const float* m2, float* dst);
void negateMatrix(const float* m, float* dst);
void transposeMatrix(const float* m, float* dst);
// dst = the first three components of m · (x, y, z, w).
void transformVec4(const float* m, float x, float y, float z, float w, float* dst);
// dst = m · v, all four components.
void transformVec4Array(const float* m, const float* v, float* dst);
// dst = v1 × v2 (right-handed).
void crossVec3(const float* v1, const float* v2, float* dst);
// Divides the n components by their length, unless their squared length is
// exactly 1 or their length is below 2e-37 (they are then left unchanged).
void normalizeComponents(float* components, int n);

} // namespace MathUtil
} // namespace e2d
