#pragma once
// phCircleShape: a solid circle around a centre in the body frame.

#include "physics/collision/shapes/phShape.h"

class phCircleShape : public phShape {
public:
    phCircleShape();

    phShape* Clone(phBlockAllocator* allocator) const override;
    int32_t GetChildCount() const override;
    bool TestPoint(const phTransform& xf, const phVec2& p) const override;
    bool RayCast(phRayCastOutput* output, const phRayCastInput& input, const phTransform& xf,
                 int32_t childIndex) const override;
    void ComputeAABB(phAABB* aabb, const phTransform& xf, int32_t childIndex) const override;
    void ComputeMass(phMassData* massData, float density) const override;

    phVec2 m_p; // centre, body frame
};
