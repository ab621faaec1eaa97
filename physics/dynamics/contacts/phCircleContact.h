#pragma once
// phCircleContact: Circle against circle.

#include "physics/dynamics/contacts/phContact.h"

class phCircleContact : public phContact {
public:
    static constexpr phShape::Type e_shapeA = phShape::e_circle;
    static constexpr phShape::Type e_shapeB = phShape::e_circle;

    phCircleContact(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB)
        : phContact(fixtureA, indexA, fixtureB, indexB)
    {
    }

    static phContact* Create(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB,
                             phBlockAllocator* allocator)
    {
        return CreateAs<phCircleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
    }
    static void Destroy(phContact* contact, phBlockAllocator* allocator) { DestroyAs<phCircleContact>(contact, allocator); }

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
