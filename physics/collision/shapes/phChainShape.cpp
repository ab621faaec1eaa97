/*
 * Stores a chain as an owned heap array of vertices plus an optional neighbour at each end, and
 * serves each consecutive pair of vertices as one child edge. GetChildEdge, RayCast and
 * ComputeAABB all read child i as vertices i and i + 1, so a child index must lie in 0 .. count -
 * 2. CreateChain must succeed before those calls return real geometry. Reset frees the array when
 * the chain is rebuilt or destroyed.
 */
#include "physics/collision/shapes/phChainShape.h"

#include "physics/collision/shapes/phEdgeShape.h"

#include <cstring>

phChainShape::phChainShape()
{
    m_type = e_chain;
    m_radius = ph_polygonRadius;
    m_vertices = nullptr;
    m_count = 0;
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

phChainShape::~phChainShape()
{
    Reset();
}

// CreateChain clears both neighbour flags, so the neighbours are copied only after it; copying
// them first would lose them. The copy gets its own array, so the copy and the source each free
// their own.
phChainShape::phChainShape(const phChainShape& other) : phShape(other)
{
    m_vertices = nullptr;
    m_count = 0;
    CreateChain(other.m_vertices, other.m_count);
    m_prevVertex = other.m_prevVertex;
    m_nextVertex = other.m_nextVertex;
    m_hasPrevVertex = other.m_hasPrevVertex;
    m_hasNextVertex = other.m_hasNextVertex;
}

void phChainShape::Reset()
{
    phFree(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

bool phChainShape::CreateChain(const phVec2* vertices, int32_t count)
{
    // Any earlier array is freed first, so a call that fails leaves count 0 rather than a
    // half-built chain.
    Reset();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
    if (!phCheck(vertices != nullptr && count >= 2)) {
        return false;
    }
    m_vertices = static_cast<phVec2*>(phAlloc(count * static_cast<int32_t>(sizeof(phVec2))));
    if (!m_vertices) {
        return false;
    }
    std::memcpy(m_vertices, vertices, static_cast<size_t>(count) * sizeof(phVec2));
    m_count = count;
    return true;
}

void phChainShape::SetPrevVertex(const phVec2& prevVertex)
{
    m_prevVertex = prevVertex;
    m_hasPrevVertex = true;
}

void phChainShape::SetNextVertex(const phVec2& nextVertex)
{
    m_nextVertex = nextVertex;
    m_hasNextVertex = true;
}

phShape* phChainShape::Clone(phBlockAllocator* allocator) const
{
    return CloneAs(*this, allocator);
}

int32_t phChainShape::GetChildCount() const
{
    // With count vertices there are count - 1 edges, e.g. 4 vertices give 3 children; an empty
    // chain gives 0.
    return m_count > 0 ? m_count - 1 : 0;
}

void phChainShape::GetChildEdge(phEdgeShape* edge, int32_t index) const
{
    edge->m_type = e_edge;
    edge->m_radius = m_radius;
    // An index out of range yields a zero-length edge with no neighbours instead of reading past
    // the array.
    if (!phCheck(0 <= index && index < m_count - 1)) {
        edge->m_vertex1.SetZero();
        edge->m_vertex2.SetZero();
        edge->m_hasVertex0 = false;
        edge->m_hasVertex3 = false;
        return;
    }

    edge->m_vertex1 = m_vertices[index];
    edge->m_vertex2 = m_vertices[index + 1];

    // With 4 vertices, child 0 takes its vertex0 from the chain's prev neighbour, child 2 takes
    // its vertex3 from the next neighbour, and child 1 takes both from the array.
    if (index > 0) {
        edge->m_vertex0 = m_vertices[index - 1];
        edge->m_hasVertex0 = true;
    } else {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }

    if (index < m_count - 2) {
        edge->m_vertex3 = m_vertices[index + 2];
        edge->m_hasVertex3 = true;
    } else {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

bool phChainShape::TestPoint(const phTransform& xf, const phVec2& p) const
{
    // A chain encloses no region, so no point is ever inside it.
    return false;
}

bool phChainShape::RayCast(phRayCastOutput* output, const phRayCastInput& input, const phTransform& xf,
                           int32_t childIndex) const
{
    if (!phCheck(0 <= childIndex && childIndex < m_count - 1)) {
        return false;
    }
    // Set leaves the temporary edge without neighbours, and the segment is then cast as that
    // edge's only child, 0.
    phEdgeShape edge;
    edge.Set(m_vertices[childIndex], m_vertices[childIndex + 1]);
    return edge.RayCast(output, input, xf, 0);
}

void phChainShape::ComputeAABB(phAABB* aabb, const phTransform& xf, int32_t childIndex) const
{
    if (!phCheck(0 <= childIndex && childIndex < m_count - 1)) {
        // For a bad index the box collapses to the shape's origin, xf.p.
        aabb->lowerBound = xf.p;
        aabb->upperBound = xf.p;
        return;
    }
    phVec2 v1 = phMul(xf, m_vertices[childIndex]);
    phVec2 v2 = phMul(xf, m_vertices[childIndex + 1]);
    phVec2 r(m_radius, m_radius);
    aabb->lowerBound = phMin(v1, v2) - r;
    aabb->upperBound = phMax(v1, v2) + r;
}

void phChainShape::ComputeMass(phMassData* massData, float density) const
{
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
}
