#include "physics/dynamics/contacts/phContactSolver.h"

#include "physics/common/phFloat4.h"
#include "physics/common/phStackAllocator.h"
#include "physics/dynamics/contacts/phContact.h"
#include "physics/dynamics/phBody.h"

#include <cstdint>
#include <limits>

namespace {

constexpr uintptr_t kCacheLine = 64;

// Keeps the two-point block solver away from nearly singular matrices.
constexpr float kMaxConditionNumber = 1000.0f;

// The normal (from A to B), the separation and the offsets of the contact
// point from both centres of mass for point index of a position constraint,
// with the bodies' centres at cA, cB and their rotations qA, qB. The
// constraint's local points are measured from their bodies' centres of mass,
// so no transform origin is needed.
struct PositionSolverManifold {
    void Initialize(const phContactPositionConstraint* pc, const phVec2& cA, const phRot& qA, const phVec2& cB,
                    const phRot& qB, int32_t index)
    {
        float radii = pc->radiusA + pc->radiusB;
        switch (pc->type) {
        case phManifold::e_circles: {
            phVec2 offsetA = phMul(qA, pc->localPoint);
            phVec2 offsetB = phMul(qB, pc->localPoints[0]);
            phVec2 d = (cB - cA) + (offsetB - offsetA); // from circle centre A to circle centre B
            normal = d;
            normal.Normalize();
            // The point is halfway between the two circle centres.
            rA = offsetA + 0.5f * d;
            rB = offsetB - 0.5f * d;
            separation = phDot(d, normal) - radii;
            break;
        }
        case phManifold::e_faceA: {
            normal = phMul(qA, pc->localNormal);
            phVec2 planeOffset = phMul(qA, pc->localPoint);
            rB = phMul(qB, pc->localPoints[index]); // the clip point is the contact point
            rA = (cB - cA) + rB;
            separation = phDot(rA - planeOffset, normal) - radii;
            break;
        }
        case phManifold::e_faceB: {
            normal = phMul(qB, pc->localNormal);
            phVec2 planeOffset = phMul(qB, pc->localPoint);
            rA = phMul(qA, pc->localPoints[index]);
            rB = (cA - cB) + rA;
            separation = phDot(rB - planeOffset, normal) - radii;
            // Keep the normal pointing from A to B.
            normal = -normal;
            break;
        }
        default:
            normal.SetZero();
            rA.SetZero();
            rB.SetZero();
            separation = 0.0f;
            break;
        }
    }

    phVec2 normal;
    phVec2 rA, rB;
    float separation;
};

// Contacts, fixtures and shapes sit wherever the block allocator put them, so
// reading them one after the other would wait on memory at every step. While
// contact i is copied, ask for what later iterations read: the contact
// kContactLead ahead, the fixtures of the one kFixtureLead ahead (that contact
// has arrived by now) and the shapes of the one kShapeLead ahead.
constexpr int32_t kContactLead = 8;
constexpr int32_t kFixtureLead = 4;
constexpr int32_t kShapeLead = 2;

void PrefetchAhead(phContact* const* contacts, int32_t count, int32_t i)
{
    if (i + kContactLead < count) {
        contacts[i + kContactLead]->Prefetch();
    }
    if (i + kFixtureLead < count) {
        __builtin_prefetch(contacts[i + kFixtureLead]->m_fixtureA);
        __builtin_prefetch(contacts[i + kFixtureLead]->m_fixtureB);
    }
    if (i + kShapeLead < count) {
        __builtin_prefetch(contacts[i + kShapeLead]->m_fixtureA->GetShape());
        __builtin_prefetch(contacts[i + kShapeLead]->m_fixtureB->GetShape());
    }
}

} // namespace

phContactSolver::phContactSolver(const phContactSolverDef* def)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    m_positionConstraints = static_cast<phContactPositionConstraint*>(
        m_allocator->Allocate(m_count * static_cast<int32_t>(sizeof(phContactPositionConstraint))));
    // The velocity records start on a cache line, so that each of them
    // covers whole lines (the stack allocator aligns to 16 bytes).
    m_velocityBlock = m_allocator->Allocate(m_count * static_cast<int32_t>(sizeof(phContactVelocityConstraint)) +
                                            kCacheLine - 16);
    m_velocityConstraints = reinterpret_cast<phContactVelocityConstraint*>(
        (reinterpret_cast<uintptr_t>(m_velocityBlock) + kCacheLine - 1) & ~static_cast<uintptr_t>(kCacheLine - 1));
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;

    // Room to remember each body's rotation (no angle matches NaN, so each
    // rotation is computed on first use).
    int32_t bodyCount = def->bodyCount;
    m_rotations = static_cast<CachedRotation*>(
        m_allocator->Allocate(bodyCount * static_cast<int32_t>(sizeof(CachedRotation))));
    // The velocity iterations carry each velocity's pad along in their
    // arithmetic: make it a plain zero.
    for (int32_t i = 0; i < bodyCount; ++i) {
        m_rotations[i].angle = std::numeric_limits<float>::quiet_NaN();
        m_rotations[i].q.SetIdentity();
        m_velocities[i].pad = 0.0f;
    }

    // Copy what the solver needs out of the contacts and bodies.
    for (int32_t i = 0; i < m_count; ++i) {
        PrefetchAhead(m_contacts, m_count, i);
        phContact* contact = m_contacts[i];
        phFixture* fixtureA = contact->m_fixtureA;
        phFixture* fixtureB = contact->m_fixtureB;
        float radiusA = fixtureA->GetShape()->m_radius;
        float radiusB = fixtureB->GetShape()->m_radius;
        phBody* bodyA = fixtureA->GetBody();
        phBody* bodyB = fixtureB->GetBody();
        phManifold* manifold = contact->GetManifold();

        int32_t pointCount = manifold->pointCount;
        if (!phCheck(pointCount > 0)) {
            pointCount = 0;
        }

        phContactVelocityConstraint* vc = m_velocityConstraints + i;
        vc->friction = contact->m_friction;
        vc->restitution = contact->m_restitution;
        vc->tangentSpeed = contact->m_tangentSpeed;
        vc->indexA = bodyA->m_islandIndex;
        vc->indexB = bodyB->m_islandIndex;
        vc->invMassA = bodyA->m_invMass;
        vc->invMassB = bodyB->m_invMass;
        vc->invIA = bodyA->m_invI;
        vc->invIB = bodyB->m_invI;
        vc->contactIndex = i;
        vc->pointCount = pointCount;

        phContactPositionConstraint* pc = m_positionConstraints + i;
        pc->indexA = bodyA->m_islandIndex;
        pc->indexB = bodyB->m_islandIndex;
        pc->invMassA = bodyA->m_invMass;
        pc->invMassB = bodyB->m_invMass;
        pc->localCenterA = bodyA->m_sweep.localCenter;
        pc->localCenterB = bodyB->m_sweep.localCenter;
        pc->invIA = bodyA->m_invI;
        pc->invIB = bodyB->m_invI;
        pc->localNormal = manifold->localNormal;
        // The position solver measures the manifold's points from the centre of
        // mass of the body each belongs to: the reference body for localPoint
        // (A for circles), the other one for localPoints.
        const phVec2& referenceCenter = manifold->type == phManifold::e_faceB ? pc->localCenterB : pc->localCenterA;
        const phVec2& incidentCenter = manifold->type == phManifold::e_faceB ? pc->localCenterA : pc->localCenterB;
        pc->localPoint = manifold->localPoint - referenceCenter;
        pc->rotates = manifold->type != phManifold::e_circles || pc->localPoint != phVec2(0.0f, 0.0f);
        pc->pointCount = pointCount;
        pc->radiusA = radiusA;
        pc->radiusB = radiusB;
        pc->type = manifold->type;

        // Every row starts empty (rows past the point count stay so); the
        // points' impulses are carried over from the last step when warm starting.
        for (int32_t k = 0; k < 4; ++k) {
            vc->impulses[k] = 0.0f;
            vc->armA[k] = 0.0f;
            vc->armB[k] = 0.0f;
        }
        for (int32_t j = 0; j < pointCount; ++j) {
            const phManifoldPoint* cp = manifold->points + j;
            if (m_step.warmStarting) {
                vc->impulses[2 + j] = m_step.dtRatio * cp->normalImpulse;
                vc->impulses[j] = m_step.dtRatio * cp->tangentImpulse;
            }
            pc->localPoints[j] = cp->localPoint - incidentCenter;
            pc->rotates = pc->rotates || pc->localPoints[j] != phVec2(0.0f, 0.0f);
        }
    }
}

phContactSolver::~phContactSolver()
{
    m_allocator->Free(m_rotations);
    m_allocator->Free(m_velocityBlock);
    m_allocator->Free(m_positionConstraints);
}

void phContactSolver::InitializeVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i) {
        phContactVelocityConstraint* vc = m_velocityConstraints + i;
        const phContactPositionConstraint* pc = m_positionConstraints + i;
        if (vc->pointCount == 0) {
            continue;
        }

        // The contact's manifold, rebuilt from the copy kept in the position
        // constraint so that the contact itself is not read again.
        phManifold manifold;
        manifold.type = pc->type;
        manifold.pointCount = pc->pointCount;
        manifold.localNormal = pc->localNormal;
        manifold.localPoint = pc->localPoint;
        for (int32_t j = 0; j < pc->pointCount; ++j) {
            manifold.points[j].localPoint = pc->localPoints[j];
        }

        int32_t indexA = vc->indexA;
        int32_t indexB = vc->indexB;
        float mA = vc->invMassA;
        float mB = vc->invMassB;
        float iA = vc->invIA;
        float iB = vc->invIB;

        phVec2 cA = m_positions[indexA].c;
        float aA = m_positions[indexA].a;
        phVec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        phVec2 cB = m_positions[indexB].c;
        float aB = m_positions[indexB].a;
        phVec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;

        // Its local points are measured from the centres of mass, so the
        // bodies' frames are placed at their centres (and two centred circles
        // need no rotation).
        const phRot identity(0.0f);
        phTransform xfA(cA, pc->rotates ? RotationOf(indexA, aA) : identity);
        phTransform xfB(cB, pc->rotates ? RotationOf(indexB, aB) : identity);
        phWorldManifold worldManifold;
        worldManifold.Initialize(&manifold, xfA, pc->radiusA, xfB, pc->radiusB);

        const phVec2 normal = worldManifold.normal;
        const phVec2 tangent = phCross(normal, 1.0f);
        vc->directions[0] = tangent.x;
        vc->directions[1] = tangent.y;
        vc->directions[2] = normal.x;
        vc->directions[3] = normal.y;

        int32_t pointCount = vc->pointCount;
        for (int32_t j = 0; j < pointCount; ++j) {
            phVec2 rA = worldManifold.points[j] - cA;
            phVec2 rB = worldManifold.points[j] - cB;

            float rnA = phCross(rA, normal);
            float rnB = phCross(rB, normal);
            float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            vc->normalMass[j] = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            float rtA = phCross(rA, tangent);
            float rtB = phCross(rB, tangent);
            float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vc->tangentMass[j] = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            vc->armA[j] = rtA;
            vc->armB[j] = rtB;
            vc->armA[2 + j] = rnA;
            vc->armB[2 + j] = rnB;

            // Bounce only when the approach is faster than the threshold.
            vc->velocityBias[j] = 0.0f;
            float vRel = phDot(normal, vB - vA) + wB * rnB - wA * rnA;
            if (vRel < -ph_velocityThreshold) {
                vc->velocityBias[j] = -vc->restitution * vRel;
            }
        }

        // Prepare the block solver, unless the two points are nearly redundant.
        if (vc->pointCount == 2) {
            float rn1A = vc->armA[2];
            float rn1B = vc->armB[2];
            float rn2A = vc->armA[3];
            float rn2B = vc->armB[3];

            float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;

            if (k11 * k11 < kMaxConditionNumber * (k11 * k22 - k12 * k12)) {
                phMat22 K(phVec2(k11, k12), phVec2(k12, k22));
                phMat22 normalMass = K.GetInverse();
                vc->K[0] = k11;
                vc->K[1] = k12;
                vc->K[2] = k12;
                vc->K[3] = k22;
                vc->negNormalMass[0] = -normalMass.ex.x;
                vc->negNormalMass[1] = -normalMass.ex.y;
                vc->negNormalMass[2] = -normalMass.ey.x;
                vc->negNormalMass[3] = -normalMass.ey.y;
            } else {
                vc->pointCount = 1;
            }
        }

        // What an impulse along each row does to the bodies, and to the
        // relative velocities of the rows solved after it: a tangent impulse
        // at point i changes the tangent row of point 2 and the normal rows
        // through the bodies' shared motion (t . n = 0, t . t = 1 up to rounding).
        const phFloat4 massA = phFloat4::Set(mA, mA, iA, 0.0f);
        const phFloat4 massB = phFloat4::Set(mB, mB, iB, 0.0f);
        for (int32_t j = 0; j < 2; ++j) {
            phContactVelocityConstraint::Response& response = vc->responses[j];
            (massA * phFloat4::Set(tangent.x, tangent.y, vc->armA[j], 0.0f)).Store(response.tangentA);
            (massB * phFloat4::Set(tangent.x, tangent.y, vc->armB[j], 0.0f)).Store(response.tangentB);
            (massA * phFloat4::Set(normal.x, normal.y, vc->armA[2 + j], 0.0f)).Store(response.normalA);
            (massB * phFloat4::Set(normal.x, normal.y, vc->armB[2 + j], 0.0f)).Store(response.normalB);
        }
        const float* arA = vc->armA;
        const float* arB = vc->armB;
        ((phFloat4::Splat(iA) * phFloat4::Set(arA[0], arA[0], arA[1], arA[1])) * phFloat4::Set(arA[2], arA[3], arA[2], arA[3]) +
         (phFloat4::Splat(iB) * phFloat4::Set(arB[0], arB[0], arB[1], arB[1])) * phFloat4::Set(arB[2], arB[3], arB[2], arB[3]))
            .Store(vc->tangentToNormal);
        vc->tangentCoupling = (mA + mB) * phDot(tangent, tangent) + iA * vc->armA[0] * vc->armA[1] +
                              iB * vc->armB[0] * vc->armB[1];
    }
}

void phContactSolver::WarmStart()
{
    for (int32_t i = 0; i < m_count; ++i) {
        const phContactVelocityConstraint* vc = m_velocityConstraints + i;

        int32_t indexA = vc->indexA;
        int32_t indexB = vc->indexB;
        float mA = vc->invMassA;
        float iA = vc->invIA;
        float mB = vc->invMassB;
        float iB = vc->invIB;
        int32_t pointCount = vc->pointCount;

        phVec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        phVec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;

        phVec2 tangent(vc->directions[0], vc->directions[1]);
        phVec2 normal(vc->directions[2], vc->directions[3]);

        for (int32_t j = 0; j < pointCount; ++j) {
            float normalImpulse = vc->impulses[2 + j];
            float tangentImpulse = vc->impulses[j];
            phVec2 P = normalImpulse * normal + tangentImpulse * tangent;
            // r x P, from the cross products kept per row.
            wA -= iA * (normalImpulse * vc->armA[2 + j] + tangentImpulse * vc->armA[j]);
            vA -= mA * P;
            wB += iB * (normalImpulse * vc->armB[2 + j] + tangentImpulse * vc->armB[j]);
            vB += mB * P;
        }

        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

void phContactSolver::SolveVelocityConstraints()
{
    // Gauss-Seidel over the constraints in island order: each constraint reads
    // the velocities the previous ones wrote, so one iteration is a long chain
    // of dependent arithmetic, and the work is arranged to keep that chain
    // short. A constraint reads both bodies' velocities once and finds the
    // relative velocity along all its rows at once; each row's impulse then
    // updates the relative velocities of the rows after it through the
    // coefficients worked out when the constraints were set up, and the bodies
    // take the friction and normal impulses at the end. The terms that do not
    // wait on this constraint's velocities (the friction bounds, K times the
    // old impulses, the friction impulses' share of the velocity change) are
    // computed beside the chain rather than on it.
    for (int32_t i = 0; i < m_count; ++i) {
        phContactVelocityConstraint* vc = m_velocityConstraints + i;

        int32_t pointCount = vc->pointCount;
        if (!phCheck(pointCount == 1 || pointCount == 2)) {
            continue;
        }
        float* velocityA = &m_velocities[vc->indexA].v.x;
        float* velocityB = &m_velocities[vc->indexB].v.x;
        const phFloat4 vA = phFloat4::Load(velocityA); // (vx, vy, w, 0)
        const phFloat4 vB = phFloat4::Load(velocityB);

        // Relative velocity along every row: dv . direction + wB rB x d - wA rA x d.
        const phFloat4 dv = vB - vA;
        const phFloat4 directions = phFloat4::Load(vc->directions);
        const phFloat4 relative = (dv.Broadcast<0>() * directions.Shuffle<0, 0, 2, 2>() +
                                   dv.Broadcast<1>() * directions.Shuffle<1, 1, 3, 3>()) +
                                  (vB.Broadcast<2>() * phFloat4::Load(vc->armB) - vA.Broadcast<2>() * phFloat4::Load(vc->armA));
        float* impulses = vc->impulses;

        // Friction first: it is bounded by the normal impulse, and the normal
        // constraint matters more, so it gets the last word.
        const float friction = vc->friction;
        const float tangentSpeed = vc->tangentSpeed;
        auto frictionImpulse = [&](int32_t j, float vt) {
            float lambda = vc->tangentMass[j] * (tangentSpeed - vt);
            float maxFriction = friction * impulses[2 + j];
            float oldImpulse = impulses[j];
            float newImpulse = phClamp(oldImpulse + lambda, -maxFriction, maxFriction);
            impulses[j] = newImpulse;
            return newImpulse - oldImpulse;
        };

        const float d1 = frictionImpulse(0, relative.Lane<0>());
        const phFloat4 tangentToNormal = phFloat4::Load(vc->tangentToNormal);
        const phFloat4 normalRelative = relative.High() + phFloat4::Splat(d1) * tangentToNormal;
        phFloat4 dvA = phFloat4::Splat(d1) * phFloat4::Load(vc->responses[0].tangentA);
        phFloat4 dvB = phFloat4::Splat(d1) * phFloat4::Load(vc->responses[0].tangentB);

        if (pointCount == 1) {
            float vn = normalRelative.Lane<0>();
            float lambda = vc->normalMass[0] * (vc->velocityBias[0] - vn);
            float oldImpulse = impulses[2];
            float newImpulse = phFloat4::Max(oldImpulse + lambda, 0.0f);
            impulses[2] = newImpulse;
            const phFloat4 d = phFloat4::Splat(newImpulse - oldImpulse);
            (vA - dvA - d * phFloat4::Load(vc->responses[0].normalA)).Store(velocityA);
            (vB + dvB + d * phFloat4::Load(vc->responses[0].normalB)).Store(velocityB);
            continue;
        }

        const float d2 = frictionImpulse(1, relative.Lane<1>() + vc->tangentCoupling * d1);
        dvA = dvA + phFloat4::Splat(d2) * phFloat4::Load(vc->responses[1].tangentA);
        dvB = dvB + phFloat4::Splat(d2) * phFloat4::Load(vc->responses[1].tangentB);
        // Lanes 0 and 1: the normal rows' relative velocities after both friction impulses.
        const phFloat4 vn = normalRelative + phFloat4::Splat(d2) * tangentToNormal.High();

        // Block solver: the two normal impulses x must satisfy the linear
        // complementarity problem vn = K x + b, x >= 0, vn >= 0, x . vn = 0.
        // Try the four cases in turn; the first that holds is the answer.
        const float a1 = impulses[2], a2 = impulses[3];
        phCheck(a1 >= 0.0f && a2 >= 0.0f);
        const float* K = vc->K;
        // b = vn - bias - K a, with the velocity-free part summed first.
        const float offset1 = vc->velocityBias[0] + (K[0] * a1 + K[2] * a2);
        const float offset2 = vc->velocityBias[1] + (K[1] * a1 + K[3] * a2);
        const float b1 = vn.Lane<0>() - offset1;
        const float b2 = vn.Lane<1>() - offset2;

        // Case 1: both points push.
        const phFloat4 negM = phFloat4::Load(vc->negNormalMass);
        const phFloat4 x = phFloat4::Splat(b1) * negM + phFloat4::Splat(b2) * negM.High();
        float x1 = x.Lane<0>();
        float x2 = x.Lane<1>();
        bool solved = x1 >= 0.0f && x2 >= 0.0f;

        // Case 2: only the first point pushes.
        if (!solved) {
            x1 = -vc->normalMass[0] * b1;
            x2 = 0.0f;
            solved = x1 >= 0.0f && K[1] * x1 + b2 >= 0.0f;
        }

        // Case 3: only the second point pushes.
        if (!solved) {
            x1 = 0.0f;
            x2 = -vc->normalMass[1] * b2;
            solved = x2 >= 0.0f && K[2] * x2 + b1 >= 0.0f;
        }

        // Case 4: neither point pushes.
        if (!solved) {
            x1 = 0.0f;
            x2 = 0.0f;
            solved = b1 >= 0.0f && b2 >= 0.0f;
        }

        // The friction impulses' share first (known early), then the normal one.
        phFloat4 newA = vA - dvA;
        phFloat4 newB = vB + dvB;
        if (solved) {
            const phFloat4 dn1 = phFloat4::Splat(x1 - a1);
            const phFloat4 dn2 = phFloat4::Splat(x2 - a2);
            newA = newA - (dn1 * phFloat4::Load(vc->responses[0].normalA) + dn2 * phFloat4::Load(vc->responses[1].normalA));
            newB = newB + (dn1 * phFloat4::Load(vc->responses[0].normalB) + dn2 * phFloat4::Load(vc->responses[1].normalB));
            impulses[2] = x1;
            impulses[3] = x2;
        }
        newA.Store(velocityA);
        newB.Store(velocityB);
    }
}

void phContactSolver::StoreImpulses()
{
    for (int32_t i = 0; i < m_count; ++i) {
        const phContactVelocityConstraint* vc = m_velocityConstraints + i;
        phManifold* manifold = m_contacts[vc->contactIndex]->GetManifold();
        for (int32_t j = 0; j < vc->pointCount; ++j) {
            manifold->points[j].normalImpulse = vc->NormalImpulse(j);
            manifold->points[j].tangentImpulse = vc->TangentImpulse(j);
        }
    }
}

bool phContactSolver::SolvePositionConstraints()
{
    return SolvePositions(-1, -1, false);
}

bool phContactSolver::SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB)
{
    return SolvePositions(toiIndexA, toiIndexB, true);
}

bool phContactSolver::SolvePositions(int32_t toiIndexA, int32_t toiIndexB, bool toi)
{
    const float baumgarte = toi ? ph_toiBaumgarte : ph_baumgarte;
    const phRot identity(0.0f);
    float minSeparation = 0.0f;

    for (int32_t i = 0; i < m_count; ++i) {
        const phContactPositionConstraint* pc = m_positionConstraints + i;

        int32_t indexA = pc->indexA;
        int32_t indexB = pc->indexB;
        int32_t pointCount = pc->pointCount;

        // In a sub-step only the two bodies of the impact move.
        float mA = pc->invMassA;
        float iA = pc->invIA;
        float mB = pc->invMassB;
        float iB = pc->invIB;
        if (toi) {
            if (indexA != toiIndexA && indexA != toiIndexB) {
                mA = 0.0f;
                iA = 0.0f;
            }
            if (indexB != toiIndexA && indexB != toiIndexB) {
                mB = 0.0f;
                iB = 0.0f;
            }
        }
        const float mAB = mA + mB;

        phVec2 cA = m_positions[indexA].c;
        float aA = m_positions[indexA].a;
        phVec2 cB = m_positions[indexB].c;
        float aB = m_positions[indexB].a;

        for (int32_t j = 0; j < pointCount; ++j) {
            // Two circles centred on their bodies' centres of mass need no rotation.
            PositionSolverManifold psm;
            if (pc->rotates) {
                psm.Initialize(pc, cA, RotationOf(indexA, aA), cB, RotationOf(indexB, aB), j);
            } else {
                psm.Initialize(pc, cA, identity, cB, identity, j);
            }
            phVec2 normal = psm.normal;
            float separation = psm.separation;

            minSeparation = phMin(minSeparation, separation);

            // Push apart by a fraction of the overlap beyond the slop, capped.
            float C = phClamp(baumgarte * (separation + ph_linearSlop), -ph_maxLinearCorrection, 0.0f);
            if (C == 0.0f) {
                continue; // within the slop: the impulse would be zero
            }

            float rnA = phCross(psm.rA, normal);
            float rnB = phCross(psm.rB, normal);
            float K = mAB + (iA * rnA * rnA + iB * rnB * rnB);
            float impulse = K > 0.0f ? -C / K : 0.0f;

            phVec2 P = impulse * normal;
            cA -= mA * P;
            aA -= iA * (impulse * rnA);
            cB += mB * P;
            aB += iB * (impulse * rnB);
        }

        m_positions[indexA].c = cA;
        m_positions[indexA].a = aA;
        m_positions[indexB].c = cB;
        m_positions[indexB].a = aB;
    }

    // The solve is good enough when no point overlaps by more than the tolerance.
    const float tolerance = toi ? -1.5f * ph_linearSlop : -3.0f * ph_linearSlop;
    return minSeparation >= tolerance;
}
