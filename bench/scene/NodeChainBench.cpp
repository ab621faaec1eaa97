// Building a chain of nested nodes, each node the only child of the one
// before: top down (every new node goes under the deepest one) and bottom up
// (the chain so far goes under a new root). Adding a child costs the same
// however deep the tree already is, so a chain ten times as long takes about
// ten times as long to build: the ratios compare 100,000 nodes with 10,000.
// The chains are taken apart from the bottom, never by a recursive release.

#include "bench/support/BenchMain.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"

#include <vector>

namespace e2d::bench {
namespace {

constexpr double kLinearRatio = 25.0; // 10 when linear, hundreds when quadratic

// `count` retained nodes, not yet related.
std::vector<Node*> makeNodes(int count)
{
    std::vector<Node*> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        Node* node = Node::create();
        node->retain();
        nodes.push_back(node);
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    return nodes;
}

// Detaches every node from the deepest up, then releases them all.
void takeApart(std::vector<Node*>& nodes)
{
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        (*it)->removeFromParentAndCleanup(false);
    }
    for (Node* node : nodes) {
        node->removeAllChildren();
        node->release();
    }
    nodes.clear();
}

// Times building chains of state.range(0) nodes, top down or bottom up.
void buildChains(benchmark::State& state, bool topDown)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Node*> nodes = makeNodes(count);
        state.ResumeTiming();
        for (int step = 1; step < count; ++step) {
            const int i = topDown ? step : count - step;
            nodes[i - 1]->addChild(nodes[i]);
        }
        state.PauseTiming();
        takeApart(nodes);
        state.ResumeTiming();
    }
}

void BM_ChainTopDown(benchmark::State& state)
{
    buildChains(state, true);
}

void BM_ChainBottomUp(benchmark::State& state)
{
    buildChains(state, false);
}

BENCHMARK(BM_ChainTopDown)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ChainBottomUp)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);
E2D_BENCH_RATIO("node_chain_top_down_100k_over_10k", "BM_ChainTopDown/100000/iterations:10",
                "BM_ChainTopDown/10000/iterations:10", "<=", kLinearRatio);
E2D_BENCH_RATIO("node_chain_bottom_up_100k_over_10k", "BM_ChainBottomUp/100000/iterations:10",
                "BM_ChainBottomUp/10000/iterations:10", "<=", kLinearRatio);

} // namespace
} // namespace e2d::bench

E2D_BENCH_MAIN()
