#pragma once
// TransformMath: conversions between a bone's transform record (BaseData:
// position, skews in radians, scales) and matrices, and the arithmetic the
// armature readers and bones do on transform records. Stateless static
// operations; any thread.

#include "engine/core/AffineTransform.h"
#include "engine/core/Mat4.h"

namespace editor {

class BaseData;

class TransformMath {
public:
    // a = scaleX cos(skewY), b = scaleX sin(skewY), c = scaleY sin(skewX),
    // d = scaleY cos(skewX), translation (x, y); sines and cosines in double
    // precision.
    static void nodeToMatrix(const BaseData& node, e2d::AffineTransform& matrix);
    // The same in elements 0, 1, 4, 5, 12 and 13 of an identity matrix.
    static void nodeToMatrix(const BaseData& node, e2d::Mat4& matrix);
    // Decomposes the transform into position, skews and (positive) scales,
    // in single precision.
    static void matrixToNode(const e2d::AffineTransform& matrix, BaseData& node);
    static void matrixToNode(const e2d::Mat4& matrix, BaseData& node);
    // Re-expresses `node` (a transform in the armature's space) in the space
    // of `parentNode`. A parent without an inverse (a zero scale) leaves the
    // node as it is.
    static void transformFromParent(BaseData& node, const BaseData& parentNode);
    // target's x, y, skews and scales += source's.
    static void nodeConcat(BaseData& target, const BaseData& source);
    // target's x, y, skews and scales -= source's.
    static void nodeSub(BaseData& target, const BaseData& source);
};

} // namespace editor
