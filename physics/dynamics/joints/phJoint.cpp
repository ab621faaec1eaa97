#include "physics/dynamics/joints/phJoint.h"

#include "physics/common/phBlockAllocator.h"

phJoint::phJoint(phJointType type, phBody* bodyA, phBody* bodyB, bool collideConnected)
    : m_type(type), m_prev(nullptr), m_next(nullptr), m_bodyA(bodyA), m_bodyB(bodyB), m_islandFlag(false),
      m_collideConnected(collideConnected), m_userData(nullptr)
{
    m_edgeA = phJointEdge{nullptr, nullptr, nullptr, nullptr};
    m_edgeB = phJointEdge{nullptr, nullptr, nullptr, nullptr};
}

void phJoint::Destroy(phJoint* joint, phBlockAllocator* allocator)
{
    if (joint == nullptr) {
        return;
    }
    if (joint->m_type < e_revoluteJoint || joint->m_type > e_motorJoint) {
        phCheck(false);
        return;
    }
    int32_t size = joint->GetAllocationSize();
    joint->~phJoint();
    allocator->Free(joint, size);
}
