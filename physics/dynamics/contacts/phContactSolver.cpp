#include "physics/dynamics/contacts/phContactSolver.h"

#include "physics/common/phStackAllocator.h"
#include "physics/dynamics/contacts/phContact.h"
#include "physics/dynamics/phBody.h"

#include <limits>

namespace {

// Keeps the two-point block solver away from nearly singular matrices.
constexpr float kMaxConditionNumber = 1000.0f;

// The normal, point and separation of one point of a position constraint at the given transforms.
struct PositionSolverManifold {
    void Initialize(const phContactPositionConstraint* pc, const phTransform& xfA, const phTransform& xfB,
                    int32_t index)
    {
        normal.SetZero();
        point.SetZero();
        separation = 0.0f;
        switch (pc->type) {
        case phManifold::e_circles:
            InitializeCircles(phMul(xfA, pc->localPoint), phMul(xfB, pc->localPoints[0]), pc->radiusA, pc->radiusB);
            break;
        case phManifold::e_faceA: {
            normal = phMul(xfA.q, pc->localNormal);
            phVec2 planePoint = phMul(xfA, pc->localPoint);
            phVec2 clipPoint = phMul(xfB, pc->localPoints[index]);
            separation = phDot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            break;
        }
        case phManifold::e_faceB: {
            normal = phMul(xfB.q, pc->localNormal);
            phVec2 planePoint = phMul(xfB, pc->localPoint);
            phVec2 clipPoint = phMul(xfA, pc->localPoints[index]);
            separation = phDot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            // Keep the normal pointing from A to B.
            normal = -normal;
            break;
        }
        }
    }

    // Two circles of the given world centres and radii.
    void InitializeCircles(const phVec2& pointA, const phVec2& pointB, float radiusA, float radiusB)
    {
        normal = pointB - pointA;
        normal.Normalize();
        point = 0.5f * (pointA + pointB);
        separation = phDot(pointB - pointA, normal) - radiusA - radiusB;
    }

    phVec2 normal;
    phVec2 point;
    float separation;
};

} // namespace

phContactSolver::phContactSolver(const phContactSolverDef* def)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    m_positionConstraints = static_cast<phContactPositionConstraint*>(
        m_allocator->Allocate(m_count * static_cast<int32_t>(sizeof(phContactPositionConstraint))));
    m_velocityConstraints = static_cast<phContactVelocityConstraint*>(
        m_allocator->Allocate(m_count * static_cast<int32_t>(sizeof(phContactVelocityConstraint))));
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;

    // Room to remember each body's rotation (no angle matches NaN, so each
    // rotation is computed on first use).
    int32_t bodyCount = def->bodyCount;
    m_rotations = static_cast<CachedRotation*>(
        m_allocator->Allocate(bodyCount * static_cast<int32_t>(sizeof(CachedRotation))));
    for (int32_t i = 0; i < bodyCount; ++i) {
        m_rotations[i].angle = std::numeric_limits<float>::quiet_NaN();
        m_rotations[i].q.SetIdentity();
    }

    // Copy what the solver needs out of the contacts and bodies.
    for (int32_t i = 0; i < m_count; ++i) {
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
        vc->K.SetZero();
        vc->normalMass.SetZero();
        vc->normal.SetZero();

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
        pc->localPoint = manifold->localPoint;
        pc->pointCount = pointCount;
        pc->radiusA = radiusA;
        pc->radiusB = radiusB;
        pc->type = manifold->type;

        for (int32_t j = 0; j < pointCount; ++j) {
            const phManifoldPoint* cp = manifold->points + j;
            phVelocityConstraintPoint* vcp = vc->points + j;
            if (m_step.warmStarting) {
                vcp->normalImpulse = m_step.dtRatio * cp->normalImpulse;
                vcp->tangentImpulse = m_step.dtRatio * cp->tangentImpulse;
            } else {
                vcp->normalImpulse = 0.0f;
                vcp->tangentImpulse = 0.0f;
            }
            vcp->rnA = vcp->rnB = vcp->rtA = vcp->rtB = 0.0f;
            vcp->normalMass = 0.0f;
            vcp->tangentMass = 0.0f;
            vcp->velocityBias = 0.0f;
            pc->localPoints[j] = cp->localPoint;
        }
    }
}

phContactSolver::~phContactSolver()
{
    m_allocator->Free(m_rotations);
    m_allocator->Free(m_velocityConstraints);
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

        float radiusA = pc->radiusA;
        float radiusB = pc->radiusB;
        const phContact* contact = m_contacts[vc->contactIndex];
        const phManifold* manifold = contact->GetManifold();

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

        phTransform xfA, xfB;
        xfA.q = RotationOf(indexA, aA);
        xfB.q = RotationOf(indexB, aB);
        xfA.p = cA - phMul(xfA.q, pc->localCenterA);
        xfB.p = cB - phMul(xfB.q, pc->localCenterB);

        phWorldManifold worldManifold;
        worldManifold.Initialize(manifold, xfA, radiusA, xfB, radiusB);

        vc->normal = worldManifold.normal;
        phVec2 tangent = phCross(vc->normal, 1.0f);

        int32_t pointCount = vc->pointCount;
        for (int32_t j = 0; j < pointCount; ++j) {
            phVelocityConstraintPoint* vcp = vc->points + j;

            phVec2 rA = worldManifold.points[j] - cA;
            phVec2 rB = worldManifold.points[j] - cB;

            vcp->rnA = phCross(rA, vc->normal);
            vcp->rnB = phCross(rB, vc->normal);
            float kNormal = mA + mB + iA * vcp->rnA * vcp->rnA + iB * vcp->rnB * vcp->rnB;
            vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            vcp->rtA = phCross(rA, tangent);
            vcp->rtB = phCross(rB, tangent);
            float kTangent = mA + mB + iA * vcp->rtA * vcp->rtA + iB * vcp->rtB * vcp->rtB;
            vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            // Bounce only when the approach is faster than the threshold.
            vcp->velocityBias = 0.0f;
            float vRel = phDot(vc->normal, vB - vA) + wB * vcp->rnB - wA * vcp->rnA;
            if (vRel < -ph_velocityThreshold) {
                vcp->velocityBias = -vc->restitution * vRel;
            }
        }

        // Prepare the block solver, unless the two points are nearly redundant.
        if (vc->pointCount == 2) {
            phVelocityConstraintPoint* vcp1 = vc->points + 0;
            phVelocityConstraintPoint* vcp2 = vc->points + 1;

            float rn1A = vcp1->rnA;
            float rn1B = vcp1->rnB;
            float rn2A = vcp2->rnA;
            float rn2B = vcp2->rnB;

            float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;

            if (k11 * k11 < kMaxConditionNumber * (k11 * k22 - k12 * k12)) {
                vc->K.ex.Set(k11, k12);
                vc->K.ey.Set(k12, k22);
                vc->normalMass = vc->K.GetInverse();
            } else {
                vc->pointCount = 1;
            }
        }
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

        phVec2 normal = vc->normal;
        phVec2 tangent = phCross(normal, 1.0f);

        for (int32_t j = 0; j < pointCount; ++j) {
            const phVelocityConstraintPoint* vcp = vc->points + j;
            phVec2 P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
            // r x P, from the cross products kept per point.
            wA -= iA * (vcp->normalImpulse * vcp->rnA + vcp->tangentImpulse * vcp->rtA);
            vA -= mA * P;
            wB += iB * (vcp->normalImpulse * vcp->rnB + vcp->tangentImpulse * vcp->rtB);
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
    // Relative velocities along a direction d at a point are written as
    // (vB - vA) . d + wB (rB x d) - wA (rA x d), with the cross products kept
    // per point by InitializeVelocityConstraints.
    for (int32_t i = 0; i < m_count; ++i) {
        phContactVelocityConstraint* vc = m_velocityConstraints + i;

        int32_t indexA = vc->indexA;
        int32_t indexB = vc->indexB;
        float mA = vc->invMassA;
        float iA = vc->invIA;
        float mB = vc->invMassB;
        float iB = vc->invIB;
        int32_t pointCount = vc->pointCount;
        if (!phCheck(pointCount == 1 || pointCount == 2)) {
            continue;
        }

        phVec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        phVec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;

        phVec2 normal = vc->normal;
        phVec2 tangent = phCross(normal, 1.0f);
        float friction = vc->friction;

        // Friction first: it is bounded by the normal impulse, and the normal
        // constraint matters more, so it gets the last word.
        const float tangentSpeed = vc->tangentSpeed;
        auto solveFriction = [&](phVelocityConstraintPoint* vcp) {
            float vt = (vB.x - vA.x) * tangent.x + (vB.y - vA.y) * tangent.y + wB * vcp->rtB - wA * vcp->rtA -
                       tangentSpeed;
            float lambda = vcp->tangentMass * (-vt);

            float maxFriction = friction * vcp->normalImpulse;
            float oldImpulse = vcp->tangentImpulse;
            float newImpulse = phClamp(oldImpulse + lambda, -maxFriction, maxFriction);
            lambda = newImpulse - oldImpulse;
            vcp->tangentImpulse = newImpulse;

            float px = lambda * tangent.x;
            float py = lambda * tangent.y;
            vA.x -= mA * px;
            vA.y -= mA * py;
            wA -= iA * lambda * vcp->rtA;
            vB.x += mB * px;
            vB.y += mB * py;
            wB += iB * lambda * vcp->rtB;
        };
        solveFriction(vc->points + 0);
        if (pointCount == 2) {
            solveFriction(vc->points + 1);
        }

        if (pointCount == 1) {
            phVelocityConstraintPoint* vcp = vc->points + 0;

            float vn = phDot(vB - vA, normal) + wB * vcp->rnB - wA * vcp->rnA;
            float lambda = -vcp->normalMass * (vn - vcp->velocityBias);

            float newImpulse = phMax(vcp->normalImpulse + lambda, 0.0f);
            lambda = newImpulse - vcp->normalImpulse;
            vcp->normalImpulse = newImpulse;

            phVec2 P = lambda * normal;
            vA -= mA * P;
            wA -= iA * lambda * vcp->rnA;
            vB += mB * P;
            wB += iB * lambda * vcp->rnB;
        } else {
            // Block solver: the two normal impulses x must satisfy the linear
            // complementarity problem vn = K x + b, x >= 0, vn >= 0, x . vn = 0.
            // Try the four cases in turn; the first that holds is the answer.
            phVelocityConstraintPoint* cp1 = vc->points + 0;
            phVelocityConstraintPoint* cp2 = vc->points + 1;

            phVec2 a(cp1->normalImpulse, cp2->normalImpulse);
            phCheck(a.x >= 0.0f && a.y >= 0.0f);

            float dvn = phDot(vB - vA, normal);
            float vn1 = dvn + wB * cp1->rnB - wA * cp1->rnA;
            float vn2 = dvn + wB * cp2->rnB - wA * cp2->rnA;

            phVec2 b(vn1 - cp1->velocityBias, vn2 - cp2->velocityBias);
            b -= phMul(vc->K, a);

            phVec2 x;
            bool solved = false;

            // Case 1: both points push.
            x = -phMul(vc->normalMass, b);
            if (x.x >= 0.0f && x.y >= 0.0f) {
                solved = true;
            }

            // Case 2: only the first point pushes.
            if (!solved) {
                x.x = -cp1->normalMass * b.x;
                x.y = 0.0f;
                vn2 = vc->K.ex.y * x.x + b.y;
                solved = x.x >= 0.0f && vn2 >= 0.0f;
            }

            // Case 3: only the second point pushes.
            if (!solved) {
                x.x = 0.0f;
                x.y = -cp2->normalMass * b.y;
                vn1 = vc->K.ey.x * x.y + b.x;
                solved = x.y >= 0.0f && vn1 >= 0.0f;
            }

            // Case 4: neither point pushes.
            if (!solved) {
                x.x = 0.0f;
                x.y = 0.0f;
                solved = b.x >= 0.0f && b.y >= 0.0f;
            }

            if (solved) {
                phVec2 d = x - a;
                phVec2 P = (d.x + d.y) * normal;
                vA -= mA * P;
                wA -= iA * (d.x * cp1->rnA + d.y * cp2->rnA);
                vB += mB * P;
                wB += iB * (d.x * cp1->rnB + d.y * cp2->rnB);
                cp1->normalImpulse = x.x;
                cp2->normalImpulse = x.y;
            }
        }

        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

void phContactSolver::StoreImpulses()
{
    for (int32_t i = 0; i < m_count; ++i) {
        const phContactVelocityConstraint* vc = m_velocityConstraints + i;
        phManifold* manifold = m_contacts[vc->contactIndex]->GetManifold();
        for (int32_t j = 0; j < vc->pointCount; ++j) {
            manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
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
    float minSeparation = 0.0f;

    for (int32_t i = 0; i < m_count; ++i) {
        const phContactPositionConstraint* pc = m_positionConstraints + i;

        int32_t indexA = pc->indexA;
        int32_t indexB = pc->indexB;
        phVec2 localCenterA = pc->localCenterA;
        phVec2 localCenterB = pc->localCenterB;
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

        phVec2 cA = m_positions[indexA].c;
        float aA = m_positions[indexA].a;
        phVec2 cB = m_positions[indexB].c;
        float aB = m_positions[indexB].a;

        // Two circles centred on their bodies' centres of mass: the manifold's
        // points are the centres themselves and no rotation is needed.
        const phVec2 zero(0.0f, 0.0f);
        bool centredCircles = pc->type == phManifold::e_circles && localCenterA == zero && localCenterB == zero &&
                              pc->localPoint == zero && pc->localPoints[0] == zero;

        for (int32_t j = 0; j < pointCount; ++j) {
            PositionSolverManifold psm;
            if (centredCircles) {
                psm.InitializeCircles(cA, cB, pc->radiusA, pc->radiusB);
            } else {
                phTransform xfA, xfB;
                xfA.q = RotationOf(indexA, aA);
                xfB.q = RotationOf(indexB, aB);
                xfA.p = cA - phMul(xfA.q, localCenterA);
                xfB.p = cB - phMul(xfB.q, localCenterB);
                psm.Initialize(pc, xfA, xfB, j);
            }
            phVec2 normal = psm.normal;
            phVec2 point = psm.point;
            float separation = psm.separation;

            phVec2 rA = point - cA;
            phVec2 rB = point - cB;

            minSeparation = phMin(minSeparation, separation);

            // Push apart by a fraction of the overlap beyond the slop, capped.
            float C = phClamp(baumgarte * (separation + ph_linearSlop), -ph_maxLinearCorrection, 0.0f);
            if (C == 0.0f) {
                continue; // within the slop: the impulse would be zero
            }

            float rnA = phCross(rA, normal);
            float rnB = phCross(rB, normal);
            float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            float impulse = K > 0.0f ? -C / K : 0.0f;

            phVec2 P = impulse * normal;
            cA -= mA * P;
            aA -= iA * phCross(rA, P);
            cB += mB * P;
            aB += iB * phCross(rB, P);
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
