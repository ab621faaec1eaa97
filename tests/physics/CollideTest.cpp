/*
 * Tests the narrow-phase collision functions and segment clipping. Each case builds a manifold for
 * shapes at fixed transforms and checks its point count and type. It then converts the manifold to
 * world space with phWorldManifold and checks normals, separations and points. Box skins of 0.01
 * each appear in the expected separations: 0.02 for two boxes, and 0.51 for a box and a radius-0.5
 * circle. Other tests check that feature ids stay stable, that the normal points from A to B when
 * the reference face is on B, and that clipping keeps or adds the right vertices.
 */
#include "physics/collision/phCollision.h"
#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phPolygonShape.h"
#include "tests/physics/PhysicsTestSupport.h"

namespace {

using phtest::At;
using phtest::VecNear;

phCircleShape Circle(float radius)
{
    phCircleShape circle;
    circle.m_radius = radius;
    return circle;
}

phPolygonShape Box(float hx, float hy)
{
    phPolygonShape box;
    box.SetAsBox(hx, hy);
    return box;
}

// Converts a local manifold to world space, given both transforms and both radii.
phWorldManifold World(const phManifold& m, const phTransform& xfA, float rA, const phTransform& xfB, float rB)
{
    phWorldManifold wm;
    wm.Initialize(&m, xfA, rA, xfB, rB);
    return wm;
}

TEST(phCollideCircles, TouchingSeparatedAndDeep)
{
    phCircleShape a = Circle(1.0f), b = Circle(1.0f);
    // Worked: centres 1.999 apart against radii summing to 2 give -0.001. At 2.001 there is no
    // point, and 0.5 apart gives -1.5. With equal radii, the world point lies midway at x/2.
    struct Case {
        const char* name;
        float x;
        int32_t points;
        float separation;
    } cases[] = {
        {"touching", 1.999f, 1, -0.001f},
        {"separated", 2.001f, 0, 0},
        {"deep", 0.5f, 1, -1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phManifold m;
        // Preset to 99, so the test shows the function writes 0 when the circles are apart.
        m.pointCount = 99;
        phCollideCircles(&m, &a, At(0, 0), &b, At(c.x, 0));
        ASSERT_EQ(m.pointCount, c.points);
        if (c.points == 0) {
            continue;
        }
        EXPECT_EQ(m.type, phManifold::e_circles);
        EXPECT_EQ(m.points[0].id.key, 0u);
        phWorldManifold wm = World(m, At(0, 0), 1.0f, At(c.x, 0), 1.0f);
        EXPECT_TRUE(VecNear(wm.normal, phVec2(1, 0), 1e-6f));
        EXPECT_NEAR(wm.separations[0], c.separation, 1e-5f);
        EXPECT_TRUE(VecNear(wm.points[0], phVec2(0.5f * c.x, 0), 1e-5f));
    }

    // Concentric circles fall back to the x axis.
    phManifold m;
    phCollideCircles(&m, &a, At(3, 3), &b, At(3, 3));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_TRUE(VecNear(World(m, At(3, 3), 1, At(3, 3), 1).normal, phVec2(1, 0), 0));
}

TEST(phCollidePolygonAndCircle, FaceVertexAndInsideRegions)
{
    phPolygonShape box = Box(1.0f, 1.0f);
    phCircleShape circle = Circle(0.5f);
    const float s = 0.70710678f;
    // Worked: a centre at y 1.4 sits 0.4 above the top face, and 0.4 - 0.51 < 0 gives a point,
    // while at y 1.6 the result is positive. Near the corner, the distance to (1, 1) is 0.3√2 ≈
    // 0.424 < 0.51, but at 1.4 it is about 0.566. When the centre is inside, the top face has the
    // largest separation, -0.5.
    struct Case {
        const char* name;
        phVec2 center;
        int32_t points;
        phVec2 localNormal;
        phVec2 localPoint;
        phVec2 worldNormal;
        float separation;
    } cases[] = {
        {"over the top face", {0.2f, 1.4f}, 1, {0, 1}, {0, 1}, {0, 1}, 0.4f - 0.51f},
        {"above the top face", {0.2f, 1.6f}, 0, {}, {}, {}, 0},
        {"near a corner", {1.3f, 1.3f}, 1, {s, s}, {1, 1}, {s, s}, 0.42426407f - 0.51f},
        {"off a corner", {1.4f, 1.4f}, 0, {}, {}, {}, 0},
        {"centre inside", {0.1f, 0.5f}, 1, {0, 1}, {0, 1}, {0, 1}, -0.5f - 0.51f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phTransform xfB = At(c.center.x, c.center.y);
        phManifold m;
        phCollidePolygonAndCircle(&m, &box, At(0, 0), &circle, xfB);
        ASSERT_EQ(m.pointCount, c.points);
        if (c.points == 0) {
            continue;
        }
        // Even in the vertex region the type is e_faceA. The local point is the corner, and the
        // normal runs from the corner to the circle centre.
        EXPECT_EQ(m.type, phManifold::e_faceA);
        EXPECT_TRUE(VecNear(m.localNormal, c.localNormal, 1e-5f));
        EXPECT_TRUE(VecNear(m.localPoint, c.localPoint, 1e-5f));
        phWorldManifold wm = World(m, At(0, 0), box.m_radius, xfB, circle.m_radius);
        EXPECT_TRUE(VecNear(wm.normal, c.worldNormal, 1e-5f));
        EXPECT_NEAR(wm.separations[0], c.separation, 1e-5f);
    }
}

TEST(phCollidePolygons, TouchingSeparatedAndDeepBoxes)
{
    phPolygonShape a = Box(1.0f, 1.0f), b = Box(1.0f, 1.0f);
    // Worked: y 1.99 overlaps by 0.01. At 2.015 the gap of 0.015 is still within the 0.02 of
    // combined skin, while 2.03 is outside it. The point spread for x 0.3 is 2 - 0.3 + 0.02 =
    // 1.72.
    struct Case {
        const char* name;
        phVec2 position;
        int32_t points;
        float separation;
    } cases[] = {
        {"resting", {0.3f, 1.99f}, 2, -0.01f - 0.02f},
        {"within the skins", {0.3f, 2.015f}, 2, 0.015f - 0.02f},
        {"separated", {0.3f, 2.03f}, 0, 0},
        {"deep", {0.5f, 1.5f}, 2, -0.5f - 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phTransform xfB = At(c.position.x, c.position.y);
        phManifold m;
        phCollidePolygons(&m, &a, At(0, 0), &b, xfB);
        ASSERT_EQ(m.pointCount, c.points);
        if (c.points == 0) {
            continue;
        }
        EXPECT_EQ(m.type, phManifold::e_faceA);
        phWorldManifold wm = World(m, At(0, 0), a.m_radius, xfB, b.m_radius);
        EXPECT_TRUE(VecNear(wm.normal, phVec2(0, 1), 1e-6f));
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(wm.separations[i], c.separation, 1e-5f);
        }
        // The two points span the overlap of the faces, widened by the skins.
        EXPECT_NEAR(phAbs(wm.points[0].x - wm.points[1].x), 2.0f - phAbs(c.position.x) + 0.02f, 1e-4f);
    }
}

TEST(phCollidePolygons, FeatureIdsStayWhileABoxRests)
{
    phPolygonShape a = Box(1.0f, 1.0f), b = Box(1.0f, 1.0f);
    phManifold first, second;
    phCollidePolygons(&first, &a, At(0, 0), &b, At(0.3f, 1.99f));
    // The third argument of At is an angle, so B is shifted slightly and rotated 0.001.
    phCollidePolygons(&second, &a, At(0, 0), &b, At(0.31f, 1.995f, 0.001f));
    ASSERT_EQ(first.pointCount, 2);
    ASSERT_EQ(second.pointCount, 2);
    // The two points have distinct ids, and the small motion keeps each id on the same point.
    EXPECT_NE(first.points[0].id.key, first.points[1].id.key);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(first.points[i].id.key, second.points[i].id.key);
    }
}

TEST(phCollidePolygons, FaceBManifoldNormalPointsFromAToB)
{
    // A diamond below a box: the box's bottom face is the reference face.
    phPolygonShape a = Box(1.0f, 1.0f), b = Box(1.0f, 1.0f);
    // Rotated 45°, A's top vertex is at y √2 ≈ 1.414, and B's bottom face is at 2.4 - 1 = 1.4. A
    // vertex against a face gives one point.
    phTransform xfA = At(0, 0, 0.25f * ph_pi);
    phTransform xfB = At(0, 2.4f);
    phManifold m;
    phCollidePolygons(&m, &a, xfA, &b, xfB);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, phManifold::e_faceB);
    // The local normal is B's bottom-face normal, and the world normal is flipped to point from A
    // up to B.
    EXPECT_TRUE(VecNear(m.localNormal, phVec2(0, -1), 1e-6f));
    phWorldManifold wm = World(m, xfA, a.m_radius, xfB, b.m_radius);
    EXPECT_TRUE(VecNear(wm.normal, phVec2(0, 1), 1e-6f));
    EXPECT_NEAR(wm.separations[0], 1.4f - std::sqrt(2.0f) - 0.02f, 1e-5f);
    EXPECT_TRUE(VecNear(wm.points[0], phVec2(0, 0.5f * (1.4f + std::sqrt(2.0f)) + 0.5f * (0.01f - 0.01f)), 1e-4f));

    // Swapping the shapes gives face A with the normal still from A to B.
    phManifold swapped;
    phCollidePolygons(&swapped, &b, xfB, &a, xfA);
    ASSERT_EQ(swapped.pointCount, 1);
    EXPECT_EQ(swapped.type, phManifold::e_faceA);
    // With the roles swapped, A is the box, so the normal points down toward the diamond.
    EXPECT_TRUE(VecNear(World(swapped, xfB, 0.01f, xfA, 0.01f).normal, phVec2(0, -1), 1e-6f));
}

TEST(phClipSegmentToLine, KeepsInsidePointsAndAddsTheCrossing)
{
    phClipVertex in[2];
    in[0].v.Set(-1, 0);
    in[0].id.key = 0;
    in[0].id.cf.indexB = 3;
    in[1].v.Set(1, 0);
    in[1].id.key = 0;
    phClipVertex out[2];

    // Half-plane x <= 0.5: one end stays, the crossing is added.
    ASSERT_EQ(phClipSegmentToLine(out, in, phVec2(1, 0), 0.5f, 7), 2);
    EXPECT_TRUE(VecNear(out[0].v, phVec2(-1, 0), 0));
    EXPECT_TRUE(VecNear(out[1].v, phVec2(0.5f, 0), 1e-6f));
    EXPECT_EQ(out[1].id.cf.indexA, 7);
    EXPECT_EQ(out[1].id.cf.indexB, 3);
    EXPECT_EQ(out[1].id.cf.typeA, phContactFeature::e_vertex);
    EXPECT_EQ(out[1].id.cf.typeB, phContactFeature::e_face);

    // Offset 2 keeps both ends. Offset -2 removes both and returns 0.
    EXPECT_EQ(phClipSegmentToLine(out, in, phVec2(1, 0), 2.0f, 7), 2);
    EXPECT_EQ(phClipSegmentToLine(out, in, phVec2(1, 0), -2.0f, 7), 0);
}

} // namespace
