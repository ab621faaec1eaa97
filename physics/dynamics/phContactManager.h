#pragma once
// phContactManager: the broad phase and the world's contacts. It makes a
// contact for every new overlapping pair of fixture children that the filter
// accepts, updates every contact once a step, and destroys contacts whose fat
// boxes separate or that the filter refuses again. Owned by its world; main
// thread only.

#include "physics/collision/phBroadPhase.h"

class phBlockAllocator;
class phContact;
class phContactFilter;
class phContactListener;

class phContactManager {
public:
    phContactManager();

    // The broad phase's pair callback: the user data are fixture proxies.
    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    // Turns the broad phase's new pairs into contacts.
    void FindNewContacts();
    // Ends (EndContact when touching), tells the listener (ContactDestroyed),
    // unlinks and frees a contact.
    void Destroy(phContact* c);
    // Updates every contact, destroying those that separated or are filtered out.
    void Collide();

    phBroadPhase m_broadPhase;
    phContact* m_contactList;
    int32_t m_contactCount;
    phContactFilter* m_contactFilter;
    phContactListener* m_contactListener; // null: no callbacks
    phBlockAllocator* m_allocator;
    uint64_t m_contactsMade; // numbers the contacts in the order they are made
};
