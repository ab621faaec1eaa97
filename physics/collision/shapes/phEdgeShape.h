#pragma once
// phEdgeShape: a line segment with an optional neighbour vertex at each end.
// The neighbours let a body slide along a sequence of segments without
// catching on the joints between them. Edges have no area and no mass.

#include "physics/collision/shapes/phShape.h"

class phEdgeShape : public phShape {
public:
    phEdgeShape();

    // Sets the segment and forgets the neighbour vertices.
    void Set(const phVec2& v1, const phVec2& v2);

    phShape* Clone(phBlockAllocator* allocator) const override;
    int32_t GetChildCount() const override;
    bool TestPoint(const phTransform& xf, const phVec2& p) const override;
    bool RayCast(phRayCastOutput* output, const phRayCastInput& input, const phTransform& xf,
                 int32_t childIndex) const override;
    void ComputeAABB(phAABB* aabb, const phTransform& xf, int32_t childIndex) const override;
    void ComputeMass(phMassData* massData, float density) const override;

    phVec2 m_vertex1, m_vertex2; // the segment, body frame
    phVec2 m_vertex0, m_vertex3; // the neighbours before vertex 1 and after vertex 2
    bool m_hasVertex0, m_hasVertex3;
};
