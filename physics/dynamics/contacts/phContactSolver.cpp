#include "physics/dynamics/contacts/phContactSolver.h"

#include "physics/common/phStackAllocator.h"
#include "physics/dynamics/contacts/phContact.h"
#include "physics/dynamics/phBody.h"

#include <limits>

namespace {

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
            pc->localPoints[j] = cp->localPoint - incidentCenter;
            pc->rotates = pc->rotates || pc->localPoints[j] != phVec2(0.0f, 0.0f);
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
    // Gauss-Seidel over the constraints in island order: each constraint reads
    // the velocities the previous ones wrote, so one iteration is a long chain
    // of dependent arithmetic. The sums below are grouped so that the terms
    // that do not depend on this constraint's velocities (impulse directions
    // scaled by inverse mass and inertia, biases, K times the old impulses) are
    // computed beside the chain rather than on it.
    for (int32_t i = 0; i < m_count; ++i) {
        phContactVelocityConstraint* vc = m_velocityConstraints + i;

        int32_t pointCount = vc->pointCount;
        if (!phCheck(pointCount == 1 || pointCount == 2)) {
            continue;
        }
        phVelocity* velocityA = m_velocities + vc->indexA;
        phVelocity* velocityB = m_velocities + vc->indexB;
        float vAx = velocityA->v.x, vAy = velocityA->v.y, wA = velocityA->w;
        float vBx = velocityB->v.x, vBy = velocityB->v.y, wB = velocityB->w;

        const float mA = vc->invMassA, mB = vc->invMassB;
        const float iA = vc->invIA, iB = vc->invIB;
        const float nx = vc->normal.x, ny = vc->normal.y;
        const float tx = ny, ty = -nx; // the tangent, (n.y, -n.x)

        // Applies impulse d to both bodies, given the impulse direction scaled
        // by each body's inverse mass and each body's angular response.
        auto applyImpulse = [&](float d, float dirAx, float dirAy, float angularA, float dirBx, float dirBy,
                                float angularB) {
            vAx -= d * dirAx;
            vAy -= d * dirAy;
            wA -= d * angularA;
            vBx += d * dirBx;
            vBy += d * dirBy;
            wB += d * angularB;
        };

        // Friction first: it is bounded by the normal impulse, and the normal
        // constraint matters more, so it gets the last word.
        const float friction = vc->friction;
        const float tangentSpeed = vc->tangentSpeed;
        const float mAtx = mA * tx, mAty = mA * ty, mBtx = mB * tx, mBty = mB * ty;
        for (int32_t j = 0; j < pointCount; ++j) {
            phVelocityConstraintPoint* vcp = vc->points + j;
            float vt = ((vBx - vAx) * tx + (vBy - vAy) * ty) + (wB * vcp->rtB - wA * vcp->rtA);
            float lambda = vcp->tangentMass * (tangentSpeed - vt);

            float maxFriction = friction * vcp->normalImpulse;
            float oldImpulse = vcp->tangentImpulse;
            float newImpulse = phClamp(oldImpulse + lambda, -maxFriction, maxFriction);
            float d = newImpulse - oldImpulse;
            vcp->tangentImpulse = newImpulse;
            applyImpulse(d, mAtx, mAty, iA * vcp->rtA, mBtx, mBty, iB * vcp->rtB);
        }

        const float mAnx = mA * nx, mAny = mA * ny, mBnx = mB * nx, mBny = mB * ny;
        if (pointCount == 1) {
            phVelocityConstraintPoint* vcp = vc->points + 0;

            float vn = ((vBx - vAx) * nx + (vBy - vAy) * ny) + (wB * vcp->rnB - wA * vcp->rnA);
            float lambda = vcp->normalMass * (vcp->velocityBias - vn);

            float oldImpulse = vcp->normalImpulse;
            float newImpulse = phMax(oldImpulse + lambda, 0.0f);
            float d = newImpulse - oldImpulse;
            vcp->normalImpulse = newImpulse;
            applyImpulse(d, mAnx, mAny, iA * vcp->rnA, mBnx, mBny, iB * vcp->rnB);
        } else {
            // Block solver: the two normal impulses x must satisfy the linear
            // complementarity problem vn = K x + b, x >= 0, vn >= 0, x . vn = 0.
            // Try the four cases in turn; the first that holds is the answer.
            phVelocityConstraintPoint* cp1 = vc->points + 0;
            phVelocityConstraintPoint* cp2 = vc->points + 1;

            const float a1 = cp1->normalImpulse, a2 = cp2->normalImpulse;
            phCheck(a1 >= 0.0f && a2 >= 0.0f);
            const phMat22& K = vc->K;
            // b = vn - bias - K a, with the velocity-free part summed first.
            const float offset1 = cp1->velocityBias + (K.ex.x * a1 + K.ey.x * a2);
            const float offset2 = cp2->velocityBias + (K.ex.y * a1 + K.ey.y * a2);

            float dvn = (vBx - vAx) * nx + (vBy - vAy) * ny;
            float b1 = (dvn + (wB * cp1->rnB - wA * cp1->rnA)) - offset1;
            float b2 = (dvn + (wB * cp2->rnB - wA * cp2->rnA)) - offset2;

            // Case 1: both points push.
            const phMat22& M = vc->normalMass;
            float x1 = -(M.ex.x * b1 + M.ey.x * b2);
            float x2 = -(M.ex.y * b1 + M.ey.y * b2);
            bool solved = x1 >= 0.0f && x2 >= 0.0f;

            // Case 2: only the first point pushes.
            if (!solved) {
                x1 = -cp1->normalMass * b1;
                x2 = 0.0f;
                solved = x1 >= 0.0f && K.ex.y * x1 + b2 >= 0.0f;
            }

            // Case 3: only the second point pushes.
            if (!solved) {
                x1 = 0.0f;
                x2 = -cp2->normalMass * b2;
                solved = x2 >= 0.0f && K.ey.x * x2 + b1 >= 0.0f;
            }

            // Case 4: neither point pushes.
            if (!solved) {
                x1 = 0.0f;
                x2 = 0.0f;
                solved = b1 >= 0.0f && b2 >= 0.0f;
            }

            if (solved) {
                float d1 = x1 - a1;
                float d2 = x2 - a2;
                float d = d1 + d2;
                vAx -= d * mAnx;
                vAy -= d * mAny;
                wA -= d1 * (iA * cp1->rnA) + d2 * (iA * cp2->rnA);
                vBx += d * mBnx;
                vBy += d * mBny;
                wB += d1 * (iB * cp1->rnB) + d2 * (iB * cp2->rnB);
                cp1->normalImpulse = x1;
                cp2->normalImpulse = x2;
            }
        }

        velocityA->v.Set(vAx, vAy);
        velocityA->w = wA;
        velocityB->v.Set(vBx, vBy);
        velocityB->w = wB;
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
