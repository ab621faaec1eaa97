#pragma once
// phContact: one pair of fixture children whose fat boxes overlap and that
// the filter accepts. It holds the pair's manifold, mixed friction and
// restitution, and calls the contact listener when the pair starts and stops
// touching; the listener's begin-contact answer enables or disables it until
// the pair separates. Contacts are made and destroyed by the contact manager,
// in blocks of the world's block allocator; the concrete class is chosen by
// the two shape types, with fixture A always the shape named first in the
// class. Main thread only.

#include "physics/collision/phCollision.h"
#include "physics/collision/shapes/phShape.h"
#include "physics/common/phBlockAllocator.h"
#include "physics/dynamics/phFixture.h"

#include <cmath>
#include <new>

class phBody;
class phContact;
class phContactListener;

// A contact's entry in one body's contact list.
struct phContactEdge {
    phBody* other; // the other body of the contact
    phContact* contact;
    phContactEdge* prev;
    phContactEdge* next;
};

class phContact {
public:
    enum : uint32_t {
        e_islandFlag = 0x0001,   // in the current island
        e_touchingFlag = 0x0002, // the shapes touch
        e_enabledFlag = 0x0004,  // solved while touching
        e_filterFlag = 0x0008,   // to pass the filter again
        e_toiFlag = 0x0020,      // m_toi is valid
        e_toiCandidateFlag = 0x0040, // gathered for continuous collision (only inside phWorld::SolveTOI)
        e_sensorFlag = 0x0080,       // one of the fixtures is a sensor (kept here so that the island search
                                     // and continuous collision need not read the fixtures)
    };

    phManifold* GetManifold() { return &m_manifold; }
    const phManifold* GetManifold() const { return &m_manifold; }
    // The manifold in world coordinates, with the bodies' transforms and the shapes' radii.
    void GetWorldManifold(phWorldManifold* worldManifold) const;

    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    void SetEnabled(bool flag);
    phContact* GetNext() const { return m_next; }
    phFixture* GetFixtureA() const { return m_fixtureA; }
    int32_t GetChildIndexA() const { return m_indexA; }
    phFixture* GetFixtureB() const { return m_fixtureB; }
    int32_t GetChildIndexB() const { return m_indexB; }

    float GetFriction() const { return m_friction; }
    void SetFriction(float friction) { m_friction = friction; }
    void ResetFriction() { m_friction = MixFriction(m_fixtureA->m_friction, m_fixtureB->m_friction); }
    float GetRestitution() const { return m_restitution; }
    void SetRestitution(float restitution) { m_restitution = restitution; }
    void ResetRestitution() { m_restitution = MixRestitution(m_fixtureA->m_restitution, m_fixtureB->m_restitution); }
    float GetTangentSpeed() const { return m_tangentSpeed; }
    void SetTangentSpeed(float speed) { m_tangentSpeed = speed; }

    // Computes the manifold of the two shapes at the given transforms.
    virtual void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) = 0;

    // Makes the contact pass the filter again at the next collide.
    void FlagForFiltering() { m_flags |= e_filterFlag; }

    bool IsSensor() const { return (m_flags & e_sensorFlag) != 0; }
    // Reads the fixtures' sensor flags again (after one of them changed).
    void UpdateSensorFlag()
    {
        if (m_fixtureA->IsSensor() || m_fixtureB->IsSensor()) {
            m_flags |= e_sensorFlag;
        } else {
            m_flags &= ~e_sensorFlag;
        }
    }

    // Asks the processor's cache for the whole contact ahead of its use: passes
    // over many contacts, which sit wherever the block allocator put them,
    // call it for a contact they will reach soon.
    __attribute__((always_inline)) void Prefetch() const
    {
        const char* begin = reinterpret_cast<const char*>(this);
        const char* end = reinterpret_cast<const char*>(this + 1);
        for (const char* line = begin; line < end; line += 64) {
            __builtin_prefetch(line);
        }
        __builtin_prefetch(end - 1);
    }

    static float MixFriction(float friction1, float friction2) { return std::sqrt(friction1 * friction2); }
    static float MixRestitution(float restitution1, float restitution2)
    {
        return restitution1 > restitution2 ? restitution1 : restitution2;
    }

    // A contact of the class registered for the two shape types, or null when
    // the pair cannot touch (edge or chain with edge or chain).
    static phContact* Create(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB,
                             phBlockAllocator* allocator);
    static void Destroy(phContact* contact, phBlockAllocator* allocator);

    // Recomputes the manifold and touching state and calls the listener (may be null).
    void Update(phContactListener* listener);

    uint32_t m_flags;
    phContact* m_prev; // world contact list
    phContact* m_next;
    phContactEdge m_nodeA; // entry in body A's list
    phContactEdge m_nodeB; // entry in body B's list
    phFixture* m_fixtureA;
    phFixture* m_fixtureB;
    int32_t m_indexA;
    int32_t m_indexB;
    phManifold m_manifold;
    int32_t m_toiCount; // time-of-impact sub-steps this step
    float m_toi;        // fraction of the step
    float m_friction;
    float m_restitution;
    float m_tangentSpeed;
    // The broad-phase proxies of the two children. A contact lives only while
    // both fixtures have their proxies, so the ids stay valid for its lifetime.
    int32_t m_proxyIdA;
    int32_t m_proxyIdB;
    uint64_t m_sequence; // when it was made: the world's list runs from the largest down

protected:
    phContact(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB);
    virtual ~phContact() = default;
};

// The base of the concrete contacts: Derived handles fixture A of shape type
// TypeA against fixture B of type TypeB, and is made and freed in blocks of
// its own size.
template <typename Derived, phShape::Type TypeA, phShape::Type TypeB>
class phShapePairContact : public phContact {
public:
    phShapePairContact(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB)
        : phContact(fixtureA, indexA, fixtureB, indexB)
    {
    }

    // Null when the fixtures' shapes are not of the class's types (reported).
    static phContact* Create(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB,
                             phBlockAllocator* allocator)
    {
        if (!phCheck(fixtureA->GetType() == TypeA) || !phCheck(fixtureB->GetType() == TypeB)) {
            return nullptr;
        }
        void* memory = allocator->Allocate(sizeof(Derived));
        return memory ? new (memory) Derived(fixtureA, indexA, fixtureB, indexB) : nullptr;
    }

    static void Destroy(phContact* contact, phBlockAllocator* allocator)
    {
        static_cast<Derived*>(contact)->~Derived();
        allocator->Free(contact, sizeof(Derived));
    }
};
