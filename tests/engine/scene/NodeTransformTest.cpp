/*
 * Tests Node's transforms, visiting and colour cascades using plain nodes and two small
 * subclasses, one recording draw flags and one counting colour updates. Transform tests map
 * node-space points into the parent through the node-to-parent matrix. Visit tests call visit
 * directly with a null renderer, then inspect the flags draw receives and the resulting model-view
 * matrix. Cascade tests set opacity or colour on a parent and read the children's displayed
 * values.
 */
#include "SceneFixture.h"

#include <cmath>

namespace e2d {
namespace {

using test::SceneFixture;

class NodeTransformTest : public SceneFixture {
protected:
    // The node-space point in the parent's space.
    static Vec2 toParent(Node* node, Vec2 point)
    {
        // The full 4x4 matrix is applied, so rotation, skew, scale, the anchor offset and any
        // additional transform all show up.
        return PointApplyTransform(point, node->getNodeToParentTransform());
    }
};

// A tolerance of 1e-4 absorbs the float error of sines and cosines in rotated matrices.
void expectNear(const Vec2& actual, const Vec2& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}

TEST_F(NodeTransformTest, NodeToParentMapsTheAnchorOntoThePosition)
{
    struct Case {
        const char* name;
        float scale;
        bool ignoreAnchor;
        Vec2 nodePoint;
        Vec2 parentPoint;
    };
    // The node is 100 by 50 at (200,100) with anchor (0.5,0.5), so the anchor in points is (50,25)
    // and lands on the position, while corner (0,0) lands at (150,75). With scale 2 the anchor
    // still lands on (200,100) and the corner moves by twice the anchor, to (100,50).
    const Case cases[] = {
        {"anchor onto position", 1, false, {50, 25}, {200, 100}},
        {"corner below the anchor", 1, false, {0, 0}, {150, 75}},
        {"ignored anchor puts the corner on the position", 1, true, {0, 0}, {200, 100}},
        {"scaled anchor stays on the position", 2, false, {50, 25}, {200, 100}},
        {"scaled corner", 2, false, {0, 0}, {100, 50}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure inside the loop with the case name.
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        node->setAnchorPoint(Vec2(0.5f, 0.5f));
        node->setContentSize(Size(100, 50));
        node->setPosition(200, 100);
        node->setScale(c.scale);
        // Ignoring the anchor drops the anchor offset, so the node's origin sits on the position.
        node->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        expectNear(toParent(node, c.nodePoint), c.parentPoint);
    }
}

TEST_F(NodeTransformTest, RotationSkewAndAdditionalTransform)
{
    Node* node = Node::create();
    node->setRotation(90); // clockwise
    // A 90-degree clockwise turn in y-up space sends the x axis to (0,-1).
    expectNear(toParent(node, {1, 0}), {0, -1});

    node->setRotation(0);
    node->setSkewX(45);
    // A skewX of 45 leans the y axis by tan 45 = 1, so (0,1) goes to (1,1).
    expectNear(toParent(node, {0, 1}), {1, 1});
    node->setSkewX(0);

    Mat4 shift;
    Mat4::createTranslation(5, 0, 0, &shift);
    // The additional transform is applied on top of the node's own; passing null removes it.
    node->setAdditionalTransform(&shift);
    expectNear(toParent(node, {0, 0}), {5, 0});
    node->setAdditionalTransform(nullptr);
    expectNear(toParent(node, {0, 0}), {0, 0});
}

TEST_F(NodeTransformTest, RotationalSkewLeavesTheQuaternionWithoutZAndKeepsBothAngles)
{
    Node* node = Node::create();
    node->setRotation(30);
    // Once the x skew angle differs from the y angle, the quaternion is expected to carry no z
    // rotation: z 0 and w 1 here.
    node->setRotationSkewX(45);
    Quaternion q = node->getRotationQuat();
    EXPECT_FLOAT_EQ(q.z, 0.0f);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    // A horizontal skew: the y axis leans by the x angle (45), the x axis
    // keeps the y angle (30).
    expectNear(toParent(node, {1, 0}), {cosf(0.5235988f), -sinf(0.5235988f)});
    expectNear(toParent(node, {0, 1}), {sinf(0.7853982f), cosf(0.7853982f)});

    node->setRotation(45); // rotationZX is 45 already: nothing changes
    // The y skew keeps the earlier 30 degrees.
    EXPECT_FLOAT_EQ(node->getRotationSkewY(), 30.0f);
}

TEST_F(NodeTransformTest, QuaternionAndAnglesStayInStep)
{
    Node* node = Node::create();
    // A z-only rotation is set through setRotation3D. Copying its quaternion to another node must
    // give back 30 as the 2D rotation, 0 about x, and the same image of (1,0).
    node->setRotation3D(Vec3(0, 0, 30));
    Quaternion q = node->getRotationQuat();
    Node* other = Node::create();
    other->setRotationQuat(q);
    EXPECT_NEAR(other->getRotation(), 30.0f, 1e-3f);
    EXPECT_NEAR(other->getRotation3D().x, 0.0f, 1e-3f);
    expectNear(toParent(other, {1, 0}), toParent(node, {1, 0}));
}

TEST_F(NodeTransformTest, InverseIsRebuiltOnlyWhenDirty)
{
    Node* node = Node::create();
    node->setPosition(10, 0);
    // Fetching the inverse now caches it while the transform is clean.
    Mat4 inverse = node->getParentToNodeTransform();
    Mat4 replaced;
    Mat4::createTranslation(0, 7, 0, &replaced);
    // Replacing the node-to-parent matrix directly does not mark the inverse dirty, so the cached
    // inverse for position (10,0) is what comes back.
    node->setNodeToParentTransform(replaced);
    EXPECT_EQ(node->getNodeToParentTransform(), replaced);
    EXPECT_EQ(node->getParentToNodeTransform(), inverse); // stale by design
    // A position setter marks the transform dirty, so the inverse is rebuilt and maps (20,0) back
    // to the origin.
    node->setPosition(20, 0);
    expectNear(PointApplyTransform(Vec2(20, 0), node->getParentToNodeTransform()), {0, 0});
}

TEST_F(NodeTransformTest, WorldConversionsAndBoundingBox)
{
    Node* parent = Node::create();
    parent->setPosition(100, 0);
    parent->setScale(2);
    Node* child = Node::create();
    child->setContentSize(Size(10, 20));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(10, 10);
    parent->addChild(child);

    // The parent is at (100,0) scaled 2, and the child is 10 by 20 with a centre anchor at
    // (10,10). The child's corner is at (5,0) in the parent and at (100 + 2×5, 0) = (110,0) in the
    // world.
    expectNear(child->convertToWorldSpace({0, 0}), {110, 0});
    expectNear(child->convertToNodeSpace({110, 0}), {0, 0});
    // The AR variants measure from the anchor: child (0,0) plus anchor (5,10) gives (10,10) in the
    // parent and (120,20) in the world.
    expectNear(child->convertToWorldSpaceAR({0, 0}), {120, 20});
    expectNear(child->convertToNodeSpaceAR({120, 20}), {0, 0});
    AffineTransform affine = child->getNodeToWorldAffineTransform();
    expectNear(PointApplyAffineTransform({0, 0}, affine), {110, 0});
    expectNear(PointApplyAffineTransform({110, 0}, child->getWorldToNodeAffineTransform()), {0, 0});

    // The bounding box is in the parent's space, without the parent's scale: origin (5,0), size 10
    // by 20.
    Rect box = child->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.x, 5);
    EXPECT_FLOAT_EQ(box.origin.y, 0);
    EXPECT_FLOAT_EQ(box.size.width, 10);
    EXPECT_FLOAT_EQ(box.size.height, 20);
}

TEST_F(NodeTransformTest, SettersIgnoreUnchangedValuesAndGettersAnswerStoredOnes)
{
    Node* node = Node::create();
    // setScale(2,3) sets x and y differently; getScale reads 2 here, and the z scale keeps its
    // default of 1.
    node->setScale(2, 3);
    EXPECT_FLOAT_EQ(node->getScale(), 2);
    EXPECT_FLOAT_EQ(node->getScaleZ(), 1);
    node->setPosition3D(Vec3(1, 2, 3));
    // The vertex Z reads the z of the 3D position.
    EXPECT_FLOAT_EQ(node->getVertexZ(), 3);
    node->setPositionX(5);
    EXPECT_EQ(node->getPosition(), Vec2(5, 2));
    float x = 0, y = 0;
    node->getPosition(&x, &y);
    EXPECT_FLOAT_EQ(y, 2);

    node->setAnchorPoint(Vec2(1, 1));
    node->setContentSize(Size(4, 6));
    // The anchor in points is the anchor times the content size: (1,1) × (4,6) = (4,6).
    EXPECT_EQ(node->getAnchorPointInPoints(), Vec2(4, 6));
}

// --- visiting and dirty flags -------------------------------------------------

class FlagRecorder : public Node {
public:
    static FlagRecorder* create()
    {
        auto* node = new FlagRecorder();
        // Autoreleased like Node::create, so the current pool releases it unless something retains
        // it.
        node->autorelease();
        return node;
    }
    // Draws nothing; it records the flags each draw receives and counts the draws.
    void draw(Renderer*, const Mat4&, uint32_t flags) override
    {
        lastFlags = flags;
        ++draws;
    }
    uint32_t lastFlags = 0;
    int draws = 0;
};

TEST_F(NodeTransformTest, VisitRecomputesModelViewOnlyWhenFlagsSaySo)
{
    FlagRecorder* parent = FlagRecorder::create();
    FlagRecorder* child = FlagRecorder::create();
    parent->addChild(child);
    child->setPosition(1, 0);

    // The first visit sees the transform and content-size dirty flags set on creation even though
    // 0 is passed; the second visit sees none, for parent and child alike.
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(parent->lastFlags, Node::FLAGS_TRANSFORM_DIRTY | Node::FLAGS_CONTENT_SIZE_DIRTY);
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(parent->lastFlags, 0u);
    EXPECT_EQ(child->lastFlags, 0u);

    // The parent's change reaches the child through the flags.
    parent->setPosition(10, 0);
    // Moving the parent dirties its transform and the visit hands that down, so the child
    // recomputes: (10,0) plus (1,0) gives (11,0).
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(child->lastFlags, Node::FLAGS_TRANSFORM_DIRTY);
    expectNear(PointApplyTransform(Vec2::ZERO, child->getModelViewTransform()), {11, 0});

    // A parent matrix handed down without flags is not applied.
    Mat4 moved;
    Mat4::createTranslation(100, 0, 0, &moved);
    // With flags 0 the cached model-view stays at (11,0); with the transform flag the child picks
    // up the 100 shift, giving (111,0).
    parent->visit(nullptr, moved, 0);
    expectNear(PointApplyTransform(Vec2::ZERO, child->getModelViewTransform()), {11, 0});
    parent->visit(nullptr, moved, Node::FLAGS_TRANSFORM_DIRTY);
    expectNear(PointApplyTransform(Vec2::ZERO, child->getModelViewTransform()), {111, 0});
}

TEST_F(NodeTransformTest, InvisibleNodeSkipsItsSubtreeAndIsRecomputedWhenShownAgain)
{
    FlagRecorder* parent = FlagRecorder::create();
    FlagRecorder* child = FlagRecorder::create();
    parent->addChild(child);
    // The first visit draws each node once.
    parent->visit(nullptr, Mat4::IDENTITY, 0);

    parent->setVisible(false);
    // While hidden, the visit draws neither parent nor child, so both counts stay at 1.
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(parent->draws, 1);
    EXPECT_EQ(child->draws, 1);

    parent->setVisible(true);
    // Showing the node again marks its transform dirty, so its draw sees FLAGS_TRANSFORM_DIRTY and
    // the child draws again.
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(child->draws, 2);
    EXPECT_EQ(parent->lastFlags, Node::FLAGS_TRANSFORM_DIRTY);
}

TEST_F(NodeTransformTest, NormalizedPositionFollowsTheParentsContentSize)
{
    Node* parent = Node::create();
    parent->setContentSize(Size(200, 100));
    Node* child = Node::create();
    parent->addChild(child);
    child->setNormalizedPosition(Vec2(0.5f, 0.5f));
    EXPECT_EQ(child->getPosition(), Vec2::ZERO); // applied at the next visit
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // Half of 200 by 100 is (100,50).
    EXPECT_EQ(child->getPosition(), Vec2(100, 50));

    parent->setContentSize(Size(300, 100));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // A parent width of 300 moves the child to (150,50) at the next visit.
    EXPECT_EQ(child->getPosition(), Vec2(150, 50));

    child->setPosition(1, 1); // a plain position ends the normalized one
    parent->setContentSize(Size(10, 10));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(child->getPosition(), Vec2(1, 1));
}

TEST_F(NodeTransformTest, NormalizedPositionOfARootIsLeftAlone)
{
    Node* root = Node::create();
    // A root has no parent content size to scale by, so its position stays zero.
    root->setNormalizedPosition(Vec2(0.5f, 0.5f));
    root->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(root->getPosition(), Vec2::ZERO);
}

// --- colour and opacity -------------------------------------------------------

class ColorCounter : public Node {
public:
    static ColorCounter* create()
    {
        auto* node = new ColorCounter();
        node->autorelease();
        return node;
    }
    int colorUpdates = 0;

protected:
    // Counts calls instead of updating colours, to show how often a cascade reaches the node.
    void updateColor() override { ++colorUpdates; }
};

TEST_F(NodeTransformTest, OpacityCascadesOneLevelPerEnabledNode)
{
    Node* parent = Node::create();
    ColorCounter* child = ColorCounter::create();
    Node* grandChild = Node::create();
    parent->addChild(child);
    child->addChild(grandChild);
    // The children's own opacities are set before cascading is enabled on the parent.
    child->setOpacity(128);
    grandChild->setOpacity(200);

    parent->setCascadeOpacityEnabled(true);
    child->colorUpdates = 0;
    // With parent 128 and child 128, the displayed opacity is 128×128/255 ≈ 64 while the child's
    // own stays 128. The grandchild keeps 200 because the child does not cascade, and the child's
    // colour is updated once.
    parent->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(child->getOpacity(), 128);
    EXPECT_EQ(grandChild->getDisplayedOpacity(), 200); // the child does not cascade
    EXPECT_EQ(child->colorUpdates, 1);

    // Turning cascading off gives the child back its own 128, and the parent's displayed value is
    // unchanged.
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(parent->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
}

TEST_F(NodeTransformTest, ColorCascadeAndItsDisabling)
{
    Node* parent = Node::create();
    // Cascading is enabled before the child is added, so addChild pushes the parent's colour down.
    parent->setCascadeColorEnabled(true);
    parent->setColor(Color3B(200, 100, 0));
    Node* child = Node::create();
    child->setColor(Color3B(255, 255, 128));
    parent->addChild(child); // adding pushes the displayed colour
    // The displayed colour is the per-channel product over 255: 200×255/255 = 200, 100×255/255 =
    // 100, 0×128/255 = 0.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(200, 100, 0));
    EXPECT_EQ(child->getColor(), Color3B(255, 255, 128));

    parent->setCascadeColorEnabled(false);
    // Disabling the cascade gives the child back its own colour.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 255, 128));
    EXPECT_EQ(parent->getDisplayedColor(), Color3B(200, 100, 0));
    // A plain Node reports that its opacity does not modify its RGB.
    EXPECT_FALSE(parent->isOpacityModifyRGB());
}

} // namespace
} // namespace e2d
