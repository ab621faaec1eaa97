#pragma once
// geRemoveAction: an instant action that removes its target from the scene
// graph with cleanup (the target's actions, this one's sequence included,
// stop). Main thread only.

#include "engine/scene/Action.h"

class geRemoveAction : public e2d::ActionInstant {
public:
    // Autoreleased; null when out of memory.
    static geRemoveAction* create();

    geRemoveAction* clone() const override;
    // The same as clone().
    geRemoveAction* reverse() const override;
    // Node::removeFromParent on the target.
    void update(float time) override;

protected:
    geRemoveAction() = default;
};
