#pragma once
// The records a time step passes to its solvers: the step itself and the
// per-body position and velocity arrays of an island (one entry per island
// body, in the island's order, from the world's stack allocator).

#include "physics/common/phMath.h"

struct phTimeStep {
    float dt;      // seconds
    float inv_dt;  // 1 / dt, or 0 when dt is not positive
    float dtRatio; // dt times the previous step's 1 / dt (0 on the first step)
    int32_t velocityIterations;
    int32_t positionIterations;
    bool warmStarting;
};

// A body's centre of mass and angle during a solve.
struct phPosition {
    phVec2 c;
    float a;
};

// A body's linear and angular velocity during a solve. Padded to 16 bytes so
// that the contact solver moves one body's velocity as one aligned block (the
// pad holds nothing).
struct alignas(16) phVelocity {
    phVec2 v;
    float w;
    float pad;
};

// What joints get while an island is solved.
struct phSolverData {
    phTimeStep step;
    phPosition* positions;
    phVelocity* velocities;
};
