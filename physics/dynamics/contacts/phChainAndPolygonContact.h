#pragma once
// phChainAndPolygonContact: the chain child edge at child index A (fixture A) against a polygon (fixture B).

#include "physics/dynamics/contacts/phContact.h"

class phChainAndPolygonContact
    : public phShapePairContact<phChainAndPolygonContact, phShape::e_chain, phShape::e_polygon> {
public:
    using phShapePairContact::phShapePairContact;

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
