/*
 * Implements the default contact filter: a shared non-zero group decides alone, otherwise both
 * category and mask tests must pass.
 */
#include "physics/dynamics/phWorldCallbacks.h"

#include "physics/dynamics/phFixture.h"

bool phContactFilter::ShouldCollide(phFixture* fixtureA, phFixture* fixtureB)
{
    const phFilter& filterA = fixtureA->GetFilterData();
    const phFilter& filterB = fixtureB->GetFilterData();

    // Example: two fixtures both in group -2 never collide, whatever their masks; two in group 3
    // always do.
    if (filterA.groupIndex == filterB.groupIndex && filterA.groupIndex != 0) {
        return filterA.groupIndex > 0;
    }
    return (filterA.maskBits & filterB.categoryBits) != 0 && (filterA.categoryBits & filterB.maskBits) != 0;
}
