#pragma once
// phPolygonContact: Polygon against polygon.

#include "physics/dynamics/contacts/phContact.h"

class phPolygonContact : public phContact {
public:
    static constexpr phShape::Type e_shapeA = phShape::e_polygon;
    static constexpr phShape::Type e_shapeB = phShape::e_polygon;

    phPolygonContact(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB)
        : phContact(fixtureA, indexA, fixtureB, indexB)
    {
    }

    static phContact* Create(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB,
                             phBlockAllocator* allocator)
    {
        return CreateAs<phPolygonContact>(fixtureA, indexA, fixtureB, indexB, allocator);
    }
    static void Destroy(phContact* contact, phBlockAllocator* allocator) { DestroyAs<phPolygonContact>(contact, allocator); }

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
