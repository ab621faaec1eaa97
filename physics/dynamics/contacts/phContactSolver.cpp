#include "physics/dynamics/contacts/phContactSolver.h"

#include "physics/common/phFloat4.h"
#include "physics/common/phStackAllocator.h"
#include "physics/dynamics/contacts/phContact.h"
#include "physics/dynamics/phBody.h"

#include <cstdint>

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

// Always inlined: a separate function that only loads and prefetches counts
// as free of side effects to the compiler, which then drops the calls.
__attribute__((always_inline)) inline void PrefetchAhead(phContact* const* contacts, int32_t count, int32_t i)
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

    // Room to remember each body's rotation, starting from the one each body
    // keeps with its transform.
    int32_t bodyCount = def->bodyCount;
    m_rotations = static_cast<CachedRotation*>(
        m_allocator->Allocate(bodyCount * static_cast<int32_t>(sizeof(CachedRotation))));
    // The velocity iterations carry each velocity's pad along in their
    // arithmetic: make it a plain zero.
    for (int32_t i = 0; i < bodyCount; ++i) {
        m_rotations[i].angle = def->bodies[i]->m_xfAngle;
        m_rotations[i].q = def->bodies[i]->m_xf.q;
        m_velocities[i].pad = 0.0f;
    }

    // The contacts are copied on first use, by the velocity set-up (in the same
    // pass, while each contact is at hand) or by the time-of-impact position
    // correction, which comes first in a sub-step.
    m_contactsCopied = false;
}

void phContactSolver::CopyContacts(bool initializeVelocities)
{
    m_contactsCopied = true;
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
        for (int32_t k = 0; k < 2; ++k) {
            vc->tangentMass[k] = 0.0f;
            vc->normalMass[k] = 0.0f;
            vc->velocityBias[k] = 0.0f;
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
        if (initializeVelocities) {
            InitializeVelocityConstraint(i);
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
    if (!m_contactsCopied) {
        CopyContacts(true);
        return;
    }
    for (int32_t i = 0; i < m_count; ++i) {
        InitializeVelocityConstraint(i);
    }
}

void phContactSolver::InitializeVelocityConstraint(int32_t i)
{
    phContactVelocityConstraint* vc = m_velocityConstraints + i;
    const phContactPositionConstraint* pc = m_positionConstraints + i;
    if (vc->pointCount == 0) {
        return;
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
    // bodies' frames are placed at their centres. Two centred circles need
    // no rotation: their manifold points are the centres themselves.
    phWorldManifold worldManifold;
    if (pc->rotates) {
        // The contact's manifold, rebuilt from the copy kept in the
        // position constraint so that the contact itself is not read again.
        phManifold manifold;
        manifold.type = pc->type;
        manifold.pointCount = pc->pointCount;
        manifold.localNormal = pc->localNormal;
        manifold.localPoint = pc->localPoint;
        for (int32_t j = 0; j < pc->pointCount; ++j) {
            manifold.points[j].localPoint = pc->localPoints[j];
        }
        phTransform xfA(cA, RotationOf(indexA, aA));
        phTransform xfB(cB, RotationOf(indexB, aB));
        worldManifold.Initialize(&manifold, xfA, pc->radiusA, xfB, pc->radiusB);
    } else {
        worldManifold.InitializeCircles(cA, pc->radiusA, cB, pc->radiusB);
    }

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
    // negM is minus the inverse of K, as columns.
    float negM[4] = {0.0f, 0.0f, 0.0f, 0.0f};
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
            negM[0] = -normalMass.ex.x;
            negM[1] = -normalMass.ex.y;
            negM[2] = -normalMass.ey.x;
            negM[3] = -normalMass.ey.y;
        } else {
            vc->pointCount = 1;
        }
    }
    if (vc->pointCount == 1) {
        SetUpOnePoint(vc, tangent, normal);
    } else {
        SetUpTwoPoints(vc, tangent, normal, negM);
    }
}

void phContactSolver::SetUpOnePoint(phContactVelocityConstraint* vc, const phVec2& tangent, const phVec2& normal)
{
    // SetUpTwoPoints for a single point, with the point-2 lanes left empty.
    const float mA = vc->invMassA, mB = vc->invMassB;
    const float iA = vc->invIA, iB = vc->invIB;
    const float rtA = vc->armA[0], rtB = vc->armB[0];
    const float rnA = vc->armA[2], rnB = vc->armB[2];
    const float tangentMass = vc->tangentMass[0];
    const float normalMass = vc->normalMass[0];

    phContactVelocityConstraint::Response& response = vc->responses[0];
    phFloat4::Set(mA * tangent.x, mA * tangent.y, iA * rtA, 0.0f).Store(response.tangentA);
    phFloat4::Set(mB * tangent.x, mB * tangent.y, iB * rtB, 0.0f).Store(response.tangentB);
    phFloat4::Set(mA * normal.x, mA * normal.y, iA * rnA, 0.0f).Store(response.normalA);
    phFloat4::Set(mB * normal.x, mB * normal.y, iB * rnB, 0.0f).Store(response.normalB);

    phFloat4::Set(-tangentMass * tangent.x, 0.0f, -normalMass * normal.x, 0.0f).Store(vc->requestX);
    phFloat4::Set(-tangentMass * tangent.y, 0.0f, -normalMass * normal.y, 0.0f).Store(vc->requestY);
    phFloat4::Set(-tangentMass * rtA, 0.0f, -normalMass * rnA, 0.0f).Store(vc->requestA);
    phFloat4::Set(-tangentMass * rtB, 0.0f, -normalMass * rnB, 0.0f).Store(vc->requestB);
    phFloat4::Set(tangentMass * vc->tangentSpeed, 0.0f, normalMass * vc->velocityBias[0], 0.0f)
        .Store(vc->requestBias);
    const float tangentOnNormal = iA * rtA * rnA + iB * rtB * rnB;
    vc->tangentToNormal[0] = -normalMass * tangentOnNormal;
    phFloat4::Set(0.0f, 0.0f, vc->tangentToNormal[0], 0.0f).Store(vc->fromTangent1);
}

void phContactSolver::SetUpTwoPoints(phContactVelocityConstraint* vc, const phVec2& tangent, const phVec2& normal,
                                     const float negM[4])
{
    const float mA = vc->invMassA, mB = vc->invMassB;
    const float iA = vc->invIA, iB = vc->invIB;
    const phFloat4 armA = phFloat4::Load(vc->armA);
    const phFloat4 armB = phFloat4::Load(vc->armB);
    const phFloat4 directionX = phFloat4::Set(tangent.x, tangent.x, normal.x, normal.x);
    const phFloat4 directionY = phFloat4::Set(tangent.y, tangent.y, normal.y, normal.y);

    // What a unit impulse along each row does to the bodies.
    const phFloat4 massA = phFloat4::Set(mA, mA, iA, 0.0f);
    const phFloat4 massB = phFloat4::Set(mB, mB, iB, 0.0f);
    for (int32_t j = 0; j < 2; ++j) {
        phContactVelocityConstraint::Response& response = vc->responses[j];
        (massA * phFloat4::Set(tangent.x, tangent.y, vc->armA[j], 0.0f)).Store(response.tangentA);
        (massB * phFloat4::Set(tangent.x, tangent.y, vc->armB[j], 0.0f)).Store(response.tangentB);
        (massA * phFloat4::Set(normal.x, normal.y, vc->armA[2 + j], 0.0f)).Store(response.normalA);
        (massB * phFloat4::Set(normal.x, normal.y, vc->armB[2 + j], 0.0f)).Store(response.normalB);
    }

    // How a tangent impulse changes the relative velocities of the rows after
    // it, through the bodies' shared motion (t . n = 0): both normal rows
    // (point i on normal j at 2 i + j), and tangent row 2 from point 1.
    const phFloat4 toNormal = phFloat4::Splat(iA) * armA.Shuffle<0, 0, 1, 1>() * armA.Shuffle<2, 3, 2, 3>() +
                              phFloat4::Splat(iB) * armB.Shuffle<0, 0, 1, 1>() * armB.Shuffle<2, 3, 2, 3>();
    const float tangentOnTangent =
        (mA + mB) * phDot(tangent, tangent) + iA * vc->armA[0] * vc->armA[1] + iB * vc->armB[0] * vc->armB[1];

    // The impulse each row asks for is gain times (target - relative
    // velocity): the tangent masses and the tangent speed on rows 1 and 2;
    // minus the inverse of K applied to (relative velocity - bias) on the
    // normal rows. The normal rows mix the two points' rows: weights first
    // of row 3 (gainOwn), then of row 4 (gainOther, lanes 2 and 3 only).
    const float gn11 = negM[0];
    const float gn21 = negM[1];
    const float gn12 = negM[2];
    const float gn22 = negM[3];
    const phFloat4 gainOwn = phFloat4::Set(-vc->tangentMass[0], -vc->tangentMass[1], gn11, gn21);
    const phFloat4 gainOther = phFloat4::Set(0.0f, 0.0f, gn12, gn22);
    (gainOwn * directionX + gainOther * directionX).Store(vc->requestX);
    (gainOwn * directionY + gainOther * directionY).Store(vc->requestY);
    (gainOwn * armA.Shuffle<0, 1, 2, 2>() + gainOther * armA.Shuffle<0, 1, 3, 3>()).Store(vc->requestA);
    (gainOwn * armB.Shuffle<0, 1, 2, 2>() + gainOther * armB.Shuffle<0, 1, 3, 3>()).Store(vc->requestB);
    const float tangentSpeed = vc->tangentSpeed;
    const float bias1 = vc->velocityBias[0], bias2 = vc->velocityBias[1];
    (phFloat4::Splat(0.0f) -
     (gainOwn * phFloat4::Set(tangentSpeed, tangentSpeed, bias1, bias1) + gainOther * phFloat4::Set(0.0f, 0.0f, bias2, bias2)))
        .Store(vc->requestBias);
    (phFloat4::Set(gn11, gn21, gn11, gn21) * toNormal.Shuffle<0, 0, 2, 2>() +
     phFloat4::Set(gn12, gn22, gn12, gn22) * toNormal.Shuffle<1, 1, 3, 3>())
        .Store(vc->tangentToNormal);
    vc->tangentCoupling = -vc->tangentMass[1] * tangentOnTangent;
    phFloat4::Set(0.0f, vc->tangentCoupling, vc->tangentToNormal[0], vc->tangentToNormal[1]).Store(vc->fromTangent1);

    // With both normal rows pushing, a tangent impulse also moves the bodies
    // through the normal impulses it changes.
    const phContactVelocityConstraint::Response* r = vc->responses;
    for (int32_t i = 0; i < 2; ++i) {
        const phFloat4 n1 = phFloat4::Splat(vc->tangentToNormal[2 * i]);
        const phFloat4 n2 = phFloat4::Splat(vc->tangentToNormal[2 * i + 1]);
        (phFloat4::Load(r[i].tangentA) + (n1 * phFloat4::Load(r[0].normalA) + n2 * phFloat4::Load(r[1].normalA)))
            .Store(vc->throughNormalA[i]);
        (phFloat4::Load(r[i].tangentB) + (n1 * phFloat4::Load(r[0].normalB) + n2 * phFloat4::Load(r[1].normalB)))
            .Store(vc->throughNormalB[i]);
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
    // of dependent arithmetic. A constraint reads both bodies' velocities once
    // and gets the impulse every row asks for in one pass; friction first (it
    // is bounded by the normal impulse, and the normal constraint matters
    // more, so it gets the last word), each impulse correcting the requests of
    // the rows after it; then the bodies take all the impulses.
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
        float* impulses = vc->impulses;
        const phFloat4 old = phFloat4::Load(impulses);

        // Each row's accumulated impulse plus its request: the new impulse
        // before clamping (before the block solver for two points), as long
        // as the rows before it add nothing.
        const phFloat4 dv = vB - vA;
        const phFloat4 fixed = phFloat4::Load(vc->requestBias) + old;
        const phFloat4 wanted =
            (dv.Broadcast<0>() * phFloat4::Load(vc->requestX) + dv.Broadcast<1>() * phFloat4::Load(vc->requestY)) +
            ((vB.Broadcast<2>() * phFloat4::Load(vc->requestB) - vA.Broadcast<2>() * phFloat4::Load(vc->requestA)) +
             fixed);

        // Friction at point 1, within the friction cone of its normal impulse.
        // The later rows' requests change by coupling x (new1 - old1); the
        // old1 part is taken off beside the chain, so that only new1 waits.
        const float friction = vc->friction;
        const float old1 = old.Lane<0>();
        const float max1 = friction * old.Lane<2>();
        const phFloat4 toNormal = phFloat4::Load(vc->tangentToNormal);
        const phFloat4 rest = wanted - phFloat4::Splat(old1) * phFloat4::Load(vc->fromTangent1);
        const float new1 = phClamp(wanted.Lane<0>(), -max1, max1);
        impulses[0] = new1;
        const float d1 = new1 - old1;
        const phContactVelocityConstraint::Response* responses = vc->responses;

        if (pointCount == 1) {
            const float oldNormal = old.Lane<2>();
            const float newNormal = phFloat4::Max(rest.Lane<2>() + vc->tangentToNormal[0] * new1, 0.0f);
            impulses[2] = newNormal;
            const phFloat4 dt = phFloat4::Splat(d1);
            const phFloat4 dn = phFloat4::Splat(newNormal - oldNormal);
            ((vA - dt * phFloat4::Load(responses[0].tangentA)) - dn * phFloat4::Load(responses[0].normalA))
                .Store(velocityA);
            ((vB + dt * phFloat4::Load(responses[0].tangentB)) + dn * phFloat4::Load(responses[0].normalB))
                .Store(velocityB);
            continue;
        }

        // Friction at point 2, after point 1's.
        const float old2 = old.Lane<1>();
        const float max2 = friction * old.Lane<3>();
        const float new2 = phClamp(rest.Lane<1>() + vc->tangentCoupling * new1, -max2, max2);
        impulses[1] = new2;
        const float d2 = new2 - old2;

        // Block solver: the two normal impulses x must satisfy the linear
        // complementarity problem vn = K x + b, x >= 0, vn >= 0, x . vn = 0.
        // Case 1, both points push: x = old - K^-1 (vn - bias), the normal
        // rows' requests after both friction impulses.
        phCheck(old.Lane<2>() >= 0.0f && old.Lane<3>() >= 0.0f);
        const phFloat4 x = (rest.High() - phFloat4::Splat(old2) * toNormal.High()) +
                           (phFloat4::Splat(new1) * toNormal + phFloat4::Splat(new2) * toNormal.High());
        if (x.Lane<0>() >= 0.0f && x.Lane<1>() >= 0.0f) {
            // The bodies take the impulses: the normal ones as far as they do
            // not depend on friction, then friction with what it adds to them.
            const phFloat4 base = (wanted.High() - old.High()); // normal impulses before friction's share
            const phFloat4 b1 = base.Broadcast<0>();
            const phFloat4 b2 = base.Broadcast<1>();
            const phFloat4 t1 = phFloat4::Splat(d1);
            const phFloat4 t2 = phFloat4::Splat(d2);
            (((vA - (b1 * phFloat4::Load(responses[0].normalA) + b2 * phFloat4::Load(responses[1].normalA))) -
              t1 * phFloat4::Load(vc->throughNormalA[0])) -
             t2 * phFloat4::Load(vc->throughNormalA[1]))
                .Store(velocityA);
            (((vB + (b1 * phFloat4::Load(responses[0].normalB) + b2 * phFloat4::Load(responses[1].normalB))) +
              t1 * phFloat4::Load(vc->throughNormalB[0])) +
             t2 * phFloat4::Load(vc->throughNormalB[1]))
                .Store(velocityB);
            impulses[2] = x.Lane<0>();
            impulses[3] = x.Lane<1>();
            continue;
        }
        SolveNormalCases(vc, velocityA, velocityB, d1, d2);
    }
}

void phContactSolver::SolveNormalCases(phContactVelocityConstraint* vc, float* velocityA, float* velocityB, float d1,
                                       float d2)
{
    const phContactVelocityConstraint::Response* responses = vc->responses;
    const phFloat4 dt1 = phFloat4::Splat(d1);
    const phFloat4 dt2 = phFloat4::Splat(d2);

    // The bodies after both friction impulses, and the normal rows' relative
    // velocities there.
    const phFloat4 vA = (phFloat4::Load(velocityA) - dt1 * phFloat4::Load(responses[0].tangentA)) -
                        dt2 * phFloat4::Load(responses[1].tangentA);
    const phFloat4 vB = (phFloat4::Load(velocityB) + dt1 * phFloat4::Load(responses[0].tangentB)) +
                        dt2 * phFloat4::Load(responses[1].tangentB);
    const float nx = vc->directions[2], ny = vc->directions[3];
    const float dvn = (vB.Lane<0>() - vA.Lane<0>()) * nx + (vB.Lane<1>() - vA.Lane<1>()) * ny;
    const float wA = vA.Lane<2>(), wB = vB.Lane<2>();

    const float a1 = vc->impulses[2], a2 = vc->impulses[3];
    const float* K = vc->K;
    // b = vn - bias - K a.
    const float b1 = (dvn + (wB * vc->armB[2] - wA * vc->armA[2])) - (vc->velocityBias[0] + (K[0] * a1 + K[2] * a2));
    const float b2 = (dvn + (wB * vc->armB[3] - wA * vc->armA[3])) - (vc->velocityBias[1] + (K[1] * a1 + K[3] * a2));

    // Case 2: only the first point pushes.
    float x1 = -vc->normalMass[0] * b1;
    float x2 = 0.0f;
    bool solved = x1 >= 0.0f && K[1] * x1 + b2 >= 0.0f;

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

    // Otherwise the normal impulses stay as they are.
    if (!solved) {
        x1 = a1;
        x2 = a2;
    }
    const phFloat4 dn1 = phFloat4::Splat(x1 - a1);
    const phFloat4 dn2 = phFloat4::Splat(x2 - a2);
    (vA - (dn1 * phFloat4::Load(responses[0].normalA) + dn2 * phFloat4::Load(responses[1].normalA))).Store(velocityA);
    (vB + (dn1 * phFloat4::Load(responses[0].normalB) + dn2 * phFloat4::Load(responses[1].normalB))).Store(velocityB);
    vc->impulses[2] = x1;
    vc->impulses[3] = x2;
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
    if (!m_contactsCopied) {
        CopyContacts(false);
    }
    const float baumgarte = toi ? ph_toiBaumgarte : ph_baumgarte;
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

        if (!pc->rotates) {
            // Two circles on their bodies' centres of mass: the normal joins
            // the centres, so the contact point lies on the line through both
            // and the correction has no lever arm (rA x n = rB x n = 0). It
            // moves the centres only, K is the sum of the inverse masses, and
            // the separation is the distance between the centres less the radii.
            phVec2 d = cB - cA;
            float length = d.Length();
            phVec2 normal = d; // left as it is when shorter than epsilon
            float separation;
            if (length < ph_epsilon) {
                separation = phDot(d, d) - (pc->radiusA + pc->radiusB);
            } else {
                normal = (1.0f / length) * d;
                separation = length - (pc->radiusA + pc->radiusB);
            }
            minSeparation = phMin(minSeparation, separation);

            float C = phClamp(baumgarte * (separation + ph_linearSlop), -ph_maxLinearCorrection, 0.0f);
            if (C != 0.0f && mAB > 0.0f) {
                phVec2 P = (-C / mAB) * normal;
                m_positions[indexA].c = cA - mA * P;
                m_positions[indexB].c = cB + mB * P;
            }
            continue;
        }

        for (int32_t j = 0; j < pointCount; ++j) {
            PositionSolverManifold psm;
            psm.Initialize(pc, cA, RotationOf(indexA, aA), cB, RotationOf(indexB, aB), j);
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
