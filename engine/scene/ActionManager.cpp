#include "engine/scene/ActionManager.h"

#include "engine/core/geArray.h"
#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

#include <uthash.h>

#include <algorithm>
#include <cstdlib>

namespace e2d {

// The actions of one target node, keyed by the node's address. Allocated
// zero-filled with calloc; lives from the node's first action to its last.
struct ActionTargetEntry {
    geArray* actions;     // in the order added; holds one reference to each
    Node* target;         // retained while the entry exists
    ssize_t actionIndex;  // the action being stepped
    Action* currentAction;
    bool currentActionSalvaged; // removed during its own step; we hold a reference
    bool paused;
    UT_hash_handle hh;
};

namespace {

constexpr ssize_t kInitialActionCapacity = 4;

} // namespace

ActionManager::ActionManager() = default;

ActionManager::~ActionManager()
{
    removeAllActions();
}

void ActionManager::removeAllActions()
{
    for (ActionTargetEntry* entry = _targets; entry;) {
        ActionTargetEntry* next = static_cast<ActionTargetEntry*>(entry->hh.next);
        removeAllActionsFromTarget(entry->target);
        entry = next;
    }
}

ActionTargetEntry* ActionManager::findEntry(const Node* target) const
{
    ActionTargetEntry* entry = nullptr;
    HASH_FIND_PTR(_targets, &target, entry);
    return entry;
}

void ActionManager::makeRoomForAction(ActionTargetEntry* entry)
{
    if (!entry->actions) {
        entry->actions = geArrayNew(kInitialActionCapacity);
    } else if (entry->actions->num == entry->actions->max) {
        geArrayDoubleCapacity(entry->actions);
    }
}

void ActionManager::deleteEntry(ActionTargetEntry* entry)
{
    geArrayFree(entry->actions);
    HASH_DEL(_targets, entry);
    Node* target = entry->target;
    free(entry);
    target->release();
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target) {
        return;
    }

    ActionTargetEntry* entry = findEntry(target);
    if (!entry) {
        entry = static_cast<ActionTargetEntry*>(calloc(1, sizeof(ActionTargetEntry)));
        entry->paused = paused;
        target->retain();
        entry->target = target;
        HASH_ADD_PTR(_targets, target, entry);
    }

    makeRoomForAction(entry);
    geArrayAppendObject(entry->actions, action);
    action->startWithTarget(target);
}

void ActionManager::removeActionAtIndex(ssize_t index, ActionTargetEntry* entry)
{
    Action* action = static_cast<Action*>(entry->actions->arr[index]);
    if (action == entry->currentAction && !entry->currentActionSalvaged) {
        // Keep the action alive until its own step returns.
        entry->currentAction->retain();
        entry->currentActionSalvaged = true;
    }

    geArrayRemoveObjectAtIndex(entry->actions, index, true);

    // The action behind the removed one moved into its place: do not skip it.
    if (entry->actionIndex >= index) {
        entry->actionIndex--;
    }

    if (entry->actions->num == 0) {
        if (_currentTarget == entry) {
            _currentTargetSalvaged = true;
        } else {
            deleteEntry(entry);
        }
    }
}

void ActionManager::removeAction(Action* action)
{
    if (!action) {
        return;
    }
    // The last target, not the target: a stopped action is still filed there.
    ActionTargetEntry* entry = findEntry(action->getLastTarget());
    if (!entry || !entry->actions) {
        return;
    }
    ssize_t index = geArrayGetIndexOfObject(entry->actions, action);
    if (index != E2D_INVALID_INDEX) {
        removeActionAtIndex(index, entry);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    if (!target) {
        return;
    }
    ActionTargetEntry* entry = findEntry(target);
    if (!entry) {
        return;
    }

    if (entry->actions && geArrayContainsObject(entry->actions, entry->currentAction)
        && !entry->currentActionSalvaged) {
        entry->currentAction->retain();
        entry->currentActionSalvaged = true;
    }
    if (entry->actions) {
        geArrayRemoveAllObjects(entry->actions);
    }

    if (_currentTarget == entry) {
        _currentTargetSalvaged = true;
    } else {
        deleteEntry(entry);
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    ActionTargetEntry* entry = findEntry(target);
    if (!entry || !entry->actions) {
        return nullptr;
    }
    for (ssize_t i = 0; i < entry->actions->num; ++i) {
        auto* action = static_cast<Action*>(entry->actions->arr[i]);
        if (action->getTag() == tag) {
            return action;
        }
    }
    return nullptr;
}

Action* ActionManager::getFirstActionOfTarget(const Node* target) const
{
    ActionTargetEntry* entry = findEntry(target);
    if (!entry || !entry->actions || entry->actions->num == 0) {
        return nullptr;
    }
    return static_cast<Action*>(entry->actions->arr[0]);
}

ssize_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    ActionTargetEntry* entry = findEntry(target);
    return entry && entry->actions ? entry->actions->num : 0;
}

void ActionManager::pauseTarget(Node* target)
{
    if (ActionTargetEntry* entry = findEntry(target)) {
        entry->paused = true;
    }
}

void ActionManager::resumeTarget(Node* target)
{
    if (ActionTargetEntry* entry = findEntry(target)) {
        entry->paused = false;
    }
}

bool ActionManager::isTargetPaused(const Node* target) const
{
    ActionTargetEntry* entry = findEntry(target);
    return entry && entry->paused;
}

void ActionManager::update(float dt)
{
    dt = std::min(std::max(dt, kMinStep), kMaxStep);

    for (ActionTargetEntry* entry = _targets; entry;) {
        _currentTarget = entry;
        _currentTargetSalvaged = false;

        if (!entry->paused && entry->actions && entry->actions->num > 0) {
            // The count is re-read on every pass: steps may add or remove actions.
            for (entry->actionIndex = 0; entry->actionIndex < entry->actions->num; entry->actionIndex++) {
                entry->currentAction = static_cast<Action*>(entry->actions->arr[entry->actionIndex]);
                if (!entry->currentAction) {
                    continue;
                }

                entry->currentActionSalvaged = false;
                entry->currentAction->step(dt);

                if (entry->currentActionSalvaged) {
                    // Removed during its step: drop the reference we took then.
                    entry->currentAction->release();
                } else if (entry->currentAction->isDone()) {
                    Action* action = entry->currentAction;
                    action->stop();
                    // Cleared first so that the removal does not salvage it.
                    entry->currentAction = nullptr;
                    removeAction(action);
                }

                entry->currentAction = nullptr;
            }
        }

        // Read the successor before the entry may go.
        ActionTargetEntry* next = static_cast<ActionTargetEntry*>(entry->hh.next);
        if (_currentTargetSalvaged && (!entry->actions || entry->actions->num == 0)) {
            deleteEntry(entry);
        }
        entry = next;
    }

    _currentTarget = nullptr;
}

} // namespace e2d
