#pragma once
// The composite and timing actions, which build longer animations out of
// other actions:
//   Sequence       runs two actions one after the other (create() folds a list);
//   Spawn          runs two actions at the same time, the shorter padded with a delay;
//   Repeat         runs one action a number of times;
//   RepeatForever  runs one interval action without end;
//   DelayTime      waits;
//   ExtraAction    an empty filler with no duration, which completes a
//                  one-action Sequence or Spawn.
// A composite retains its children for its whole life. Apart from
// RepeatForever, which steps its inner action with the frame's time, a
// composite never steps its children: it turns its own fraction t into
// theirs and drives them with startWithTarget, update and stop.
// reverse() answers null when a child cannot be reversed. create() answers an
// autoreleased action, or null (with a log line) for a missing child.
// Main thread only.

#include "engine/core/Vector.h"
#include "engine/scene/Action.h"

namespace e2d {

// The deepest fold from the left that Sequence::create and Spawn::create
// build, in levels with the list's actions (Action::getNestingDepth): a list
// whose fold from the left would nest deeper folds into a balanced tree.
// The update, stop, clone, reverse and release of a fold recurse one call
// (or a few) per level.
constexpr int kDeepestLeftFold = 1000;

class ExtraAction : public FiniteTimeAction {
public:
    static ExtraAction* create();

    ExtraAction* clone() const override;
    ExtraAction* reverse() const override;
    // Always true; step and update do nothing.
    bool isDone() const override;
    void step(float dt) override;
    void update(float time) override;

protected:
    ExtraAction() = default;
};

class DelayTime : public ActionInterval {
public:
    // Seconds.
    static DelayTime* create(float duration);

    DelayTime* clone() const override;
    DelayTime* reverse() const override;
    void update(float time) override;

protected:
    DelayTime() = default;
};

class Sequence : public ActionInterval {
public:
    // The duration is the sum of both.
    static Sequence* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    // Null for an empty list; one action is completed with an ExtraAction;
    // two or more fold from the left, Sequence(Sequence(Sequence(a1, a2),
    // a3), ...), unless that nests deeper than kDeepestLeftFold levels (a
    // list of more than 1,000 plain actions): such a list folds into a
    // balanced tree of pairs, about log2(n) levels deep, Sequence(Sequence(
    // a1, a2), Sequence(a3, a4))..., which runs the actions one after the
    // other as the fold from the left does while the time goes forward (an
    // instant stays folded from the left onto the action before it), but
    // rewinds other actions when an ease takes the time back.
    static Sequence* create(const Vector<FiniteTimeAction*>& actions);

    ~Sequence() override;

    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);

    Sequence* clone() const override;
    // Sequence(reverse of the second, reverse of the first).
    Sequence* reverse() const override;
    void startWithTarget(Node* target) override;
    // Stops the half that ran last.
    void stop() override;
    void update(float time) override;

protected:
    Sequence() = default;

    FiniteTimeAction* _actions[2] = {nullptr, nullptr};
    // The fraction of the whole at which the first action ends.
    float _split = 0.0f;
    // The half (0 or 1) updated last; -1 when none has run since the start.
    int _last = -1;
};

class Repeat : public ActionInterval {
public:
    // An interval action runs `times` full cycles. An instant action runs
    // times - 1 times (never in the first step); with a count of 0 or 1 it
    // never runs and the repeat is done at once.
    static Repeat* create(FiniteTimeAction* action, unsigned int times);

    ~Repeat() override;

    bool initWithAction(FiniteTimeAction* action, unsigned int times);

    FiniteTimeAction* getInnerAction() const { return _innerAction; }

    Repeat* clone() const override;
    Repeat* reverse() const override;
    // True once every cycle ran.
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;

protected:
    Repeat() = default;

    // The count this repeat was created with (clone and reverse use it again).
    unsigned int requestedTimes() const;
    // The inner action's share of the whole (one cycle as a fraction).
    float cycleShare() const;

    unsigned int _times = 0; // cycles to run (one less than asked for an instant action)
    unsigned int _total = 0; // cycles completed since the start
    float _nextBoundary = 0.0f; // fraction of the whole at which the current cycle ends
    bool _innerIsInstant = false;
    FiniteTimeAction* _innerAction = nullptr;
};

class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);

    ~RepeatForever() override;

    bool initWithAction(ActionInterval* action);

    ActionInterval* getInnerAction() const { return _innerAction; }

    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    // Never done: only removal ends it.
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    // Steps the inner action and restarts it when it is done, carrying the
    // overshoot into the next cycle.
    void step(float dt) override;

protected:
    RepeatForever() = default;

    ActionInterval* _innerAction = nullptr;
};

class Spawn : public ActionInterval {
public:
    static Spawn* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    // Null for an empty list; one action is completed with an ExtraAction;
    // two or more fold from the left, or into a balanced tree, as
    // Sequence::create decides.
    static Spawn* create(const Vector<FiniteTimeAction*>& actions);

    ~Spawn() override;

    // The duration is the longer one; the shorter action is followed by a
    // DelayTime so both run over the whole spawn.
    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);

    Spawn* clone() const override;
    // Reverses the padded halves, so a padding delay comes first.
    Spawn* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;

protected:
    Spawn() = default;

    FiniteTimeAction* _one = nullptr;
    FiniteTimeAction* _two = nullptr;
};

} // namespace e2d
