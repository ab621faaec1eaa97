// The physics engine beside a peer engine (Chipmunk2D, through its public
// API, with its own defaults: 10 iterations). Three scenes, each stepped 1,000
// times at 1/60 s (ours with 8 velocity and 3 position iterations): a pyramid
// of unit boxes with 20 rows and one with 40 rows on a static ground, and
// 1,000 circles raining into a walled box. Both engines keep every body awake
// (the peer does not sleep by default; we switch sleeping off), so both do a
// full step every time. For each scene: mean and max milliseconds per step
// for both engines, their ratio, and for the pyramids the height change of
// the top box (stability is reported beside time).
//
// The machine may be shared, so each scene runs kRuns times in each engine,
// the engines taking turns (and taking the first turn alternately) so that
// both meet the same load. Each engine's fastest run counts for the ratio, for
// both alike; the median run is reported beside it.

#include "bench/physics/PhysicsScenes.h"
#include "bench/support/BenchMain.h"

#include <chipmunk/chipmunk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSteps = 1000;
constexpr int kRuns = 7;

struct Timing {
    double meanMs = 0.0;
    double maxMs = 0.0;
    double topDy = 0.0; // pyramids: top box height at the end minus at the start
};

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename StepFn>
void TimeSteps(StepFn step, Timing* timing)
{
    double total = 0.0;
    double worst = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        Clock::time_point start = Clock::now();
        step();
        double ms = MillisecondsSince(start);
        total += ms;
        worst = ms > worst ? ms : worst;
    }
    timing->meanMs = total / kSteps;
    timing->maxMs = worst;
}

Timing RunOurs(const std::string& name)
{
    phscenes::Scene scene;
    phscenes::Build(name, &scene, /*allowSleeping=*/false);
    Timing timing;
    TimeSteps([&] { phscenes::Step(&scene); }, &timing);
    if (scene.topBox) {
        timing.topDy = scene.topBox->GetPosition().y - scene.topStartY;
    }
    return timing;
}

// The same scenes built with the peer engine's public API.
class PeerScene {
public:
    explicit PeerScene(const std::string& name)
    {
        m_space = cpSpaceNew();
        cpSpaceSetGravity(m_space, cpv(0.0, phscenes::kGravity));
        if (name == "pyramid20") {
            BuildPyramid(20);
        } else if (name == "pyramid40") {
            BuildPyramid(40);
        } else {
            BuildRain();
        }
    }

    ~PeerScene()
    {
        for (cpShape* shape : m_shapes) {
            cpSpaceRemoveShape(m_space, shape);
            cpShapeFree(shape);
        }
        for (cpBody* body : m_bodies) {
            cpSpaceRemoveBody(m_space, body);
            cpBodyFree(body);
        }
        cpSpaceFree(m_space);
    }

    void Step() { cpSpaceStep(m_space, phscenes::kTimeStep); }
    double TopDy() const { return m_top ? cpBodyGetPosition(m_top).y - m_topStartY : 0.0; }

private:
    void AddStaticBox(double x, double y, double hx, double hy)
    {
        cpShape* shape = cpBoxShapeNew2(cpSpaceGetStaticBody(m_space), cpBBNew(x - hx, y - hy, x + hx, y + hy), 0.0);
        cpShapeSetFriction(shape, phscenes::kFriction);
        cpSpaceAddShape(m_space, shape);
        m_shapes.push_back(shape);
    }

    cpBody* AddBody(double x, double y, double mass, double moment)
    {
        cpBody* body = cpBodyNew(mass, moment);
        cpBodySetPosition(body, cpv(x, y));
        cpSpaceAddBody(m_space, body);
        m_bodies.push_back(body);
        return body;
    }

    void AddShape(cpShape* shape)
    {
        cpShapeSetFriction(shape, phscenes::kFriction);
        cpSpaceAddShape(m_space, shape);
        m_shapes.push_back(shape);
    }

    void BuildPyramid(int rows)
    {
        AddStaticBox(0.0, -1.0, 0.5 * phscenes::kBoxSpacing * rows + 10.0, 1.0);
        const double size = phscenes::kBoxSize;
        const double mass = size * size; // density 1, as ours
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < rows - i; ++j) {
                float x, y;
                phscenes::PyramidBoxCenter(rows, i, j, &x, &y);
                cpBody* body = AddBody(x, y, mass, cpMomentForBox(mass, size, size));
                AddShape(cpBoxShapeNew(body, size, size, 0.0));
                m_top = body;
                m_topStartY = y;
            }
        }
    }

    void BuildRain()
    {
        const double halfWidth = 0.5 * phscenes::kRainBoxWidth;
        AddStaticBox(0.0, -1.0, halfWidth + 2.0, 1.0);
        AddStaticBox(-halfWidth - 1.0, 0.5 * phscenes::kRainWallHeight, 1.0, 0.5 * phscenes::kRainWallHeight);
        AddStaticBox(halfWidth + 1.0, 0.5 * phscenes::kRainWallHeight, 1.0, 0.5 * phscenes::kRainWallHeight);
        const double r = phscenes::kRainRadius;
        const double mass = M_PI * r * r; // density 1, as ours
        for (int k = 0; k < phscenes::kRainCount; ++k) {
            float x, y;
            phscenes::RainCircleCenter(k, &x, &y);
            cpBody* body = AddBody(x, y, mass, cpMomentForCircle(mass, 0.0, r, cpvzero));
            AddShape(cpCircleShapeNew(body, r, cpvzero));
        }
    }

    cpSpace* m_space;
    std::vector<cpBody*> m_bodies;
    std::vector<cpShape*> m_shapes;
    cpBody* m_top = nullptr;
    double m_topStartY = 0.0;
};

Timing RunPeer(const std::string& name)
{
    PeerScene scene(name);
    Timing timing;
    TimeSteps([&] { scene.Step(); }, &timing);
    timing.topDy = scene.TopDy();
    return timing;
}

// The fastest and the median of one engine's runs, by mean time per step.
struct RunSummary {
    Timing fastest;
    double medianMs = 0.0;
};

RunSummary Summarize(std::vector<Timing> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Timing& a, const Timing& b) { return a.meanMs < b.meanMs; });
    RunSummary summary;
    summary.fastest = runs.front();
    summary.medianMs = runs[runs.size() / 2].meanMs;
    return summary;
}

// Runs a scene kRuns times in each engine, alternating, with the engine that
// goes first changing every round.
void RunAlternating(const std::string& name, RunSummary* ours, RunSummary* peer)
{
    std::vector<Timing> oursRuns, peerRuns;
    for (int i = 0; i < kRuns; ++i) {
        if (i % 2 == 0) {
            oursRuns.push_back(RunOurs(name));
            peerRuns.push_back(RunPeer(name));
        } else {
            peerRuns.push_back(RunPeer(name));
            oursRuns.push_back(RunOurs(name));
        }
    }
    *ours = Summarize(oursRuns);
    *peer = Summarize(peerRuns);
}

} // namespace

int main()
{
    {
        cpSpace* probe = cpSpaceNew();
        std::printf("peer: Chipmunk2D %s, %d iterations (its default); ours: %d velocity, %d position iterations\n",
                    cpVersionString, cpSpaceGetIterations(probe), phscenes::kVelocityIterations,
                    phscenes::kPositionIterations);
        cpSpaceFree(probe);
    }

    for (const std::string& name : phscenes::SceneNames()) {
        RunSummary oursRuns, peerRuns;
        RunAlternating(name, &oursRuns, &peerRuns);
        const Timing& ours = oursRuns.fastest;
        const Timing& peer = peerRuns.fastest;
        std::printf("%-10s ours %.3f ms mean (median run %.3f), %.3f ms max | peer %.3f ms mean (median run %.3f), "
                    "%.3f ms max\n",
                    name.c_str(), ours.meanMs, oursRuns.medianMs, ours.maxMs, peer.meanMs, peerRuns.medianMs,
                    peer.maxMs);

        const std::string prefix = "physics." + name;
        e2d::bench::report(prefix + ".ours.mean", ours.meanMs, "ms");
        e2d::bench::report(prefix + ".ours.median_run_mean", oursRuns.medianMs, "ms");
        e2d::bench::report(prefix + ".ours.max", ours.maxMs, "ms");
        e2d::bench::report(prefix + ".peer.mean", peer.meanMs, "ms");
        e2d::bench::report(prefix + ".peer.median_run_mean", peerRuns.medianMs, "ms");
        e2d::bench::report(prefix + ".peer.max", peer.maxMs, "ms");
        if (name != "rain") {
            e2d::bench::report(prefix + ".ours.top_dy", ours.topDy, "m");
            e2d::bench::report(prefix + ".peer.top_dy", peer.topDy, "m");
        }
        e2d::bench::report(prefix + ".ours_over_peer.median_runs", oursRuns.medianMs / peerRuns.medianMs, "x");
        // Ours is to take at most 0.8 of the peer's time on every scene.
        e2d::bench::ratio(prefix + ".ours_over_peer", ours.meanMs / peer.meanMs, "<=", 0.8);
        if (name == "pyramid40") {
            e2d::bench::ratio(prefix + ".ours.top_offset", std::fabs(ours.topDy), "<=", 1.0);
        }
    }
    return 0;
}
