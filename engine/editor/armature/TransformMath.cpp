/*
 * Converts bone transform records to 2D matrices and back, and re-expresses a record in its
 * parent's space. Both matrix types are built through linearPart and read back through decompose,
 * so the affine and Mat4 paths agree. decompose takes the skews from the angles of the transformed
 * unit axes and the scales from the lengths of those axes.
 */
#include "engine/editor/armature/TransformMath.h"

#include "engine/editor/armature/ArmatureData.h"

#include <cmath>

namespace editor {
namespace {

// π/2 as a float.
constexpr float kHalfPi = 1.5707964f;

struct Linear {
    float a, b, c, d;
};

Linear linearPart(const BaseData& node)
{
    // This gives the same values as the general branch, since sin(−s) = −sin s, but needs only one
    // sine and one cosine.
    if (node.skewX == -node.skewY) {
        const double sine = std::sin(static_cast<double>(node.skewX));
        const double cosine = std::cos(static_cast<double>(node.skewX));
        return {static_cast<float>(node.scaleX * cosine), static_cast<float>(node.scaleX * -sine),
                static_cast<float>(node.scaleY * sine), static_cast<float>(node.scaleY * cosine)};
    }
    return {static_cast<float>(node.scaleX * std::cos(static_cast<double>(node.skewY))),
            static_cast<float>(node.scaleX * std::sin(static_cast<double>(node.skewY))),
            static_cast<float>(node.scaleY * std::sin(static_cast<double>(node.skewX))),
            static_cast<float>(node.scaleY * std::cos(static_cast<double>(node.skewX)))};
}

// Skews and scales from the images of the unit vectors, translation removed.
void decompose(const e2d::Vec2& yAxis, const e2d::Vec2& xAxis, float a, float b, float c, float d, float tx, float ty,
               BaseData& node)
{
    // The image of (0, 1) is (c, d) = (scaleY sin skewX, scaleY cos skewX), whose angle is π/2 −
    // skewX. For example, skewX 0.3 gives the angle π/2 − 0.3, and this line turns it back into
    // 0.3.
    node.skewX = -(std::atan2(yAxis.y, yAxis.x) - kHalfPi);
    node.skewY = std::atan2(xAxis.y, xAxis.x);
    // Lengths are never negative, so a scale of −1 with skew 0 comes back as scale 1 with skewY π,
    // because atan2(0, −1) is π.
    node.scaleX = std::sqrt(a * a + b * b);
    node.scaleY = std::sqrt(c * c + d * d);
    node.x = tx;
    node.y = ty;
}

} // namespace

void TransformMath::nodeToMatrix(const BaseData& node, e2d::AffineTransform& matrix)
{
    const Linear linear = linearPart(node);
    matrix = e2d::AffineTransform{linear.a, linear.b, linear.c, linear.d, node.x, node.y};
}

void TransformMath::nodeToMatrix(const BaseData& node, e2d::Mat4& matrix)
{
    const Linear linear = linearPart(node);
    matrix = e2d::Mat4::IDENTITY;
    matrix.m[0] = linear.a;
    matrix.m[1] = linear.b;
    matrix.m[4] = linear.c;
    matrix.m[5] = linear.d;
    matrix.m[12] = node.x;
    matrix.m[13] = node.y;
}

void TransformMath::matrixToNode(const e2d::AffineTransform& matrix, BaseData& node)
{
    const e2d::Vec2 origin(matrix.tx, matrix.ty);
    // Subtracting the origin removes the translation, leaving (c, d) for yAxis and (a, b) for
    // xAxis.
    const e2d::Vec2 yAxis = e2d::PointApplyAffineTransform(e2d::Vec2(0, 1), matrix) - origin;
    const e2d::Vec2 xAxis = e2d::PointApplyAffineTransform(e2d::Vec2(1, 0), matrix) - origin;
    decompose(yAxis, xAxis, matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty, node);
}

void TransformMath::matrixToNode(const e2d::Mat4& matrix, BaseData& node)
{
    const float* m = matrix.m;
    const e2d::Vec2 origin(m[12], m[13]);
    const e2d::Vec2 yAxis = e2d::PointApplyTransform(e2d::Vec2(0, 1), matrix) - origin;
    const e2d::Vec2 xAxis = e2d::PointApplyTransform(e2d::Vec2(1, 0), matrix) - origin;
    decompose(yAxis, xAxis, m[0], m[1], m[4], m[5], m[12], m[13], node);
}

void TransformMath::transformFromParent(BaseData& node, const BaseData& parentNode)
{
    e2d::AffineTransform self;
    e2d::AffineTransform parent;
    nodeToMatrix(node, self);
    nodeToMatrix(parentNode, parent);
    // A zero determinant is a parent with no inverse, for example one with a zero scale. NaN or
    // infinite values are also turned away.
    const float determinant = parent.a * parent.d - parent.b * parent.c;
    if (determinant == 0.0f || !std::isfinite(determinant)) {
        return;
    }
    // A node equal to its parent comes out as the identity: x, y and skews 0, scales 1.
    matrixToNode(e2d::AffineTransformConcat(self, e2d::AffineTransformInvert(parent)), node);
}

void TransformMath::nodeConcat(BaseData& target, const BaseData& source)
{
    // These are component-wise sums, not matrix composition. Scales add, so 1.2 and 0.1 give 1.3,
    // not 1.32.
    target.x += source.x;
    target.y += source.y;
    target.skewX += source.skewX;
    target.skewY += source.skewY;
    target.scaleX += source.scaleX;
    target.scaleY += source.scaleY;
}

void TransformMath::nodeSub(BaseData& target, const BaseData& source)
{
    target.x -= source.x;
    target.y -= source.y;
    target.skewX -= source.skewX;
    target.skewY -= source.skewY;
    target.scaleX -= source.scaleX;
    target.scaleY -= source.scaleY;
}

} // namespace editor
