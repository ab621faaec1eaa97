#pragma once
// The action base types. An action changes a property of one node over time
// (or composes other actions); a node hands it to the ActionManager, which
// starts it on the node, steps it once a frame and stops and drops it when it
// is done.
//   Action            the root: a target, the node it was last started on, a tag.
//   FiniteTimeAction  adds a duration in seconds.
//   ActionInstant     completes in one step (update(1)).
//   ActionInterval    runs over its duration; step() turns the elapsed time
//                     into the fraction t in [0, 1] handed to update().
// Actions are reference counted; create() factories of concrete actions answer
// autoreleased objects. An action runs on one node at a time. Main thread only.

#include "engine/core/Ref.h"

#include <string>

namespace e2d {

class Node;

class Action : public Ref, public Clonable {
public:
    static constexpr int INVALID_TAG = -1;

    ~Action() override;

    // "<Action | Tag = %d".
    virtual std::string getDescription() const;
    // A new autoreleased copy; null in the base types.
    Action* clone() const override;
    // A new autoreleased action that runs the other way; null where the
    // action cannot be reversed (and in the base types).
    virtual Action* reverse() const;
    virtual bool isDone() const;
    // Remembers the node as both the target and the last target.
    virtual void startWithTarget(Node* target);
    // Clears the target; the last target stays so the manager can still find
    // the action.
    virtual void stop();
    // Advances by dt seconds.
    virtual void step(float dt);
    // Shows the state at fraction t of the action (0 start, 1 end).
    virtual void update(float t);

    // The node the action works on while it runs (not retained); null before
    // the first start and after stop().
    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    // The node given to the last startWithTarget (not retained).
    Node* getLastTarget() const { return _lastTarget; }
    void setLastTarget(Node* target) { _lastTarget = target; }

    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

    // Levels of actions from this one down to the deepest action it holds,
    // itself included: 1 for an action that holds none. A composite or an
    // ease sets it when it takes its inner actions (which it keeps for life),
    // so reading it costs nothing.
    int getNestingDepth() const { return _nestingDepth; }
    // The same levels, but with each list folded whole by Sequence::create or
    // Spawn::create counted as one level above its deepest action, however
    // deep the fold made of it: the nesting as the list's maker wrote it.
    int getNestingLevels() const { return _nestingLevels; }
    // Records that this action is the fold of a list given whole, whose
    // deepest action counts `deepestLevels` levels.
    void countAsOneListLevel(int deepestLevels) { _nestingLevels = deepestLevels + 1; }

protected:
    Action() = default;

    // Records that this action holds `first` (and `second`, when given) one
    // level below it.
    void nestAbove(const Action* first, const Action* second = nullptr);

    Node* _lastTarget = nullptr;
    Node* _target = nullptr;
    int _tag = INVALID_TAG;
    int _nestingDepth = 1;
    int _nestingLevels = 1;
};

class FiniteTimeAction : public Action {
public:
    FiniteTimeAction* clone() const override;
    FiniteTimeAction* reverse() const override;

    // Seconds.
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

protected:
    FiniteTimeAction() = default;

    float _duration = 0.0f;
};

class ActionInstant : public FiniteTimeAction {
public:
    ActionInstant* clone() const override;
    ActionInstant* reverse() const override;

    // Always true.
    bool isDone() const override;
    // update(1).
    void step(float dt) override;

protected:
    ActionInstant() = default;
};

class ActionInterval : public FiniteTimeAction {
public:
    ActionInterval* clone() const override;
    ActionInterval* reverse() const override;

    // Stores the duration in seconds (exactly 0 becomes FLT_EPSILON, so an
    // interval never divides by zero) and rewinds; always true.
    bool initWithDuration(float duration);

    // Seconds run since the start.
    float getElapsed() const { return _elapsed; }
    // True once the elapsed time reaches the duration.
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    // The first step after a start drops its dt and shows the start state
    // (update(0)); later steps add dt and call update with elapsed/duration
    // held to [0, 1].
    void step(float dt) override;

protected:
    ActionInterval() = default;

    float _elapsed = 0.0f;
    bool _firstTick = true;
};

} // namespace e2d
