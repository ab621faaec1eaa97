#pragma once
// phContactSolver: turns the touching, enabled contacts of one island into
// velocity and position constraints and solves them by sequential impulses
// (clamped accumulated impulses, a two-point block solver, warm starting,
// restitution above a threshold, non-linear position correction). It works on
// the island's position and velocity arrays and takes its storage from the
// stack allocator for the length of one island solve. Main thread only.

#include "physics/collision/phCollision.h"
#include "physics/dynamics/phTimeStep.h"

class phContact;
class phStackAllocator;

// The velocity side of one contact. The velocity iterations see a contact as
// four rows, one per impulse it applies, kept side by side in four lanes:
// tangent at point 1, tangent at point 2, normal at point 1, normal at point 2
// (the point-2 lanes are unused for one point). Each row is an impulse
// direction with its lever arms (rA and rB crossed with the direction), so the
// relative velocity along all four rows is one pass over the bodies'
// velocities; how each impulse changes the later rows' relative velocities is
// worked out once per step, so the rows follow each other without going back
// to the bodies in between. The fields the iterations read come first.
struct alignas(16) phContactVelocityConstraint {
    // What every contact reads: 128 bytes.
    float impulses[4];  // accumulated impulse of each row
    float directions[4]; // (t.x, t.y, n.x, n.y), t = (n.y, -n.x): rows 1, 2 go along t, rows 3, 4 along n
    float armA[4];      // rA x direction of each row
    float armB[4];      // rB x direction of each row
    // Change of the normal rows' relative velocities per unit tangent impulse:
    // (point 1 on normal 1, point 1 on normal 2, point 2 on normal 1, point 2 on normal 2).
    float tangentToNormal[4];
    int32_t indexA;
    int32_t indexB;
    int32_t pointCount; // 1 or 2 (lowered from 2 to 1 when the points are nearly redundant)
    float friction;
    float tangentSpeed;
    float tangentMass[2];
    float normalMass[2];
    float velocityBias[2]; // restitution target per point
    float tangentCoupling; // change of tangent 2's relative velocity per unit tangent impulse at point 1
    // Velocity change per unit impulse, as (vx, vy, w, 0) of body A (taken
    // away) and body B (added), for the rows of point 1 and then of point 2.
    struct alignas(16) Response {
        float tangentA[4];
        float tangentB[4];
        float normalA[4];
        float normalB[4];
    } responses[2];
    // The block solver's, for two points.
    float K[4];             // columns (k11, k12), (k12, k22)
    float negNormalMass[4]; // minus the inverse of K, same layout
    // Set up only.
    float invMassA, invMassB;
    float invIA, invIB;
    float restitution;
    int32_t contactIndex;

    float NormalImpulse(int32_t point) const { return impulses[2 + point]; }
    float TangentImpulse(int32_t point) const { return impulses[point]; }
};
static_assert(sizeof(phContactVelocityConstraint) == 320, "five cache lines, the first two all a one-point contact reads");

// The manifold's local points are kept measured from the centre of mass of the
// body whose frame they are in (the reference body for localPoint, the other
// body for localPoints), which is all the position iterations need of them.
struct phContactPositionConstraint {
    phVec2 localPoints[ph_maxManifoldPoints];
    phVec2 localNormal;
    phVec2 localPoint;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    phVec2 localCenterA, localCenterB;
    float invIA, invIB;
    phManifold::Type type;
    float radiusA, radiusB;
    int32_t pointCount;
    bool rotates; // false for two circles on their bodies' centres of mass, which need no rotation
};

struct phContactSolverDef {
    phTimeStep step;
    phContact** contacts;
    int32_t count;
    phPosition* positions;  // one per island body
    phVelocity* velocities; // one per island body
    int32_t bodyCount;      // island bodies (the length of positions and velocities)
    phStackAllocator* allocator;
};

class phContactSolver {
public:
    explicit phContactSolver(const phContactSolverDef* def);
    ~phContactSolver();
    phContactSolver(const phContactSolver&) = delete;
    phContactSolver& operator=(const phContactSolver&) = delete;

    void InitializeVelocityConstraints();
    void WarmStart();
    void SolveVelocityConstraints();
    // Writes the accumulated impulses back to the contacts' manifolds.
    void StoreImpulses();
    // True when the deepest penetration is within tolerance.
    bool SolvePositionConstraints();
    // The same for a time-of-impact sub-step: only the two named bodies move.
    bool SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB);

    const phContactVelocityConstraint* GetVelocityConstraints() const { return m_velocityConstraints; }
    int32_t GetCount() const { return m_count; }

private:
    // A body's rotation, remembered with the angle it was made from.
    struct CachedRotation {
        float angle;
        phRot q;
    };

    bool SolvePositions(int32_t toiIndexA, int32_t toiIndexB, bool toi);
    // The rotation of island body index at angle a; the sine and cosine are
    // computed again only when the body's angle has changed since last asked.
    const phRot& RotationOf(int32_t index, float a)
    {
        CachedRotation& cached = m_rotations[index];
        if (cached.angle != a) {
            cached.q.Set(a);
            cached.angle = a;
        }
        return cached.q;
    }

    phTimeStep m_step;
    phPosition* m_positions;
    phVelocity* m_velocities;
    phStackAllocator* m_allocator;
    phContactPositionConstraint* m_positionConstraints;
    phContactVelocityConstraint* m_velocityConstraints; // in m_velocityBlock, on a cache line
    void* m_velocityBlock;
    CachedRotation* m_rotations; // one per island body the contacts touch
    phContact** m_contacts;
    int32_t m_count;
};
