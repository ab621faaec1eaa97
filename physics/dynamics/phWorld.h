#pragma once
// phWorld: one simulation. It owns every body, fixture, shape, contact and
// joint in it, the memory they live in (a block allocator for objects, a
// stack allocator for the scratch arrays of a step), and the time step that
// advances them: find new contacts, update contacts, solve awake islands,
// advance fast bodies to their time of impact, clear forces. While Step runs
// the world is locked: creating or destroying bodies, fixtures or joints
// (from the contact callbacks) is refused. Main thread only.

#include "physics/common/phBlockAllocator.h"
#include "physics/common/phStackAllocator.h"
#include "physics/dynamics/phBody.h"
#include "physics/dynamics/phContactManager.h"
#include "physics/dynamics/phTimeStep.h"

class phContactFilter;
class phContactListener;
class phJoint;
struct phJointDef;

class phWorld {
public:
    enum : uint32_t {
        e_newFixture = 0x0001,  // look for new contacts before the next collide
        e_locked = 0x0002,      // inside Step
        e_clearForces = 0x0004, // zero forces at the end of every step
    };

    // Each new body copies gravity (m/s^2) as its own gravity vector.
    explicit phWorld(const phVec2& gravity);
    virtual ~phWorld();
    phWorld(const phWorld&) = delete;
    phWorld& operator=(const phWorld&) = delete;

    // Null restores the default filter.
    void SetContactFilter(phContactFilter* filter);
    // Null means no callbacks.
    void SetContactListener(phContactListener* listener);

    // A new body, owned by the world; null while locked or for a definition
    // with non-finite or out-of-range values (reported).
    phBody* CreateBody(const phBodyDef* bd);
    // Destroys the body with its joints, contacts (EndContact for touching
    // ones) and fixtures; nothing while locked.
    void DestroyBody(phBody* body);
    // A new joint between the definition's two bodies of this world, owned by
    // the world; null while locked or for a definition no joint can be made
    // from, such as one whose two bodies are the same (reported). Unless the definition lets the bodies collide, their
    // contacts are filtered again.
    phJoint* CreateJoint(const phJointDef* def);
    // Unlinks and frees a joint, waking both bodies; nothing while locked.
    void DestroyJoint(phJoint* joint);

    // Advances the world by timeStep seconds. A step of 0 only updates contacts
    // and clears forces.
    void Step(float timeStep, int32_t velocityIterations, int32_t positionIterations);
    // Zeroes every body's force and torque (Step does this at its end).
    void ClearForces();

    // The velocity hook of the island solver: for each body, the start position
    // and the velocity after gravity, forces and damping over h.
    virtual void IntegrateVelocities(phBody** bodies, phPosition* positions, phVelocity* velocities, int32_t count,
                                     float h);

    phBody* GetBodyList() const { return m_bodyList; }
    phJoint* GetJointList() const { return m_jointList; }
    phContact* GetContactList() const { return m_contactManager.m_contactList; }
    int32_t GetBodyCount() const { return m_bodyCount; }
    int32_t GetJointCount() const { return m_jointCount; }
    int32_t GetContactCount() const { return m_contactManager.m_contactCount; }
    int32_t GetProxyCount() const { return m_contactManager.m_broadPhase.GetProxyCount(); }

    // Turning sleeping off wakes every body.
    void SetAllowSleeping(bool flag);
    bool GetAllowSleeping() const { return m_allowSleep; }
    void SetContinuousPhysics(bool flag) { m_continuousPhysics = flag; }
    bool GetContinuousPhysics() const { return m_continuousPhysics; }
    bool GetWarmStarting() const { return m_warmStarting; }
    bool IsLocked() const { return (m_flags & e_locked) != 0; }
    const phVec2& GetGravity() const { return m_gravity; }

    phBroadPhase* GetBroadPhase() { return &m_contactManager.m_broadPhase; }
    const phBroadPhase& GetBroadPhase() const { return m_contactManager.m_broadPhase; }
    phBlockAllocator* GetBlockAllocator() { return &m_blockAllocator; }
    const phStackAllocator& GetStackAllocator() const { return m_stackAllocator; }

private:
    friend class phBody;
    friend class phFixture;

    void Solve(const phTimeStep& step);
    void SolveTOI(const phTimeStep& step);
    // The time of impact of a contact as a fraction of the step, computed and
    // cached in the contact when not yet known this pass; false when the
    // contact takes no part in continuous collision now.
    bool CandidateTimeOfImpact(phContact* c, float* alpha);

    phBlockAllocator m_blockAllocator;
    phStackAllocator m_stackAllocator;

    uint32_t m_flags;

    phContactManager m_contactManager;

    phBody* m_bodyList;
    phJoint* m_jointList;
    int32_t m_bodyCount;
    int32_t m_jointCount;

    phVec2 m_gravity;
    bool m_allowSleep;

    // 1 / dt of the previous step, for the warm-starting ratio.
    float m_inv_dt0;

    bool m_warmStarting;
    bool m_continuousPhysics;
    bool m_stepComplete;
};
