// Layout drawing read back from the headless GL view: backgrounds (colour,
// gradient, image, nine-sliced image, sprite frame) and clipping by stencil
// and by scissor, for any anchor, nested in either order, following a moved
// layout, and nested past the stencil bits.

#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Scale9Sprite.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/scene/DrawFixture.h"
#include "tests/engine/widgets/WidgetStage.h"
#include "tests/support/PngWriter.h"

#include <functional>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using ui::Layout;
using ui::Widget;
using Clip = Layout::ClippingType;

// A layout whose stencil node a test may look at.
class InspectedLayout : public Layout {
public:
    // stencil only exposes the protected _clippingStencil, so a test can see when the layout
    // creates and drops it; it adds no behaviour.
    static InspectedLayout* create() { return initAndAutorelease(new InspectedLayout()); }
    DrawNode* stencil() const { return _clippingStencil; }
};

// A colour layer over (x0, y0) … (x1, y1) of its parent's space.
LayerColor* rectangle(float x0, float y0, float x1, float y1, const Color4B& color)
{
    // The layer is sized from the corner difference and placed at the lower corner. For example,
    // rectangle(-100, 0, 200, 10) is a 300 x 10 layer at (-100, 0).
    LayerColor* layer = LayerColor::createWithColor(color, x1 - x0, y1 - y0);
    layer->setPosition(Vec2(x0, y0));
    return layer;
}

// Red over far more than the stage, whatever the parent's place.
LayerColor* redEverywhere()
{
    // The 1000 x 1000 square covers any clip region near the parent. Inside a clip every pixel is
    // red, so a clear pixel there can only come from clipping.
    return rectangle(-500, -500, 500, 500, Color4B(255, 0, 0, 255));
}

// A layout of `size` whose content box lies at world `origin`.
Layout* layoutAt(const Vec2& origin, const Size& size, const Vec2& anchor = Vec2::ZERO)
{
    Layout* layout = Layout::create();
    layout->setContentSize(size);
    layout->setAnchorPoint(anchor);
    // The position is shifted by size times anchor so that the content box's lower-left corner
    // lands on origin. For example, origin (40, 40), size 40 x 40 and anchor (0.25, 0.75) give
    // position (50, 70), and the box runs 50 − 10 = 40 … 80 on x and 70 − 30 = 40 … 80 on y.
    layout->setPosition(Vec2(origin.x + size.width * anchor.x, origin.y + size.height * anchor.y));
    return layout;
}

Layout* clipping(Clip type, const Vec2& origin, const Size& size, const Vec2& anchor = Vec2::ZERO)
{
    Layout* layout = layoutAt(origin, size, anchor);
    // Both the type and the switch are set; the last test shows the stencil node depends on both.
    layout->setClippingType(type);
    layout->setClippingEnabled(true);
    return layout;
}

const char* nameOf(Clip type)
{
    // Used only to label failure messages; any type other than STENCIL is named "scissor".
    return type == Clip::STENCIL ? "stencil" : "scissor";
}

// 30 x 30: red 10 x 10 corners, green edges, blue centre.
std::vector<uint8_t> ninePatchPixels()
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Each pixel belongs to one of three 10-pixel columns and rows. Cell (1, 1) is the
            // centre. Other cells in the middle row or column are edges, and the rest are corners.
            // Corners get red, edges green and the centre blue, all opaque. For example, pixel (5,
            // 15) is column 0, row 1: an edge, so green.
            const int column = x / 10;
            const int row = y / 10;
            const bool centre = column == 1 && row == 1;
            const bool edge = !centre && (column == 1 || row == 1);
            rgba.insert(rgba.end(), {static_cast<uint8_t>(!centre && !edge ? 255 : 0),
                                     static_cast<uint8_t>(edge ? 255 : 0), static_cast<uint8_t>(centre ? 255 : 0), 255});
        }
    }
    return rgba;
}

using LayoutDrawTest = WidgetStage;

// --- backgrounds -------------------------------------------------------------------------

TEST_F(LayoutDrawTest, BackgroundColoursAndGradients)
{
    // The layout covers world 20 … 60 on both axes. Probes at 10 and 70 lie outside it.
    Layout* layout = layoutAt(Vec2(20, 20), Size(40, 40));
    scene->addChild(layout);

    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    layout->setBackGroundColor(Color3B(255, 0, 0));
    frame();
    expectPixels({{"inside", 30, 30, kRed}, {"corner", 21, 59, kRed}, {"outside", 10, 10, kClear},
                  {"right of it", 70, 30, kClear}},
                 "solid");

    // Red at opacity 128 over the clear stage should read back close to 128 in red; the check
    // allows 3 either way.
    layout->setBackGroundColorOpacity(128);
    frame();
    EXPECT_NEAR(lastFrame().at(30, 30).r, 128, 3) << "half opaque";

    // With the default vector the start colour is at the top (y 59) and the end colour at the
    // bottom (y 20). The 240 / 15 bounds allow for interpolation, because these probes sit one
    // pixel inside the ends.
    layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    layout->setBackGroundColorOpacity(255);
    layout->setBackGroundColorGradient(Color3B(255, 0, 0), Color3B(0, 0, 255));
    frame();
    const Rgba top = lastFrame().at(40, 59);
    const Rgba bottom = lastFrame().at(40, 20);
    EXPECT_GT(top.r, 240) << "the start colour at the top";
    EXPECT_LT(top.b, 15);
    EXPECT_GT(bottom.b, 240) << "the end colour at the bottom";
    EXPECT_LT(bottom.r, 15);

    // The vector (1, 0) turns the gradient sideways, so red starts at x 20 and blue ends at x 59.
    layout->setBackGroundColorVector(Vec2(1, 0));
    frame();
    EXPECT_GT(lastFrame().at(20, 40).r, 240) << "left to right";
    EXPECT_GT(lastFrame().at(59, 40).b, 240);
}

TEST_F(LayoutDrawTest, BackgroundImagesFromFilesAndFrames)
{
    const std::string green = solidPng("green.png", 20, 20, kGreen);
    Layout* layout = layoutAt(Vec2(20, 20), Size(40, 40));
    scene->addChild(layout);

    // Without nine-slice the 20 x 20 image keeps its own size and is centred in the 40 x 40
    // layout, covering 30 … 50. So (31, 31) is green and (25, 25) clear.
    layout->setBackGroundImage(green);
    frame();
    expectPixels({{"the image, centred", 40, 40, kGreen}, {"its corner", 31, 31, kGreen},
                  {"beside the unscaled image", 25, 25, kClear}},
                 "plain image");

    // The tint multiplies each channel: green (0, 255, 0) times blue (0, 0, 255) is 0 in all
    // three, so the pixel reads opaque black.
    layout->setBackGroundImageColor(Color3B(0, 0, 255));
    frame();
    EXPECT_TRUE(pixelIs(40, 40, Rgba{0, 0, 0, 255})) << "green tinted blue shows black";

    // Nine-sliced and stretched over the layout.
    std::vector<uint8_t> patch = ninePatchPixels();
    const std::string nine = folder.file("nine.png");
    ASSERT_TRUE(writePng(nine, patch.data(), 30, 30));
    // The white tint undoes the blue. The layout is then moved and resized to cover world 10 … 100
    // by 20 … 80.
    layout->setBackGroundImageColor(Color3B::WHITE);
    layout->setBackGroundImageScale9Enabled(true);
    layout->setBackGroundImage(nine);
    // The insets mark the centre cell of the 30 x 30 image. The 10-pixel corners are drawn
    // unscaled at each corner of the 90 x 60 layout, while the edges and centre stretch. The edge
    // probe at x 25 stays clear of the corner seam at x 20.
    layout->setBackGroundImageCapInsets(Rect(10, 10, 10, 10));
    layout->setContentSize(Size(90, 60));
    layout->setPosition(Vec2(10, 20));
    frame();
    expectPixels({{"bottom-left corner", 11, 21, kRed},
                  {"its inner pixel", 19, 29, kRed},
                  {"bottom edge (clear of the filtered seam)", 25, 21, kGreen},
                  {"top-right corner", 99, 79, kRed},
                  {"its inner pixel", 91, 71, kRed},
                  {"centre", 55, 50, kBlue},
                  {"outside", 5, 50, kClear}},
                 "nine-sliced");

    // A sprite frame by name.
    Texture2D* texture = DrawFixture::makeTexture(16, 16, [](int, int) { return Color4B(255, 255, 255, 255); });
    // The frame is registered in the SpriteFrameCache under "white". The PLIST kind then loads it
    // by that name.
    SpriteFrameCache::getInstance()->addSpriteFrame(
        SpriteFrame::createWithTexture(texture, Rect(0, 0, 16, 16), false, Vec2::ZERO, Size(16, 16)), "white");
    Layout* framed = layoutAt(Vec2(100, 100), Size(20, 20));
    framed->setBackGroundImage("white", Widget::TextureResType::PLIST);
    scene->addChild(framed);
    frame();
    // The 16 x 16 frame is centred in the 20 x 20 layout at 100 … 120, covering 102 … 118. So x
    // 110 is white and x 101 clear.
    expectPixels({{"the frame", 110, 110, kWhite}, {"beside it", 101, 101, kClear}}, "sprite frame");
}

TEST_F(LayoutDrawTest, BackgroundRenderersComeAndGo)
{
    Layout* layout = layoutAt(Vec2::ZERO, Size(40, 30));
    layout->setBackGroundColor(Color3B(1, 2, 3));
    layout->setBackGroundColorOpacity(44);
    layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    // The colour and opacity are set before any layer exists. Going straight to GRADIENT creates
    // only the gradient layer, sized to the 40 x 30 content.
    EXPECT_EQ(layout->getBackGroundColorLayer(), nullptr) << "none to gradient: the gradient only";
    ASSERT_NE(layout->getBackGroundGradientLayer(), nullptr);
    EXPECT_TRUE(layout->getBackGroundGradientLayer()->getContentSize().equals(Size(40, 30)));

    // Switching to SOLID drops the gradient and builds the colour layer with the colour and
    // opacity stored earlier. Its z order of −2 keeps it below the background image at −1.
    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    EXPECT_EQ(layout->getBackGroundGradientLayer(), nullptr);
    ASSERT_NE(layout->getBackGroundColorLayer(), nullptr);
    EXPECT_EQ(layout->getBackGroundColorLayer()->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(layout->getBackGroundColorLayer()->getOpacity(), 44);
    EXPECT_EQ(layout->getBackGroundColorLayer()->getLocalZOrder(), -2);
    // The colour layer follows later changes of content size.
    layout->setContentSize(Size(10, 20));
    EXPECT_TRUE(layout->getBackGroundColorLayer()->getContentSize().equals(Size(10, 20)));
    layout->setBackGroundColorType(Layout::BackGroundColorType::NONE);
    EXPECT_EQ(layout->getBackGroundColorLayer(), nullptr);
    // After NONE, no protected children remain, so no background renderer is left behind.
    EXPECT_TRUE(layout->getProtectedChildren().empty());

    // Nine-slice before any image: an empty renderer that a later image fills.
    layout->setBackGroundImageScale9Enabled(true);
    ui::Scale9Sprite* image = layout->getBackGroundImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getSprite(), nullptr);
    EXPECT_EQ(image->getLocalZOrder(), -1);
    const std::string white = solidPng("white.png", 12, 12, kWhite);
    layout->setBackGroundImage(white);
    EXPECT_EQ(layout->getBackGroundImage(), image);
    EXPECT_NE(image->getSprite(), nullptr);
    EXPECT_TRUE(image->isScale9Enabled());
    EXPECT_TRUE(image->getContentSize().equals(Size(10, 20))) << "stretched over the layout";
    // (5, 10) is the centre of the 10 x 20 layout.
    EXPECT_TRUE(image->getPosition().equals(Vec2(5, 10)));

    // An empty name is ignored, while removeBackGroundImage drops the renderer and clears the
    // stored name.
    layout->setBackGroundImage("");
    EXPECT_EQ(layout->getBackGroundImageFileName(), white) << "an empty name changes nothing";
    layout->removeBackGroundImage();
    EXPECT_EQ(layout->getBackGroundImage(), nullptr);
    EXPECT_EQ(layout->getBackGroundImageFileName(), "");
}

// --- clipping ---------------------------------------------------------------------------

TEST_F(LayoutDrawTest, ClipsToItsRectangleWhateverTheAnchor)
{
    // Every type and anchor pair gets a fresh layout, which is removed at the end of each pass so
    // passes do not stack on the stage.
    for (Clip type : {Clip::STENCIL, Clip::SCISSOR}) {
        for (const Vec2& anchor : {Vec2::ZERO, Vec2(0.5f, 0.5f), Vec2(1, 1), Vec2(0.25f, 0.75f)}) {
            // The content box covers world 40 … 80 whatever the anchor.
            Layout* layout = clipping(type, Vec2(40, 40), Size(40, 40), anchor);
            layout->addChild(redEverywhere());
            scene->addChild(layout);
            frame();
            // Each probe sits about two pixels inside or outside an edge of the 40 … 80 box.
            expectPixels({{"inside, bottom left", 41, 41, kRed},
                          {"inside, top right", 78, 78, kRed},
                          {"left", 38, 60, kClear},
                          {"right", 82, 60, kClear},
                          {"below", 60, 38, kClear},
                          {"above", 60, 82, kClear}},
                         std::string(nameOf(type)) + ", anchor (" + std::to_string(anchor.x) + ", "
                             + std::to_string(anchor.y) + ")");
            layout->removeFromParent();
        }
    }
}

TEST_F(LayoutDrawTest, NestedClippingShowsTheOverlapAndRestoresTheOuterClip)
{
    for (Clip outerType : {Clip::STENCIL, Clip::SCISSOR}) {
        for (Clip innerType : {Clip::STENCIL, Clip::SCISSOR}) {
            // Outer: world 20 … 80. Inner: world 50 … 110.
            Layout* outer = clipping(outerType, Vec2(20, 20), Size(60, 60));
            Layout* inner = clipping(innerType, Vec2(30, 30), Size(60, 60));
            inner->addChild(redEverywhere());
            outer->addChild(inner, 0);
            // Drawn after the inner layout: a blue strip along the bottom,
            // across the whole stage, that only the outer clip may cut.
            outer->addChild(rectangle(-100, 0, 200, 10, Color4B(0, 0, 255, 255)), 1);
            scene->addChild(outer);
            frame();
            const std::string context = std::string("outer ") + nameOf(outerType) + ", inner " + nameOf(innerType);
            expectPixels({{"in both", 65, 65, kRed},
                          {"in the outer only", 35, 65, kClear},
                          {"in the inner only", 95, 95, kClear},
                          {"the strip inside the outer", 25, 25, kBlue},
                          {"the strip left of the outer", 10, 25, kClear},
                          {"the strip right of the outer", 95, 25, kClear}},
                         context);
            outer->removeFromParent();
        }
    }
}

TEST_F(LayoutDrawTest, AScissorRectangleIsCutToTheClippingLayoutsAbove)
{
    struct Case {
        const char* name;
        Vec2 innerOrigin; // in the outer layout's space
        Size innerSize;
        Rect expected;
    };
    // The outer layout clips world 20 … 80.
    const Case cases[] = {
        {"inside", Vec2(10, 10), Size(20, 20), Rect(30, 30, 20, 20)},
        {"reaching below", Vec2(10, -15), Size(20, 30), Rect(30, 20, 20, 15)},
        {"reaching left and above", Vec2(-10, 50), Size(30, 30), Rect(20, 70, 20, 10)},
        {"wholly outside", Vec2(100, 10), Size(20, 20), Rect(80, 30, 0, 20)},
    };
    for (Clip outerType : {Clip::STENCIL, Clip::SCISSOR}) {
        for (const Case& c : cases) {
            Layout* outer = clipping(outerType, Vec2(20, 20), Size(60, 60));
            Layout* inner = clipping(Clip::SCISSOR, c.innerOrigin, c.innerSize);
            outer->addChild(inner);
            scene->addChild(outer);
            const Rect& rect = inner->clippingRectangle();
            EXPECT_TRUE(rect.equals(c.expected))
                << c.name << " under " << nameOf(outerType) << ": (" << rect.origin.x << ", " << rect.origin.y << ", "
                << rect.size.width << ", " << rect.size.height << ")";
            outer->removeFromParent();
        }
    }
}

TEST_F(LayoutDrawTest, TheScissorFollowsALayoutThatMovesScalesOrTurns)
{
    // The holder lets a step move the parent alone.
    Node* holder = Node::create();
    scene->addChild(holder);
    Layout* layout = clipping(Clip::SCISSOR, Vec2(20, 20), Size(40, 40));
    layout->addChild(redEverywhere());
    holder->addChild(layout);
    frame();
    expectPixels({{"inside", 30, 30, kRed}, {"outside", 70, 70, kClear}}, "at first");

    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<Probe> probes;
    };
    // The steps build on each other. After "moved" the box covers 60 … 100. The parent's move of
    // −40 brings it to 20 … 60. Scale 2 with anchor zero keeps that corner and grows the box to 20
    // … 100. A quarter turn of a square about its centre at 64 covers the same 44 … 84, and so
    // does the mirror, so x 88 stays clear.
    const Step steps[] = {
        {"moved", [&] { layout->setPosition(Vec2(60, 60)); },
         {{"new place", 70, 70, kRed}, {"old place", 30, 30, kClear}}},
        {"its parent moved", [&] { holder->setPosition(Vec2(-40, -40)); },
         {{"new place", 30, 30, kRed}, {"old place", 70, 70, kClear}}},
        {"scaled", [&] { layout->setScale(2); },
         {{"grown", 90, 90, kRed}, {"below it", 10, 10, kClear}}},
        {"turned a quarter about its centre",
         [&] {
             // The scale and the parent's offset are undone first, so the turn acts on a plain 40
             // x 40 box centred at 64.
             layout->setScale(1);
             layout->setAnchorPoint(Vec2(0.5f, 0.5f));
             holder->setPosition(Vec2::ZERO);
             layout->setPosition(Vec2(64, 64));
             layout->setRotation(90);
         },
         {{"inside", 50, 50, kRed}, {"inside", 80, 80, kRed}, {"outside", 40, 64, kClear}}},
        {"mirrored",
         [&] {
             layout->setRotation(0);
             layout->setFlippedX(true);
         },
         {{"inside", 50, 50, kRed}, {"outside", 88, 64, kClear}}},
    };
    for (const Step& step : steps) {
        step.change();
        frame();
        expectPixels(step.probes, step.name);
    }
}

TEST_F(LayoutDrawTest, StencilLevelsAreSharedWithClippingNodes)
{
    // A clipping node (world 50 … 110) inside a stencil layout (20 … 80).
    Layout* layout = clipping(Clip::STENCIL, Vec2(20, 20), Size(60, 60));
    DrawNode* shape = DrawNode::create();
    shape->drawSolidRect(Vec2(30, 30), Vec2(90, 90), Color4F(0, 1, 0, 1));
    ClippingNode* node = ClippingNode::create(shape);
    node->addChild(redEverywhere());
    layout->addChild(node);
    scene->addChild(layout);
    frame();
    expectPixels({{"in both", 65, 65, kRed}, {"in the layout only", 35, 35, kClear}, {"in the node only", 95, 95, kClear}});
}

TEST_F(LayoutDrawTest, NestingPastTheStencilBitsLogsOnceAndStaysBalanced)
{
    // Eight levels clip to world 0 … 60; the ninth has no bit left.
    Node* parent = scene;
    for (int level = 0; level < 8; ++level) {
        Layout* layout = clipping(Clip::STENCIL, Vec2::ZERO, Size(60, 60));
        parent->addChild(layout);
        parent = layout;
    }
    Layout* deepest = clipping(Clip::STENCIL, Vec2(30, 30), Size(5, 5));
    deepest->addChild(rectangle(-30, -30, 70, -10, Color4B(0, 255, 0, 255)));
    parent->addChild(deepest);

    LogCapture log;
    // Two frames, yet the log holds one line, so the message is written once rather than every
    // frame.
    for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
        frame();
        expectPixels({{"unclipped by its own level", 10, 10, kGreen},
                      {"still clipped by the levels above", 65, 10, kClear}});
    }
    EXPECT_EQ(log.count(), 1u);
    EXPECT_TRUE(log.contains("stencil bits"));

    // The level count is balanced: a single layout clips again.
    scene->removeAllChildren();
    Layout* single = clipping(Clip::STENCIL, Vec2(40, 40), Size(40, 40));
    single->addChild(redEverywhere());
    scene->addChild(single);
    frame();
    expectPixels({{"inside", 60, 60, kRed}, {"outside", 20, 60, kClear}}, "afterwards");
}

TEST_F(LayoutDrawTest, TheStencilNodeExistsWhileStencilClippingIsOn)
{
    InspectedLayout* layout = InspectedLayout::create();
    layout->setContentSize(Size(40, 40));
    scene->addChild(layout);
    // Enabling clipping with the default type creates the stencil node, which enters the scene
    // since the layout is running. Switching to SCISSOR drops it while clipping stays on,
    // switching back to STENCIL recreates it, and disabling drops it again.
    EXPECT_EQ(layout->stencil(), nullptr);
    layout->setClippingEnabled(true);
    ASSERT_NE(layout->stencil(), nullptr);
    EXPECT_TRUE(layout->stencil()->isRunning()) << "entered with the running layout";
    layout->setClippingType(Clip::SCISSOR);
    EXPECT_EQ(layout->stencil(), nullptr);
    EXPECT_TRUE(layout->isClippingEnabled());
    layout->setClippingType(Clip::STENCIL);
    EXPECT_NE(layout->stencil(), nullptr);
    layout->setClippingEnabled(false);
    EXPECT_EQ(layout->stencil(), nullptr);
}

} // namespace
} // namespace e2d::test
