// Stencil clipping read back from the headless surface (8 stencil bits):
// plain, inverted, nested, by alpha threshold, too deep, and the GL state
// left behind.

#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/scene/DrawingFixture.h"

#include <string>

namespace e2d::test {
namespace {

using ClippingNodeTest = DrawingTest;

// A draw node holding one filled rectangle.
DrawNode* rect(float x0, float y0, float x1, float y1, const Color4F& color)
{
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(x0, y0), Vec2(x1, y1), color);
    return node;
}

// Covers 0 … 64 on both axes, every point these tests sample.
DrawNode* fullSurface(const Color4F& color)
{
    return rect(0, 0, 64, 64, color);
}

// Float colours are used for drawing; the Rgba values are used to compare read-back pixels.
const Color4F kRedF(1, 0, 0, 1);
const Color4F kGreenF(0, 1, 0, 1);

TEST_F(ClippingNodeTest, ChildrenShowOnlyWhereTheStencilDrewOrInvertedOnlyWhereItDidNot)
{
    for (bool inverted : {false, true}) {
        // Clearing before each pass stops pixels from the plain pass leaking into the inverted
        // one.
        clearSurface();
        ClippingNode* clip = ClippingNode::create(rect(16, 16, 48, 48, kGreenF));
        clip->setInverted(inverted);
        clip->addChild(fullSurface(kRedF));
        const Rgba inside = inverted ? kClear : kRed;
        const Rgba outside = inverted ? kRed : kClear;
        // The stencil spans 16 … 48, so (17, 47) sits just inside its corner and checks the edges,
        // not only the centre.
        expectPixels(frame(clip),
                     {{"inside the stencil", 32, 32, inside}, {"inside the stencil's corner", 17, 47, inside},
                      {"left of the stencil", 8, 32, outside}, {"above the stencil", 32, 56, outside}},
                     inverted ? "inverted" : "plain");
    }
}

TEST_F(ClippingNodeTest, NestedClippingShowsOnlyWhereBothStencilsDrew)
{
    // Red sits at z 0 and the inner clipping node at z 1 above it, so green covers red where both
    // stencils drew.
    ClippingNode* outer = ClippingNode::create(rect(0, 0, 40, 40, kGreenF));
    outer->addChild(fullSurface(kRedF), 0);
    ClippingNode* inner = ClippingNode::create(rect(24, 24, 64, 64, kGreenF));
    inner->addChild(fullSurface(kGreenF));
    outer->addChild(inner, 1);

    // (50, 50) is inside the inner stencil but outside the outer one, which shows that the inner
    // level is still bounded by the outer.
    expectPixels(frame(outer), {{"in both stencils", 32, 32, kGreen},
                                {"in the outer stencil only", 8, 8, kRed},
                                {"in the inner stencil only", 50, 50, kClear},
                                {"in neither", 50, 8, kClear}});
}

TEST_F(ClippingNodeTest, WithoutChildrenNothingIsDrawnNotEvenTheStencil)
{
    ClippingNode* clip = ClippingNode::create(rect(16, 16, 48, 48, kGreenF));
    // The counter is reset so only this render's batches are counted.
    renderer->setDrawnBatches(0);
    render(clip);
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
}

TEST_F(ClippingNodeTest, WithoutAStencilChildrenShowNowhereOrEverywhereInverted)
{
    for (bool inverted : {false, true}) {
        clearSurface();
        // With no stencil, plain clipping hides every child and inverted clipping shows them all.
        ClippingNode* clip = ClippingNode::create(nullptr);
        clip->setInverted(inverted);
        clip->addChild(fullSurface(kRedF));
        const Pixels pixels = frame(clip);
        EXPECT_TRUE(pixelNear(pixels, 32, 32, inverted ? kRed : kClear)) << "inverted " << inverted;
    }
}

TEST_F(ClippingNodeTest, AnAlphaThresholdDropsTransparentStencilPixels)
{
    // Left half opaque, right half transparent.
    Texture2D* texture = DrawFixture::makeTexture(8, 8, [](int x, int) {
        return x < 4 ? Color4B(255, 255, 255, 255) : Color4B(0, 0, 0, 0);
    });
    ASSERT_NE(texture, nullptr);
    GLProgram* alphaTest = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColorAlphaTest_NoMV");

    struct Case {
        float threshold;
        Rgba rightHalf;
    };
    // A threshold of 1 keeps every stencil pixel, even transparent ones, so the right half shows
    // red. At 0.5 the transparent pixels are dropped and that half stays clear.
    for (const Case& c : {Case{1.0f, kRed}, Case{0.5f, kClear}}) {
        clearSurface();
        Sprite* stencil = Sprite::createWithTexture(texture);
        // An 8-pixel texture at scale 4 is 32 points wide; centred at 32 it spans 16 … 48. The
        // opaque half is 16 … 32, so (20, 32) is opaque, (44, 32) transparent and (8, 32) outside.
        stencil->setScale(4); // 32 × 32 points, over 16 … 48
        stencil->setPosition(Vec2(32, 32));
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAlphaThreshold(c.threshold);
        clip->addChild(fullSurface(kRedF));
        expectPixels(frame(clip),
                     {{"opaque half", 20, 32, kRed}, {"transparent half", 44, 32, c.rightHalf},
                      {"outside", 8, 32, kClear}},
                     "threshold " + std::to_string(c.threshold));
        // Below 1 the stencil is switched to the alpha-test program, and it still has that program
        // after the frame.
        EXPECT_EQ(stencil->getGLProgram() == alphaTest, c.threshold < 1.0f) << "the stencil keeps the program";
    }
}

TEST_F(ClippingNodeTest, StencilAndDepthStateAreRestored)
{
    // Start from a state unlike the clipping node's.
    glDisable(GL_STENCIL_TEST);
    // Each value differs from what the clipping node sets, so any value not restored shows up
    // below.
    glStencilFunc(GL_LEQUAL, 3, 0x0F);
    glStencilOp(GL_INCR, GL_DECR, GL_INVERT);
    glStencilMask(0xF0);
    glDepthMask(GL_TRUE);

    ClippingNode* clip = ClippingNode::create(rect(16, 16, 48, 48, kGreenF));
    clip->addChild(fullSurface(kRedF));
    render(clip);

    auto integer = [](GLenum what) {
        GLint value = 0;
        glGetIntegerv(what, &value);
        return value;
    };
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    // Each query checks one piece of stencil or depth state against the values set before the
    // render.
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(integer(GL_STENCIL_FUNC), GL_LEQUAL);
    EXPECT_EQ(integer(GL_STENCIL_REF), 3);
    EXPECT_EQ(integer(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(integer(GL_STENCIL_FAIL), GL_INCR);
    EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_FAIL), GL_DECR);
    EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_PASS), GL_INVERT);
    EXPECT_EQ(integer(GL_STENCIL_WRITEMASK), 0xF0);
    EXPECT_EQ(depthMask, GL_TRUE);
}

TEST_F(ClippingNodeTest, NestingPastTheStencilBitsLogsOnceAndLeavesThatLevelUnclipped)
{
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // The level counts below assume exactly 8 stencil bits; on other surfaces the test stops here.
    ASSERT_EQ(stencilBits, 8);

    // Eight levels clip to the lower-left 48 × 48; the ninth has no bit left.
    Node* root = Node::create();
    Node* parent = root;
    // Each level takes one stencil bit, so these eight levels use every bit and all clip to 0 …
    // 48.
    for (int level = 0; level < 8; ++level) {
        ClippingNode* clip = ClippingNode::create(rect(0, 0, 48, 48, kGreenF));
        parent->addChild(clip);
        parent = clip;
    }
    // The ninth level gets no bit, so its red stencil clips nothing; its child is bounded only by
    // the eight levels above.
    ClippingNode* deepest = ClippingNode::create(rect(30, 30, 40, 40, kRedF));
    deepest->addChild(rect(0, 0, 64, 20, kGreenF));
    parent->addChild(deepest);

    LogCapture log;
    // The scene is drawn twice, so a log count of 1 shows the warning comes once rather than once
    // per frame.
    for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
        clearSurface();
        // (56, 10) lies inside the child's strip (0 … 64 by 0 … 20) but outside the enclosing 48 ×
        // 48, so it stays clear.
        expectPixels(frame(root), {{"the deepest child, unclipped by its own stencil", 10, 10, kGreen},
                                   {"still clipped by the enclosing levels", 56, 10, kClear},
                                   {"the unused stencil leaves no colour", 35, 35, kClear}});
    }
    EXPECT_EQ(log.count(), 1u);
    EXPECT_TRUE(log.contains("stencil bits"));

    // The level counter is balanced again: a single clipping node clips.
    clearSurface();
    // A fresh single clipping node must clip normally, which would fail if the overflowing level
    // had left the level counter raised.
    ClippingNode* clip = ClippingNode::create(rect(16, 16, 48, 48, kGreenF));
    clip->addChild(fullSurface(kRedF));
    expectPixels(frame(clip), {{"inside", 32, 32, kRed}, {"outside", 8, 32, kClear}});
}

TEST_F(ClippingNodeTest, TheStencilEntersAndExitsWithTheNode)
{
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    // The scene is made the running one here, so children added to it are entered and start
    // running.
    director->setNextScene();

    Node* stencil = rect(0, 0, 8, 8, kGreenF);
    ClippingNode* clip = ClippingNode::create(stencil);
    EXPECT_EQ(clip->getStencil(), stencil);
    // The stencil is not running while its clipping node sits outside a running scene. It starts
    // and stops with that node.
    EXPECT_FALSE(stencil->isRunning());
    scene->addChild(clip);
    EXPECT_TRUE(stencil->isRunning());
    clip->removeFromParent();
    EXPECT_FALSE(stencil->isRunning());
}

} // namespace
} // namespace e2d::test
