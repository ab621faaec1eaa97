// Armatures and bones: the empty armature and its registration, the bone
// tree built from registered data (parents first, the first movement's
// pose), missing data, missing parents and parent cycles; bone world
// transforms from rest, tween, node properties and parent; the bounding box,
// offset and anchor; removing and re-parenting bones.

#include "engine/core/AffineTransform.h"
#include "tests/engine/editor/ArmatureRuntimeFixture.h"

#include <cmath>
#include <functional>

namespace editor::test {
namespace {

using e2d::test::LogCapture;

constexpr float kHalfPi = 1.5707964f;

// Adds nothing to ArmatureRuntimeTest. The helpers called unqualified below (drainPool, step,
// loadHero, addFrame, renderer) are reached through that fixture or its header.
class ArmatureTest : public ArmatureRuntimeTest {};

TEST_F(ArmatureTest, AnArmatureWithoutANameIsEmptyAndRegisteredAsNewArmature)
{
    // Without a name, create falls back to "new_armature" and registers fresh armature and
    // animation data under that name. The checks below compare them by pointer with the manager's
    // entries.
    Armature* armature = Armature::create();
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(armature->getName(), "new_armature");
    EXPECT_TRUE(armature->getBoneDic().empty());
    EXPECT_EQ(armature->getBlendFunc(), e2d::BlendFunc::ALPHA_PREMULTIPLIED);
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    ASSERT_NE(armature->getArmatureData(), nullptr);
    EXPECT_EQ(manager->getArmatureData("new_armature"), armature->getArmatureData());
    ASSERT_NE(armature->getAnimation(), nullptr);
    EXPECT_EQ(manager->getAnimationData("new_armature"), armature->getAnimation()->getAnimationData());
    EXPECT_EQ(armature->getArmatureData()->name, "new_armature");
    // Both cascade flags start on, so colour and opacity set on the armature reach its bones'
    // displays.
    EXPECT_TRUE(armature->isCascadeColorEnabled());
    EXPECT_TRUE(armature->isCascadeOpacityEnabled());

    // A second one registers its own data; the first keeps what it uses.
    // The data outlives its registration while the armature uses it.
    ArmatureData* first = armature->getArmatureData();
    // Both armatures are retained before the pool is drained, so only these retains keep them
    // alive. The first must then go on working with its data after the second create takes over
    // the manager's entry.
    armature->retain();
    Armature* second = Armature::create();
    second->retain();
    // After the drain the manager answers the second armature's data for "new_armature", while the
    // first still points at its own, unchanged.
    drainPool();
    EXPECT_EQ(manager->getArmatureData("new_armature"), second->getArmatureData());
    EXPECT_EQ(armature->getArmatureData(), first);
    EXPECT_EQ(first->name, "new_armature");
    // These releases balance the two retains above.
    armature->release();
    second->release();
}

TEST_F(ArmatureTest, BonesAreBuiltFromTheRegisteredDataParentsFirst)
{
    ArmatureBuilder data("chain");
    // Children are named before their parents; the map's order is its own.
    data.bone("d", "c");
    data.bone("c", "b");
    data.bone("e", "a");
    data.bone("b", "a");
    data.bone("a");
    // With the default argument animation data is registered as well. The tangle case below passes
    // false and gets a "has no animation data" log instead.
    data.registerData();

    Armature* armature = Armature::create("chain");
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(armature->getName(), "chain");
    EXPECT_EQ(armature->getArmatureData(), data.armature);
    // Five bones but one top bone: b and e hang from a, c from b, d from c, so every chain ends at
    // a, whatever order the map holds them in.
    ASSERT_EQ(armature->getBoneDic().size(), 5);
    ASSERT_EQ(armature->getTopBoneList().size(), 1);
    Bone* a = armature->getTopBoneList().at(0);
    EXPECT_EQ(a, armature->getBone("a"));
    EXPECT_EQ(a->getChildBones().size(), 2);
    struct Link {
        const char* bone;
        const char* parent;
    };
    // Each link is checked both ways: the child names its parent, and the parent's child list
    // holds the child.
    for (const Link& link : {Link{"b", "a"}, Link{"c", "b"}, Link{"d", "c"}, Link{"e", "a"}}) {
        Bone* bone = armature->getBone(link.bone);
        ASSERT_NE(bone, nullptr) << link.bone;
        EXPECT_EQ(bone->getParentBone(), armature->getBone(link.parent)) << link.bone;
        EXPECT_TRUE(bone->getParentBone()->getChildBones().contains(bone)) << link.bone;
        // The bone tree is kept in parent bones only. As scene nodes, all bones sit directly under
        // the armature.
        EXPECT_EQ(bone->getParent(), armature) << "every bone is a child node of the armature";
        EXPECT_EQ(bone->getArmature(), armature);
        EXPECT_EQ(bone->getBoneData(), data.armature->getBoneData(link.bone));
        EXPECT_EQ(bone->getDisplayRenderNode(), nullptr) << "nothing is shown without a movement";
    }
    // Five children, one per bone: with no movement, no display nodes are added.
    EXPECT_EQ(armature->getChildrenCount(), 5);
    EXPECT_EQ(armature->getBone("nobody"), nullptr);
    // createBone on a name that already has a bone hands back that bone rather than making a
    // second one.
    EXPECT_EQ(armature->createBone("a"), a) << "an existing bone is answered as it is";
}

TEST_F(ArmatureTest, TheFirstMovementPosesTheBonesAndPicksTheirDisplays)
{
    loadHero();
    Armature* armature = Armature::create("hero");
    ASSERT_NE(armature, nullptr);
    // The hero data registered by loadHero carries version 1.5, the version whose rest transform
    // the pose test below relies on.
    EXPECT_FLOAT_EQ(armature->getArmatureData()->dataVersion, 1.5f);
    Bone* body = armature->getBone("body");
    Bone* arm = armature->getBone("arm");
    Bone* head = armature->getBone("head");
    ASSERT_TRUE(body && arm && head);
    EXPECT_EQ(armature->getTopBoneList().size(), 1);
    EXPECT_EQ(arm->getParentBone(), body);
    EXPECT_EQ(head->getParentBone(), body);

    // The walk's first key frame of the arm.
    EXPECT_FLOAT_EQ(arm->getTweenData()->skewX, 0.5f);
    EXPECT_FLOAT_EQ(arm->getTweenData()->scaleX, 1.5f);
    EXPECT_EQ(arm->getTweenData()->getColor(), e2d::Color4B(100, 50, 25, 200));
    for (Bone* bone : {body, arm, head}) {
        // Every hero bone gets a Skin named "hero/<bone>.png" from the first movement, linked back
        // to its bone and to the armature.
        auto* skin = dynamic_cast<Skin*>(bone->getDisplayRenderNode());
        ASSERT_NE(skin, nullptr) << bone->getName();
        EXPECT_EQ(skin->getDisplayName(), "hero/" + bone->getName() + ".png");
        EXPECT_EQ(bone->getDisplayRenderNodeType(), kDisplaySprite);
        EXPECT_EQ(skin->getBone(), bone);
        EXPECT_EQ(skin->getArmature(), armature);
    }
    // The bone's display takes the colour of its tween data.
    EXPECT_EQ(arm->getDisplayRenderNode()->getColor(), e2d::Color3B(100, 50, 25));
    // The tween colour's alpha, 200, becomes the display's opacity, apart from the RGB part
    // checked above.
    EXPECT_EQ(arm->getDisplayRenderNode()->getOpacity(), 200);
}

TEST_F(ArmatureTest, MissingDataMissingParentsAndCyclesAreLoggedAndLeaveAUsableArmature)
{
    {
        // LogCapture collects what is logged while it is in scope, for the contains checks below.
        LogCapture log;
        // A name with no registered data still gives an armature, with no bones, and logs the
        // miss.
        Armature* ghost = Armature::create("ghost");
        ASSERT_NE(ghost, nullptr);
        EXPECT_TRUE(log.contains("no armature data named 'ghost'"));
        EXPECT_EQ(ghost->getName(), "ghost");
        EXPECT_TRUE(ghost->getBoneDic().empty());
        // Unlike the unnamed armature, a missing name registers nothing.
        EXPECT_EQ(ArmatureDataManager::getInstance()->getArmatureData("ghost"), nullptr) << "nothing registered";
        ghost->getAnimation()->play("walk");
        EXPECT_TRUE(log.contains("no movement 'walk'"));
        // Stepping, visiting and rendering the empty armature only have to complete; the test
        // expects no result from them.
        step(ghost, 3);
        ghost->visit(renderer.get(), e2d::Mat4::IDENTITY, 0);
        renderer->render();
    }

    ArmatureBuilder data("tangle");
    // a and b name each other, self names itself, orphan names a bone that does not exist, and
    // leaf hangs from a.
    data.bone("a", "b");
    data.bone("b", "a");
    data.bone("self", "self");
    data.bone("orphan", "nobody");
    data.bone("leaf", "a");
    // false leaves out the animation data, which the "has no animation data" log checks below.
    data.registerData(false);
    LogCapture log;
    Armature* tangle = Armature::create("tangle");
    ASSERT_NE(tangle, nullptr);
    EXPECT_TRUE(log.contains("form a cycle"));
    EXPECT_TRUE(log.contains("names a missing parent 'nobody'"));
    EXPECT_TRUE(log.contains("'tangle' has no animation data"));
    // Every bone is still made; only the broken parent links are dropped.
    ASSERT_EQ(tangle->getBoneDic().size(), 5);
    EXPECT_EQ(tangle->getBone("self")->getParentBone(), nullptr);
    EXPECT_EQ(tangle->getBone("orphan")->getParentBone(), nullptr);
    EXPECT_EQ(tangle->getBone("leaf")->getParentBone(), tangle->getBone("a"));
    // One of the pair is at the top, the other under it.
    Bone* a = tangle->getBone("a");
    Bone* b = tangle->getBone("b");
    // Exactly one of the pair keeps the other as its parent: the inequality of the two comparisons
    // is true only when one holds and the other does not.
    EXPECT_TRUE((a->getParentBone() == b) != (b->getParentBone() == a));
    // Three top bones: self, orphan and whichever of a and b lost its parent. leaf stays under a.
    EXPECT_EQ(tangle->getTopBoneList().size(), 3);
    step(tangle, 2);
    tangle->getAnimation()->play("any");
    EXPECT_TRUE(log.contains("has no animation data: cannot play 'any'"));

    // Animation data without movements.
    ArmatureBuilder still("still");
    // Registered with animation data but no movement, so creation logs "has no movements" and the
    // bone gets no display.
    still.bone("only");
    still.registerData();
    Armature* stillArmature = Armature::create("still");
    EXPECT_TRUE(log.contains("'still' has no movements"));
    EXPECT_EQ(stillArmature->getBone("only")->getDisplayRenderNode(), nullptr);
}

TEST_F(ArmatureTest, BoneWorldTransformsCombineRestTweenNodeAndParent)
{
    struct Case {
        const char* name;
        float version;
        // Run on the parent bone before the update; each row then gives the expected positions in
        // armature space.
        std::function<void(Bone* parent)> change;
        // Parent and child positions, and the child's world scale x and skews.
        float parentX, parentY, childX, childY, childScaleX, childSkewX, childSkewY;
    };
    // The parent rests at (10, 20) and the child 5 along x from it, so at rest the child is at
    // (15, 20). A tween offset of (3, -2) moves both to (13, 18) and (18, 18). A scale of 2
    // doubles the child's 5 to 10, giving (20, 20). Node position (1, 2) with scale 3 puts the
    // parent at (11, 22) and the child at 11 + 5 * 3 = 26. A 90 degree rotation turns the child's
    // (5, 0) to (0, -5), giving (10, 15).
    const Case cases[] = {
        {"rest", 1.5f, [](Bone*) {}, 10, 20, 15, 20, 1, 0, 0},
        {"tween offset", 1.5f,
         [](Bone* p) {
             p->getTweenData()->x = 3;
             p->getTweenData()->y = -2;
         },
         13, 18, 18, 18, 1, 0, 0},
        {"tween scale (stored as an offset)", 1.5f, [](Bone* p) { p->getTweenData()->scaleX = 2; }, 10, 20, 20, 20,
         2, 0, 0},
        {"node position and scale", 1.5f,
         [](Bone* p) {
             p->setPosition(1, 2);
             p->setScale(3);
         },
         11, 22, 26, 22, 3, 0, 0},
        {"node rotation", 1.5f, [](Bone* p) { p->setRotation(90); }, 10, 20, 10, 15, 1, kHalfPi, -kHalfPi},
        {"version 0.2 ignores the rest transform", 0.2f,
         [](Bone* p) {
             p->getTweenData()->x = 3;
             p->getTweenData()->y = -2;
         },
         3, -2, 3, -2, 1, 0, 0},
    };
    // Each case registers under its own name ("pose0", "pose1", ...). A second registration under
    // one name replaces the manager's entry, as the first test shows.
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "pose" + std::to_string(made++);
        ArmatureBuilder data(name, c.version);
        data.bone("parent", "", 10, 20);
        data.bone("child", "parent", 5, 0);
        data.registerData();
        Armature* armature = Armature::create(name);
        Bone* parent = armature->getBone("parent");
        Bone* child = armature->getBone("child");
        c.change(parent);
        // The parent is marked dirty so that update(0) recomputes its transform whatever the
        // change did to the flag. The child's is then derived from it.
        parent->setTransformDirty(true);
        armature->update(0);

        // m[12] and m[13] hold the x and y translation of each bone's transform in armature space.
        const e2d::Mat4 p = parent->getNodeToArmatureTransform();
        const e2d::Mat4 ch = child->getNodeToArmatureTransform();
        EXPECT_NEAR(p.m[12], c.parentX, 1e-4);
        EXPECT_NEAR(p.m[13], c.parentY, 1e-4);
        EXPECT_NEAR(ch.m[12], c.childX, 1e-4);
        EXPECT_NEAR(ch.m[13], c.childY, 1e-4);
        EXPECT_NEAR(child->getWorldInfo()->scaleX, c.childScaleX, 1e-5);
        EXPECT_NEAR(child->getWorldInfo()->skewX, c.childSkewX, 1e-5);
        EXPECT_NEAR(child->getWorldInfo()->skewY, c.childSkewY, 1e-5);
        EXPECT_FALSE(child->isTransformDirty()) << "clean after the update";

        // In the world: the armature's transform after the bone's.
        armature->setPosition(100, 50);
        const e2d::Mat4 world = child->getNodeToWorldTransform();
        // With no rotation or scale on the armature, its position adds straight onto the child's
        // armature-space position. The looser tolerance allows for the extra matrix product.
        EXPECT_NEAR(world.m[12], 100 + c.childX, 1e-3);
        EXPECT_NEAR(world.m[13], 50 + c.childY, 1e-3);
    }
}

TEST_F(ArmatureTest, TheBoundingBoxSetsContentSizeOffsetAndAnchor)
{
    // A 20 by 20 frame that both bones display.
    addFrame("box.png", 20, 20, e2d::Color4B(255, 0, 0, 255));
    ArmatureBuilder data("spread");
    // Assuming a centred frame, low covers x -50..-30 and y -20..0, and high covers x 10..30 and y
    // 60..80. Their union starts at (-50, -20) and measures 80 by 100, as checked below.
    data.bone("low", "", -40, -10, {"box.png"});
    data.bone("high", "", 20, 70, {"box"}); // no extension: the same frame
    // Key frames for both bones in the "show" movement, so the first movement gives each bone its
    // display.
    MovementData* show = data.movement("show", 10);
    ArmatureBuilder::key(show, "low", 0);
    ArmatureBuilder::key(show, "high", 0);
    data.registerData();

    Armature* armature = Armature::create("spread");
    const e2d::Rect box = armature->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.x, -50);
    EXPECT_FLOAT_EQ(box.origin.y, -20);
    EXPECT_FLOAT_EQ(box.size.width, 80);
    EXPECT_FLOAT_EQ(box.size.height, 100);
    EXPECT_EQ(armature->getContentSize(), e2d::Size(80, 100));
    // The offset is the negated box origin, (50, 20). The anchor is that offset over the size: 50
    // / 80 = 0.625 and 20 / 100 = 0.2.
    EXPECT_EQ(armature->getOffsetPoints(), e2d::Vec2(50, 20));
    EXPECT_NEAR(armature->getAnchorPoint().x, 0.625f, 1e-6);
    EXPECT_NEAR(armature->getAnchorPoint().y, 0.2f, 1e-6);
    EXPECT_EQ(armature->getAnchorPointInPoints(), e2d::Vec2(50, 20));
    // The node's own anchor point in points is the origin: the data's
    // origin sits at the position.
    armature->setPosition(7, 9);
    EXPECT_FLOAT_EQ(armature->getNodeToParentTransform().m[12], 7);
    EXPECT_FLOAT_EQ(armature->getNodeToParentTransform().m[13], 9);

    // The same anchor point again leaves the transform alone; another one
    // moves the skeleton against its origin.
    armature->update(0);
    EXPECT_FALSE(armature->getArmatureTransformDirty());
    armature->setAnchorPoint(armature->getAnchorPoint());
    armature->getNodeToParentTransform();
    EXPECT_FALSE(armature->getArmatureTransformDirty());
    // A zero anchor drops the offset that kept the data's origin at the position. The transform
    // then moves by (50, 20), to (57, 29), and is marked dirty.
    armature->setAnchorPoint(e2d::Vec2(0, 0));
    EXPECT_FLOAT_EQ(armature->getNodeToParentTransform().m[12], 7 + 50);
    EXPECT_FLOAT_EQ(armature->getNodeToParentTransform().m[13], 9 + 20);
    EXPECT_TRUE(armature->getArmatureTransformDirty());
    EXPECT_EQ(armature->getAnchorPointInPoints(), e2d::Vec2(0, 0));

    // No display at all: a zero box, the anchor point left alone.
    ArmatureBuilder bare("bare");
    bare.bone("b");
    bare.registerData();
    // Without a movement no bone shows anything, so the box is empty and the anchor stays at zero.
    Armature* empty = Armature::create("bare");
    EXPECT_EQ(empty->getContentSize(), e2d::Size(0, 0));
    EXPECT_EQ(empty->getAnchorPoint(), e2d::Vec2::ZERO);
}

TEST_F(ArmatureTest, BonesAreRemovedWithTheirSubTreeAndMovedBetweenParents)
{
    loadHero();
    Armature* armature = Armature::create("hero");
    Bone* body = armature->getBone("body");
    Bone* arm = armature->getBone("arm");
    Bone* head = armature->getBone("head");

    // Re-parenting: under the head, to the top, and never under its own sub-tree.
    armature->changeBoneParent(arm, "head");
    EXPECT_EQ(arm->getParentBone(), head);
    EXPECT_FALSE(body->getChildBones().contains(arm));
    EXPECT_TRUE(head->getChildBones().contains(arm));
    // An empty parent name puts the bone at the top of the tree, in the top bone list.
    armature->changeBoneParent(arm, "");
    EXPECT_EQ(arm->getParentBone(), nullptr);
    EXPECT_TRUE(armature->getTopBoneList().contains(arm));
    armature->changeBoneParent(arm, "body");
    EXPECT_FALSE(armature->getTopBoneList().contains(arm));
    {
        LogCapture log;
        // arm is body's child, so body would end up inside its own sub-tree. The move is refused
        // and logged, and body stays the only top bone.
        armature->changeBoneParent(body, "arm");
        EXPECT_TRUE(log.contains("cannot move under its own sub-tree"));
        EXPECT_EQ(body->getParentBone(), nullptr);
        EXPECT_EQ(armature->getTopBoneList().size(), 1) << "listed once";
        // Adding a bone that is already in the armature only logs. body keeps its two children,
        // arm and head.
        armature->addBone(arm, "body");
        EXPECT_TRUE(log.contains("is added already"));
        EXPECT_EQ(body->getChildBones().size(), 2);
    }
    step(armature, 2);

    // Removing the arm with its sub-tree (the head, moved under it): both
    // leave the bone tree, the head shows nothing and stays in the armature.
    armature->changeBoneParent(head, "arm");
    // Retained so the arm can still be inspected after removeBone detaches it from the armature.
    arm->retain();
    // The head, part of the removed sub-tree, loses its parent and display but stays in the bone
    // map and among the armature's child nodes. That leaves two children: body and head.
    armature->removeBone(arm, true);
    EXPECT_EQ(armature->getBone("arm"), nullptr);
    EXPECT_EQ(arm->getParent(), nullptr);
    EXPECT_EQ(arm->getArmature(), nullptr);
    EXPECT_EQ(arm->getParentBone(), nullptr);
    EXPECT_FALSE(body->getChildBones().contains(arm));
    EXPECT_TRUE(arm->getChildBones().empty());
    EXPECT_EQ(head->getParentBone(), nullptr);
    EXPECT_EQ(head->getDisplayRenderNode(), nullptr);
    EXPECT_EQ(armature->getBone("head"), head);
    EXPECT_EQ(armature->getChildrenCount(), 2);
    arm->release();
    // Stepping after the removal runs the armature with the changed bone tree.
    step(armature, 2);
}

} // namespace
} // namespace editor::test
