/*
 * Tests the scene graph's Node in several areas: child draw order by local Z and arrival, which
 * addChild overloads set what and which calls they refuse, and the enter, exit and cleanup
 * sequence as an engine hook sees it. It also covers how actions, updates and timers wait for a
 * node to enter a running scene, child lookup by pattern, and tree changes made from inside enter
 * and exit handlers. DrawRecorder nodes append their names to the fixture's shared `drawn` list,
 * which visitOrder clears before each visit. HookRecorder and its ChangingHook subclass collect
 * hook calls as strings such as "enter:a", "exit:a" and "update:a". Tests that reuse the stage
 * destroy and recreate the director so each iteration starts fresh.
 */
#include "engine/core/Scheduler.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"

#include "SceneFixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace e2d {
namespace {

using test::HookRecorder;
using test::SceneFixture;
using Names = std::vector<std::string>;

// Records its name in a shared list when drawn.
class DrawRecorder : public Node {
public:
    // The node is autoreleased, so a parent or an explicit retain must take it before the pool
    // drains; `drawn` must outlive the node because draw writes through that pointer.
    static DrawRecorder* create(Names* drawn, const std::string& name)
    {
        auto* node = new DrawRecorder();
        node->_drawn = drawn;
        node->setName(name);
        node->autorelease();
        return node;
    }
    // Ignores the renderer and transform, which is what lets visitOrder pass no renderer at all.
    void draw(Renderer*, const Mat4&, uint32_t) override { _drawn->push_back(getName()); }

private:
    Names* _drawn = nullptr;
};

// Counts its update fractions.
class CountingInterval : public ActionInterval {
public:
    // initWithDuration sets the interval length; autorelease leaves ownership with whatever runs
    // the action.
    static CountingInterval* create(float duration)
    {
        auto* action = new CountingInterval();
        action->initWithDuration(duration);
        action->autorelease();
        return action;
    }
    // Only the number of calls is kept, so the count tells how many scheduler steps reached the
    // action.
    void update(float) override { ++updates; }
    int updates = 0;
};

class NodeTreeTest : public SceneFixture {
protected:
    // Every recorder made here writes into this fixture's `drawn` list.
    DrawRecorder* recorder(const std::string& name) { return DrawRecorder::create(&drawn, name); }

    // Visits with an identity transform and no renderer and returns the names in draw order;
    // clearing first keeps earlier visits out of the result.
    Names visitOrder(Node* root)
    {
        drawn.clear();
        root->visit(nullptr, Mat4::IDENTITY, 0);
        return drawn;
    }

    // Gives the order getChildren stores, which the reorder test compares with the draw order.
    static Names childNames(Node* parent)
    {
        Names names;
        for (Node* child : parent->getChildren()) {
            names.push_back(child->getName());
        }
        return names;
    }

    // Filled by DrawRecorder::draw during visitOrder.
    Names drawn;
};

// Negative Z children draw before the parent and the rest after it, with equal Z kept in arrival
// order. So c (-1) comes before the parent, then a and e (0) in the order added, then b and d (5).
TEST_F(NodeTreeTest, ChildrenDrawByLocalZThenArrivalWithTheParentBetweenNegativeAndRest)
{
    Node* parent = recorder("parent");
    parent->addChild(recorder("a"), 0);
    parent->addChild(recorder("b"), 5);
    parent->addChild(recorder("c"), -1);
    parent->addChild(recorder("d"), 5);
    parent->addChild(recorder("e"), 0);
    EXPECT_EQ(visitOrder(parent), (Names{"c", "parent", "a", "e", "b", "d"}));
}

TEST_F(NodeTreeTest, SameZReorderSortsAfterEqualsButSetLocalZOrderWithSameValueDoesNot)
{
    Node* parent = Node::create();
    Node* a = recorder("A");
    parent->addChild(a, 0);
    parent->addChild(recorder("B"), 0);
    parent->addChild(recorder("C"), 0);
    EXPECT_EQ(visitOrder(parent), (Names{"A", "B", "C"}));

    // Setting the Z a child already has does not move it.
    a->setLocalZOrder(0);
    EXPECT_EQ(visitOrder(parent), (Names{"A", "B", "C"}));

    // reorderChild renews A's arrival even with an unchanged Z, so A now sorts behind B and C,
    // which share Z 0.
    parent->reorderChild(a, 0);
    EXPECT_EQ(visitOrder(parent), (Names{"B", "C", "A"}));

    // B now sorts first with Z -3. It was already first, so both the draw order and the stored
    // list still read B, C, A.
    parent->getChildByName("B")->setLocalZOrder(-3);
    EXPECT_EQ(visitOrder(parent), (Names{"B", "C", "A"}));
    EXPECT_EQ(childNames(parent), (Names{"B", "C", "A"}));
}

TEST_F(NodeTreeTest, AddChildFormsSetOnlyTheirOwnLabel)
{
    Node* parent = Node::create();
    Node* tagged = named("keeps name");
    tagged->setLocalZOrder(9);
    // The tag overload replaces the child's own Z (9 becomes 3) and sets the tag, but leaves the
    // name alone.
    parent->addChild(tagged, 3, 7);
    EXPECT_EQ(tagged->getName(), "keeps name");
    EXPECT_EQ(tagged->getTag(), 7);
    EXPECT_EQ(tagged->getLocalZOrder(), 3);

    Node* byName = Node::create();
    byName->setTag(11);
    // The name overload sets only the name; the tag 11 the child already had stays.
    parent->addChild(byName, 3, std::string("label"));
    EXPECT_EQ(byName->getTag(), 11);
    EXPECT_EQ(parent->getChildByName("label"), byName);

    Node* plain = named("plain");
    plain->setLocalZOrder(-4);
    // The one-argument form keeps the child's own Z of -4 instead of imposing one.
    parent->addChild(plain);
    EXPECT_EQ(plain->getLocalZOrder(), -4);
    EXPECT_EQ(plain->getParent(), parent);

    EXPECT_EQ(parent->getChildByTag(7), tagged);
    EXPECT_EQ(parent->getChildByTag(-1), plain); // never tagged
    EXPECT_EQ(parent->getChildByName("nobody"), nullptr);
}

TEST_F(NodeTreeTest, InvalidAddChildIsRefusedWithoutChange)
{
    Node* parent = named("parent");
    Node* other = named("other");
    Node* child = named("child");
    parent->addChild(child);
    Node* grandChild = named("grandChild");
    child->addChild(grandChild);

    // Each case must leave the receiving node's child count unchanged.
    struct Case {
        const char* name;
        Node* into;
        Node* child;
    };
    const Case cases[] = {
        {"null child", parent, nullptr},
        {"child that has a parent", other, child},
        {"node into itself", parent, parent},
        {"ancestor into its descendant", grandChild, parent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four addChild overloads are tried for every case, so each overload has to refuse it
        // on its own.
        ssize_t before = c.into->getChildrenCount();
        c.into->addChild(c.child);
        c.into->addChild(c.child, 1);
        c.into->addChild(c.child, 1, 2);
        c.into->addChild(c.child, 1, std::string("x"));
        EXPECT_EQ(c.into->getChildrenCount(), before);
    }
    // After the loop, child still belongs to parent, the tag overload did not tag it, and parent
    // was not moved under its grandchild.
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_EQ(child->getTag(), Node::INVALID_TAG);
    EXPECT_EQ(parent->getParent(), nullptr);
}

TEST_F(NodeTreeTest, EngineHookSeesChildrenEnterBeforeParentAndParentExitFirst)
{
    HookRecorder hook;
    Node* parent = named("parent");
    Node* child = named("child");
    parent->addChild(child);
    child->addChild(named("grandChild"));

    Names callbacks;
    parent->setOnEnterCallback([&] { callbacks.push_back("onEnterCallback"); });
    parent->setOnExitCallback([&] { callbacks.push_back("onExitCallback"); });

    Scene* scene = runScene();
    hook.calls.clear();
    scene->addChild(parent);
    // Entering is post-order: grandChild first, then child, then parent.
    EXPECT_EQ(hook.calls, (Names{"enter:grandChild", "enter:child", "enter:parent"}));
    EXPECT_TRUE(child->isRunning());

    hook.calls.clear();
    // Calling update directly reports only this node; its children are not updated with it.
    parent->update(0.1f);
    EXPECT_EQ(hook.calls, (Names{"update:parent"}));

    hook.calls.clear();
    parent->removeFromParentAndCleanup(false);
    // Exiting is pre-order, the reverse of the entering order.
    EXPECT_EQ(hook.calls, (Names{"exit:parent", "exit:child", "exit:grandChild"}));
    EXPECT_FALSE(child->isRunning());
    // Each callback fires once, for parent only, in step with its enter and its exit.
    EXPECT_EQ(callbacks, (Names{"onEnterCallback", "onExitCallback"}));
}

TEST_F(NodeTreeTest, RemovalExitsARunningChildBeforeCleanupOnly)
{
    // Each override calls the base, so the node still does its own exit and cleanup work while the
    // call is recorded.
    struct Recorder : Node {
        Names* calls;
        void onExitTransitionDidStart() override { calls->push_back("exitTransition"); Node::onExitTransitionDidStart(); }
        void onExit() override { calls->push_back("exit"); Node::onExit(); }
        void cleanup() override { calls->push_back("cleanup"); Node::cleanup(); }
    };
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "running parent" : "idle parent");
        Names calls;
        // Made with new rather than create, so after the release below the parent holds the only
        // reference, and removal with cleanup destroys the node.
        auto* child = new Recorder();
        child->calls = &calls;
        // A running scene stands in for a running parent; a plain node never enters.
        Node* parent = running ? static_cast<Node*>(runScene()) : Node::create();
        parent->addChild(child);
        child->release();
        parent->removeChild(child, true);
        if (running) {
            // Only a child that is running gets the exit transition and exit, both before cleanup.
            EXPECT_EQ(calls, (Names{"exitTransition", "exit", "cleanup"}));
        } else {
            EXPECT_EQ(calls, (Names{"cleanup"}));
        }
        EXPECT_EQ(parent->getChildrenCount(), running ? 1 : 0); // a scene keeps its default camera
        // A fresh director keeps one iteration's scene out of the next.
        Director::destroyInstance();
        director = Director::getInstance();
    }
}

TEST_F(NodeTreeTest, WorkRegisteredBeforeEnteringStartsPausedAndRunsAfterEnter)
{
    HookRecorder hook;
    Node* node = named("node");
    auto* action = CountingInterval::create(1.0f);
    node->runAction(action);
    node->scheduleUpdate();
    Scheduler* scheduler = director->getScheduler();

    hook.calls.clear();
    // The node is not in a running scene yet, so neither the action nor the update step advances.
    scheduler->update(0.02f);
    EXPECT_EQ(action->updates, 0);
    EXPECT_TRUE(hook.calls.empty());

    Scene* scene = runScene();
    scene->addChild(node);
    hook.calls.clear();
    scheduler->update(0.02f);
    EXPECT_EQ(action->updates, 1);
    EXPECT_EQ(hook.calls, (Names{"update:node"}));

    // Leaving without cleanup pauses; coming back resumes where it was.
    node->retain();
    // Without cleanup, the node keeps its action and update registration, which are only paused.
    node->removeFromParentAndCleanup(false);
    scheduler->update(0.02f);
    EXPECT_EQ(action->updates, 1);
    // Re-entering resumes the same action, so the count continues from 1 to 2 rather than
    // restarting.
    scene->addChild(node);
    node->release();
    scheduler->update(0.02f);
    EXPECT_EQ(action->updates, 2);

    // Cleanup drops both.
    node->removeFromParent();
    // The earlier removal cleaned up, so the action manager no longer lists any action for the
    // node.
    EXPECT_EQ(director->getActionManager()->getNumberOfRunningActionsInTarget(node), 0);
}

TEST_F(NodeTreeTest, TimersWaitForEnterAndGoWithTheirScheduler)
{
    Node* node = Node::create();
    int fired = 0;
    // Registered under the key "tick" and repeating forever, but it stays silent while the node is
    // off stage.
    node->scheduleCallback([&](float) { ++fired; }, 0.0f, Scheduler::REPEAT_FOREVER, 0.0f, "tick");
    Scheduler* scheduler = director->getScheduler();
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    // Two steps pass before the node enters, and the callback never fires.
    EXPECT_EQ(fired, 0);

    runScene()->addChild(node);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    // Only "more than zero" is checked, so the exact number of firings per step is not pinned
    // down.
    EXPECT_GT(fired, 0);

    auto* other = new Scheduler();
    // Moving the node to another scheduler takes its timer off the old one.
    node->setScheduler(other);
    EXPECT_FALSE(scheduler->isScheduled("tick", node));
    // The director's scheduler is restored before `other` is released, so the node does not end up
    // on a released scheduler.
    node->setScheduler(scheduler);
    other->release();
}

TEST_F(NodeTreeTest, SwappingTheActionManagerDropsActionsOnlyWhenItChanges)
{
    Node* node = Node::create();
    node->runAction(CountingInterval::create(1.0f));
    ActionManager* own = director->getActionManager();
    // Setting the manager the node already uses keeps its running action.
    node->setActionManager(own);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);

    auto* other = new ActionManager();
    // A different manager takes the action off the old one, and the new one starts with none.
    node->setActionManager(other);
    EXPECT_EQ(own->getNumberOfRunningActionsInTarget(node), 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    node->setActionManager(own);
    other->release();
}

TEST_F(NodeTreeTest, GetSceneFindsOnlyASceneRoot)
{
    Scene* scene = Scene::create();
    Node* child = Node::create();
    scene->addChild(child);
    Node* grandChild = Node::create();
    child->addChild(grandChild);
    // getScene looks only at ancestors, so a scene is not its own scene, while a grandchild finds
    // it two levels up.
    EXPECT_EQ(scene->getScene(), nullptr);
    EXPECT_EQ(grandChild->getScene(), scene);

    Node* root = Node::create();
    Node* leaf = Node::create();
    root->addChild(leaf);
    // When the root is not a Scene, the answer is nullptr.
    EXPECT_EQ(leaf->getScene(), nullptr);
}

TEST_F(NodeTreeTest, EnumerateChildrenByPattern)
{
    Node* root = named("root");
    Node* item1 = named("item1");
    Node* item2 = named("item2");
    Node* group = named("group");
    root->addChild(item1);
    root->addChild(group);
    root->addChild(item2);
    group->addChild(named("item3"));
    group->addChild(named("other"));
    item1->addChild(named("item4"));
    Node* weird = named("we-ird");
    root->addChild(weird);
    weird->addChild(named("item5"));

    struct Case {
        const char* pattern;
        Names expected;
    };
    // With a leading "//", the root's matching children come first, then each child's subtree in
    // child order: item4 under item1, item3 under group, and item5 under we-ird.
    const Case cases[] = {
        {"item.*", {"item1", "item2"}},
        {"//item.*", {"item1", "item2", "item4", "item3", "item5"}},
        {"group/item.*", {"item3"}},
        {"item3/..", {"item3"}}, // only under children whose names are letters and digits
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Names found;
        root->enumerateChildren(c.pattern, [&](Node* node) {
            found.push_back(node->getName());
            // Returning false lets the walk continue to every match.
            return false;
        });
        EXPECT_EQ(found, c.expected);
    }

    Names first;
    root->enumerateChildren("//item.*", [&](Node* node) {
        first.push_back(node->getName());
        // Returning true stops the walk at the first match.
        return true;
    });
    EXPECT_EQ(first, Names{"item1"});
}

TEST_F(NodeTreeTest, MalformedPatternEndsTheWalkWithoutThrowing)
{
    Node* root = named("root");
    root->addChild(named("a"));
    root->addChild(named("b"));
    int calls = 0;
    // An unbalanced group and a reversed range are both invalid patterns; the walk ends without
    // calling back and without letting an exception escape.
    EXPECT_NO_THROW(root->enumerateChildren("//a(", [&](Node*) {
        ++calls;
        return false;
    }));
    EXPECT_NO_THROW(root->enumerateChildren("[z-a]", [&](Node*) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 0);
}

TEST_F(NodeTreeTest, UserObjectAndDescription)
{
    Node* node = Node::create();
    Node* object = Node::create();
    object->retain();
    node->setUserObject(object);
    // Setting the same object a second time must not retain it again.
    node->setUserObject(object);
    EXPECT_EQ(object->getReferenceCount(), 3u); // pool, us, the node
    node->setUserObject(nullptr);
    // Clearing the user object gives back the node's reference.
    EXPECT_EQ(object->getReferenceCount(), 2u);
    // This balances the test's own retain, leaving only the pool's reference.
    object->release();

    node->setTag(4);
    EXPECT_EQ(node->getDescription(), "<Node | Tag = 4");
    EXPECT_STREQ(typeid(*node).name(), "N3e2d4NodeE");
}

TEST_F(NodeTreeTest, DestroyedParentLeavesSurvivingChildrenWithoutParent)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    // The extra reference keeps child alive after its parent goes.
    child->retain();
    parent->addChild(child);
    // Draining frees parent, which only the pool held; its destruction leaves child detached.
    test::drainPool();
    EXPECT_EQ(child->getParent(), nullptr);
    child->release();
}

TEST_F(NodeTreeTest, RemoveAllChildrenExitsEachRunningChild)
{
    HookRecorder hook;
    Scene* scene = runScene();
    scene->addChild(named("a"));
    scene->addChild(named("b"));
    hook.calls.clear();
    scene->removeAllChildren();
    // Every running child exits, in child order, before removal.
    EXPECT_EQ(hook.calls, (Names{"exit:a", "exit:b"}));
    EXPECT_EQ(scene->getChildrenCount(), 1); // the scene's default camera stays
}

// Runs a tree change once, from the engine hook's enter or exit call of the
// node named `actor` (where the game's script handlers run), or from its
// enter callback (before its children enter); records every call as
// HookRecorder does.
struct ChangingHook : test::HookRecorder {
    std::string actor;
    std::string when; // "enter", "enter callback" or "exit"
    std::function<void(Node*)> change;
    // Set before the change runs, so a change that makes the actor enter or exit again triggers
    // nothing more.
    bool done = false;

    void onNodeEnter(Node* node) override
    {
        HookRecorder::onNodeEnter(node);
        act("enter", node);
    }
    void onNodeExit(Node* node) override
    {
        HookRecorder::onNodeExit(node);
        act("exit", node);
    }
    void act(const std::string& what, Node* node)
    {
        // Called from both hook overrides and, for "enter callback" rows, from the actor's onEnter
        // callback that the test installs.
        if (!done && what == when && node->getName() == actor) {
            done = true;
            change(node);
        }
    }
    // Counts exact matches of one recorded call, such as "exit:a".
    size_t count(const std::string& call) const { return static_cast<size_t>(std::count(calls.begin(), calls.end(), call)); }
};

TEST_F(NodeTreeTest, TreeChangesFromEnterAndExitHandlersLeaveEachNodeOneExitPerStay)
{
    // scene > p > (a > a1, b, c); the change runs once, from `actor`.
    Scene* scene = nullptr;
    // These changes are shared by several rows; each row pairs one of them with an actor and a
    // moment.
    const std::function<void(Node*)> removeSelf = [](Node* n) { n->removeFromParent(); };
    const std::function<void(Node*)> removeParent = [](Node* n) { n->getParent()->removeFromParent(); };
    const std::function<void(Node*)> emptyParent = [](Node* n) { n->getParent()->removeAllChildren(); };
    const std::function<void(Node*)> emptyScene = [&scene](Node*) { scene->removeAllChildren(); };
    const std::function<void(Node*)> removeB = [](Node* n) { n->getParent()->removeChildByName("b"); };
    const std::function<void(Node*)> removeA = [](Node* n) { n->getParent()->removeChildByName("a"); };
    const std::function<void(Node*)> addToParent = [](Node* n) { n->getParent()->addChild(named("n")); };
    const std::function<void(Node*)> addToSelf = [](Node* n) { n->addChild(named("n")); };
    // retain keeps a alive between leaving p and joining the scene.
    const std::function<void(Node*)> moveToScene = [&scene](Node* n) {
        n->retain();
        n->removeFromParent();
        scene->addChild(n);
        n->release();
    };
    const struct {
        const char* what;
        const char* actor;
        const char* when;
        const std::function<void(Node*)>& change;
    } changes[] = {
        {"a removes itself", "a", "exit", removeSelf},
        {"a removes its parent", "a", "exit", removeParent},
        {"a empties its parent", "a", "exit", emptyParent},
        {"a empties the scene", "a", "exit", emptyScene},
        {"a removes a later sibling", "a", "exit", removeB},
        {"b removes an earlier sibling", "b", "exit", removeA},
        {"a1 removes its grandparent", "a1", "exit", [](Node* n) { n->getParent()->getParent()->removeFromParent(); }},
        {"a adds a sibling", "a", "exit", addToParent},
        {"p removes itself", "p", "exit", removeSelf},
        {"p empties itself", "p", "exit", [](Node* n) { n->removeAllChildren(); }},
        {"a removes itself on entering", "a", "enter", removeSelf},
        {"a removes its parent on entering", "a", "enter", removeParent},
        {"a empties its parent on entering", "a", "enter", emptyParent},
        {"a removes a later sibling on entering", "a", "enter", removeB},
        {"b removes an earlier sibling on entering", "b", "enter", removeA},
        {"a adds a sibling on entering", "a", "enter", addToParent},
        {"a adds a child on entering", "a", "enter", addToSelf},
        {"a moves itself to the scene on entering", "a", "enter", moveToScene},
        {"a removes itself before its children enter", "a", "enter callback", removeSelf},
        {"a removes its parent before its children enter", "a", "enter callback", removeParent},
        {"a1 removes its grandparent before entering", "a1", "enter callback",
         [](Node* n) { n->getParent()->getParent()->removeFromParent(); }},
        {"a adds a sibling before its children enter", "a", "enter callback", addToParent},
        {"a empties the scene on entering", "a", "enter", emptyScene},
    };
    // How the tree leaves: p taken off, or the director's teardown.
    for (bool teardown : {false, true}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.what) + (teardown ? ", in the teardown" : ", p removed"));
            ChangingHook hook;
            hook.actor = c.actor;
            hook.when = c.when;
            hook.change = c.change;
            scene = runScene();
            Node* p = named("p");
            Node* a = named("a");
            p->addChild(a);
            a->addChild(named("a1"));
            p->addChild(named("b"));
            p->addChild(named("c"));
            if (hook.when == "enter callback") {
                Node* actor = hook.actor == "a" ? a : a->getChildByName("a1");
                // The callback captures hook by reference; hook lives on this loop's stack until
                // after the teardown below.
                actor->setOnEnterCallback([&hook, actor] { hook.act("enter callback", actor); });
            }
            scene->addChild(p);
            // retain keeps p alive through its removal or the teardown, whichever this pass uses,
            // until the release two steps later.
            p->retain();
            if (teardown) {
                Director::destroyInstance();
                director = Director::getInstance();
            } else {
                p->removeFromParent();
            }
            p->release();
            // What is still on the stage leaves it with the director.
            Director::destroyInstance();
            director = Director::getInstance();
            // Draining frees the autoreleased nodes so that none of them carries into the next
            // row.
            test::drainPool();
            // "n" is the node that some changes add; it counts zero enters and zero exits when it
            // is never added.
            for (const char* name : {"p", "a", "a1", "b", "c", "n"}) {
                const size_t enters = hook.count(std::string("enter:") + name);
                // Each node must exit exactly as many times as it entered, whatever the change did
                // partway through the walk.
                EXPECT_EQ(hook.count(std::string("exit:") + name), enters) << name;
            }
        }
    }
}

TEST_F(NodeTreeTest, ANodeRemovedWhileItsChildrenEnterNeverRuns)
{
    HookRecorder hook;
    Scene* scene = runScene();
    hook.calls.clear();
    Node* p = named("p");
    Node* a = named("a");
    p->addChild(a);
    p->addChild(named("b"));
    // a's enter callback takes p off the scene while p is still entering its children.
    a->setOnEnterCallback([p] { p->removeFromParent(); });
    // retain keeps p alive after it leaves the scene during its own addChild.
    p->retain();
    scene->addChild(p);
    // p never finishes entering, so it is not running and has no parent.
    EXPECT_FALSE(p->isRunning());
    EXPECT_EQ(p->getParent(), nullptr);
    // a entered before its parent was taken away, and left again; b never came.
    EXPECT_EQ(hook.calls, (Names{"enter:a", "exit:a"}));
    EXPECT_FALSE(a->isRunning());
    p->release();
}

TEST_F(NodeTreeTest, NodesAddedWhileTheirParentEntersEnterOnce)
{
    HookRecorder hook;
    Scene* scene = runScene();
    hook.calls.clear();
    Node* p = named("p");
    Node* a = named("a");
    p->addChild(a);
    // Adds a child to p while p is still entering its children.
    a->setOnEnterCallback([p] { p->addChild(named("late")); });
    scene->addChild(p);
    EXPECT_TRUE(p->getChildByName("late")->isRunning());
    // late enters exactly once, after a and before p itself.
    EXPECT_EQ(hook.calls, (Names{"enter:a", "enter:late", "enter:p"}));
}

} // namespace
} // namespace e2d
