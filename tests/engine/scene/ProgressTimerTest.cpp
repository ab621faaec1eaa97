// The progress timer's radial and bar geometry inside its sprite's quad,
// and its drawing, read back from the headless surface.

#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/scene/DrawingFixture.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

using Type = ProgressTimer::Type;

class ProgressTimerTest : public DrawingTest {
protected:
    // A timer over a 32 × 32 white sprite.
    static ProgressTimer* timer()
    {
        // Every texel is white, so a colour set on the timer shows unchanged in the drawn pixels:
        // setColor(255, 0, 0) reads back as red.
        Texture2D* texture = DrawFixture::makeTexture(32, 32, [](int, int) { return Color4B(255, 255, 255, 255); });
        return ProgressTimer::create(Sprite::createWithTexture(texture));
    }
};

// Vertex positions of the timer, in the sprite's space (points).
std::vector<Vec2> positions(const ProgressTimer* t)
{
    std::vector<Vec2> result;
    for (int i = 0; i < t->getVertexCount(); ++i) {
        result.push_back(t->getVertexData()[i].position);
    }
    return result;
}

void expectPositions(const ProgressTimer* t, const std::vector<Vec2>& expected, const std::string& what)
{
    const std::vector<Vec2> actual = positions(t);
    // The assertion returns before the loop on a length mismatch, so the loop never indexes past
    // the shorter vector.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        // The 1e-3 point tolerance absorbs float rounding in computed positions such as the 10%
        // radial hit point.
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3f) << what << " vertex " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3f) << what << " vertex " << i;
    }
}

TEST_F(ProgressTimerTest, ANewTimerDrawsNothingUntilThePercentageChanges)
{
    ProgressTimer* t = timer();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getType(), Type::RADIAL);
    EXPECT_EQ(t->getMidpoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(t->getBarChangeRate(), Vec2(1, 1));
    EXPECT_EQ(t->getContentSize(), Size(32, 32));
    EXPECT_EQ(t->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // No vertices exist until a percentage is set.
    EXPECT_EQ(t->getVertexData(), nullptr);

    // The counter is reset so that only the render below is counted; at 0% nothing is drawn.
    renderer->setDrawnBatches(0);
    t->setPercentage(0);
    render(t);
    EXPECT_EQ(renderer->getDrawnBatches(), 0);

    t->setPercentage(10);
    EXPECT_NE(t->getVertexData(), nullptr);
    render(t);
    EXPECT_EQ(renderer->getDrawnBatches(), 1);

    t->setType(Type::BAR);
    // Changing the type discards the old geometry.
    EXPECT_EQ(t->getVertexData(), nullptr) << "nothing until the percentage changes again";
    t->setPercentage(20);
    // A bar that is not reversed is one quad of four vertices.
    EXPECT_EQ(t->getVertexCount(), 4);
}

TEST_F(ProgressTimerTest, ThePercentageIsHeldToTheRange)
{
    ProgressTimer* t = timer();
    t->setPercentage(150);
    EXPECT_EQ(t->getPercentage(), 100);
    t->setPercentage(-5);
    EXPECT_EQ(t->getPercentage(), 0);
    // Each midpoint component is held to 0 … 1, so (-1, 2) becomes (0, 1).
    t->setMidpoint(Vec2(-1, 2));
    EXPECT_EQ(t->getMidpoint(), Vec2(0, 1));
}

TEST_F(ProgressTimerTest, RadialSweepsFromTwelveOClockThroughThePassedCorners)
{
    struct Case {
        const char* name;
        float percentage;
        bool reversed;
        std::vector<Vec2> vertices; // sprite 32 × 32, midpoint at its centre
    };
    // Each vertex list starts with the midpoint, then the top-centre start point, then every
    // corner passed in sweep order, and ends with the point where the sweep meets the edge. At
    // 25%, the sweep turns 90° and passes the top-right corner (32, 32) to hit the right-centre
    // point (32, 16). At 10%, it turns 36° and hits the top edge 16 × tan 36° ≈ 11.62 points right
    // of centre. At 100%, it passes all four corners and comes back to the top.
    const Case cases[] = {
        {"25%", 25, false, {{16, 16}, {16, 32}, {32, 32}, {32, 16}}},
        {"25% reversed", 25, true, {{16, 16}, {16, 32}, {0, 32}, {0, 16}}},
        {"50%", 50, false, {{16, 16}, {16, 32}, {32, 32}, {32, 0}, {16, 0}}},
        {"10%: still on the top edge", 10, false, {{16, 16}, {16, 32}, {16 + 16 * 0.7265425f, 32}}},
        {"100%", 100, false, {{16, 16}, {16, 32}, {32, 32}, {32, 0}, {0, 0}, {0, 32}, {16, 32}}},
    };
    for (const Case& c : cases) {
        ProgressTimer* t = timer();
        t->setReverseProgress(c.reversed);
        t->setPercentage(c.percentage);
        expectPositions(t, c.vertices, c.name);
    }

    // The same number of passed corners moves only the hit point.
    ProgressTimer* t = timer();
    t->setPercentage(30);
    const ColorVertex2D* before = t->getVertexData();
    t->setPercentage(35);
    EXPECT_EQ(t->getVertexData(), before);
    EXPECT_EQ(t->getVertexCount(), 4);
}

TEST_F(ProgressTimerTest, BarsGrowFromTheMidpointAndSlideInsideTheSprite)
{
    struct Case {
        const char* name;
        Vec2 midpoint;
        Vec2 rate;
        float percentage;
        std::vector<Vec2> vertices;
    };
    // A bar is rate × percentage of the sprite wide, centred on the midpoint, then slid back
    // inside the sprite. From the left edge at 30%, the bar is 9.6 wide and centred on 0, giving
    // -4.8 … 4.8, which shifts to 0 … 9.6. A y rate of 0 keeps the full height.
    const Case cases[] = {
        {"from the left edge", {0, 0.5f}, {1, 0}, 30, {{0, 32}, {0, 0}, {9.6f, 32}, {9.6f, 0}}},
        {"slid in from the right", {1, 0.5f}, {1, 0}, 40, {{19.2f, 32}, {19.2f, 0}, {32, 32}, {32, 0}}},
        {"both axes from the centre", {0.5f, 0.5f}, {1, 1}, 50, {{8, 24}, {8, 8}, {24, 24}, {24, 8}}},
    };
    for (const Case& c : cases) {
        ProgressTimer* t = timer();
        t->setType(Type::BAR);
        t->setMidpoint(c.midpoint);
        t->setBarChangeRate(c.rate);
        t->setPercentage(c.percentage);
        expectPositions(t, c.vertices, c.name);
    }

    ProgressTimer* t = timer();
    t->setType(Type::BAR);
    t->setReverseProgress(true);
    t->setMidpoint(Vec2(0, 0.5f));
    t->setBarChangeRate(Vec2(1, 0));
    t->setPercentage(30);
    // The first four vertices cover the part of the sprite left of the bar, which has no width
    // here. The last four cover 9.6 … 32 on the right.
    expectPositions(t,
                    {{0, 32}, {0, 0}, {0, 32}, {0, 0}, {9.6f, 32}, {9.6f, 0}, {32, 32}, {32, 0}},
                    "reversed: the sprite outside the bar");
}

TEST_F(ProgressTimerTest, ARotatedFrameSwapsTheTextureAxes)
{
    Texture2D* texture = DrawFixture::makeTexture(64, 64, [](int, int) { return Color4B(255, 255, 255, 255); });
    for (bool rotated : {false, true}) {
        Sprite* sprite = Sprite::createWithTextureRect(texture, Rect(0, 0, 32, 16), rotated);
        ProgressTimer* t = ProgressTimer::create(sprite);
        // At 25%, vertex 3 is the hit point at the right centre of the sprite.
        t->setPercentage(25); // last vertex at alpha point (1, 0.5)
        const VertexQuad& quad = sprite->getQuad();
        // In a rotated frame, the sprite's axes run along the texture's other axes, so the hit
        // point's alpha components trade places before interpolating between the quad's
        // bottom-left and top-right texture coordinates.
        const Vec2 alpha = rotated ? Vec2(0.5f, 1) : Vec2(1, 0.5f);
        const Tex2F& hit = t->getVertexData()[3].texCoord;
        EXPECT_FLOAT_EQ(hit.u, quad.bl.texCoord.u * (1 - alpha.x) + quad.tr.texCoord.u * alpha.x) << rotated;
        EXPECT_FLOAT_EQ(hit.v, quad.bl.texCoord.v * (1 - alpha.y) + quad.tr.texCoord.v * alpha.y) << rotated;
    }
}

TEST_F(ProgressTimerTest, ColourAndOpacityAreTheSpritesAndReachTheVertices)
{
    ProgressTimer* t = timer();
    t->setPercentage(40);
    t->setColor(Color3B(255, 0, 0));
    t->setOpacity(128);
    EXPECT_EQ(t->getSprite()->getColor(), Color3B(255, 0, 0));
    EXPECT_EQ(t->getColor(), Color3B(255, 0, 0));
    EXPECT_EQ(t->getOpacity(), 128);
    for (int i = 0; i < t->getVertexCount(); ++i) {
        // Colour and opacity are kept on the sprite, and every generated vertex takes the colour
        // of the sprite quad's top-left corner.
        EXPECT_EQ(t->getVertexData()[i].color, t->getSprite()->getQuad().tl.color) << i;
    }
    EXPECT_EQ(t->getVertexData()[0].color.a, 128);
}

TEST_F(ProgressTimerTest, RadialAndBarTimersDrawTheirPartOfTheSprite)
{
    struct Case {
        const char* name;
        Type type;
        bool reversed;
        float percentage;
        int drawCalls;
        std::vector<Probe> probes; // the sprite covers 16 … 48 on both axes
    };
    // With the timer centred at (32, 32), a radial 25% fills only the top-right quadrant. A bar at
    // 30% from the left spans x 16 … 25.6. The reversed bar draws the sprite outside that span in
    // two batches, one per side, and the left side has no width.
    const Case cases[] = {
        {"radial 25%", Type::RADIAL, false, 25, 1,
         {{"top right", 40, 40, kRed}, {"top left", 24, 40, kClear}, {"bottom right", 40, 24, kClear},
          {"bottom left", 24, 24, kClear}}},
        {"radial 25% reversed", Type::RADIAL, true, 25, 1,
         {{"top left", 24, 40, kRed}, {"top right", 40, 40, kClear}, {"bottom left", 24, 24, kClear}}},
        {"bar 30% from the left", Type::BAR, false, 30, 1,
         {{"in the bar", 20, 32, kRed}, {"right of it", 30, 32, kClear}, {"above the sprite", 20, 50, kClear}}},
        {"bar 30% reversed", Type::BAR, true, 30, 2,
         {{"in the bar", 20, 32, kClear}, {"right of it", 30, 32, kRed}, {"at the right edge", 45, 32, kRed}}},
    };
    for (const Case& c : cases) {
        clearSurface();
        ProgressTimer* t = timer();
        t->setType(c.type);
        t->setReverseProgress(c.reversed);
        // The midpoint depends on the type: the left edge for bars and the centre for the radial
        // sweep.
        t->setMidpoint(c.type == Type::BAR ? Vec2(0, 0.5f) : Vec2(0.5f, 0.5f));
        t->setBarChangeRate(Vec2(1, 0));
        t->setColor(Color3B(255, 0, 0));
        t->setPercentage(c.percentage);
        t->setPosition(Vec2(32, 32));

        // The counter is reset after setup, so only the batches drawn by frame() are counted.
        renderer->setDrawnBatches(0);
        expectPixels(frame(t), c.probes, c.name);
        EXPECT_EQ(renderer->getDrawnBatches(), c.drawCalls) << c.name;
    }
}

TEST_F(ProgressTimerTest, AReversedBarSwitchedWithoutRegeneratingDrawsItsOwnVertices)
{
    ProgressTimer* t = timer();
    t->setType(Type::BAR);
    t->setPercentage(50);
    ASSERT_EQ(t->getVertexCount(), 4);
    // The flag alone leaves the four-vertex bar in place until the next change.
    t->setReverseDirection(true);
    renderer->setDrawnBatches(0);
    render(t);
    // The four existing vertices are still drawn as one batch.
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    t->setPercentage(60);
    // The next change rebuilds the bar in its reversed two-part form.
    EXPECT_EQ(t->getVertexCount(), 8);
}

TEST_F(ProgressTimerTest, WithoutASpriteNothingIsGeneratedOrDrawn)
{
    // Creating a timer without a sprite still gives a node, but setting the percentage or colour
    // builds no vertices.
    ProgressTimer* t = ProgressTimer::create(nullptr);
    ASSERT_NE(t, nullptr);
    t->setPercentage(50);
    t->setColor(Color3B(255, 0, 0));
    EXPECT_EQ(t->getVertexData(), nullptr);
    renderer->setDrawnBatches(0);
    render(t);
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
}

} // namespace
} // namespace e2d::test
