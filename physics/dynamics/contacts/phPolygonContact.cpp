/*
 * Builds the contact manifold for two polygon fixtures: it casts both fixtures' shapes to polygons
 * and passes them, with their transforms, to phCollidePolygons.
 */
#include "physics/dynamics/contacts/phPolygonContact.h"

#include "physics/collision/shapes/phPolygonShape.h"

void phPolygonContact::Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB)
{
    phCollidePolygons(manifold, static_cast<const phPolygonShape*>(m_fixtureA->GetShape()), xfA,
                      static_cast<const phPolygonShape*>(m_fixtureB->GetShape()), xfB);
}
