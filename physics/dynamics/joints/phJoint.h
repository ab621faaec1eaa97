#pragma once
// phJoint: the base of constraints between two bodies. A joint is made from a
// definition record by phWorld::CreateJoint (through phJoint::Create, which
// picks the joint class by the definition's type), lives in its world's block
// allocator, is linked into both bodies' joint lists and is solved with the
// bodies' island; the world destroys it with phWorld::DestroyJoint or with
// either body. Main thread only.

#include "physics/dynamics/phTimeStep.h"

class phBlockAllocator;
class phBody;
class phJoint;

enum phJointType : int32_t {
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_gearJoint = 6,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11,
};

// What every joint definition holds; each joint type has its own record
// deriving from this one, which sets the type.
struct phJointDef {
    phJointType type = e_unknownJoint;
    void* userData = nullptr;
    phBody* bodyA = nullptr;
    phBody* bodyB = nullptr;
    // Whether the two bodies still collide with each other.
    bool collideConnected = false;
};

// A joint's entry in one body's joint list.
struct phJointEdge {
    phBody* other;
    phJoint* joint;
    phJointEdge* prev;
    phJointEdge* next;
};

class phJoint {
public:
    phJointType GetType() const { return m_type; }
    phBody* GetBodyA() const { return m_bodyA; }
    phBody* GetBodyB() const { return m_bodyB; }
    phJoint* GetNext() const { return m_next; }
    bool GetCollideConnected() const { return m_collideConnected; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }

    // The anchor points on body A and body B, world coordinates.
    virtual phVec2 GetAnchorA() const = 0;
    virtual phVec2 GetAnchorB() const = 0;
    // The force (newtons) and torque (newton metres) the joint applied to body B
    // in the last step, given 1 / that step's length.
    virtual phVec2 GetReactionForce(float inv_dt) const = 0;
    virtual float GetReactionTorque(float inv_dt) const = 0;

    // A new joint of the definition's type in the allocator's memory, not yet
    // linked anywhere; null (reported) for a type this engine has no joint
    // for, or for a definition the joint cannot carry.
    static phJoint* Create(const phJointDef* def, phBlockAllocator* allocator);
    // Runs the destructor and gives the joint's block back. A type code outside
    // 1 to 11 is reported and nothing is freed.
    static void Destroy(phJoint* joint, phBlockAllocator* allocator);

    virtual void InitVelocityConstraints(const phSolverData& data) = 0;
    virtual void SolveVelocityConstraints(const phSolverData& data) = 0;
    // True when the joint's position error is within tolerance.
    virtual bool SolvePositionConstraints(const phSolverData& data) = 0;

    phJointType m_type;
    phJoint* m_prev;
    phJoint* m_next;
    phJointEdge m_edgeA;
    phJointEdge m_edgeB;
    phBody* m_bodyA;
    phBody* m_bodyB;
    bool m_islandFlag;
    bool m_collideConnected;
    void* m_userData;

protected:
    phJoint(phJointType type, phBody* bodyA, phBody* bodyB, bool collideConnected);
    explicit phJoint(const phJointDef* def);
    virtual ~phJoint() = default;
    // The size of the concrete joint class: the block it was allocated in.
    virtual int32_t GetAllocationSize() const = 0;
};
