#include "physics/dynamics/phWorld.h"

#include "physics/collision/phTimeOfImpact.h"
#include "physics/common/phList.h"
#include "physics/dynamics/contacts/phContact.h"
#include "physics/dynamics/joints/phJoint.h"
#include "physics/dynamics/phIsland.h"
#include "physics/dynamics/phWorldCallbacks.h"

#include <algorithm>
#include <new>

namespace {
phContactFilter s_defaultFilter;

// Whether continuous collision may apply to the contact: only bullets, and
// bodies against static or kinematic ones, are swept (two dynamic non-bullets
// are left to the regular solve), and sensors never are.
bool TakesTimeOfImpact(const phContact* c)
{
    const phBody* bA = c->m_nodeB.other;
    const phBody* bB = c->m_nodeA.other;
    bool sweptA = bA->IsBullet() || bA->m_type != ph_dynamicBody;
    bool sweptB = bB->IsBullet() || bB->m_type != ph_dynamicBody;
    return (sweptA || sweptB) && !c->IsSensor();
}

// Flags the contacts between the two bodies, so the next update runs them
// through the filter again (a joint between them came or went).
void RefilterContactsBetween(phBody* bodyA, phBody* bodyB)
{
    for (phContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next) {
        if (edge->other == bodyA) {
            edge->contact->FlagForFiltering();
        }
    }
}
} // namespace

phWorld::phWorld(const phVec2& gravity)
{
    m_bodyList = nullptr;
    m_jointList = nullptr;
    m_bodyCount = 0;
    m_jointCount = 0;

    m_warmStarting = true;
    m_continuousPhysics = true;
    m_stepComplete = true;

    m_allowSleep = true;
    m_gravity = gravity;

    m_flags = e_clearForces;
    m_inv_dt0 = 0.0f;

    m_contactManager.m_allocator = &m_blockAllocator;
}

phWorld::~phWorld()
{
    // Shapes and proxy arrays hold outside memory (chain vertices, large
    // blocks); everything else goes with the block allocator.
    for (phBody* b = m_bodyList; b; b = b->m_next) {
        for (phFixture* f = b->m_fixtureList; f; f = f->m_next) {
            f->m_proxyCount = 0;
            f->Destroy(&m_blockAllocator);
        }
    }
}

void phWorld::SetContactFilter(phContactFilter* filter)
{
    m_contactManager.m_contactFilter = filter ? filter : &s_defaultFilter;
}

void phWorld::SetContactListener(phContactListener* listener)
{
    m_contactManager.m_contactListener = listener;
}

phBody* phWorld::CreateBody(const phBodyDef* bd)
{
    if (!phCheck(IsLocked() == false)) {
        return nullptr;
    }
    if (!phCheck(bd != nullptr)) {
        return nullptr;
    }
    // A definition the simulation cannot carry is refused rather than
    // spreading non-finite numbers through the world.
    if (!phCheck(bd->type == ph_staticBody || bd->type == ph_kinematicBody || bd->type == ph_dynamicBody) ||
        !phCheck(bd->position.IsValid()) || !phCheck(bd->linearVelocity.IsValid()) ||
        !phCheck(phIsValid(bd->angle)) || !phCheck(phIsValid(bd->angularVelocity)) ||
        !phCheck(phIsValid(bd->angularDamping) && bd->angularDamping >= 0.0f) ||
        !phCheck(phIsValid(bd->linearDamping) && bd->linearDamping >= 0.0f)) {
        return nullptr;
    }

    void* memory = m_blockAllocator.Allocate(sizeof(phBody));
    phBody* b = new (memory) phBody(bd, this);

    // Newest first.
    phListPushFront<phBody, &phBody::m_prev, &phBody::m_next>(b, &m_bodyList);
    ++m_bodyCount;
    return b;
}

void phWorld::DestroyBody(phBody* b)
{
    if (b == nullptr) {
        return;
    }
    if (!phCheck(m_bodyCount > 0) || !phCheck(IsLocked() == false) || !phCheck(b->m_world == this)) {
        return;
    }

    // Joints.
    phJointEdge* je = b->m_jointList;
    while (je) {
        phJointEdge* je0 = je;
        je = je->next;
        DestroyJoint(je0->joint);
        b->m_jointList = je;
    }
    b->m_jointList = nullptr;

    // Contacts (touching ones end with EndContact).
    phContactEdge* ce = b->m_contactList;
    while (ce) {
        phContactEdge* ce0 = ce;
        ce = ce->next;
        m_contactManager.Destroy(ce0->contact);
    }
    b->m_contactList = nullptr;

    // Fixtures.
    phFixture* f = b->m_fixtureList;
    while (f) {
        phFixture* f0 = f;
        f = f->m_next;
        f0->DestroyProxies(&m_contactManager.m_broadPhase);
        f0->Destroy(&m_blockAllocator);
        f0->~phFixture();
        m_blockAllocator.Free(f0, sizeof(phFixture));
        b->m_fixtureList = f;
        b->m_fixtureCount -= 1;
    }
    b->m_fixtureList = nullptr;
    b->m_fixtureCount = 0;

    phListRemove<phBody, &phBody::m_prev, &phBody::m_next>(b, &m_bodyList);
    --m_bodyCount;

    b->~phBody();
    m_blockAllocator.Free(b, sizeof(phBody));
}

phJoint* phWorld::CreateJoint(const phJointDef* def)
{
    if (!phCheck(IsLocked() == false) || !phCheck(def != nullptr)) {
        return nullptr;
    }
    if (!phCheck(def->bodyA != nullptr && def->bodyB != nullptr) ||
        !phCheck(def->bodyA->m_world == this && def->bodyB->m_world == this) ||
        !phCheck(def->bodyA != def->bodyB)) {
        // (A joint from a body to itself would sit twice in the body's joint
        // list, and destroying the body would free it twice.)
        return nullptr;
    }
    phJoint* j = phJoint::Create(def, &m_blockAllocator);
    if (j == nullptr) {
        return nullptr;
    }

    // Newest first, in the world's list and in both bodies' joint lists.
    phListPushFront<phJoint, &phJoint::m_prev, &phJoint::m_next>(j, &m_jointList);
    ++m_jointCount;
    j->m_edgeA.joint = j;
    j->m_edgeA.other = j->m_bodyB;
    phEdgePushFront(&j->m_edgeA, &j->m_bodyA->m_jointList);
    j->m_edgeB.joint = j;
    j->m_edgeB.other = j->m_bodyA;
    phEdgePushFront(&j->m_edgeB, &j->m_bodyB->m_jointList);

    // Touching bodies that the joint keeps apart stop colliding at the next update.
    if (!def->collideConnected) {
        RefilterContactsBetween(def->bodyA, def->bodyB);
    }
    return j;
}

void phWorld::DestroyJoint(phJoint* j)
{
    if (j == nullptr) {
        return;
    }
    if (!phCheck(IsLocked() == false) || !phCheck(m_jointCount > 0)) {
        return;
    }
    bool collideConnected = j->m_collideConnected;

    // Remove from the world's list and disconnect from both bodies.
    phListRemove<phJoint, &phJoint::m_prev, &phJoint::m_next>(j, &m_jointList);
    phBody* bodyA = j->m_bodyA;
    phBody* bodyB = j->m_bodyB;
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);
    phEdgeRemove(&j->m_edgeA, &bodyA->m_jointList);
    phEdgeRemove(&j->m_edgeB, &bodyB->m_jointList);
    j->m_edgeA.prev = j->m_edgeA.next = nullptr;
    j->m_edgeB.prev = j->m_edgeB.next = nullptr;

    phJoint::Destroy(j, &m_blockAllocator);
    --m_jointCount;

    // The bodies may collide now: their contacts pass the filter again.
    if (!collideConnected) {
        RefilterContactsBetween(bodyA, bodyB);
    }
}

void phWorld::SetAllowSleeping(bool flag)
{
    if (flag == m_allowSleep) {
        return;
    }
    m_allowSleep = flag;
    if (!m_allowSleep) {
        for (phBody* b = m_bodyList; b; b = b->m_next) {
            b->SetAwake(true);
        }
    }
}

void phWorld::IntegrateVelocities(phBody** bodies, phPosition* positions, phVelocity* velocities, int32_t count,
                                  float h)
{
    for (int32_t i = 0; i < count; ++i) {
        phBody* b = bodies[i];

        phVec2 c = b->m_sweep.c;
        float a = b->m_sweep.a;
        phVec2 v = b->m_linearVelocity;
        float w = b->m_angularVelocity;

        // The sweep starts where the body is now.
        b->m_sweep.c0 = b->m_sweep.c;
        b->m_sweep.a0 = b->m_sweep.a;

        if (b->m_type == ph_dynamicBody) {
            // The body's own gravity and the applied force.
            v += h * (b->m_gravityScale * b->m_gravity + b->m_invMass * b->m_force);
            w += h * b->m_invI * b->m_torque;

            // Damping slows horizontal motion only, so falls keep their speed.
            v.x *= 1.0f / (1.0f + h * b->m_linearDamping);
            w *= 1.0f / (1.0f + h * b->m_angularDamping);
        }

        positions[i].c = c;
        positions[i].a = a;
        velocities[i].v = v;
        velocities[i].w = w;
    }
}

void phWorld::Solve(const phTimeStep& step)
{
    phIsland island(m_bodyCount, m_contactManager.m_contactCount, m_jointCount, &m_stackAllocator,
                    m_contactManager.m_contactListener);

    // Nothing is in an island yet. (Contacts leave the island flag behind only
    // inside a solve: each island clears its contacts' flags when it is done,
    // and the time-of-impact pass clears those it sets.)
    for (phBody* b = m_bodyList; b; b = b->m_next) {
        b->m_flags &= ~phBody::e_islandFlag;
    }
    for (phJoint* j = m_jointList; j; j = j->m_next) {
        j->m_islandFlag = false;
    }

    // Grow an island from every awake, active, non-static body not yet in one.
    int32_t stackSize = m_bodyCount;
    phBody** stack = static_cast<phBody**>(m_stackAllocator.Allocate(stackSize * static_cast<int32_t>(sizeof(phBody*))));
    for (phBody* seed = m_bodyList; seed; seed = seed->m_next) {
        if (seed->m_flags & phBody::e_islandFlag) {
            continue;
        }
        if (!seed->IsAwake() || !seed->IsActive()) {
            continue;
        }
        if (seed->m_type == ph_staticBody) {
            continue;
        }

        island.Clear();
        int32_t stackCount = 0;
        // Marks a body and queues it for the search, asking for the first
        // entry of its contact list while the search is busy elsewhere.
        auto push = [&](phBody* body) {
            if (phCheck(stackCount < stackSize)) {
                stack[stackCount++] = body;
                body->m_flags |= phBody::e_islandFlag;
                __builtin_prefetch(body->m_contactList);
            }
        };
        push(seed);

        // Depth-first search over the constraint graph.
        while (stackCount > 0) {
            phBody* b = stack[--stackCount];
            phCheck(b->IsActive() == true);
            island.Add(b);
            b->SetAwake(true);

            // Static bodies join islands but do not connect them.
            if (b->m_type == ph_staticBody) {
                continue;
            }

            for (phContactEdge* ce = b->m_contactList; ce; ce = ce->next) {
                phContact* contact = ce->contact;
                if (contact->m_flags & phContact::e_islandFlag) {
                    continue;
                }
                // Sensors touch but take no part in the solve.
                if ((contact->m_flags & (phContact::e_enabledFlag | phContact::e_touchingFlag |
                                         phContact::e_sensorFlag)) !=
                    (phContact::e_enabledFlag | phContact::e_touchingFlag)) {
                    continue;
                }
                island.Add(contact);
                contact->m_flags |= phContact::e_islandFlag;

                if ((ce->other->m_flags & phBody::e_islandFlag) == 0) {
                    push(ce->other);
                }
            }

            for (phJointEdge* je = b->m_jointList; je; je = je->next) {
                if (je->joint->m_islandFlag) {
                    continue;
                }
                phBody* other = je->other;
                if (!other->IsActive()) {
                    continue;
                }
                island.Add(je->joint);
                je->joint->m_islandFlag = true;
                if ((other->m_flags & phBody::e_islandFlag) == 0) {
                    push(other);
                }
            }
        }

        island.Solve(step, this);

        for (int32_t i = 0; i < island.m_contactCount; ++i) {
            island.m_contacts[i]->m_flags &= ~phContact::e_islandFlag;
        }

        // Static bodies may take part in other islands.
        for (int32_t i = 0; i < island.m_bodyCount; ++i) {
            phBody* b = island.m_bodies[i];
            if (b->m_type == ph_staticBody) {
                b->m_flags &= ~phBody::e_islandFlag;
            }
        }
    }
    m_stackAllocator.Free(stack);

    // Move the proxies of every body that was solved, then look for new pairs.
    for (phBody* b = m_bodyList; b; b = b->m_next) {
        if ((b->m_flags & phBody::e_islandFlag) == 0 || b->m_type == ph_staticBody) {
            continue;
        }
        b->SynchronizeFixtures();
    }
    m_contactManager.FindNewContacts();
}

bool phWorld::CandidateTimeOfImpact(phContact* c, float* alpha)
{
    if (!c->IsEnabled()) {
        return false;
    }
    // A contact takes part in at most ph_maxSubSteps sub-steps.
    if (c->m_toiCount > ph_maxSubSteps) {
        return false;
    }
    if (c->m_flags & phContact::e_toiFlag) {
        *alpha = c->m_toi;
        return true;
    }

    // Cheap tests first: the bodies are linked from the contact itself.
    phBody* bA = c->m_nodeB.other;
    phBody* bB = c->m_nodeA.other;
    int32_t typeA = bA->m_type;
    int32_t typeB = bB->m_type;

    bool activeA = bA->IsAwake() && typeA != ph_staticBody;
    bool activeB = bB->IsAwake() && typeB != ph_staticBody;
    if (!activeA && !activeB) {
        return false;
    }

    if (!TakesTimeOfImpact(c)) {
        return false;
    }
    if (!phCheck(typeA == ph_dynamicBody || typeB == ph_dynamicBody)) {
        return false;
    }

    // Bring both sweeps to the same start time.
    float alpha0 = bA->m_sweep.alpha0;
    if (bA->m_sweep.alpha0 < bB->m_sweep.alpha0) {
        alpha0 = bB->m_sweep.alpha0;
        bA->m_sweep.Advance(alpha0);
    } else if (bB->m_sweep.alpha0 < bA->m_sweep.alpha0) {
        alpha0 = bA->m_sweep.alpha0;
        bB->m_sweep.Advance(alpha0);
    }
    if (!phCheck(alpha0 < 1.0f)) {
        return false;
    }

    phTOIInput input;
    input.proxyA.Set(c->GetFixtureA()->GetShape(), c->GetChildIndexA());
    input.proxyB.Set(c->GetFixtureB()->GetShape(), c->GetChildIndexB());
    input.sweepA = bA->m_sweep;
    input.sweepB = bB->m_sweep;
    input.tMax = 1.0f;

    phTOIOutput output;
    phTimeOfImpact(&output, &input);

    // The time of impact as a fraction of the whole step.
    float beta = output.t;
    if (output.state == phTOIOutput::e_touching) {
        *alpha = phMin(alpha0 + (1.0f - alpha0) * beta, 1.0f);
    } else {
        *alpha = 1.0f;
    }

    c->m_toi = *alpha;
    c->m_flags |= phContact::e_toiFlag;
    return true;
}

void phWorld::SolveTOI(const phTimeStep& step)
{
    phIsland island(2 * ph_maxTOIContacts, ph_maxTOIContacts, 0, &m_stackAllocator,
                    m_contactManager.m_contactListener);

    // The contacts the scans below look at, in the order of the world's list:
    // those made during this pass (new pairs go to the head of the list, and no
    // contact is destroyed while the world is locked), then these candidates.
    // Only contacts that touch a static, kinematic or bullet body, and no
    // sensor, can take a time of impact, so the candidates are found from
    // those bodies' contact lists rather than by walking every contact; they
    // start the step afresh.
    phContact* const oldHead = m_contactManager.m_contactList;
    const int32_t capacity = m_contactManager.m_contactCount;
    phContact** candidates =
        static_cast<phContact**>(m_stackAllocator.Allocate(capacity * static_cast<int32_t>(sizeof(phContact*))));
    int32_t candidateCount = 0;
    for (phBody* b = m_bodyList; b; b = b->m_next) {
        if (m_stepComplete) {
            b->m_flags &= ~phBody::e_islandFlag;
            b->m_sweep.alpha0 = 0.0f;
        }
        if (b->m_type == ph_dynamicBody && !b->IsBullet()) {
            continue;
        }
        for (phContactEdge* ce = b->m_contactList; ce; ce = ce->next) {
            phContact* c = ce->contact;
            if ((c->m_flags & phContact::e_toiCandidateFlag) || !TakesTimeOfImpact(c)) {
                continue; // already met from its other body, or a sensor
            }
            if (!phCheck(candidateCount < capacity)) {
                break;
            }
            if (m_stepComplete) {
                c->m_flags &= ~(phContact::e_toiFlag | phContact::e_islandFlag);
                c->m_toiCount = 0;
                c->m_toi = 1.0f;
            }
            c->m_flags |= phContact::e_toiCandidateFlag;
            candidates[candidateCount++] = c;
        }
    }
    // Back to the list's order (newest first), which decides between equal
    // times of impact.
    std::sort(candidates, candidates + candidateCount,
              [](const phContact* a, const phContact* b) { return a->m_sequence > b->m_sequence; });
    for (int32_t i = 0; i < candidateCount; ++i) {
        candidates[i]->m_flags &= ~phContact::e_toiCandidateFlag;
    }

    // Handle the earliest impact, then look again, until none is left in the step.
    for (;;) {
        phContact* minContact = nullptr;
        float minAlpha = 1.0f;
        auto consider = [&](phContact* c) {
            float alpha;
            if (CandidateTimeOfImpact(c, &alpha) && alpha < minAlpha) {
                minContact = c;
                minAlpha = alpha;
            }
        };
        for (phContact* c = m_contactManager.m_contactList; c != oldHead; c = c->m_next) {
            consider(c);
        }
        for (int32_t i = 0; i < candidateCount; ++i) {
            consider(candidates[i]);
        }

        if (minContact == nullptr || 1.0f - 10.0f * ph_epsilon < minAlpha) {
            // No more impacts in this step.
            m_stepComplete = true;
            break;
        }

        // Move the pair to the time of impact.
        phFixture* fA = minContact->GetFixtureA();
        phFixture* fB = minContact->GetFixtureB();
        phBody* bA = fA->GetBody();
        phBody* bB = fB->GetBody();

        phSweep backup1 = bA->m_sweep;
        phSweep backup2 = bB->m_sweep;
        bA->Advance(minAlpha);
        bB->Advance(minAlpha);

        // The contact may have been disabled by the listener, or the shapes may have missed.
        minContact->Update(m_contactManager.m_contactListener);
        minContact->m_flags &= ~phContact::e_toiFlag;
        ++minContact->m_toiCount;

        if (!minContact->IsEnabled() || !minContact->IsTouching()) {
            minContact->SetEnabled(false);
            bA->m_sweep = backup1;
            bB->m_sweep = backup2;
            bA->SynchronizeTransform();
            bB->SynchronizeTransform();
            continue;
        }

        bA->SetAwake(true);
        bB->SetAwake(true);

        // Build the island of the impact.
        island.Clear();
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);
        bA->m_flags |= phBody::e_islandFlag;
        bB->m_flags |= phBody::e_islandFlag;
        minContact->m_flags |= phContact::e_islandFlag;

        // Add the static (and bullet-involved) contacts of the pair's dynamic bodies.
        phBody* bodies[2] = {bA, bB};
        for (phBody* body : bodies) {
            if (body->m_type != ph_dynamicBody) {
                continue;
            }
            for (phContactEdge* ce = body->m_contactList; ce; ce = ce->next) {
                if (island.m_bodyCount == island.m_bodyCapacity || island.m_contactCount == island.m_contactCapacity) {
                    break;
                }

                phContact* contact = ce->contact;
                if ((contact->m_flags & phContact::e_islandFlag) || !TakesTimeOfImpact(contact)) {
                    continue;
                }

                phBody* other = ce->other;

                // Tentatively advance the other body to the time of impact.
                phSweep backup = other->m_sweep;
                if ((other->m_flags & phBody::e_islandFlag) == 0) {
                    other->Advance(minAlpha);
                }

                contact->Update(m_contactManager.m_contactListener);

                if (!contact->IsEnabled() || !contact->IsTouching()) {
                    other->m_sweep = backup;
                    other->SynchronizeTransform();
                    continue;
                }

                contact->m_flags |= phContact::e_islandFlag;
                island.Add(contact);

                if (other->m_flags & phBody::e_islandFlag) {
                    continue;
                }
                other->m_flags |= phBody::e_islandFlag;
                if (other->m_type != ph_staticBody) {
                    other->SetAwake(true);
                }
                island.Add(other);
            }
        }

        phTimeStep subStep;
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = 20;
        subStep.velocityIterations = step.velocityIterations;
        subStep.warmStarting = false;
        island.SolveTOI(subStep, bA->m_islandIndex, bB->m_islandIndex);

        // Release the island's bodies and move their proxies; their contacts
        // get a fresh time of impact.
        for (int32_t i = 0; i < island.m_bodyCount; ++i) {
            phBody* body = island.m_bodies[i];
            body->m_flags &= ~phBody::e_islandFlag;
            if (body->m_type != ph_dynamicBody) {
                continue;
            }
            body->SynchronizeFixtures();
            for (phContactEdge* ce = body->m_contactList; ce; ce = ce->next) {
                ce->contact->m_flags &= ~(phContact::e_toiFlag | phContact::e_islandFlag);
            }
        }

        // Contacts for the moved proxies, so the next impacts are found.
        m_contactManager.FindNewContacts();
    }
    m_stackAllocator.Free(candidates);
}

void phWorld::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    if (!phCheck(phIsValid(dt))) {
        return;
    }

    // New fixtures need their contacts before the collide.
    if (m_flags & e_newFixture) {
        m_contactManager.FindNewContacts();
        m_flags &= ~e_newFixture;
    }

    m_flags |= e_locked;

    phTimeStep step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    step.dtRatio = m_inv_dt0 * dt;
    step.warmStarting = m_warmStarting;

    // Update contacts (narrow phase); this reports begin and end of contact.
    m_contactManager.Collide();

    // Integrate velocities, solve constraints, integrate positions.
    if (m_stepComplete && step.dt > 0.0f) {
        Solve(step);
    }

    // Advance fast bodies to their first impact.
    if (m_continuousPhysics && step.dt > 0.0f) {
        SolveTOI(step);
    }

    if (step.dt > 0.0f) {
        m_inv_dt0 = step.inv_dt;
    }

    if (m_flags & e_clearForces) {
        ClearForces();
    }

    m_flags &= ~e_locked;
}

void phWorld::ClearForces()
{
    for (phBody* body = m_bodyList; body; body = body->m_next) {
        body->m_force.SetZero();
        body->m_torque = 0.0f;
    }
}
