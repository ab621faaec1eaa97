/*
 * Checks the engine's geometry helpers against worked numbers: rectangle containment, overlap,
 * equality and union; parsing of point, size and rectangle text; the utils number reader and
 * power-of-two rounding; affine transforms and their matrix forms; colour conversions; and turning
 * a polyline into triangle-strip vertices. Most tests are tables of cases looped over with the
 * case named in the failure message. The one helper, expectNear, compares the two components of a
 * Vec2 within a tolerance.
 */
#include "engine/core/AffineTransform.h"
#include "engine/core/BlendFunc.h"
#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/core/Utils.h"
#include "engine/core/Vertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace e2d {
namespace {

constexpr float kPi = 3.14159265358979f;

void expectNear(const Vec2& actual, const Vec2& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// --- Size and Rect -------------------------------------------------------------------------

TEST(Rect, EdgesAndCornersBelongToTheRectangle)
{
    // Edges count as inside: both corners (0,0) and (10,10) and the edge point (10,5) are
    // contained, while anything a thousandth beyond is not.
    const Rect r(0, 0, 10, 10);
    struct Case {
        const char* name;
        Vec2 point;
        bool inside;
    };
    const Case points[] = {
        {"min corner", Vec2(0, 0), true},
        {"max corner", Vec2(10, 10), true},
        {"on an edge", Vec2(10, 5), true},
        {"just right", Vec2(10.001f, 5), false},
        {"below", Vec2(5, -0.001f), false},
    };
    for (const Case& c : points) {
        EXPECT_EQ(r.containsPoint(c.point), c.inside) << c.name;
    }

    struct Overlap {
        const char* name;
        Rect other;
        bool intersects;
    };
    const Overlap others[] = {
        {"corner contact", Rect(10, 10, 5, 5), true},
        {"edge contact", Rect(-5, 2, 5, 1), true},
        {"gap on the right", Rect(10.5f, 0, 5, 5), false},
        {"above", Rect(0, 10.5f, 5, 5), false},
        {"inside", Rect(2, 2, 1, 1), true},
    };
    // Each overlap is checked both ways round, since intersection must not depend on which
    // rectangle asks; touching at a corner or edge counts as intersecting.
    for (const Overlap& c : others) {
        EXPECT_EQ(r.intersectsRect(c.other), c.intersects) << c.name;
        EXPECT_EQ(c.other.intersectsRect(r), c.intersects) << c.name << " (reversed)";
    }
}

TEST(Rect, TolerantAndExactEquality)
{
    // equals allows a small tolerance: a 1e-8 difference passes, a 0.001 difference does not.
    EXPECT_TRUE(Rect(1, 2, 3, 4).equals(Rect(1, 2, 3 + 1e-8f, 4)));
    EXPECT_FALSE(Rect(1, 2, 3, 4).equals(Rect(1, 2, 3, 4.001f)));
    EXPECT_TRUE(Size(1, 1).equals(Size(1 + 1e-8f, 1)));
    // (2,3) * 2 gives (4,6), less (1,1) gives (3,5).
    EXPECT_EQ(Size(2, 3) * 2 - Size(1, 1), Size(3, 5));
    // The union spans x from min(1,-1) = -1 to max(4,0) = 4, width 5, and y from min(2,5) = 2 to
    // max(6,15) = 15, height 13.
    EXPECT_EQ(Rect(1, 2, 3, 4).unionWithRect(Rect(-1, 5, 1, 10)), Rect(-1, 2, 5, 13));
}

// --- Text forms ---------------------------------------------------------------------------

TEST(GeometryText, RectanglesParseOrGiveZero)
{
    struct Case {
        const char* text;
        Rect expected;
    };
    // Any malformed text gives Rect::ZERO rather than a partial result.
    const Case cases[] = {
        {"{{1,2},{3,4}}", Rect(1, 2, 3, 4)},
        {"{{-1.5, 2}, {30,40.25}}", Rect(-1.5f, 2, 30, 40.25f)},
        {"{{1,2},{3,4}", Rect::ZERO},   // no third '}'
        {"{1,2}", Rect::ZERO},          // a point, not a rectangle
        {"{{1,2,3},{4,5}}", Rect::ZERO}, // three values in the point
        {"{{1,},{3,4}}", Rect::ZERO},    // an empty value
        {"}{{1,2},{3,4}}", Rect::ZERO},
        {"", Rect::ZERO},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RectFromString(c.text), c.expected) << c.text;
    }
}

TEST(GeometryText, PointsAndSizesParseOrGiveZero)
{
    struct Case {
        const char* text;
        Vec2 expected;
    };
    const Case cases[] = {
        {"{1,2}", Vec2(1, 2)},
        {"{1, 2}", Vec2(1, 2)}, // the space before the number is skipped
        {"{1.123456789,2}", Vec2(1.1234567f, 2)},
        {"{1,2,3}", Vec2::ZERO},
        {"{1,}", Vec2::ZERO},
        {"{}", Vec2::ZERO},
        {"{,}", Vec2::ZERO},
        {"}1,2{", Vec2::ZERO},
        {"1,2", Vec2::ZERO},
        {"", Vec2::ZERO},
    };
    // Points and sizes share one text form, so each case is checked for both parsers.
    for (const Case& c : cases) {
        EXPECT_EQ(PointFromString(c.text), c.expected) << c.text;
        EXPECT_EQ(SizeFromString(c.text), Size(c.expected)) << c.text;
    }
}

TEST(Utils, AtofKeepsSevenDecimalsAndReadsAtMost256Characters)
{
    EXPECT_EQ(utils::atof(nullptr), 0.0);
    // The digits after the seventh decimal are cut, not rounded: rounding would give 1.1234568.
    EXPECT_EQ(utils::atof("1.123456789"), 1.1234567);
    EXPECT_EQ(utils::atof("  -2.5e3"), -2500.0);
    EXPECT_EQ(utils::atof("1.00000001e3"), 1.0); // an exponent past the seventh decimal is dropped too
    EXPECT_EQ(utils::atof("12"), 12.0);
    // A long text is cut, not read past the buffer.
    std::string longNumber(300, '7');
    // A 300-digit input gives the same value as its first 256 digits.
    EXPECT_EQ(utils::atof(longNumber.c_str()), ::atof(std::string(256, '7').c_str()));
    // A '.' too close to the end of the buffer is left alone.
    std::string lateDot = std::string(250, '1') + ".123456789";
    // The cut at 256 characters leaves 250 digits, the dot and five decimals, so only those are
    // read.
    EXPECT_EQ(utils::atof(lateDot.c_str()), ::atof((std::string(250, '1') + ".12345").c_str()));
}

TEST(Utils, NextPowerOfTwo)
{
    // Exact powers map to themselves and zero stays zero; 1000 goes up to 1024.
    const int cases[][2] = {{1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {1000, 1024}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(geNextPOT(c[0]), c[1]) << c[0];
    }
}

TEST(Utils, GettimeIsTheWallClock)
{
    double first = utils::gettime();
    // The clock counts seconds since the Unix epoch, so any current reading is well past 1.5e9.
    EXPECT_GT(first, 1.5e9); // after 2017
    EXPECT_GE(utils::gettime(), first);
}

// --- Affine transforms -----------------------------------------------------------------------

TEST(AffineTransform, ApplyCombineAndInvert)
{
    AffineTransform t = AffineTransformTranslate(AffineTransform::IDENTITY, 10, 20);
    // Applied to a point, the later call's rotation acts first: (1,0) turns to (0,1), then moves
    // by (10,20) to (10,21).
    t = AffineTransformRotate(t, kPi / 2); // rotate first, then translate
    expectNear(PointApplyAffineTransform(Vec2(1, 0), t), Vec2(10, 21));

    AffineTransform scaled = AffineTransformScale(AffineTransform::IDENTITY, 2, 3);
    // Concat: scaled first, then t.
    AffineTransform both = AffineTransformConcat(scaled, t);
    expectNear(PointApplyAffineTransform(Vec2(1, 1), both),
               PointApplyAffineTransform(PointApplyAffineTransform(Vec2(1, 1), scaled), t));

    AffineTransform inverse = AffineTransformInvert(both);
    // Applying a transform and then its inverse returns (3,-4) to itself.
    expectNear(PointApplyAffineTransform(PointApplyAffineTransform(Vec2(3, -4), both), inverse), Vec2(3, -4));

    // The determinant is 1*4 - 2*2 = 0, so the inverse has no finite entries.
    AffineTransform singular = AffineTransformInvert(AffineTransformMake(1, 2, 2, 4, 0, 0));
    EXPECT_FALSE(std::isfinite(singular.a));
}

TEST(AffineTransform, RectanglesGetTheBoundingBoxOfTheirCorners)
{
    AffineTransform rotate = AffineTransformRotate(AffineTransform::IDENTITY, kPi / 2);
    // The corners (1,2), (11,2), (1,22), (11,22) rotate to (-2,1), (-2,11), (-22,1), (-22,11), so
    // the box spans x -22..-2 and y 1..11.
    Rect box = RectApplyAffineTransform(Rect(1, 2, 10, 20), rotate);
    // (x, y) -> (-y, x)
    EXPECT_NEAR(box.getMinX(), -22, 1e-4f);
    EXPECT_NEAR(box.getMaxX(), -2, 1e-4f);
    EXPECT_NEAR(box.getMinY(), 1, 1e-4f);
    EXPECT_NEAR(box.getMaxY(), 11, 1e-4f);

    // The matrix forms agree with the affine forms.
    Mat4 matrix = TransformUtils::affineTransformToMatrix(rotate);
    Rect fromMatrix = RectApplyTransform(Rect(1, 2, 10, 20), matrix);
    expectNear(fromMatrix.origin, box.origin, 1e-4f);
    expectNear(Vec2(fromMatrix.size), Vec2(box.size), 1e-4f);
    expectNear(PointApplyTransform(Vec2(3, 4), matrix), PointApplyAffineTransform(Vec2(3, 4), rotate));

    // Given row by row, the first column (1,3) becomes a and b, the second (2,4) c and d, and the
    // top of the last column (5,6) the translation.
    Mat4 m(1, 2, 0, 5, 3, 4, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1);
    AffineTransform fromM = TransformUtils::matrixToAffineTransform(m);
    EXPECT_TRUE(AffineTransformEqualToTransform(fromM, AffineTransformMake(1, 3, 2, 4, 5, 6)));
    EXPECT_EQ(TransformConcat(m, Mat4::IDENTITY), m);
}

// --- Colours -------------------------------------------------------------------------------

TEST(Color, ConversionsAndConstants)
{
    // Conversion truncates: 0.5 * 255 = 127.5 becomes 127 and 0.999 * 255 = 254.745 becomes 254.
    EXPECT_EQ(Color4B(Color4F(0.5f, 1.0f, 0.0f, 0.999f)), Color4B(127, 255, 0, 254));
    // Negative and NaN channels become 0 and values above 1 become 255.
    EXPECT_EQ(Color4B(Color4F(-0.5f, 2.0f, NAN, 1.0f)), Color4B(0, 255, 0, 255)); // held to the byte range
    EXPECT_EQ(Color4B(Color3B::ORANGE), Color4B::ORANGE);
    EXPECT_EQ(Color3B(Color4B(1, 2, 3, 4)), Color3B(1, 2, 3));
    EXPECT_EQ(Color4F(Color4B::WHITE), Color4F::WHITE);
    EXPECT_EQ(Color4F(Color3B::GRAY).r, 166 / 255.0f);
    EXPECT_TRUE(Color3B::WHITE != Color3B(255, 255, 254));
    EXPECT_FALSE(Color3B::BLACK != Color3B());
    EXPECT_EQ(Color4B::BLACK.a, 255);
    // Premultiplied alpha takes the source as it is and scales the destination by one minus the
    // source alpha.
    EXPECT_EQ(BlendFunc::ALPHA_PREMULTIPLIED, (BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_TRUE(STD_STRING_EMPTY.empty());
}

// --- Polyline to triangle strip ----------------------------------------------------------------

TEST(VertexLine, StraightLineUntanglesTheHairpinPair)
{
    const Vec2 points[] = {Vec2(0, 0), Vec2(10, 0), Vec2(20, 0)};
    Vec2 vertices[6];
    // With width 2 each point gets a pair of vertices one unit to either side, written at indices
    // 2i and 2i+1.
    geVertexLineToPolygon(points, 2, vertices, 0, 3);
    const Vec2 expected[] = {Vec2(0, -1), Vec2(0, 1), Vec2(10, -1), Vec2(10, 1), Vec2(20, -1), Vec2(20, 1)};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        expectNear(vertices[i], expected[i]);
    }
}

TEST(VertexLine, RightAngleCornerOffsetsAlongTheBisector)
{
    const Vec2 points[] = {Vec2(0, 0), Vec2(10, 0), Vec2(10, 10)};
    Vec2 vertices[6];
    geVertexLineToPolygon(points, 2, vertices, 0, 3);
    // Both corner vertices lie on the bisector (-1, 1) through (10, 0), one unit away.
    const float h = std::sqrt(0.5f);
    // At a right-angle corner both offsets lie along the bisector, each component sqrt(0.5) in
    // size, so the vertices stay at the half-width distance.
    for (const Vec2& v : {vertices[2], vertices[3]}) {
        Vec2 offset = v - points[1];
        EXPECT_NEAR(offset.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(offset.x), h, 1e-5f);
        EXPECT_NEAR(offset.x, -offset.y, 1e-5f);
    }
}

TEST(VertexLine, TooFewPointsWriteNothingAndOffsetsKeepEarlierVertices)
{
    const Vec2 points[] = {Vec2(0, 0), Vec2(0, 10), Vec2(0, 20)};
    // Sentinel values show whether a call wrote anything.
    Vec2 vertices[6] = {Vec2(-7, -7), Vec2(-7, -7)};
    // A single point has no direction, so no vertex is written.
    geVertexLineToPolygon(points, 4, vertices, 0, 1);
    EXPECT_EQ(vertices[0], Vec2(-7, -7));

    geVertexLineToPolygon(points, 4, vertices, 0, 2);
    // Width 4 gives a half-width of 2; for a line running up the y axis the pair sits at x = +2
    // and x = -2.
    expectNear(vertices[0], Vec2(2, 0));
    expectNear(vertices[1], Vec2(-2, 0));
    // Appending the third point computes only its own pair.
    const Vec2 before[2] = {vertices[0], vertices[1]};
    // Offset 2 with count 1 computes the third point's pair into vertices 4 and 5 and leaves the
    // pair before it unchanged.
    geVertexLineToPolygon(points, 4, vertices, 2, 1);
    EXPECT_EQ(vertices[0], before[0]);
    EXPECT_EQ(vertices[1], before[1]);
    expectNear(vertices[4], Vec2(2, 20));
    expectNear(vertices[5], Vec2(-2, 20));
}

TEST(VertexLine, IntersectParameter)
{
    float s = -1;
    // Segment (0,0)-(4,0) meets the vertical line x = 1 a quarter of the way along, so s is 0.25.
    EXPECT_TRUE(geLineIntersectParameter(0, 0, 4, 0, 1, -1, 1, 1, &s));
    EXPECT_NEAR(s, 0.25f, 1e-6f);
    // A first segment of zero length has no direction and gives false.
    EXPECT_FALSE(geLineIntersectParameter(0, 0, 0, 0, 1, -1, 1, 1, &s));
    EXPECT_FALSE(geLineIntersectParameter(0, 0, 4, 0, 0, 1, 4, 1, &s)); // parallel
}

} // namespace
} // namespace e2d
