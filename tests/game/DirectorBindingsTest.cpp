// The geDirector module: scripts switch scenes, drive the animation clock,
// read the window and set the projection of the engine's director; objects
// of the wrong kind are reported, and a frame never runs inside a frame.
#include "tests/game/ScriptHostFixture.h"

#include "engine/platform/linux/GLViewImpl.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

namespace e2d::test {
namespace {

class DirectorBindingsTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        view = GLViewImpl::createHeadless("director", Rect(0, 0, 96, 64));
        ASSERT_NE(view, nullptr);
        director->setOpenGLView(view);
        launch("P = lib2d\nD = P.geDirector_getInstance()\n");
    }

    GLViewImpl* view = nullptr;
};

TEST_F(DirectorBindingsTest, ScriptsSwitchScenesAndReadTheWindow)
{
    EXPECT_EQ(global<Director>("D"), director);
    EXPECT_EQ(eval("table.concat({P.geDirector_getWinSize(D)}, 'x')"), "96x64");
    EXPECT_EQ(eval("P.geDirector_getOpenGLView(D) == pointer(nil)"), "false");
    ASSERT_EQ(run("view = P.geDirector_getOpenGLView(D); cache = P.geDirector_getTextureCache(D)"), "");
    EXPECT_EQ(global<GLView>("view"), view);
    EXPECT_EQ(global<TextureCache>("cache"), director->getTextureCache());
    EXPECT_EQ(eval("P.geDirector_getRunningScene(D)"), "nil");

    ASSERT_EQ(run("first = P.geScene_create(); P.geDirector_runWithScene(D, first)"), "");
    frames(1);
    EXPECT_EQ(director->getRunningScene(), global<Scene>("first"));
    EXPECT_EQ(eval("P.geDirector_getRunningScene(D) == first"), "true");

    ASSERT_EQ(run("second = P.geScene_create(); P.geDirector_replaceScene(D, second)"), "");
    frames(1);
    EXPECT_EQ(director->getRunningScene(), global<Scene>("second"));

    // Popping the last scene ends the director (at its next main loop).
    ASSERT_EQ(run("P.geDirector_popScene(D)"), "");
    EXPECT_EQ(director->getSceneCount(), 0);
}

TEST_F(DirectorBindingsTest, ScriptsDriveTheAnimationClockAndTheProjection)
{
    auto* displayLink = static_cast<DisplayLinkDirector*>(director);
    ASSERT_EQ(run("P.geDirector_setAnimationInterval(D, 1 / 30)"), "");
    EXPECT_NEAR(director->getAnimationInterval(), 1.0 / 30, 1e-7); // through a 32-bit float
    ASSERT_EQ(run("P.geDirector_setDisplayStats(D, true)"), "");
    EXPECT_TRUE(director->isDisplayStats());
    ASSERT_EQ(run("P.geDirector_setDisplayStats(D)"), "");
    EXPECT_FALSE(director->isDisplayStats());

    ASSERT_EQ(run("P.geDirector_stopAnimation(D)"), "");
    EXPECT_TRUE(displayLink->isInvalid());
    const uint32_t frames = director->getTotalFrames();
    ASSERT_EQ(run("P.geDirector_mainLoop(D)"), ""); // stopped: nothing drawn
    EXPECT_EQ(director->getTotalFrames(), frames);
    ASSERT_EQ(run("P.geDirector_startAnimation(D); P.geDirector_mainLoop(D)"), "");
    EXPECT_EQ(director->getTotalFrames(), frames + 1);

    // From inside a frame (the script's update) the main loop does nothing.
    ASSERT_EQ(run("g_application = { update = function() P.geDirector_mainLoop(D); updated = true end }"), "");
    director->mainLoop();
    EXPECT_EQ(eval("updated"), "true");
    EXPECT_EQ(director->getTotalFrames(), frames + 2);
    EXPECT_TRUE(log.contains("called from inside a frame"));

    ASSERT_EQ(run("P.geDirector_setProjection(D, 0)"), "");
    EXPECT_EQ(director->getProjection(), Director::PROJECTION_2D);
    expectWrongCalls({{"P.geDirector_setProjection(D, 7)", "report:projection"}});
    EXPECT_EQ(director->getProjection(), Director::PROJECTION_2D);

    // exit ends the director at its next main loop.
    ASSERT_EQ(run("P.geDirector_exit(D)"), "");
    view->retain();
    director->mainLoop();
    EXPECT_FALSE(view->isOpenGLReady()); // the purge ended the view
    view->release();
}

TEST_F(DirectorBindingsTest, WrongObjectsAreReported)
{
    Node* node = Node::create();
    setGlobalObject("node", node);
    expectWrongCalls({
        {"P.geDirector_runWithScene(D, node)", "report:scene"},
        {"P.geDirector_replaceScene(D, pointer(nil))", "report:scene"},
        {"P.geDirector_setOpenGLView(D, node)", "report:glview"},
        {"P.geDirector_getWinSize(node)", "report:self"},
        {"P.geDirector_exit(pointer(nil))", "report:self"},
        {"P.geDirector_runWithScene(D, {})", "error:bad argument #2"},
        {"P.geDirector_setAnimationInterval(D)", "error:bad argument #2"},
    });
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_EQ(director->getOpenGLView(), view);

    // A null view is reported where the engine's source says, then handed on.
    ASSERT_EQ(run("P.geDirector_setOpenGLView(D, pointer(nil))"), "");
    EXPECT_EQ(eval("reported[#reported].expression .. '|' .. reported[#reported].file .. '|' .. "
                   "reported[#reported].line"),
              "glview|Classes/Director|71");
    EXPECT_EQ(director->getOpenGLView(), nullptr);
}

} // namespace
} // namespace e2d::test
