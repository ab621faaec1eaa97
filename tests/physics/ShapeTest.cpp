/*
 * Checks the shape classes on their own. Polygon building is covered: hull order, welding close
 * points, the fallback box for unusable input, and the vertex limit. Then mass, bounding boxes,
 * ray casts and point tests are checked for each shape type against hand-worked numbers. Finally,
 * clones into a block allocator are tested, as are the edges a chain gives out for its children.
 * MakeChain supplies the same open three-vertex chain to several tests.
 */
#include "physics/collision/shapes/phChainShape.h"
#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"
#include "physics/common/phBlockAllocator.h"
#include "tests/physics/PhysicsTestSupport.h"

#include <cmath>
#include <memory>

namespace {

using phtest::At;
using phtest::VecNear;

// Unusable input leaves the 2 x 2 box centered on the origin, which is why its mass at density 1
// is expected to be 4.
void ExpectFallbackBox(const phPolygonShape& polygon)
{
    ASSERT_EQ(polygon.m_count, 4);
    EXPECT_TRUE(VecNear(polygon.m_vertices[0], phVec2(-1, -1), 0));
    EXPECT_TRUE(VecNear(polygon.m_vertices[2], phVec2(1, 1), 0));
    EXPECT_TRUE(VecNear(polygon.m_normals[0], phVec2(0, -1), 0));
    EXPECT_TRUE(VecNear(polygon.m_centroid, phVec2(0, 0), 0));
}

TEST(phPolygonShape, HullDropsInteriorPointsAndStartsAtTheRightmostLowest)
{
    const phVec2 points[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
    phPolygonShape polygon;
    // Of the points with the largest x, (1,0) is the lowest, so the hull starts there and runs
    // counter-clockwise. The interior point (0.5,0.5) is dropped. Normal i belongs to the edge
    // from vertex i to vertex i + 1.
    polygon.Set(points, 5);
    ASSERT_EQ(polygon.m_count, 4);
    const phVec2 vertices[] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const phVec2 normals[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(VecNear(polygon.m_vertices[i], vertices[i], 0)) << "vertex " << i;
        EXPECT_TRUE(VecNear(polygon.m_normals[i], normals[i], 1e-6f)) << "normal " << i;
    }
    EXPECT_TRUE(VecNear(polygon.m_centroid, phVec2(0.5f, 0.5f), 1e-6f));
    EXPECT_FLOAT_EQ(polygon.m_radius, ph_polygonRadius);
}

TEST(phPolygonShape, WeldsPointsCloserThanTheWeldDistance)
{
    const phVec2 points[] = {{0, 0}, {0.002f, 0}, {1, 0}, {0, 1}};
    phPolygonShape polygon;
    // (0.002, 0) welds into (0,0), leaving a triangle.
    polygon.Set(points, 4);
    EXPECT_EQ(polygon.m_count, 3);
}

TEST(phPolygonShape, UnusableInputBecomesTheFallbackBox)
{
    struct Case {
        const char* name;
        std::vector<phVec2> points;
        const char* report;
    } cases[] = {
        {"two points", {{0, 0}, {1, 0}}, "3 <= count && count <= ph_maxPolygonVertices"},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}}, "false"},
        {"all welded", {{0, 0}, {0.001f, 0}, {0, 0.001f}}, "false"},
        {"no area", {{0, 0}, {1, 0}, {0.5f, 1e-7f}}, "area > ph_epsilon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phtest::CheckRecorder checks;
        phPolygonShape polygon;
        polygon.Set(c.points.data(), static_cast<int32_t>(c.points.size()));
        ExpectFallbackBox(polygon);
        EXPECT_TRUE(checks.Saw(c.report));
        phMassData mass;
        polygon.ComputeMass(&mass, 1.0f);
        EXPECT_FLOAT_EQ(mass.mass, 4.0f);
    }
}

// All ten points lie on the unit circle, so the first eight form a hull of eight. Points 8 and 9
// must not appear, and the count check is reported.
TEST(phPolygonShape, UsesOnlyTheFirstEightPoints)
{
    phtest::CheckRecorder checks;
    std::vector<phVec2> points;
    for (int i = 0; i < 10; ++i) {
        float angle = 2.0f * ph_pi * i / 10.0f;
        points.emplace_back(std::cos(angle), std::sin(angle));
    }
    phPolygonShape polygon;
    polygon.Set(points.data(), 10);
    ASSERT_EQ(polygon.m_count, 8);
    for (int i = 0; i < polygon.m_count; ++i) {
        EXPECT_NE(polygon.m_vertices[i], points[8]);
        EXPECT_NE(polygon.m_vertices[i], points[9]);
    }
    EXPECT_TRUE(checks.Saw("3 <= count && count <= ph_maxPolygonVertices"));
}

TEST(phPolygonShape, MassOfAPolygonWithoutAreaIsZeroAtItsCentroid)
{
    phtest::CheckRecorder checks;
    phPolygonShape polygon;
    // The vertices are set directly, without Set, so the three collinear points enclose zero area.
    // The mass center then falls back to the stored centroid.
    polygon.m_count = 3;
    polygon.m_vertices[0].Set(0, 0);
    polygon.m_vertices[1].Set(1, 0);
    polygon.m_vertices[2].Set(2, 0);
    polygon.m_centroid.Set(1, 0);
    phMassData mass;
    polygon.ComputeMass(&mass, 3.0f);
    EXPECT_EQ(mass.mass, 0.0f);
    EXPECT_EQ(mass.I, 0.0f);
    EXPECT_TRUE(VecNear(mass.center, phVec2(1, 0), 0));
    EXPECT_TRUE(checks.Saw("area > ph_epsilon"));
}

// An open chain of three vertices, giving two child edges: (0,0)-(2,0) and (2,0)-(4,1).
std::unique_ptr<phChainShape> MakeChain()
{
    auto chain = std::make_unique<phChainShape>();
    const phVec2 vertices[] = {{0, 0}, {2, 0}, {4, 1}};
    chain->CreateChain(vertices, 3);
    return chain;
}

TEST(phShape, MassOfEveryShape)
{
    phCircleShape circle;
    circle.m_radius = 0.5f;
    circle.m_p.Set(1, 0);

    phPolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    phPolygonShape movedBox;
    movedBox.SetAsBox(0.5f, 0.5f, phVec2(2, 0), 0.3f);
    phPolygonShape triangle;
    const phVec2 corners[] = {{0, 0}, {1, 0}, {0, 1}};
    triangle.Set(corners, 3);

    phEdgeShape edge;
    edge.Set(phVec2(0, 0), phVec2(2, 2));
    auto chain = MakeChain();

    struct Case {
        const char* name;
        const phShape* shape;
        float density;
        float mass;
        phVec2 center;
        float I;
    } cases[] = {
        {"circle", &circle, 2.0f, 1.5707964f, {1, 0}, 1.5707964f * (0.125f + 1.0f)},
        {"box", &box, 1.0f, 1.0f, {0, 0}, 1.0f / 6.0f},
        {"moved box", &movedBox, 1.0f, 1.0f, {2, 0}, 1.0f / 6.0f + 4.0f},
        {"triangle", &triangle, 2.0f, 1.0f, {1.0f / 3.0f, 1.0f / 3.0f}, 1.0f / 3.0f},
        {"edge", &edge, 5.0f, 0.0f, {1, 1}, 0.0f},
        {"chain", chain.get(), 5.0f, 0.0f, {0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phMassData mass;
        c.shape->ComputeMass(&mass, c.density);
        EXPECT_NEAR(mass.mass, c.mass, 1e-5f);
        EXPECT_TRUE(VecNear(mass.center, c.center, 1e-5f));
        EXPECT_NEAR(mass.I, c.I, 1e-4f);
    }
}

TEST(phShape, BoundingBoxesOfEveryShape)
{
    phCircleShape circle;
    circle.m_radius = 1.0f;
    circle.m_p.Set(1, 0);
    phPolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    phEdgeShape edge;
    edge.Set(phVec2(0, 0), phVec2(2, 1));
    auto chain = MakeChain();
    const float r = ph_polygonRadius;

    struct Case {
        const char* name;
        const phShape* shape;
        phTransform xf;
        int32_t child;
        phVec2 lower, upper;
    } cases[] = {
        {"circle", &circle, At(2, 3), 0, {2, 2}, {4, 4}},
        {"circle turned", &circle, At(0, 0, 0.5f * ph_pi), 0, {-1, 0}, {1, 2}},
        {"box turned", &box, At(0, 0, 0.5f * ph_pi), 0, {-0.5f - r, -1 - r}, {0.5f + r, 1 + r}},
        {"edge", &edge, At(1, 0), 0, {1 - r, -r}, {3 + r, 1 + r}},
        {"chain child 1", chain.get(), At(0, 0), 1, {2 - r, -r}, {4 + r, 1 + r}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phAABB aabb;
        c.shape->ComputeAABB(&aabb, c.xf, c.child);
        EXPECT_TRUE(VecNear(aabb.lowerBound, c.lower, 1e-5f));
        EXPECT_TRUE(VecNear(aabb.upperBound, c.upper, 1e-5f));
    }
}

TEST(phShape, RayCastsOfEveryShape)
{
    phCircleShape circle;
    circle.m_radius = 1.0f;
    phPolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    phEdgeShape edge;
    edge.Set(phVec2(0, 0), phVec2(2, 0));
    auto chain = MakeChain();

    struct Case {
        const char* name;
        const phShape* shape;
        phTransform xf;
        int32_t child;
        phVec2 p1, p2;
        float maxFraction;
        bool hit;
        float fraction;
        phVec2 normal;
    } cases[] = {
        {"circle hit", &circle, At(0, 0), 0, {-3, 0}, {3, 0}, 1.0f, true, 1.0f / 3.0f, {-1, 0}},
        {"circle beyond max fraction", &circle, At(0, 0), 0, {-3, 0}, {3, 0}, 0.3f, false, 0, {0, 0}},
        {"circle from inside", &circle, At(0, 0), 0, {0, 0}, {3, 0}, 1.0f, false, 0, {0, 0}},
        {"circle miss", &circle, At(0, 0), 0, {-3, 2}, {3, 2}, 1.0f, false, 0, {0, 0}},
        {"circle empty ray", &circle, At(0, 0), 0, {-3, 0}, {-3, 0}, 1.0f, false, 0, {0, 0}},
        {"box hit", &box, At(5, 0), 0, {0, 0}, {10, 0}, 1.0f, true, 0.4f, {-1, 0}},
        {"box turned hit", &box, At(5, 0, 0.5f * ph_pi), 0, {5, 10}, {5, 0}, 1.0f, true, 0.9f, {0, 1}},
        {"box from inside", &box, At(0, 0), 0, {0, 0}, {10, 0}, 1.0f, false, 0, {0, 0}},
        {"box along a face line", &box, At(0, 0), 0, {-5, 2}, {5, 2}, 1.0f, false, 0, {0, 0}},
        {"edge from above", &edge, At(0, 0), 0, {1, 1}, {1, -1}, 1.0f, true, 0.5f, {0, 1}},
        {"edge from below", &edge, At(0, 0), 0, {1, -1}, {1, 1}, 1.0f, true, 0.5f, {0, -1}},
        {"edge along its line", &edge, At(0, 0), 0, {-1, 0}, {3, 0}, 1.0f, false, 0, {0, 0}},
        {"edge past its end", &edge, At(0, 0), 0, {3, 1}, {3, -1}, 1.0f, false, 0, {0, 0}},
        {"chain child 0", chain.get(), At(0, 0), 0, {1, 1}, {1, -1}, 1.0f, true, 0.5f, {0, 1}},
        {"chain child 1 misses child 0's ray", chain.get(), At(0, 0), 1, {1, 1}, {1, -1}, 1.0f, false, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are p1, p2 and maxFraction, in that order.
        phRayCastInput input{c.p1, c.p2, c.maxFraction};
        phRayCastOutput output{};
        ASSERT_EQ(c.shape->RayCast(&output, input, c.xf, c.child), c.hit);
        if (c.hit) {
            EXPECT_NEAR(output.fraction, c.fraction, 1e-5f);
            EXPECT_TRUE(VecNear(output.normal, c.normal, 1e-5f));
        }
    }
}

TEST(phShape, PointContainment)
{
    phCircleShape circle;
    circle.m_radius = 1.0f;
    phPolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    phEdgeShape edge;
    edge.Set(phVec2(0, 0), phVec2(2, 0));

    struct Case {
        const char* name;
        const phShape* shape;
        phTransform xf;
        phVec2 point;
        bool inside;
    } cases[] = {
        {"circle inside", &circle, At(1, 1), {1.5f, 1.5f}, true},
        {"circle rim", &circle, At(1, 1), {2, 1}, true},
        {"circle outside", &circle, At(1, 1), {2, 2}, false},
        {"box inside", &box, At(0, 0), {0.9f, 0.4f}, true},
        {"box on its face", &box, At(0, 0), {1, 0}, true},
        {"box turned excludes", &box, At(0, 0, 0.5f * ph_pi), {0.9f, 0}, false},
        {"edge never", &edge, At(0, 0), {1, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shape->TestPoint(c.xf, c.point), c.inside) << c.name;
    }
}

TEST(phShape, ClonesCopyEveryFieldIntoTheAllocator)
{
    phBlockAllocator allocator;
    phEdgeShape edge;
    edge.Set(phVec2(0, 0), phVec2(1, 0));
    edge.m_vertex3.Set(2, 1);
    edge.m_hasVertex3 = true;
    phShape* copy = edge.Clone(&allocator);
    ASSERT_EQ(copy->GetType(), phShape::e_edge);
    auto* edgeCopy = static_cast<phEdgeShape*>(copy);
    EXPECT_TRUE(edgeCopy->m_hasVertex3);
    EXPECT_TRUE(VecNear(edgeCopy->m_vertex3, phVec2(2, 1), 0));
    // The clone takes its memory from the allocator, which now holds one chunk.
    EXPECT_EQ(allocator.GetChunkCount(), 1);
    // Releases the clone by hand: destroy it in place, then return the block to the allocator with
    // the shape's size.
    copy->~phShape();
    allocator.Free(copy, sizeof(phEdgeShape));

    auto chain = MakeChain();
    chain->SetNextVertex(phVec2(5, 1));
    phShape* chainCopy = chain->Clone(&allocator);
    auto* typed = static_cast<phChainShape*>(chainCopy);
    ASSERT_EQ(typed->m_count, 3);
    // The copy holds its own vertex array rather than sharing the chain's.
    EXPECT_NE(typed->m_vertices, chain->m_vertices);
    EXPECT_TRUE(typed->m_hasNextVertex);
    chainCopy->~phShape();
    allocator.Free(chainCopy, sizeof(phChainShape));
}

TEST(phChainShape, ChildEdgesCarryTheirNeighbours)
{
    auto chain = MakeChain();
    // Setting a previous vertex gives child 0 a vertex0. Child 0's vertex3 is the chain's next
    // real vertex, (4,1).
    chain->SetPrevVertex(phVec2(-1, 0));
    EXPECT_EQ(chain->GetChildCount(), 2);

    phEdgeShape first;
    chain->GetChildEdge(&first, 0);
    EXPECT_TRUE(first.m_hasVertex0);
    EXPECT_TRUE(VecNear(first.m_vertex0, phVec2(-1, 0), 0));
    EXPECT_TRUE(first.m_hasVertex3);
    EXPECT_TRUE(VecNear(first.m_vertex3, phVec2(4, 1), 0));

    phEdgeShape last;
    chain->GetChildEdge(&last, 1);
    EXPECT_TRUE(VecNear(last.m_vertex1, phVec2(2, 0), 0));
    // Child 1's vertex0 is chain vertex 0. With no next vertex set, the last child has no vertex3.
    EXPECT_TRUE(VecNear(last.m_vertex0, phVec2(0, 0), 0));
    EXPECT_FALSE(last.m_hasVertex3);

    phtest::CheckRecorder checks;
    phEdgeShape outside;
    // There are only two children, so index 2 raises the range check and the edge gets no vertex0.
    chain->GetChildEdge(&outside, 2);
    EXPECT_TRUE(checks.Saw("0 <= index && index < m_count - 1"));
    EXPECT_FALSE(outside.m_hasVertex0);
}

} // namespace
