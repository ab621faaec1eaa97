// Bone displays, skins and colliders: skin quads and the blend choice read
// from the commands an armature queues; the skin's transform from its data
// and its bone; switching displays (skin, nested armature, particles, an
// index past the end), visibility and point tests; frame and texture-record
// names; colliders following their bone while active; and a read-back of
// the armature of our own at two frames of its walk.

#include "engine/core/AffineTransform.h"
#include "engine/editor/armature/ColliderDetector.h"
#include "engine/render/QuadCommand.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "tests/engine/editor/ArmatureRuntimeFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::BlendFunc;
using e2d::test::LogCapture;

// The particle definition file, found under the source tree and used as a particle display's name.
const std::string kSparks = std::string(E2D_SOURCE_DIR) + "/tests/engine/scene/data/particles/gravity.plist";

// SetUp registers "plain.png", a 10 x 20 red frame. The tests build skins from it by name and
// compare texture ids against it.
class ArmatureDisplayTest : public ArmatureRuntimeTest {
protected:
    void SetUp() override
    {
        ArmatureRuntimeTest::SetUp();
        plain = addFrame("plain.png", 10, 20, e2d::Color4B(255, 0, 0, 255));
    }

    // A frame "pre.png" on a texture read from a PNG (premultiplied alpha).
    e2d::SpriteFrame* addPremultipliedFrame()
    {
        // A 4 x 4 RGBA image with every byte 255 (64 bytes) is written as a PNG and loaded through
        // the texture cache. That load path is what gives the texture premultiplied alpha, which
        // the blend cases depend on.
        std::vector<uint8_t> pixels(4 * 4 * 4, 255);
        EXPECT_TRUE(e2d::test::writePng(folder.file("pre.png"), pixels.data(), 4, 4));
        e2d::Texture2D* texture = director->getTextureCache()->addImage(folder.file("pre.png"));
        EXPECT_NE(texture, nullptr);
        EXPECT_TRUE(texture && texture->hasPremultipliedAlpha());
        // The frame covers the whole texture, unrotated, with no offset. It is registered in the
        // frame cache so that bone data can refer to "pre.png" by name.
        e2d::SpriteFrame* frame =
            e2d::SpriteFrame::createWithTexture(texture, e2d::Rect(0, 0, 4, 4), false, e2d::Vec2::ZERO, e2d::Size(4, 4));
        e2d::SpriteFrameCache::getInstance()->addSpriteFrame(frame, "pre.png");
        return frame;
    }

    // The armature `name` of one bone "s" at rest at (30, 40) showing
    // `frames`, the first with the skin transform `skin` makes, shown by
    // the first movement.
    static Armature* skinned(const std::string& name, const std::vector<std::string>& frames,
                             const std::function<void(BaseData& skin)>& skin)
    {
        // The skin callback edits the first display's skinData before registration, so the
        // armature created from the registered name picks up that offset. The key at frame 0 of
        // movement "m" gives the bone a frame to show.
        ArmatureBuilder data(name);
        BoneData* bone = data.bone("s", "", 30, 40, frames);
        skin(static_cast<SpriteDisplayData*>(bone->getDisplayData(0))->skinData);
        ArmatureBuilder::key(data.movement("m", 10), "s", 0);
        data.registerData();
        return Armature::create(name);
    }

    // The quad commands queued so far, in queue order.
    std::vector<const e2d::QuadCommand*> queuedQuads() const
    {
        // Only quad commands in the global-z-zero sub-queue of render queue 0 are collected; every
        // other command type is skipped.
        std::vector<const e2d::QuadCommand*> quads;
        const e2d::RenderQueue* queue = renderer->getRenderQueue(0);
        for (const e2d::RenderCommand* command : queue->getSubQueue(e2d::RenderQueue::GLOBALZ_ZERO)) {
            if (command->getType() == e2d::RenderCommand::Type::QUAD_COMMAND) {
                quads.push_back(static_cast<const e2d::QuadCommand*>(command));
            }
        }
        return quads;
    }

    e2d::SpriteFrame* plain = nullptr;
};

TEST_F(ArmatureDisplayTest, SkinQuadsAndTheirBlendAreQueuedInTheArmaturesSpace)
{
    // This registers "pre.png" so that display 1 of the bone has a premultiplied texture.
    addPremultipliedFrame();
    Armature* armature = skinned("skins", {"plain.png", "pre.png"}, [](BaseData& skin) {
        skin.x = 2;
        skin.y = 3;
    });
    armature->setPosition(5, 6);
    Bone* s = armature->getBone("s");

    // Worked numbers: the bone at (30, 40) plus the skin offset (2, 3) puts the centre at (32,
    // 43). The 10 x 20 frame then spans x 27..37 and y 33..53. The armature's (5, 6) is kept out
    // of the vertices and only appears in the model-view translation.
    armature->visit(renderer.get(), e2d::Mat4::IDENTITY, 0);
    std::vector<const e2d::QuadCommand*> quads = queuedQuads();
    ASSERT_EQ(quads.size(), 1u);
    // The frame, centred (anchor 0.5) at the bone's position plus the offset.
    const e2d::VertexQuad& quad = quads[0]->getQuads()[0];
    EXPECT_EQ(quads[0]->getQuadCount(), 1);
    EXPECT_EQ(quad.bl.position, e2d::Vec3(27, 33, 0));
    EXPECT_EQ(quad.br.position, e2d::Vec3(37, 33, 0));
    EXPECT_EQ(quad.tl.position, e2d::Vec3(27, 53, 0));
    EXPECT_EQ(quad.tr.position, e2d::Vec3(37, 53, 0));
    EXPECT_FLOAT_EQ(quads[0]->getModelView().m[12], 5) << "the armature's model-view transform";
    EXPECT_FLOAT_EQ(quads[0]->getModelView().m[13], 6);
    EXPECT_EQ(quads[0]->getTextureID(), plain->getTexture()->getName());
    // Rendering flushes the queue, so the next visit's quads are the only ones that queuedQuads
    // finds.
    renderer->render();

    struct Case {
        const char* name;
        int display;
        BlendFunc armatureBlend, boneBlend, queued;
    };
    // The rows show the choice. A bone blend other than the default wins over the armature's. The
    // armature's applies when the bone's is the default. With both at the default, the texture
    // decides: straight alpha gives ALPHA_NON_PREMULTIPLIED, and a premultiplied texture keeps
    // ALPHA_PREMULTIPLIED.
    const Case cases[] = {
        {"defaults, straight alpha", 0, BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ALPHA_PREMULTIPLIED,
         BlendFunc::ALPHA_NON_PREMULTIPLIED},
        {"defaults, premultiplied texture", 1, BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ALPHA_PREMULTIPLIED,
         BlendFunc::ALPHA_PREMULTIPLIED},
        {"the armature's", 0, BlendFunc::ADDITIVE, BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ADDITIVE},
        {"the bone's", 0, BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ADDITIVE, BlendFunc::ADDITIVE},
        {"the bone's over the armature's", 1, BlendFunc::ADDITIVE, BlendFunc::DISABLE, BlendFunc::DISABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->changeDisplayWithIndex(c.display, false);
        armature->setBlendFunc(c.armatureBlend);
        s->setBlendFunc(c.boneBlend);
        armature->visit(renderer.get(), e2d::Mat4::IDENTITY, 0);
        quads = queuedQuads();
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0]->getBlendType(), c.queued);
        renderer->render();
    }

    // An invisible skin queues a quad collapsed at the origin.
    s->getDisplayManager()->setVisible(false);
    armature->visit(renderer.get(), e2d::Mat4::IDENTITY, 0);
    quads = queuedQuads();
    ASSERT_EQ(quads.size(), 1u);
    for (const e2d::QuadVertex* corner : {&quads[0]->getQuads()[0].tl, &quads[0]->getQuads()[0].br}) {
        EXPECT_EQ(corner->position, e2d::Vec3(0, 0, 0));
    }
    renderer->render();
}

TEST_F(ArmatureDisplayTest, ASkinTakesItsOffsetFromItsDataAndFollowsItsBone)
{
    // A skin skew of 0.5 radians is 0.5·180/π ≈ 28.65 degrees. skewY comes out negated in the
    // node's rotation.
    Armature* armature = skinned("follow", {"plain.png"}, [](BaseData& skin) {
        skin.skewX = 0.5f;
        skin.skewY = 0.5f;
    });
    Bone* s = armature->getBone("s");
    auto* skin = dynamic_cast<Skin*>(s->getDisplayRenderNode());
    ASSERT_NE(skin, nullptr);
    EXPECT_NEAR(skin->getRotationSkewX(), 28.65f, 0.01f);
    EXPECT_NEAR(skin->getRotationSkewY(), -28.65f, 0.01f);
    EXPECT_FLOAT_EQ(skin->getSkinData().skewX, 0.5f);

    skin->updateTransform();
    const e2d::Vec3 before = skin->getQuad().bl.position;
    // Moving the bone needs the dirty flag for armature->update to recompute it. updateTransform
    // then rebuilds the quad, which moves by exactly the bone's 10 in x.
    s->setPosition(10, 0);
    s->setTransformDirty(true);
    armature->update(0);
    skin->updateTransform();
    EXPECT_NEAR(skin->getQuad().bl.position.x, before.x + 10, 1e-4);
    EXPECT_NEAR(skin->getQuad().bl.position.y, before.y, 1e-4);

    // In the world: the armature's transform after the skin's.
    armature->setPosition(100, 0);
    // The node-to-world x translation is the skin's node-to-parent x plus the armature's 100.
    EXPECT_NEAR(skin->getNodeToWorldTransform().m[12], skin->getNodeToParentTransform().m[12] + 100, 1e-4);

    // A missing frame makes no skin, silently.
    LogCapture log;
    // LogCapture counts the log lines written while it is alive, so a count of 0 shows the failed
    // lookup logged nothing.
    EXPECT_EQ(Skin::createWithSpriteFrameName("absent.png"), nullptr);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_NE(Skin::create(), nullptr);

    // Before version 0.3 a sprite display sits at its bone's rest transform.
    ArmatureBuilder old("old", 0.2f);
    old.bone("s", "", 7, 8, {"plain.png"});
    MovementData* om = old.movement("m", 10);
    ArmatureBuilder::key(om, "s", 0);
    old.registerData();
    auto* oldSkin = dynamic_cast<Skin*>(Armature::create("old")->getBone("s")->getDisplayRenderNode());
    ASSERT_NE(oldSkin, nullptr);
    EXPECT_FLOAT_EQ(oldSkin->getSkinData().x, 7);
    EXPECT_FLOAT_EQ(oldSkin->getSkinData().y, 8);
}

TEST_F(ArmatureDisplayTest, DisplaysSwitchByIndexBetweenSkinsNestedArmaturesAndParticles)
{
    // "inner" is registered first so that the nested armature display named "inner" can be built.
    // The bone "s" then holds three displays: sprite, armature and particles.
    ArmatureBuilder inner("inner");
    inner.bone("i", "", 0, 0, {"plain.png"});
    inner.registerData();
    ArmatureBuilder data("switch");
    BoneData* bone = data.bone("s", "", 0, 0, {"plain.png"});
    auto* nested = ArmatureDisplayData::create();
    nested->displayName = "inner";
    bone->addDisplayData(nested);
    auto* sparks = ParticleDisplayData::create();
    sparks->displayName = kSparks;
    bone->addDisplayData(sparks);
    data.bone("bare");
    data.registerData();
    Armature* armature = Armature::create("switch");
    Bone* s = armature->getBone("s");
    DisplayManager* displays = s->getDisplayManager();
    ASSERT_EQ(displays->getDecorativeDisplayList().size(), 3);

    // A bone without displays shows nothing and stays so.
    Bone* bare = armature->getBone("bare");
    EXPECT_TRUE(bare->getDisplayManager()->getDecorativeDisplayList().empty());
    EXPECT_EQ(bare->getDisplayRenderNodeType(), kDisplayNone);
    // With nothing shown, setVisible(false) leaves the manager reporting visible.
    bare->getDisplayManager()->setVisible(false);
    EXPECT_TRUE(bare->getDisplayManager()->isVisible()) << "nothing shown: unchanged";

    s->changeDisplayWithIndex(0, false);
    EXPECT_EQ(s->getDisplayRenderNodeType(), kDisplaySprite);
    e2d::Node* skin = s->getDisplayRenderNode();
    // Asking again for the index already shown, with force set, keeps the same node; only the
    // force flag is stored.
    s->changeDisplayWithIndex(0, true);
    EXPECT_EQ(s->getDisplayRenderNode(), skin);
    EXPECT_TRUE(displays->isForceChangeDisplay()) << "the same index only stores the flag";

    // The nested armature is linked both ways: as the bone's child armature and through each inner
    // bone's armature parent bone. Switching away clears both links.
    s->changeDisplayWithIndex(1, false);
    auto* child = dynamic_cast<Armature*>(s->getDisplayRenderNode());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(s->getDisplayRenderNodeType(), kDisplayArmature);
    EXPECT_EQ(s->getChildArmature(), child);
    EXPECT_EQ(child->getParentBone(), s);
    EXPECT_EQ(child->getBone("i")->getArmatureParentBone(), s);
    step(armature, 2);
    s->changeDisplayWithIndex(0, false);
    EXPECT_EQ(s->getChildArmature(), nullptr);
    EXPECT_EQ(child->getParentBone(), nullptr);

    // Particles restart each time they are shown; they live in the
    // armature's space without being its child.
    s->changeDisplayWithIndex(2, false);
    // The particle node's parent is the armature, yet it is absent from the armature's children
    // list. Ten steps advance its elapsed time, and hiding then showing it again restarts it at 0.
    auto* particles = dynamic_cast<e2d::ParticleSystemQuad*>(s->getDisplayRenderNode());
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->getParent(), armature);
    EXPECT_FALSE(armature->getChildren().contains(particles));
    step(armature, 10);
    EXPECT_GT(particles->getElapsed(), 0);
    armature->visit(renderer.get(), e2d::Mat4::IDENTITY, 0);
    renderer->render();
    s->changeDisplayWithIndex(0, false);
    s->changeDisplayWithIndex(2, false);
    EXPECT_FLOAT_EQ(particles->getElapsed(), 0);

    // An index past the end shows nothing.
    {
        LogCapture log;
        // Index 7 is past the three displays: an error is logged, no node is shown and the current
        // index becomes -1. Stepping and drawing afterwards must still run with nothing shown.
        s->changeDisplayWithIndex(7, false);
        EXPECT_TRUE(log.contains("display 7 does not exist"));
    }
    EXPECT_EQ(s->getDisplayRenderNode(), nullptr);
    EXPECT_EQ(displays->getCurrentDisplayIndex(), -1);
    EXPECT_EQ(displays->getDecorativeDisplayByIndex(7), nullptr);
    EXPECT_EQ(displays->getDecorativeDisplayByIndex(-1), nullptr);
    step(armature, 2);
    armature->visit(renderer.get(), e2d::Mat4::IDENTITY, 0);
    renderer->render();

    // Hidden, then shown again: the new display is hidden too.
    s->changeDisplayWithIndex(0, false);
    // The manager's hidden state is carried onto whichever display is shown next, here the nested
    // armature.
    displays->setVisible(false);
    EXPECT_FALSE(skin->isVisible());
    s->changeDisplayWithIndex(1, false);
    EXPECT_FALSE(s->getDisplayRenderNode()->isVisible());
    displays->setVisible(true);
}

TEST_F(ArmatureDisplayTest, PointsAreTestedOnTheShownSkinOnly)
{
    ArmatureBuilder inner("inner");
    inner.bone("i");
    inner.registerData();
    ArmatureBuilder data("touch");
    BoneData* bone = data.bone("s", "", 30, 40, {"plain.png"});
    auto* nested = ArmatureDisplayData::create();
    nested->displayName = "inner";
    bone->addDisplayData(nested);
    data.registerData();
    Armature* armature = Armature::create("touch");
    armature->setPosition(100, 100);
    Bone* s = armature->getBone("s");
    DisplayManager* displays = s->getDisplayManager();

    // Worked numbers: the armature at (100, 100) plus the bone at (30, 40) centres the skin at
    // (130, 140). The 10 x 20 frame covers x 125..135 and y 130..150, so (125.5, 131) is inside,
    // and (124, 140) and (130, 151) fall just outside.
    EXPECT_FALSE(displays->containPoint(130, 140)) << "nothing shown";
    s->changeDisplayWithIndex(0, false);
    armature->update(0);
    // The 10 x 20 skin is centred on the bone, in the world at (130, 140).
    EXPECT_TRUE(displays->containPoint(130, 140));
    EXPECT_TRUE(displays->containPoint(125.5f, 131));
    EXPECT_FALSE(displays->containPoint(124, 140));
    EXPECT_FALSE(displays->containPoint(130, 151));
    displays->setVisible(false);
    EXPECT_FALSE(displays->containPoint(130, 140)) << "hidden";
    displays->setVisible(true);
    s->changeDisplayWithIndex(1, false);
    EXPECT_FALSE(displays->containPoint(130, 140)) << "an armature display";
}

TEST_F(ArmatureDisplayTest, FrameNamesAndTextureRecordsIgnoreTheExtensionAndContoursMakeColliders)
{
    // The frame is "hero/arm.png" and the texture record is "hero/arm". Both display names resolve
    // to the same frame and take the record's pivot (0.5, 0.1) as the anchor. The record's
    // triangle contour gives each display a collider.
    addFrame("hero/arm.png", 10, 20, e2d::Color4B(0, 255, 0, 255));
    auto* texture = TextureData::create();
    texture->name = "hero/arm";
    texture->pivotX = 0.5f;
    texture->pivotY = 0.1f;
    auto* contour = ContourData::create();
    for (const e2d::Vec2& vertex : {e2d::Vec2(0, 0), e2d::Vec2(4, 0), e2d::Vec2(0, 6)}) {
        contour->addVertex(vertex);
    }
    texture->addContourData(contour);
    ArmatureDataManager::getInstance()->addTextureData("hero/arm", texture);

    ArmatureBuilder data("named");
    data.bone("s", "", 30, 40, {"hero/arm.png", "hero/arm"});
    MovementData* m = data.movement("m", 10);
    ArmatureBuilder::key(m, "s", 0);
    data.registerData();
    Armature* armature = Armature::create("named");
    armature->setPosition(100, 50);
    Bone* s = armature->getBone("s");
    s->setTransformDirty(true);
    armature->update(0);
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        // Each display has its own collider detector, and only the one for the shown display
        // (index 0) is active.
        DecorativeDisplay* display = s->getDisplayManager()->getDecorativeDisplayByIndex(index);
        auto* skin = dynamic_cast<Skin*>(display->getDisplay());
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->getDisplayName(), "hero/arm.png");
        EXPECT_EQ(skin->getAnchorPoint(), e2d::Vec2(0.5f, 0.1f));
        ASSERT_NE(display->getColliderDetector(), nullptr);
        EXPECT_EQ(display->getColliderDetector()->getActive(), index == 0) << "the shown display's is active";
    }

    ColliderDetector* detector = s->getColliderDetector();
    ASSERT_NE(detector, nullptr);
    ASSERT_EQ(detector->getColliderBodyList().size(), 1);
    const ColliderBody* body = detector->getColliderBodyList().at(0);
    ASSERT_EQ(body->getCalculatedVertexList().size(), 3u);
    // The contour sits at the skin's anchor, in the armature's parent's space.
    EXPECT_EQ(body->getCalculatedVertexList()[1], e2d::Vec2(100 + 30 + 4, 50 + 40));

    // Inactive, it keeps what it had however the bone moves.
    detector->setActive(false);
    // With the detector inactive, the update leaves the stored vertices alone. Once it is active
    // again, the bone's offset of 5 on its rest x of 30 moves them to x 135: (139, 90) and (135,
    // 96).
    s->setPosition(5, 0);
    s->setTransformDirty(true);
    armature->update(0);
    EXPECT_EQ(body->getCalculatedVertexList()[1], e2d::Vec2(100 + 30 + 4, 50 + 40));
    detector->setActive(true);
    s->setTransformDirty(true);
    armature->update(0);
    EXPECT_EQ(body->getCalculatedVertexList()[1], e2d::Vec2(100 + 35 + 4, 50 + 40));
    EXPECT_EQ(body->getCalculatedVertexList()[2], e2d::Vec2(100 + 35, 50 + 40 + 6));

    // Switching display moves the active collider along.
    s->changeDisplayWithIndex(1, false);
    // After the switch, the bone's detector is display 1's, which becomes active while display 0's
    // is turned off.
    EXPECT_FALSE(detector->getActive());
    EXPECT_TRUE(s->getColliderDetector()->getActive());

    // The debugging outline draws every contour.
    armature->drawContour();
}

TEST_F(ArmatureDisplayTest, TheArmatureTintsItsBonesDisplaysThroughTheirTweenColour)
{
    ArmatureBuilder data("tint");
    data.bone("s", "", 0, 0, {"plain.png"});
    MovementData* m = data.movement("m", 10);
    FrameData* frame = ArmatureBuilder::key(m, "s", 0);
    // The key frame's colour is applied to the skin when the armature is created. The armature's
    // colour and opacity then multiply it per channel in integer maths: 100·128/255 = 50 and
    // 200·128/255 = 100.
    frame->useColorInfo = true;
    frame->setColor(e2d::Color4B(100, 50, 25, 200));
    data.registerData();
    Armature* armature = Armature::create("tint");
    e2d::Node* skin = armature->getBone("s")->getDisplayRenderNode();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->getColor(), e2d::Color3B(100, 50, 25));
    EXPECT_EQ(skin->getOpacity(), 200);
    armature->setColor(e2d::Color3B(128, 255, 255));
    armature->setOpacity(128);
    EXPECT_EQ(skin->getColor(), e2d::Color3B(100 * 128 / 255, 50, 25));
    EXPECT_EQ(skin->getOpacity(), 200 * 128 / 255);
    EXPECT_EQ(armature->getBone("s")->getColor(), e2d::Color3B::WHITE) << "the bone stays white";
}

// ---- read-back --------------------------------------------------------------------

class ArmatureReadBackTest : public ArmatureRuntimeTest {
protected:
    ArmatureReadBackTest() : ArmatureRuntimeTest(96) {}
};

// Each shown display's box, in the armature's parent's space, by bone.
std::vector<std::pair<Bone*, e2d::Rect>> displayBoxes(Armature* armature)
{
    // Bones with no shown display are skipped. Each box is taken through the armature's
    // node-to-parent transform, so all boxes share the armature's parent's space.
    std::vector<std::pair<Bone*, e2d::Rect>> boxes;
    for (e2d::Node* child : armature->getChildren()) {
        auto* bone = dynamic_cast<Bone*>(child);
        if (bone && bone->getDisplayRenderNode()) {
            boxes.emplace_back(bone, e2d::RectApplyTransform(bone->getDisplayManager()->getBoundingBox(),
                                                              armature->getNodeToParentTransform()));
        }
    }
    return boxes;
}

TEST_F(ArmatureReadBackTest, TheArmatureOfOurOwnDrawsDifferentlyWhereItsBonesMoved)
{
    // The walk is paused at frames 0 and 10. Each frame is drawn and read back, and the display
    // boxes are recorded at the same moment.
    loadHero();
    Armature* armature = Armature::create("hero");
    ASSERT_NE(armature, nullptr);
    armature->setPosition(30, 20);
    ArmatureAnimation* animation = armature->getAnimation();
    animation->play("walk");

    animation->gotoAndPause(0);
    drawFrame(armature);
    const e2d::test::Pixels first = readBack();
    const auto firstBoxes = displayBoxes(armature);
    animation->gotoAndPause(10);
    drawFrame(armature);
    const e2d::test::Pixels second = readBack();
    const auto secondBoxes = displayBoxes(armature);

    // Where the boxes of the bones that moved lie, at either frame.
    std::vector<e2d::Rect> moved;
    // For each bone found at both frames with a changed box, both boxes are kept. Every changed
    // pixel must then lie inside one of them, with a one-pixel margin on each side.
    for (const auto& [bone, box] : firstBoxes) {
        for (const auto& [otherBone, otherBox] : secondBoxes) {
            if (bone == otherBone && !box.equals(otherBox)) {
                moved.push_back(box);
                moved.push_back(otherBox);
            }
        }
    }
    ASSERT_FALSE(moved.empty());
    auto inMovedBox = [&](int x, int y) {
        return std::any_of(moved.begin(), moved.end(), [&](const e2d::Rect& r) {
            return x >= r.getMinX() - 1 && x <= r.getMaxX() + 1 && y >= r.getMinY() - 1 && y <= r.getMaxY() + 1;
        });
    };
    auto isRed = [](const e2d::test::Rgba& c) { return c.r > 200 && c.g < 60 && c.b < 60 && c.a > 200; };

    int differing = 0, strays = 0, redFirst = 0, redSecond = 0;
    for (int y = 0; y < first.height; ++y) {
        for (int x = 0; x < first.width; ++x) {
            const e2d::test::Rgba a = first.at(x, y);
            const e2d::test::Rgba b = second.at(x, y);
            redFirst += isRed(a);
            redSecond += isRed(b);
            // The summed channel difference must exceed 8 for a pixel to count as changed, so
            // small differences are ignored.
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a) > 8) {
                ++differing;
                strays += !inMovedBox(x, y);
            }
        }
    }
    EXPECT_GT(differing, 20) << "the walk moves the body and swings the arm";
    EXPECT_EQ(strays, 0) << "pixels change only where bones moved";
    EXPECT_GT(redFirst, 0) << "the body is drawn";
    EXPECT_GT(redSecond, 0);
    // Only on failure is this call made with tolerance 0, to write both images, as its message
    // says.
    if (HasFailure()) {
        EXPECT_TRUE(imageNear(second, first, 0)) << "(writes both images)";
    }
}

} // namespace
} // namespace editor::test
