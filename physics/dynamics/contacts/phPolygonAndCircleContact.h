#pragma once
// phPolygonAndCircleContact: Polygon (fixture A) against circle (fixture B).

#include "physics/dynamics/contacts/phContact.h"

class phPolygonAndCircleContact : public phContact {
public:
    static constexpr phShape::Type e_shapeA = phShape::e_polygon;
    static constexpr phShape::Type e_shapeB = phShape::e_circle;

    phPolygonAndCircleContact(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB)
        : phContact(fixtureA, indexA, fixtureB, indexB)
    {
    }

    static phContact* Create(phFixture* fixtureA, int32_t indexA, phFixture* fixtureB, int32_t indexB,
                             phBlockAllocator* allocator)
    {
        return CreateAs<phPolygonAndCircleContact>(fixtureA, indexA, fixtureB, indexB, allocator);
    }
    static void Destroy(phContact* contact, phBlockAllocator* allocator) { DestroyAs<phPolygonAndCircleContact>(contact, allocator); }

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
