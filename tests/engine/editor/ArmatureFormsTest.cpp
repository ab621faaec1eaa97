// What each armature data form reads its own way: the XML form's units,
// codes, timing, unwrapping, parent spaces and pivots; the JSON form's
// content scale, versions, defaults and lists; the binary form's stored
// order, positional members and flags. Texts are decoded directly and the
// results read back from the data manager.

#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/editor/armature/DataReaderHelper.h"
#include "tests/engine/editor/CsbTreeWriter.h"
#include "tests/engine/platform/LogCapture.h"

#include "engine/core/AutoreleasePool.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::test::LogCapture;

// Float pi, matching the float skews the readers store.
constexpr float kPi = 3.14159265f;

// Equal up to whole turns.
bool sameAngle(float a, float b)
{
    // Takes the difference modulo a full turn, centred on zero: 3 - 2π and 3 differ by -2π, which
    // leaves 0.
    return std::fabs(std::remainder(static_cast<double>(a) - b, 2 * 3.141592653589793)) < 1e-4;
}

class ArmatureFormsTest : public ::testing::Test {
protected:
    // The manager is a singleton registry, so destroying it gives each test an empty one; clearing
    // the pool releases objects the decoders autoreleased.
    void TearDown() override
    {
        ArmatureDataManager::destroyInstance();
        e2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    static ArmatureDataManager* manager() { return ArmatureDataManager::getInstance(); }

    // The base path is prefixed to particle plist names, so "fx/smoke.plist" is read as
    // "anims/fx/smoke.plist".
    static DataReadContext context(const std::string& filename)
    {
        DataReadContext read;
        read.filename = filename;
        read.baseFilePath = "anims/";
        return read;
    }

    static void xml(const std::string& text)
    {
        DataReadContext read = context("anims/test.xml");
        DataReaderHelper::decodeXmlData(text, read);
    }

    // Returns the context so tests can check what the decoder stored in it, such as contentScale
    // and armatureVersion.
    static DataReadContext json(const std::string& text)
    {
        DataReadContext read = context("anims/test.json");
        DataReaderHelper::decodeJsonData(text, read);
        return read;
    }

    // If the text does not parse, the ASSERT ends only this helper, and the caller goes on with
    // nothing decoded.
    static void binary(const std::string& jsonText)
    {
        rapidjson::Document document;
        document.Parse(jsonText.c_str());
        ASSERT_FALSE(document.HasParseError()) << jsonText;
        CsbTreeWriter writer;
        // Written without the compress flag.
        const std::vector<uint8_t> bytes = writer.write(document);
        DataReadContext read = context("anims/test.csb");
        DataReaderHelper::decodeBinaryData(reinterpret_cast<const char*>(bytes.data()), bytes.size(), read);
    }

    // The key frames of a bone in a movement of the animation "a".
    static std::vector<FrameData*> frames(const std::string& movement, const std::string& bone)
    {
        // Any missing level (animation "a", the movement or the bone) gives an empty list, not a
        // failure.
        std::vector<FrameData*> list;
        const AnimationData* animation = manager()->getAnimationData("a");
        const MovementData* data = animation ? animation->getMovement(movement) : nullptr;
        const MovementBoneData* boneData = data ? data->getMovementBoneData(bone) : nullptr;
        if (boneData) {
            list.assign(boneData->frameList.begin(), boneData->frameList.end());
        }
        return list;
    }

    static std::vector<int> indicesOf(const std::vector<FrameData*>& list)
    {
        std::vector<int> indices;
        for (const FrameData* frame : list) {
            indices.push_back(frame->frameIndex);
        }
        return indices;
    }

    // An XML animation "a" with one movement "m" holding the bone elements.
    static std::string xmlMovement(const std::string& bones, const std::string& movementAttributes = "")
    {
        // movementAttributes goes inside the <mov> tag, so tests can set dr, lp, twE and the like
        // there.
        return "<skeleton><animations><animation name=\"a\"><mov name=\"m\" " + movementAttributes + ">" + bones +
               "</mov></animation></animations></skeleton>";
    }
};

// ---- XML ------------------------------------------------------------------------

TEST_F(ArmatureFormsTest, XmlKeyFramesConvertDegreesFlipYAndMapCodes)
{
    // Covers the XML codes: easing, blend codes, delays, colour transforms and frame attributes,
    // with three bones of delay 1.5, 0 and -2.
    xml(xmlMovement(R"(<b name="b" dl="1.5">
          <f kX="90" kY="90" y="10" twE="2" bd="5" dr="1"/>
          <f twE="NaN" bd="2" dr="1"><colorTransform aM="50"/></f>
          <f bd="3" dr="1" mov="run" evt="hit" sd="a.wav" sdE="b.wav" tweenFrame="false" twR="2" z="4" dI="-1"/>
        </b><b name="c" dl="0"/><b name="d" dl="-2"/>)",
                    R"(twE="2" lp="0" dr="30" to="5" drTW="25")"));
    const MovementData* movement = manager()->getAnimationData("a")->getMovement("m");
    // XML easing codes read one higher: twE="2" becomes 3, for the movement and the frames alike.
    EXPECT_EQ(movement->tweenEasing, 3);
    EXPECT_FALSE(movement->loop);
    EXPECT_EQ(movement->durationTo, 5);
    // A positive delay loses one (1.5 to 0.5), while zero and negative delays stay as written.
    EXPECT_FLOAT_EQ(movement->getMovementBoneData("b")->delay, 0.5f);
    EXPECT_FLOAT_EQ(movement->getMovementBoneData("c")->delay, 0.0f);
    EXPECT_FLOAT_EQ(movement->getMovementBoneData("d")->delay, -2.0f);

    const auto list = frames("m", "b");
    // Three <f> elements plus the closing copy make four frames.
    ASSERT_EQ(list.size(), 4u);
    // 90 degrees becomes π/2; kY is also negated, like y.
    EXPECT_NEAR(list[0]->skewX, 1.5707963f, 1e-6);
    EXPECT_NEAR(list[0]->skewY, -1.5707963f, 1e-6);
    EXPECT_FLOAT_EQ(list[0]->y, -10);
    EXPECT_EQ(list[0]->tweenEasing, 3);
    // Each bd code maps to the blend pair checked here: 5, 2 and 3 give three different pairs.
    EXPECT_EQ(list[0]->blendFunc, (e2d::BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_COLOR}));
    EXPECT_FALSE(list[0]->useColorInfo);
    // An easing code that is not a number reads as 0.
    EXPECT_EQ(list[1]->tweenEasing, 0);
    EXPECT_EQ(list[1]->blendFunc, e2d::BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(list[1]->useColorInfo);
    // A colorTransform turns on colour information even with only aM set; the missing r and b read
    // as 100.
    EXPECT_EQ(list[1]->a, 227) << "trunc(50 * 2.55 + 100)";
    EXPECT_EQ(list[1]->r, 100);
    EXPECT_EQ(list[1]->b, 100);
    EXPECT_EQ(list[2]->blendFunc, (e2d::BlendFunc{GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_EQ(list[2]->movementName, "run");
    EXPECT_EQ(list[2]->eventName, "hit");
    EXPECT_EQ(list[2]->soundName, "a.wav");
    EXPECT_EQ(list[2]->soundEffectName, "b.wav");
    EXPECT_FALSE(list[2]->tweenEnabled);
    EXPECT_FLOAT_EQ(list[2]->tweenRotate, 2);
    EXPECT_EQ(list[2]->zOrder, 4);
    EXPECT_EQ(list[2]->displayIndex, -1);
}

TEST_F(ArmatureFormsTest, XmlFramesAreTimedByDurationsUnwrappedAndClosed)
{
    // The first "b" element has durations 2, 3 and 4; the second "b" element for the same bone is
    // ignored.
    xml(xmlMovement(R"(<b name="b"><f dr="2" x="1"/><f dr="3" x="2"/><f dr="4" x="3"/></b>
                       <b name="s"><f kX="171.887338" dr="1"/><f kX="-171.887338" dr="1"/></b>
                       <b name="b"><f dr="50"/></b>
                       <b name="e"/>)"));
    const auto timed = frames("m", "b");
    // Start times add up durations: 0, 0+2, 2+3, and the closing copy at 5+4 = 9 repeats the last
    // frame.
    EXPECT_EQ(indicesOf(timed), (std::vector<int>{0, 2, 5, 9})) << "a closing copy at the duration";
    EXPECT_FLOAT_EQ(timed[3]->x, 3);
    EXPECT_EQ(timed[3]->duration, 4);
    // With the one-frame second element ignored, the bone lasts 9 rather than 50.
    EXPECT_FLOAT_EQ(manager()->getAnimationData("a")->getMovement("m")->getMovementBoneData("b")->duration, 9)
        << "the second element of one bone is skipped";

    // ±171.887338 degrees are ±3 radians; the jump from 3 to -3 is more than half a turn, so the
    // first angle is shifted by a whole turn.
    const auto spun = frames("m", "s");
    ASSERT_EQ(spun.size(), 3u);
    EXPECT_NEAR(spun[0]->skewX, 3.0f - 2 * kPi, 1e-4) << "so the step to -3 is small";
    EXPECT_NEAR(spun[1]->skewX, -3.0f, 1e-4);
    EXPECT_TRUE(frames("m", "e").empty()) << "no frames, no closing frame";
}

TEST_F(ArmatureFormsTest, XmlVersionTwoReadsEnginePositionsAndPivots)
{
    // From version 2.0 the e2d_ attributes replace x, y, pX and pY.
    xml(R"(<skeleton version="2.0"><animations><animation name="a"><mov name="m">
             <b name="b"><f x="5" e2d_x="7" y="1" e2d_y="3" dr="1"/></b></mov></animation></animations>
           <TextureAtlas><SubTexture name="t" pX="1" e2d_pX="10" pY="1" e2d_pY="30" width="20" height="40"/>
           </TextureAtlas></skeleton>)");
    EXPECT_FLOAT_EQ(frames("m", "b")[0]->x, 7);
    // e2d_y is negated like y: 3 becomes -3.
    EXPECT_FLOAT_EQ(frames("m", "b")[0]->y, -3);
    const TextureData* texture = manager()->getTextureData("t");
    ASSERT_NE(texture, nullptr);
    // Pivot fractions come from e2d_pX and e2d_pY: 10 / 20 = 0.5 and (40 - 30) / 40 = 0.25.
    EXPECT_FLOAT_EQ(texture->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(texture->pivotY, 0.25f);
}

TEST_F(ArmatureFormsTest, XmlTexturePivotsContoursAndSizesThatAreMissing)
{
    // Three SubTextures: one with a contour, one with zero width and no height, and one with no
    // attributes at all.
    xml(R"(<skeleton><TextureAtlas>
             <SubTexture name="t" pX="10" pY="30" width="20" height="40">
               <con><con_vt x="1" y="2"/><con_vt x="3" y="4"/><con_vt/></con></SubTexture>
             <SubTexture name="flat" pX="10" pY="30" width="0"/>
             <SubTexture/>
           </TextureAtlas></skeleton>)");
    const TextureData* texture = manager()->getTextureData("t");
    ASSERT_NE(texture, nullptr);
    // pX 10 of width 20 gives 0.5; pY 30 from the top of height 40 gives (40 - 30) / 40 = 0.25.
    EXPECT_FLOAT_EQ(texture->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(texture->pivotY, 0.25f);
    EXPECT_FLOAT_EQ(texture->width, 0) << "the size only gives the pivot";
    ASSERT_EQ(texture->contourDataList.size(), 1);
    // Contour y is negated, and a <con_vt> without attributes reads as (0, 0).
    EXPECT_EQ(texture->getContourData(0)->vertexList,
              (std::vector<e2d::Vec2>{e2d::Vec2(1, -2), e2d::Vec2(3, -4), e2d::Vec2(0, 0)}));
    const TextureData* flat = manager()->getTextureData("flat");
    ASSERT_NE(flat, nullptr);
    // With width 0 and no height the pivots are not divided out but default to the centre.
    EXPECT_FLOAT_EQ(flat->pivotX, 0.5f) << "no width: centred, not infinite";
    EXPECT_FLOAT_EQ(flat->pivotY, 0.5f);
    EXPECT_NE(manager()->getTextureData(""), nullptr) << "a texture without a name";
}

TEST_F(ArmatureFormsTest, XmlChildFramesAreReExpressedInTheirParentsFrameAtThatTime)
{
    // Parent p turns a quarter and stands at (10, 0) in its first frame, then moves to (2, 0) with
    // no turn at time 4.
    xml(R"(<skeleton><armatures><armature name="a">
             <b name="p"><d name="p.png"/><d name="sword" isArmature="1"/><d name="x" isArmature="0"/></b>
             <b name="c" parent="p" z="3"/></armature></armatures>
           <animations><animation name="a"><mov name="m">
             <b name="c"><f x="10" y="-5" dr="4"/><f x="14" y="-5" dr="4"/></b>
             <b name="p"><f x="10" y="0" kX="90" kY="90" dr="4"/><f x="2" y="0" dr="6"/></b>
           </mov></animation></animations></skeleton>)");
    const BoneData* parent = manager()->getArmatureData("a")->getBoneData("p");
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->displayDataList.size(), 3);
    EXPECT_EQ(parent->getDisplayData(0)->displayType, kDisplaySprite);
    EXPECT_EQ(parent->getDisplayData(1)->displayType, kDisplayArmature);
    // isArmature="0" reads as a sprite; only "1" makes an armature display.
    EXPECT_EQ(parent->getDisplayData(2)->displayType, kDisplaySprite);
    EXPECT_EQ(manager()->getArmatureData("a")->getBoneData("c")->zOrder, 3);

    const auto child = frames("m", "c");
    // Two frames plus the closing copy.
    ASSERT_EQ(child.size(), 3u);
    // At time 0 the parent stands at (10, 0) turned a quarter: (10, 5) is
    // (-5, 0) in its frame, and the child's frame is turned back a quarter.
    EXPECT_NEAR(child[0]->x, -5, 1e-4);
    EXPECT_NEAR(child[0]->y, 0, 1e-4);
    EXPECT_TRUE(sameAngle(child[0]->skewX, -kPi / 2)) << child[0]->skewX;
    EXPECT_TRUE(sameAngle(child[0]->skewY, kPi / 2)) << child[0]->skewY;
    EXPECT_NEAR(child[0]->scaleX, 1, 1e-5);
    // At time 4 the parent's second frame: a move to (2, 0).
    EXPECT_NEAR(child[1]->x, 12, 1e-4);
    EXPECT_NEAR(child[1]->y, 5, 1e-4);
    EXPECT_NEAR(child[1]->skewX, 0, 1e-6);
}

// ---- JSON -----------------------------------------------------------------------

TEST_F(ArmatureFormsTest, JsonPositionsTakeTheContentScaleAndVersionsDecideTiming)
{
    // Version 0.2 times frames by "dr" and ignores "fi"; content_scale 0.5 scales bone and frame
    // positions.
    DataReadContext read = json(R"({"content_scale": 0.5,
        "armature_data": [{"name": "a", "version": 0.2, "bone_data": [{"name": "b", "x": 100, "y": -40}]}],
        "animation_data": [{"name": "a", "mov_data": [{"name": "m", "sc": 2, "twE": 2, "mov_bone_data": [
            {"name": "b", "dl": 1.5, "frame_data": [{"dr": 2, "x": 10, "twE": 2},
                                                    {"dr": 3, "x": 20, "fi": 40}]}]}]}]})");
    EXPECT_FLOAT_EQ(read.contentScale, 0.5f);
    EXPECT_FLOAT_EQ(read.armatureVersion, 0.2f);
    const BoneData* bone = manager()->getArmatureData("a")->getBoneData("b");
    // 100 * 0.5 = 50; JSON y is scaled but not negated, so -40 becomes -20.
    EXPECT_FLOAT_EQ(bone->x, 50);
    EXPECT_FLOAT_EQ(bone->y, -20) << "not negated";
    const MovementData* movement = manager()->getAnimationData("a")->getMovement("m");
    EXPECT_FLOAT_EQ(movement->scale, 1) << "\"sc\" counts only beside \"dr\"";
    EXPECT_EQ(movement->tweenEasing, 2) << "kept, unlike the XML form";
    EXPECT_TRUE(movement->loop);
    EXPECT_FLOAT_EQ(movement->getMovementBoneData("b")->delay, 1.5f) << "stored as it is";
    const auto list = frames("m", "b");
    // Durations 2 and 3 give starts 0 and 2, plus a closing copy at 5; the "fi" of 40 is ignored.
    EXPECT_EQ(indicesOf(list), (std::vector<int>{0, 2, 5}));
    // Frame positions are scaled too: 10 * 0.5 = 5, and the closing copy repeats 20 * 0.5 = 10.
    EXPECT_FLOAT_EQ(list[0]->x, 5);
    EXPECT_EQ(list[0]->tweenEasing, 2);
    EXPECT_FLOAT_EQ(list[2]->x, 10) << "the closing copy of the second frame";
    EXPECT_FLOAT_EQ(movement->getMovementBoneData("b")->duration, 5);
}

TEST_F(ArmatureFormsTest, JsonFromVersionZeroThreeTakesStartIndicesSortedWithoutClosing)
{
    // Version 0.5 takes "fi" as the start of each frame; the movement's "sc" of 2 counts because
    // "dr" is present.
    json(R"({"armature_data": [{"name": "a", "version": 0.5}],
        "animation_data": [{"name": "a", "mov_data": [{"name": "m", "dr": 9, "sc": 2, "lp": false, "mov_bone_data": [
            {"name": "b", "frame_data": [{"fi": 10, "dr": 7, "kX": 3.0}, {"fi": 0, "kX": 0.5},
                                         {"fi": 5, "kX": -3.0}]}]}]}]})");
    const MovementData* movement = manager()->getAnimationData("a")->getMovement("m");
    EXPECT_FLOAT_EQ(movement->scale, 2);
    EXPECT_FALSE(movement->loop);
    const auto list = frames("m", "b");
    // Frames given at 10, 0 and 5 are sorted, and no closing copy is added.
    EXPECT_EQ(indicesOf(list), (std::vector<int>{0, 5, 10})) << "put in order for the tweens";
    EXPECT_EQ(list[2]->duration, 1) << "\"dr\" is not read";
    // Below 1.0 the skews are unwrapped in time order, from the last back.
    EXPECT_NEAR(list[2]->skewX, 3.0f, 1e-6);
    // From fi 10's 3.0, fi 5's -3.0 is more than π away and becomes -3 + 2π, about 3.28; fi 0's
    // 0.5 is then only 2.78 away and stays.
    EXPECT_NEAR(list[1]->skewX, -3.0f + 2 * kPi, 1e-4);
    EXPECT_NEAR(list[0]->skewX, 0.5f, 1e-6) << "a step of 2.78 stays";

    // The same two frames are read at two versions; unwrapping back from the last frame, -3 stays,
    // and 3 becomes 3 - 2π only below 1.0.
    const char* turning = R"({"armature_data": [{"name": "a", "version": %s}],
        "animation_data": [{"name": "a", "mov_data": [{"name": "m", "mov_bone_data": [
            {"name": "b", "frame_data": [{"fi": 0, "kX": 3.0}, {"fi": 5, "kX": -3.0}]}]}]}]})";
    // 512 bytes hold the template together with the short version text.
    char text[512];
    std::snprintf(text, sizeof text, turning, "0.5");
    json(text);
    EXPECT_NEAR(frames("m", "b")[0]->skewX, 3.0f - 2 * kPi, 1e-4);
    std::snprintf(text, sizeof text, turning, "1.0");
    json(text);
    EXPECT_NEAR(frames("m", "b")[0]->skewX, 3.0f, 1e-6) << "from 1.0 on, as stored";
}

TEST_F(ArmatureFormsTest, JsonDisplaysSkinsColoursTexturesAndEasingParameters)
{
    // At version 1.1 the bone's "color" is read; the displays cover a skinned sprite, an empty
    // skin list, an armature, a particle and an unknown type.
    json(R"({"armature_data": [{"name": "a", "version": 1.1, "bone_data": [{"name": "b", "color": {"a": 9, "r": 8},
            "display_data": [
              {"displayType": 0, "name": "s.png", "skin_data": [{"x": 4, "cX": 2}]},
              {"displayType": 0, "name": "bare.png", "skin_data": []},
              {"displayType": 1, "name": "sword"},
              {"displayType": 2, "plist": "fx/smoke.plist"},
              {"displayType": 7, "name": "odd"}]}]}],
        "animation_data": [{"name": "a", "mov_data": [{"name": "m", "mov_bone_data": [
            {"name": "b", "frame_data": [
                {"twEP": [0.5, 1.5, null], "bd_src": 770, "evt": "e", "tweenFrame": false}]}]}]}],
        "texture_data": [{"name": "t", "width": 8, "height": 4,
            "contour_data": [{"vertex": [{"x": 1, "y": 2}, {"x": 3, "y": 4}]}]}]})");
    const BoneData* bone = manager()->getArmatureData("a")->getBoneData("b");
    EXPECT_TRUE(bone->useColorInfo);
    // Missing colour channels read as 255; Color4B takes r, g, b, a, so r 8 and a 9 give (8, 255,
    // 255, 9).
    EXPECT_EQ(bone->getColor(), e2d::Color4B(8, 255, 255, 9));
    ASSERT_EQ(bone->displayDataList.size(), 5);
    const auto* skinned = static_cast<const SpriteDisplayData*>(bone->getDisplayData(0));
    EXPECT_FLOAT_EQ(skinned->skinData.x, 4);
    EXPECT_FLOAT_EQ(skinned->skinData.scaleX, 2);
    // A JSON skin without kX or kY reads its skews as 1.0, not 0.
    EXPECT_FLOAT_EQ(skinned->skinData.skewX, 1.0f) << "files rely on 1.0 for a missing skin skew";
    EXPECT_FLOAT_EQ(skinned->skinData.skewY, 1.0f);
    EXPECT_FLOAT_EQ(static_cast<const SpriteDisplayData*>(bone->getDisplayData(1))->skinData.skewX, 0)
        << "an empty skin list reads nothing";
    EXPECT_EQ(bone->getDisplayData(2)->displayName, "sword");
    EXPECT_NE(dynamic_cast<const ArmatureDisplayData*>(bone->getDisplayData(2)), nullptr);
    // A particle display takes its name from "plist", prefixed with the base path.
    EXPECT_EQ(bone->getDisplayData(3)->displayName, "anims/fx/smoke.plist");
    // An unknown displayType still makes a sprite display, keeps the type, and reads no name.
    EXPECT_NE(dynamic_cast<const SpriteDisplayData*>(bone->getDisplayData(4)), nullptr);
    EXPECT_EQ(bone->getDisplayData(4)->displayType, 7);
    EXPECT_EQ(bone->getDisplayData(4)->displayName, "");

    const FrameData* frame = frames("m", "b")[0];
    // A null easing parameter reads as 0.
    EXPECT_EQ(frame->easingParams, (std::vector<float>{0.5f, 1.5f, 0.0f}));
    // "bd_src" on its own leaves the frame with the pair checked here.
    EXPECT_EQ(frame->blendFunc, (e2d::BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_EQ(frame->eventName, "e");
    EXPECT_FALSE(frame->tweenEnabled);

    const TextureData* texture = manager()->getTextureData("t");
    EXPECT_FLOAT_EQ(texture->width, 8);
    // Without "pX" the pivot is 0, not 0.5.
    EXPECT_FLOAT_EQ(texture->pivotX, 0) << "no \"pX\": 0, not the record's 0.5";
    // Vertices are stored in reverse order.
    EXPECT_EQ(texture->getContourData(0)->vertexList, (std::vector<e2d::Vec2>{e2d::Vec2(3, 4), e2d::Vec2(1, 2)}));
}

TEST_F(ArmatureFormsTest, JsonColoursBeforeOneOneComeFromArrayNodesAndAnimationsTakeTheLastArmaturesVersion)
{
    // Armature "a" is 0.2 but was read after "x" (1.5); the animation is timed with the version of
    // whichever armature came last.
    json(R"({"armature_data": [{"name": "x", "version": 1.5}, {"name": "a", "version": 0.2,
            "bone_data": [{"name": "b", "color": {"a": 9}}]}],
        "animation_data": [{"name": "a", "mov_data": [{"name": "m", "mov_bone_data": [
            {"name": "b", "frame_data": [{"dr": 4, "fi": 50}]}]}]}]})");
    EXPECT_FALSE(manager()->getArmatureData("a")->getBoneData("b")->useColorInfo) << "below 1.1 \"color\" is not read";
    // At 0.2 the single frame of "dr" 4 starts at 0 and closes at 4, and "fi" 50 is ignored.
    EXPECT_EQ(indicesOf(frames("m", "b")), (std::vector<int>{0, 4})) << "read as version 0.2";
}

TEST_F(ArmatureFormsTest, JsonMembersOfTheWrongKindReadAsDefaultsAndBrokenTextRegistersNothing)
{
    // The text starts with a UTF-8 byte-order mark, and many members have the wrong JSON kind.
    json("\xEF\xBB\xBF" R"({"armature_data": [{"name": "a", "bone_data": {"name": "b"}},
            {"name": "c", "bone_data": [{"name": "b", "display_data": "no"}]}, 5],
        "animation_data": [{"name": "a", "mov_data": "none"}, {"name": "m2", "mov_data": [
            {"name": "m", "mov_bone_data": [{"name": "b", "frame_data": 7}]}]}],
        "texture_data": {"name": "t"}, "content_scale": "big"})");
    ASSERT_NE(manager()->getArmatureData("a"), nullptr) << "the byte-order mark is skipped";
    EXPECT_TRUE(manager()->getArmatureData("a")->boneDataDic.empty());
    EXPECT_TRUE(manager()->getArmatureData("c")->getBoneData("b")->displayDataList.empty());
    // The element 5 in armature_data registers an armature under the empty name.
    EXPECT_NE(manager()->getArmatureData(""), nullptr) << "an element that is no object reads as defaults";
    EXPECT_TRUE(manager()->getAnimationData("a")->movementNames.empty());
    ASSERT_NE(manager()->getAnimationData("m2"), nullptr);
    EXPECT_TRUE(manager()->getAnimationData("m2")->getMovement("m")->getMovementBoneData("b")->frameList.empty());
    // A "texture_data" object instead of an array registers no texture.
    EXPECT_EQ(manager()->getTextureData("t"), nullptr);

    // Empties the registry so the broken text below is checked on its own.
    ArmatureDataManager::destroyInstance();
    LogCapture log;
    // The text is cut off, so nothing registers, and content_scale 2 is not applied even though it
    // comes before the break; the error names the file.
    const DataReadContext read = json(R"({"content_scale": 2, "armature_data": [{"name": "a"})");
    EXPECT_FLOAT_EQ(read.contentScale, 1.0f);
    EXPECT_TRUE(manager()->getArmatureDatas().empty());
    EXPECT_TRUE(log.contains("anims/test.json"));
}

// ---- binary tree --------------------------------------------------------------------

TEST_F(ArmatureFormsTest, BinaryMembersApplyInStoredOrder)
{
    // The binary tree keeps both "armature_data" members in order, with content_scale between
    // them.
    binary(R"({"armature_data": [{"t": 0, "version": 1.5, "name": "early", "bone_data": [{"name": "b", "x": 10}]}],
        "content_scale": 0.5,
        "armature_data": [{"t": 0, "version": 1.5, "name": "late", "bone_data": [{"name": "b", "x": 10}]}]})");
    EXPECT_FLOAT_EQ(manager()->getArmatureData("early")->getBoneData("b")->x, 10);
    // Only the later armature is read after the scale: 10 * 0.5 = 5.
    EXPECT_FLOAT_EQ(manager()->getArmatureData("late")->getBoneData("b")->x, 5);
}

TEST_F(ArmatureFormsTest, BinaryObjectsReadByPositionAndFlagsReadAsTexts)
{
    // Members are read by position: displays need "displayType" as member 1, a version 0.9 bone
    // takes its colour from member 0, and "lp" is checked as a boolean, an empty text and a
    // missing member.
    binary(R"({"armature_data": [
          {"t": 0, "version": 1.1, "name": "a", "bone_data": [{"name": "b", "color": {"a": 1, "r": 2, "g": 3, "b": 4},
            "display_data": [
              {"name": "s.png", "displayType": 0, "skin_data": [{"x": 4, "cX": 2}]},
              {"name": "skipped", "type": 0},
              {"name": "short"},
              {"name": "sword", "displayType": 1},
              {"plist": "p.plist", "displayType": 2}]}]},
          {"t": 0, "version": 1.5, "name": "short"},
          {"t": 0, "version": 0.9, "name": "old", "bone_data": [{"c": {"a": 5, "r": 6, "g": 7, "b": 8}, "name": "b"},
                                                              {"name": "n", "c": {"a": 5}}]}],
        "animation_data": [{"name": "a", "mov_data": [
          {"name": "on", "lp": true}, {"name": "off", "lp": false}, {"name": "empty", "lp": ""}, {"name": "unset"}]}],
        "texture_data": [{"name": "t", "contour_data": [{"other": [], "vertex": [{"x": 1, "y": 2}, {"x": 9},
            {"x": 3, "y": 4}], "vertex": [{"x": 7, "y": 7}]}]}]})");
    ASSERT_NE(manager()->getArmatureData("a"), nullptr);
    const BoneData* bone = manager()->getArmatureData("a")->getBoneData("b");
    EXPECT_EQ(bone->getColor(), e2d::Color4B(2, 3, 4, 1));
    // "skipped" has "type" as member 1 and "short" has one member, so of five displays three
    // remain.
    ASSERT_EQ(bone->displayDataList.size(), 3) << "member 1 must be \"displayType\"";
    const auto* skinned = static_cast<const SpriteDisplayData*>(bone->getDisplayData(0));
    EXPECT_EQ(skinned->displayName, "s.png");
    EXPECT_FLOAT_EQ(skinned->skinData.x, 4);
    EXPECT_FLOAT_EQ(skinned->skinData.scaleX, 2);
    // The binary form defaults a missing skin skew to 0, where JSON gives 1.0.
    EXPECT_FLOAT_EQ(skinned->skinData.skewX, 0) << "unlike the JSON form";
    EXPECT_EQ(bone->getDisplayData(1)->displayName, "sword");
    EXPECT_EQ(bone->getDisplayData(2)->displayName, "anims/p.plist");
    // An armature with only t, version and name is dropped.
    EXPECT_EQ(manager()->getArmatureData("short"), nullptr) << "too few members for the positional reads";

    const BoneData* old = manager()->getArmatureData("old")->getBoneData("b");
    EXPECT_TRUE(old->useColorInfo) << "below 1.1 from member 0";
    EXPECT_EQ(old->getColor(), e2d::Color4B(6, 7, 8, 5));
    const BoneData* partial = manager()->getArmatureData("old")->getBoneData("n");
    // For "n", member 0 is the name, so no colour is read.
    EXPECT_FALSE(partial->useColorInfo) << "member 0 is the name, which has no children";

    const AnimationData* animation = manager()->getAnimationData("a");
    EXPECT_TRUE(animation->getMovement("on")->loop);
    EXPECT_FALSE(animation->getMovement("off")->loop);
    EXPECT_FALSE(animation->getMovement("empty")->loop);
    // A missing "lp" keeps the default, true; false and the empty text both read as false.
    EXPECT_TRUE(animation->getMovement("unset")->loop);

    // Only the first "vertex" member is read, the vertex without y is dropped, and the rest is
    // reversed.
    EXPECT_EQ(manager()->getTextureData("t")->getContourData(0)->vertexList,
              (std::vector<e2d::Vec2>{e2d::Vec2(3, 4), e2d::Vec2(1, 2)}))
        << "reversed; the short vertex and the later \"vertex\" member are skipped";
}

TEST_F(ArmatureFormsTest, BinaryOldVersionsTimeFramesByDurations)
{
    // At version 0.2 frames are timed by "dr" and "fi" is ignored, just as in JSON.
    binary(R"({"armature_data": [{"t": 0, "version": 0.2, "name": "a", "bone_data": []}],
        "animation_data": [{"name": "a", "mov_data": [{"name": "m", "mov_bone_data": [
            {"name": "b", "frame_data": [{"dr": 2, "twEP": [0.25]}, {"dr": 3, "fi": 40, "tweenFrame": false}]}]}]}]})");
    const auto list = frames("m", "b");
    // Durations 2 and 3 give starts 0 and 2 and a closing copy at 5.
    EXPECT_EQ(indicesOf(list), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(list[0]->easingParams, std::vector<float>{0.25f});
    EXPECT_FALSE(list[1]->tweenEnabled);
    // The closing copy inherits the last frame's disabled tween.
    EXPECT_FALSE(list[2]->tweenEnabled) << "the closing copy";
}

TEST_F(ArmatureFormsTest, BinaryTreesThatDoNotBindOrHoldNoObjectRegisterNothing)
{
    // The log is captured across all three decodes, so each expected message is checked after the
    // decode that writes it.
    LogCapture log;
    DataReadContext read = context("anims/broken.csb");
    // Five bytes that are not a tree are rejected and logged with the file name.
    DataReaderHelper::decodeBinaryData("short", 5, read);
    EXPECT_TRUE(log.contains("anims/broken.csb: not a binary data tree"));
    // A root array parses and writes, but the decoder logs that it is not an object.
    binary(R"([1, 2, 3])");
    EXPECT_TRUE(log.contains("is not an object"));
    // An "armature_data" object instead of an array reads as an empty list.
    binary(R"({"armature_data": {"t": 0, "version": 1, "name": "a", "bone_data": []}})");
    EXPECT_TRUE(manager()->getArmatureDatas().empty()) << "not an array: empty";
}

} // namespace
} // namespace editor::test
