/*
 * Defines the circle–circle contact. Construction and block-allocated creation come from
 * phShapePairContact, and only Evaluate is its own.
 */
#pragma once
// phCircleContact: Circle against circle.

#include "physics/dynamics/contacts/phContact.h"

class phCircleContact : public phShapePairContact<phCircleContact, phShape::e_circle, phShape::e_circle> {
public:
    using phShapePairContact::phShapePairContact;

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
