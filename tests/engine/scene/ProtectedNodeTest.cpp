/*
 * Checks that a ProtectedNode keeps a second list of protected children apart from its ordinary
 * ones. The tests cover how both lists are interleaved when drawing, lookups and removals that see
 * only one list, colour and opacity pushed into protected parts, enter and exit order, and
 * reordering. The Drawn template adds a draw hook to Node or ProtectedNode that appends the node's
 * name to a shared log, so each test can read back the order in which nodes were drawn.
 */
#include "engine/scene/ProtectedNode.h"

#include "SceneFixture.h"

namespace e2d {
namespace {

using test::HookRecorder;
using test::SceneFixture;
using Names = std::vector<std::string>;

// The log is held by pointer and not owned, so it must outlive every node that draws into it; here
// it is the fixture's drawn member.
template <class Base>
class Drawn : public Base {
public:
    static Drawn* create(Names* log, const std::string& name)
    {
        auto* node = new Drawn();
        node->_log = log;
        node->setName(name);
        node->autorelease();
        return node;
    }
    void draw(Renderer*, const Mat4&, uint32_t) override { _log->push_back(Base::getName()); }
    // This exposes the base's dirty flag for ordinary children only, so the tests can tell whether
    // a protected change touched it.
    bool ordinaryOrderDirty() const { return Base::_reorderChildDirty; }

private:
    Names* _log = nullptr;
};

using DrawnNode = Drawn<Node>;
using DrawnProtected = Drawn<ProtectedNode>;

class ProtectedNodeTest : public SceneFixture {
protected:
    Names drawn;
};

TEST_F(ProtectedNodeTest, DrawOrderInterleavesBothListsAroundTheNode)
{
    DrawnProtected* widget = DrawnProtected::create(&drawn, "node");
    widget->addChild(DrawnNode::create(&drawn, "child 0"), 0);
    widget->addChild(DrawnNode::create(&drawn, "child -1"), -1);
    widget->addProtectedChild(DrawnNode::create(&drawn, "protected 0"), 0);
    widget->addProtectedChild(DrawnNode::create(&drawn, "protected -1"), -1);
    widget->visit(nullptr, Mat4::IDENTITY, 0);
    // Both lists are merged by z around the node. Below zero, the ordinary child comes before the
    // protected one; at zero, the protected child comes first.
    EXPECT_EQ(drawn, (Names{"child -1", "protected -1", "node", "protected 0", "child 0"}));
}

TEST_F(ProtectedNodeTest, OrdinaryOperationsDoNotSeeProtectedChildren)
{
    ProtectedNode* widget = ProtectedNode::create();
    Node* part = Node::create();
    // Tag 5 is stored on the protected list, so ordinary lookups, counts and removeAllChildren
    // leave the part and its parent link alone.
    widget->addProtectedChild(part, 0, 5);
    EXPECT_EQ(widget->getChildByTag(5), nullptr);
    EXPECT_EQ(widget->getChildrenCount(), 0);
    widget->removeAllChildren();
    EXPECT_EQ(widget->getProtectedChildByTag(5), part);
    EXPECT_EQ(part->getParent(), widget);

    // Neither a null pointer nor a second add of the same part creates a new entry.
    widget->addProtectedChild(nullptr);
    widget->addProtectedChild(part);
    EXPECT_EQ(widget->getProtectedChildren().size(), 1);
}

TEST_F(ProtectedNodeTest, ProtectedChildrenAlwaysReceiveTheDisplayedValues)
{
    ProtectedNode* widget = ProtectedNode::create();
    Node* part = Node::create();
    Node* child = Node::create();
    widget->addProtectedChild(part);
    widget->addChild(child);
    widget->setOpacity(100);
    widget->setColor(Color3B(100, 0, 0));
    EXPECT_EQ(part->getDisplayedOpacity(), 100);
    EXPECT_EQ(part->getDisplayedColor(), Color3B(100, 0, 0));
    // Without cascading, the ordinary child keeps full opacity while the part already shows the
    // widget's values.
    EXPECT_EQ(child->getDisplayedOpacity(), 255);

    widget->setCascadeOpacityEnabled(true);
    // Toggling cascade off resets the displayed opacity of both the part and the ordinary child to
    // 255.
    widget->setCascadeOpacityEnabled(false);
    EXPECT_EQ(part->getDisplayedOpacity(), 255);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
}

TEST_F(ProtectedNodeTest, LifeCycleFollowsTheOrdinaryChildren)
{
    HookRecorder hook;
    ProtectedNode* widget = ProtectedNode::create();
    widget->setName("widget");
    widget->addChild(named("child"));
    widget->addProtectedChild(named("part"));
    Scene* scene = runScene();

    hook.calls.clear();
    scene->addChild(widget);
    // On enter, ordinary children come first, then the widget, then the protected part. On exit,
    // the widget comes first.
    EXPECT_EQ(hook.calls, (Names{"enter:child", "enter:widget", "enter:part"}));
    hook.calls.clear();
    widget->removeFromParent();
    EXPECT_EQ(hook.calls, (Names{"exit:widget", "exit:child", "exit:part"}));
}

TEST_F(ProtectedNodeTest, RemovingFromARunningNodeExitsFirstAndSurvivorsLoseTheirParent)
{
    HookRecorder hook;
    ProtectedNode* widget = ProtectedNode::create();
    Node* part = named("part");
    // The extra reference keeps the part alive through the removal with cleanup and through the
    // pool drain, and the release at the end balances it.
    part->retain();
    runScene()->addChild(widget);
    widget->addProtectedChild(part);
    EXPECT_TRUE(part->isRunning());
    hook.calls.clear();
    widget->removeProtectedChild(part, true);
    EXPECT_EQ(hook.calls, Names{"exit:part"});
    EXPECT_EQ(part->getParent(), nullptr);

    ProtectedNode* owner = ProtectedNode::create();
    owner->addProtectedChild(part);
    owner->removeFromParent();
    test::drainPool();
    // Destroying the owner after the pool drain leaves the surviving part with no parent.
    EXPECT_EQ(part->getParent(), nullptr);
    part->release();
}

TEST_F(ProtectedNodeTest, ReorderWithTheSameZLeavesTheOrdinaryOrderAlone)
{
    DrawnProtected* widget = DrawnProtected::create(&drawn, "node");
    Node* a = DrawnNode::create(&drawn, "a");
    Node* b = DrawnNode::create(&drawn, "b");
    widget->addProtectedChild(a, 1);
    widget->addProtectedChild(b, 1);
    widget->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_FALSE(widget->ordinaryOrderDirty());

    // Reordering to the same z only moves a behind b among equal z, so a is drawn last, and the
    // ordinary flag stays clean.
    widget->reorderProtectedChild(a, 1);
    EXPECT_FALSE(widget->ordinaryOrderDirty());
    drawn.clear();
    widget->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(drawn, (Names{"node", "b", "a"}));

    // A change of z does mark the ordinary flag dirty.
    widget->reorderProtectedChild(b, 2);
    EXPECT_TRUE(widget->ordinaryOrderDirty());
}

} // namespace
} // namespace e2d
