#pragma once
// phContactSolver: turns the touching, enabled contacts of one island into
// velocity and position constraints and solves them by sequential impulses
// (clamped accumulated impulses, a two-point block solver, warm starting,
// restitution above a threshold, non-linear position correction). It works on
// the island's position and velocity arrays and takes its storage from the
// stack allocator for the length of one island solve. Main thread only.

#include "physics/collision/phCollision.h"
#include "physics/dynamics/phTimeStep.h"

#include <cmath>
#include <cstddef>

class phBody;
class phContact;
class phStackAllocator;

// The velocity side of one contact. The velocity iterations see a contact as
// four rows, one per impulse it applies, kept side by side in four lanes:
// tangent at point 1, tangent at point 2, normal at point 1, normal at point 2
// (the point-2 lanes are unused for one point). A row is an impulse direction
// with its lever arms (rA and rB crossed with the direction).
//
// Each iteration must read the velocities the previous contact wrote, so the
// arithmetic from reading them to writing new ones is kept short: everything
// that only depends on the contact's geometry is folded into coefficients once
// per step. The rows arrive pre-multiplied by their effective masses (the
// normal rows of two points by the block solver's inverse matrix), so one pass
// over the two bodies' velocities gives the impulse each row asks for; each
// impulse then corrects the later rows' requests through fixed coefficients
// instead of going back to the bodies; and the bodies take all the impulses at
// the end. The block solver's first case (both points push) is the common one
// and is taken straight from those requests; the other cases are worked out
// from the rows as they stand when it fails.
struct alignas(64) phContactVelocityConstraint {
    // Read by every velocity iteration.
    float impulses[4]; // accumulated impulse of each row
    // The impulse each row asks for, per unit of relative velocity, as
    // coefficients of the bodies' velocity differences (x, y) and angular
    // velocities: minus the tangent masses on rows 1 and 2; on rows 3 and 4
    // minus the inverse of K for two points, or minus the normal mass for one.
    float requestX[4];
    float requestY[4];
    float requestA[4]; // of wA (taken away)
    float requestB[4]; // of wB
    // The part of each row's request that does not depend on the velocities:
    // the tangent speed times the tangent mass on rows 1 and 2, the
    // restitution bias through the normal masses on rows 3 and 4.
    float requestBias[4];
    // How the tangent impulses change the normal rows' requests:
    // (point 1 on row 3, point 1 on row 4, point 2 on row 3, point 2 on row 4).
    float tangentToNormal[4];
    // The same changes as one row per lane for point 1's tangent impulse:
    // (0, tangent coupling, point 1 on row 3, point 1 on row 4).
    float fromTangent1[4];
    int32_t indexA;
    int32_t indexB;
    int32_t pointCount; // 1 or 2 (lowered from 2 to 1 when the points are nearly redundant)
    float friction;
    float tangentCoupling; // how the tangent impulse at point 1 changes row 2's request
    // Velocity change per unit impulse, as (vx, vy, w, 0) of body A (taken
    // away) and body B (added), for the rows of point 1 and then of point 2.
    struct alignas(16) Response {
        float tangentA[4];
        float tangentB[4];
        float normalA[4];
        float normalB[4];
    } responses[2];
    // Two points: the tangent rows' responses with the normal impulses they
    // cause added, for when the block solver's first case holds.
    float throughNormalA[2][4];
    float throughNormalB[2][4];
    // The rows as they are, for warm starting and the block solver's other cases.
    float directions[4]; // (t.x, t.y, n.x, n.y), t = (n.y, -n.x)
    float armA[4];       // rA x direction of each row
    float armB[4];       // rB x direction of each row
    float K[4];                // block solver matrix, columns (k11, k12), (k12, k22)
    float tangentMass[2];
    float normalMass[2];
    float velocityBias[2]; // restitution target per point
    float invMassA, invMassB;
    float invIA, invIB;
    float restitution;
    float tangentSpeed;
    int32_t contactIndex;

    float NormalImpulse(int32_t point) const { return impulses[2 + point]; }
    float TangentImpulse(int32_t point) const { return impulses[point]; }
};
static_assert(offsetof(phContactVelocityConstraint, responses) + sizeof(phContactVelocityConstraint::Response) <= 256,
              "a one-point contact's iterations read its first four cache lines only");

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
    phBody* const* bodies;  // the island's bodies, whose rotations start the solver's rotation cache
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
    // Turns up to this many radians are made from the cached rotation.
    static constexpr float kSmallTurn = 1.0f / 64.0f;
    struct CachedRotation {
        float angle;
        phRot q;
    };

    bool SolvePositions(int32_t toiIndexA, int32_t toiIndexB, bool toi);
    // Copies what the solver needs out of the contacts and bodies, setting up
    // each contact's velocity constraint right after it when asked.
    void CopyContacts(bool initializeVelocities);
    void InitializeVelocityConstraint(int32_t i);
    // Fill the coefficients the velocity iterations work from, once the rows,
    // masses and biases are known, for a contact of two points (negM is minus
    // the inverse of K) or of one.
    static void SetUpTwoPoints(phContactVelocityConstraint* vc, const phVec2& tangent, const phVec2& normal,
                               const float negM[4]);
    static void SetUpOnePoint(phContactVelocityConstraint* vc, const phVec2& tangent, const phVec2& normal);
    // The block solver's cases 2 to 4, for a contact whose two normal impulses
    // do not both push; d1, d2 are the tangent impulses just applied.
    void SolveNormalCases(phContactVelocityConstraint* vc, float* velocityA, float* velocityB, float d1, float d2);
    // The rotation of island body index at angle a; it changes only when the
    // body's angle has changed since last asked (bit for bit: the sines of +0
    // and -0 differ in sign). Within one step's solve a rotation is turned from
    // the last one at most a few dozen times, each within a few units in the
    // last place, and every step starts again from the bodies' own rotations.
    const phRot& RotationOf(int32_t index, float a)
    {
        CachedRotation& cached = m_rotations[index];
        if (!phSameBits(cached.angle, a)) {
            const float turn = a - cached.angle;
            if (std::fabs(turn) <= kSmallTurn) {
                // A position correction turns a body by little: turn the cached
                // rotation by that much, with the turn's sine and cosine from
                // their series (the next terms are below float precision).
                const float turn2 = turn * turn;
                const float s = turn - turn * turn2 * (1.0f / 6.0f);
                const float c = 1.0f - 0.5f * turn2;
                const phRot q = cached.q;
                cached.q.s = q.s * c + q.c * s;
                cached.q.c = q.c * c - q.s * s;
            } else {
                cached.q.Set(a);
            }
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
    bool m_contactsCopied;
};
