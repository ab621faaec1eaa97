/*
 * Checks the shape distance query, its simplex cache, the distance proxy over chain children, time
 * of impact and the sweep that drives it. The Distance and TimeOfImpact helpers build each query
 * from child 0 of both shapes, so every case here is a table of shape pairs and placements with
 * answers worked out by hand. A cache passed to Distance is read and rewritten in place; without
 * one each query starts from an empty cache. The time of impact cases check the reported time and
 * also rebuild both transforms at that time, so the separation they land at is checked too.
 */
#include "physics/collision/phDistance.h"
#include "physics/collision/phTimeOfImpact.h"
#include "physics/collision/shapes/phChainShape.h"
#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"
#include "tests/physics/PhysicsTestSupport.h"

namespace {

using phtest::At;
using phtest::VecNear;

// Runs one distance query between child 0 of each shape. The result depends on whether the shapes'
// radii are counted.
phDistanceOutput Distance(const phShape& a, const phTransform& xfA, const phShape& b, const phTransform& xfB,
                          bool useRadii, phSimplexCache* cache = nullptr)
{
    phDistanceInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = useRadii;
    // A zeroed cache with count 0, so the query does not start from an earlier simplex and each
    // helper call without a cache is independent.
    phSimplexCache fresh = {};
    phDistanceOutput output;
    phDistance(&output, cache ? cache : &fresh, &input);
    return output;
}

TEST(phDistance, KnownConfigurations)
{
    phCircleShape circle;
    circle.m_radius = 1.0f;
    phPolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    phEdgeShape edge;
    edge.Set(phVec2(-1, 0), phVec2(1, 0));

    struct Case {
        const char* name;
        const phShape* a;
        phTransform xfA;
        const phShape* b;
        phTransform xfB;
        bool useRadii;
        float distance;
        phVec2 pointA, pointB;
    } cases[] = {
        {"circles apart", &circle, At(0, 0), &circle, At(3, 0), true, 1.0f, {1, 0}, {2, 0}},
        {"circles overlapping", &circle, At(0, 0), &circle, At(1.5f, 0), true, 0.0f, {0.75f, 0}, {0.75f, 0}},
        {"circle cores", &circle, At(0, 0), &circle, At(0, 3), false, 3.0f, {0, 0}, {0, 3}},
        {"boxes face to face", &box, At(0, 0), &box, At(3, 0.5f), false, 1.0f, {1, 0.25f}, {2, 0.25f}},
        {"boxes corner to corner", &box, At(0, 0), &box, At(3, 3), false, std::sqrt(2.0f), {1, 1}, {2, 2}},
        {"box and turned box", &box, At(0, 0), &box, At(0, 3, 0.25f * ph_pi), false, 2.0f - std::sqrt(2.0f),
         {0, 1}, {0, 3 - std::sqrt(2.0f)}},
        {"edge and box overlapping", &edge, At(0, 0), &box, At(0.5f, 0.5f), false, 0.0f, {}, {}},
        {"edge and circle with radii", &edge, At(0, 0), &circle, At(0.5f, 2.0f), true, 2.0f - 1.0f - 0.01f,
         {0.5f, 0.01f}, {0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phDistanceOutput out = Distance(*c.a, c.xfA, *c.b, c.xfB, c.useRadii);
        EXPECT_NEAR(out.distance, c.distance, 1e-5f);
        // Witness points are compared only when the shapes are apart or radii are used. The
        // overlapping edge and box case leaves its expected points empty.
        if (c.distance > 0.0f || c.useRadii) {
            EXPECT_TRUE(VecNear(out.pointA, c.pointA, 1e-5f));
            EXPECT_TRUE(VecNear(out.pointB, c.pointB, 1e-5f));
        }
        EXPECT_LE(out.iterations, 20);
    }
}

// Face-to-face boxes meet on a face and a corner, so the first query leaves two vertices in the
// cache.
TEST(phDistance, WarmCacheAgreesAndAStaleOneIsIgnored)
{
    phPolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    phSimplexCache cache = {};
    phDistanceOutput first = Distance(box, At(0, 0), box, At(3, 0.5f), false, &cache);
    EXPECT_EQ(cache.count, 2);

    // The same query from the cache needs no new support points.
    phSimplexCache warm = cache;
    phDistanceOutput again = Distance(box, At(0, 0), box, At(3, 0.5f), false, &warm);
    EXPECT_NEAR(again.distance, first.distance, 1e-6f);
    EXPECT_LE(again.iterations, first.iterations);

    // A cache whose metric is far from the new one starts over, with the same answer.
    phSimplexCache stale = cache;
    // Scaling the cached metric a hundredfold makes the cache count as stale. The query must then
    // rebuild from scratch, and afterwards it writes the recomputed metric back into the cache.
    stale.metric = 100.0f * cache.metric;
    phDistanceOutput restarted = Distance(box, At(0, 0), box, At(3, 0.5f), false, &stale);
    EXPECT_NEAR(restarted.distance, first.distance, 1e-6f);
    EXPECT_NEAR(stale.metric, cache.metric, 1e-6f);
}

// The chain is open with vertices (0,0), (1,0) and (1,1). The proxy for index 2 pairs the last
// vertex with vertex 0.
TEST(phDistanceProxy, ChainChildrenAndCopies)
{
    phChainShape chain;
    const phVec2 vertices[] = {{0, 0}, {1, 0}, {1, 1}};
    chain.CreateChain(vertices, 3);

    phDistanceProxy proxy;
    proxy.Set(&chain, 2);
    ASSERT_EQ(proxy.m_count, 2);
    EXPECT_TRUE(VecNear(proxy.GetVertex(0), phVec2(1, 1), 0));
    EXPECT_TRUE(VecNear(proxy.GetVertex(1), phVec2(0, 0), 0)); // wraps to the first vertex
    // In direction (1,1), vertex (1,1) scores 2 and (0,0) scores 0, so index 0 is the support.
    EXPECT_EQ(proxy.GetSupport(phVec2(1, 1)), 0);

    // A copy reads its own buffer, not the original's.
    phDistanceProxy copy = proxy;
    // Overwriting the original proxy's buffer must not change the copy's vertex.
    proxy.m_buffer[0].Set(9, 9);
    EXPECT_TRUE(VecNear(copy.GetVertex(0), phVec2(1, 1), 0));

    phtest::CheckRecorder checks;
    // An index past m_count raises the range check, and here it still yields (1,1).
    EXPECT_TRUE(VecNear(copy.GetVertex(5), phVec2(1, 1), 0));
    EXPECT_TRUE(checks.Saw("0 <= index && index < m_count"));
    phDistanceProxy outside;
    // Index 3 is outside the chain's three vertices. Set reports this and leaves the proxy empty.
    outside.Set(&chain, 3);
    EXPECT_EQ(outside.m_count, 0);
    EXPECT_TRUE(checks.Saw("0 <= index && index < chain->m_count"));
}

// Builds a sweep whose local center is zero, so the center path equals the origin path. With
// alpha0 at 0, c0 and a0 describe time 0.
phSweep Sweep(phVec2 from, phVec2 to, float a0 = 0.0f, float a = 0.0f)
{
    phSweep sweep;
    sweep.localCenter.SetZero();
    sweep.c0 = from;
    sweep.c = to;
    sweep.a0 = a0;
    sweep.a = a;
    sweep.alpha0 = 0.0f;
    return sweep;
}

phTOIOutput TimeOfImpact(const phShape& a, const phSweep& sweepA, const phShape& b, const phSweep& sweepB)
{
    phTOIInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.sweepA = sweepA;
    input.sweepB = sweepB;
    // Covers the whole sweep, so e_separated cases report t = 1.
    input.tMax = 1.0f;
    phTOIOutput output;
    phTimeOfImpact(&output, &input);
    return output;
}

TEST(phTimeOfImpact, KnownConfigurations)
{
    phCircleShape ball;
    ball.m_radius = 0.5f;
    phPolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    phPolygonShape wall;
    wall.SetAsBox(0.05f, 5.0f);
    const phSweep still = Sweep(phVec2(0, 0), phVec2(0, 0));

    // The target distance of ball and box cores is 0.5 + 0.01 - 0.015.
    const float ballHits = (-0.5f - 0.495f + 5.0f) / 10.0f;
    // The box's leading face reaches the wall's core at 0.005 from it.
    const float boxHits = (-0.05f - 0.005f - 0.5f + 5.0f) / 10.0f;

    struct Case {
        const char* name;
        const phShape* a;
        phSweep sweepA;
        const phShape* b;
        phSweep sweepB;
        phTOIOutput::State state;
        float t;
    } cases[] = {
        {"ball into box", &box, still, &ball, Sweep(phVec2(-5, 0), phVec2(5, 0)), phTOIOutput::e_touching, ballHits},
        {"box through a thin wall", &wall, still, &box, Sweep(phVec2(-5, 0), phVec2(5, 0)), phTOIOutput::e_touching,
         boxHits},
        {"spinning box into a wall", &wall, still, &box, Sweep(phVec2(-5, 0), phVec2(5, 0), 0.0f, 2.0f),
         phTOIOutput::e_touching, -1.0f},
        {"moving apart", &box, still, &ball, Sweep(phVec2(2, 0), phVec2(8, 0)), phTOIOutput::e_separated, 1.0f},
        {"passing by", &box, still, &ball, Sweep(phVec2(-5, 3), phVec2(5, 3)), phTOIOutput::e_separated, 1.0f},
        {"overlapping at the start", &box, still, &ball, Sweep(phVec2(0.2f, 0), phVec2(5, 0)),
         phTOIOutput::e_overlapped, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phTOIOutput out = TimeOfImpact(*c.a, c.sweepA, *c.b, c.sweepB);
        EXPECT_EQ(out.state, c.state);
        if (c.t >= 0.0f) {
            EXPECT_NEAR(out.t, c.t, 1e-3f);
        }
        // Rebuilds both transforms at the reported time. The core distance there must be within a
        // quarter slop of the target: the radii minus three slops, but never below one slop.
        if (out.state == phTOIOutput::e_touching) {
            // At the reported time the shapes are close but not overlapping.
            phTransform xfA, xfB;
            c.sweepA.GetTransform(&xfA, out.t);
            c.sweepB.GetTransform(&xfB, out.t);
            phDistanceOutput d = Distance(*c.a, xfA, *c.b, xfB, false);
            float target = phMax(ph_linearSlop, c.a->m_radius + c.b->m_radius - 3.0f * ph_linearSlop);
            EXPECT_NEAR(d.distance, target, 0.25f * ph_linearSlop + 1e-4f);
        }
    }
}

TEST(phSweep, TransformAdvanceAndNormalize)
{
    // The center moves from (0,0) to (4,0) while the angle goes from 0 to 1. The local center
    // (1,0) is set afterwards.
    phSweep sweep = Sweep(phVec2(0, 0), phVec2(4, 0), 0.0f, 1.0f);
    sweep.localCenter.Set(1, 0);
    phTransform xf;
    sweep.GetTransform(&xf, 0.5f);
    // At t = 0.5 the center is (2,0) and the angle is 0.5. The origin is the center minus the
    // local center turned by that angle.
    EXPECT_TRUE(VecNear(xf.p, phVec2(2, 0) - phMul(phRot(0.5f), phVec2(1, 0)), 1e-6f));

    // Advancing to 0.5 moves c0 and a0 to their values at that time and records 0.5 in alpha0.
    sweep.Advance(0.5f);
    EXPECT_TRUE(VecNear(sweep.c0, phVec2(2, 0), 1e-6f));
    EXPECT_NEAR(sweep.a0, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(sweep.alpha0, 0.5f);

    phSweep turned = Sweep(phVec2(0, 0), phVec2(0, 0), 7.0f, 8.0f);
    // Normalize shifts both angles by the same whole turn, 2 pi, so 7 becomes about 0.717 and the
    // 1 radian between a0 and a is kept.
    turned.Normalize();
    EXPECT_NEAR(turned.a0, 7.0f - 2.0f * ph_pi, 1e-5f);
    EXPECT_NEAR(turned.a, 8.0f - 2.0f * ph_pi, 1e-5f);

    phtest::CheckRecorder checks;
    phSweep done = Sweep(phVec2(0, 0), phVec2(1, 0));
    // With alpha0 already at 1, Advance reports the alpha0 check and leaves c0 where it was.
    done.alpha0 = 1.0f;
    done.Advance(1.0f);
    EXPECT_TRUE(checks.Saw("alpha0 < 1.0f"));
    EXPECT_TRUE(VecNear(done.c0, phVec2(0, 0), 0));
}

} // namespace
