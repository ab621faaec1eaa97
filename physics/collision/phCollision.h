#pragma once
// The narrow phase's shared types: bounding boxes, ray-cast records, contact
// manifolds and their world form, and the collide functions for every pair of
// shape kinds that can touch. Manifolds hold up to two points in the shapes'
// local frames, with feature ids that stay stable while two shapes rest on
// each other so that impulses carry over from step to step. None of these
// functions allocates. phManifold and phWorldManifold are read by scripts
// through their foreign-function library: their layouts are fixed.

#include "physics/common/phMath.h"

#include <cstddef>

class phShape;
class phCircleShape;
class phEdgeShape;
class phPolygonShape;

// The features of two shapes that meet at a contact point.
struct phContactFeature {
    enum Type : uint8_t { e_vertex = 0, e_face = 1 };
    uint8_t indexA; // feature index on shape A
    uint8_t indexB; // feature index on shape B
    uint8_t typeA;  // the feature type on shape A
    uint8_t typeB;  // the feature type on shape B
};

// A contact id: the four feature bytes, compared as one 32-bit key.
union phContactID {
    phContactFeature cf;
    uint32_t key;
};

// One manifold point. Its local point means, by manifold type:
// circles: the centre of circle B; face A: the clip point in B's frame;
// face B: the clip point in A's frame.
struct phManifoldPoint {
    phVec2 localPoint;
    float normalImpulse;  // filled by the solver, carried to the next step
    float tangentImpulse; // filled by the solver, carried to the next step
    phContactID id;
};

// The contact of two shapes in their local frames.
struct phManifold {
    enum Type : int32_t { e_circles = 0, e_faceA = 1, e_faceB = 2 };

    phManifoldPoint points[ph_maxManifoldPoints];
    phVec2 localNormal; // face A / face B: the reference face normal; unused for circles
    phVec2 localPoint;  // circles: the centre of circle A; faces: a point on the reference face
    Type type;
    int32_t pointCount; // 0 to 2
};

// A manifold in world coordinates.
struct phWorldManifold {
    // Fills normal, points and separations from a manifold and the two shapes'
    // transforms and radii. Nothing is written when the manifold has no points.
    void Initialize(const phManifold* manifold, const phTransform& xfA, float radiusA,
                    const phTransform& xfB, float radiusB);
    // Two circles of the given radii centred at pointA and pointB (world):
    // one point, halfway between their surfaces.
    void InitializeCircles(const phVec2& pointA, float radiusA, const phVec2& pointB, float radiusB);

    phVec2 normal;                           // world, from A to B
    phVec2 points[ph_maxManifoldPoints];     // world, halfway between the two surfaces
    float separations[ph_maxManifoldPoints]; // negative when the shapes overlap

private:
    // A face manifold with the reference shape's and the incident shape's transforms and radii.
    void InitializeFaces(const phManifold* manifold, const phTransform& xfRef, float radiusRef,
                         const phTransform& xfInc, float radiusInc);
};

static_assert(sizeof(phContactID) == 4, "contact ids are one 32-bit key");
static_assert(offsetof(phManifoldPoint, localPoint) == 0 && offsetof(phManifoldPoint, normalImpulse) == 8 &&
                  offsetof(phManifoldPoint, tangentImpulse) == 12 && offsetof(phManifoldPoint, id) == 16 &&
                  sizeof(phManifoldPoint) == 20,
              "phManifoldPoint layout is read by scripts");
static_assert(offsetof(phManifold, points) == 0 && offsetof(phManifold, localNormal) == 40 &&
                  offsetof(phManifold, localPoint) == 48 && offsetof(phManifold, type) == 56 &&
                  offsetof(phManifold, pointCount) == 60 && sizeof(phManifold) == 64,
              "phManifold layout is read by scripts");
static_assert(offsetof(phWorldManifold, normal) == 0 && offsetof(phWorldManifold, points) == 8 &&
                  offsetof(phWorldManifold, separations) == 24 && sizeof(phWorldManifold) == 32,
              "phWorldManifold layout is written for scripts");

// A segment end point with the features it came from, used while clipping.
struct phClipVertex {
    phVec2 v;
    phContactID id;
};

// A ray from p1 towards p2, cut at p1 + maxFraction * (p2 - p1).
struct phRayCastInput {
    phVec2 p1, p2;
    float maxFraction;
};

// A hit at p1 + fraction * (p2 - p1) with the surface normal there.
struct phRayCastOutput {
    phVec2 normal;
    float fraction;
};

// An axis-aligned bounding box.
struct phAABB {
    // True when the bounds are ordered and finite.
    bool IsValid() const
    {
        phVec2 d = upperBound - lowerBound;
        return d.x >= 0.0f && d.y >= 0.0f && lowerBound.IsValid() && upperBound.IsValid();
    }
    phVec2 GetCenter() const { return 0.5f * (lowerBound + upperBound); }
    phVec2 GetExtents() const { return 0.5f * (upperBound - lowerBound); }
    float GetPerimeter() const
    {
        return 2.0f * ((upperBound.x - lowerBound.x) + (upperBound.y - lowerBound.y));
    }
    void Combine(const phAABB& aabb)
    {
        lowerBound = phMin(lowerBound, aabb.lowerBound);
        upperBound = phMax(upperBound, aabb.upperBound);
    }
    void Combine(const phAABB& a, const phAABB& b)
    {
        lowerBound = phMin(a.lowerBound, b.lowerBound);
        upperBound = phMax(a.upperBound, b.upperBound);
    }
    bool Contains(const phAABB& aabb) const
    {
        return lowerBound.x <= aabb.lowerBound.x && lowerBound.y <= aabb.lowerBound.y &&
               aabb.upperBound.x <= upperBound.x && aabb.upperBound.y <= upperBound.y;
    }

    phVec2 lowerBound;
    phVec2 upperBound;
};

// True when the boxes overlap or touch (no gap on either axis).
inline bool phTestOverlap(const phAABB& a, const phAABB& b)
{
    if (b.lowerBound.x - a.upperBound.x > 0.0f || b.lowerBound.y - a.upperBound.y > 0.0f) {
        return false;
    }
    if (a.lowerBound.x - b.upperBound.x > 0.0f || a.lowerBound.y - b.upperBound.y > 0.0f) {
        return false;
    }
    return true;
}

// Clips a segment against the half-plane normal . x <= offset. Points inside are
// kept; a crossing adds the intersection, whose id names vertexIndexA of the
// reference shape. Returns the number of points written to vOut (0 to 2).
int32_t phClipSegmentToLine(phClipVertex vOut[2], const phClipVertex vIn[2], const phVec2& normal,
                            float offset, int32_t vertexIndexA);

void phCollideCircles(phManifold* manifold, const phCircleShape* circleA, const phTransform& xfA,
                      const phCircleShape* circleB, const phTransform& xfB);
void phCollidePolygonAndCircle(phManifold* manifold, const phPolygonShape* polygonA, const phTransform& xfA,
                               const phCircleShape* circleB, const phTransform& xfB);
void phCollidePolygons(phManifold* manifold, const phPolygonShape* polygonA, const phTransform& xfA,
                       const phPolygonShape* polygonB, const phTransform& xfB);
void phCollideEdgeAndCircle(phManifold* manifold, const phEdgeShape* edgeA, const phTransform& xfA,
                            const phCircleShape* circleB, const phTransform& xfB);
void phCollideEdgeAndPolygon(phManifold* manifold, const phEdgeShape* edgeA, const phTransform& xfA,
                             const phPolygonShape* polygonB, const phTransform& xfB);
