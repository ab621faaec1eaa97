#pragma once
// phPolygonShape: a convex polygon of 3 to 8 vertices, counter-clockwise, with
// outward unit normals and a skin (radius) of ph_polygonRadius. Set builds the
// convex hull of a point list; anything that has no usable hull (too few
// distinct points, all on a line, no area) becomes the 2 x 2 fallback box.

#include "physics/collision/shapes/phShape.h"

class phPolygonShape : public phShape {
public:
    phPolygonShape();

    // The convex hull of the first (at most 8) points; points closer than
    // 0.0025 to an earlier one are welded away.
    void Set(const phVec2* points, int32_t count);
    // A box of half-widths hx, hy around the origin.
    void SetAsBox(float hx, float hy);
    // A box of half-widths hx, hy around center, turned by angle.
    void SetAsBox(float hx, float hy, const phVec2& center, float angle);

    phShape* Clone(phBlockAllocator* allocator) const override;
    int32_t GetChildCount() const override;
    bool TestPoint(const phTransform& xf, const phVec2& p) const override;
    bool RayCast(phRayCastOutput* output, const phRayCastInput& input, const phTransform& xf,
                 int32_t childIndex) const override;
    void ComputeAABB(phAABB* aabb, const phTransform& xf, int32_t childIndex) const override;
    // A polygon without area gets mass 0 at its centroid.
    void ComputeMass(phMassData* massData, float density) const override;

    int32_t GetVertexCount() const { return m_count; }

    phVec2 m_centroid;
    phVec2 m_vertices[ph_maxPolygonVertices];
    phVec2 m_normals[ph_maxPolygonVertices];
    int32_t m_count;

private:
    void SetFallbackBox();
};
