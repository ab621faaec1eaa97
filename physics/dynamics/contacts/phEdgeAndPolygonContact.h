#pragma once
// phEdgeAndPolygonContact: Edge (fixture A) against polygon (fixture B).

#include "physics/dynamics/contacts/phContact.h"

class phEdgeAndPolygonContact
    : public phShapePairContact<phEdgeAndPolygonContact, phShape::e_edge, phShape::e_polygon> {
public:
    using phShapePairContact::phShapePairContact;

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
