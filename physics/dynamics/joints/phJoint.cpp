/*
 * Builds and frees joints in a block allocator. Create lets the pulley class vet the definition
 * first, so a rejected definition takes no memory, then builds the joint in a block of its exact
 * size. Destroy asks the joint for that size, runs its destructor and returns the block. The
 * constructors leave list links and body edges empty for the world to fill.
 */
#include "physics/dynamics/joints/phJoint.h"

#include "physics/common/phBlockAllocator.h"
#include "physics/dynamics/joints/phPulleyJoint.h"

#include <new>

phJoint::phJoint(phJointType type, phBody* bodyA, phBody* bodyB, bool collideConnected)
    : m_type(type), m_prev(nullptr), m_next(nullptr), m_bodyA(bodyA), m_bodyB(bodyB), m_islandFlag(false),
      m_collideConnected(collideConnected), m_userData(nullptr)
{
    m_edgeA = phJointEdge{nullptr, nullptr, nullptr, nullptr};
    m_edgeB = phJointEdge{nullptr, nullptr, nullptr, nullptr};
}

phJoint::phJoint(const phJointDef* def) : phJoint(def->type, def->bodyA, def->bodyB, def->collideConnected)
{
    m_userData = def->userData;
}

phJoint* phJoint::Create(const phJointDef* def, phBlockAllocator* allocator)
{
    switch (def->type) {
    case e_pulleyJoint: {
        const auto* pulleyDef = static_cast<const phPulleyJointDef*>(def);
        if (!phPulleyJoint::Accepts(pulleyDef)) {
            return nullptr;
        }
        // Sized to the concrete class, matching what GetAllocationSize reports when the joint is
        // destroyed.
        void* memory = allocator->Allocate(sizeof(phPulleyJoint));
        return new (memory) phPulleyJoint(pulleyDef);
    }
    default:
        // The other joint kinds are not part of this engine.
        phCheck(def->type == e_pulleyJoint);
        return nullptr;
    }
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
    // Read before the destructor runs, because this virtual call needs a live object.
    int32_t size = joint->GetAllocationSize();
    joint->~phJoint();
    allocator->Free(joint, size);
}
