#pragma once
// phJoint: the base of constraints between two bodies, as far as the world's
// teardown, the island solver and debug drawing use it. A joint lives in its
// world's block allocator and is linked into both bodies' joint lists; the
// world destroys it with phWorld::DestroyJoint. Main thread only.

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
    virtual ~phJoint() = default;
    // The size of the concrete joint class: the block it was allocated in.
    virtual int32_t GetAllocationSize() const = 0;
};
