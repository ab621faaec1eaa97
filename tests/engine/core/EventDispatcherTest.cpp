/*
 * Tests event dispatch through the director's dispatcher against a running scene. The fixture
 * takes the director singleton, enables its dispatcher and installs a fresh scene. Helper
 * recorders append their name to a shared call list, so each test compares the order of calls.
 * dispatch() visits the scene first, so children are sorted by z as in a frame, then sends a
 * custom event. The touch tests build EventTouch objects by hand and check which one-by-one and
 * all-at-once listeners see each phase. TearDown drains the autorelease pool around destroying the
 * director.
 */
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Event.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/EventTouch.h"
#include "engine/core/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace e2d {
namespace {

using Calls = std::vector<std::string>;

class EventDispatcherTest : public ::testing::Test {
protected:
    EventDispatcherTest() : director(Director::getInstance()), dispatcher(director->getEventDispatcher())
    {
        // The dispatcher belongs to the director singleton, so its state is set here rather than
        // assumed.
        dispatcher->setEnabled(true);
        scene = Scene::create();
        director->runWithScene(scene);
        // Makes the new scene the running one before any test dispatches; listeners on nodes off
        // the running scene stay paused.
        director->setNextScene();
    }
    void TearDown() override
    {
        // Draining before and after destroying the director frees autoreleased objects made by the
        // test and any made while tearing down.
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A custom listener for "test" that records its name.
    EventListenerCustom* recorder(const std::string& name)
    {
        // Captures this and a copy of name, and fires only for events named "test".
        return EventListenerCustom::create("test", [this, name](EventCustom*) { calls.push_back(name); });
    }
    // Binds a recorder to a new node added to `parent` at local z.
    Node* nodeWithListener(Node* parent, const std::string& name, int z = 0)
    {
        Node* node = Node::create();
        node->setName(name);
        parent->addChild(node, z);
        // Binds by scene-graph priority, so the call order depends on where the node draws.
        dispatcher->addEventListenerWithSceneGraphPriority(recorder(name), node);
        return node;
    }
    // Sorts the children as a frame's visit does, then dispatches.
    Calls dispatch(const std::string& eventName = "test")
    {
        scene->visit(nullptr, Mat4::IDENTITY, 0);
        calls.clear();
        // The call list is cleared after the visit, so only this event's listeners are recorded.
        dispatcher->dispatchCustomEvent(eventName);
        return calls;
    }

    Director* director;
    EventDispatcher* dispatcher;
    Scene* scene = nullptr;
    Calls calls;
};

TEST_F(EventDispatcherTest, NegativeFixedThenSceneGraphThenPositiveFixed)
{
    dispatcher->addEventListenerWithFixedPriority(recorder("fixed 1"), 1);
    nodeWithListener(scene, "scene graph");
    dispatcher->addEventListenerWithFixedPriority(recorder("fixed -1"), -1);
    dispatcher->addEventListenerWithFixedPriority(recorder("fixed -5"), -5);
    // Negative fixed priorities run in ascending order, then scene-graph listeners, then the
    // positive fixed ones.
    EXPECT_EQ(dispatch(), (Calls{"fixed -5", "fixed -1", "scene graph", "fixed 1"}));
}

TEST_F(EventDispatcherTest, StoppedEventEndsTheWalk)
{
    dispatcher->addEventListenerWithFixedPriority(recorder("first"), -1);
    dispatcher->addEventListenerWithFixedPriority(
        EventListenerCustom::create("test", [this](EventCustom* event) {
            calls.push_back("stopper");
            event->stopPropagation();
        }),
        1);
    // Never runs, because the stopper at priority 1 ends the walk first.
    dispatcher->addEventListenerWithFixedPriority(recorder("never"), 2);
    EXPECT_EQ(dispatch(), (Calls{"first", "stopper"}));
}

TEST_F(EventDispatcherTest, SceneGraphOrderFollowsDrawingOrderFrontMostFirst)
{
    Node* parent = nodeWithListener(scene, "parent");
    nodeWithListener(parent, "earlier child");
    nodeWithListener(parent, "later child");
    nodeWithListener(parent, "negative child", -1);
    Node* raised = nodeWithListener(scene, "raised");
    raised->setGlobalZOrder(1.0f);
    nodeWithListener(scene, "last sibling");
    // Listeners run in reverse drawing order. The globally raised node comes first, then "last
    // sibling", which draws after parent's subtree. Next come parent's non-negative children,
    // latest first, then parent itself, and finally the negative-z child that draws before its
    // parent.
    EXPECT_EQ(dispatch(), (Calls{"raised", "last sibling", "later child", "earlier child", "parent",
                                 "negative child"}));

    // A z change re-sorts at the next dispatch.
    parent->setLocalZOrder(5);
    // At local z 5, parent's subtree now draws after "last sibling", so it runs before it.
    EXPECT_EQ(dispatch(), (Calls{"raised", "later child", "earlier child", "parent", "negative child",
                                 "last sibling"}));
}

TEST_F(EventDispatcherTest, CurrentTargetIsTheListenersNode)
{
    Node* node = Node::create();
    scene->addChild(node);
    // Starts at scene, so the checks below prove the callback wrote the value.
    Node* seen = scene;
    dispatcher->addEventListenerWithSceneGraphPriority(
        EventListenerCustom::create("test", [&](EventCustom* event) { seen = event->getCurrentTarget(); }), node);
    dispatch();
    EXPECT_EQ(seen, node);
    dispatcher->addEventListenerWithFixedPriority(
        EventListenerCustom::create("test", [&](EventCustom* event) { seen = event->getCurrentTarget(); }), 1);
    dispatch();
    // Fixed-priority listeners have no node, so the current target is null.
    EXPECT_EQ(seen, nullptr);
}

TEST_F(EventDispatcherTest, ListenerAddedDuringDispatchWaitsForTheNextEvent)
{
    bool added = false;
    auto adder = [&](EventCustom*) {
        calls.push_back("adder");
        // Adds only once, so the second dispatch shows exactly one "added".
        if (!added) {
            added = true;
            dispatcher->addEventListenerWithFixedPriority(recorder("added"), 2);
        }
    };
    dispatcher->addEventListenerWithFixedPriority(EventListenerCustom::create("test", adder), 1);
    // The listener added at priority 2 during this dispatch is not called until the next event.
    EXPECT_EQ(dispatch(), Calls{"adder"});
    EXPECT_EQ(dispatch(), (Calls{"adder", "added"}));
}

TEST_F(EventDispatcherTest, ListenerRemovedDuringDispatchHearsNothingMoreButStaysValid)
{
    EventListenerCustom* victim = recorder("victim");
    // The extra reference keeps victim readable after it is removed.
    victim->retain();
    EventListenerCustom* remover = EventListenerCustom::create("test", [&](EventCustom*) {
        calls.push_back("remover");
        if (!victim) {
            return;
        }
        dispatcher->removeEventListener(victim);
        // Only our reference and the dispatcher's deferred one remain.
        EXPECT_EQ(victim->getReferenceCount(), 2u);
        EXPECT_FALSE(victim->isRegistered());
    });
    dispatcher->addEventListenerWithFixedPriority(remover, 1);
    dispatcher->addEventListenerWithFixedPriority(victim, 2);
    // Draining the pool now leaves victim with only our reference and the dispatcher's, so the
    // counts below are exact.
    PoolManager::getInstance()->getCurrentPool()->clear();

    EXPECT_EQ(dispatch(), Calls{"remover"});
    EXPECT_EQ(victim->getReferenceCount(), 1u); // dropped once the dispatch ended
    victim->release();
    victim = nullptr;
    // victim is null now, so remover returns early, and the removed listener stays gone.
    EXPECT_EQ(dispatch(), Calls{"remover"});
}

TEST_F(EventDispatcherTest, NestedDispatchAppliesChangesOnlyWhenTheOutermostEnds)
{
    auto outer = [&](EventCustom*) {
        // Registered while the "outer" dispatch runs, so it stays pending through the nested
        // "test" dispatch.
        dispatcher->addEventListenerWithFixedPriority(recorder("added"), 5);
        dispatcher->dispatchCustomEvent("test");
        EXPECT_TRUE(calls.empty()); // still pending in the nested dispatch
    };
    dispatcher->addEventListenerWithFixedPriority(EventListenerCustom::create("outer", outer), 1);
    dispatch("outer");
    // Once the outermost dispatch ended, the pending listener was added and now hears "test".
    EXPECT_EQ(dispatch(), Calls{"added"});
}

TEST_F(EventDispatcherTest, ListenersOfNodesOffTheRunningScenePause)
{
    Node* outside = Node::create();
    // Retained while it has no parent, then released once the scene holds it.
    outside->retain();
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("outside"), outside);
    nodeWithListener(scene, "inside");
    // outside is not on the running scene, so its listener is paused.
    EXPECT_EQ(dispatch(), Calls{"inside"});

    // At z 3 it draws after "inside", so its listener runs first.
    scene->addChild(outside, 3);
    outside->release();
    EXPECT_EQ(dispatch(), (Calls{"outside", "inside"}));

    outside->retain();
    // The retain above keeps the node alive through removal; with cleanup false its listener stays
    // registered but pauses again.
    outside->removeFromParentAndCleanup(false);
    EXPECT_EQ(dispatch(), Calls{"inside"});
    outside->release();
}

TEST_F(EventDispatcherTest, DestroyedNodeTakesItsListenersAlong)
{
    Node* node = nodeWithListener(scene, "node");
    Node* child = nodeWithListener(node, "child");
    (void)child;
    // After the drain, the scene holds the only reference to node, so removing it destroys node
    // and its child.
    PoolManager::getInstance()->getCurrentPool()->clear();
    node->removeFromParent();
    EXPECT_TRUE(dispatch().empty());
    // The destroyed nodes' listeners are unregistered, leaving none for "test".
    EXPECT_FALSE(dispatcher->hasEventListener("test"));
}

TEST_F(EventDispatcherTest, RemovalByIdTargetAndAll)
{
    Node* node = nodeWithListener(scene, "node");
    nodeWithListener(node, "child");
    dispatcher->addEventListenerWithFixedPriority(recorder("fixed"), 1);
    // Passing true also removes the listeners of node's descendants, so "child" is gone too.
    dispatcher->removeEventListenersForTarget(node, true);
    EXPECT_EQ(dispatch(), Calls{"fixed"});
    dispatcher->removeEventListenersForListenerID("test");
    EXPECT_TRUE(dispatch().empty());

    int internal = 0;
    // removeAllEventListeners leaves this listener in place, as the count of 1 below shows, while
    // the "test" one goes.
    dispatcher->addCustomEventListener("event_come_to_background", [&](EventCustom*) { ++internal; });
    dispatcher->addCustomEventListener("test", [&](EventCustom*) { calls.push_back("custom"); });
    dispatcher->removeAllEventListeners();
    EXPECT_TRUE(dispatch().empty());
    dispatcher->dispatchCustomEvent("event_come_to_background");
    EXPECT_EQ(internal, 1);
}

TEST_F(EventDispatcherTest, DisabledDispatcherIgnoresEvents)
{
    dispatcher->addEventListenerWithFixedPriority(recorder("fixed"), 1);
    dispatcher->setEnabled(false);
    EXPECT_TRUE(dispatch().empty());
    dispatcher->setEnabled(true);
    EXPECT_EQ(dispatch(), Calls{"fixed"});
}

TEST_F(EventDispatcherTest, RefusedRegistrations)
{
    Node* node = Node::create();
    scene->addChild(node);
    auto* registered = recorder("registered");
    dispatcher->addEventListenerWithFixedPriority(registered, 3);

    struct Case {
        const char* name;
        EventListener* listener;
        std::function<void(EventListener*)> add;
    };
    auto fixed = [this](int priority) {
        return [this, priority](EventListener* l) { dispatcher->addEventListenerWithFixedPriority(l, priority); };
    };
    auto sceneGraph = [this](Node* target) {
        return [this, target](EventListener* l) { dispatcher->addEventListenerWithSceneGraphPriority(l, target); };
    };
    auto* cleared = recorder("cleared");
    // Clearing the callback after creation must still get the listener refused.
    cleared->onCustomEvent = nullptr;
    const Case cases[] = {
        {"custom listener without callback", EventListenerCustom::create("test", nullptr), fixed(1)},
        {"custom listener whose callback was cleared", cleared, sceneGraph(node)},
        {"fixed priority 0", recorder("zero"), fixed(0)},
        {"listener registered already", registered, fixed(4)},
        {"scene-graph listener without node", recorder("orphan"), sceneGraph(nullptr)},
        {"null listener", nullptr, fixed(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused registration must not retain the listener, so its count is compared before and
        // after.
        uint32_t count = c.listener ? c.listener->getReferenceCount() : 0;
        c.add(c.listener);
        if (c.listener) {
            EXPECT_EQ(c.listener->getReferenceCount(), count);
        }
    }
    // Only the listener registered before the cases hears the event.
    EXPECT_EQ(dispatch(), Calls{"registered"});
}

// --- touches ----------------------------------------------------------------

class TouchDispatchTest : public EventDispatcherTest {
protected:
    TouchDispatchTest()
    {
        for (int i = 0; i < 2; ++i) {
            // Touch ids 0 and 1, at x 0 and 10, both at y 20.
            touches[i].setTouchInfo(i, 10.0f * i, 20.0f);
        }
    }

    // A one-by-one listener on a new node of the scene (added in z order, so
    // later ones run first) that claims touches whose id is in `claims`.
    EventListenerTouchOneByOne* oneByOne(const std::string& name, std::vector<int> claims, bool swallow, int z)
    {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->onTouchBegan = [this, name, claims](Touch* touch, Event*) {
            calls.push_back(name + " began " + std::to_string(touch->getId()));
            // Returning true claims the touch, so this listener receives its later phases.
            return std::find(claims.begin(), claims.end(), touch->getId()) != claims.end();
        };
        listener->onTouchMoved = [this, name](Touch* touch, Event*) {
            calls.push_back(name + " moved " + std::to_string(touch->getId()));
        };
        listener->onTouchEnded = [this, name](Touch* touch, Event*) {
            calls.push_back(name + " ended " + std::to_string(touch->getId()));
        };
        Node* node = Node::create();
        scene->addChild(node, z);
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }

    void allAtOnce()
    {
        auto* listener = EventListenerTouchAllAtOnce::create();
        auto record = [this](const char* phase) {
            return [this, phase](const std::vector<Touch*>& list, Event*) {
                std::string ids;
                for (Touch* touch : list) {
                    ids += " " + std::to_string(touch->getId());
                }
                calls.push_back(std::string("all ") + phase + ids);
            };
        };
        listener->onTouchesBegan = record("began");
        listener->onTouchesEnded = record("ended");
        // Positive fixed priority 1 makes it run after every scene-graph listener.
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
    }

    Calls send(EventTouch::EventCode code, std::vector<Touch*> list)
    {
        calls.clear();
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(list);
        // Touches go through dispatchEvent directly with no visit, and the call list resets on
        // each send.
        dispatcher->dispatchEvent(&event);
        return calls;
    }

    Touch touches[2];
};

TEST_F(TouchDispatchTest, SwallowedTouchReachesOnlyItsClaimer)
{
    oneByOne("back", {0, 1}, false, 0);
    oneByOne("front", {0}, true, 1);
    allAtOnce();
    std::vector<Touch*> both = {&touches[0], &touches[1]};

    // front draws above back, so it sees both touches first. It claims and swallows 0, so back and
    // the all-at-once listener see only 1. back claims 1 without swallowing, so 1 also reaches the
    // all-at-once listener.
    EXPECT_EQ(send(EventTouch::EventCode::BEGAN, both),
              (Calls{"front began 0", "front began 1", "back began 1", "all began 1"}));
    // Moves go only to the claimer of each touch; the all-at-once listener has no moved callback.
    EXPECT_EQ(send(EventTouch::EventCode::MOVED, both), (Calls{"front moved 0", "back moved 1"}));
    // Ends follow the claims in the same way, and the all-at-once listener again hears only 1.
    EXPECT_EQ(send(EventTouch::EventCode::ENDED, both),
              (Calls{"front ended 0", "back ended 1", "all ended 1"}));
    // Ended touches are no longer claimed.
    EXPECT_EQ(send(EventTouch::EventCode::MOVED, both), Calls{});
}

TEST_F(TouchDispatchTest, UnclaimedEndedTouchReachesNoOneByOneListener)
{
    oneByOne("only", {}, true, 0);
    std::vector<Touch*> one = {&touches[0]};
    EXPECT_EQ(send(EventTouch::EventCode::BEGAN, one), Calls{"only began 0"});
    // The touch was never claimed, so its end reaches no one.
    EXPECT_EQ(send(EventTouch::EventCode::ENDED, one), Calls{});
}

TEST_F(TouchDispatchTest, ListenerAvailabilityDependsOnItsCallbacks)
{
    auto* noBegan = EventListenerTouchOneByOne::create();
    noBegan->onTouchEnded = [](Touch*, Event*) {};
    dispatcher->addEventListenerWithFixedPriority(noBegan, 1);
    // A one-by-one listener without onTouchBegan is refused.
    EXPECT_FALSE(noBegan->isRegistered());

    auto* endedOnly = EventListenerTouchAllAtOnce::create();
    int ended = 0;
    endedOnly->onTouchesEnded = [&](const std::vector<Touch*>&, Event*) { ++ended; };
    dispatcher->addEventListenerWithFixedPriority(endedOnly, 1);
    // An all-at-once listener needs only one of its callbacks to be accepted.
    EXPECT_TRUE(endedOnly->isRegistered());
    // The began phase reaches a listener without onTouchesBegan and calls nothing.
    send(EventTouch::EventCode::BEGAN, {&touches[0]});
    send(EventTouch::EventCode::ENDED, {&touches[0]});
    EXPECT_EQ(ended, 1);
}

TEST_F(TouchDispatchTest, CloneCopiesCallbacksAndSwallowingButNotRegistration)
{
    EventListenerTouchOneByOne* original = oneByOne("original", {0}, true, 0);
    send(EventTouch::EventCode::BEGAN, {&touches[0]});
    EventListenerTouchOneByOne* copy = original->clone();
    EXPECT_TRUE(copy->isSwallowTouches());
    // The clone also carries touch 0, claimed during the began phase sent above.
    EXPECT_EQ(copy->getClaimedTouches().size(), 1u);
    EXPECT_FALSE(copy->isRegistered());
    EXPECT_EQ(copy->getAssociatedNode(), nullptr);
    // The copied began callback still claims id 0.
    EXPECT_TRUE(copy->onTouchBegan(&touches[0], nullptr));
}

TEST(TouchTest, FirstInfoSetsStartCurrentAndPrevious)
{
    Touch touch;
    touch.setTouchInfo(3, 5.0f, 6.0f);
    EXPECT_EQ(touch.getId(), 3);
    EXPECT_EQ(touch.getStartLocationInView(), Vec2(5, 6));
    // The first info sets previous to the same point, so the delta is zero.
    EXPECT_EQ(touch.getPreviousLocationInView(), Vec2(5, 6));
    EXPECT_EQ(touch.getDeltaInView(), Vec2::ZERO);
    touch.setTouchInfo(3, 8.0f, 2.0f);
    // The delta is current minus previous, (8 − 5, 2 − 6) = (3, −4), while the start stays at the
    // first point.
    EXPECT_EQ(touch.getDeltaInView(), Vec2(3, -4));
    EXPECT_EQ(touch.getStartLocationInView(), Vec2(5, 6));
}

} // namespace
} // namespace e2d
