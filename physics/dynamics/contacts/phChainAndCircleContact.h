#pragma once
// phChainAndCircleContact: the chain child edge at child index A (fixture A) against a circle (fixture B).

#include "physics/dynamics/contacts/phContact.h"

class phChainAndCircleContact
    : public phShapePairContact<phChainAndCircleContact, phShape::e_chain, phShape::e_circle> {
public:
    using phShapePairContact::phShapePairContact;

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
