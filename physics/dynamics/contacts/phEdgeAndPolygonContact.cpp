/*
 * Builds the contact manifold for an edge on fixture A touching a polygon on fixture B.
 */
#include "physics/dynamics/contacts/phEdgeAndPolygonContact.h"

#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"

void phEdgeAndPolygonContact::Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB)
{
    // The casts are unchecked: fixture A's shape must be an edge and fixture B's a polygon.
    phCollideEdgeAndPolygon(manifold, static_cast<const phEdgeShape*>(m_fixtureA->GetShape()), xfA,
                            static_cast<const phPolygonShape*>(m_fixtureB->GetShape()), xfB);
}
