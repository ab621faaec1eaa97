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
    localAnchorA = bodyA->GetLocalPoint(anchorA);
    localAnchorB = bodyB->GetLocalPoint(anchorB);
    lengthA = phDistanceBetween(anchorA, groundA);
    lengthB = phDistanceBetween(anchorB, groundB);
    ratio = r;
    phCheck(ratio > ph_epsilon);
}

bool phPulleyJoint::Accepts(const phPulleyJointDef* def)
{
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
    m_constant = def->lengthA + m_ratio * def->lengthB;
    m_impulse = 0.0f;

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

void phPulleyJoint::InitVelocityConstraints(const phSolverData& data)
{
    m_indexA = m_bodyA->m_islandIndex;
    m_indexB = m_bodyB->m_islandIndex;
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;

    const phVec2 cA = data.positions[m_indexA].c;
    const phRot qA(data.positions[m_indexA].a);
    const phVec2 cB = data.positions[m_indexB].c;
    const phRot qB(data.positions[m_indexB].a);
    phVec2 vA = data.velocities[m_indexA].v;
    float wA = data.velocities[m_indexA].w;
    phVec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;

    m_rA = phMul(qA, m_localAnchorA - m_localCenterA);
    m_rB = phMul(qB, m_localAnchorB - m_localCenterB);

    // The rope's directions, from the ground anchors down to the bodies.
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    m_uA = RopeDirection(cA + m_rA - m_groundAnchorA, &lengthA);
    m_uB = RopeDirection(cB + m_rB - m_groundAnchorB, &lengthB);

    // Effective mass along the rope: side B counts ratio^2 times.
    const float ruA = phCross(m_rA, m_uA);
    const float ruB = phCross(m_rB, m_uB);
    const float mA = m_invMassA + m_invIA * ruA * ruA;
    const float mB = m_invMassB + m_invIB * ruB * ruB;
    m_mass = mA + m_ratio * m_ratio * mB;
    if (m_mass > 0.0f) {
        m_mass = 1.0f / m_mass;
    }

    if (data.step.warmStarting) {
        // Start from last step's rope tension, scaled to this step's length.
        m_impulse *= data.step.dtRatio;
        const phVec2 PA = -m_impulse * m_uA;
        const phVec2 PB = (-m_ratio * m_impulse) * m_uB;
        vA += m_invMassA * PA;
        wA += m_invIA * phCross(m_rA, PA);
        vB += m_invMassB * PB;
        wB += m_invIB * phCross(m_rB, PB);
    } else {
        m_impulse = 0.0f;
    }

    data.velocities[m_indexA].v = vA;
    data.velocities[m_indexA].w = wA;
    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

void phPulleyJoint::SolveVelocityConstraints(const phSolverData& data)
{
    phVec2 vA = data.velocities[m_indexA].v;
    float wA = data.velocities[m_indexA].w;
    phVec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;

    // The rate at which length A + ratio * length B changes, negated: zero
    // when the rope neither stretches nor slackens.
    const phVec2 vpA = vA + phCross(wA, m_rA);
    const phVec2 vpB = vB + phCross(wB, m_rB);
    const float Cdot = -phDot(m_uA, vpA) - m_ratio * phDot(m_uB, vpB);
    const float impulse = -m_mass * Cdot;
    m_impulse += impulse;

    const phVec2 PA = -impulse * m_uA;
    const phVec2 PB = (-m_ratio * impulse) * m_uB;
    vA += m_invMassA * PA;
    wA += m_invIA * phCross(m_rA, PA);
    vB += m_invMassB * PB;
    wB += m_invIB * phCross(m_rB, PB);

    data.velocities[m_indexA].v = vA;
    data.velocities[m_indexA].w = wA;
    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

bool phPulleyJoint::SolvePositionConstraints(const phSolverData& data)
{
    phVec2 cA = data.positions[m_indexA].c;
    float aA = data.positions[m_indexA].a;
    phVec2 cB = data.positions[m_indexB].c;
    float aB = data.positions[m_indexB].a;

    const phRot qA(aA);
    const phRot qB(aB);
    const phVec2 rA = phMul(qA, m_localAnchorA - m_localCenterA);
    const phVec2 rB = phMul(qB, m_localAnchorB - m_localCenterB);

    float lengthA = 0.0f;
    float lengthB = 0.0f;
    const phVec2 uA = RopeDirection(cA + rA - m_groundAnchorA, &lengthA);
    const phVec2 uB = RopeDirection(cB + rB - m_groundAnchorB, &lengthB);

    const float ruA = phCross(rA, uA);
    const float ruB = phCross(rB, uB);
    const float mA = m_invMassA + m_invIA * ruA * ruA;
    const float mB = m_invMassB + m_invIB * ruB * ruB;
    float mass = mA + m_ratio * m_ratio * mB;
    if (mass > 0.0f) {
        mass = 1.0f / mass;
    }

    // Move both bodies back onto the rope's length in one push.
    const float C = m_constant - lengthA - m_ratio * lengthB;
    const float linearError = phAbs(C);
    const float impulse = -mass * C;

    const phVec2 PA = -impulse * uA;
    const phVec2 PB = (-m_ratio * impulse) * uB;
    cA += m_invMassA * PA;
    aA += m_invIA * phCross(rA, PA);
    cB += m_invMassB * PB;
    aB += m_invIB * phCross(rB, PB);

    data.positions[m_indexA].c = cA;
    data.positions[m_indexA].a = aA;
    data.positions[m_indexB].c = cB;
    data.positions[m_indexB].a = aB;

    return linearError < ph_linearSlop;
}
