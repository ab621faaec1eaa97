// Polygon against polygon: separating axis search, then clipping of the
// incident edge against the reference face.

#include "physics/collision/phCollision.h"
#include "physics/collision/shapes/phPolygonShape.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// Four consecutive points as a row of x and a row of y.
inline void LoadFour(const phVec2* points, __m128* x, __m128* y)
{
    __m128 low = _mm_loadu_ps(&points[0].x);  // x0 y0 x1 y1
    __m128 high = _mm_loadu_ps(&points[2].x); // x2 y2 x3 y3
    *x = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    *y = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}
#endif

// The largest, over poly1's faces, of the smallest distance of poly2's vertices
// from that face; the face goes to edgeIndex (the first wins ties). A face that
// separates the polygons by more than stopAbove ends the search early: the
// answer then only needs to exceed stopAbove. The distances are computed in
// poly2's frame, four faces at a time where SSE is available (the same
// operations in the same order per face and vertex, so the same numbers).
float findMaxSeparation(int32_t* edgeIndex, const phPolygonShape* poly1, const phTransform& xf1,
                        const phPolygonShape* poly2, const phTransform& xf2, float stopAbove)
{
    int32_t count1 = poly1->m_count;
    int32_t count2 = poly2->m_count;
    const phVec2* n1s = poly1->m_normals;
    const phVec2* v1s = poly1->m_vertices;
    const phVec2* v2s = poly2->m_vertices;
    phTransform xf = phMulT(xf2, xf1);

    int32_t bestIndex = 0;
    float maxSeparation = -ph_maxFloat;
#if defined(__SSE2__)
    const __m128 qc = _mm_set1_ps(xf.q.c);
    const __m128 qs = _mm_set1_ps(xf.q.s);
    const __m128 px = _mm_set1_ps(xf.p.x);
    const __m128 py = _mm_set1_ps(xf.p.y);
    for (int32_t first = 0; first < count1; first += 4) {
        // Faces first .. first + 3 as lanes (the last face repeated past the end).
        __m128 n1x, n1y, f1x, f1y;
        if (first + 4 <= count1) {
            LoadFour(n1s + first, &n1x, &n1y);
            LoadFour(v1s + first, &f1x, &f1y);
        } else {
            int32_t i1 = first + 1 < count1 ? first + 1 : count1 - 1;
            int32_t i2 = first + 2 < count1 ? first + 2 : count1 - 1;
            n1x = _mm_setr_ps(n1s[first].x, n1s[i1].x, n1s[i2].x, n1s[count1 - 1].x);
            n1y = _mm_setr_ps(n1s[first].y, n1s[i1].y, n1s[i2].y, n1s[count1 - 1].y);
            f1x = _mm_setr_ps(v1s[first].x, v1s[i1].x, v1s[i2].x, v1s[count1 - 1].x);
            f1y = _mm_setr_ps(v1s[first].y, v1s[i1].y, v1s[i2].y, v1s[count1 - 1].y);
        }
        // The faces in poly2's frame, as phMul(xf.q, normal) and phMul(xf, vertex).
        const __m128 nx = _mm_sub_ps(_mm_mul_ps(qc, n1x), _mm_mul_ps(qs, n1y));
        const __m128 ny = _mm_add_ps(_mm_mul_ps(qs, n1x), _mm_mul_ps(qc, n1y));
        const __m128 v1x = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(qc, f1x), _mm_mul_ps(qs, f1y)), px);
        const __m128 v1y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(qs, f1x), _mm_mul_ps(qc, f1y)), py);

        __m128 smallest = _mm_set1_ps(ph_maxFloat);
        for (int32_t j = 0; j < count2; ++j) {
            __m128 dx = _mm_sub_ps(_mm_set1_ps(v2s[j].x), v1x);
            __m128 dy = _mm_sub_ps(_mm_set1_ps(v2s[j].y), v1y);
            smallest = _mm_min_ps(smallest, _mm_add_ps(_mm_mul_ps(nx, dx), _mm_mul_ps(ny, dy)));
        }
        alignas(16) float separations[4];
        _mm_store_ps(separations, smallest);

        int32_t faces = count1 - first < 4 ? count1 - first : 4;
        for (int32_t k = 0; k < faces; ++k) {
            float si = separations[k];
            if (si > maxSeparation) {
                maxSeparation = si;
                bestIndex = first + k;
                if (si > stopAbove) {
                    *edgeIndex = bestIndex;
                    return maxSeparation;
                }
            }
        }
    }
#else
    for (int32_t i = 0; i < count1; ++i) {
        // Face i of poly1 in poly2's frame.
        phVec2 n = phMul(xf.q, n1s[i]);
        phVec2 v1 = phMul(xf, v1s[i]);
        float si = ph_maxFloat;
        for (int32_t j = 0; j < count2; ++j) {
            float sij = phDot(n, v2s[j] - v1);
            if (sij < si) {
                si = sij;
            }
        }
        if (si > maxSeparation) {
            maxSeparation = si;
            bestIndex = i;
            if (si > stopAbove) {
                break;
            }
        }
    }
#endif
    *edgeIndex = bestIndex;
    return maxSeparation;
}

// The edge of poly2 most anti-parallel to face edge1 of poly1, in world coordinates.
void findIncidentEdge(phClipVertex c[2], const phPolygonShape* poly1, const phTransform& xf1, int32_t edge1,
                      const phPolygonShape* poly2, const phTransform& xf2)
{
    const phVec2* normals1 = poly1->m_normals;
    int32_t count2 = poly2->m_count;
    const phVec2* vertices2 = poly2->m_vertices;
    const phVec2* normals2 = poly2->m_normals;

    phVec2 normal1 = phMulT(xf2.q, phMul(xf1.q, normals1[edge1]));

    int32_t index = 0;
    float minDot = ph_maxFloat;
    for (int32_t i = 0; i < count2; ++i) {
        float dot = phDot(normal1, normals2[i]);
        if (dot < minDot) {
            minDot = dot;
            index = i;
        }
    }

    int32_t i1 = index;
    int32_t i2 = i1 + 1 < count2 ? i1 + 1 : 0;

    c[0].v = phMul(xf2, vertices2[i1]);
    c[0].id.cf.indexA = static_cast<uint8_t>(edge1);
    c[0].id.cf.indexB = static_cast<uint8_t>(i1);
    c[0].id.cf.typeA = phContactFeature::e_face;
    c[0].id.cf.typeB = phContactFeature::e_vertex;

    c[1].v = phMul(xf2, vertices2[i2]);
    c[1].id.cf.indexA = static_cast<uint8_t>(edge1);
    c[1].id.cf.indexB = static_cast<uint8_t>(i2);
    c[1].id.cf.typeA = phContactFeature::e_face;
    c[1].id.cf.typeB = phContactFeature::e_vertex;
}

} // namespace

void phCollidePolygons(phManifold* manifold, const phPolygonShape* polyA, const phTransform& xfA,
                       const phPolygonShape* polyB, const phTransform& xfB)
{
    manifold->pointCount = 0;
    if (polyA->m_count < 1 || polyB->m_count < 1) {
        return;
    }
    float totalRadius = polyA->m_radius + polyB->m_radius;

    int32_t edgeA = 0;
    float separationA = findMaxSeparation(&edgeA, polyA, xfA, polyB, xfB, totalRadius);
    if (separationA > totalRadius) {
        return;
    }

    int32_t edgeB = 0;
    float separationB = findMaxSeparation(&edgeB, polyB, xfB, polyA, xfA, totalRadius);
    if (separationB > totalRadius) {
        return;
    }

    // Prefer A's face unless B's is clearly better, so the choice does not flicker.
    const phPolygonShape* poly1;
    const phPolygonShape* poly2;
    phTransform xf1, xf2;
    int32_t edge1;
    bool flip;
    const float k_tol = 0.1f * ph_linearSlop;
    if (separationB > separationA + k_tol) {
        poly1 = polyB;
        poly2 = polyA;
        xf1 = xfB;
        xf2 = xfA;
        edge1 = edgeB;
        manifold->type = phManifold::e_faceB;
        flip = true;
    } else {
        poly1 = polyA;
        poly2 = polyB;
        xf1 = xfA;
        xf2 = xfB;
        edge1 = edgeA;
        manifold->type = phManifold::e_faceA;
        flip = false;
    }

    phClipVertex incidentEdge[2];
    findIncidentEdge(incidentEdge, poly1, xf1, edge1, poly2, xf2);

    int32_t count1 = poly1->m_count;
    const phVec2* vertices1 = poly1->m_vertices;
    int32_t iv1 = edge1;
    int32_t iv2 = edge1 + 1 < count1 ? edge1 + 1 : 0;
    phVec2 v11 = vertices1[iv1];
    phVec2 v12 = vertices1[iv2];

    phVec2 localTangent = v12 - v11;
    localTangent.Normalize();
    phVec2 localNormal = phCross(localTangent, 1.0f);
    phVec2 planePoint = 0.5f * (v11 + v12);

    phVec2 tangent = phMul(xf1.q, localTangent);
    phVec2 normal = phCross(tangent, 1.0f);
    v11 = phMul(xf1, v11);
    v12 = phMul(xf1, v12);

    float frontOffset = phDot(normal, v11);
    float sideOffset1 = -phDot(tangent, v11) + totalRadius;
    float sideOffset2 = phDot(tangent, v12) + totalRadius;

    // Clip the incident edge against the reference face's side planes.
    phClipVertex clipPoints1[2];
    if (phClipSegmentToLine(clipPoints1, incidentEdge, -tangent, sideOffset1, iv1) < 2) {
        return;
    }
    phClipVertex clipPoints2[2];
    if (phClipSegmentToLine(clipPoints2, clipPoints1, tangent, sideOffset2, iv2) < 2) {
        return;
    }

    manifold->localNormal = localNormal;
    manifold->localPoint = planePoint;

    int32_t pointCount = 0;
    for (int32_t i = 0; i < ph_maxManifoldPoints; ++i) {
        float separation = phDot(normal, clipPoints2[i].v) - frontOffset;
        if (separation <= totalRadius) {
            phManifoldPoint* cp = manifold->points + pointCount;
            cp->localPoint = phMulT(xf2, clipPoints2[i].v);
            cp->id = clipPoints2[i].id;
            if (flip) {
                phContactFeature cf = cp->id.cf;
                cp->id.cf.indexA = cf.indexB;
                cp->id.cf.indexB = cf.indexA;
                cp->id.cf.typeA = cf.typeB;
                cp->id.cf.typeB = cf.typeA;
            }
            ++pointCount;
        }
    }
    manifold->pointCount = pointCount;
}
