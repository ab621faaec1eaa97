// The armature data records: subtracting two frames (wrapping, colour,
// whole turns), copying frames and displays, the containers' replacement
// rules, defaults; and the transform conversions between records and
// matrices.

#include "engine/core/AutoreleasePool.h"
#include "engine/editor/armature/ArmatureData.h"
#include "engine/editor/armature/TransformMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace editor::test {
namespace {

// kTwoPi is the float closest to 2π, and the expected skews in the table below are computed with
// it, so they match the wrapping arithmetic to float precision.
constexpr float kTwoPi = 6.2831855f;

// The fixture clears the current autorelease pool after each test, so objects made by create() in
// one test are released before the next one starts.
class ArmatureDataTest : public ::testing::Test {
protected:
    void TearDown() override { e2d::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(ArmatureDataTest, SubtractWrapsSkewsMixesColourAndAddsWholeTurns)
{
    // Each row sets the same skew on both axes of `from` and `to`, so skewX and skewY can be
    // checked against one table; `limit` is the third argument passed to subtract.
    struct Case {
        const char* name;
        float fromSkew, toSkew;
        bool limit;
        float tweenRotate;
        float expectedSkewX, expectedSkewY;
    };
    // Worked numbers: in row 1, 4 - 0 is more than π, so 2π is taken off, giving 4 - 6.2832 =
    // -2.2832. In row 4, the same wrapped -2.2832 then has tweenRotate 1 applied as one whole
    // turn, added to skewX (back to 4) and taken from skewY (-2.2832 - 2π).
    const Case cases[] = {
        {"a step over pi wraps back", 0, 4, true, 0, 4 - kTwoPi, 4 - kTwoPi},
        {"a step under -pi wraps forward", 4, 0, true, 0, -4 + kTwoPi, -4 + kTwoPi},
        {"without the limit it stays", 0, 4, false, 0, 4, 4},
        {"a whole turn after wrapping", 0, 4, true, 1, 4, 4 - 2 * kTwoPi},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        BaseData from, to, delta;
        from.skewX = from.skewY = row.fromSkew;
        to.skewX = to.skewY = row.toSkew;
        to.tweenRotate = row.tweenRotate;
        // The untouched fields show the delta rules: x gives 7 - 0 = 7, and scaleX gives 3 - 1 =
        // 2, so scale starts at 1. zOrder is set to 9 only to show that it is left out of the
        // delta.
        to.x = 7;
        to.scaleX = 3;
        to.zOrder = 9;
        delta.subtract(&from, &to, row.limit);
        EXPECT_NEAR(delta.skewX, row.expectedSkewX, 1e-5);
        EXPECT_NEAR(delta.skewY, row.expectedSkewY, 1e-5);
        EXPECT_FLOAT_EQ(delta.x, 7);
        EXPECT_FLOAT_EQ(delta.scaleX, 2);
        EXPECT_EQ(delta.zOrder, 0) << "z order is not subtracted";
    }

    // For the colour part, `plain` keeps the default channels. The expected r of 55 - 255 = -200
    // shows that a record without colour counts as 255 per channel, and a delta takes colour on
    // when either side has it.
    BaseData plain, coloured, delta;
    coloured.useColorInfo = true;
    coloured.setColor(e2d::Color4B(55, 255, 0, 155));
    delta.subtract(&plain, &coloured, false);
    EXPECT_TRUE(delta.useColorInfo) << "only the target has colour";
    EXPECT_EQ(delta.r, -200);
    EXPECT_EQ(delta.b, -255);
    EXPECT_EQ(delta.a, -100);
    // useColorInfo is cleared first so that the next call can show that two records without colour
    // leave the flag off and the channels at zero.
    delta.useColorInfo = false;
    delta.subtract(&plain, &plain, false);
    EXPECT_FALSE(delta.useColorInfo);
    EXPECT_EQ(delta.a, 0);
    EXPECT_EQ(delta.g, 0);
}

TEST_F(ArmatureDataTest, CopiesTakeTheirFieldsAndOwnTheirEasingParameters)
{
    auto* source = FrameData::create();
    source->x = 3;
    source->zOrder = 4;
    source->tweenRotate = 2;
    // r is 300, past the byte range, so the colour truncation can be checked after the copy: 300 -
    // 256 = 44.
    source->r = 300;
    source->duration = 6;
    source->displayIndex = -1;
    source->tweenEasing = 5;
    source->tweenEnabled = false;
    source->blendFunc = e2d::BlendFunc::ADDITIVE;
    source->easingParams = {0.1f, 0.2f, 0.3f};
    source->frameIndex = 12;
    source->eventName = "e";

    // `copy` starts with its own frameIndex, movementName and a one-element easing array. After
    // copy() these show which fields are replaced and which are kept.
    auto* copy = FrameData::create();
    copy->frameIndex = 2;
    copy->movementName = "keep";
    copy->easingParams = {9};
    copy->copy(source);
    EXPECT_FLOAT_EQ(copy->x, 3);
    EXPECT_EQ(copy->zOrder, 4);
    EXPECT_FLOAT_EQ(copy->tweenRotate, 2);
    EXPECT_EQ(copy->duration, 6);
    EXPECT_EQ(copy->displayIndex, -1);
    EXPECT_EQ(copy->tweenEasing, 5);
    EXPECT_FALSE(copy->tweenEnabled);
    EXPECT_EQ(copy->blendFunc, e2d::BlendFunc::ADDITIVE);
    EXPECT_EQ(copy->getEasingParamCount(), 3);
    // The source's array is changed after the copy, so an unchanged 0.1 in the copy shows the
    // parameters were copied into separate storage.
    source->easingParams[0] = 7;
    EXPECT_FLOAT_EQ(copy->getEasingParams()[0], 0.1f) << "its own array";
    EXPECT_EQ(copy->frameIndex, 2);
    EXPECT_EQ(copy->eventName, "");
    EXPECT_EQ(copy->movementName, "keep");
    EXPECT_EQ(copy->getColor().r, 44) << "each channel truncated to a byte";

    // Copying a plain BaseData into a FrameData only takes the base fields; frame fields such as
    // duration keep their earlier values.
    auto* base = BaseData::create();
    base->x = 1;
    copy->copy(base);
    EXPECT_EQ(copy->duration, 6) << "a plain record has no frame fields";
    EXPECT_EQ(FrameData::create()->getEasingParams(), nullptr);

    auto* sprite = SpriteDisplayData::create();
    sprite->displayName = "a.png";
    sprite->skinData.skewX = 0.5f;
    auto* other = SpriteDisplayData::create();
    // Display copies take the name and the skin transform. Copying an armature display over a
    // sprite display changes its type but leaves its skinData as it was.
    other->copy(sprite);
    EXPECT_EQ(other->displayName, "a.png");
    EXPECT_FLOAT_EQ(other->skinData.skewX, 0.5f);
    auto* armature = ArmatureDisplayData::create();
    armature->displayName = "sword";
    other->copy(armature);
    EXPECT_EQ(other->displayType, kDisplayArmature);
    EXPECT_FLOAT_EQ(other->skinData.skewX, 0.5f) << "no skin to take";
    EXPECT_EQ(DisplayData::create()->displayType, kDisplayNone);
    EXPECT_EQ(ParticleDisplayData::create()->displayType, kDisplayParticle);
}

TEST_F(ArmatureDataTest, ContainersReplaceByNameAndAnswerNullForWhatIsNotThere)
{
    // Two movements with the same name: the later one replaces the earlier in the lookup, while
    // movementNames records both, so the name list (2) and the count (1) disagree.
    auto* animation = AnimationData::create();
    auto* first = MovementData::create();
    first->name = "walk";
    auto* second = MovementData::create();
    second->name = "walk";
    animation->addMovement(first);
    animation->addMovement(second);
    EXPECT_EQ(animation->getMovement("walk"), second);
    EXPECT_EQ(animation->movementNames, (std::vector<std::string>{"walk", "walk"}));
    EXPECT_EQ(animation->getMovementCount(), 1);
    EXPECT_EQ(animation->getMovement("run"), nullptr);

    // Creation defaults follow: data version 0.1, pivots at the centre, duration 1, tweening on,
    // premultiplied-alpha blending and looping movements. Lookups by an unknown name or an
    // out-of-range index return null.
    auto* armature = ArmatureData::create();
    EXPECT_FLOAT_EQ(armature->dataVersion, 0.1f);
    auto* bone = BoneData::create();
    bone->name = "b";
    armature->addBoneData(bone);
    EXPECT_EQ(armature->getBoneData("b"), bone);
    EXPECT_EQ(armature->getBoneData("c"), nullptr);
    EXPECT_EQ(bone->getDisplayData(0), nullptr);
    EXPECT_EQ(MovementBoneData::create()->getFrameData(-1), nullptr);

    auto* texture = TextureData::create();
    EXPECT_FLOAT_EQ(texture->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(texture->pivotY, 0.5f);
    EXPECT_FLOAT_EQ(texture->width, 0);
    EXPECT_EQ(texture->getContourData(0), nullptr);

    auto* frame = FrameData::create();
    EXPECT_EQ(frame->duration, 1);
    EXPECT_TRUE(frame->tweenEnabled);
    EXPECT_EQ(frame->blendFunc, (e2d::BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_TRUE(MovementData::create()->loop);
}

TEST_F(ArmatureDataTest, RecordsBecomeMatricesAndBack)
{
    BaseData node;
    node.x = 12;
    node.y = -7;
    node.skewX = 0.4f;
    node.skewY = -0.9f;
    node.scaleX = 2;
    node.scaleY = 0.5f;

    // The expectations fix the conversion: a = scaleX·cos(skewY), b = scaleX·sin(skewY), c =
    // scaleY·sin(skewX), d = scaleY·cos(skewX).
    e2d::AffineTransform affine;
    TransformMath::nodeToMatrix(node, affine);
    EXPECT_NEAR(affine.a, 2 * std::cos(-0.9), 1e-6);
    EXPECT_NEAR(affine.b, 2 * std::sin(-0.9), 1e-6);
    EXPECT_NEAR(affine.c, 0.5 * std::sin(0.4), 1e-6);
    EXPECT_NEAR(affine.d, 0.5 * std::cos(0.4), 1e-6);
    // The Mat4 form holds the same values column-major: m[0] is a, m[4] is c, m[13] is the y
    // translation, and m[10] is the identity z scale.
    e2d::Mat4 matrix;
    TransformMath::nodeToMatrix(node, matrix);
    EXPECT_FLOAT_EQ(matrix.m[0], affine.a);
    EXPECT_FLOAT_EQ(matrix.m[4], affine.c);
    EXPECT_FLOAT_EQ(matrix.m[13], -7);
    EXPECT_FLOAT_EQ(matrix.m[10], 1);

    // Both the affine and the Mat4 overloads of matrixToNode must restore the record. Skews are
    // compared modulo 2π because the angle that comes back may differ by whole turns.
    for (bool useMatrix : {false, true}) {
        BaseData back;
        if (useMatrix) {
            TransformMath::matrixToNode(matrix, back);
        } else {
            TransformMath::matrixToNode(affine, back);
        }
        EXPECT_NEAR(back.x, 12, 1e-5);
        EXPECT_NEAR(back.y, -7, 1e-5);
        EXPECT_NEAR(back.scaleX, 2, 1e-5);
        EXPECT_NEAR(back.scaleY, 0.5f, 1e-5);
        EXPECT_NEAR(std::remainder(back.skewX - 0.4, 2 * M_PI), 0, 1e-5);
        EXPECT_NEAR(std::remainder(back.skewY + 0.9, 2 * M_PI), 0, 1e-5);
    }

    // nodeConcat adds field by field, so scaleX becomes 2 + 2 = 4 rather than a product. nodeSub
    // then takes the same record away and restores skewY to -0.9.
    BaseData sum;
    sum.copy(&node);
    TransformMath::nodeConcat(sum, node);
    EXPECT_FLOAT_EQ(sum.scaleX, 4);
    TransformMath::nodeSub(sum, node);
    EXPECT_FLOAT_EQ(sum.skewY, -0.9f);

    // A parent without an inverse leaves the frame as it was.
    BaseData flat;
    // A zero scaleX makes the parent's matrix singular, with determinant 0, so transformFromParent
    // has no inverse to apply.
    flat.scaleX = 0;
    BaseData frame;
    frame.copy(&node);
    TransformMath::transformFromParent(frame, flat);
    EXPECT_FLOAT_EQ(frame.x, 12);
    EXPECT_FLOAT_EQ(frame.skewX, 0.4f);
    EXPECT_TRUE(std::isfinite(frame.scaleY));
}

} // namespace
} // namespace editor::test
