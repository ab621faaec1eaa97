#pragma once
// Named test scenes for the physics engine, shared by the scene dump tool, the
// physics benchmark and the determinism test:
//   "pyramid20", "pyramid40"  a pyramid of unit boxes (20 or 40 rows) on a static ground
//   "rain"                    1,000 circles falling into a walled box
// Every scene steps at 1/60 s with 8 velocity and 3 position iterations.

#include "physics/dynamics/phWorld.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace phscenes {

constexpr float kTimeStep = 1.0f / 60.0f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr float kGravity = -10.0f;
constexpr float kFriction = 0.6f;

// Pyramid geometry: unit boxes, rows resting on each other, 0.1 gaps within a row.
constexpr float kBoxSize = 1.0f;
constexpr float kBoxSpacing = 1.1f;

// Rain geometry.
constexpr int kRainCount = 1000;
constexpr int kRainColumns = 25;
constexpr float kRainRadius = 0.5f;
constexpr float kRainSpacing = 1.2f;
constexpr float kRainBoxWidth = 40.0f; // inside the walls
constexpr float kRainWallHeight = 60.0f;

// The centre of box j (0-based) of row i (0 at the bottom) of a pyramid with rows rows.
inline void PyramidBoxCenter(int rows, int i, int j, float* x, float* y)
{
    int count = rows - i;
    *x = (static_cast<float>(j) - 0.5f * static_cast<float>(count - 1)) * kBoxSpacing;
    *y = 0.5f * kBoxSize + static_cast<float>(i) * kBoxSize;
}

// The centre of circle k of the rain: a staggered grid of columns above the box.
inline void RainCircleCenter(int k, float* x, float* y)
{
    int column = k % kRainColumns;
    int row = k / kRainColumns;
    float offset = (row % 2) ? 0.25f * kRainSpacing : 0.0f;
    *x = (static_cast<float>(column) - 0.5f * static_cast<float>(kRainColumns - 1)) * kRainSpacing + offset;
    *y = 2.0f + static_cast<float>(row) * kRainSpacing;
}

struct Scene {
    std::unique_ptr<phWorld> world;
    std::vector<phBody*> bodies; // the dynamic bodies, in creation order
    phBody* topBox = nullptr;    // pyramids: the box of the top row
    float topStartY = 0.0f;
};

// The scene names Build knows.
std::vector<std::string> SceneNames();

// Builds a named scene; false for an unknown name. allowSleeping false keeps
// every body awake (the benchmark compares full steps).
bool Build(const std::string& name, Scene* scene, bool allowSleeping = true);

void Step(Scene* scene);

// One line per dynamic body: "step index x y angle" with 9 significant digits.
void PrintPositions(std::FILE* out, const Scene& scene, int step);

} // namespace phscenes
