// The sample game's physics corner (samples/Scripts/PhysicsCorner.lua) run
// by a Main.lua through the real host: bodies drop, land and come to rest on
// the ground, the oldest go when there are too many, and the debug-draw node
// it makes shows them.
#include "tests/game/DirectorCanvas.h"
#include "tests/game/ScriptHostFixture.h"
#include "tests/support/GLTest.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/platform/linux/HeadlessSurface.h"
#include "engine/scene/Scene.h"
#include "game/phPhysicsDrawNode/phPhysicsDrawNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace e2d::test {
namespace {

constexpr int kSize = 256;

class PhysicsCornerTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        // The corner makes its draw node at once, which needs the GL programs.
        ASSERT_TRUE(surface.init(kSize, kSize)) << surface.lastError();
        canvas = std::make_unique<DirectorCanvas>(kSize, kSize);
        const std::string sample = readFile(std::string(E2D_SOURCE_DIR) + "/samples/Scripts/PhysicsCorner.lua");
        ASSERT_FALSE(sample.empty());
        ASSERT_TRUE(dir.write("bundle/Scripts/PhysicsCorner.lua", sample));
    }

    void TearDown() override
    {
        app->shutdown();
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance(); // the scene and its draw node go first
        canvas.reset();
        ScriptHostTest::TearDown();
        surface.destroy();
    }

    Pixels drawFrame(Node* root)
    {
        canvas->clear();
        canvas->draw(root);
        Pixels pixels;
        pixels.width = surface.width();
        pixels.height = surface.height();
        pixels.rgba = surface.readPixels();
        return pixels;
    }

    HeadlessSurface surface;
    std::unique_ptr<DirectorCanvas> canvas;
};

bool near(const Rgba& a, const Rgba& b, int tolerance = 3)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

TEST_F(PhysicsCornerTest, BodiesDropLandAndShowInTheDebugDrawNode)
{
    launch(R"(
      local PhysicsCorner = require 'PhysicsCorner'
      corner = PhysicsCorner.new{ width = 256, height = 256, dropEvery = 0.25, maxBodies = 8 }
      g_application = { update = function(self, dt) corner:update(dt) end }
    )");
    ASSERT_EQ(eval("#handled .. ',' .. #reported"), "0,0");
    lua_getglobal(state(), "corner");
    lua_getfield(state(), -1, "drawNode");
    auto* node = static_cast<phPhysicsDrawNode*>(lua_touserdata(state(), -1));
    lua_pop(state(), 2);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(eval("lib2d.getObjectTypeID(corner.drawNode)"), typeid(phPhysicsDrawNode).name());

    ::e2d::Scene* scene = ::e2d::Scene::create();
    scene->addChild(node, 10);
    director->runWithScene(scene);
    frames(300); // five seconds: twenty drops, the oldest twelve removed again

    EXPECT_EQ(eval("corner.drops .. ',' .. #corner.bodies"), "20,8");
    EXPECT_EQ(eval("corner.landed > 0"), "true");
    EXPECT_EQ(eval("corner:countOnGround() > 0"), "true");
    // Everything is inside the corner, above its ground.
    EXPECT_EQ(eval(R"((function()
      for _, r in ipairs(corner.bodies) do
        local x, y = lib2d.phBody_getPosition(r.body)
        if x < 16 or x > 240 or y < 16 or y > 256 then return r.kind .. ' at ' .. x .. ',' .. y end
      end
      return 'inside'
    end)())"),
              "inside");
    EXPECT_EQ(eval("#handled .. ',' .. #reported"), "0,0");

    // The ground shows in the static colour; the dropped bodies in the
    // colours of moving or sleeping bodies.
    const Pixels pixels = drawFrame(scene);
    const Rgba groundFill{64, 115, 64, 128};
    EXPECT_TRUE(near(pixels.at(128, 8), groundFill)) << pixels.at(128, 8);
    const Rgba awakeFill{115, 89, 89, 128};
    const Rgba sleepingFill{77, 77, 77, 128};
    int bodyPixels = 0;
    for (int y = 16; y < kSize; ++y) {
        for (int x = 16; x < kSize - 16; ++x) {
            const Rgba p = pixels.at(x, y);
            bodyPixels += near(p, awakeFill) || near(p, sleepingFill) ? 1 : 0;
        }
    }
    EXPECT_GT(bodyPixels, 8 * 150);

    // Destroyed, the corner stops; its node stays in the scene and draws nothing.
    ASSERT_EQ(run("corner:destroy()"), "");
    frames(2);
    const Pixels after = drawFrame(scene);
    EXPECT_TRUE(near(after.at(128, 8), Rgba{})) << after.at(128, 8);
    EXPECT_EQ(eval("#handled .. ',' .. #reported"), "0,0");
}

} // namespace
} // namespace e2d::test
