/*
 * Computes the circle–circle manifold from both fixtures' circle shapes at the transforms it is
 * given.
 */
#include "physics/dynamics/contacts/phCircleContact.h"

#include "physics/collision/shapes/phCircleShape.h"

void phCircleContact::Evaluate(phManifold* manifold, const phTransform& xfA, const phTransform& xfB)
{
    phCollideCircles(manifold, static_cast<const phCircleShape*>(m_fixtureA->GetShape()), xfA,
                     static_cast<const phCircleShape*>(m_fixtureB->GetShape()), xfB);
}
