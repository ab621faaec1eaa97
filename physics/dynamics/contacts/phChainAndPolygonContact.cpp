/*
 * Builds the chain's child edge at child index A and collides that edge with fixture B's polygon.
 */
#include "physics/dynamics/contacts/phChainAndPolygonContact.h"

#include "physics/collision/shapes/phChainShape.h"
#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"

void phChainAndPolygonContact::Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB)
{
    phEdgeShape edge;
    // The edge is a temporary that is refilled on every evaluation, and m_indexA picks the
    // segment.
    static_cast<const phChainShape*>(m_fixtureA->GetShape())->GetChildEdge(&edge, m_indexA);
    phCollideEdgeAndPolygon(manifold, &edge, xfA, static_cast<const phPolygonShape*>(m_fixtureB->GetShape()), xfB);
}
