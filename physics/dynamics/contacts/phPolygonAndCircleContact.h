#pragma once
// phPolygonAndCircleContact: Polygon (fixture A) against circle (fixture B).

#include "physics/dynamics/contacts/phContact.h"

class phPolygonAndCircleContact
    : public phShapePairContact<phPolygonAndCircleContact, phShape::e_polygon, phShape::e_circle> {
public:
    using phShapePairContact::phShapePairContact;

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
