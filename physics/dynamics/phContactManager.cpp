/*
 * Keeps the world's contacts in step with the broad phase. FindNewContacts has the broad phase
 * call AddPair for each new proxy pair. AddPair drops same-body, duplicate and filtered pairs,
 * then creates the contact and links it into the world list and both bodies' edge lists. Collide
 * walks the world list once a step: it refilters flagged contacts, skips pairs where neither body
 * is awake and non-static, and destroys contacts whose proxies stopped overlapping. Every removal
 * here goes through Destroy, which keeps m_contactCount equal to the list length.
 */
#include "physics/dynamics/phContactManager.h"

#include "physics/common/phList.h"
#include "physics/dynamics/contacts/phContact.h"
#include "physics/dynamics/phBody.h"
#include "physics/dynamics/phWorldCallbacks.h"

namespace {
phContactFilter s_defaultFilter;
phContactListener s_defaultListener;
} // namespace

phContactManager::phContactManager()
{
    m_contactList = nullptr;
    m_contactCount = 0;
    m_contactFilter = &s_defaultFilter;
    m_contactListener = &s_defaultListener;
    // Must be set before AddPair or Destroy run, since both hand it to phContact::Create and
    // phContact::Destroy.
    m_allocator = nullptr;
    m_contactsMade = 0;
}

void phContactManager::Destroy(phContact* c)
{
    phFixture* fixtureA = c->GetFixtureA();
    phFixture* fixtureB = c->GetFixtureB();
    phBody* bodyA = fixtureA->GetBody();
    phBody* bodyB = fixtureB->GetBody();

    // The listener is called before unlinking, so it still sees the contact attached to its
    // fixtures and bodies; EndContact is sent only when the contact is touching.
    if (m_contactListener && c->IsTouching()) {
        m_contactListener->EndContact(c);
    }
    if (m_contactListener) {
        m_contactListener->ContactDestroyed(c);
    }

    // Remove from the world and from both bodies.
    phListRemove<phContact, &phContact::m_prev, &phContact::m_next>(c, &m_contactList);
    phEdgeRemove(&c->m_nodeA, &bodyA->m_contactList);
    phEdgeRemove(&c->m_nodeB, &bodyB->m_contactList);

    phContact::Destroy(c, m_allocator);
    --m_contactCount;
}

void phContactManager::Collide()
{
    phContact* c = m_contactList;
    while (c) {
        // The next contact arrives while this one is updated.
        if (c->m_next) {
            c->m_next->Prefetch();
        }
        phBody* bodyA = c->m_nodeB.other;
        phBody* bodyB = c->m_nodeA.other;

        // A contact flagged for filtering must pass the filter again.
        if (c->m_flags & phContact::e_filterFlag) {
            phFixture* fixtureA = c->GetFixtureA();
            phFixture* fixtureB = c->GetFixtureB();
            if (!bodyB->ShouldCollide(bodyA) ||
                (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB))) {
                // The next contact is read before Destroy, because Destroy unlinks and frees the
                // current one.
                phContact* doomed = c;
                c = doomed->GetNext();
                Destroy(doomed);
                continue;
            }
            // The flag is cleared only after the pair passes, so a refused pair is destroyed and a
            // passing one is not refiltered next step.
            c->m_flags &= ~phContact::e_filterFlag;
        }

        // Contacts between sleeping or static bodies keep their state.
        bool activeA = bodyA->IsAwake() && bodyA->m_type != ph_staticBody;
        bool activeB = bodyB->IsAwake() && bodyB->m_type != ph_staticBody;
        // Example: an awake dynamic body against a static body gives activeA true and activeB
        // false, so Update still runs; two sleeping dynamic bodies skip Update.
        if (!activeA && !activeB) {
            c = c->GetNext();
            continue;
        }

        // The fat boxes stopped overlapping: the contact ends.
        if (!m_broadPhase.TestOverlap(c->m_proxyIdA, c->m_proxyIdB)) {
            phContact* doomed = c;
            c = doomed->GetNext();
            Destroy(doomed);
            continue;
        }

        c->Update(m_contactListener);
        c = c->GetNext();
    }
}

void phContactManager::FindNewContacts()
{
    m_broadPhase.UpdatePairs(this);
}

void phContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    phFixtureProxy* proxyA = static_cast<phFixtureProxy*>(proxyUserDataA);
    phFixtureProxy* proxyB = static_cast<phFixtureProxy*>(proxyUserDataB);

    phFixture* fixtureA = proxyA->fixture;
    phFixture* fixtureB = proxyB->fixture;
    int32_t indexA = proxyA->childIndex;
    int32_t indexB = proxyB->childIndex;
    phBody* bodyA = fixtureA->GetBody();
    phBody* bodyB = fixtureB->GetBody();

    // Fixtures of one body never collide.
    if (bodyA == bodyB) {
        return;
    }

    // Nothing to do when the contact already exists (in either order).
    for (phContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next) {
        if (edge->other != bodyA) {
            continue;
        }
        phFixture* fA = edge->contact->GetFixtureA();
        phFixture* fB = edge->contact->GetFixtureB();
        int32_t iA = edge->contact->GetChildIndexA();
        int32_t iB = edge->contact->GetChildIndexB();
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB) {
            return;
        }
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA) {
            return;
        }
    }

    if (!bodyB->ShouldCollide(bodyA)) {
        return;
    }
    if (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB)) {
        return;
    }

    phContact* c = phContact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator);
    if (c == nullptr) {
        return;
    }

    // The contact may have exchanged the fixtures.
    fixtureA = c->GetFixtureA();
    fixtureB = c->GetFixtureB();
    bodyA = fixtureA->GetBody();
    bodyB = fixtureB->GetBody();

    // Insert at the head of the world's list and connect to both bodies.
    c->m_sequence = ++m_contactsMade;
    phListPushFront<phContact, &phContact::m_prev, &phContact::m_next>(c, &m_contactList);
    c->m_nodeA.contact = c;
    // Each node names the opposite body; Collide reads bodyA back from m_nodeB and bodyB from
    // m_nodeA.
    c->m_nodeA.other = bodyB;
    phEdgePushFront(&c->m_nodeA, &bodyA->m_contactList);
    c->m_nodeB.contact = c;
    c->m_nodeB.other = bodyA;
    phEdgePushFront(&c->m_nodeB, &bodyB->m_contactList);

    if (!c->IsSensor()) {
        bodyA->SetAwake(true);
        bodyB->SetAwake(true);
    }
    ++m_contactCount;
}
