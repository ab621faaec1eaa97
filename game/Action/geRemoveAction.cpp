/*
 * An instant action that detaches its target from its parent when it runs, so clones and reverses
 * are just fresh actions.
 */
#include "game/Action/geRemoveAction.h"

#include "engine/scene/Node.h"

#include <new>

geRemoveAction* geRemoveAction::create()
{
    auto* action = new (std::nothrow) geRemoveAction();
    if (action) {
        action->autorelease();
    }
    return action;
}

geRemoveAction* geRemoveAction::clone() const
{
    return create();
}

geRemoveAction* geRemoveAction::reverse() const
{
    return create();
}

void geRemoveAction::update(float)
{
    // Without a target nothing happens.
    if (e2d::Node* target = getTarget()) {
        target->removeFromParent();
    }
}
