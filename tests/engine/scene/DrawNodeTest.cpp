// The draw node's geometry, growth and drawing, and the immediate-mode
// drawing primitives, read back from the headless surface.

#include "engine/render/GLExtensions.h"
#include "engine/render/Renderer.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/DrawPrimitives.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/scene/DrawingFixture.h"

#include <climits>
#include <cmath>
#include <vector>

namespace e2d::test {
namespace {

using DrawNodeTest = DrawingTest;

const Color4F kRedF(1, 0, 0, 1);
const Color4F kGreenF(0, 1, 0, 1);
const Color4F kBlueF(0, 0, 1, 1);
const Color4F kWhiteF(1, 1, 1, 1);
// An alpha of 0 makes a border colour that adds no outline triangles.
const Color4F kNoColor(0, 0, 0, 0);

TEST_F(DrawNodeTest, AFreshNodeHasItsCapacitiesAndQueuesNothing)
{
    DrawNode* node = DrawNode::create();
    ASSERT_NE(node, nullptr);
    // A fresh node starts with these capacities and no vertices, so rendering it queues no batch.
    EXPECT_EQ(node->getTriangleCapacity(), 512);
    EXPECT_EQ(node->getPointCapacity(), 64);
    EXPECT_EQ(node->getLineCapacity(), 256);
    EXPECT_EQ(node->getTriangleVertexCount(), 0);

    renderer->setDrawnBatches(0);
    render(node);
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
}

TEST_F(DrawNodeTest, PolygonsAddAFanAndTwoTrianglesPerOutlinedEdge)
{
    const Vec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* name;
        const Vec2* vertices;
        int count;
        float borderWidth;
        Color4F borderColor;
        int expectedVertices;
    };
    // A fan of n points adds 3(n − 2) vertices, and a visible border adds 6 per edge. A triangle
    // with a border gives 3 + 3·6 = 21, and a square gives 6 + 4·6 = 30. A zero width or zero
    // alpha leaves only the fan. Two points give no fan but 2·6 border vertices, and one point
    // gives one edge's 6. A count of zero or less, or null vertices, adds nothing.
    const Case cases[] = {
        {"triangle", square, 3, 0, kNoColor, 3},
        {"triangle with border", square, 3, 1, kWhiteF, 21},
        {"square with border", square, 4, 1, kWhiteF, 30},
        {"border alpha 0", square, 4, 1, Color4F(1, 1, 1, 0), 6},
        {"border width 0", square, 4, 0, kWhiteF, 6},
        {"two points", square, 2, 0, kNoColor, 0},
        {"two points with border", square, 2, 1, kWhiteF, 12},
        {"one point with border", square, 1, 1, kWhiteF, 6},
        {"no points with border", square, 0, 1, kWhiteF, 0},
        {"negative count", square, -3, 1, kWhiteF, 0},
        {"no vertices", nullptr, 4, 1, kWhiteF, 0},
    };
    for (const Case& c : cases) {
        DrawNode* node = DrawNode::create();
        node->drawPolygon(c.vertices, c.count, kRedF, c.borderWidth, c.borderColor);
        EXPECT_EQ(node->getTriangleVertexCount(), c.expectedVertices) << c.name;
        // Every vertex must be finite, which covers the degenerate one- and two-point outlines.
        for (int i = 0; i < node->getTriangleVertexCount(); ++i) {
            const Vec2& p = node->getTriangleVertices()[i].position;
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.name << " vertex " << i;
        }
    }

    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(1, 2), Vec2(5, 7), kGreenF);
    ASSERT_EQ(node->getTriangleVertexCount(), 6);
    const ColorVertex2D* v = node->getTriangleVertices();
    // The rectangle from (1,2) to (5,7) is split along its diagonal into two triangles. The float
    // colour becomes bytes (1 → 255), and texture coordinates stay zero.
    const Vec2 expected[] = {{1, 2}, {5, 2}, {5, 7}, {1, 2}, {5, 7}, {1, 7}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].position, expected[i]) << "rect vertex " << i;
        EXPECT_EQ(v[i].color, Color4B(0, 255, 0, 255));
        EXPECT_EQ(v[i].texCoord.u, 0.0f);
        EXPECT_EQ(v[i].texCoord.v, 0.0f);
    }
}

TEST_F(DrawNodeTest, OutlineCornersLieOnTheBisectorAtTheBorderWidth)
{
    DrawNode* node = DrawNode::create();
    const Vec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    node->drawPolygon(square, 4, kBlueF, 1, kWhiteF);
    ASSERT_EQ(node->getTriangleVertexCount(), 30);
    // The square's fan is 2 triangles, 6 vertices, so the first edge's outline starts at index 6.
    const ColorVertex2D* edge = node->getTriangleVertices() + 6; // after the fan's two triangles

    // First edge (0,0) → (10,0): corners offset by (±1, ±1), so each border
    // corner is at distance 1 from both edges that meet there.
    struct Expect {
        Vec2 position;
        Tex2F normal;
    };
    // Outer corners sit at (−1,−1) and (11,−1) with normal (0,−1), and inner ones at (1,1) and
    // (9,1) with normal (0,1). The normal travels in texCoord. The two triangles are
    // outer-outer-inner and outer-inner-inner.
    const Expect expected[] = {
        {{-1, -1}, {0, -1}}, {{11, -1}, {0, -1}}, {{9, 1}, {0, 1}},
        {{-1, -1}, {0, -1}}, {{1, 1}, {0, 1}},    {{9, 1}, {0, 1}},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(edge[i].position.x, expected[i].position.x, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(edge[i].position.y, expected[i].position.y, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(edge[i].texCoord.u, expected[i].normal.u, 1e-6f) << "vertex " << i;
        EXPECT_NEAR(edge[i].texCoord.v, expected[i].normal.v, 1e-6f) << "vertex " << i;
        EXPECT_EQ(edge[i].color, Color4B(255, 255, 255, 255));
    }
}

TEST_F(DrawNodeTest, TheTriangleArrayGrowsByItsCapacityAndKeepsItsGeometry)
{
    DrawNode* node = DrawNode::create();
    // 85 rectangles × 6 = 510 vertices, which still fits in 512.
    for (int i = 0; i < 85; ++i) {
        node->drawSolidRect(Vec2(static_cast<float>(i), 0), Vec2(static_cast<float>(i) + 1, 1), kRedF);
    }
    EXPECT_EQ(node->getTriangleVertexCount(), 510);
    EXPECT_EQ(node->getTriangleCapacity(), 512);

    node->drawSolidRect(Vec2(0, 0), Vec2(1, 1), kRedF);
    EXPECT_EQ(node->getTriangleVertexCount(), 516);
    // The 86th rectangle needs 516 vertices, so the capacity grows by its own size, from 512 to
    // 1024.
    EXPECT_EQ(node->getTriangleCapacity(), 1024);
    // Vertex 6 is rectangle i = 1's first corner, (1,0), so the old geometry was copied into the
    // grown array.
    EXPECT_EQ(node->getTriangleVertices()[6].position, Vec2(1, 0)); // the second rectangle's first corner
}

TEST_F(DrawNodeTest, APolygonTooLargeForTheArrayAddsNothing)
{
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(0, 0), Vec2(4, 4), kRedF);
    const ColorVertex2D* before = node->getTriangleVertices();

    LogCapture log;
    const Vec2 triangle[] = {{0, 0}, {1, 0}, {0, 1}};
    // The count is refused before any vertex is read.
    node->drawPolygon(triangle, 40000000, kRedF, 1, kWhiteF);
    // The refusal is logged, and the count, capacity and array pointer all stay as they were.
    EXPECT_TRUE(log.contains("DrawNode"));
    EXPECT_EQ(node->getTriangleVertexCount(), 6);
    EXPECT_EQ(node->getTriangleCapacity(), 512);
    EXPECT_EQ(node->getTriangleVertices(), before);
}

// Reaches the growth step directly.
struct GrowthProbe : DrawNode {
    // `using` makes the protected growth step callable from the test; create() goes through the
    // same initAndAutorelease path.
    static GrowthProbe* create() { return initAndAutorelease(new GrowthProbe()); }
    using DrawNode::ensureTriangleCapacity;
};

TEST_F(DrawNodeTest, ARefusedGrowthKeepsTheArray)
{
    GrowthProbe* node = GrowthProbe::create();
    node->drawSolidRect(Vec2(0, 0), Vec2(4, 4), kRedF);
    const ColorVertex2D* before = node->getTriangleVertices();
    LogCapture log;
    // A request this large is refused with a log, and the array, its capacity and its contents are
    // untouched.
    EXPECT_FALSE(node->ensureTriangleCapacity(INT_MAX / 20));
    EXPECT_TRUE(log.contains("cannot grow"));
    EXPECT_EQ(node->getTriangleCapacity(), 512);
    EXPECT_EQ(node->getTriangleVertices(), before);
    EXPECT_EQ(node->getTriangleVertices()[2].position, Vec2(4, 4));
    // 506 fits in the 512 already allocated next to the 6 in use, so the call succeeds without
    // growing.
    EXPECT_TRUE(node->ensureTriangleCapacity(506)); // fits as it is
    EXPECT_EQ(node->getTriangleCapacity(), 512);
}

TEST_F(DrawNodeTest, FilledAndOutlinedPolygonsAndRectanglesDraw)
{
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(4, 4), Vec2(20, 20), kRedF);
    const Vec2 triangle[] = {{30, 4}, {60, 4}, {45, 30}};
    node->drawPolygon(triangle, 3, kGreenF, 0, kNoColor);
    const Vec2 square[] = {{8, 36}, {28, 36}, {28, 56}, {8, 56}};
    node->drawPolygon(square, 4, kBlueF, 2, kWhiteF);

    renderer->setDrawnBatches(0);
    const Pixels pixels = frame(node);
    // The rectangle, triangle and bordered square all share one vertex array and draw as one
    // command.
    EXPECT_EQ(renderer->getDrawnBatches(), 1); // one command for all triangles

    // The square spans x 8..28 and the border width is 2, so the white band runs from x 6 to 10.
    // That puts x 5 outside the band and x 11 inside the blue fill. The top edge is at y 56, so y
    // 57 is white and y 59 is clear.
    expectPixels(pixels, {
        {"inside the rectangle", 12, 12, kRed},  {"left of the rectangle", 2, 12, kClear},
        {"above the rectangle", 12, 22, kClear}, {"inside the triangle", 45, 12, kGreen},
        {"beside the apex", 36, 26, kClear},     {"inside the square", 18, 46, kBlue},
        {"on the left border", 9, 46, kWhite},   {"outer edge of the border", 6, 46, kWhite},
        {"beyond the border", 5, 46, kClear},    {"inside the border", 11, 46, kBlue},
        {"on the top border", 18, 57, kWhite},   {"above the top border", 18, 59, kClear},
    });
}

TEST_F(DrawNodeTest, TheNodeDrawsInItsOwnSpaceWithOrWithoutVertexArrayObjects)
{
    // The same frame is drawn with vertex array objects on and then off. Both paths must apply the
    // node's position (30,20), so the rectangle covers 30..38 × 20..28 and not the origin.
    for (bool useVAO : {true, false}) {
        glext::disableVertexArrayObjects(!useVAO);
        clearSurface();
        Node* parent = Node::create();
        DrawNode* node = DrawNode::create();
        node->drawSolidRect(Vec2(0, 0), Vec2(8, 8), kRedF);
        node->setPosition(Vec2(30, 20));
        parent->addChild(node);
        const Pixels pixels = frame(parent);
        EXPECT_TRUE(pixelNear(pixels, 34, 24, kRed)) << "VAO " << useVAO;
        EXPECT_TRUE(pixelNear(pixels, 4, 4, kClear)) << "VAO " << useVAO;
    }
}

TEST_F(DrawNodeTest, ClearDrawsNothingAndTheNextPolygonIsUploadedAgain)
{
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(0, 0), Vec2(32, 32), kRedF);
    EXPECT_TRUE(pixelNear(frame(node), 10, 10, kRed));

    node->clear();
    // clear() empties the vertex list, so the next frame issues no batch. The green rectangle
    // drawn afterwards must replace the red one on screen.
    EXPECT_EQ(node->getTriangleVertexCount(), 0);
    clearSurface();
    renderer->setDrawnBatches(0);
    EXPECT_TRUE(pixelNear(frame(node), 10, 10, kClear));
    EXPECT_EQ(renderer->getDrawnBatches(), 0);

    node->drawSolidRect(Vec2(0, 0), Vec2(32, 32), kGreenF);
    EXPECT_TRUE(pixelNear(frame(node), 10, 10, kGreen));
}

// --- drawing primitives -------------------------------------------------------------------

TEST_F(DrawNodeTest, PrimitivesDrawDotsSegmentsAndPolylinesAtOnce)
{
    glLineWidth(1.0f);
    DrawPrimitives::setDrawColor4B(255, 0, 0, 255);
    DrawPrimitives::setPointSize(5);
    renderer->setDrawnBatches(0);
    // The primitives draw at once, but each call still counts as one batch: three calls give 3
    // batches and 1 + 2 + 3 vertices.
    renderer->setDrawnVertices(0);

    // The coordinates sit on pixel centres so one-pixel lines land on exact rows. The 5-pixel dot
    // around (20,20) covers 18..22, which includes (22,18) but not x 24.
    DrawPrimitives::drawPoint(Vec2(20.5f, 20.5f));
    DrawPrimitives::drawLine(Vec2(4.5f, 10.5f), Vec2(40.5f, 10.5f));
    const Vec2 open[] = {{10.5f, 40.5f}, {50.5f, 40.5f}, {50.5f, 60.5f}};
    DrawPrimitives::drawPoly(open, 3, false);
    EXPECT_EQ(renderer->getDrawnBatches(), 3);
    EXPECT_EQ(renderer->getDrawnVertices(), 1 + 2 + 3);

    Pixels pixels = readBack();
    expectPixels(pixels, {
        {"dot centre", 20, 20, kRed},          {"dot edge", 22, 18, kRed},
        {"beside the dot", 24, 20, kClear},    {"on the segment", 20, 10, kRed},
        {"past the segment end", 44, 10, kClear}, {"beside the segment", 20, 12, kClear},
        {"polyline first edge", 30, 40, kRed}, {"polyline second edge", 50, 50, kRed},
        {"open: no closing edge", 30, 50, kClear},
    });

    DrawPrimitives::setDrawColor4B(0, 255, 0, 255);
    DrawPrimitives::drawPoly(open, 3, true);
    pixels = readBack();
    // Closing the polyline adds the edge from (50.5,60.5) back to (10.5,40.5), whose midpoint
    // (30.5,50.5) covers the pixel that stayed clear before.
    EXPECT_TRUE(pixelNear(pixels, 30, 50, kGreen)) << "closed: the closing edge";
}

} // namespace
} // namespace e2d::test
