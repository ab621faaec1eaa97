/*
 * Models one segment, with optional neighbour vertices stored beside it. Ray casts, boxes and mass
 * read only vertex1 and vertex2. Set replaces the segment and clears both neighbour flags.
 */
#include "physics/collision/shapes/phEdgeShape.h"

phEdgeShape::phEdgeShape()
{
    m_type = e_edge;
    m_radius = ph_polygonRadius;
    m_vertex0.SetZero();
    m_vertex1.SetZero();
    m_vertex2.SetZero();
    m_vertex3.SetZero();
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

void phEdgeShape::Set(const phVec2& v1, const phVec2& v2)
{
    m_vertex1 = v1;
    m_vertex2 = v2;
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

phShape* phEdgeShape::Clone(phBlockAllocator* allocator) const
{
    return CloneAs(*this, allocator);
}

int32_t phEdgeShape::GetChildCount() const
{
    return 1;
}

bool phEdgeShape::TestPoint(const phTransform& xf, const phVec2& p) const
{
    // A segment has no interior, so containment is always false.
    return false;
}

bool phEdgeShape::RayCast(phRayCastOutput* output, const phRayCastInput& input, const phTransform& xf,
                          int32_t childIndex) const
{
    // Work in the edge's frame.
    phVec2 p1 = phMulT(xf.q, input.p1 - xf.p);
    phVec2 p2 = phMulT(xf.q, input.p2 - xf.p);
    phVec2 d = p2 - p1;

    phVec2 v1 = m_vertex1;
    phVec2 v2 = m_vertex2;
    phVec2 e = v2 - v1;
    phVec2 normal(e.y, -e.x);
    normal.Normalize();

    // The ray meets the edge's line at p1 + t d.
    float numerator = phDot(normal, v1 - p1);
    float denominator = phDot(normal, d);
    // A ray parallel to the edge's line never crosses it, even a ray lying along that line.
    if (denominator == 0.0f) {
        return false;
    }
    float t = numerator / denominator;
    // t is the fraction along the ray, so the crossing must fall between the start and
    // maxFraction.
    if (t < 0.0f || input.maxFraction < t) {
        return false;
    }

    // The crossing must lie on the segment.
    phVec2 q = p1 + t * d;
    float rr = phDot(e, e);
    // A zero-length edge, with rr 0, has no segment to hit.
    if (rr == 0.0f) {
        return false;
    }
    float s = phDot(q - v1, e) / rr;
    if (s < 0.0f || 1.0f < s) {
        return false;
    }

    output->fraction = t;
    // The normal is turned to face the ray's start. For the edge (0,0)-(2,0) and a ray from (1,1)
    // to (1,-1): normal (0,-1), numerator 1, denominator 2, t = 0.5 and s = 0.5. Because the
    // numerator is positive, the result is (0,1).
    output->normal = numerator > 0.0f ? -phMul(xf.q, normal) : phMul(xf.q, normal);
    return true;
}

void phEdgeShape::ComputeAABB(phAABB* aabb, const phTransform& xf, int32_t childIndex) const
{
    phVec2 v1 = phMul(xf, m_vertex1);
    phVec2 v2 = phMul(xf, m_vertex2);
    phVec2 r(m_radius, m_radius);
    aabb->lowerBound = phMin(v1, v2) - r;
    aabb->upperBound = phMax(v1, v2) + r;
}

void phEdgeShape::ComputeMass(phMassData* massData, float density) const
{
    massData->mass = 0.0f;
    // The mass is zero, but the centre is still given as the segment's midpoint.
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
}
