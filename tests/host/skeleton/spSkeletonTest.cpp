// Posing skeletons of the kit: world transforms down a bone chain under
// rotation, scale, inheritance and mirrors; a root that follows another
// skeleton's bone; region corners; skins and attachments; and every kind of
// timeline sampled at chosen times, alone and weighted.
#include "tests/host/skeleton/SkeletonKitFixture.h"

#include "host/skeleton/spSkeleton.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace e2d::test {
namespace {

// Tolerance for world values that pass through sine and cosine, where a right angle gives results
// only close to whole numbers.
constexpr float kNear = 1e-4f;

using SkeletonPose = KitSkeletonTest;

TEST_F(SkeletonPose, WorldTransformsOfABoneChain)
{
    // One posing per row: the lambda changes the skeleton or its bone data before the world
    // transform is computed, and the numbers are what the bone named lower must end up with.
    struct Case {
        const char* name;
        std::function<void(spSkeleton&)> pose;
        float x, y, rotation, scaleX; // lower's world values
        float m00, m10;               // lower's first column
    };
    // In setup, root sits at (10, 20), upper points up from it, and lower lies 10 along upper at
    // (10, 30) with world rotation 0 and local rotation -90. Turning root by 90 points upper left,
    // so lower lands at (0, 20) with world rotation 90, giving m00 = cos 90 = 0 and m10 = sin 90 =
    // 1.
    const Case cases[] = {
        {"setup", [](spSkeleton&) {}, 10, 30, 0, 1, 1, 0},
        {"root turned", [](spSkeleton& s) { s.getRootBone()->rotation = 90; }, 0, 20, 90, 1, 0, 1},
        {"root scaled", [](spSkeleton& s) { s.getRootBone()->scaleX = s.getRootBone()->scaleY = 2; }, 10, 40, 0, 2, 2,
         0},
        {"scale not inherited",
         [](spSkeleton& s) {
             // Scaling root by 2 doubles the 10 along upper, putting lower at (10, 40); with
             // inheritScale off the position still takes the scale, but lower's own world scale
             // stays 1.
             s.getRootBone()->scaleX = s.getRootBone()->scaleY = 2;
             // The const_cast writes into bone data the skeleton shares, so the change outlives
             // this skeleton.
             const_cast<spBoneData*>(s.findBone("lower")->data)->inheritScale = false;
         },
         10, 40, 0, 1, 1, 0},
        {"rotation not inherited",
         [](spSkeleton& s) {
             // With inheritRotation off, lower's local -90 becomes its world rotation, so m00 =
             // cos(-90) = 0 and m10 = sin(-90) = -1, while its position still follows the turned
             // root to (0, 20).
             s.getRootBone()->rotation = 90;
             const_cast<spBoneData*>(s.findBone("lower")->data)->inheritRotation = false;
         },
         0, 20, -90, 1, 0, -1},
        {"skeleton mirrored", [](spSkeleton& s) { s.flipX = 1; }, -10, 30, 0, 1, -1, 0},
        {"skeleton upside down", [](spSkeleton& s) { s.flipY = 1; }, 10, -30, 0, 1, 1, 0},
        {"upper's x axis mirrored", [](spSkeleton& s) { s.findBone("upper")->flipX = 1; }, 10, 10, 0, 1, 1, 0},
        {"lower moved and turned",
         [](spSkeleton& s) {
             // Lower placed 20 along upper with no turn of its own lands at (10, 40) with upper's
             // world rotation, 90. The mirror rows above negate x or y of the setup (10, 30),
             // flipX also negating m00; mirroring upper's x axis sends lower's 10 down instead of
             // up, to (10, 10).
             s.findBone("lower")->x = 20;
             s.findBone("lower")->rotation = 0;
         },
         10, 40, 90, 1, 0, 1},
    };
    for (const Case& c : cases) {
        DataRef fresh = readSkeleton(kKitSkeleton); // cases may change bone data
        // Each row builds its own skeleton rather than using the fixture's, so no pose or flag
        // carries into the next row.
        spSkeleton pose(fresh.get());
        c.pose(pose);
        pose.updateWorldTransform();
        const spBone& lower = *pose.findBone("lower");
        // The case name goes into every failure message so a failing row can be told apart.
        EXPECT_NEAR(lower.worldX, c.x, kNear) << c.name;
        EXPECT_NEAR(lower.worldY, c.y, kNear) << c.name;
        EXPECT_NEAR(lower.worldRotation, c.rotation, kNear) << c.name;
        EXPECT_NEAR(lower.worldScaleX, c.scaleX, kNear) << c.name;
        EXPECT_NEAR(lower.m00, c.m00, kNear) << c.name;
        EXPECT_NEAR(lower.m10, c.m10, kNear) << c.name;
    }
}

TEST_F(SkeletonPose, RegionCornersFollowTheirBone)
{
    // computeWorldVertices reads the bone's world transform, so that transform has to be computed
    // first.
    skeleton->updateWorldTransform();
    const spSlot& top = *skeleton->getSlot(0);
    ASSERT_NE(top.attachment, nullptr);
    float corners[8];
    // The four corners come back as x, y pairs, in the order the expected array lists them.
    static_cast<const spRegionAttachment*>(top.attachment)->computeWorldVertices(*top.bone, corners);
    // A 10 x 2 box centred 5 along upper, which points up from (10, 20).
    const float expected[8] = {11, 20, 9, 20, 9, 30, 11, 30};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(corners[i], expected[i], kNear) << i;
    }
}

TEST_F(SkeletonPose, ARootFollowsABoneOfAnotherSkeletonUntilEitherGoes)
{
    // A second skeleton on the same data acts as leader; holding it in a unique_ptr lets the test
    // destroy it partway through.
    auto leader = std::make_unique<spSkeleton>(data.get());
    skeleton->setRootParent(leader->findBone("lower"));
    leader->updateWorldTransform();
    // The leader is updated first so that its lower bone's world values are in place when the
    // follower's root is placed from them.
    skeleton->updateWorldTransform();
    // The root's (10, 20) from the leader's lower bone at (10, 30).
    EXPECT_NEAR(skeleton->getRootBone()->worldX, 20, kNear);
    EXPECT_NEAR(skeleton->getRootBone()->worldY, 50, kNear);

    leader->getRootBone()->rotation = 90;
    leader->updateWorldTransform();
    skeleton->updateWorldTransform();
    // With the leader's root turned 90, its lower bone sits at (0, 20) turned 90; the root's local
    // (10, 20) rotated by 90 becomes (-20, 10), giving (-20, 30).
    EXPECT_NEAR(skeleton->getRootBone()->worldX, -20, kNear);
    EXPECT_NEAR(skeleton->getRootBone()->worldY, 30, kNear);
    EXPECT_NEAR(skeleton->getRootBone()->worldRotation, 90, kNear);

    // Destroying the leader clears the follower root's parent, and the next update puts the root
    // back at its own x of 10.
    leader.reset();
    EXPECT_EQ(skeleton->getRootBone()->parent, nullptr);
    skeleton->updateWorldTransform();
    EXPECT_NEAR(skeleton->getRootBone()->worldX, 10, kNear);

    // A follower that goes first leaves its leader's list.
    auto other = std::make_unique<spSkeleton>(data.get());
    auto follower = std::make_unique<spSkeleton>(data.get());
    follower->setRootParent(other->getRootBone());
    follower.reset();
    // No expectation follows: destroying the two in this order is itself the check.
    other.reset();
    // A bone of its own skeleton, and back to none.
    skeleton->setRootParent(&bone("upper"));
    // setRootParent also accepts a bone of the same skeleton; only the parent pointer is checked,
    // with no world update.
    EXPECT_EQ(skeleton->getRootBone()->parent, &bone("upper"));
    skeleton->setRootParent(nullptr);
    EXPECT_EQ(skeleton->getRootBone()->parent, nullptr);
}

TEST_F(SkeletonPose, SkinsSwapAttachmentsOfTheSameNameAndTheDefaultSkinFillsIn)
{
    const spSkin* defaults = data->getDefaultSkin();
    const spSkin* alt = data->findSkin("alt");
    spSlot& top = *skeleton->getSlot(0);
    spSlot& tip = *skeleton->getSlot(1);
    EXPECT_EQ(top.attachment, defaults->getAttachment(0, "box"));
    EXPECT_EQ(tip.attachment, defaults->getAttachment(1, "dot"));
    // The tip slot's setup colour carries an alpha of 128 out of 255.
    EXPECT_NEAR(tip.a, 128 / 255.0f, 1e-6);

    // An unknown skin name returns false and leaves the default skin current.
    EXPECT_FALSE(skeleton->setSkin("none"));
    EXPECT_EQ(skeleton->getSkin(), defaults);
    EXPECT_TRUE(skeleton->setSkin("alt"));
    // Alt replaces box on slot 0, while tip still shows the default skin's dot.
    EXPECT_EQ(top.attachment, alt->getAttachment(0, "box"));
    EXPECT_EQ(tip.attachment, defaults->getAttachment(1, "dot"));
    // Lookups by slot and name try the current skin, then the default: dot2 comes from the
    // default, and box on slot 1 is found in neither.
    EXPECT_EQ(skeleton->getAttachment(1, "dot2"), defaults->getAttachment(1, "dot2"));
    EXPECT_EQ(skeleton->getAttachment(1, "box"), nullptr);

    // setAttachment takes a slot name; an unknown attachment or slot returns false, and an empty
    // name clears the slot and returns true.
    EXPECT_TRUE(skeleton->setAttachment("tip", "dot2"));
    EXPECT_EQ(tip.attachment, defaults->getAttachment(1, "dot2"));
    EXPECT_FALSE(skeleton->setAttachment("tip", "dot9"));
    EXPECT_FALSE(skeleton->setAttachment("toe", "dot"));
    EXPECT_TRUE(skeleton->setAttachment("tip", ""));
    EXPECT_EQ(tip.attachment, nullptr);

    tip.r = 0.5f;
    bone("lower").x = 99;
    bone("lower").flipY = 1;
    // setToSetupPose resets colour, bone position and flip, and resolves setup attachments through
    // the current skin, so top gets alt's box again.
    skeleton->setToSetupPose();
    EXPECT_EQ(tip.attachment, defaults->getAttachment(1, "dot"));
    EXPECT_EQ(top.attachment, alt->getAttachment(0, "box")); // the current skin's
    EXPECT_FLOAT_EQ(tip.r, 1);
    EXPECT_FLOAT_EQ(bone("lower").x, 10);
    EXPECT_EQ(bone("lower").flipY, 0);

    // Another data's attachment keeps that data alive with the skeleton.
    DataRef other = readSkeleton(kKitSkeleton);
    const spAttachment* foreign = other->getDefaultSkin()->getAttachment(1, "dot2");
    skeleton->setSlotAttachment(tip, foreign);
    skeleton->setSlotAttachment(top, other->getDefaultSkin()->getAttachment(0, "box"));
    EXPECT_EQ(tip.attachment, foreign);
    // Two attachments of other now sit on slots, yet the count is 2: one held by other itself and
    // one for the skeleton, not one per slot.
    EXPECT_EQ(other->getReferenceCount(), 2);
    // Top still holds other's box after tip is cleared, and the count drops to 1 once the skeleton
    // itself is destroyed.
    skeleton->setSlotAttachment(tip, nullptr);
    skeleton.reset();
    EXPECT_EQ(other->getReferenceCount(), 1);
}

TEST_F(SkeletonPose, TimelinesSampledAtChosenTimes)
{
    // Each row applies a named animation at a time, with or without looping, and reads one value
    // back through read.
    struct Case {
        const char* animation;
        float time;
        bool loop;
        const char* what;
        std::function<float(spSkeleton&)> read;
        float expected;
    };
    auto rotation = [](spSkeleton& s) { return s.findBone("upper")->rotation; };
    auto y = [](spSkeleton& s) { return s.findBone("lower")->y; };
    auto scaleY = [](spSkeleton& s) { return s.findBone("lower")->scaleY; };
    auto red = [](spSkeleton& s) { return s.getSlot(1)->r; };
    auto alpha = [](spSkeleton& s) { return s.getSlot(1)->a; };
    // 0: no attachment, 1: dot, 2: dot2.
    auto shown = [](spSkeleton& s) {
        // Reduces the tip slot's attachment to the number in the comment above, so attachment keys
        // fit the float column.
        const spAttachment* a = s.getSlot(1)->attachment;
        return a ? (a->name == "dot" ? 1.0f : 2.0f) : 0.0f;
    };
    // Turn runs upper from 90 at time 0 to 180 at 1: halfway is 135, later times hold 180, and
    // looping 1.25 samples 0.25, giving 90 + 0.25 × 90 = 112.5. A stepped lift key holds its
    // value, so 0.75 reads 10 until time 1 brings 20. Colour keys set alpha along with red,
    // replacing setup's 128/255.
    const Case cases[] = {
        {"turn", 0, false, "first key", rotation, 90},
        {"turn", 0.5f, false, "halfway", rotation, 135},
        {"turn", 1, false, "last key", rotation, 180},
        {"turn", 3, false, "past the end", rotation, 180},
        {"turn", 1.25f, true, "second pass", rotation, 112.5f},
        {"lift", 0.25f, false, "towards a stepped key", y, 5},
        {"lift", 0.75f, false, "held by the stepped key", y, 10},
        {"lift", 1, false, "last key", y, 20},
        {"lift", 0.5f, false, "scale multiplies the setup", scaleY, 2},
        {"flash", 0.25f, false, "colour", red, 0.75f},
        {"flash", 0.25f, false, "colour sets alpha too", alpha, 0.75f},
        {"flash", 0.25f, false, "before the first attachment key", shown, 1},
        {"flash", 0.5f, false, "at an attachment key", shown, 2},
        {"flash", 0.8f, false, "an empty attachment key", shown, 0},
        {"hold", 5, true, "an animation of no length", rotation, 135},
    };
    for (const Case& c : cases) {
        // Each row starts from setup, so it samples the animation alone and never sees the
        // previous row's pose.
        skeleton->setToSetupPose();
        data->findAnimation(c.animation)->apply(*skeleton, c.time, c.loop);
        EXPECT_NEAR(c.read(*skeleton), c.expected, kNear) << c.animation << " " << c.what;
    }

    // Weighted: a share of the way from the current pose, angles the short way.
    const spAnimation* turn = data->findAnimation("turn");
    skeleton->setToSetupPose();
    // Weight 0.5 moves halfway from setup 90 to the key's 180: 90 + 0.5 × 90 = 135.
    turn->apply(*skeleton, 1, false, 0.5f);
    EXPECT_NEAR(bone("upper").rotation, 135, kNear);
    bone("upper").rotation = -170; // 10 degrees from 180 the other way round
    turn->apply(*skeleton, 1, false, 0.5f);
    // Going the short way, -170 moves 5 of the 10 degrees towards 180 and reaches -175, rather
    // than swinging back through 0.
    EXPECT_NEAR(bone("upper").rotation, -175, kNear);
}

TEST_F(SkeletonPose, TimelinesOfBonesAndSlotsTheSkeletonLacksAreLeftOut)
{
    // Another skeleton's animation, keyed on its fourth bone and third slot.
    const std::string wider = R"({
      "bones": [ { "name": "a" }, { "name": "b", "parent": "a" }, { "name": "c", "parent": "a" },
                 { "name": "d", "parent": "a" } ],
      "slots": [ { "name": "s0", "bone": "a" }, { "name": "s1", "bone": "a" }, { "name": "s2", "bone": "d" } ],
      "animations": { "far": { "bones": { "d": { "rotate": [ { "time": 0, "angle": 30 } ] } },
                               "slots": { "s2": { "color": [ { "time": 0, "color": "00000000" } ] } } } }
    })";
    // This data has four bones and three slots, so its timelines point at bone index 3 and slot
    // index 2, both past the ends of the kit skeleton.
    DataRef other = readSkeleton(wider);
    ASSERT_NE(other, nullptr);
    // The checks below show those timelines were skipped: lower keeps its -90 and tip its red of
    // 1.
    other->findAnimation("far")->apply(*skeleton, 0, false);
    EXPECT_FLOAT_EQ(bone("lower").rotation, -90);
    EXPECT_FLOAT_EQ(skeleton->getSlot(1)->r, 1);
    // Out-of-range indices, negative ones included, give null rather than a bone or slot.
    EXPECT_EQ(skeleton->getBone(3), nullptr);
    EXPECT_EQ(skeleton->getBone(-1), nullptr);
    EXPECT_EQ(skeleton->getSlot(2), nullptr);
}

} // namespace
} // namespace e2d::test
