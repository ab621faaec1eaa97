/*
 * A contact class for two polygon fixtures. It reuses the base's constructors and adds only
 * Evaluate, which builds the manifold.
 */
#pragma once
// phPolygonContact: Polygon against polygon.

#include "physics/dynamics/contacts/phContact.h"

class phPolygonContact : public phShapePairContact<phPolygonContact, phShape::e_polygon, phShape::e_polygon> {
public:
    using phShapePairContact::phShapePairContact;

    void Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB) override;
};
