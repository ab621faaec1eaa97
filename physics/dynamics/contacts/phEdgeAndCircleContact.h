#pragma once
// phEdgeAndCircleContact: Edge (fixture A) against circle (fixture B).

#include "physics/dynamics/contacts/phContact.h"

class phEdgeAndCircleContact
    : public phShapePairContact<phEdgeAndCircleContact, phShape::e_edge, phShape::e_circle> {
public:
    using phShapePairContact::phShapePairContact;

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
