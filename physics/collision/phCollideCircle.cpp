// Circle against circle, and polygon against circle.

#include "physics/collision/phCollision.h"
#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phPolygonShape.h"

void phCollideCircles(phManifold* manifold, const phCircleShape* circleA, const phTransform& xfA,
                      const phCircleShape* circleB, const phTransform& xfB)
{
    manifold->pointCount = 0;

    // Both centres go to world space, and the squared distance is compared with the squared radius
    // sum, so no square root is taken; circles exactly touching still count.
    phVec2 pA = phMul(xfA, circleA->m_p);
    phVec2 pB = phMul(xfB, circleB->m_p);
    phVec2 d = pB - pA;
    float distSqr = phDot(d, d);
    float radius = circleA->m_radius + circleB->m_radius;
    if (distSqr > radius * radius) {
        return;
    }

    // Only the two local centres and a zero normal are stored; no normal or depth is computed
    // here.
    manifold->type = phManifold::e_circles;
    manifold->localPoint = circleA->m_p;
    manifold->localNormal.SetZero();
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}

void phCollidePolygonAndCircle(phManifold* manifold, const phPolygonShape* polygonA, const phTransform& xfA,
                               const phCircleShape* circleB, const phTransform& xfB)
{
    manifold->pointCount = 0;

    // The circle's centre in the polygon's frame.
    phVec2 c = phMul(xfB, circleB->m_p);
    phVec2 cLocal = phMulT(xfA, c);

    // The face of least penetration.
    int32_t normalIndex = 0;
    // This keeps the face whose plane the centre lies furthest in front of; any face whose
    // separation exceeds the radius sum proves there is no overlap and returns at once.
    float separation = -ph_maxFloat;
    float radius = polygonA->m_radius + circleB->m_radius;
    int32_t vertexCount = polygonA->m_count;
    const phVec2* vertices = polygonA->m_vertices;
    const phVec2* normals = polygonA->m_normals;
    for (int32_t i = 0; i < vertexCount; ++i) {
        float s = phDot(normals[i], cLocal - vertices[i]);
        if (s > radius) {
            return;
        }
        if (s > separation) {
            separation = s;
            normalIndex = i;
        }
    }
    // Without vertices the loop never runs and the vertex arrays cannot be indexed, so no contact
    // is reported.
    if (vertexCount <= 0) {
        return;
    }

    int32_t vertIndex1 = normalIndex;
    int32_t vertIndex2 = vertIndex1 + 1 < vertexCount ? vertIndex1 + 1 : 0;
    phVec2 v1 = vertices[vertIndex1];
    phVec2 v2 = vertices[vertIndex2];

    // A separation below ph_epsilon means the centre is inside the polygon or on its boundary; the
    // deepest face gives the normal and its midpoint the reference point.
    if (separation < ph_epsilon) {
        // The centre is inside the polygon.
        manifold->type = phManifold::e_faceA;
        manifold->localNormal = normals[normalIndex];
        manifold->localPoint = 0.5f * (v1 + v2);
    } else {
        // The centre is outside: near vertex 1, near vertex 2, or over the face.
        float u1 = phDot(cLocal - v1, v2 - v1);
        // With u1 <= 0 the centre lies before v1 along the face, and with u2 <= 0 past v2. For
        // v1=(0,0), v2=(2,0) and a centre at (-1,1), u1 = -2, so the v1 branch is taken and the
        // normal is (-1,1) normalized.
        float u2 = phDot(cLocal - v2, v1 - v2);
        if (u1 <= 0.0f) {
            if (phDistanceSquared(cLocal, v1) > radius * radius) {
                return;
            }
            manifold->type = phManifold::e_faceA;
            manifold->localNormal = cLocal - v1;
            manifold->localNormal.Normalize();
            manifold->localPoint = v1;
        } else if (u2 <= 0.0f) {
            if (phDistanceSquared(cLocal, v2) > radius * radius) {
                return;
            }
            manifold->type = phManifold::e_faceA;
            manifold->localNormal = cLocal - v2;
            manifold->localNormal.Normalize();
            manifold->localPoint = v2;
        } else {
            phVec2 faceCenter = 0.5f * (v1 + v2);
            // Between the two ends only the distance to the face's plane matters.
            if (phDot(cLocal - faceCenter, normals[vertIndex1]) > radius) {
                return;
            }
            manifold->type = phManifold::e_faceA;
            manifold->localNormal = normals[vertIndex1];
            manifold->localPoint = faceCenter;
        }
    }

    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}
