/*
 * Tests of the director's action manager, built on SceneFixture. Two recording actions keep every
 * update fraction and count stops, and an optional hook lets an action change the manager from
 * inside its own step. Each test adds actions to fresh nodes and drives the manager, or once the
 * scheduler, by hand. It then checks the recorded fractions, running counts, reference counts and
 * destruction flags. The cases cover frame clamping, the start-state first tick, removal and
 * addition during a step, pausing, tag lookups, null arguments and who owns the node and the
 * actions.
 */
#include "engine/core/Scheduler.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"

#include "SceneFixture.h"

#include <cfloat>
#include <functional>

namespace e2d {
namespace {

using test::SceneFixture;

// An interval action that records every update fraction; an optional hook
// runs inside each step.
class RecordingInterval : public ActionInterval {
public:
    // Only the autorelease pool holds the new action, so a test that needs it past a pool drain
    // must retain it or leave it to the manager.
    static RecordingInterval* create(float duration)
    {
        auto* action = new RecordingInterval();
        action->initWithDuration(duration);
        action->autorelease();
        return action;
    }
    // Moves nothing and only records t, so `updates` holds exactly the fractions the base step
    // worked out, in order.
    void update(float t) override { updates.push_back(t); }
    void step(float dt) override
    {
        // The base step runs first, so this frame's fraction is already in `updates` when the hook
        // fires; a hook that removes the action acts after its update.
        ActionInterval::step(dt);
        if (onStep) {
            onStep();
        }
    }
    // Counting stops lets a test check that a finished action is stopped exactly once before the
    // manager drops it.
    void stop() override
    {
        ++stops;
        ActionInterval::stop();
    }
    // `destroyed` points at a flag owned by the test, which turns true when the last reference
    // goes and shows whether a step or a drain freed the action.
    ~RecordingInterval() override
    {
        if (destroyed) {
            *destroyed = true;
        }
    }

    std::vector<float> updates;
    std::function<void()> onStep;
    int stops = 0;
    bool* destroyed = nullptr;
};

// Used to show that an instant gets a single update of 1 in its first frame and is then finished.
class RecordingInstant : public ActionInstant {
public:
    static RecordingInstant* create()
    {
        auto* action = new RecordingInstant();
        action->autorelease();
        return action;
    }
    void update(float t) override { updates.push_back(t); }
    std::vector<float> updates;
};

class ActionManagerTest : public SceneFixture {
protected:
    // Every test shares the director's manager, so each one removes or finishes what it adds or
    // uses nodes that leave nothing running.
    ActionManager* manager() { return director->getActionManager(); }
};

TEST_F(ActionManagerTest, FrameStepIsClampedBeforeAnyActionSeesIt)
{
    struct Case {
        const char* name;
        float frame;
        float expected;
    };
    // The cases expect 0.001 and -1 both raised to 1/60, 0.5 cut to 0.06 and 0.03 passed through
    // unchanged.
    const Case cases[] = {
        {"tiny step rises to 1/60", 0.001f, 0.016666668f},
        {"long step falls to 0.06", 0.5f, 0.06f},
        {"ordinary step unchanged", 0.03f, 0.03f},
        {"negative step rises to 1/60", -1.0f, 0.016666668f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        auto* action = RecordingInterval::create(10.0f);
        manager()->addAction(action, node, false);
        // After two ticks the elapsed time equals one clamped frame, so the first tick adds
        // nothing and only the second step's clamped dt counts.
        manager()->update(c.frame); // first tick shows the start state
        manager()->update(c.frame);
        EXPECT_FLOAT_EQ(action->getElapsed(), c.expected);
        // Clears the entry so the next case starts with nothing running; the node itself is
        // autoreleased.
        manager()->removeAllActionsFromTarget(node);
    }
}

TEST_F(ActionManagerTest, SchedulerDrivesTheManagerFirst)
{
    Node* node = Node::create();
    auto* action = RecordingInterval::create(10.0f);
    std::vector<std::string> order;
    action->onStep = [&] { order.push_back("action"); };
    int other = 0;
    // The expected order has the action's step before this priority -100 callback, so the manager
    // is updated ahead of it in the same scheduler frame.
    director->getScheduler()->schedulePerFrame([&](float) { order.push_back("priority -100"); }, &other, -100,
                                               false);
    manager()->addAction(action, node, false);
    director->getScheduler()->update(0.02f);
    EXPECT_EQ(order, (std::vector<std::string>{"action", "priority -100"}));
    // The lambda captures locals by reference, so it must be unscheduled before they go out of
    // scope.
    director->getScheduler()->unscheduleAllForTarget(&other);
}

TEST_F(ActionManagerTest, IntervalRunsFromStartStateToOneThenIsStoppedAndDropped)
{
    Node* node = Node::create();
    auto* action = RecordingInterval::create(0.05f);
    bool destroyed = false;
    action->destroyed = &destroyed;
    manager()->addAction(action, node, false);
    EXPECT_EQ(action->getTarget(), node);

    // Trace with duration 0.05: tick 1 gives the start state 0, tick 2 gives elapsed 0.03 and 0.03
    // / 0.05 = 0.6, and tick 3 brings elapsed past 0.05, so the fraction is 1 and the action is
    // done.
    manager()->update(0.03f);
    manager()->update(0.03f);
    EXPECT_EQ(manager()->getNumberOfRunningActionsInTarget(node), 1);
    manager()->update(0.03f);

    ASSERT_EQ(action->updates.size(), 3u);
    EXPECT_FLOAT_EQ(action->updates[0], 0.0f);
    EXPECT_FLOAT_EQ(action->updates[1], 0.6f);
    EXPECT_FLOAT_EQ(action->updates[2], 1.0f);
    EXPECT_EQ(action->stops, 1);
    EXPECT_EQ(manager()->getNumberOfRunningActionsInTarget(node), 0);
    EXPECT_FALSE(destroyed); // the autorelease pool still holds it
    // After the manager has dropped it, the pool holds the last reference, so draining frees it.
    test::drainPool();
    EXPECT_TRUE(destroyed);
}

TEST_F(ActionManagerTest, ZeroDurationIntervalAndInstantFinish)
{
    Node* node = Node::create();
    auto* interval = RecordingInterval::create(0.0f);
    // A zero duration is stored as FLT_EPSILON, so the fraction never divides by zero.
    EXPECT_FLOAT_EQ(interval->getDuration(), FLT_EPSILON);
    auto* instant = RecordingInstant::create();
    manager()->addAction(interval, node, false);
    manager()->addAction(instant, node, false);

    // In the first frame the instant gets 1 and finishes, while the interval only shows its start
    // state 0.
    manager()->update(0.02f);
    EXPECT_EQ(instant->updates, std::vector<float>{1.0f});
    EXPECT_EQ(interval->updates, std::vector<float>{0.0f});
    EXPECT_EQ(manager()->getNumberOfRunningActionsInTarget(node), 1);

    // Now elapsed is 0.02, far past FLT_EPSILON, so the fraction reaches 1 and the interval
    // finishes.
    manager()->update(0.02f);
    EXPECT_EQ(interval->updates, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(manager()->getNumberOfRunningActionsInTarget(node), 0);
}

TEST_F(ActionManagerTest, ActionRemovingItselfOrItsNodesActionsSurvivesItsStep)
{
    for (bool removeAll : {false, true}) {
        SCOPED_TRACE(removeAll ? "removeAllActionsFromTarget" : "removeAction");
        Node* node = Node::create();
        node->retain();
        auto* action = RecordingInterval::create(1.0f);
        bool destroyed = false;
        action->destroyed = &destroyed;
        // The retain and later release leave the manager as the only owner after the drain, so the
        // removal inside the step drops the last reference.
        action->retain();
        manager()->addAction(action, node, false);
        action->onStep = [&] {
            if (removeAll) {
                manager()->removeAllActionsFromTarget(node);
            } else {
                manager()->removeAction(action);
            }
            // Still alive while its step runs.
            EXPECT_FALSE(destroyed);
        };
        test::drainPool();
        action->release(); // only the manager holds it now
        EXPECT_FALSE(destroyed);

        // Destruction waits until the step has returned, yet the frame still frees the action and
        // the node's entry.
        manager()->update(0.02f);
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(manager()->getNumberOfRunningActionsInTarget(node), 0);
        // The pool was drained, so the only reference left is this test's retain.
        EXPECT_EQ(node->getReferenceCount(), 1u); // the entry released the node
        node->release();
    }
}

TEST_F(ActionManagerTest, EntryEmptiedDuringItsTurnSurvivesWhenAnActionIsAdded)
{
    Node* node = Node::create();
    auto* first = RecordingInterval::create(1.0f);
    auto* added = RecordingInterval::create(1.0f);
    // The hook empties the entry of the action being stepped and then adds to the same node, so
    // the entry must stay usable within its own turn.
    first->onStep = [&] {
        manager()->removeAllActionsFromTarget(node);
        manager()->addAction(added, node, false);
    };
    manager()->addAction(first, node, false);
    manager()->update(0.02f);
    EXPECT_EQ(manager()->getFirstActionOfTarget(node), added);
    // It took the place of the action being stepped, so it waits for the next frame.
    EXPECT_TRUE(added->updates.empty());
    manager()->update(0.02f);
    EXPECT_EQ(added->updates, std::vector<float>{0.0f});
}

TEST_F(ActionManagerTest, RemovingAnEarlierActionDoesNotSkipTheNextOne)
{
    Node* node = Node::create();
    auto* a = RecordingInterval::create(1.0f);
    auto* b = RecordingInterval::create(1.0f);
    auto* c = RecordingInterval::create(1.0f);
    manager()->addAction(a, node, false);
    manager()->addAction(b, node, false);
    manager()->addAction(c, node, false);
    // a has already stepped by the time b removes it, and c must still step in the same frame; two
    // actions remain afterwards.
    b->onStep = [&] { manager()->removeAction(a); };
    manager()->update(0.02f);
    EXPECT_EQ(a->updates.size(), 1u);
    EXPECT_EQ(b->updates.size(), 1u);
    EXPECT_EQ(c->updates.size(), 1u);
    EXPECT_EQ(manager()->getNumberOfRunningActionsInTarget(node), 2);
}

TEST_F(ActionManagerTest, PausedFlagComesFromTheAddThatCreatesTheEntry)
{
    Node* node = Node::create();
    // With no entry yet there is nothing to pause, and first is still stepped below.
    manager()->pauseTarget(node); // no entry: nothing to pause
    auto* first = RecordingInterval::create(1.0f);
    manager()->addAction(first, node, false);
    auto* second = RecordingInterval::create(1.0f);
    manager()->addAction(second, node, true); // entry exists: flag ignored
    manager()->update(0.02f);
    EXPECT_EQ(first->updates.size(), 1u);
    EXPECT_EQ(second->updates.size(), 1u);

    manager()->pauseTarget(node);
    // While the node is paused, first gets no update; only the resumed frame adds to elapsed,
    // since the first frame was the start state.
    manager()->update(0.02f);
    EXPECT_EQ(first->updates.size(), 1u);
    manager()->resumeTarget(node);
    manager()->update(0.02f);
    EXPECT_FLOAT_EQ(first->getElapsed(), 0.02f); // the paused frame does not count
}

TEST_F(ActionManagerTest, LookupsAndRemovalOfAStoppedAction)
{
    Node* node = Node::create();
    auto* a = RecordingInterval::create(1.0f);
    auto* b = RecordingInterval::create(1.0f);
    // Both actions share tag 7, and the lookup is expected to answer the one added first.
    a->setTag(7);
    b->setTag(7);
    manager()->addAction(a, node, false);
    manager()->addAction(b, node, false);
    EXPECT_EQ(manager()->getActionByTag(7, node), a);
    EXPECT_EQ(manager()->getActionByTag(8, node), nullptr);
    EXPECT_EQ(manager()->getFirstActionOfTarget(node), a);

    // stop clears the target but keeps the last target, and removeAction still finds the stopped
    // action and leaves b first.
    a->stop();
    EXPECT_EQ(a->getTarget(), nullptr);
    EXPECT_EQ(a->getLastTarget(), node);
    manager()->removeAction(a);
    EXPECT_EQ(manager()->getFirstActionOfTarget(node), b);
}

TEST_F(ActionManagerTest, NullActionOrTargetIsIgnored)
{
    Node* node = Node::create();
    auto* action = RecordingInterval::create(1.0f);
    manager()->addAction(nullptr, node, false);
    manager()->addAction(action, nullptr, false);
    manager()->removeAction(nullptr);
    manager()->removeAllActionsFromTarget(nullptr);
    EXPECT_EQ(manager()->getNumberOfRunningActionsInTarget(node), 0);
    EXPECT_EQ(action->getTarget(), nullptr);
    // A count of 1 is the pool's alone: the manager kept no reference to the refused action.
    EXPECT_EQ(action->getReferenceCount(), 1u);
}

TEST_F(ActionManagerTest, EntryKeepsItsNodeAliveAndDestructionReleasesEverything)
{
    // A separate manager, so releasing it destroys it without touching the director's.
    auto* manager = new ActionManager();
    Node* node = Node::create();
    node->retain();
    manager->addAction(RecordingInterval::create(1.0f), node, false);
    EXPECT_EQ(node->getReferenceCount(), 3u); // pool, us, the entry
    // Destroying the manager releases its entry and, with it, the node; the pool's reference and
    // the test's retain remain.
    manager->release();
    EXPECT_EQ(node->getReferenceCount(), 2u);
    node->release();
}

TEST_F(ActionManagerTest, BaseDescriptionAndDefaults)
{
    auto* action = RecordingInterval::create(2.0f);
    // The tag defaults to -1. clone and reverse answer null because RecordingInterval overrides
    // neither, and an interval that has not run is not done.
    EXPECT_EQ(action->getDescription(), "<Action | Tag = -1");
    EXPECT_EQ(action->clone(), nullptr);
    EXPECT_EQ(action->reverse(), nullptr);
    EXPECT_FALSE(action->isDone());
}

} // namespace
} // namespace e2d
