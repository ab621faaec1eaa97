#pragma once
// ActionManager: runs the actions of every node. The director owns one and
// registers update() with its scheduler at the system priority, so actions
// are stepped before any other per-frame work. For each target node the
// manager keeps the node's actions in the order they were added and holds one
// reference to each action and one to the node while the node has actions.
// Finished actions are stopped and dropped after their step; removing
// actions (even the one being stepped, or all of its node's) from inside a
// step is safe. Main thread only.

#include "engine/core/Ref.h"

#include <sys/types.h>

namespace e2d {

class Action;
class Node;
struct ActionTargetEntry;

class ActionManager : public Ref {
public:
    // The frame step is held to this range before any action sees it, so
    // action time never advances by less than one 60 Hz frame or by more than
    // 0.06 s per frame, whatever the real frame time.
    static constexpr float kMinStep = 0.016666668f;
    static constexpr float kMaxStep = 0.06f;

    ActionManager();
    // Removes every action of every node, releasing the actions and the nodes.
    ~ActionManager() override;

    // Appends the action to the target's actions (retained) and starts it on
    // the target. `paused` applies only when the target has no entry yet.
    // A null action or target is ignored.
    void addAction(Action* action, Node* target, bool paused);
    // Drops the action from the node it was last started on; the action is
    // not stopped. Unknown or null actions are ignored.
    void removeAction(Action* action);
    // Drops every action of the node without stopping them.
    void removeAllActionsFromTarget(Node* target);
    // Drops every action of every node (in the order the nodes got their
    // first action) without stopping them.
    void removeAllActions();

    // The first action of the node (in the order added) with the tag; null if none.
    Action* getActionByTag(int tag, const Node* target) const;
    // The node's first action; null when it has none.
    Action* getFirstActionOfTarget(const Node* target) const;
    // The number of actions the node has.
    ssize_t getNumberOfRunningActionsInTarget(const Node* target) const;

    // Pause and resume the node's actions; nodes without actions are ignored.
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    // Steps every action of every unpaused node once, in the order the nodes
    // got their first action; dt (seconds) is clamped to [kMinStep, kMaxStep].
    void update(float dt);

private:
    ActionTargetEntry* findEntry(const Node* target) const;
    void makeRoomForAction(ActionTargetEntry* entry);
    void removeActionAtIndex(ssize_t index, ActionTargetEntry* entry);
    void deleteEntry(ActionTargetEntry* entry);

    ActionTargetEntry* _targets = nullptr;
    ActionTargetEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
};

} // namespace e2d
