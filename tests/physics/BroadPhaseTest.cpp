/*
 * Tests the broad phase's pair reports and fat-box handling, the dynamic tree's soundness and
 * balance, and the growable stack. Proxies carry small integer tags as user data. PairRecorder
 * stores each reported pair as (smaller tag, larger tag), so results compare directly with
 * expected lists. The random test checks every hundredth step that each fat box contains its tight
 * box and that a query hits exactly the leaves a brute-force overlap scan finds.
 */
#include "physics/collision/phBroadPhase.h"
#include "tests/physics/PhysicsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>

namespace {

using phtest::VecNear;

// A box centred on (x, y) with half extents hx and hy, so the defaults give a 1×1 box.
phAABB Box(float x, float y, float hx = 0.5f, float hy = 0.5f)
{
    return phAABB{phVec2(x - hx, y - hy), phVec2(x + hx, y + hy)};
}

// Records the pairs the broad phase reports, by the integer tags stored as user data.
struct PairRecorder {
    void AddPair(void* a, void* b)
    {
        auto ia = reinterpret_cast<intptr_t>(a), ib = reinterpret_cast<intptr_t>(b);
        // Order is normalised, so an expectation does not depend on which proxy was searched from.
        pairs.emplace_back(std::min(ia, ib), std::max(ia, ib));
    }
    std::vector<std::pair<intptr_t, intptr_t>> pairs;
};

// The tag is stored as a pointer value and never dereferenced.
void* Tag(intptr_t tag)
{
    return reinterpret_cast<void*>(tag);
}

TEST(phBroadPhase, ReportsEachOverlappingPairOnce)
{
    phBroadPhase bp;
    int32_t a = bp.CreateProxy(Box(0, 0), Tag(1));
    int32_t b = bp.CreateProxy(Box(0.8f, 0), Tag(2));
    int32_t c = bp.CreateProxy(Box(10, 0), Tag(3));
    EXPECT_EQ(bp.GetProxyCount(), 3);

    PairRecorder first;
    bp.UpdatePairs(&first);
    // a spans x [-0.5, 0.5] and b spans [0.3, 1.3], so only they overlap. c at x 10 is far from
    // both.
    EXPECT_EQ(first.pairs, (std::vector<std::pair<intptr_t, intptr_t>>{{1, 2}}));
    EXPECT_EQ(bp.GetMoveCount(), 0);
    EXPECT_TRUE(bp.TestOverlap(a, b));
    EXPECT_FALSE(bp.TestOverlap(a, c));

    // Only proxies that moved are searched: c joins a, and b stays put.
    bp.MoveProxy(c, Box(-0.7f, 0), phVec2(-10.7f, 0));
    PairRecorder second;
    bp.UpdatePairs(&second);
    EXPECT_EQ(second.pairs, (std::vector<std::pair<intptr_t, intptr_t>>{{1, 3}}));

    // Touching both ends of a pair still reports it once.
    bp.TouchProxy(a);
    bp.TouchProxy(b);
    PairRecorder third;
    bp.UpdatePairs(&third);
    EXPECT_EQ(third.pairs, (std::vector<std::pair<intptr_t, intptr_t>>{{1, 2}, {1, 3}}));
}

TEST(phBroadPhase, SmallMovesStayInTheFatBoxAndLargeOnesLookAhead)
{
    phBroadPhase bp;
    int32_t id = bp.CreateProxy(Box(0, 0), Tag(1));
    // The fat box adds a 0.1 margin: -0.5 - 0.1 = -0.6.
    EXPECT_TRUE(VecNear(bp.GetFatAABB(id).lowerBound, phVec2(-0.6f, -0.6f), 1e-6f));
    PairRecorder ignored;
    bp.UpdatePairs(&ignored);

    // The box [-0.45, 0.55] still lies inside the fat box [-0.6, 0.6], so no move is recorded.
    bp.MoveProxy(id, Box(0.05f, 0), phVec2(0.05f, 0));
    EXPECT_EQ(bp.GetMoveCount(), 0);

    // The box [0.5, 1.5] leaves the fat box. The new fat box gets the 0.1 margin and is stretched
    // by twice the displacement on the side of motion: 1.5 + 0.1 + 2·1.
    bp.MoveProxy(id, Box(1, 0), phVec2(1, 0));
    EXPECT_EQ(bp.GetMoveCount(), 1);
    const phAABB& fat = bp.GetFatAABB(id);
    EXPECT_TRUE(VecNear(fat.lowerBound, phVec2(0.4f, -0.6f), 1e-6f));
    EXPECT_TRUE(VecNear(fat.upperBound, phVec2(1.5f + 0.1f + 2.0f, 0.6f), 1e-6f));

    // The displacement (-1, -3) doubled extends the lower bound by 2 in x and 6 in y, and the
    // upper bound keeps only the margin.
    bp.MoveProxy(id, Box(0, -3), phVec2(-1, -3));
    const phAABB& down = bp.GetFatAABB(id);
    EXPECT_TRUE(VecNear(down.lowerBound, phVec2(-0.6f - 2.0f, -3.6f - 6.0f), 1e-5f));
    EXPECT_TRUE(VecNear(down.upperBound, phVec2(0.6f, -2.4f), 1e-5f));
}

TEST(phBroadPhase, ADestroyedProxyLeavesTheMoveBuffer)
{
    phBroadPhase bp;
    bp.CreateProxy(Box(0, 0), Tag(1));
    int32_t doomed = bp.CreateProxy(Box(0.5f, 0), Tag(2));
    bp.CreateProxy(Box(0.2f, 0.2f), Tag(3));
    // The proxy is destroyed before any update, so its pending move must be dropped. Proxies 1 and
    // 3 still overlap.
    bp.DestroyProxy(doomed);
    EXPECT_EQ(bp.GetProxyCount(), 2);
    PairRecorder pairs;
    bp.UpdatePairs(&pairs);
    EXPECT_EQ(pairs.pairs, (std::vector<std::pair<intptr_t, intptr_t>>{{1, 3}}));
}

TEST(phDynamicTree, RefusesIdsThatAreNotLeaves)
{
    phtest::CheckRecorder checks;
    phDynamicTree tree;
    int32_t a = tree.CreateProxy(Box(0, 0), nullptr);
    tree.CreateProxy(Box(3, 0), nullptr);
    int32_t parent = 2; // the inner node made by the second insertion
    // Moving a non-leaf node is refused with false.
    EXPECT_FALSE(tree.MoveProxy(parent, Box(9, 9), phVec2(0, 0)));
    EXPECT_TRUE(checks.Saw("m_nodes[proxyId].IsLeaf()"));
    tree.DestroyProxy(1000);
    EXPECT_TRUE(checks.Saw("0 <= proxyId && proxyId < m_nodeCapacity"));
    // An out-of-range id yields null user data.
    EXPECT_EQ(tree.GetUserData(-1), nullptr);
    EXPECT_TRUE(tree.Validate());
    tree.DestroyProxy(a);
    EXPECT_TRUE(tree.Validate());
}

TEST(phDynamicTree, LeavesAlongALineKeepTheTreeLogarithmic)
{
    phDynamicTree tree;
    for (int i = 0; i < 1000; ++i) {
        tree.CreateProxy(Box(static_cast<float>(i), 0), nullptr);
    }
    EXPECT_TRUE(tree.Validate());
    // 1000 leaves plus 999 inner nodes.
    EXPECT_EQ(tree.GetNodeCount(), 1999);
    EXPECT_LE(tree.GetHeight(), 14); // 1.44 log2(1000)
    EXPECT_LE(tree.GetMaxBalance(), 1);
}

// Collects query hits.
struct QueryRecorder {
    // Returns true each time, so that every hit is recorded.
    bool QueryCallback(int32_t proxyId)
    {
        hits.insert(proxyId);
        return true;
    }
    std::set<int32_t> hits;
};

TEST(phDynamicTree, StaysSoundAndBalancedUnderRandomChanges)
{
    // A fixed seed makes any failure reproducible.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
    std::uniform_real_distribution<float> size(0.1f, 2.0f);
    std::uniform_real_distribution<float> step(-3.0f, 3.0f);

    phDynamicTree tree;
    std::vector<std::pair<int32_t, phAABB>> live;
    auto randomBox = [&] { return Box(coord(random), coord(random), size(random), size(random)); };

    for (int op = 0; op < 3000; ++op) {
        int kind = static_cast<int>(random() % 4);
        // Kinds 0 and 1 create, so half of all operations insert. An empty tree always inserts.
        if (live.empty() || kind <= 1) {
            phAABB box = randomBox();
            live.emplace_back(tree.CreateProxy(box, nullptr), box);
        } else if (kind == 2) {
            auto& entry = live[random() % live.size()];
            phVec2 d(step(random), step(random));
            phAABB moved{entry.second.lowerBound + d, entry.second.upperBound + d};
            // The displacement is also passed as the move's predicted motion.
            tree.MoveProxy(entry.first, moved, d);
            entry.second = moved;
        } else {
            size_t index = random() % live.size();
            tree.DestroyProxy(live[index].first);
            live.erase(live.begin() + static_cast<long>(index));
        }

        if (op % 100 != 99) {
            continue;
        }
        ASSERT_TRUE(tree.Validate()) << "after operation " << op;
        int32_t leaves = static_cast<int32_t>(live.size());
        // Worked: with 100 leaves, 1.44·log2(102) ≈ 9.6, which rounds up to 10, plus 1 gives a
        // height limit of 11.
        EXPECT_LE(tree.GetHeight(), static_cast<int32_t>(std::ceil(1.44 * std::log2(leaves + 2.0))) + 1);

        // A query finds exactly the leaves whose fat boxes overlap.
        phAABB query = randomBox();
        // The query is enlarged so it hits more leaves.
        query.upperBound += phVec2(10, 10);
        QueryRecorder recorder;
        tree.Query(&recorder, query);
        std::set<int32_t> expected;
        for (const auto& entry : live) {
            EXPECT_TRUE(tree.GetFatAABB(entry.first).Contains(entry.second));
            if (phTestOverlap(tree.GetFatAABB(entry.first), query)) {
                expected.insert(entry.first);
            }
        }
        EXPECT_EQ(recorder.hits, expected) << "after operation " << op;
    }
}

TEST(phGrowableStack, MovesToTheHeapOnlyWhenFull)
{
    // Inline room for four items.
    phGrowableStack<int32_t, 4> stack;
    for (int i = 0; i < 4; ++i) {
        stack.Push(i);
    }
    EXPECT_FALSE(stack.IsOnHeap());
    // The fifth push overflows the inline room and moves the items to the heap.
    for (int i = 4; i < 20; ++i) {
        stack.Push(i);
    }
    EXPECT_TRUE(stack.IsOnHeap());
    // Pops come back in LIFO order across the move.
    for (int i = 19; i >= 0; --i) {
        ASSERT_EQ(stack.Pop(), i);
    }
    EXPECT_EQ(stack.GetCount(), 0);
}

} // namespace
