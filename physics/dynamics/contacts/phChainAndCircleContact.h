#pragma once
// phChainAndCircleContact: The chain child edge at child index A (fixture A) against a circle (fixture B).

#include "physics/dynamics/contacts/phContact.h"

class phChainAndCircleContact : public phContact {
public:
    static constexpr phShape::Type e_shapeA = phShape::e_chain;
    static constexpr phShape::Type e_shapeB = phShape::e_circle;

    phChainAndCircleContact(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB)
        : phContact(fixtureA, indexA, fixtureB, indexB)
    {
    }

    static phContact* Create(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB,
                             phBlockAllocator* allocator)
    {
        return CreateAs<phChainAndCircleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
    }
    static void Destroy(phContact* contact, phBlockAllocator* allocator) { DestroyAs<phChainAndCircleContact>(contact, allocator); }

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
