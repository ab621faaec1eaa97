/*
 * Checks the contact manifolds an edge makes with a circle and with a box. Each case places the
 * second shape by hand and reads the point count, manifold type, feature index and world normal,
 * using phWorldManifold to turn the manifold into world terms. The cases compare a lone edge with
 * the same edge given collinear neighbour vertices. The neighbours take the end regions away from
 * the edge, and they keep a box sliding over a joint from being pushed sideways.
 */
#include "physics/collision/phCollision.h"
#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"
#include "tests/physics/PhysicsTestSupport.h"

namespace {

using phtest::At;
using phtest::VecNear;

// Makes an edge with no neighbour vertices set.
phEdgeShape Edge(phVec2 v1, phVec2 v2)
{
    phEdgeShape edge;
    edge.Set(v1, v2);
    return edge;
}

TEST(phCollideEdgeAndCircle, Regions)
{
    phEdgeShape lone = Edge(phVec2(-2, 0), phVec2(2, 0));
    phEdgeShape joined = lone;
    // The neighbours continue the edge in a straight line to x = -4 and x = 4. The middle stays
    // the same while the ends gain adjoining edges.
    joined.m_vertex0.Set(-4, 0);
    joined.m_hasVertex0 = true;
    joined.m_vertex3.Set(4, 0);
    joined.m_hasVertex3 = true;
    phCircleShape circle;
    circle.m_radius = 0.5f;

    struct Case {
        const char* name;
        const phEdgeShape* edge;
        phVec2 center;
        int32_t points;
        phManifold::Type type;
        phVec2 localPoint;
        uint8_t indexA;
        phVec2 worldNormal;
    } cases[] = {
        {"over the middle", &lone, {0, 0.4f}, 1, phManifold::e_faceA, {-2, 0}, 0, {0, 1}},
        {"under the middle", &lone, {0, -0.4f}, 1, phManifold::e_faceA, {-2, 0}, 0, {0, -1}},
        {"above the middle", &lone, {0, 0.6f}, 0, {}, {}, 0, {}},
        {"past the second end", &lone, {2.3f, 0.1f}, 1, phManifold::e_circles, {2, 0}, 1, {0.9486833f, 0.3162278f}},
        {"before the first end", &lone, {-2.3f, 0}, 1, phManifold::e_circles, {-2, 0}, 0, {-1, 0}},
        {"next edge owns the second end", &joined, {2.3f, 0.1f}, 0, {}, {}, 0, {}},
        {"previous edge owns the first end", &joined, {-2.3f, 0}, 0, {}, {}, 0, {}},
        {"neighbours leave the middle alone", &joined, {1, 0.3f}, 1, phManifold::e_faceA, {-2, 0}, 0, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phTransform xfB = At(c.center.x, c.center.y);
        phManifold m;
        phCollideEdgeAndCircle(&m, c.edge, At(0, 0), &circle, xfB);
        ASSERT_EQ(m.pointCount, c.points);
        if (c.points == 0) {
            continue;
        }
        EXPECT_EQ(m.type, c.type);
        EXPECT_TRUE(VecNear(m.localPoint, c.localPoint, 1e-6f));
        EXPECT_EQ(m.points[0].id.cf.indexA, c.indexA);
        phWorldManifold wm;
        // The world normal points from the edge toward the circle and depends on the manifold
        // type. That is why the end cases give a radial normal and the face cases a vertical one.
        wm.Initialize(&m, At(0, 0), c.edge->m_radius, xfB, circle.m_radius);
        EXPECT_TRUE(VecNear(wm.normal, c.worldNormal, 1e-5f));
    }
}

// Each case lists the separation of every point, counted after subtracting both radii, 0.01 each.
// A box whose bottom is 0.005 above the edge gives 0.005 - 0.02.
TEST(phCollideEdgeAndPolygon, BoxOnALoneEdge)
{
    phEdgeShape edge = Edge(phVec2(-2, 0), phVec2(2, 0));
    phPolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    struct Case {
        const char* name;
        phVec2 position;
        float angle;
        int32_t points;
        phManifold::Type type;
        phVec2 normal;
        float separation;
    } cases[] = {
        {"resting flat", {0, 0.505f}, 0, 2, phManifold::e_faceA, {0, 1}, 0.005f - 0.02f},
        {"sunk", {0, 0.3f}, 0, 2, phManifold::e_faceA, {0, 1}, -0.2f - 0.02f},
        {"hanging below", {0, -0.505f}, 0, 2, phManifold::e_faceA, {0, -1}, 0.005f - 0.02f},
        {"above", {0, 0.6f}, 0, 0, {}, {}, 0},
        {"on a corner", {1, 0.7f}, 0.25f * ph_pi, 1, phManifold::e_faceA, {0, 1}, 0.7f - 0.70710678f - 0.02f},
        {"beside the end", {2.505f, 0}, 0, 1, phManifold::e_faceB, {1, 0}, 0.005f - 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phTransform xfB = At(c.position.x, c.position.y, c.angle);
        phManifold m;
        phCollideEdgeAndPolygon(&m, &edge, At(0, 0), &box, xfB);
        ASSERT_EQ(m.pointCount, c.points);
        if (c.points == 0) {
            continue;
        }
        EXPECT_EQ(m.type, c.type);
        phWorldManifold wm;
        wm.Initialize(&m, At(0, 0), edge.m_radius, xfB, box.m_radius);
        EXPECT_TRUE(VecNear(wm.normal, c.normal, 1e-5f));
        // Every point of a case is expected to have the same separation.
        for (int i = 0; i < m.pointCount; ++i) {
            EXPECT_NEAR(wm.separations[i], c.separation, 1e-4f);
        }
    }
}

TEST(phCollideEdgeAndPolygon, NeighboursStopABoxCatchingOnAnInnerCorner)
{
    // A box slid just past the joint at x = 1 between two level edges, sunk
    // by 0.01. The lone edge pushes it sideways off its end; the same edge
    // with its neighbours keeps the normal straight up.
    phEdgeShape lone = Edge(phVec2(0, 0), phVec2(1, 0));
    phEdgeShape joined = lone;
    joined.m_vertex0.Set(-1, 0);
    joined.m_hasVertex0 = true;
    joined.m_vertex3.Set(2, 0);
    joined.m_hasVertex3 = true;
    phPolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    // The box covers x from 0.995 to 1.995, overlapping the lone edge only by 0.005, and its
    // bottom is at -0.01. Sideways the box is 0.005 deep past the edge's end, while vertically it
    // is 0.01 deep. So the lone edge chooses the box's side face and a normal of (1,0).
    phTransform xfB = At(1.495f, 0.49f);

    phManifold m;
    phWorldManifold wm;
    phCollideEdgeAndPolygon(&m, &lone, At(0, 0), &box, xfB);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, phManifold::e_faceB);
    wm.Initialize(&m, At(0, 0), lone.m_radius, xfB, box.m_radius);
    EXPECT_TRUE(VecNear(wm.normal, phVec2(1, 0), 1e-5f));

    // The neighbour at (2,0) continues the surface, so the edge face with its upward normal wins.
    phCollideEdgeAndPolygon(&m, &joined, At(0, 0), &box, xfB);
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_EQ(m.type, phManifold::e_faceA);
    wm.Initialize(&m, At(0, 0), joined.m_radius, xfB, box.m_radius);
    EXPECT_TRUE(VecNear(wm.normal, phVec2(0, 1), 1e-5f));

    // Sliding along the row: every position gets an upward normal.
    for (float x = -0.4f; x < 1.5f; x += 0.05f) {
        phTransform xf = At(x, 0.49f);
        phCollideEdgeAndPolygon(&m, &joined, At(0, 0), &box, xf);
        if (m.pointCount == 0) {
            continue;
        }
        wm.Initialize(&m, At(0, 0), joined.m_radius, xf, box.m_radius);
        EXPECT_TRUE(VecNear(wm.normal, phVec2(0, 1), 1e-5f)) << "x = " << x;
    }
}

} // namespace
