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

// One contact point, with rA and rB (from each body's centre to the point)
// kept as their cross products with the normal and the tangent, which is all
// the velocity iterations need of them.
struct phVelocityConstraintPoint {
    float rnA, rnB; // rA x normal, rB x normal
    float rtA, rtB; // rA x tangent, rB x tangent
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias; // restitution target
};

// The fields the velocity iterations read come first, then the first point,
// so that a one-point contact touches as few cache lines as possible.
struct phContactVelocityConstraint {
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    phVec2 normal;
    float friction;
    float tangentSpeed;
    int32_t pointCount; // 1 or 2 (lowered from 2 to 1 when the points are nearly redundant)
    phVelocityConstraintPoint points[ph_maxManifoldPoints];
    phMat22 normalMass; // inverse of K, for the block solver
    phMat22 K;
    float restitution;
    int32_t contactIndex;
};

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
    phContactVelocityConstraint* m_velocityConstraints;
    CachedRotation* m_rotations; // one per island body the contacts touch
    phContact** m_contacts;
    int32_t m_count;
};
