/*
 * Checks how a node holds its components: one component per name, removal by name or by pointer,
 * updates that arrive only through the node's scheduled update, hooks that detach things during
 * that update, and release when the node is destroyed. Recording appends "enter", "exit" and
 * "update" lines, each followed by its own name, to a log vector that the fixture owns and every
 * component in a test shares. Each test compares that log with the exact sequence it expects, so
 * the order of the lines matters as much as their content.
 */
#include "engine/core/Scheduler.h"
#include "engine/scene/Component.h"

#include "SceneFixture.h"

#include <functional>

namespace e2d {
namespace {

using test::SceneFixture;
using Names = std::vector<std::string>;

// Records the three life-cycle calls into the shared log; no instance owns the log it writes to.
class Recording : public Component {
public:
    // The log pointer must outlive the component. Autorelease leaves the pool holding the creation
    // reference until the component is added somewhere or the pool drains.
    static Recording* create(Names* log, const std::string& name)
    {
        auto* component = new Recording();
        component->_log = log;
        component->setName(name);
        component->autorelease();
        return component;
    }
    void onEnter() override { _log->push_back("enter " + getName()); }
    void onExit() override { _log->push_back("exit " + getName()); }
    void update(float) override
    {
        _log->push_back("update " + getName());
        if (onUpdate) {
            onUpdate();
        }
    }
    // Runs after the "update" line is logged, so the log shows the update before anything the hook
    // changes.
    std::function<void()> onUpdate;

private:
    Names* _log = nullptr;
};

class ComponentTest : public SceneFixture {
protected:
    Names log;
};

TEST_F(ComponentTest, NamesAreUniquePerNode)
{
    Node* node = Node::create();
    auto* first = Recording::create(&log, "c");
    auto* second = Recording::create(&log, "c");
    // The second component has the same name, so the node refuses it: it gets no owner and logs no
    // enter.
    EXPECT_TRUE(node->addComponent(first));
    EXPECT_FALSE(node->addComponent(second));
    EXPECT_EQ(first->getOwner(), node);
    EXPECT_EQ(second->getOwner(), nullptr);
    // The single enter line shows onEnter ran at add time, even though this node is not in a
    // running scene.
    EXPECT_EQ(log, Names{"enter c"});
    EXPECT_EQ(node->getComponent("c"), first);
    EXPECT_FALSE(node->addComponent(nullptr));
}

TEST_F(ComponentTest, RemovalByNameAndByComponent)
{
    Node* node = Node::create();
    auto* stranger = Recording::create(&log, "s");
    // Before the first add the node has no component container, so both kinds of removal report
    // false.
    EXPECT_FALSE(node->removeComponent(stranger)); // no container yet
    EXPECT_FALSE(node->removeComponent("s"));

    auto* renamed = Recording::create(&log, "old");
    node->addComponent(renamed);
    renamed->setName("new");
    // Once a container exists, removing a component that was never added reports true and leaves
    // everything as it was.
    EXPECT_TRUE(node->removeComponent(stranger)); // never added: true, nothing changes
    // The lookup uses the name the component had when it was added, so "new" is not found; the
    // exit line logs the current name.
    EXPECT_FALSE(node->removeComponent("new"));
    EXPECT_TRUE(node->removeComponent(renamed));
    EXPECT_EQ(renamed->getOwner(), nullptr);
    EXPECT_EQ(log, (Names{"enter old", "exit new"}));
}

TEST_F(ComponentTest, ComponentsUpdateOnlyWithTheNodesScheduledUpdate)
{
    Node* node = Node::create();
    runScene()->addChild(node);
    node->addComponent(Recording::create(&log, "c"));
    Scheduler* scheduler = director->getScheduler();
    // The node's update is not scheduled, so its component gets no update line.
    scheduler->update(0.02f);
    EXPECT_EQ(log, Names{"enter c"});

    node->scheduleUpdate();
    scheduler->update(0.02f);
    EXPECT_EQ(log, (Names{"enter c", "update c"}));

    // The expected log has exit c and enter d but no "update d": after removeAllComponents, the
    // next scheduler step does not update the component added afterwards.
    node->removeAllComponents();
    node->addComponent(Recording::create(&log, "d"));
    scheduler->update(0.02f);
    EXPECT_EQ(log, (Names{"enter c", "update c", "exit c", "enter d"}));
}

TEST_F(ComponentTest, UpdateMayDetachComponentsAndRemoveTheOwner)
{
    Node* node = Node::create();
    runScene()->addChild(node);
    auto* a = Recording::create(&log, "a");
    auto* b = Recording::create(&log, "b");
    node->addComponent(a);
    node->addComponent(b);
    // Whichever runs first takes the other off and the owner out of the scene.
    auto remove = [&](Recording* other) {
        return [&, other] {
            node->removeComponent(other);
            node->removeFromParent();
            EXPECT_EQ(node->getReferenceCount(), 2u); // pool and the update walk
        };
    };
    a->onUpdate = remove(b);
    b->onUpdate = remove(a);
    // Empties the pool first, so the reference counts checked inside the hook start from a known
    // state.
    test::drainPool();
    node->retain(); // keeps the test's own handle valid
    log.clear();
    node->update(0.02f);
    // Whichever component updates first detaches the other before the other's turn, so the log
    // holds one update line and the detached component's exit line.
    EXPECT_EQ(log.size(), 2u); // one update, one exit
    // Drops the retain from above; the node is freed once nothing else holds it.
    node->release();
}

TEST_F(ComponentTest, DestroyedNodeReleasesItsComponents)
{
    Node* node = Node::create();
    auto* component = Recording::create(&log, "c");
    // Keeps the component alive after the node that holds it is destroyed.
    component->retain();
    node->addComponent(component);
    // The node had only its autorelease reference, so draining the pool destroys it. It releases
    // its component and clears the component's owner.
    test::drainPool();
    // Only the retain above is left.
    EXPECT_EQ(component->getReferenceCount(), 1u);
    EXPECT_EQ(component->getOwner(), nullptr);
    component->release();
}

} // namespace
} // namespace e2d
