// The distance-field transform: the edge estimate against hand-worked
// values, the field of one full pixel against a hand-checked table, an empty
// glyph, a half-covered pixel on a straight edge, and the image's layout.

#include "engine/text/DistanceTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace e2d::test {
namespace {

TEST(DistanceTransformTest, EdgeDistanceFollowsTheEdgeThroughThePixel)
{
    const double h = std::sqrt(0.5); // a diagonal normal's components
    struct Case {
        const char* name;
        double gx, gy, a, expected;
    } cases[] = {
        {"vertical edge, quarter covered", 0, 1, 0.25, 0.25},
        {"horizontal edge, three quarters covered", 1, 0, 0.75, -0.25},
        {"diagonal through the centre", 1, 1, 0.5, 0.0},
        {"diagonal clipping a corner", 1, 1, 0.125, h - std::sqrt(0.125)},
        {"diagonal nearly covering", -1, 1, 0.875, -h + std::sqrt(0.125)},
        {"steep edge crossing the pixel", 2, 1, 0.3, 0.2 * 2 / std::sqrt(5.0)},
        {"steep edge folded by symmetry", -1, -2, 0.3, 0.2 * 2 / std::sqrt(5.0)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(DistanceTransform::edgeDistance(c.gx, c.gy, c.a), c.expected, 1e-9) << c.name;
    }
}

TEST(DistanceTransformTest, ACandidateWithoutCoverageIsFar)
{
    const double image[4] = {0, 1, 0, 0};
    const double zero[4] = {};
    EXPECT_EQ(DistanceTransform::candidateDistance(image, zero, zero, 2, 0, 0, 0, 1, 0), 1000000.0);
    // The full pixel at index 1, reached from index 0 by offset (-1, 0):
    // one pixel away, less the half pixel to its edge.
    EXPECT_DOUBLE_EQ(DistanceTransform::candidateDistance(image, zero, zero, 2, 1, 0, 0, -1, 0), 0.5);
}

TEST(DistanceTransformTest, OneFullPixelMatchesTheHandCheckedField)
{
    // A 1 x 1 glyph lies at column 3 of row 0 of a 7 x 7 field. Outside it
    // every distance runs to the nearest side of that pixel; inside, the
    // pixel is half a pixel from its edge.
    const unsigned char glyph[1] = {255};
    const auto field = makeDistanceMap(glyph, 1, 1);
    ASSERT_NE(field, nullptr);
    struct Cell {
        int x, y;
        int value; // 128 - 16 x (outside - inside), truncated
    } cells[] = {
        {3, 0, 136}, // inside: 128 + 16 x 0.5
        {4, 0, 120}, // 0.5 to the right
        {2, 0, 120}, // 0.5 to the left
        {5, 0, 104}, // 1.5
        {6, 0, 88},  // 2.5
        {3, 1, 120}, // 0.5 below
        {4, 1, 116}, // diagonal: sqrt(2) - sqrt(2)/2
        {3, 6, 40},  // 5.5 below
        {0, 6, 31},  // sqrt(45) less the corner's 0.67
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(field[c.y * 7 + c.x], c.value) << "at (" << c.x << ", " << c.y << ")";
    }
}

TEST(DistanceTransformTest, AnEmptyGlyphIsFarEverywhere)
{
    const std::vector<unsigned char> glyph(4 * 3, 0);
    const auto field = makeDistanceMap(glyph.data(), 4, 3);
    ASSERT_NE(field, nullptr);
    for (int i = 0; i < 10 * 9; ++i) {
        EXPECT_EQ(field[i], 0) << "pixel " << i;
    }
}

TEST(DistanceTransformTest, AHalfCoveredPixelOnAStraightEdgeIsTheEdge)
{
    // Three rows of full, half and no coverage: a vertical edge. The middle
    // row's half pixel has a horizontal gradient only, so its distance is
    // fixed by its coverage alone and no neighbour improves on it.
    const unsigned char glyph[9] = {255, 128, 0, 255, 128, 0, 255, 128, 0};
    const auto field = makeDistanceMap(glyph, 3, 3);
    ASSERT_NE(field, nullptr);
    const int width = 9;
    EXPECT_EQ(field[1 * width + 4], 128);
    // Across the edge the field falls from inside to outside.
    EXPECT_GT(field[1 * width + 3], 128);
    EXPECT_LT(field[1 * width + 5], 128);
    EXPECT_GT(field[1 * width + 3], field[1 * width + 2] - 1) << "further inside is no nearer the edge";
    EXPECT_LT(field[1 * width + 6], field[1 * width + 5]);

    std::vector<double> gx(width * 9), gy(width * 9), image(width * 9, 0.0);
    for (int r = 0; r < 3; ++r) {
        image[r * width + 3] = 1.0;
        image[r * width + 4] = 128 / 255.0;
    }
    DistanceTransform::computeGradient(image.data(), width, 9, gx.data(), gy.data());
    EXPECT_EQ(gy[1 * width + 4], 0.0) << "rows above and below are alike";
    EXPECT_LT(gx[1 * width + 4], 0.0) << "coverage falls to the right";
    EXPECT_EQ(gx[0 * width + 4], 0.0) << "the border row has no gradient";
}

TEST(DistanceTransformTest, TheFieldHasRoomOnThreeSides)
{
    // A 2 x 2 block: 8 x 8 field, the block at columns 3-4 of rows 0-1.
    const unsigned char glyph[4] = {255, 255, 255, 255};
    const auto field = makeDistanceMap(glyph, 2, 2);
    ASSERT_NE(field, nullptr);
    EXPECT_GT(field[0 * 8 + 3], 128);
    EXPECT_GT(field[1 * 8 + 4], 128);
    EXPECT_LT(field[2 * 8 + 3], 128);
    EXPECT_LT(field[0 * 8 + 2], 128);
    EXPECT_EQ(field[7 * 8 + 0], 31) << "the far corner: (3, 6) from the block's corner pixel";

    EXPECT_EQ(makeDistanceMap(glyph, -1, 2), nullptr);
    EXPECT_EQ(makeDistanceMap(glyph, 40000, 1), nullptr);
}

} // namespace
} // namespace e2d::test
