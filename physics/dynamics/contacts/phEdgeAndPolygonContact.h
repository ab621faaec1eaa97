#pragma once
// phEdgeAndPolygonContact: Edge (fixture A) against polygon (fixture B).

#include "physics/dynamics/contacts/phContact.h"

class phEdgeAndPolygonContact : public phContact {
public:
    static constexpr phShape::Type e_shapeA = phShape::e_edge;
    static constexpr phShape::Type e_shapeB = phShape::e_polygon;

    phEdgeAndPolygonContact(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB)
        : phContact(fixtureA, indexA, fixtureB, indexB)
    {
    }

    static phContact* Create(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB,
                             phBlockAllocator* allocator)
    {
        return CreateAs<phEdgeAndPolygonContact>(fixtureA, indexA, fixtureB, indexB, allocator);
    }
    static void Destroy(phContact* contact, phBlockAllocator* allocator) { DestroyAs<phEdgeAndPolygonContact>(contact, allocator); }

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
