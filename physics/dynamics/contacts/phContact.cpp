/*
 * Chooses, creates and destroys the concrete contact class for a pair of shape types from a
 * constant table, and keeps a contact's manifold and touching state current. Create passes the
 * fixtures exchanged for secondary entries, so fixture A always has the class's first type, and
 * Destroy relies on that to find the same class again. Update evaluates the shapes, carries
 * impulses over between matching points and reports begin, end and pre-solve.
 */
#include "physics/dynamics/contacts/phContact.h"

#include "physics/collision/phDistance.h"
#include "physics/dynamics/contacts/phChainAndCircleContact.h"
#include "physics/dynamics/contacts/phChainAndPolygonContact.h"
#include "physics/dynamics/contacts/phCircleContact.h"
#include "physics/dynamics/contacts/phEdgeAndCircleContact.h"
#include "physics/dynamics/contacts/phEdgeAndPolygonContact.h"
#include "physics/dynamics/contacts/phPolygonAndCircleContact.h"
#include "physics/dynamics/contacts/phPolygonContact.h"
#include "physics/dynamics/phBody.h"
#include "physics/dynamics/phWorldCallbacks.h"

namespace {

using CreateFcn = phContact* (*)(phFixture*, int32_t, phFixture*, int32_t, phBlockAllocator*);
using DestroyFcn = void (*)(phContact*, phBlockAllocator*);

// How to make a contact for a pair of shape types. A secondary entry makes
// the contact with the two fixtures exchanged.
struct Register {
    CreateFcn createFcn;
    DestroyFcn destroyFcn;
    // False means the class expects the fixtures in the other order, so Create exchanges them
    // together with their child indices.
    bool primary;
};

template <typename T>
constexpr Register primary()
{
    return Register{&T::Create, &T::Destroy, true};
}

template <typename T>
constexpr Register swapped()
{
    return Register{&T::Create, &T::Destroy, false};
}

// Pairs made only of edges or chains have no class here, so Create returns null for them.
constexpr Register none{nullptr, nullptr, false};

// Indexed by (shape type of A, shape type of B): circle, edge, polygon, chain.
constexpr Register s_registers[phShape::e_typeCount][phShape::e_typeCount] = {
    {primary<phCircleContact>(), swapped<phEdgeAndCircleContact>(), swapped<phPolygonAndCircleContact>(),
     swapped<phChainAndCircleContact>()},
    {primary<phEdgeAndCircleContact>(), none, primary<phEdgeAndPolygonContact>(), none},
    {primary<phPolygonAndCircleContact>(), swapped<phEdgeAndPolygonContact>(), primary<phPolygonContact>(),
     swapped<phChainAndPolygonContact>()},
    {primary<phChainAndCircleContact>(), none, primary<phChainAndPolygonContact>(), none},
};

} // namespace

phContact* phContact::Create(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB,
                             phBlockAllocator* allocator)
{
    int32_t type1 = fixtureA->GetType();
    int32_t type2 = fixtureB->GetType();
    // Types outside the table are reported through phCheck and give no contact instead of an
    // out-of-range read.
    if (!phCheck(0 <= type1 && type1 < phShape::e_typeCount) || !phCheck(0 <= type2 && type2 < phShape::e_typeCount)) {
        return nullptr;
    }

    const Register& entry = s_registers[type1][type2];
    if (entry.createFcn == nullptr) {
        return nullptr;
    }
    if (entry.primary) {
        return entry.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    }
    // For example, circle A with polygon B hits the secondary entry [0][2], so
    // phPolygonAndCircleContact receives the polygon as its A.
    return entry.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void phContact::Destroy(phContact* contact, phBlockAllocator* allocator)
{
    phFixture* fixtureA = contact->m_fixtureA;
    phFixture* fixtureB = contact->m_fixtureB;

    // Only a non-sensor contact whose manifold has points wakes its bodies. Sensors and empty
    // manifolds leave the bodies' sleep state unchanged.
    if (contact->m_manifold.pointCount > 0 && !contact->IsSensor()) {
        fixtureA->GetBody()->SetAwake(true);
        fixtureB->GetBody()->SetAwake(true);
    }

    int32_t typeA = fixtureA->GetType();
    int32_t typeB = fixtureB->GetType();
    // The contact's fixture A already has the class's first type, so this is that class's primary
    // entry. A pair given as circle A, edge B was stored as edge A, circle B and is freed through
    // [edge][circle].
    s_registers[typeA][typeB].destroyFcn(contact, allocator);
}

phContact::phContact(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB)
{
    // Only the enabled flag is set here. Touching starts clear, so the first Update that finds
    // contact reports it as a begin.
    m_flags = e_enabledFlag;

    m_fixtureA = fixtureA;
    m_fixtureB = fixtureB;
    m_indexA = indexA;
    m_indexB = indexB;
    UpdateSensorFlag();

    m_manifold.pointCount = 0;
    m_manifold.type = phManifold::e_circles;
    m_manifold.localNormal.SetZero();
    m_manifold.localPoint.SetZero();

    m_prev = nullptr;
    m_next = nullptr;
    m_nodeA = phContactEdge{nullptr, nullptr, nullptr, nullptr};
    m_nodeB = phContactEdge{nullptr, nullptr, nullptr, nullptr};

    m_toiCount = 0;
    // m_toi has meaning only once e_toiFlag is set, and this constructor leaves that flag clear.
    m_toi = 1.0f;

    // Friction is the geometric mean, so 0.4 and 0.9 give 0.6 and a frictionless fixture makes the
    // pair frictionless. Restitution takes the larger of the two values.
    m_friction = MixFriction(fixtureA->m_friction, fixtureB->m_friction);
    m_restitution = MixRestitution(fixtureA->m_restitution, fixtureB->m_restitution);
    m_tangentSpeed = 0.0f;

    // A child index at or past the fixture's proxy count gets -1 and does not read the proxies.
    m_proxyIdA = indexA < fixtureA->m_proxyCount ? fixtureA->m_proxies[indexA].proxyId : -1;
    m_proxyIdB = indexB < fixtureB->m_proxyCount ? fixtureB->m_proxies[indexB].proxyId : -1;
}

void phContact::SetEnabled(bool flag)
{
    if (flag) {
        m_flags |= e_enabledFlag;
    } else {
        m_flags &= ~e_enabledFlag;
    }
}

void phContact::GetWorldManifold(phWorldManifold* worldManifold) const
{
    const phBody* bodyA = m_fixtureA->GetBody();
    const phBody* bodyB = m_fixtureB->GetBody();
    worldManifold->Initialize(&m_manifold, bodyA->GetTransform(), m_fixtureA->GetShape()->m_radius,
                              bodyB->GetTransform(), m_fixtureB->GetShape()->m_radius);
}

void phContact::Update(phContactListener* listener)
{
    // The old manifold is copied before Evaluate overwrites it, both for matching feature ids and
    // for PreSolve.
    phManifold oldManifold = m_manifold;
    bool wasTouching = (m_flags & e_touchingFlag) != 0;
    bool touching = false;

    bool sensor = IsSensor();
    phBody* bodyA = m_fixtureA->GetBody();
    phBody* bodyB = m_fixtureB->GetBody();
    const phTransform& xfA = bodyA->GetTransform();
    const phTransform& xfB = bodyB->GetTransform();

    if (sensor) {
        // Sensors only need to know whether the shapes overlap; the two closest
        // points go to the scripts as a two-point manifold in world coordinates.
        phDistanceInput input;
        input.proxyA.Set(m_fixtureA->GetShape(), m_indexA);
        input.proxyB.Set(m_fixtureB->GetShape(), m_indexB);
        input.transformA = xfA;
        input.transformB = xfB;
        input.useRadii = true;
        phSimplexCache cache;
        cache.count = 0;
        phDistanceOutput output;
        phDistance(&output, &cache, &input);

        // With useRadii set, the distance accounts for the shapes' radii, so touching means the
        // rounded shapes come within epsilon.
        touching = output.distance < ph_epsilon;
        if (touching) {
            m_manifold.pointCount = 2;
            m_manifold.points[0].localPoint = output.pointA;
            m_manifold.points[1].localPoint = output.pointB;
        } else {
            m_manifold.pointCount = 0;
        }
    } else {
        Evaluate(&m_manifold, xfA, xfB);
        touching = m_manifold.pointCount > 0;

        // Carry the impulses of points that persist (same feature id) for warm starting.
        for (int32_t i = 0; i < m_manifold.pointCount; ++i) {
            phManifoldPoint* mp2 = m_manifold.points + i;
            // A point with no matching feature id in the old manifold starts with zero impulses.
            mp2->normalImpulse = 0.0f;
            mp2->tangentImpulse = 0.0f;
            uint32_t key = mp2->id.key;
            for (int32_t j = 0; j < oldManifold.pointCount; ++j) {
                const phManifoldPoint* mp1 = oldManifold.points + j;
                if (mp1->id.key == key) {
                    mp2->normalImpulse = mp1->normalImpulse;
                    mp2->tangentImpulse = mp1->tangentImpulse;
                    break;
                }
            }
        }

        // Sensors never wake bodies here. Solid contacts wake both bodies whenever touching starts
        // or stops.
        if (touching != wasTouching) {
            bodyA->SetAwake(true);
            bodyB->SetAwake(true);
        }
    }

    if (touching) {
        m_flags |= e_touchingFlag;
    } else {
        m_flags &= ~e_touchingFlag;
    }

    if (!wasTouching && touching && listener) {
        SetEnabled(listener->BeginContact(this));
    }
    if (wasTouching && !touching && listener) {
        listener->EndContact(this);
        // Separating restores the enabled flag, so a later begin starts enabled whatever
        // BeginContact returned before.
        m_flags |= e_enabledFlag;
    }
    // PreSolve runs on every touching update of an enabled solid contact, including the one that
    // began. It receives the manifold from before this Evaluate.
    if (!sensor && touching && listener && (m_flags & e_enabledFlag)) {
        listener->PreSolve(this, &oldManifold);
    }
}
