// Edge against circle, and edge against polygon. The edge's neighbour
// vertices decide which side is the front and which collision normals are
// allowed, so that bodies slide across the joints of connected edges.

#include "physics/collision/phCollision.h"
#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"

namespace {

// One contact point at the circle's centre, with the given frame data and id.
void setCirclePoint(phManifold* manifold, phManifold::Type type, const phVec2& localNormal, const phVec2& localPoint,
                    uint8_t indexA, uint8_t typeA, const phVec2& circleCenter)
{
    // The whole id key is cleared first, so the B-side index and type stay zero.
    manifold->pointCount = 1;
    manifold->type = type;
    manifold->localNormal = localNormal;
    manifold->localPoint = localPoint;
    manifold->points[0].id.key = 0;
    manifold->points[0].id.cf.indexA = indexA;
    manifold->points[0].id.cf.typeA = typeA;
    manifold->points[0].localPoint = circleCenter;
}

} // namespace

void phCollideEdgeAndCircle(phManifold* manifold, const phEdgeShape* edgeA, const phTransform& xfA,
                            const phCircleShape* circleB, const phTransform& xfB)
{
    manifold->pointCount = 0;

    // The circle's centre in the edge's frame.
    phVec2 Q = phMulT(xfA, phMul(xfB, circleB->m_p));

    phVec2 A = edgeA->m_vertex1;
    phVec2 B = edgeA->m_vertex2;
    phVec2 e = B - A;

    // Barycentric coordinates of Q along the segment.
    float u = phDot(e, B - Q);
    // u and v are Q's projections from B and from A, both scaled by |e|²; v <= 0 puts Q behind A
    // and u <= 0 puts it past B. For A=(0,0), B=(4,0) and Q=(1,2): u = 12 and v = 4, so Q is in
    // region AB.
    float v = phDot(e, Q - A);

    float radius = edgeA->m_radius + circleB->m_radius;
    const phVec2 zero(0.0f, 0.0f);

    if (v <= 0.0f) {
        // Region A; the previous edge owns it when Q lies in front of that edge.
        if (phDistanceSquared(Q, A) > radius * radius) {
            return;
        }
        if (edgeA->m_hasVertex0 && phDot(A - edgeA->m_vertex0, A - Q) > 0.0f) {
            return;
        }
        // A vertex contact is stored like a circle-circle contact, with a zero normal and the
        // vertex as the edge-side centre.
        setCirclePoint(manifold, phManifold::e_circles, zero, A, 0, phContactFeature::e_vertex, circleB->m_p);
        return;
    }

    if (u <= 0.0f) {
        // Region B; the next edge owns it when Q lies in front of that edge.
        if (phDistanceSquared(Q, B) > radius * radius) {
            return;
        }
        if (edgeA->m_hasVertex3 && phDot(edgeA->m_vertex3 - B, Q - B) > 0.0f) {
            return;
        }
        setCirclePoint(manifold, phManifold::e_circles, zero, B, 1, phContactFeature::e_vertex, circleB->m_p);
        return;
    }

    // Region AB.
    float den = phDot(e, e);
    // A zero-length edge gives den = 0; the check stops the division below and no contact is
    // reported.
    if (!phCheck(den > 0.0f)) {
        return;
    }
    // P is the closest point on the segment, (u·A + v·B)/den; in the example above P =
    // (4·(4,0))/16 = (1,0).
    phVec2 P = (1.0f / den) * (u * A + v * B);
    if (phDistanceSquared(Q, P) > radius * radius) {
        return;
    }

    // The perpendicular is flipped when needed so that it points from the edge toward Q; in the
    // example n = (0,4), and its dot with Q - A is 8 > 0, so it is kept.
    phVec2 n(-e.y, e.x);
    if (phDot(n, Q - A) < 0.0f) {
        n.Set(-n.x, -n.y);
    }
    n.Normalize();
    setCirclePoint(manifold, phManifold::e_faceA, n, A, 0, phContactFeature::e_face, circleB->m_p);
}

namespace {

// An axis that may separate the edge and the polygon.
struct EPAxis {
    // e_unknown means no polygon axis passed the cone test; e_edgeA is the edge's own normal, and
    // e_edgeB is one of the polygon's face normals.
    enum Type { e_unknown = 0, e_edgeA = 1, e_edgeB = 2 };
    Type type;
    int32_t index;
    float separation;
};

// The polygon in the edge's frame.
struct TempPolygon {
    phVec2 vertices[ph_maxPolygonVertices];
    phVec2 normals[ph_maxPolygonVertices];
    int32_t count;
};

// The face that the other shape's incident edge is clipped against.
struct ReferenceFace {
    int32_t i1, i2;
    phVec2 v1, v2;
    phVec2 normal;
    phVec2 sideNormal1;
    float sideOffset1;
    phVec2 sideNormal2;
    float sideOffset2;
};

// Works on the edge and the polygon in the edge's frame for one call. Collide sets the transform,
// normals, limits and front flag before the two separation methods read them.
class EPCollider {
public:
    void Collide(phManifold* manifold, const phEdgeShape* edgeA, const phTransform& xfA,
                 const phPolygonShape* polygonB, const phTransform& xfB);

private:
    EPAxis ComputeEdgeSeparation() const;
    EPAxis ComputePolygonSeparation() const;

    TempPolygon m_polygonB;
    phTransform m_xf;
    phVec2 m_centroidB;
    phVec2 m_v0, m_v1, m_v2, m_v3;
    phVec2 m_normal0, m_normal1, m_normal2;
    phVec2 m_normal;
    phVec2 m_lowerLimit, m_upperLimit;
    float m_radius;
    bool m_front;
};

void EPCollider::Collide(phManifold* manifold, const phEdgeShape* edgeA, const phTransform& xfA,
                         const phPolygonShape* polygonB, const phTransform& xfB)
{
    // m_xf maps the polygon's local frame into the edge's frame, so all later work uses edge
    // coordinates.
    m_xf = phMulT(xfA, xfB);
    m_centroidB = phMul(m_xf, polygonB->m_centroid);

    m_v0 = edgeA->m_vertex0;
    m_v1 = edgeA->m_vertex1;
    m_v2 = edgeA->m_vertex2;
    m_v3 = edgeA->m_vertex3;
    bool hasVertex0 = edgeA->m_hasVertex0;
    bool hasVertex3 = edgeA->m_hasVertex3;

    phVec2 edge1 = m_v2 - m_v1;
    edge1.Normalize();
    // This is edge1 turned clockwise: an edge from (0,0) to (1,0) gets the normal (0,-1).
    m_normal1.Set(edge1.y, -edge1.x);
    // The offsets are the signed distances of the polygon's centroid in front of each edge.
    float offset1 = phDot(m_normal1, m_centroidB - m_v1);
    float offset0 = 0.0f, offset2 = 0.0f;
    bool convex1 = false, convex2 = false;

    if (hasVertex0) {
        phVec2 edge0 = m_v1 - m_v0;
        edge0.Normalize();
        m_normal0.Set(edge0.y, -edge0.x);
        // The v1 joint counts as convex when the turn is counter-clockwise or straight (>= 0); the
        // v2 joint uses > 0, so a straight joint there counts as not convex.
        convex1 = phCross(edge0, edge1) >= 0.0f;
        offset0 = phDot(m_normal0, m_centroidB - m_v0);
    }
    if (hasVertex3) {
        phVec2 edge2 = m_v3 - m_v2;
        edge2.Normalize();
        m_normal2.Set(edge2.y, -edge2.x);
        convex2 = phCross(edge1, edge2) > 0.0f;
        offset2 = phDot(m_normal2, m_centroidB - m_v2);
    }

    // Which side of the edge the polygon is on, and the cone of normals the
    // neighbours allow on that side.
    if (hasVertex0 && hasVertex3) {
        // With both joints convex, the centroid in front of any of the three edges puts the
        // polygon in front, and the allowed normals span from m_normal0 to m_normal2; behind the
        // edge only -m_normal1 is allowed.
        if (convex1 && convex2) {
            m_front = offset0 >= 0.0f || offset1 >= 0.0f || offset2 >= 0.0f;
            if (m_front) {
                m_normal = m_normal1;
                m_lowerLimit = m_normal0;
                m_upperLimit = m_normal2;
            } else {
                m_normal = -m_normal1;
                m_lowerLimit = -m_normal1;
                m_upperLimit = -m_normal1;
            }
        } else if (convex1) {
            // With only the v1 joint convex, being in front of the previous edge is enough;
            // otherwise both the main edge and the next edge must have the centroid in front.
            m_front = offset0 >= 0.0f || (offset1 >= 0.0f && offset2 >= 0.0f);
            if (m_front) {
                m_normal = m_normal1;
                m_lowerLimit = m_normal0;
                m_upperLimit = m_normal1;
            } else {
                m_normal = -m_normal1;
                m_lowerLimit = -m_normal2;
                m_upperLimit = -m_normal1;
            }
        } else if (convex2) {
            m_front = offset2 >= 0.0f || (offset0 >= 0.0f && offset1 >= 0.0f);
            if (m_front) {
                m_normal = m_normal1;
                m_lowerLimit = m_normal1;
                m_upperLimit = m_normal2;
            } else {
                m_normal = -m_normal1;
                m_lowerLimit = -m_normal1;
                m_upperLimit = -m_normal0;
            }
        } else {
            // With neither joint convex, the polygon is in front only when it is in front of all
            // three edges, and the front cone narrows to m_normal1 alone.
            m_front = offset0 >= 0.0f && offset1 >= 0.0f && offset2 >= 0.0f;
            if (m_front) {
                m_normal = m_normal1;
                m_lowerLimit = m_normal1;
                m_upperLimit = m_normal1;
            } else {
                m_normal = -m_normal1;
                m_lowerLimit = -m_normal2;
                m_upperLimit = -m_normal0;
            }
        }
    } else if (hasVertex0) {
        // The end at v2 has no neighbour, so its limit opens to the edge's other face: -m_normal1
        // as the upper limit in front, and m_normal1 as the lower limit behind.
        if (convex1) {
            m_front = offset0 >= 0.0f || offset1 >= 0.0f;
            if (m_front) {
                m_normal = m_normal1;
                m_lowerLimit = m_normal0;
                m_upperLimit = -m_normal1;
            } else {
                m_normal = -m_normal1;
                m_lowerLimit = m_normal1;
                m_upperLimit = -m_normal1;
            }
        } else {
            m_front = offset0 >= 0.0f && offset1 >= 0.0f;
            if (m_front) {
                m_normal = m_normal1;
                m_lowerLimit = m_normal1;
                m_upperLimit = -m_normal1;
            } else {
                m_normal = -m_normal1;
                m_lowerLimit = m_normal1;
                m_upperLimit = -m_normal0;
            }
        }
    } else if (hasVertex3) {
        if (convex2) {
            m_front = offset1 >= 0.0f || offset2 >= 0.0f;
            if (m_front) {
                m_normal = m_normal1;
                m_lowerLimit = -m_normal1;
                m_upperLimit = m_normal2;
            } else {
                m_normal = -m_normal1;
                m_lowerLimit = -m_normal1;
                m_upperLimit = m_normal1;
            }
        } else {
            m_front = offset1 >= 0.0f && offset2 >= 0.0f;
            if (m_front) {
                m_normal = m_normal1;
                m_lowerLimit = -m_normal1;
                m_upperLimit = m_normal1;
            } else {
                m_normal = -m_normal1;
                m_lowerLimit = -m_normal2;
                m_upperLimit = m_normal1;
            }
        }
    } else {
        // A lone edge is two-sided: the centroid's side picks the normal, and both limits are set
        // opposite to it. For unit normals, dot(n - limit, m_normal) is then at least 0, so the
        // cone test never skips an axis.
        m_front = offset1 >= 0.0f;
        if (m_front) {
            m_normal = m_normal1;
            m_lowerLimit = -m_normal1;
            m_upperLimit = -m_normal1;
        } else {
            m_normal = -m_normal1;
            m_lowerLimit = m_normal1;
            m_upperLimit = m_normal1;
        }
    }

    // The polygon in the edge's frame.
    m_polygonB.count = polygonB->m_count;
    // Vertices take the full transform, while normals take only the rotation m_xf.q because they
    // are directions.
    for (int32_t i = 0; i < polygonB->m_count; ++i) {
        m_polygonB.vertices[i] = phMul(m_xf, polygonB->m_vertices[i]);
        m_polygonB.normals[i] = phMul(m_xf.q, polygonB->m_normals[i]);
    }
    // With no vertices, nothing is clipped and no contact is reported.
    if (m_polygonB.count < 1) {
        return;
    }

    // The tolerance is two polygon radii taken from the constant, not from the shapes' m_radius.
    m_radius = 2.0f * ph_polygonRadius;
    manifold->pointCount = 0;

    EPAxis edgeAxis = ComputeEdgeSeparation();
    if (edgeAxis.separation > m_radius) {
        return;
    }
    EPAxis polygonAxis = ComputePolygonSeparation();
    // An e_unknown polygon axis carries -ph_maxFloat, so only an axis that was actually found can
    // rule out contact.
    if (polygonAxis.type != EPAxis::e_unknown && polygonAxis.separation > m_radius) {
        return;
    }

    // Prefer the edge's axis unless the polygon's is clearly better.
    const float k_relativeTol = 0.98f;
    const float k_absoluteTol = 0.001f;
    EPAxis primaryAxis;
    if (polygonAxis.type == EPAxis::e_unknown) {
        primaryAxis = edgeAxis;
    } else if (polygonAxis.separation > k_relativeTol * edgeAxis.separation + k_absoluteTol) {
        primaryAxis = polygonAxis;
    } else {
        primaryAxis = edgeAxis;
    }

    phClipVertex ie[2];
    ReferenceFace rf;
    if (primaryAxis.type == EPAxis::e_edgeA) {
        manifold->type = phManifold::e_faceA;

        // The polygon's face most anti-parallel to the edge normal is incident.
        int32_t bestIndex = 0;
        // The incident face is the polygon face whose normal has the smallest dot with m_normal,
        // meaning the face that faces the edge most directly.
        float bestValue = phDot(m_normal, m_polygonB.normals[0]);
        for (int32_t i = 1; i < m_polygonB.count; ++i) {
            float value = phDot(m_normal, m_polygonB.normals[i]);
            if (value < bestValue) {
                bestValue = value;
                bestIndex = i;
            }
        }
        int32_t i1 = bestIndex;
        int32_t i2 = i1 + 1 < m_polygonB.count ? i1 + 1 : 0;

        ie[0].v = m_polygonB.vertices[i1];
        // Each id names the features that made the point: the edge's face on side A and a polygon
        // vertex on side B.
        ie[0].id.cf.indexA = 0;
        ie[0].id.cf.indexB = static_cast<uint8_t>(i1);
        ie[0].id.cf.typeA = phContactFeature::e_face;
        ie[0].id.cf.typeB = phContactFeature::e_vertex;

        ie[1].v = m_polygonB.vertices[i2];
        ie[1].id.cf.indexA = 0;
        ie[1].id.cf.indexB = static_cast<uint8_t>(i2);
        ie[1].id.cf.typeA = phContactFeature::e_face;
        ie[1].id.cf.typeB = phContactFeature::e_vertex;

        // Behind the edge, the reference face runs from v2 to v1 with the flipped normal, so its
        // order stays consistent with its normal.
        if (m_front) {
            rf.i1 = 0;
            rf.i2 = 1;
            rf.v1 = m_v1;
            rf.v2 = m_v2;
            rf.normal = m_normal1;
        } else {
            rf.i1 = 1;
            rf.i2 = 0;
            rf.v1 = m_v2;
            rf.v2 = m_v1;
            rf.normal = -m_normal1;
        }
    } else {
        manifold->type = phManifold::e_faceB;

        // When a polygon face is the reference, the edge itself is the incident segment, and both
        // of its ends carry that face's index in indexB.
        ie[0].v = m_v1;
        ie[0].id.cf.indexA = 0;
        ie[0].id.cf.indexB = static_cast<uint8_t>(primaryAxis.index);
        ie[0].id.cf.typeA = phContactFeature::e_vertex;
        ie[0].id.cf.typeB = phContactFeature::e_face;

        ie[1].v = m_v2;
        ie[1].id.cf.indexA = 0;
        ie[1].id.cf.indexB = static_cast<uint8_t>(primaryAxis.index);
        ie[1].id.cf.typeA = phContactFeature::e_vertex;
        ie[1].id.cf.typeB = phContactFeature::e_face;

        rf.i1 = primaryAxis.index;
        rf.i2 = rf.i1 + 1 < m_polygonB.count ? rf.i1 + 1 : 0;
        rf.v1 = m_polygonB.vertices[rf.i1];
        rf.v2 = m_polygonB.vertices[rf.i2];
        rf.normal = m_polygonB.normals[rf.i1];
    }

    // The side planes are perpendicular to the reference face, pass through v1 and v2, and face
    // opposite ways, so the two clips trim the incident segment to the face's span.
    rf.sideNormal1.Set(rf.normal.y, -rf.normal.x);
    rf.sideNormal2 = -rf.sideNormal1;
    rf.sideOffset1 = phDot(rf.sideNormal1, rf.v1);
    rf.sideOffset2 = phDot(rf.sideNormal2, rf.v2);

    phClipVertex clipPoints1[2];
    // If either clip leaves fewer than ph_maxManifoldPoints points, the function returns with no
    // contact.
    if (phClipSegmentToLine(clipPoints1, ie, rf.sideNormal1, rf.sideOffset1, rf.i1) < ph_maxManifoldPoints) {
        return;
    }
    phClipVertex clipPoints2[2];
    if (phClipSegmentToLine(clipPoints2, clipPoints1, rf.sideNormal2, rf.sideOffset2, rf.i2) <
        ph_maxManifoldPoints) {
        return;
    }

    // An edge reference already lies in A's local frame; a polygon reference is read from the
    // untransformed polygon, which is B's local frame, as e_faceB needs.
    if (primaryAxis.type == EPAxis::e_edgeA) {
        manifold->localNormal = rf.normal;
        manifold->localPoint = rf.v1;
    } else {
        manifold->localNormal = polygonB->m_normals[rf.i1];
        manifold->localPoint = polygonB->m_vertices[rf.i1];
    }

    int32_t pointCount = 0;
    for (int32_t i = 0; i < ph_maxManifoldPoints; ++i) {
        // A clipped point is kept when it lies no more than m_radius in front of the reference
        // face; negative values mean penetration.
        float separation = phDot(rf.normal, clipPoints2[i].v - rf.v1);
        if (separation <= m_radius) {
            phManifoldPoint* cp = manifold->points + pointCount;
            if (primaryAxis.type == EPAxis::e_edgeA) {
                // Edge-referenced points are taken back into the polygon's frame.
                // Polygon-referenced points stay in the edge's frame, and their id's A and B
                // fields are exchanged.
                cp->localPoint = phMulT(m_xf, clipPoints2[i].v);
                cp->id = clipPoints2[i].id;
            } else {
                cp->localPoint = clipPoints2[i].v;
                cp->id.cf.typeA = clipPoints2[i].id.cf.typeB;
                cp->id.cf.typeB = clipPoints2[i].id.cf.typeA;
                cp->id.cf.indexA = clipPoints2[i].id.cf.indexB;
                cp->id.cf.indexB = clipPoints2[i].id.cf.indexA;
            }
            ++pointCount;
        }
    }
    manifold->pointCount = pointCount;
}

EPAxis EPCollider::ComputeEdgeSeparation() const
{
    EPAxis axis;
    axis.type = EPAxis::e_edgeA;
    // The index records the edge side in use: 0 for the front, 1 for the back.
    axis.index = m_front ? 0 : 1;
    axis.separation = ph_maxFloat;
    // The separation is the deepest vertex's signed distance from v1 along m_normal; vertices at
    // 0.3 and -0.05 give -0.05, an overlap.
    for (int32_t i = 0; i < m_polygonB.count; ++i) {
        float s = phDot(m_normal, m_polygonB.vertices[i] - m_v1);
        if (s < axis.separation) {
            axis.separation = s;
        }
    }
    return axis;
}

EPAxis EPCollider::ComputePolygonSeparation() const
{
    EPAxis axis;
    axis.type = EPAxis::e_unknown;
    axis.index = -1;
    axis.separation = -ph_maxFloat;

    // perp is m_normal turned counter-clockwise; the sign of its dot with a candidate normal picks
    // which limit of the cone is tested.
    phVec2 perp(-m_normal.y, m_normal.x);
    for (int32_t i = 0; i < m_polygonB.count; ++i) {
        phVec2 n = -m_polygonB.normals[i];
        float s1 = phDot(n, m_polygonB.vertices[i] - m_v1);
        float s2 = phDot(n, m_polygonB.vertices[i] - m_v2);
        // Each reversed face normal is scored by the nearer of the edge's two ends.
        float s = phMin(s1, s2);
        // A separating axis ends the search at once, whether or not it lies inside the cone.
        if (s > m_radius) {
            // No collision on this axis.
            axis.type = EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
            return axis;
        }

        // Skip axes that point outside the cone the neighbours allow.
        if (phDot(n, perp) >= 0.0f) {
            if (phDot(n - m_upperLimit, m_normal) < -ph_angularSlop) {
                continue;
            }
        } else {
            if (phDot(n - m_lowerLimit, m_normal) < -ph_angularSlop) {
                continue;
            }
        }

        // Among the axes that pass the cone test, the largest separation wins.
        if (s > axis.separation) {
            axis.type = EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
        }
    }
    return axis;
}

} // namespace

void phCollideEdgeAndPolygon(phManifold* manifold, const phEdgeShape* edgeA, const phTransform& xfA,
                             const phPolygonShape* polygonB, const phTransform& xfB)
{
    manifold->pointCount = 0;
    EPCollider collider;
    // The collider is a new local on each call, so no state carries over between calls.
    collider.Collide(manifold, edgeA, xfA, polygonB, xfB);
}
