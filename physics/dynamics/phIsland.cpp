/*
 * Solves one island at a time with flat arrays taken from the world's stack allocator. Add records
 * each body's index in it, so that index picks its slot in the position and velocity arrays. Solve
 * runs a full step: velocity integration through the world, warm-started velocity iterations over
 * joints and contacts, position integration, position iterations, write-back, impulse reporting
 * and sleep. SolveTOI runs a contacts-only sub-step that first corrects the impact pair. Both
 * share IntegratePositions, WriteBack and Report.
 */
#include "physics/dynamics/phIsland.h"

#include "physics/common/phStackAllocator.h"
#include "physics/dynamics/contacts/phContact.h"
#include "physics/dynamics/contacts/phContactSolver.h"
#include "physics/dynamics/joints/phJoint.h"
#include "physics/dynamics/phBody.h"
#include "physics/dynamics/phWorld.h"
#include "physics/dynamics/phWorldCallbacks.h"

phIsland::phIsland(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity,
                   phStackAllocator* allocator, phContactListener* listener)
{
    m_bodyCapacity = bodyCapacity;
    m_contactCapacity = contactCapacity;
    m_jointCapacity = jointCapacity;
    m_bodyCount = 0;
    m_contactCount = 0;
    m_jointCount = 0;

    m_allocator = allocator;
    m_listener = listener;

    // Capacities are fixed here, and Add refuses anything past them, so the caller sizes the
    // island for the largest set it will hold.
    m_bodies = static_cast<phBody**>(allocator->Allocate(bodyCapacity * static_cast<int32_t>(sizeof(phBody*))));
    m_contacts =
        static_cast<phContact**>(allocator->Allocate(contactCapacity * static_cast<int32_t>(sizeof(phContact*))));
    m_joints = static_cast<phJoint**>(allocator->Allocate(jointCapacity * static_cast<int32_t>(sizeof(phJoint*))));
    m_velocities =
        static_cast<phVelocity*>(allocator->Allocate(bodyCapacity * static_cast<int32_t>(sizeof(phVelocity))));
    m_positions =
        static_cast<phPosition*>(allocator->Allocate(bodyCapacity * static_cast<int32_t>(sizeof(phPosition))));
}

phIsland::~phIsland()
{
    // Reverse order of allocation.
    m_allocator->Free(m_positions);
    m_allocator->Free(m_velocities);
    m_allocator->Free(m_joints);
    m_allocator->Free(m_contacts);
    m_allocator->Free(m_bodies);
}

void phIsland::Add(phBody* body)
{
    if (!phCheck(m_bodyCount < m_bodyCapacity)) {
        return;
    }
    // SolveTOI's toiIndexA and toiIndexB are these island indices.
    body->m_islandIndex = m_bodyCount;
    m_bodies[m_bodyCount] = body;
    ++m_bodyCount;
}

void phIsland::Add(phContact* contact)
{
    if (!phCheck(m_contactCount < m_contactCapacity)) {
        return;
    }
    m_contacts[m_contactCount++] = contact;
}

void phIsland::Add(phJoint* joint)
{
    if (!phCheck(m_jointCount < m_jointCapacity)) {
        return;
    }
    m_joints[m_jointCount++] = joint;
}

void phIsland::IntegratePositions(float h, bool withMoveVelocity)
{
    for (int32_t i = 0; i < m_bodyCount; ++i) {
        phVec2 c = m_positions[i].c;
        float a = m_positions[i].a;
        phVec2 v = m_velocities[i].v;
        float w = m_velocities[i].w;

        // Keep every body within the per-step translation and rotation limits.
        phVec2 translation = h * v;
        if (phDot(translation, translation) > ph_maxTranslationSquared) {
            // This scales the velocity itself, so the clamp also shows in the velocity written
            // back. Example: if h*v is three times ph_maxTranslation long, v shrinks to a third
            // and the step moves exactly the limit.
            float ratio = ph_maxTranslation / translation.Length();
            v *= ratio;
        }
        float rotation = h * w;
        if (rotation * rotation > ph_maxRotationSquared) {
            float ratio = ph_maxRotation / phAbs(rotation);
            w *= ratio;
        }

        c += h * v;
        // The game's move velocity carries a dynamic body without being part of its velocity.
        if (withMoveVelocity && m_bodies[i]->m_type == ph_dynamicBody) {
            c += h * m_bodies[i]->m_moveVelocity;
        }
        a += h * w;

        m_positions[i].c = c;
        m_positions[i].a = a;
        m_velocities[i].v = v;
        m_velocities[i].w = w;
    }
}

void phIsland::Solve(const phTimeStep& step, phWorld* world)
{
    float h = step.dt;
    bool allowSleep = world->GetAllowSleeping();

    // Start positions and integrated velocities (gravity, forces, damping).
    world->IntegrateVelocities(m_bodies, m_positions, m_velocities, m_bodyCount, h);

    phSolverData solverData;
    solverData.step = step;
    solverData.positions = m_positions;
    solverData.velocities = m_velocities;

    phContactSolverDef contactSolverDef = SolverDef(step);
    phContactSolver contactSolver(&contactSolverDef);
    contactSolver.InitializeVelocityConstraints();
    if (step.warmStarting) {
        contactSolver.WarmStart();
    }
    for (int32_t i = 0; i < m_jointCount; ++i) {
        m_joints[i]->InitVelocityConstraints(solverData);
    }

    // Joints go before contacts in every pass, and all velocity iterations run with no early exit.
    for (int32_t i = 0; i < step.velocityIterations; ++i) {
        for (int32_t j = 0; j < m_jointCount; ++j) {
            m_joints[j]->SolveVelocityConstraints(solverData);
        }
        contactSolver.SolveVelocityConstraints();
    }

    // Keep the impulses for warm starting the next step.
    contactSolver.StoreImpulses();

    // This runs after StoreImpulses, so the stored impulses are those of the velocity iterations,
    // and before the position passes, which correct the integrated positions.
    IntegratePositions(h, true);

    // Correct the remaining overlap.
    bool positionSolved = false;
    for (int32_t i = 0; i < step.positionIterations; ++i) {
        bool contactsOkay = contactSolver.SolvePositionConstraints();
        bool jointsOkay = true;
        for (int32_t j = 0; j < m_jointCount; ++j) {
            bool jointOkay = m_joints[j]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        // The loop stops only when contacts and every joint succeed in the same pass. If the
        // passes run out, positionSolved stays false and the island stays awake.
        if (contactsOkay && jointsOkay) {
            positionSolved = true;
            break;
        }
    }

    // Write the state back; the game's delta-y is applied once, here.
    WriteBack(true);

    Report(contactSolver.GetVelocityConstraints());

    if (allowSleep) {
        float minSleepTime = ph_maxFloat;
        const float linTolSqr = ph_linearSleepTolerance * ph_linearSleepTolerance;
        const float angTolSqr = ph_angularSleepTolerance * ph_angularSleepTolerance;

        // Velocities come from the bodies, which WriteBack has just updated. A non-static body
        // that moves beyond tolerance, or lacks e_autoSleepFlag, resets its timer and forces
        // minSleepTime to zero.
        for (int32_t i = 0; i < m_bodyCount; ++i) {
            phBody* b = m_bodies[i];
            if (b->m_type == ph_staticBody) {
                continue;
            }
            if ((b->m_flags & phBody::e_autoSleepFlag) == 0 || b->m_angularVelocity * b->m_angularVelocity > angTolSqr ||
                phDot(b->m_linearVelocity, b->m_linearVelocity) > linTolSqr) {
                b->m_sleepTime = 0.0f;
                minSleepTime = 0.0f;
            } else {
                b->m_sleepTime += h;
                minSleepTime = phMin(minSleepTime, b->m_sleepTime);
            }
        }

        // The whole island sleeps once every body has rested long enough.
        if (minSleepTime >= ph_timeToSleep && positionSolved) {
            for (int32_t i = 0; i < m_bodyCount; ++i) {
                m_bodies[i]->SetAwake(false);
            }
        }
    }
}

void phIsland::SolveTOI(const phTimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB)
{
    if (!phCheck(toiIndexA < m_bodyCount) || !phCheck(toiIndexB < m_bodyCount)) {
        return;
    }

    // The bodies' current state, without integrating velocities.
    for (int32_t i = 0; i < m_bodyCount; ++i) {
        phBody* b = m_bodies[i];
        m_positions[i].c = b->m_sweep.c;
        m_positions[i].a = b->m_sweep.a;
        m_velocities[i].v = b->m_linearVelocity;
        m_velocities[i].w = b->m_angularVelocity;
    }

    phContactSolverDef contactSolverDef = SolverDef(subStep);
    phContactSolver contactSolver(&contactSolverDef);

    // Push the impact pair apart first.
    for (int32_t i = 0; i < subStep.positionIterations; ++i) {
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB)) {
            break;
        }
    }

    // The sweeps of the impact pair start from the corrected positions.
    m_bodies[toiIndexA]->m_sweep.c0 = m_positions[toiIndexA].c;
    m_bodies[toiIndexA]->m_sweep.a0 = m_positions[toiIndexA].a;
    m_bodies[toiIndexB]->m_sweep.c0 = m_positions[toiIndexB].c;
    m_bodies[toiIndexB]->m_sweep.a0 = m_positions[toiIndexB].a;

    // No warm starting: sub-step impulses are large and do not carry over.
    contactSolver.InitializeVelocityConstraints();
    // Only contacts are iterated; joints take no part in a sub-step.
    for (int32_t i = 0; i < subStep.velocityIterations; ++i) {
        contactSolver.SolveVelocityConstraints();
    }

    IntegratePositions(subStep.dt, false);

    // Delta-y is left for the next full Solve, so it is applied once per step however many
    // sub-steps run.
    WriteBack(false);
    Report(contactSolver.GetVelocityConstraints());
}

phContactSolverDef phIsland::SolverDef(const phTimeStep& step) const
{
    phContactSolverDef def;
    def.step = step;
    // The solver gets the island's own arrays, not copies, and IntegratePositions and WriteBack
    // read the same arrays.
    def.contacts = m_contacts;
    def.count = m_contactCount;
    def.positions = m_positions;
    def.velocities = m_velocities;
    def.bodyCount = m_bodyCount;
    def.bodies = m_bodies;
    def.allocator = m_allocator;
    return def;
}

void phIsland::WriteBack(bool withDeltaY)
{
    for (int32_t i = 0; i < m_bodyCount; ++i) {
        phBody* body = m_bodies[i];
        body->m_sweep.c = m_positions[i].c;
        if (withDeltaY) {
            // It is added once and zeroed, so a delta-y set between steps moves the body by
            // exactly that amount in the next Solve.
            body->m_sweep.c.y += body->m_deltaY;
            body->m_deltaY = 0.0f;
        }
        body->m_sweep.a = m_positions[i].a;
        body->m_linearVelocity = m_velocities[i].v;
        body->m_angularVelocity = m_velocities[i].w;
        body->SynchronizeTransform();
    }
}

void phIsland::Report(const phContactVelocityConstraint* constraints)
{
    if (m_listener == nullptr) {
        return;
    }
    for (int32_t i = 0; i < m_contactCount; ++i) {
        phContact* c = m_contacts[i];
        // Constraint i is paired with contact i, the order in which m_contacts was handed to the
        // solver.
        const phContactVelocityConstraint* vc = constraints + i;

        phContactImpulse impulse;
        impulse.count = vc->pointCount;
        // Slots past pointCount are zeroed. A one-point manifold reports one impulse pair and
        // zeros in the remaining slots.
        for (int32_t j = 0; j < ph_maxManifoldPoints; ++j) {
            impulse.normalImpulses[j] = j < vc->pointCount ? vc->NormalImpulse(j) : 0.0f;
            impulse.tangentImpulses[j] = j < vc->pointCount ? vc->TangentImpulse(j) : 0.0f;
        }
        m_listener->PostSolve(c, &impulse);
    }
}
