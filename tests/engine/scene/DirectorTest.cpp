/*
 * Checks the director singleton that SceneFixture provides: nodes take their scheduler, action
 * manager and event dispatcher from it, log lines reach its console only while it exists, and
 * scene switches wait for setNextScene() before running enter and exit hooks. runWithScene and
 * replaceScene only queue a scene, and HookRecorder collects the hook calls in order.
 * destroyInstance() exits the running scene and drops the references that running actions hold.
 * Tests that destroy the director fetch it again with getInstance(), so the fixture's `director`
 * points at a live one when they end.
 */
#include "engine/core/Console.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"

#include "SceneFixture.h"

namespace e2d {
namespace {

using test::HookRecorder;
using test::SceneFixture;
using Names = std::vector<std::string>;
using test::Forever;

// Adds nothing to SceneFixture, which supplies `director`, named() and runScene().
class DirectorTest : public SceneFixture {};

TEST_F(DirectorTest, OneDirectorOwnsTheServicesThatNodesTake)
{
    EXPECT_EQ(Director::getInstance(), director);
    Node* node = Node::create();
    EXPECT_EQ(node->getScheduler(), director->getScheduler());
    EXPECT_EQ(node->getActionManager(), director->getActionManager());
    EXPECT_EQ(node->getEventDispatcher(), director->getEventDispatcher());
    EXPECT_FALSE(director->getEventDispatcher()->isEnabled()); // until a GL view arrives
    EXPECT_NE(director->getRenderer(), nullptr);
    EXPECT_NE(director->getTextureCache(), nullptr);

    director->setContentScaleFactor(2.0f);
    // A content scale of 2 doubles the window size when it is given in pixels.
    EXPECT_EQ(director->getWinSizeInPixels(), director->getWinSize() * 2.0f);
}

TEST_F(DirectorTest, LogLinesReachTheConsoleOnlyWhileTheDirectorLives)
{
    Console* console = director->getConsole();
    // Forwarding must be on before log() is called, or nothing is pending. The queued line gains a
    // trailing newline.
    console->setForwardDebugMessages(true);
    log("to the console %d", 1);
    EXPECT_EQ(console->takePendingDebugMessages(), std::vector<std::string>{"to the console 1\n"});

    Director::destroyInstance();
    log("after the director"); // must not reach the dead console
    // The log line above runs with no director alive. The director is then fetched again so the
    // fixture ends with a live one.
    director = Director::getInstance();
}

TEST_F(DirectorTest, SceneSwitchEntersTheNewSceneAndCleansUpTheReplacedOne)
{
    HookRecorder hook;
    Scene* first = Scene::create();
    first->setName("first");
    Node* actor = named("actor");
    first->addChild(actor);
    director->runWithScene(first);
    // runWithScene only queues the scene; it becomes the running scene at setNextScene(). Children
    // enter before their scene.
    EXPECT_EQ(director->getRunningScene(), nullptr);
    director->setNextScene();
    EXPECT_EQ(director->getRunningScene(), first);
    EXPECT_EQ(hook.calls, (Names{"enter:actor", "enter:first"}));

    // A never-ending action on the actor makes the replaced scene's cleanup visible as zero
    // running actions.
    actor->runAction(Forever::create());
    Scene* second = Scene::create();
    second->setName("second");
    director->replaceScene(second);
    // replaceScene swaps the queued scene in rather than pushing one, so the stack still holds one
    // scene.
    EXPECT_EQ(director->getSceneCount(), 1);
    hook.calls.clear();
    director->setNextScene();
    // The old scene exits before its child, and the new scene enters only after that.
    EXPECT_EQ(hook.calls, (Names{"exit:first", "exit:actor", "enter:second"}));
    EXPECT_EQ(director->getActionManager()->getNumberOfRunningActionsInTarget(actor), 0); // cleaned up
}

TEST_F(DirectorTest, TeardownExitsTheSceneAndReleasesNodesHeldByTheirActions)
{
    HookRecorder hook;
    Node* offScene = Node::create();
    offScene->runAction(Forever::create());
    // The node is never added to the scene. Our retain keeps it alive through the pool drain, so
    // the action entry's reference can be counted.
    offScene->retain();
    Scene* scene = runScene();
    scene->setName("scene");
    test::drainPool();
    EXPECT_EQ(offScene->getReferenceCount(), 2u); // us and the action entry

    hook.calls.clear();
    // Only the running scene gets an exit hook, because the off-scene node was never entered. Its
    // action entry's reference is dropped, leaving only ours.
    Director::destroyInstance();
    EXPECT_EQ(hook.calls, Names{"exit:scene"});
    EXPECT_EQ(offScene->getReferenceCount(), 1u);
    // Our reference is released, and the director is fetched again for the fixture.
    offScene->release();
    director = Director::getInstance();
}

} // namespace
} // namespace e2d
