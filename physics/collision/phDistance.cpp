/*
 * Computes the closest points of two convex shapes, each reduced to a vertex list and a radius, by
 * building a simplex of support points of the difference B minus A. Each pass reduces the simplex
 * to its feature nearest the origin, then adds the support point along the direction towards the
 * origin. The loop stops on overlap, on no usable direction, on a repeated support point, or after
 * 20 iterations. The simplex's vertex indices are saved to the cache so the next call starts from
 * them, and radii are applied only at the end.
 */
#include "physics/collision/phDistance.h"

#include "physics/collision/shapes/phChainShape.h"
#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"

void phDistanceProxy::Set(const phShape* shape, int32_t index)
{
    // Resetting first means that a failed index check or an unknown type leaves an empty proxy,
    // and phDistance returns early on an empty proxy.
    m_vertices = nullptr;
    m_count = 0;
    m_radius = 0.0f;
    switch (shape->GetType()) {
    case phShape::e_circle: {
        const phCircleShape* circle = static_cast<const phCircleShape*>(shape);
        m_vertices = &circle->m_p;
        m_count = 1;
        m_radius = circle->m_radius;
        break;
    }
    case phShape::e_polygon: {
        const phPolygonShape* polygon = static_cast<const phPolygonShape*>(shape);
        m_vertices = polygon->m_vertices;
        m_count = polygon->m_count;
        m_radius = polygon->m_radius;
        break;
    }
    case phShape::e_chain: {
        const phChainShape* chain = static_cast<const phChainShape*>(shape);
        if (!phCheck(0 <= index && index < chain->m_count)) {
            break;
        }
        // The chain segment's two ends are copied into the proxy's own m_buffer, wrapping to
        // vertex 0 after the last one. m_vertices then points into this proxy object.
        m_buffer[0] = chain->m_vertices[index];
        m_buffer[1] = index + 1 < chain->m_count ? chain->m_vertices[index + 1] : chain->m_vertices[0];
        m_vertices = m_buffer;
        m_count = 2;
        m_radius = chain->m_radius;
        break;
    }
    case phShape::e_edge: {
        const phEdgeShape* edge = static_cast<const phEdgeShape*>(shape);
        m_vertices = &edge->m_vertex1;
        m_count = 2;
        m_radius = edge->m_radius;
        break;
    }
    default:
        phCheck(false);
        break;
    }
}

const phVec2& phDistanceProxy::GetVertex(int32_t index) const
{
    static const phVec2 origin(0.0f, 0.0f);
    // Stale cache indices can arrive here from ReadCache. An out-of-range index yields vertex 0,
    // or a static origin when the proxy is empty, so a valid reference is always returned.
    if (!phCheck(0 <= index && index < m_count)) {
        return m_count > 0 ? m_vertices[0] : origin;
    }
    return m_vertices[index];
}

namespace {

struct SimplexVertex {
    phVec2 wA;      // support point in proxy A
    phVec2 wB;      // support point in proxy B
    // This is a point of the Minkowski difference. The origin inside the difference means the
    // shapes overlap.
    phVec2 w;       // wB - wA
    float a;        // barycentric weight
    int32_t indexA; // wA index
    int32_t indexB; // wB index
};

struct Simplex {
    void ReadCache(const phSimplexCache* cache, const phDistanceProxy* proxyA, const phTransform& transformA,
                   const phDistanceProxy* proxyB, const phTransform& transformB)
    {
        // Rebuild the cached simplex with the new transforms.
        m_count = phMin<int32_t>(cache->count, 3);
        SimplexVertex* vertices = &m_v1;
        for (int32_t i = 0; i < m_count; ++i) {
            SimplexVertex* v = vertices + i;
            v->indexA = cache->indexA[i];
            v->indexB = cache->indexB[i];
            v->wA = phMul(transformA, proxyA->GetVertex(v->indexA));
            v->wB = phMul(transformB, proxyB->GetVertex(v->indexB));
            v->w = v->wB - v->wA;
            v->a = 0.0f;
        }

        // A simplex that changed shape a lot is not worth starting from.
        if (m_count > 1) {
            float metric1 = cache->metric;
            float metric2 = GetMetric();
            // For a segment the metric is its length, and for a triangle it is its signed doubled
            // area. For example, a cached length 2 against a new length 0.9 fails 0.9 < 1.0, so
            // the simplex restarts from vertex 0 of each proxy.
            if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < ph_epsilon) {
                m_count = 0;
            }
        }

        if (m_count == 0) {
            SimplexVertex* v = vertices + 0;
            v->indexA = 0;
            v->indexB = 0;
            v->wA = phMul(transformA, proxyA->GetVertex(0));
            v->wB = phMul(transformB, proxyB->GetVertex(0));
            v->w = v->wB - v->wA;
            v->a = 1.0f;
            m_count = 1;
        }
    }

    void WriteCache(phSimplexCache* cache) const
    {
        cache->metric = GetMetric();
        cache->count = static_cast<uint16_t>(m_count);
        const SimplexVertex* vertices = &m_v1;
        for (int32_t i = 0; i < m_count; ++i) {
            // Indices are stored as single bytes.
            cache->indexA[i] = static_cast<uint8_t>(vertices[i].indexA);
            cache->indexB[i] = static_cast<uint8_t>(vertices[i].indexB);
        }
    }

    phVec2 GetSearchDirection() const
    {
        switch (m_count) {
        case 1:
            return -m_v1.w;
        case 2: {
            phVec2 e12 = m_v2.w - m_v1.w;
            // The sign of this cross product tells which side of e12 the origin lies on, and the
            // perpendicular on that side is returned.
            float sgn = phCross(e12, -m_v1.w);
            // The origin is left of e12, or right of it.
            return sgn > 0.0f ? phCross(1.0f, e12) : phCross(e12, 1.0f);
        }
        default:
            // A zero direction makes phDistance stop through its length check.
            return phVec2(0.0f, 0.0f);
        }
    }

    void GetWitnessPoints(phVec2* pA, phVec2* pB) const
    {
        switch (m_count) {
        case 1:
            *pA = m_v1.wA;
            *pB = m_v1.wB;
            break;
        case 2:
            *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA;
            *pB = m_v1.a * m_v1.wB + m_v2.a * m_v2.wB;
            break;
        case 3:
            *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA + m_v3.a * m_v3.wA;
            *pB = *pA;
            break;
        default:
            pA->SetZero();
            pB->SetZero();
            break;
        }
    }

    float GetMetric() const
    {
        switch (m_count) {
        case 2:
            return phDistanceBetween(m_v1.w, m_v2.w);
        case 3:
            return phCross(m_v2.w - m_v1.w, m_v3.w - m_v1.w);
        default:
            return 0.0f;
        }
    }

    void Solve2();
    void Solve3();

    SimplexVertex m_v1, m_v2, m_v3;
    int32_t m_count;
};

// The closest point of the segment w1-w2 to the origin, by the weights
// (a1, a2) with a1 + a2 = 1; an end region reduces the simplex to that vertex.
void Simplex::Solve2()
{
    phVec2 w1 = m_v1.w;
    phVec2 w2 = m_v2.w;
    phVec2 e12 = w2 - w1;

    // w1 region
    float d12_2 = -phDot(w1, e12);
    // This is the origin's projection falling at or before w1. For example, w1 = (1, 0) and w2 =
    // (3, 0) give e12 = (2, 0) and d12_2 = -2, so only w1 remains with weight 1.
    if (d12_2 <= 0.0f) {
        m_v1.a = 1.0f;
        m_count = 1;
        return;
    }

    // w2 region
    float d12_1 = phDot(w2, e12);
    if (d12_1 <= 0.0f) {
        m_v2.a = 1.0f;
        m_count = 1;
        // The survivor is moved into slot 1 so that live vertices always occupy m_v1 onward.
        m_v1 = m_v2;
        return;
    }

    // The segment.
    float inv_d12 = 1.0f / (d12_1 + d12_2);
    m_v1.a = d12_1 * inv_d12;
    // For example, w1 = (-1, 1) and w2 = (1, 1) give d12_1 = d12_2 = 2, so both weights are 0.5
    // and the closest point is (0, 1).
    m_v2.a = d12_2 * inv_d12;
    m_count = 2;
}

// The feature of the triangle w1 w2 w3 closest to the origin: a vertex
// region, an edge region, or the interior (weights from sub-triangle areas).
void Simplex::Solve3()
{
    phVec2 w1 = m_v1.w;
    phVec2 w2 = m_v2.w;
    phVec2 w3 = m_v3.w;

    // Edge 12
    phVec2 e12 = w2 - w1;
    float d12_1 = phDot(w2, e12);
    float d12_2 = -phDot(w1, e12);

    // Edge 13
    phVec2 e13 = w3 - w1;
    float d13_1 = phDot(w3, e13);
    float d13_2 = -phDot(w1, e13);

    // Edge 23
    phVec2 e23 = w3 - w2;
    float d23_1 = phDot(w3, e23);
    float d23_2 = -phDot(w2, e23);

    // Triangle 123
    float n123 = phCross(e12, e13);
    // Multiplying by n123 makes each sub-triangle area positive when the origin is on the inner
    // side of its opposite edge, whatever the triangle's winding.
    float d123_1 = n123 * phCross(w2, w3);
    float d123_2 = n123 * phCross(w3, w1);
    float d123_3 = n123 * phCross(w1, w2);

    // w1 region
    if (d12_2 <= 0.0f && d13_2 <= 0.0f) {
        m_v1.a = 1.0f;
        m_count = 1;
        return;
    }

    // e12
    if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f) {
        float inv_d12 = 1.0f / (d12_1 + d12_2);
        m_v1.a = d12_1 * inv_d12;
        m_v2.a = d12_2 * inv_d12;
        m_count = 2;
        return;
    }

    // e13
    if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f) {
        float inv_d13 = 1.0f / (d13_1 + d13_2);
        m_v1.a = d13_1 * inv_d13;
        m_v3.a = d13_2 * inv_d13;
        m_count = 2;
        // Slot 3 is copied down so the kept pair sits in m_v1 and m_v2.
        m_v2 = m_v3;
        return;
    }

    // w2 region
    if (d12_1 <= 0.0f && d23_2 <= 0.0f) {
        m_v2.a = 1.0f;
        m_count = 1;
        m_v1 = m_v2;
        return;
    }

    // w3 region
    if (d13_1 <= 0.0f && d23_1 <= 0.0f) {
        m_v3.a = 1.0f;
        m_count = 1;
        m_v1 = m_v3;
        return;
    }

    // e23
    if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f) {
        float inv_d23 = 1.0f / (d23_1 + d23_2);
        m_v2.a = d23_1 * inv_d23;
        m_v3.a = d23_2 * inv_d23;
        m_count = 2;
        m_v1 = m_v3;
        return;
    }

    // Must be in triangle 123
    float inv_d123 = 1.0f / (d123_1 + d123_2 + d123_3);
    m_v1.a = d123_1 * inv_d123;
    m_v2.a = d123_2 * inv_d123;
    m_v3.a = d123_3 * inv_d123;
    m_count = 3;
}

} // namespace

void phDistance(phDistanceOutput* output, phSimplexCache* cache, const phDistanceInput* input)
{
    const phDistanceProxy* proxyA = &input->proxyA;
    const phDistanceProxy* proxyB = &input->proxyB;
    phTransform transformA = input->transformA;
    phTransform transformB = input->transformB;

    output->pointA.SetZero();
    output->pointB.SetZero();
    output->distance = 0.0f;
    output->iterations = 0;
    // A count above 3 could not fit the three-slot simplex.
    if (!phCheck(cache->count <= 3)) {
        return;
    }
    if (proxyA->m_count < 1 || proxyB->m_count < 1) {
        return;
    }

    Simplex simplex;
    simplex.ReadCache(cache, proxyA, transformA, proxyB, transformB);

    SimplexVertex* vertices = &simplex.m_v1;
    const int32_t k_maxIters = 20;

    // The vertices of the last simplex, to stop when a support point repeats.
    int32_t saveA[3], saveB[3];
    int32_t saveCount = 0;

    int32_t iter = 0;
    while (iter < k_maxIters) {
        // The indices are saved before solving, because Solve2 and Solve3 drop and reorder
        // vertices.
        saveCount = simplex.m_count;
        for (int32_t i = 0; i < saveCount; ++i) {
            saveA[i] = vertices[i].indexA;
            saveB[i] = vertices[i].indexB;
        }

        switch (simplex.m_count) {
        case 1:
            break;
        case 2:
            simplex.Solve2();
            break;
        case 3:
            simplex.Solve3();
            break;
        default:
            break;
        }

        // The origin is inside the triangle: the shapes overlap.
        if (simplex.m_count == 3) {
            break;
        }

        phVec2 d = simplex.GetSearchDirection();
        // The origin is (nearly) on the simplex: no better direction.
        if (d.LengthSquared() < ph_epsilonSquared) {
            break;
        }

        // The support point of the Minkowski difference along d.
        SimplexVertex* vertex = vertices + simplex.m_count;
        // Support of A along -d and of B along d, with d rotated into each proxy's frame, gives
        // the support of B minus A along d.
        vertex->indexA = proxyA->GetSupport(phMulT(transformA.q, -d));
        vertex->wA = phMul(transformA, proxyA->GetVertex(vertex->indexA));
        vertex->indexB = proxyB->GetSupport(phMulT(transformB.q, d));
        vertex->wB = phMul(transformB, proxyB->GetVertex(vertex->indexB));
        vertex->w = vertex->wB - vertex->wA;

        ++iter;

        // A repeated support point means no further progress.
        bool duplicate = false;
        // Comparing with the pre-solve vertices, including those just dropped, stops the loop from
        // cycling between the same support points.
        for (int32_t i = 0; i < saveCount; ++i) {
            if (vertex->indexA == saveA[i] && vertex->indexB == saveB[i]) {
                duplicate = true;
                break;
            }
        }
        if (duplicate) {
            break;
        }
        // The new vertex counts only after passing the duplicate test. Otherwise it stays as
        // scratch in the unused slot.
        ++simplex.m_count;
    }

    simplex.GetWitnessPoints(&output->pointA, &output->pointB);
    output->distance = phDistanceBetween(output->pointA, output->pointB);
    output->iterations = iter;
    // The cache is written even when the iteration cap ended the loop.
    simplex.WriteCache(cache);

    if (input->useRadii) {
        float rA = proxyA->m_radius;
        float rB = proxyB->m_radius;
        // For example, distance 5 with rA = 1 and rB = 0.5 gives 3.5, and each point moves inward
        // by its radius. A distance at or below ph_epsilon takes the overlap branch even when both
        // radii are zero.
        if (output->distance > rA + rB && output->distance > ph_epsilon) {
            // The shapes are apart: move the points onto the surfaces.
            output->distance -= rA + rB;
            phVec2 normal = output->pointB - output->pointA;
            normal.Normalize();
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        } else {
            // The shapes overlap: both points at the middle, distance 0.
            phVec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}
