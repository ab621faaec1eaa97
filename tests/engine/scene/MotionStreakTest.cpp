// The motion streak's capacity, point recording, strip geometry, fading and
// drawing.

#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/MotionStreak.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/scene/DrawingFixture.h"

#include <cmath>
#include <limits>

namespace e2d::test {
namespace {

using MotionStreakTest = DrawingTest;

// A 2 by 2 opaque white texture, so the streak's pixels take exactly the streak colour.
Texture2D* whiteTexture()
{
    return DrawFixture::makeTexture(2, 2, [](int, int) { return Color4B(255, 255, 255, 255); });
}

// Records each position with an update of `dt`.
void moveThrough(MotionStreak* streak, std::initializer_list<Vec2> points, float dt = 0.0f)
{
    for (const Vec2& p : points) {
        streak->setPosition(p);
        // Each position is followed by an update, which is where the streak is expected to record
        // the new head.
        streak->update(dt);
    }
}

TEST_F(MotionStreakTest, TheFadeSetsTheCapacityAndMinusOneTheSegmentFromTheStroke)
{
    struct Case {
        float fade;
        unsigned int maxPoints;
    };
    // Expected capacities: fade 0.5 gives 32, fade 1 gives 62, and the very short fade 0.01 still
    // gives 2.
    for (const Case& c : {Case{0.5f, 32}, Case{1.0f, 62}, Case{0.01f, 2}}) {
        MotionStreak* streak = MotionStreak::create(c.fade, 3, 10, Color3B::WHITE, whiteTexture());
        ASSERT_NE(streak, nullptr);
        EXPECT_EQ(streak->getMaxPoints(), c.maxPoints) << "fade " << c.fade;
        // The minimum segment is stored squared, so 3 becomes 9.
        EXPECT_EQ(streak->getMinSegSquared(), 9.0f);
    }
    // A minimum segment of -1 yields a squared minimum of 4 here, with stroke 10.
    MotionStreak* streak = MotionStreak::create(1, -1, 10, Color3B::WHITE, whiteTexture());
    EXPECT_EQ(streak->getMinSegSquared(), 4.0f);
    EXPECT_TRUE(streak->isFastMode());
    EXPECT_EQ(streak->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

TEST_F(MotionStreakTest, AFadeThatIsNotPositiveOrTooLongFailsCreation)
{
    LogCapture log;
    // Zero, negative, NaN and an overly long fade each make create return null and log a message
    // naming MotionStreak.
    for (float fade : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e9f}) {
        EXPECT_EQ(MotionStreak::create(fade, -1, 10, Color3B::WHITE, whiteTexture()), nullptr) << "fade " << fade;
    }
    EXPECT_TRUE(log.contains("MotionStreak"));
}

TEST_F(MotionStreakTest, ThePositionIsTheHeadAndTheNodeStaysPut)
{
    MotionStreak* streak = MotionStreak::create(1, -1, 10, Color3B::WHITE, whiteTexture());
    streak->update(0.1f);
    EXPECT_EQ(streak->getPointCount(), 0u) << "nothing before a position is set";

    streak->setPosition(Vec2(30, 40));
    EXPECT_EQ(streak->getPosition(), Vec2(30, 40));
    EXPECT_EQ(streak->getPositionX(), 30);
    EXPECT_EQ(streak->getPosition3D(), Vec3(30, 40, 0));
    // The node keeps a zero translation because the position only moves the head: entries 12 and
    // 13, the translation of the matrix, stay 0.
    const Mat4& transform = streak->getNodeToParentTransform();
    EXPECT_EQ(transform.m[12], 0.0f);
    EXPECT_EQ(transform.m[13], 0.0f);

    streak->setPositionY(50);
    EXPECT_EQ(streak->getPosition(), Vec2(30, 50));
}

TEST_F(MotionStreakTest, MovesBuildAStripAlongTheHeadsPath)
{
    MotionStreak* streak = MotionStreak::create(1, 1, 10, Color3B(255, 0, 0), whiteTexture());
    // Stroke 10 with a minimum segment of 1, so each 10-point move is recorded.
    moveThrough(streak, {{0, 0}, {10, 0}, {20, 0}});
    ASSERT_EQ(streak->getPointCount(), 3u);

    const Vec2 points[] = {{0, 0}, {10, 0}, {20, 0}};
    // The strip has two vertices per point, offset by half the stroke (5) across the path, first
    // below and then above.
    const Vec2 strip[] = {{0, -5}, {0, 5}, {10, -5}, {10, 5}, {20, -5}, {20, 5}};
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(streak->getPoints()[i], points[i]) << "point " << i;
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(streak->getStripVertices()[i].x, strip[i].x, 1e-5f) << "strip vertex " << i;
        EXPECT_NEAR(streak->getStripVertices()[i].y, strip[i].y, 1e-5f) << "strip vertex " << i;
        // v runs along the strip as the point index over the count, so with 3 points the pairs get
        // 0, 1/3 and 2/3; u is 0 for the lower vertex and 1 for the upper.
        EXPECT_NEAR(streak->getStripTexCoords()[i].v, static_cast<float>(i / 2) / 3.0f, 1e-6f);
        EXPECT_EQ(streak->getStripTexCoords()[i].u, static_cast<float>(i % 2));
        // Each vertex has 4 colour bytes; with no time passed every vertex keeps alpha 255.
        const uint8_t* rgba = streak->getStripColors() + i * 4;
        EXPECT_EQ(rgba[0], 255);
        EXPECT_EQ(rgba[1], 0);
        EXPECT_EQ(rgba[3], 255);
    }

    // Too close to the last point: not recorded.
    moveThrough(streak, {{20.5f, 0}});
    EXPECT_EQ(streak->getPointCount(), 3u);
    // A full 10-point move records a fourth point, and every pair's v is rescaled to i/4.
    moveThrough(streak, {{30, 0}});
    EXPECT_EQ(streak->getPointCount(), 4u);
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_NEAR(streak->getStripTexCoords()[i * 2].v, 0.25f * static_cast<float>(i), 1e-6f);
    }
}

TEST_F(MotionStreakTest, PointsFadeOutAndAStillHeadKeepsOnePoint)
{
    MotionStreak* streak = MotionStreak::create(1, 1, 10, Color3B::WHITE, whiteTexture());
    // Each update of 0.25 ages the points recorded so far by a quarter of the 1-second fade.
    moveThrough(streak, {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, 0.25f);
    ASSERT_EQ(streak->getPointCount(), 4u);
    // The oldest point has aged three updates: state 0.25, opacity 63.
    EXPECT_NEAR(streak->getPointStates()[0], 0.25f, 1e-6f);
    // Bytes 3 and 7 are the alphas of the oldest point's two vertices: 0.25 × 255 = 63.75, stored
    // as 63. Byte 3*8+3 is the head's lower vertex, still opaque.
    EXPECT_EQ(streak->getStripColors()[3], 63);
    EXPECT_EQ(streak->getStripColors()[7], 63);
    EXPECT_EQ(streak->getStripColors()[3 * 8 + 3], 255);

    // The oldest dies; the others close up, keeping their order.
    streak->update(0.25f);
    ASSERT_EQ(streak->getPointCount(), 3u);
    EXPECT_EQ(streak->getPoints()[0], Vec2(10, 0));
    EXPECT_NEAR(streak->getStripVertices()[0].x, 10.0f, 1e-5f);
    EXPECT_EQ(streak->getStripColors()[3], 63);

    // After the fade time only the still head is left.
    for (int i = 0; i < 3; ++i) {
        // A full fade-time update would fade every point, yet one point at the still head's
        // position remains each time.
        streak->update(1.0f);
        EXPECT_EQ(streak->getPointCount(), 1u);
        EXPECT_EQ(streak->getPoints()[0], Vec2(30, 0));
    }
}

TEST_F(MotionStreakTest, TheRibbonDrawsWithItsTextureAndColour)
{
    MotionStreak* streak = MotionStreak::create(1, 1, 10, Color3B(255, 0, 0), whiteTexture());
    moveThrough(streak, {{4, 32}, {20, 32}, {40, 32}, {60, 32}});
    // Batches are zeroed first, so the count after the frame is this streak's alone.
    renderer->setDrawnBatches(0);
    // The path runs at y 32 from x 4 to 60; half the stroke is 5, so y 35 is inside, y 40 is
    // outside, and x 2 lies before the first point.
    expectPixels(frame(streak), {{"on the path", 30, 32, kRed},
                                 {"within half the stroke", 30, 35, kRed},
                                 {"beyond the stroke", 30, 40, kClear},
                                 {"before the oldest point", 2, 32, kClear}});
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
}

TEST_F(MotionStreakTest, AStreakWithoutATextureIsCreatedButDrawsNothing)
{
    LogCapture log;
    // The string overload loads by file name; a missing file logs its name and leaves the texture
    // null, yet the streak is still created.
    MotionStreak* streak = MotionStreak::create(1, 1, 10, Color3B::WHITE, std::string("no-such-streak.png"));
    ASSERT_NE(streak, nullptr);
    EXPECT_EQ(streak->getTexture(), nullptr);
    EXPECT_TRUE(log.contains("no-such-streak.png"));

    moveThrough(streak, {{4, 32}, {60, 32}});
    ASSERT_EQ(streak->getPointCount(), 2u);
    renderer->setDrawnBatches(0);
    // Without a texture, nothing is drawn and no batch is counted.
    EXPECT_TRUE(pixelNear(frame(streak), 30, 32, kClear));
    EXPECT_EQ(renderer->getDrawnBatches(), 0);

    // Setting a texture afterwards is enough for the same points to draw in white.
    streak->setTexture(whiteTexture());
    EXPECT_TRUE(pixelNear(frame(streak), 30, 32, kWhite));
}

} // namespace
} // namespace e2d::test
