/*
 * Solves the pulley rope with impulses along each side's rope direction. Initialize and Accepts
 * prepare and vet the definition, and the constructor turns its lengths into the fixed sum
 * m_constant. Each step, InitVelocityConstraints must run first: it caches the island indices,
 * masses, arms, rope directions and effective mass that SolveVelocityConstraints then reuses, and
 * it warm-starts with the stored impulse. SolvePositionConstraints instead rebuilds arms and
 * directions from the current positions. RopeMass and PullAlongRope are shared by both solves.
 */
#include "physics/dynamics/joints/phPulleyJoint.h"

#include "physics/dynamics/phBody.h"

namespace {

// Below this a side's rope has no direction to pull along.
constexpr float kShortestRope = 10.0f * ph_linearSlop;

// The unit vector of v, or zero when v is shorter than kShortestRope; `length`
// receives v's length either way.
phVec2 RopeDirection(const phVec2& v, float* length)
{
    *length = v.Length();
    // A shorter side gets a zero direction, so it adds nothing to the effective mass and takes no
    // impulse.
    if (*length > kShortestRope) {
        return (1.0f / *length) * v;
    }
    return phVec2(0.0f, 0.0f);
}

} // namespace

void phPulleyJointDef::Initialize(phBody* bA, phBody* bB, const phVec2& groundA, const phVec2& groundB,
                                  const phVec2& anchorA, const phVec2& anchorB, float r)
{
    bodyA = bA;
    bodyB = bB;
    groundAnchorA = groundA;
    groundAnchorB = groundB;
    // The bodies must already stand at their intended poses, because the world anchors are
    // converted with their current transforms.
    localAnchorA = bodyA->GetLocalPoint(anchorA);
    localAnchorB = bodyB->GetLocalPoint(anchorB);
    // Measured from the current positions, so the rope starts at its rest length with zero
    // position error.
    lengthA = phDistanceBetween(anchorA, groundA);
    lengthB = phDistanceBetween(anchorB, groundB);
    ratio = r;
    // The check reports a ratio at or below ph_epsilon but still stores it; Accepts rejects such a
    // definition later.
    phCheck(ratio > ph_epsilon);
}

bool phPulleyJoint::Accepts(const phPulleyJointDef* def)
{
    // && stops at the first failing phCheck, so only the first problem is reported.
    return phCheck(def->bodyA != nullptr && def->bodyB != nullptr) && phCheck(def->groundAnchorA.IsValid()) &&
           phCheck(def->groundAnchorB.IsValid()) && phCheck(def->localAnchorA.IsValid()) &&
           phCheck(def->localAnchorB.IsValid()) && phCheck(phIsValid(def->lengthA) && def->lengthA >= 0.0f) &&
           phCheck(phIsValid(def->lengthB) && def->lengthB >= 0.0f) &&
           phCheck(phIsValid(def->ratio) && def->ratio > ph_epsilon);
}

phPulleyJoint::phPulleyJoint(const phPulleyJointDef* def) : phJoint(def)
{
    m_groundAnchorA = def->groundAnchorA;
    m_groundAnchorB = def->groundAnchorB;
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_lengthA = def->lengthA;
    m_lengthB = def->lengthB;
    m_ratio = def->ratio;
    // Example: lengths 3 and 2 with ratio 2 give a constant of 3 + 2·2 = 7.
    m_constant = def->lengthA + m_ratio * def->lengthB;
    m_impulse = 0.0f;

    // These solver fields stay zero until InitVelocityConstraints fills them.
    m_indexA = m_indexB = 0;
    m_uA = m_uB = m_rA = m_rB = m_localCenterA = m_localCenterB = phVec2(0.0f, 0.0f);
    m_invMassA = m_invMassB = m_invIA = m_invIB = m_mass = 0.0f;
}

phVec2 phPulleyJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

phVec2 phPulleyJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

phVec2 phPulleyJoint::GetReactionForce(float inv_dt) const
{
    // The rope pulls body B towards ground anchor B with ratio times its
    // tension on side A.
    return (-inv_dt * m_ratio * m_impulse) * m_uB;
}

float phPulleyJoint::GetReactionTorque(float) const
{
    return 0.0f;
}

float phPulleyJoint::GetCurrentLengthA() const
{
    return phDistanceBetween(GetAnchorA(), m_groundAnchorA);
}

float phPulleyJoint::GetCurrentLengthB() const
{
    return phDistanceBetween(GetAnchorB(), m_groundAnchorB);
}

float phPulleyJoint::RopeMass(const phVec2& rA, const phVec2& uA, const phVec2& rB, const phVec2& uB) const
{
    // Side B counts ratio^2 times: it moves 1 / ratio as far for the same rope.
    const float ruA = phCross(rA, uA);
    const float ruB = phCross(rB, uB);
    const float mA = m_invMassA + m_invIA * ruA * ruA;
    const float mB = m_invMassB + m_invIB * ruB * ruB;
    // Example: inverse mass 1 on each body, no rotation terms and ratio 2 give 1 + 4·1 = 5, so the
    // result is 0.2.
    const float mass = mA + m_ratio * m_ratio * mB;
    // Returns zero rather than dividing by zero when neither side can move along its rope, for
    // example when both bodies are static or both directions are zero.
    return mass > 0.0f ? 1.0f / mass : 0.0f;
}

void phPulleyJoint::PullAlongRope(float impulse, const phVec2& rA, const phVec2& uA, const phVec2& rB,
                                  const phVec2& uB, phVec2* linearA, float* angularA, phVec2* linearB,
                                  float* angularB) const
{
    // A positive impulse moves body A along -uA, towards ground anchor A, and moves body B towards
    // ground anchor B with ratio times the impulse.
    const phVec2 PA = -impulse * uA;
    const phVec2 PB = (-m_ratio * impulse) * uB;
    *linearA += m_invMassA * PA;
    *angularA += m_invIA * phCross(rA, PA);
    *linearB += m_invMassB * PB;
    *angularB += m_invIB * phCross(rB, PB);
}

void phPulleyJoint::InitVelocityConstraints(const phSolverData& data)
{
    // Body data is copied so that the solve loops read only these fields and the island arrays.
    m_indexA = m_bodyA->m_islandIndex;
    m_indexB = m_bodyB->m_islandIndex;
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;

    const phPosition& positionA = data.positions[m_indexA];
    const phPosition& positionB = data.positions[m_indexB];
    // Arms from each centre of mass to its anchor, in world orientation, taken at this step's
    // start angles.
    m_rA = phMul(phRot(positionA.a), m_localAnchorA - m_localCenterA);
    m_rB = phMul(phRot(positionB.a), m_localAnchorB - m_localCenterB);

    // The rope's directions, from the ground anchors down to the bodies.
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    // Each direction points from a ground anchor to its body anchor; the lengths are not used
    // here.
    m_uA = RopeDirection(positionA.c + m_rA - m_groundAnchorA, &lengthA);
    m_uB = RopeDirection(positionB.c + m_rB - m_groundAnchorB, &lengthB);
    m_mass = RopeMass(m_rA, m_uA, m_rB, m_uB);

    if (data.step.warmStarting) {
        // Start from last step's rope tension, scaled to this step's length.
        m_impulse *= data.step.dtRatio;
        phVelocity& a = data.velocities[m_indexA];
        phVelocity& b = data.velocities[m_indexB];
        // The warm-start impulse reaches the island velocities before any iteration runs.
        PullAlongRope(m_impulse, m_rA, m_uA, m_rB, m_uB, &a.v, &a.w, &b.v, &b.w);
    } else {
        // Without warm starting, the accumulated impulse restarts from zero.
        m_impulse = 0.0f;
    }
}

void phPulleyJoint::SolveVelocityConstraints(const phSolverData& data)
{
    phVelocity& a = data.velocities[m_indexA];
    phVelocity& b = data.velocities[m_indexB];

    // The rate at which length A + ratio * length B changes, negated: zero
    // when the rope neither stretches nor slackens.
    const phVec2 vpA = a.v + phCross(a.w, m_rA);
    const phVec2 vpB = b.v + phCross(b.w, m_rB);
    // Example: body A moving away from its ground anchor at 1 m/s while B is still gives Cdot =
    // −1; with m_mass 0.2 the impulse is 0.2, which pulls A back.
    const float Cdot = -phDot(m_uA, vpA) - m_ratio * phDot(m_uB, vpB);
    const float impulse = -m_mass * Cdot;
    // The total has no bound, so it can turn negative and push the bodies apart along the rope.
    m_impulse += impulse;
    PullAlongRope(impulse, m_rA, m_uA, m_rB, m_uB, &a.v, &a.w, &b.v, &b.w);
}

bool phPulleyJoint::SolvePositionConstraints(const phSolverData& data)
{
    phPosition& a = data.positions[m_indexA];
    phPosition& b = data.positions[m_indexB];
    // Arms and directions are rebuilt from the current positions, which earlier iterations have
    // already moved.
    const phVec2 rA = phMul(phRot(a.a), m_localAnchorA - m_localCenterA);
    const phVec2 rB = phMul(phRot(b.a), m_localAnchorB - m_localCenterB);

    float lengthA = 0.0f;
    float lengthB = 0.0f;
    const phVec2 uA = RopeDirection(a.c + rA - m_groundAnchorA, &lengthA);
    const phVec2 uB = RopeDirection(b.c + rB - m_groundAnchorB, &lengthB);

    // Move both bodies back onto the rope's length in one push.
    const float C = m_constant - lengthA - m_ratio * lengthB;
    const float impulse = -RopeMass(rA, uA, rB, uB) * C;
    // Here the pairs are centres and angles, so the impulse moves positions directly.
    PullAlongRope(impulse, rA, uA, rB, uB, &a.c, &a.a, &b.c, &b.a);
    // The error reported is the one measured before this push.
    return phAbs(C) < ph_linearSlop;
}
