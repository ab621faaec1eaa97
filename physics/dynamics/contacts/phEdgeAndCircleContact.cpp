/*
 * Builds the contact manifold for an edge on fixture A touching a circle on fixture B.
 */
#include "physics/dynamics/contacts/phEdgeAndCircleContact.h"

#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phEdgeShape.h"

void phEdgeAndCircleContact::Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB)
{
    // The casts are unchecked: fixture A's shape must be an edge and fixture B's a circle.
    phCollideEdgeAndCircle(manifold, static_cast<const phEdgeShape*>(m_fixtureA->GetShape()), xfA,
                           static_cast<const phCircleShape*>(m_fixtureB->GetShape()), xfB);
}
