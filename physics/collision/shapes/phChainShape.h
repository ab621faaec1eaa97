#pragma once
// phChainShape: a sequence of vertices whose children are the edges between
// consecutive vertices, each edge knowing its neighbours so that bodies slide
// smoothly across the joints. The chain owns its vertex array (heap); a clone
// owns a copy. Chains have no area and no mass.

#include "physics/collision/shapes/phShape.h"

class phEdgeShape;

class phChainShape : public phShape {
public:
    phChainShape();
    ~phChainShape() override;
    phChainShape(const phChainShape& other);
    phChainShape& operator=(const phChainShape&) = delete;

    // Copies count vertices (at least 2); false, with the chain left empty, otherwise.
    bool CreateChain(const phVec2* vertices, int32_t count);
    // The neighbour before the first vertex and after the last one.
    void SetPrevVertex(const phVec2& prevVertex);
    void SetNextVertex(const phVec2& nextVertex);
    // Fills edge with child index (0 .. count - 2) and its neighbours.
    void GetChildEdge(phEdgeShape* edge, int32_t index) const;

    phShape* Clone(phBlockAllocator* allocator) const override;
    int32_t GetChildCount() const override;
    bool TestPoint(const phTransform& xf, const phVec2& p) const override;
    bool RayCast(phRayCastOutput* output, const phRayCastInput& input, const phTransform& xf,
                 int32_t childIndex) const override;
    void ComputeAABB(phAABB* aabb, const phTransform& xf, int32_t childIndex) const override;
    void ComputeMass(phMassData* massData, float density) const override;

    phVec2* m_vertices;
    int32_t m_count;
    phVec2 m_prevVertex, m_nextVertex;
    bool m_hasPrevVertex, m_hasNextVertex;

private:
    void Reset();
};
