// The geParticle module through the real host on the headless surface:
// particles from a particle file emitted and drawn by the director's frames,
// the world they are emitted in ending at the stop ancestor or at an editor
// scene root, unreadable files giving empty particles, and wrong arguments.
#include "tests/game/ScreenHostFixture.h"

#include "engine/core/AutoreleasePool.h"
#include "game/Sprite/geParticle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d::test {
namespace {

const Rgba kGreen{0, 255, 0, 255};

// Green squares of 8 points, one a frame, each living one second, resting
// where they were emitted (no speed, no gravity). `extra` adds keys.
std::string particleFile(const std::string& emitterType, const std::string& extra = "",
                         const std::string& maxParticles = "60")
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>maxParticles</key><integer>)" +
           maxParticles + R"(</integer>
  <key>emitterType</key><integer>)" +
           emitterType + R"(</integer>
  <key>duration</key><real>-1</real>
  <key>particleLifespan</key><real>1</real>
  <key>blendFuncSource</key><integer>770</integer>
  <key>blendFuncDestination</key><integer>771</integer>
  <key>startColorGreen</key><real>1</real>
  <key>startColorAlpha</key><real>1</real>
  <key>finishColorGreen</key><real>1</real>
  <key>finishColorAlpha</key><real>1</real>
  <key>startParticleSize</key><real>8</real>
  <key>finishParticleSize</key><real>-1</real>
)" + extra + R"(
</dict></plist>
)";
}

const char* const kParticleScript = R"(
function node(parent, x, y)
  local n = P.geNode_create()
  P.geNode_setPosition(n, x, y)
  if parent then P.geNode_addChild(parent, n) end
  return n
end
)";

class ParticleBindingsTest : public ScreenHostTest {
protected:
    void SetUp() override
    {
        ScreenHostTest::SetUp();
        writeImage("bundle/white.png", 4, 4);
        ASSERT_TRUE(dir.write("bundle/green.plist",
                              particleFile("0", "<key>textureFileName</key><string>white.png</string>")));
        launch(std::string(kStageScript) + kParticleScript);
    }
};

TEST_F(ParticleBindingsTest, ParticlesAreEmittedAndDrawnInTheWorldTheirStopGives)
{
    ASSERT_EQ(run("p = P.geParticle_create('green.plist')"), "");
    EXPECT_EQ(eval("P.getObjectTypeID(p) == P.geParticle_getClassID() and P.geParticle_getClassID() == "
                   "P.geParticle_getClassName()"),
              "true");
    EXPECT_EQ(eval("P.geParticle_getClassID()"), typeid(geParticle).name());

    // Free particles stay where they were emitted in their world. A layer
    // carrying the emitter moves 32 to the right: particles emitted before
    // stay behind at x 16 when their world is the screen, and move along
    // when their world is the layer.
    struct Case {
        const char* name;
        const char* create; // `layer` is the layer, `p` becomes the particle
        bool leftBehind;
    };
    const Case cases[] = {
        {"no stop", "p = P.geParticle_create('green.plist')", true},
        {"nil stop", "p = P.geParticle_create('green.plist', nil)", true},
        {"null stop", "p = P.geParticle_create('green.plist', pointer(nil))", true},
        {"stop at the layer", "p = P.geParticle_create('green.plist', layer)", false},
        {"stop at the stage", "p = P.geParticle_create('green.plist', stage)", true},
        {"stop elsewhere", "p = P.geParticle_create('green.plist', P.geNode_create())", true},
        {"layer is a scene root", "P.geNode_setTag(layer, 888888); p = P.geParticle_create('green.plist')", false},
        {"stop below a scene root", "P.geNode_setTag(layer, 888888); p = P.geParticle_create('green.plist', stage)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run("if layer then P.geNode_removeFromParent(layer, true) end; layer = node(stage, 0, 0)"), "");
        ASSERT_EQ(run(c.create), "");
        ASSERT_EQ(run("P.geNode_setPosition(p, 16, 32); P.geNode_addChild(layer, p)"), "");
        tick(10);
        EXPECT_GT(global<geParticle>("p")->getParticleCount(), 5);
        EXPECT_TRUE(pixelIs(16, 32, kGreen));
        EXPECT_TRUE(pixelIs(12, 28, kGreen)); // the square's corners
        EXPECT_TRUE(pixelIs(19, 35, kGreen));
        EXPECT_TRUE(pixelIs(16, 40, kBackground));
        EXPECT_TRUE(pixelIs(48, 32, kBackground));

        ASSERT_EQ(run("P.geNode_setPosition(layer, 32, 0)"), "");
        tick(2);
        EXPECT_TRUE(pixelIs(48, 32, kGreen));
        EXPECT_TRUE(pixelIs(16, 32, c.leftBehind ? kGreen : kBackground));
    }

    // They die after their second; a stopped system leaves nothing behind.
    ASSERT_EQ(run("P.geNode_removeFromParent(layer, true); p = P.geParticle_create('green.plist'); "
                  "P.geNode_addChild(stage, p)"),
              "");
    tick(30);
    EXPECT_TRUE(pixelIs(1, 1, kGreen)); // the file's source position, (0, 0)
    global<geParticle>("p")->stopSystem();
    tick(62);
    EXPECT_EQ(global<geParticle>("p")->getParticleCount(), 0);
    EXPECT_TRUE(pixelIs(1, 1, kBackground));
    EXPECT_EQ(eval("#handled .. ' ' .. #reported"), "0 0");
}

TEST_F(ParticleBindingsTest, WorldTransformEndsBelowTheStopAncestorOrTheSceneRoot)
{
    // stage > a (1000) > b (100) > c (10) > particle (1): the particle's
    // origin in its world is the sum of the offsets below its stop.
    ASSERT_EQ(run("a = node(stage, 1000, 0); b = node(a, 100, 0); c = node(b, 10, 0)"), "");
    struct Case {
        const char* name;
        const char* create; // makes `p`
        const char* worldX;
    };
    const Case cases[] = {
        {"to the root", "p = P.geParticle_create('green.plist')", "1111"},
        {"stop at b", "p = P.geParticle_create('green.plist', b)", "11"},
        {"stop at the parent", "p = P.geParticle_create('green.plist', c)", "1"},
        {"stop off the chain", "p = P.geParticle_create('green.plist', P.geNode_create())", "1111"},
        {"b is a scene root", "P.geNode_setTag(b, 888888); p = P.geParticle_create('green.plist')", "11"},
        {"null stop, b a scene root", "P.geNode_setTag(b, 888888); p = P.geParticle_create('green.plist', pointer(nil))",
         "11"},
        {"stop above a scene root", "P.geNode_setTag(b, 888888); p = P.geParticle_create('green.plist', a)", "111"},
        {"stop below a scene root", "P.geNode_setTag(a, 888888); p = P.geParticle_create('green.plist', b)", "11"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run("P.geNode_setTag(a, 0); P.geNode_setTag(b, 0)"), "") << c.name;
        ASSERT_EQ(run(c.create), "") << c.name;
        ASSERT_EQ(run("P.geNode_setPosition(p, 1, 0); P.geNode_addChild(c, p)"), "") << c.name;
        EXPECT_EQ(eval("table.concat({P.geNode_convertToWorldSpace(p, 0, 0)}, ',')"), std::string(c.worldX) + ",0")
            << c.name;
        EXPECT_EQ(eval("table.concat({P.geNode_convertToNodeSpace(p, 0, 0)}, ',')"), std::string("-") + c.worldX + ",0")
            << c.name;
        ASSERT_EQ(run("P.geNode_removeFromParent(p, true)"), "") << c.name;
    }
}

TEST_F(ParticleBindingsTest, AStopAncestorThatDiedIsNotTakenForANodeLaterAtItsAddress)
{
    // The stop ancestor dies while the particle lives on.
    ASSERT_EQ(run("s = P.geNode_create(); p = P.geParticle_create('green.plist', s)"), "");
    const Node* const dead = global<Node>("s");
    auto* particle = global<geParticle>("p");
    particle->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();

    // The allocator hands the dead node's memory to a new node.
    std::vector<Node*> made;
    Node* reused = nullptr;
    for (int i = 0; i < 64 && !reused; ++i) {
        made.push_back(Node::create());
        made.back()->retain();
        if (made.back() == dead) {
            reused = made.back();
        }
    }
    if (reused) {
        reused->setPosition(Vec2(100, 0));
        particle->setPosition(Vec2(1, 0));
        reused->addChild(particle);
        // The world runs to the root, as for any stop off the chain.
        const Vec2 origin = particle->convertToWorldSpace(Vec2::ZERO);
        EXPECT_FLOAT_EQ(origin.x, 101.0f);
        EXPECT_FLOAT_EQ(origin.y, 0.0f);
    }
    for (Node* node : made) {
        node->release();
    }
    particle->release();
    if (!reused) {
        GTEST_SKIP() << "the allocator did not reuse the address (a sanitizer build keeps freed memory aside)";
    }
}

TEST_F(ParticleBindingsTest, UnreadableParticleFilesGiveEmptyParticles)
{
    ASSERT_TRUE(dir.write("bundle/garbage.plist", "<plist><dict><key>maxParticles"));
    ASSERT_TRUE(dir.write("bundle/empty.plist", ""));
    ASSERT_TRUE(dir.write("bundle/spiral.plist", particleFile("2")));
    ASSERT_TRUE(dir.write("bundle/negative.plist", particleFile("0", "", "-5")));
    ASSERT_TRUE(dir.write("bundle/badimage.plist",
                          particleFile("0", "<key>textureImageData</key><string>not base64 at all!</string>")));
    for (const char* file : {"missing.plist", "garbage.plist", "empty.plist", "spiral.plist", "negative.plist",
                             "badimage.plist", "white.png"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(run(std::string("if p then P.geNode_removeFromParent(p, true) end; p = P.geParticle_create('") +
                      file + "'); P.geNode_setPosition(p, 32, 32); P.geNode_addChild(stage, p)"),
                  "");
        EXPECT_EQ(eval("P.getObjectTypeID(p) == P.geParticle_getClassID()"), "true");
        tick(10);
        EXPECT_EQ(global<geParticle>("p")->getParticleCount(), 0);
        EXPECT_EQ(global<geParticle>("p")->getTotalParticles(), 0);
        EXPECT_TRUE(pixelIs(32, 32, kBackground));
        EXPECT_TRUE(log.contains(std::string("geParticle: \"") + file + "\" gives an empty particle system"));
    }
    EXPECT_EQ(eval("#handled .. ' ' .. #reported"), "0 0");
}

TEST_F(ParticleBindingsTest, WrongArgumentsRaiseAndTheHostGoesOn)
{
    expectWrongCalls({
        {"P.geParticle_create()", "error:bad argument #1"},
        {"P.geParticle_create({})", "error:bad argument #1"},
        {"P.geParticle_create('green.plist', 5)", "error:bad argument #2"},
        {"P.geParticle_create('green.plist', 'stage')", "error:bad argument #2"},
        {"P.geParticle_create('green.plist', {})", "error:bad argument #2"},
        {"P.geParticle_create('green.plist', false)", "error:bad argument #2"},
    });
    EXPECT_EQ(eval("#handled"), "0");
    ASSERT_EQ(run("p = P.geParticle_create('green.plist', stage, 'more'); P.geNode_setPosition(p, 32, 32); "
                  "P.geNode_addChild(stage, p)"),
              "");
    tick(5);
    EXPECT_TRUE(pixelIs(32, 32, kGreen));
}

} // namespace
} // namespace e2d::test
