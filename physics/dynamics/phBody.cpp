/*
 * Creates, updates and queries a rigid body's state. The constructor turns the definition's
 * integer flags into bit flags and starts the sweep and cached rotations at the given pose.
 * Creating and destroying fixtures keeps the fixture list, broad-phase proxies, contacts and mass
 * data in step, and both refuse while the world is locked. ResetMassData sums fixture mass into
 * the centre and inertia that the solver reads. Forces and impulses pass through AcceptsPush, and
 * SynchronizeTransform, SynchronizeFixtures and Advance rebuild the transform and proxies from the
 * sweep.
 */
#include "physics/dynamics/phBody.h"

#include "physics/collision/phBroadPhase.h"
#include "physics/common/phBlockAllocator.h"
#include "physics/dynamics/contacts/phContact.h"
#include "physics/dynamics/joints/phJoint.h"
#include "physics/dynamics/phWorld.h"

#include <new>

phBody::phBody(const phBodyDef* bd, phWorld* world)
{
    m_flags = 0;
    if (bd->bullet) {
        m_flags |= e_bulletFlag;
    }
    if (bd->fixedRotation) {
        m_flags |= e_fixedRotationFlag;
    }
    if (bd->allowSleep) {
        m_flags |= e_autoSleepFlag;
    }
    if (bd->awake) {
        m_flags |= e_awakeFlag;
    }
    if (bd->active) {
        m_flags |= e_activeFlag;
    }

    m_world = world;
    m_islandIndex = 0;

    m_xf.p = bd->position;
    m_xf.q.Set(bd->angle);
    m_xfAngle = bd->angle;
    // The current and previous rotations start identical, so RotationOf finds the initial angle in
    // its cache.
    m_previousAngle = bd->angle;
    m_previousRotation = m_xf.q;

    // The centre of mass starts at the origin; ResetMassData moves it once fixtures with density
    // arrive.
    m_sweep.localCenter.SetZero();
    m_sweep.c0 = m_xf.p;
    m_sweep.c = m_xf.p;
    m_sweep.a0 = bd->angle;
    m_sweep.a = bd->angle;
    m_sweep.alpha0 = 0.0f;

    m_jointList = nullptr;
    m_contactList = nullptr;
    m_prev = nullptr;
    m_next = nullptr;

    m_linearVelocity = bd->linearVelocity;
    m_angularVelocity = bd->angularVelocity;
    m_linearDamping = bd->linearDamping;
    m_angularDamping = bd->angularDamping;
    m_gravityScale = bd->gravityScale;

    m_moveVelocity.SetZero();
    m_force.SetZero();
    m_torque = 0.0f;
    m_sleepTime = 0.0f;
    m_deltaY = 0.0f;
    m_gravity = world->GetGravity();

    m_type = bd->type;
    if (m_type == ph_dynamicBody) {
        // Unit mass until fixtures supply mass, so a new dynamic body still responds to forces;
        // its inertia stays zero, so it does not turn yet.
        m_mass = 1.0f;
        m_invMass = 1.0f;
    } else {
        m_mass = 0.0f;
        m_invMass = 0.0f;
    }
    m_I = 0.0f;
    m_invI = 0.0f;

    m_userData = bd->userData;
    m_fixtureList = nullptr;
    m_fixtureCount = 0;
}

phFixture* phBody::CreateFixture(const phFixtureDef* def)
{
    // phCheck reports a failure and yields the condition, so a locked world gives null.
    if (!phCheck(m_world->IsLocked() == false)) {
        return nullptr;
    }
    if (!phCheck(def != nullptr && def->shape != nullptr)) {
        return nullptr;
    }

    phBlockAllocator* allocator = m_world->GetBlockAllocator();
    void* memory = allocator->Allocate(sizeof(phFixture));
    phFixture* fixture = new (memory) phFixture;
    fixture->Create(allocator, this, def);

    // An inactive body gets no proxies here; SetActive creates them later.
    if (m_flags & e_activeFlag) {
        fixture->CreateProxies(m_world->GetBroadPhase(), m_xf);
    }

    // New fixtures go to the head of the list.
    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    fixture->m_body = this;

    // A fixture with zero density adds no mass, so the mass data is left as it is.
    if (fixture->m_density > 0.0f) {
        ResetMassData();
    }

    // Contacts for the new fixture are searched before the next collide.
    m_world->m_flags |= phWorld::e_newFixture;
    return fixture;
}

phFixture* phBody::CreateFixture(const phShape* shape, float density)
{
    phFixtureDef def;
    def.shape = shape;
    def.density = density;
    return CreateFixture(&def);
}

void phBody::DestroyFixture(phFixture* fixture)
{
    if (fixture == nullptr) {
        return;
    }
    if (!phCheck(m_world->IsLocked() == false)) {
        return;
    }
    if (!phCheck(fixture->m_body == this) || !phCheck(m_fixtureCount > 0)) {
        return;
    }

    // Unlink the fixture from the body's list.
    phFixture** node = &m_fixtureList;
    bool found = false;
    while (*node != nullptr) {
        if (*node == fixture) {
            *node = fixture->m_next;
            found = true;
            break;
        }
        node = &(*node)->m_next;
    }
    if (!phCheck(found)) {
        return;
    }

    // Destroy the contacts that use the fixture.
    phContactEdge* edge = m_contactList;
    while (edge) {
        phContact* c = edge->contact;
        // The edge is advanced before the contact is destroyed, because destroying the contact may
        // remove this very edge.
        edge = edge->next;
        if (fixture == c->GetFixtureA() || fixture == c->GetFixtureB()) {
            m_world->m_contactManager.Destroy(c);
        }
    }

    phBlockAllocator* allocator = m_world->GetBlockAllocator();
    // Proxies exist only while the body is active, as in CreateFixture.
    if (m_flags & e_activeFlag) {
        fixture->DestroyProxies(m_world->GetBroadPhase());
    }

    fixture->Destroy(allocator);
    fixture->m_body = nullptr;
    fixture->m_next = nullptr;
    fixture->~phFixture();
    // The block goes back with the same size it was allocated with.
    allocator->Free(fixture, sizeof(phFixture));

    --m_fixtureCount;
    // Always recomputed, because the removed fixture may have carried mass.
    ResetMassData();
}

void phBody::ResetMassData()
{
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();

    // Static and kinematic bodies have no mass.
    if (m_type == ph_staticBody || m_type == ph_kinematicBody) {
        // For these bodies the centre is the origin, so the sweep collapses to the current pose.
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }
    phCheck(m_type == ph_dynamicBody);

    // Sum the fixtures' mass, centre and inertia.
    phVec2 localCenter(0.0f, 0.0f);
    for (phFixture* f = m_fixtureList; f; f = f->m_next) {
        if (f->m_density == 0.0f) {
            continue;
        }
        phMassData massData;
        f->GetMassData(&massData);
        // massData.center is in body coordinates. Summing it weighted by mass and dividing by the
        // total below gives the centre of mass: mass 1 at (0,0) and mass 3 at (2,0) give (6,0) / 4
        // = (1.5,0).
        m_mass += massData.mass;
        localCenter += massData.mass * massData.center;
        m_I += massData.I;
    }

    if (m_mass > 0.0f) {
        m_invMass = 1.0f / m_mass;
        localCenter *= m_invMass;
    } else {
        // Dynamic bodies always move like something with mass.
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }

    if (m_I > 0.0f && (m_flags & e_fixedRotationFlag) == 0) {
        // Inertia about the centre of mass.
        m_I -= m_mass * phDot(localCenter, localCenter);
        // Fixture inertias are about the body origin; the shift above moves them to the centre.
        // For example, mass 2 centred at (1,0) with I = 3 gives 3 − 2·1 = 1. A result that is not
        // positive is reported and rotation is locked.
        if (phCheck(m_I > 0.0f)) {
            m_invI = 1.0f / m_I;
        } else {
            m_I = 0.0f;
            m_invI = 0.0f;
        }
    } else {
        // Fixed rotation, or fixtures without inertia, leave the body unable to turn.
        m_I = 0.0f;
        m_invI = 0.0f;
    }

    // Move the centre of mass, keeping the velocity of the body origin.
    phVec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = localCenter;
    m_sweep.c0 = m_sweep.c = phMul(m_xf, m_sweep.localCenter);
    m_linearVelocity += phCross(m_angularVelocity, m_sweep.c - oldCenter);
}

void phBody::SetTransform(const phVec2& position, float angle)
{
    if (!phCheck(m_world->IsLocked() == false)) {
        return;
    }

    // The old rotation becomes the previous one, so RotationOf can still serve it.
    m_previousAngle = m_xfAngle;
    m_previousRotation = m_xf.q;
    m_xf.q.Set(angle);
    m_xfAngle = angle;
    m_xf.p = position;

    m_sweep.c = phMul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    // The sweep's start and end coincide, so the move is a jump with no swept motion.
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;

    phBroadPhase* broadPhase = m_world->GetBroadPhase();
    for (phFixture* f = m_fixtureList; f; f = f->m_next) {
        // Passing the same transform twice makes the proxies cover only the new pose.
        f->Synchronize(broadPhase, m_xf, m_xf);
    }
}

void phBody::SetLinearVelocity(const phVec2& v)
{
    if (m_type == ph_staticBody) {
        return;
    }
    // Only a non-zero velocity wakes the body; setting zero leaves a sleeping body asleep.
    if (phDot(v, v) > 0.0f) {
        SetAwake(true);
    }
    m_linearVelocity = v;
}

void phBody::SetAngularVelocity(float omega)
{
    if (m_type == ph_staticBody) {
        return;
    }
    if (omega * omega > 0.0f) {
        SetAwake(true);
    }
    m_angularVelocity = omega;
}

bool phBody::AcceptsPush(bool wake)
{
    if (m_type != ph_dynamicBody) {
        return false;
    }
    if (wake && !IsAwake()) {
        SetAwake(true);
    }
    // A sleeping body keeps no forces.
    return IsAwake();
}

void phBody::ApplyForce(const phVec2& force, const phVec2& point, bool wake)
{
    if (AcceptsPush(wake)) {
        m_force += force;
        // Torque is taken about the centre of mass. A force (0,1) applied at offset (2,0) from the
        // centre adds 2·1 − 0·0 = 2.
        m_torque += phCross(point - m_sweep.c, force);
    }
}

void phBody::ApplyForceToCenter(const phVec2& force, bool wake)
{
    if (AcceptsPush(wake)) {
        // A force at the centre adds no torque.
        m_force += force;
    }
}

void phBody::ApplyTorque(float torque, bool wake)
{
    if (AcceptsPush(wake)) {
        m_torque += torque;
    }
}

void phBody::ApplyLinearImpulse(const phVec2& impulse, const phVec2& point, bool wake)
{
    if (AcceptsPush(wake)) {
        // An impulse changes velocity at once, scaled by inverse mass and inertia; forces only
        // accumulate here.
        m_linearVelocity += m_invMass * impulse;
        m_angularVelocity += m_invI * phCross(point - m_sweep.c, impulse);
    }
}

void phBody::SetBullet(bool flag)
{
    if (flag) {
        m_flags |= e_bulletFlag;
    } else {
        m_flags &= ~e_bulletFlag;
    }
}

void phBody::SetSleepingAllowed(bool flag)
{
    if (flag) {
        m_flags |= e_autoSleepFlag;
    } else {
        m_flags &= ~e_autoSleepFlag;
        // A body that may not sleep is woken at once.
        SetAwake(true);
    }
}

void phBody::SetAwake(bool flag)
{
    if (flag) {
        // Waking a body that is already awake leaves its sleep timer untouched.
        if ((m_flags & e_awakeFlag) == 0) {
            m_flags |= e_awakeFlag;
            m_sleepTime = 0.0f;
        }
    } else {
        // Sleeping clears velocities and any pending force and torque, so the body wakes at rest.
        m_flags &= ~e_awakeFlag;
        m_sleepTime = 0.0f;
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_force.SetZero();
        m_torque = 0.0f;
    }
}

void phBody::SetActive(bool flag)
{
    if (!phCheck(m_world->IsLocked() == false)) {
        return;
    }
    // Returning on no change keeps proxies from being created or destroyed twice.
    if (flag == IsActive()) {
        return;
    }

    phBroadPhase* broadPhase = m_world->GetBroadPhase();
    if (flag) {
        // Contacts appear at the next step.
        m_flags |= e_activeFlag;
        for (phFixture* f = m_fixtureList; f; f = f->m_next) {
            // Proxies are built at the current transform.
            f->CreateProxies(broadPhase, m_xf);
        }
    } else {
        m_flags &= ~e_activeFlag;
        for (phFixture* f = m_fixtureList; f; f = f->m_next) {
            f->DestroyProxies(broadPhase);
        }
        phContactEdge* edge = m_contactList;
        while (edge) {
            phContactEdge* doomed = edge;
            // Advanced before Destroy, since the contact's edges may go away with it.
            edge = edge->next;
            m_world->m_contactManager.Destroy(doomed->contact);
        }
        m_contactList = nullptr;
    }
}

void phBody::SetFixedRotation(bool flag)
{
    if (flag == IsFixedRotation()) {
        return;
    }
    if (flag) {
        m_flags |= e_fixedRotationFlag;
    } else {
        m_flags &= ~e_fixedRotationFlag;
    }
    // Angular velocity is cleared in both directions, and ResetMassData then zeroes or restores
    // the inertia.
    m_angularVelocity = 0.0f;
    ResetMassData();
}

bool phBody::ShouldCollide(const phBody* other) const
{
    // At least one body must be dynamic.
    if (m_type != ph_dynamicBody && other->m_type != ph_dynamicBody) {
        return false;
    }
    // A joint between the two may forbid it.
    for (phJointEdge* jn = m_jointList; jn; jn = jn->next) {
        // One joint between the pair with collideConnected false is enough to forbid contact.
        if (jn->other == other && jn->joint->m_collideConnected == false) {
            return false;
        }
    }
    return true;
}

phRot phBody::RotationOf(float angle) const
{
    // The comparison is bit-exact, so only the very float a cached rotation was made from reuses
    // it; any other angle builds a new rotation.
    if (phSameBits(angle, m_xfAngle)) {
        return m_xf.q;
    }
    if (phSameBits(angle, m_previousAngle)) {
        return m_previousRotation;
    }
    return phRot(angle);
}

void phBody::SynchronizeFixtures()
{
    phTransform xf1;
    xf1.q = RotationOf(m_sweep.a0);
    // The origin at the sweep start is the start centre minus the rotated local centre.
    xf1.p = m_sweep.c0 - phMul(xf1.q, m_sweep.localCenter);

    phBroadPhase* broadPhase = m_world->GetBroadPhase();
    for (phFixture* f = m_fixtureList; f; f = f->m_next) {
        // Each proxy is fitted to cover both the start transform and the end transform of the
        // step.
        f->Synchronize(broadPhase, xf1, m_xf);
    }
}

void phBody::SynchronizeTransform()
{
    // The current rotation and its angle become the previous pair before the new ones are built.
    m_previousAngle = m_xfAngle;
    m_previousRotation = m_xf.q;
    m_xf.q.Set(m_sweep.a);
    m_xfAngle = m_sweep.a;
    // The origin is placed so that the local centre lands on the sweep's centre.
    m_xf.p = m_sweep.c - phMul(m_xf.q, m_sweep.localCenter);
}

void phBody::Advance(float alpha)
{
    m_sweep.Advance(alpha);
    // The sweep's end is pulled back to its new start, so the body sits at the advanced pose with
    // no motion left in the sweep.
    m_sweep.c = m_sweep.c0;
    m_sweep.a = m_sweep.a0;
    SynchronizeTransform();
}
