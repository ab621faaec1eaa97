#pragma once
// The fixture of the action tests: a node (kept alive for the whole test), the director's action manager to
// run actions on it frame by frame, and a journal for the journaling test
// actions. Actions can also be driven by hand (start, update at a fraction).

#include "engine/scene/ActionManager.h"
#include "engine/scene/Node.h"

#include "ActionJournal.h"
#include "SceneFixture.h"

#include <initializer_list>

namespace e2d {
namespace test {

class ActionFixture : public SceneFixture {
protected:
    ActionFixture() : manager(director->getActionManager()), node(Node::create()) { node->retain(); }
    ~ActionFixture() override
    {
        // A running action would keep the node, and through it the manager, alive.
        manager->removeAllActionsFromTarget(node);
        node->release();
    }

    // Hands the action to the manager for the node (which starts it).
    void run(Action* action) { manager->addAction(action, node, false); }

    // The journal lines one manager frame of `dt` seconds writes.
    Journal frame(float dt)
    {
        journal.clear();
        manager->update(dt);
        return journal;
    }

    // Runs `count` frames; answers the lines of the last one.
    Journal frames(int count, float dt)
    {
        Journal last;
        for (int i = 0; i < count; ++i) {
            last = frame(dt);
        }
        return last;
    }

    // The lines a start on the node writes.
    Journal start(Action* action)
    {
        journal.clear();
        action->startWithTarget(node);
        return journal;
    }

    // The lines an update at fraction t writes.
    Journal at(Action* action, float time)
    {
        journal.clear();
        action->update(time);
        return journal;
    }

    // The lines a stop writes.
    Journal stop(Action* action)
    {
        journal.clear();
        action->stop();
        return journal;
    }

    bool running() const { return manager->getNumberOfRunningActionsInTarget(node) > 0; }

    JournalInterval* interval(const char* name, float duration, bool reversible = true)
    {
        return JournalInterval::create(&journal, name, duration, reversible);
    }
    JournalInstant* instant(const char* name, bool reversible = true)
    {
        return JournalInstant::create(&journal, name, reversible);
    }

    ActionManager* manager;
    Node* node;
    Journal journal;
};

} // namespace test
} // namespace e2d
