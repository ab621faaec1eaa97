// Layers: the colour layer's rectangle and blending read back, the gradient's
// corner colours, and the layer's input listeners (one of each kind, linked
// and replaced as the settings change).

#include "tests/engine/scene/DrawFixture.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerKeyboard.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/platform/AccelerometerDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

namespace e2d::test {
namespace {

class LayerTest : public DrawFixture {
protected:
    // A 128 by 128 surface is large enough for the 100 by 50 rectangle placed at (10, 20).
    LayerTest() : DrawFixture(128, 128) {}
};

// Compares all four channels with a tolerance of 1e-4, since corner colours come from bytes
// divided by 255.
void expectColour(const Color4F& actual, const Color4F& expected, const char* what)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-4f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-4f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-4f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-4f) << what;
}

TEST_F(LayerTest, ColourLayerDrawsItsRectangleWithNonPremultipliedBlending)
{
    LayerColor* layer = LayerColor::createWithColor(Color4B(255, 0, 0, 128), 100, 50);
    ASSERT_NE(layer, nullptr);
    // The corners come in strip order: bottom left, bottom right, top left, top right, spanning
    // the size given at creation.
    const Vec2* corners = layer->getSquareVertices();
    EXPECT_TRUE(corners[0].equals(Vec2(0, 0)));
    EXPECT_TRUE(corners[1].equals(Vec2(100, 0)));
    EXPECT_TRUE(corners[2].equals(Vec2(0, 50)));
    EXPECT_TRUE(corners[3].equals(Vec2(100, 50)));
    EXPECT_EQ(layer->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // Alpha 128 becomes 128/255 in the float corner colour, while red 255 becomes 1.
    expectColour(layer->getSquareColors()[3], Color4F(1, 0, 0, 128 / 255.0f), "corner colour");

    layer->setPosition(10, 20);
    // The single layer is expected to give drawFrame a result of 1.
    EXPECT_EQ(drawFrame(layer), 1);
    const Pixels pixels = readBack();
    // Half-transparent red over transparent black: colour and alpha both scaled by alpha.
    EXPECT_TRUE(pixelNear(pixels, 60, 40, Rgba{128, 0, 0, 64}));
    // (109, 69) is the last pixel inside, because the rectangle spans x 10 to 110 and y 20 to 70.
    EXPECT_TRUE(pixelNear(pixels, 109, 69, Rgba{128, 0, 0, 64}));
    // Pixels just past the right edge (x 111), the top edge (y 71) and the left edge (x 9) stay
    // clear.
    EXPECT_TRUE(pixelNear(pixels, 111, 40, Rgba{}));
    EXPECT_TRUE(pixelNear(pixels, 60, 71, Rgba{}));
    EXPECT_TRUE(pixelNear(pixels, 9, 40, Rgba{}));

    // The node colour cascade reaches the corners.
    layer->setColor(Color3B(0, 0, 255));
    // Opacity 255 is set after the blue colour, so the read-back is opaque blue with no half-alpha
    // scaling.
    layer->setOpacity(255);
    drawFrame(layer);
    EXPECT_TRUE(pixelNear(readBack(), 60, 40, Rgba{0, 0, 255, 255}));
}

TEST_F(LayerTest, DefaultLayersCoverTheWindow)
{
    LayerColor* layer = LayerColor::create();
    ASSERT_NE(layer, nullptr);
    // With no size given, the content size equals the director's window size.
    EXPECT_TRUE(layer->getContentSize().equals(director->getWinSize()));
    expectColour(layer->getSquareColors()[0], Color4F(0, 0, 0, 0), "transparent black");
    // Ignoring the anchor places the bottom-left corner on the position even though the anchor
    // itself is the centre.
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    EXPECT_TRUE(layer->getAnchorPoint().equals(Vec2(0.5f, 0.5f)));
    // Tag -1 appears for nodes that were never given a tag.
    EXPECT_EQ(layer->getDescription(), "<LayerColor | Tag = -1>");
    EXPECT_EQ(Layer::create()->getDescription(), "<Layer | Tag = -1>");
    EXPECT_EQ(LayerGradient::create()->getDescription(), "<LayerGradient | Tag = -1>");
}

TEST_F(LayerTest, GradientCornersInterpolateAlongTheVector)
{
    struct Case {
        const char* name;
        Vec2 vector;
        bool compressed;
        float tBottomLeft, tBottomRight, tTopLeft, tTopRight; // share of the start colour
    };
    // For vector (0,-1) without compression the gradient spans 2√2 across the corners, so a
    // corner's share is (√2 ± 1)/(2√2): about 0.854 at the top and 0.146 at the bottom.
    const float far = (1.4142135f + 1) / 2.828427f;
    const float near = (1.4142135f - 1) / 2.828427f;
    const Case cases[] = {
        {"down", Vec2(0, -1), true, 0, 0, 1, 1},
        {"right", Vec2(1, 0), true, 1, 0, 1, 0},
        {"down, not compressed", Vec2(0, -1), false, near, near, far, far},
        {"none", Vec2(0, 0), true, 1, 1, 1, 1},
    };
    // Each case builds a red-to-blue layer with t as the red share, so a corner should read (t, 0,
    // 1-t, 1). For "right" the left corners are all red and the right ones all blue; a zero vector
    // gives the start colour everywhere.
    for (const Case& c : cases) {
        LayerGradient* layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255), c.vector);
        ASSERT_NE(layer, nullptr);
        layer->setCompressedInterpolation(c.compressed);
        const Color4F* colours = layer->getSquareColors();
        // The shares are listed in the same corner order as getSquareVertices.
        const float shares[4] = {c.tBottomLeft, c.tBottomRight, c.tTopLeft, c.tTopRight};
        for (int i = 0; i < 4; ++i) {
            const float t = shares[i];
            expectColour(colours[i], Color4F(t, 0, 1 - t, 1), c.name);
        }
    }

    // Drawn: red on the left, blue on the right.
    LayerGradient* layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255), Vec2(1, 0));
    // The layer is sized to the whole surface, so the gradient runs across every column.
    layer->setContentSize(Size(128, 128));
    drawFrame(layer);
    const Pixels pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 0, 64, Rgba{255, 0, 0, 255}, 4));
    EXPECT_TRUE(pixelNear(pixels, 127, 64, Rgba{0, 0, 255, 255}, 4));
    // The middle column is about half red and half blue; a tolerance of 4 allows for interpolation
    // at pixel centres.
    EXPECT_TRUE(pixelNear(pixels, 64, 64, Rgba{127, 0, 128, 255}, 4));

    // The start colour is the node's colour; the end colour and opacities are the layer's.
    layer->setStartColor(Color3B(0, 255, 0));
    // With vector (1,0), corner 0 is all start colour and corner 1 all end colour, so each change
    // shows up on its own corner.
    layer->setEndOpacity(0);
    expectColour(layer->getSquareColors()[0], Color4F(0, 1, 0, 1), "new start");
    expectColour(layer->getSquareColors()[1], Color4F(0, 0, 1, 0), "transparent end");
}

TEST_F(LayerTest, TouchListenerFollowsModeAndSwallowing)
{
    Layer* layer = Layer::create();
    layer->setTouchMode(Layer::TouchMode::ONE_BY_ONE);
    EXPECT_EQ(layer->getTouchListener(), nullptr) << "touch off: the mode is only stored";

    // Enabling touch in one-by-one mode creates a listener that swallows touches by default.
    layer->setTouchEnabled(true);
    auto* first = dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isSwallowTouches());

    // Changing swallowing while touch is enabled rebuilds the listener instead of altering it, so
    // the old pointer must not be reused.
    layer->setSwallowsTouches(false);
    auto* second = dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first) << "a new listener replaces the old one";
    EXPECT_FALSE(second->isSwallowTouches());

    // Changing the mode likewise replaces the listener with the all-at-once kind.
    layer->setTouchMode(Layer::TouchMode::ALL_AT_ONCE);
    EXPECT_NE(dynamic_cast<EventListenerTouchAllAtOnce*>(layer->getTouchListener()), nullptr);

    layer->setTouchEnabled(false);
    EXPECT_EQ(layer->getTouchListener(), nullptr);
    // Disabling also removes the listener from the director's dispatcher, not just from the
    // layer's pointer.
    EXPECT_FALSE(director->getEventDispatcher()->hasEventListener(EventListenerTouchAllAtOnce::LISTENER_ID));
}

TEST_F(LayerTest, KeyboardAndAccelerometerListenersAreOneEach)
{
    Layer* layer = Layer::create();
    layer->setKeyboardEnabled(true);
    EventListenerKeyboard* keyboard = layer->getKeyboardListener();
    ASSERT_NE(keyboard, nullptr);
    // The keypad uses the same keyboard listener, so enabling it adds no second listener.
    layer->setKeypadEnabled(true);
    EXPECT_EQ(layer->getKeyboardListener(), keyboard);
    EXPECT_TRUE(layer->isKeypadEnabled());
    layer->setKeyboardEnabled(false);
    EXPECT_EQ(layer->getKeyboardListener(), nullptr);
    // Disabling the keyboard removes the shared listener from the dispatcher.
    EXPECT_FALSE(director->getEventDispatcher()->hasEventListener(EventListenerKeyboard::LISTENER_ID));

    // The accelerometer dispatcher is a singleton; it is destroyed at the end so its enabled state
    // does not carry into other tests.
    AccelerometerDispatcher* sensor = AccelerometerDispatcher::getInstance();
    layer->setAccelerometerEnabled(true);
    EXPECT_TRUE(sensor->isAccelerometerEnabled());
    EXPECT_NE(layer->getAccelerationListener(), nullptr);

    // Not running: the interval is left alone.
    const float interval = sensor->getAccelerometerInterval();
    layer->setAccelerometerInterval(0.5);
    EXPECT_EQ(sensor->getAccelerometerInterval(), interval);

    layer->setAccelerometerEnabled(false);
    EXPECT_FALSE(sensor->isAccelerometerEnabled());
    EXPECT_EQ(layer->getAccelerationListener(), nullptr);
    AccelerometerDispatcher::destroyInstance();
}

} // namespace
} // namespace e2d::test
