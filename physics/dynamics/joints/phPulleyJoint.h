#pragma once
// phPulleyJoint: two bodies hung from two fixed ground points by one rope
// that runs over both, so that
//     length A + ratio * length B = constant,
// where each length runs from a ground anchor to its body's anchor. With a
// ratio other than 1 the rope works as a block and tackle: side B moves
// 1 / ratio as far as side A. The rope is held taut both ways (the joint pulls
// and pushes); it is made by phWorld::CreateJoint from a phPulleyJointDef.
// Lengths in metres, points in world coordinates unless named local. Main
// thread only.

#include "physics/dynamics/joints/phJoint.h"

// The definition of a pulley: two ground anchors, an anchor on each body,
// the rest lengths of both sides and the ratio. Initialize fills it from
// world points.
struct phPulleyJointDef : phJointDef {
    phPulleyJointDef()
    {
        type = e_pulleyJoint;
        groundAnchorA.Set(-1.0f, 1.0f);
        groundAnchorB.Set(1.0f, 1.0f);
        localAnchorA.Set(-1.0f, 0.0f);
        localAnchorB.Set(1.0f, 0.0f);
        collideConnected = true;
    }

    // Takes the bodies, both ground anchors and the ratio, turns the world
    // anchors into the bodies' local points and measures both lengths as they
    // are now.
    void Initialize(phBody* bodyA, phBody* bodyB, const phVec2& groundAnchorA, const phVec2& groundAnchorB,
                    const phVec2& anchorA, const phVec2& anchorB, float ratio);

    phVec2 groundAnchorA; // world
    phVec2 groundAnchorB; // world
    phVec2 localAnchorA;  // on body A, relative to its origin
    phVec2 localAnchorB;  // on body B, relative to its origin
    float lengthA = 0.0f;  // from ground anchor A to anchor A
    float lengthB = 0.0f;  // from ground anchor B to anchor B
    float ratio = 1.0f;    // above 0
};

class phPulleyJoint : public phJoint {
public:
    phVec2 GetAnchorA() const override;
    phVec2 GetAnchorB() const override;
    // The rope's pull on body B in the last step: towards ground anchor B,
    // ratio times the tension on side A.
    phVec2 GetReactionForce(float inv_dt) const override;
    // Always 0: a rope applies no torque of its own.
    float GetReactionTorque(float inv_dt) const override;

    phVec2 GetGroundAnchorA() const { return m_groundAnchorA; }
    phVec2 GetGroundAnchorB() const { return m_groundAnchorB; }
    // The lengths the joint was defined with.
    float GetLengthA() const { return m_lengthA; }
    float GetLengthB() const { return m_lengthB; }
    float GetRatio() const { return m_ratio; }
    // The lengths from the ground anchors to where the body anchors are now.
    float GetCurrentLengthA() const;
    float GetCurrentLengthB() const;

    // Whether the definition can make a pulley: finite points and lengths,
    // lengths not negative and a ratio above ph_epsilon (reported otherwise).
    static bool Accepts(const phPulleyJointDef* def);

protected:
    friend class phJoint;
    explicit phPulleyJoint(const phPulleyJointDef* def);
    int32_t GetAllocationSize() const override { return sizeof(phPulleyJoint); }

    void InitVelocityConstraints(const phSolverData& data) override;
    void SolveVelocityConstraints(const phSolverData& data) override;
    bool SolvePositionConstraints(const phSolverData& data) override;

    // 1 / the mass the rope moves for body arms rA, rB and rope directions
    // uA, uB; 0 when nothing can move.
    float RopeMass(const phVec2& rA, const phVec2& uA, const phVec2& rB, const phVec2& uB) const;
    // Applies an impulse along the rope to a pair of linear and angular
    // quantities of each body (velocities, or positions while correcting
    // them): body A is pulled along -uA, body B ratio times as hard along -uB.
    void PullAlongRope(float impulse, const phVec2& rA, const phVec2& uA, const phVec2& rB, const phVec2& uB,
                       phVec2* linearA, float* angularA, phVec2* linearB, float* angularB) const;

    phVec2 m_groundAnchorA;
    phVec2 m_groundAnchorB;
    float m_lengthA;
    float m_lengthB;
    phVec2 m_localAnchorA;
    phVec2 m_localAnchorB;
    // length A + ratio * length B, as defined.
    float m_constant;
    float m_ratio;
    // Accumulated along the rope over the step (warm-started into the next).
    float m_impulse;

    // Solver state of the current island.
    int32_t m_indexA;
    int32_t m_indexB;
    phVec2 m_uA; // unit direction from ground anchor A to anchor A (0 when the rope is too short)
    phVec2 m_uB;
    phVec2 m_rA; // anchor relative to the centre of mass, world orientation
    phVec2 m_rB;
    phVec2 m_localCenterA;
    phVec2 m_localCenterB;
    float m_invMassA;
    float m_invMassB;
    float m_invIA;
    float m_invIB;
    float m_mass; // effective mass along the rope
};
