#pragma once
// The hooks through which a world's owner takes part in a step: the contact
// filter decides which fixture pairs may collide, and the contact listener
// hears contacts begin (and decides whether each is solved), end, and get
// solved. Both are called on the main thread from inside phWorld::Step (and
// the listener's EndContact also from phWorld::DestroyBody), while the world
// is locked: they must not create or destroy bodies or fixtures.
// ContactDestroyed also comes from DestroyFixture and SetActive(false).

#include "physics/collision/phCollision.h"

class phContact;
class phFixture;

// The impulses the solver applied at each manifold point, for PostSolve.
struct phContactImpulse {
    float normalImpulses[ph_maxManifoldPoints];
    float tangentImpulses[ph_maxManifoldPoints];
    int32_t count;
};

class phContactFilter {
public:
    virtual ~phContactFilter() = default;
    // The default rule: fixtures of the same non-zero group collide exactly when
    // the group is positive; otherwise each one's mask must accept the other's category.
    virtual bool ShouldCollide(phFixture* fixtureA, phFixture* fixtureB);
};

class phContactListener {
public:
    virtual ~phContactListener() = default;
    // Two fixtures started touching. The answer becomes the contact's enabled
    // flag: false keeps it out of the solver until the fixtures separate.
    virtual bool BeginContact(phContact* contact) { return true; }
    // Two fixtures stopped touching (or their contact is being destroyed while touching).
    virtual void EndContact(phContact* contact) {}
    // An enabled, touching, non-sensor contact is about to be solved.
    virtual void PreSolve(phContact* contact, const phManifold* oldManifold) {}
    // The impulses a contact received in the solver.
    virtual void PostSolve(phContact* contact, const phContactImpulse* impulse) {}
    // A contact is about to be freed (after EndContact when it was touching):
    // its fixtures' boxes separated, the filter refused the pair, or one of
    // its fixtures or bodies went. Not called when the whole world is
    // destroyed: its contacts go with it. Owners that keep contact addresses
    // forget them here.
    virtual void ContactDestroyed(phContact* contact) {}
};
