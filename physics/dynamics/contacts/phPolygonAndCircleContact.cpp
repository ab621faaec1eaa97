/*
 * Builds the contact manifold for a polygon on fixture A touching a circle on fixture B.
 */
#include "physics/dynamics/contacts/phPolygonAndCircleContact.h"

#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phPolygonShape.h"

void phPolygonAndCircleContact::Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB)
{
    // The casts are unchecked: fixture A's shape must be a polygon and fixture B's a circle.
    phCollidePolygonAndCircle(manifold, static_cast<const phPolygonShape*>(m_fixtureA->GetShape()), xfA,
                              static_cast<const phCircleShape*>(m_fixtureB->GetShape()), xfB);
}
