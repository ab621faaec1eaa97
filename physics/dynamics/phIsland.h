#pragma once
// phIsland: a set of bodies connected by touching, enabled, non-sensor
// contacts (and joints) that are solved together. It integrates velocities
// through the world's hook, runs the contact solver, integrates positions
// (applying the game's move velocity and delta-y), writes the results back to
// the bodies, reports impulses and puts resting islands to sleep. Its arrays
// come from the world's stack allocator for one solve. Main thread only.

#include "physics/dynamics/phTimeStep.h"

class phBody;
class phContact;
class phContactListener;
class phJoint;
class phStackAllocator;
class phWorld;
struct phContactSolverDef;
struct phContactVelocityConstraint;

class phIsland {
public:
    phIsland(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, phStackAllocator* allocator,
             phContactListener* listener);
    ~phIsland();
    phIsland(const phIsland&) = delete;
    phIsland& operator=(const phIsland&) = delete;

    void Clear()
    {
        m_bodyCount = 0;
        m_contactCount = 0;
        m_jointCount = 0;
    }

    // Adds a body and records its island index in it. A full island refuses (reported).
    void Add(phBody* body);
    void Add(phContact* contact);
    void Add(phJoint* joint);

    // One time step of the island; the world supplies the sleeping switch and
    // the velocity hook.
    void Solve(const phTimeStep& step, phWorld* world);
    // A time-of-impact sub-step in which only bodies toiIndexA and toiIndexB move
    // in the position correction.
    void SolveTOI(const phTimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB);

    // Gives every contact's impulses to the listener's PostSolve.
    void Report(const phContactVelocityConstraint* constraints);

    phStackAllocator* m_allocator;
    phContactListener* m_listener;

    phBody** m_bodies;
    phContact** m_contacts;
    phJoint** m_joints;
    phPosition* m_positions;
    phVelocity* m_velocities;

    int32_t m_bodyCount;
    int32_t m_jointCount;
    int32_t m_contactCount;

    int32_t m_bodyCapacity;
    int32_t m_contactCapacity;
    int32_t m_jointCapacity;

private:
    // Moves each body by its velocity over h, within the per-step limits.
    void IntegratePositions(float h, bool withMoveVelocity);
    // Copies the solved positions and velocities into the bodies (and applies
    // their delta-y when asked).
    void WriteBack(bool withDeltaY);
    // The contact solver's view of this island for a step.
    phContactSolverDef SolverDef(const phTimeStep& step) const;
};
