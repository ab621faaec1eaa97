#pragma once
// phEdgeAndCircleContact: Edge (fixture A) against circle (fixture B).

#include "physics/dynamics/contacts/phContact.h"

class phEdgeAndCircleContact : public phContact {
public:
    static constexpr phShape::Type e_shapeA = phShape::e_edge;
    static constexpr phShape::Type e_shapeB = phShape::e_circle;

    phEdgeAndCircleContact(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB)
        : phContact(fixtureA, indexA, fixtureB, indexB)
    {
    }

    static phContact* Create(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB,
                             phBlockAllocator* allocator)
    {
        return CreateAs<phEdgeAndCircleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
    }
    static void Destroy(phContact* contact, phBlockAllocator* allocator) { DestroyAs<phEdgeAndCircleContact>(contact, allocator); }

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
