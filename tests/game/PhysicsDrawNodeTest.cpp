// The physics debug-draw node on the headless GL surface: shapes in the
// colour of their body's state, fills at half colour and half alpha, the
// circle's radius line at the body's angle, the scripts' scale, the draw
// statistics per primitive, a world that is gone, and a pulley's rope drawn
// when joints are asked for.
#include "tests/game/DirectorCanvas.h"
#include "tests/support/GLTest.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/scene/Director.h"
#include "game/Physics/phPhysics.h"
#include "game/phPhysicsDrawNode/GLESDebugDraw.h"
#include "game/phPhysicsDrawNode/phPhysicsDrawNode.h"
#include "physics/collision/shapes/phChainShape.h"
#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"
#include "physics/dynamics/joints/phPulleyJoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

// Side of the square test surface in pixels; at the 16 px per metre set in SetUp it spans 8 m in
// each direction.
constexpr int kSize = 128;

// Maps a 0..1 colour component to a byte by rounding, so 0.5 gives 127.5 and lround makes it 128.
uint8_t channel(float value)
{
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

// A fill over transparent black: half colour, half alpha.
Rgba fillOf(const phColor& c)
{
    return {channel(c.r * 0.5f), channel(c.g * 0.5f), channel(c.b * 0.5f), 128};
}

// The expected pixel of an outline or segment: the full colour at full alpha, with nothing blended
// in.
Rgba lineOf(const phColor& c)
{
    return {channel(c.r), channel(c.g), channel(c.b), 255};
}

// Each test gets a kSize by kSize GL surface, a Director, a canvas to draw one node on, and its
// own physics world.
class PhysicsDrawNodeTest : public GLTest {
protected:
    PhysicsDrawNodeTest() : GLTest(kSize, kSize) {}

    // The GL base is set up before the Director and canvas are made. The scale is static, so it is
    // set here for every test.
    void SetUp() override
    {
        GLTest::SetUp();
        director = Director::getInstance();
        canvas = std::make_unique<DirectorCanvas>(kSize, kSize);
        world = new phPhysics(phVec2(0.0f, 0.0f));
        // 16 px per metre: the 128 px surface is 8 m wide.
        phPhysics::setPixelsPerMeter(16.0f);
    }

    // One test deletes the world itself, so isAlive decides whether it is still ours to delete.
    // The pool is drained both before and after the Director goes, and the static scale is set to
    // 64 so the 16 from SetUp does not carry into other tests.
    void TearDown() override
    {
        if (phPhysics::isAlive(world)) {
            delete world;
        }
        PoolManager::getInstance()->getCurrentPool()->clear();
        canvas.reset();
        Director::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
        phPhysics::setPixelsPerMeter(64.0f);
        GLTest::TearDown();
    }

    // The bool maps onto the def's integer active field as 1 or 0.
    phBody* addBody(phBodyType type, float x, float y, float angle = 0.0f, bool active = true)
    {
        phBodyDef def;
        def.type = type;
        def.position.Set(x, y);
        def.angle = angle;
        def.active = active ? 1 : 0;
        return world->createBody(def);
    }

    // A 1 x 1 m box with its lower-left corner at the body origin.
    phFixture* addBox(phBody* body)
    {
        phPolygonShape box;
        box.SetAsBox(0.5f, 0.5f, phVec2(0.5f, 0.5f), 0.0f);
        return addShape(body, box);
    }

    // The def holds only a pointer to the caller's shape, so the shape must outlive the
    // createFixture call. Density is 1 for every fixture.
    phFixture* addShape(phBody* body, const phShape& shape)
    {
        phFixtureDef def;
        def.shape = &shape;
        def.density = 1.0f;
        return world->createFixture(body, def);
    }

    // EXPECT rather than ASSERT: a null node is reported and still returned, and the caller goes
    // on with it.
    phPhysicsDrawNode* makeNode()
    {
        phPhysicsDrawNode* node = phPhysicsDrawNode::create(world);
        EXPECT_NE(node, nullptr);
        return node;
    }

    // Clears the surface and draws only this node, so any pixel that is not transparent black came
    // from it.
    Pixels drawFrame(phPhysicsDrawNode* node)
    {
        canvas->clear();
        canvas->draw(node);
        return readBack();
    }

    Director* director = nullptr;
    std::unique_ptr<DirectorCanvas> canvas;
    phPhysics* world = nullptr;
};

TEST_F(PhysicsDrawNodeTest, ShapesTakeTheColourOfTheirBodysState)
{
    struct Case {
        const char* name;
        phBodyType type;
        bool active;
        bool awake;
        phColor color;
    };
    const Case cases[] = {
        {"static", ph_staticBody, true, true, phPhysicsDrawNode::kStaticColor},
        {"kinematic", ph_kinematicBody, true, true, phPhysicsDrawNode::kKinematicColor},
        {"dynamic, awake", ph_dynamicBody, true, true, phPhysicsDrawNode::kAwakeColor},
        {"dynamic, asleep", ph_dynamicBody, true, false, phPhysicsDrawNode::kSleepingColor},
        {"inactive", ph_dynamicBody, false, true, phPhysicsDrawNode::kInactiveColor},
    };
    // One box per case along x, 1.5 m apart.
    float x = 0.25f;
    for (const Case& c : cases) {
        phBody* body = addBody(c.type, x, 1.0f, 0.0f, c.active);
        addBox(body);
        body->SetAwake(c.awake);
        x += 1.5f;
    }
    const Pixels pixels = drawFrame(makeNode());
    x = 0.25f;
    for (const Case& c : cases) {
        // Pixel column at the middle of each box. For the first case, (0.25 + 0.5) * 16 = 12. Row
        // 24 is the box middle, (1 + 0.5) * 16.
        const int centre = static_cast<int>((x + 0.5f) * 16.0f);
        EXPECT_TRUE(pixelNear(pixels, centre, 24, fillOf(c.color))) << c.name;
        x += 1.5f;
    }
    // (4, 4) lies below every box, which start at y = 1 m, or 16 px, so the surface there stays
    // clear.
    EXPECT_TRUE(pixelNear(pixels, 4, 4, Rgba{}));
    // The expected colours, spelled out once.
    EXPECT_TRUE(pixelNear(pixels, 12, 24, Rgba{64, 115, 64, 128}));
}

TEST_F(PhysicsDrawNodeTest, ACircleShowsItsRadiusAtTheBodysAngle)
{
    struct Case {
        const char* name;
        float angle;
        int lineX, lineY; // on the radius line
        int fillX, fillY; // inside, away from it
    };
    const Case cases[] = {
        {"angle 0", 0.0f, 80, 64, 64, 80},
        {"a quarter turn", 0.5f * ph_pi, 64, 80, 80, 64},
    };
    // The circle is centred at (4, 4) m, which is (64, 64) px, and its 2 m radius is 32 px. At
    // angle 0 the radius line runs to +x, so (80, 64) is on it and (64, 80) is plain fill. A
    // quarter turn swaps the two probes.
    for (const Case& c : cases) {
        phBody* body = addBody(ph_dynamicBody, 4.0f, 4.0f, c.angle);
        phCircleShape circle;
        circle.m_radius = 2.0f;
        phFixture* fixture = addShape(body, circle);
        const Pixels pixels = drawFrame(makeNode());
        EXPECT_TRUE(pixelNear(pixels, c.lineX, c.lineY, lineOf(phPhysicsDrawNode::kAwakeColor))) << c.name;
        EXPECT_TRUE(pixelNear(pixels, c.fillX, c.fillY, fillOf(phPhysicsDrawNode::kAwakeColor))) << c.name;
        // Both the fixture and the body are removed so the next case's frame shows only its own
        // circle.
        world->destroyFixture(fixture);
        world->destroyBody(body);
    }
}

TEST_F(PhysicsDrawNodeTest, DrawsAtTheScriptsScaleUnderTheNodesTransform)
{
    addBox(addBody(ph_staticBody, 1.0f, 1.0f));
    phPhysicsDrawNode* node = makeNode();
    const Rgba fill = fillOf(phPhysicsDrawNode::kStaticColor);

    Pixels pixels = drawFrame(node);
    // The box spans 1..2 m from the body origin at (1, 1) m, so at 16 px per metre it covers
    // 16..32 px and (24, 24) is inside it.
    EXPECT_TRUE(pixelNear(pixels, 24, 24, fill)); // 16..32 px at 16 px per metre
    EXPECT_TRUE(pixelNear(pixels, 40, 40, Rgba{}));

    // The node is not rebuilt, so the new scale only shows up if the node reads it on each draw.
    phPhysics::setPixelsPerMeter(32.0f);
    pixels = drawFrame(node);
    EXPECT_TRUE(pixelNear(pixels, 48, 48, fill)); // 32..64 px
    EXPECT_TRUE(pixelNear(pixels, 24, 24, Rgba{}));

    // Moving the node 32 px right shifts the 32..64 box to 64..96, so 80 is inside and 40 is now
    // empty.
    node->setPosition(32.0f, 0.0f);
    pixels = drawFrame(node);
    EXPECT_TRUE(pixelNear(pixels, 80, 48, fill));
    EXPECT_TRUE(pixelNear(pixels, 40, 48, Rgba{}));

    // Once the world is gone the node draws nothing (and follows nothing).
    delete world;
    pixels = drawFrame(node);
    EXPECT_TRUE(pixelNear(pixels, 80, 48, Rgba{}));
}

TEST_F(PhysicsDrawNodeTest, APulleyIsDrawnAsItsRopeWhenJointsAreAsked)
{
    // Ground anchors at (2, 6) and (6, 6) m, the bodies' anchors 3.5 m below;
    // the bodies have no fixtures, so only the joint can show.
    phBody* a = addBody(ph_dynamicBody, 2.0f, 2.0f);
    phBody* b = addBody(ph_dynamicBody, 6.0f, 2.0f);
    phPulleyJointDef def;
    def.Initialize(a, b, phVec2(2.0f, 6.0f), phVec2(6.0f, 6.0f), phVec2(2.0f, 2.5f), phVec2(6.0f, 2.5f), 1.0f);
    // The pulley's anchors in pixels: ground at (32, 96) and (96, 96), bodies at (32, 40) and (96,
    // 40). The probes sit on the two vertical sides and on the ground line, or off them.
    ASSERT_NE(world->CreateJoint(&def), nullptr);

    phPhysicsDrawNode* node = makeNode();
    Renderer& renderer = canvas->renderer();
    const Rgba rope = lineOf(phPhysicsDrawNode::kJointColor);
    struct Probe {
        const char* where;
        int x, y;
    };
    const Probe onTheRope[] = {
        {"side A, from its ground anchor down", 32, 64},
        {"side B, from its ground anchor down", 96, 64},
        {"between the ground anchors", 64, 96},
    };
    const Probe offTheRope[] = {
        {"between the sides", 64, 64},
        {"below body A's anchor", 32, 30},
        {"above the ground anchors", 64, 110},
    };

    // Shapes only, as the node starts: no joint is drawn.
    renderer.setDrawnBatches(0);
    Pixels pixels = drawFrame(node);
    EXPECT_EQ(renderer.getDrawnBatches(), 0);
    for (const Probe& p : onTheRope) {
        EXPECT_TRUE(pixelNear(pixels, p.x, p.y, Rgba{})) << p.where;
    }

    // With the joint flag: three segments of two vertices.
    node->getDebugDraw()->AppendFlags(phDraw::e_jointBit);
    renderer.setDrawnBatches(0);
    renderer.setDrawnVertices(0);
    pixels = drawFrame(node);
    // One batch per segment: side A, side B, and the line between the ground anchors, with two
    // vertices each.
    EXPECT_EQ(renderer.getDrawnBatches(), 3);
    EXPECT_EQ(renderer.getDrawnVertices(), 6);
    for (const Probe& p : onTheRope) {
        EXPECT_TRUE(pixelNear(pixels, p.x, p.y, rope)) << p.where;
    }
    for (const Probe& p : offTheRope) {
        EXPECT_TRUE(pixelNear(pixels, p.x, p.y, Rgba{})) << p.where;
    }
}

// One call of the engine's assert handler, as recordFailure stores it.
struct Failure {
    std::string expression;
    std::string file;
    int line = 0;
};
// A global, because the handler is a bare function pointer and has nowhere else to put what it
// collects.
std::vector<Failure> s_failures;

void recordFailure(const char* expression, const char* file, int32_t line)
{
    s_failures.push_back({expression, file, static_cast<int>(line)});
}

TEST_F(PhysicsDrawNodeTest, EachShapeKindCountsItsDrawCallsAndVertices)
{
    phCircleShape circle;
    circle.m_radius = 0.5f;
    phPolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    phEdgeShape edge;
    edge.Set(phVec2(0.0f, 0.0f), phVec2(1.0f, 0.0f));
    phChainShape chain;
    const phVec2 links[3] = {phVec2(0.0f, 0.0f), phVec2(1.0f, 0.0f), phVec2(1.0f, 1.0f)};
    ASSERT_TRUE(chain.CreateChain(links, 3));

    struct Case {
        const char* name;
        const phShape* shape;
        int64_t batches;
        int64_t vertices;
    };
    // Circle: 16 fill vertices, 16 outline vertices and the 2-vertex radius line. A chain through
    // three points has two links, and each link draws a segment and a 16-vertex ring, which gives
    // 4 batches and 36 vertices.
    const Case cases[] = {
        {"circle: fill, outline, radius line", &circle, 3, 16 + 16 + 2},
        {"box: fill, outline", &box, 2, 4 + 4},
        {"edge: one segment", &edge, 1, 2},
        {"chain of three: a segment and a vertex ring per link", &chain, 4, 2 * (2 + 16)},
    };
    phPhysicsDrawNode* node = makeNode();
    Renderer& renderer = canvas->renderer();
    for (const Case& c : cases) {
        // Each case gets a fresh body. destroyBody at the end of the loop removes it together with
        // its fixture, so the counts cover one shape only.
        phBody* body = addBody(ph_staticBody, 4.0f, 4.0f);
        addShape(body, *c.shape);
        renderer.setDrawnBatches(0);
        renderer.setDrawnVertices(0);
        drawFrame(node);
        EXPECT_EQ(renderer.getDrawnBatches(), c.batches) << c.name;
        EXPECT_EQ(renderer.getDrawnVertices(), c.vertices) << c.name;
        world->destroyBody(body);
    }

    // A polygon claiming more vertices than the engine allows is reported
    // through the engine's handler and not drawn.
    phBody* body = addBody(ph_staticBody, 4.0f, 4.0f);
    // This edits the shape the fixture returns, the one the node will draw.
    auto* polygon = static_cast<phPolygonShape*>(addBox(body)->GetShape());
    polygon->m_count = ph_maxPolygonVertices + 1;
    // The earlier handler is saved and put back right after the one draw, so only that draw
    // reports into s_failures.
    const phAssertHandler previous = phGetAssertHandler();
    s_failures.clear();
    phSetAssertHandler(&recordFailure);
    renderer.setDrawnBatches(0);
    drawFrame(node);
    phSetAssertHandler(previous);
    // The count goes back to a box's four vertices before any expectation can end the test and the
    // world is torn down.
    polygon->m_count = 4;
    EXPECT_EQ(renderer.getDrawnBatches(), 0);
    // Exactly one report: the bad polygon is flagged once in the frame and produces no batch.
    ASSERT_EQ(s_failures.size(), 1u);
    EXPECT_EQ(s_failures[0].expression, "vertexCount <= ph_maxPolygonVertices");
    EXPECT_EQ(s_failures[0].file, "Classes/phPhysicsDrawNode");
    EXPECT_EQ(s_failures[0].line, 204);
}

} // namespace
} // namespace e2d::test
