/*
 * Turns a local-frame manifold into world coordinates and clips incident segments against
 * reference side planes. Initialize picks the form by manifold type: circles use the two centres,
 * while face manifolds rebuild the reference face from localNormal and localPoint and map each
 * clip point from the incident shape's frame. For face B the reference and incident roles are
 * swapped, and the normal is negated afterwards so that it still points from A to B.
 */
#include "physics/collision/phCollision.h"

void phWorldManifold::Initialize(const phManifold* manifold, const phTransform& xfA, float radiusA,
                                 const phTransform& xfB, float radiusB)
{
    if (manifold->pointCount == 0) {
        return;
    }

    switch (manifold->type) {
    case phManifold::e_circles:
        InitializeCircles(phMul(xfA, manifold->localPoint), radiusA, phMul(xfB, manifold->points[0].localPoint),
                          radiusB);
        break;

    case phManifold::e_faceA:
        InitializeFaces(manifold, xfA, radiusA, xfB, radiusB);
        break;

    case phManifold::e_faceB:
        // The same with the roles exchanged; the normal then points from B to A.
        InitializeFaces(manifold, xfB, radiusB, xfA, radiusA);
        normal = -normal;
        break;
    }
}

void phWorldManifold::InitializeCircles(const phVec2& pointA, float radiusA, const phVec2& pointB, float radiusB)
{
    normal.Set(1.0f, 0.0f);
    // With nearly coincident centres the direction is undefined, so the normal keeps its default
    // (1, 0) rather than normalizing a near-zero vector.
    if (phDistanceSquared(pointA, pointB) > ph_epsilonSquared) {
        normal = pointB - pointA;
        normal.Normalize();
    }
    phVec2 cA = pointA + radiusA * normal;
    phVec2 cB = pointB - radiusB * normal;
    points[0] = 0.5f * (cA + cB);
    // This equals the centre distance minus both radii. For example, centres 3 apart with radii 1
    // and 1 give cA at 1, cB at 2, separation 1 and a point at 1.5.
    separations[0] = phDot(cB - cA, normal);
}

void phWorldManifold::InitializeFaces(const phManifold* manifold, const phTransform& xfRef, float radiusRef,
                                      const phTransform& xfInc, float radiusInc)
{
    // Each point lies halfway between the reference face (pushed out by its
    // radius) and the incident shape's surface.
    normal = phMul(xfRef.q, manifold->localNormal);
    phVec2 planePoint = phMul(xfRef, manifold->localPoint);
    // The second bound keeps a pointCount above the array size from indexing past points and
    // separations.
    for (int32_t i = 0; i < manifold->pointCount && i < ph_maxManifoldPoints; ++i) {
        phVec2 clipPoint = phMul(xfInc, manifold->points[i].localPoint);
        // Subtracting the clip point's signed distance from the plane projects it onto the
        // reference face, and adding radiusRef moves it out to that shape's surface.
        phVec2 cRef = clipPoint + (radiusRef - phDot(clipPoint - planePoint, normal)) * normal;
        phVec2 cInc = clipPoint - radiusInc * normal;
        points[i] = 0.5f * (cRef + cInc);
        separations[i] = phDot(cInc - cRef, normal);
    }
}

int32_t phClipSegmentToLine(phClipVertex vOut[2], const phClipVertex vIn[2], const phVec2& normal,
                            float offset, int32_t vertexIndexA)
{
    int32_t count = 0;

    // Distances of the end points from the line.
    float distance0 = phDot(normal, vIn[0].v) - offset;
    float distance1 = phDot(normal, vIn[1].v) - offset;

    // A point exactly on the line (distance 0) is kept. A crossing is added only when one distance
    // is strictly negative and the other strictly positive, so vOut never receives more than two
    // points.
    if (distance0 <= 0.0f) {
        vOut[count++] = vIn[0];
    }
    if (distance1 <= 0.0f) {
        vOut[count++] = vIn[1];
    }

    // The points lie on different sides: add the crossing.
    if (distance0 * distance1 < 0.0f) {
        // This is the fraction along the segment where the distance reaches zero. For example,
        // distances -1 and 3 give 1 / 4 = 0.25.
        float interp = distance0 / (distance0 - distance1);
        vOut[count].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        // The crossing lies on the side plane through reference vertex vertexIndexA. The incident
        // feature is taken from vIn[0], and the types become vertex on A and face on B.
        vOut[count].id.cf.indexA = static_cast<uint8_t>(vertexIndexA);
        vOut[count].id.cf.indexB = vIn[0].id.cf.indexB;
        vOut[count].id.cf.typeA = phContactFeature::e_vertex;
        vOut[count].id.cf.typeB = phContactFeature::e_face;
        ++count;
    }
    return count;
}
