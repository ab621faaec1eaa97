// The director's frame loop on the headless surface: time steps, the order
// of a frame, scene switches, pause and resume, purge, restart and reset,
// and the depth a frame starts from.

#include "engine/core/Configuration.h"
#include "engine/core/Console.h"
#include "engine/core/EventAcceleration.h"
#include "engine/core/EventListenerAcceleration.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Touch.h"
#include "engine/platform/AccelerometerDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/render/CustomCommand.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"
#include "tests/engine/platform/LogCapture.h"

#include "SceneFixture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

namespace e2d {
namespace {

using Names = std::vector<std::string>;
using test::Forever;

// A scene that records its life-cycle calls as "<name> <call>".
class RecordingScene : public Scene {
public:
    // The calls vector belongs to the fixture, so it outlives every scene the director still holds
    // at teardown.
    static RecordingScene* create(const std::string& name, Names* calls)
    {
        auto* scene = new RecordingScene();
        scene->setName(name);
        scene->_calls = calls;
        return initAndAutorelease(scene);
    }
    // Each override records before calling the base, so the log gives the order in which the
    // director made the calls.
    void onEnter() override
    {
        record("enter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        record("enterDone");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        record("exitStart");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override
    {
        record("exit");
        Scene::onExit();
    }
    void cleanup() override
    {
        record("cleanup");
        Scene::cleanup();
    }
    // Called from record for "exit" only, before Scene::onExit runs, so it sees the state at the
    // moment the scene starts exiting.
    std::function<void()> onExitHook;

private:
    void record(const char* what)
    {
        _calls->push_back(getName() + " " + what);
        if (std::string(what) == "exit" && onExitHook) {
            onExitHook();
        }
    }
    Names* _calls = nullptr;
};

// A director with a headless GL view and a clock the test moves.
// Draws, in a custom command of its own, a white quad over the whole view
// with the depth test on, at depth 0.5 (so any nearer depth left in the
// buffer hides it), and turns the depth test off again, as a node drawing
// with GL of its own does.
class DepthTestedQuad : public Node {
public:
    static DepthTestedQuad* create() { return initAndAutorelease(new DepthTestedQuad()); }
    // The program exists only if the quad was drawn at least once.
    ~DepthTestedQuad() override
    {
        if (_program) {
            GL::deleteProgram(_program);
        }
    }
    // Queues the GL work as a custom command at the node's global z. The command captures `this`,
    // so the node must outlive the frame that renders it.
    void draw(Renderer* renderer, const Mat4&, uint32_t) override
    {
        _command.init(_globalZOrder);
        _command.func = [this] { drawQuad(); };
        renderer->addCommand(&_command);
    }

private:
    void drawQuad()
    {
        // Built on first use, inside the render pass, when the GL context is current.
        if (!_program) {
            _program = makeProgram();
        }
        GL::useProgram(_program);
        // With no VAO and no array buffer bound, the attribute pointer below reads the client-side
        // array.
        GL::bindVAO(0);
        GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION);
        // Clip-space corners of the whole view, drawn as a four-vertex triangle strip.
        const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
        // Clip z of 0 lands at depth 0.5 with the default depth range. With GL_LEQUAL, the quad
        // shows only where the buffer holds 0.5 or more. The depth test is turned off afterwards
        // so later commands are unaffected.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisable(GL_DEPTH_TEST);
    }
    static GLuint makeProgram()
    {
        const char* vertexSource = "attribute vec2 a_position;\n"
                                   "void main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n";
        const char* fragmentSource = "precision mediump float;\n"
                                     "void main() { gl_FragColor = vec4(1.0); }\n";
        GLuint program = glCreateProgram();
        // Each shader is deleted right after being attached. GL keeps it alive while the program
        // holds it.
        for (auto [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertexSource},
                                    std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragmentSource}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        // Binds attribute 0 before the link, to match the pointer set in drawQuad.
        glBindAttribLocation(program, 0, "a_position");
        glLinkProgram(program);
        return program;
    }

    CustomCommand _command;
    GLuint _program = 0;
};

// Fills the bound depth buffer with the nearest value, as a driver may leave
// a depth buffer it does not keep across a swap (anything at all).
void leaveStaleDepth()
{
    // glClear honours the depth write mask, so the mask is opened for the clear. The clear value
    // goes back to 1 and the mask is closed afterwards.
    glClearDepthf(0.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    glClearDepthf(1.0f);
}

class DirectorFrameTest : public ::testing::Test {
protected:
    // Clock reads fail while clockFails is set. The view is retained so its state can be checked
    // after the director ends it, and the four director events are logged to `calls`.
    void SetUp() override
    {
        Director::setClock([this](Director::TimeStamp* now) {
            if (clockFails) {
                return false;
            }
            now->seconds = static_cast<int64_t>(clockSeconds);
            // Rounds to the nearest microsecond, so 1000.02 gives 20000 µs instead of 19999 from
            // the double's error.
            now->microseconds = static_cast<int64_t>((clockSeconds - static_cast<double>(now->seconds)) * 1e6 + 0.5);
            return true;
        });
        director = Director::getInstance();
        view = GLViewImpl::createHeadless("frame", Rect(0, 0, 64, 48));
        ASSERT_NE(view, nullptr);
        view->retain(); // to watch it after a purge
        director->setOpenGLView(view);
        for (const char* name : {Director::EVENT_AFTER_UPDATE, Director::EVENT_AFTER_VISIT,
                                 Director::EVENT_AFTER_DRAW, Director::EVENT_PROJECTION_CHANGED}) {
            listen(name);
        }
    }
    // The view is released only after the director is gone, since the director held it until then.
    void TearDown() override
    {
        test::drainPool();
        Director::destroyInstance();
        test::drainPool();
        view->release();
        Director::setClock(nullptr);
    }

    void listen(const std::string& name)
    {
        director->getEventDispatcher()->addCustomEventListener(name, [this, name](EventCustom*) { calls.push_back(name); });
    }
    // One display-link tick, `seconds` after the previous one.
    void tick(double seconds = 1.0 / 60)
    {
        // A negative step moves the clock back, which one test needs.
        clockSeconds += seconds;
        director->mainLoop();
    }
    E2DEAGLView* platformView() const { return view->getPlatformView(); }

    double clockSeconds = 1000.0;
    bool clockFails = false;
    Director* director = nullptr;
    GLViewImpl* view = nullptr;
    Names calls;
    // Scenes outlive the test body: they record here until the teardown.
    Names sceneCalls;
};

TEST_F(DirectorFrameTest, TheStepIsZeroAfterAStartAndNeverNegative)
{
    director->runWithScene(Scene::create());
    // The scene started the clock, so the 5 s before the first frame is not a step.
    tick(5.0); // time before the start never counts
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    tick(0.02);
    EXPECT_NEAR(director->getDeltaTime(), 0.02f, 1e-5f);
    tick(-1.0); // the clock went back
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    tick(3.0); // no upper clamp: a stall is one long step
    EXPECT_NEAR(director->getDeltaTime(), 3.0f, 1e-4f);

    // A failed clock read gives 0 and keeps the last stamp.
    clockFails = true;
    tick(0.5);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    clockFails = false;
    tick(0.25);
    // Worked step: the failed read kept the stamp from 1002.02. The next good read is at 1002.77,
    // so the step is 0.5 + 0.25 = 0.75.
    EXPECT_NEAR(director->getDeltaTime(), 0.75f, 1e-4f);

    static_cast<DisplayLinkDirector*>(director)->stopAnimation();
    tick(1.0); // stopped: nothing drawn
    director->startAnimation();
    tick(1.0);
    // Restarting the animation restarts the step at 0, even though 2 s went by.
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
}

TEST_F(DirectorFrameTest, TheFirstStepIsZeroWhenNoSceneStartedTheClock)
{
    // The clock reads 1000 s: none of it is a step.
    tick();
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    tick(0.5);
    EXPECT_NEAR(director->getDeltaTime(), 0.5f, 1e-4f);
    // Running a scene restarts the clock, so the next step is 0 again.
    director->runWithScene(Scene::create());
    tick(0.5);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
}

TEST_F(DirectorFrameTest, AFrameUpdatesThenSwitchesThenVisitsThenDraws)
{
    // A per-frame callback for `this`, at priority 0, not paused.
    director->getScheduler()->schedulePerFrame([this](float) { calls.push_back("scheduler"); }, this, 0, false);
    RecordingScene* scene = RecordingScene::create("scene", &sceneCalls);
    scene->setOnEnterCallback([this] { calls.push_back("scene enter"); });
    director->runWithScene(scene);
    calls.clear();
    const unsigned long long presented = platformView()->getPresentedFrames();
    const uint32_t frames = director->getTotalFrames();
    tick();
    EXPECT_EQ(calls, (Names{"scheduler", "director_after_update", "scene enter", "director_after_visit",
                            "director_after_draw"}));
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
    EXPECT_EQ(platformView()->getPresentedFrames(), presented + 1);
    EXPECT_EQ(sceneCalls, (Names{"scene enter", "scene enterDone"}));
}

TEST_F(DirectorFrameTest, WithoutARunningSceneNothingIsVisitedButTheFrameIsPresented)
{
    director->startAnimation();
    calls.clear();
    const unsigned long long presented = platformView()->getPresentedFrames();
    tick();
    // With no scene there is no after-visit event, but the frame is still drawn and presented.
    EXPECT_EQ(calls, (Names{"director_after_update", "director_after_draw"}));
    EXPECT_EQ(platformView()->getPresentedFrames(), presented + 1);
}

TEST_F(DirectorFrameTest, AMainLoopCalledFromInsideAFrameIsIgnored)
{
    test::LogCapture log;
    director->runWithScene(Scene::create());
    int updates = 0;
    director->getScheduler()->schedulePerFrame(
        [this, &updates](float) {
            ++updates;
            director->mainLoop(); // a frame inside the frame, or an end inside it
        },
        this, 0, false);
    const uint32_t frames = director->getTotalFrames();
    tick();
    tick();
    // The nested call ran no frame: one update and one frame per tick.
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(director->getTotalFrames(), frames + 2);
    EXPECT_TRUE(log.contains("called from inside a frame"));
    EXPECT_FALSE(static_cast<DisplayLinkDirector*>(director)->isInFrame());
}

TEST_F(DirectorFrameTest, ReplacingTwiceBeforeAFrameCleansUpTheFirstReplacement)
{
    director->runWithScene(RecordingScene::create("old", &sceneCalls));
    tick();
    sceneCalls.clear();
    director->replaceScene(RecordingScene::create("a", &sceneCalls));
    director->replaceScene(RecordingScene::create("b", &sceneCalls));
    EXPECT_EQ(sceneCalls, Names{"a cleanup"}); // never ran, so no exit
    tick();
    // At the tick, the old scene goes through its whole exit before "b" enters.
    EXPECT_EQ(sceneCalls, (Names{"a cleanup", "old exitStart", "old exit", "old cleanup", "b enter", "b enterDone"}));
    EXPECT_EQ(director->getRunningScene()->getName(), "b");
    EXPECT_EQ(director->getSceneCount(), 1);
}

TEST_F(DirectorFrameTest, PoppingSwitchesAtTheNextFrameAndPoppingTheLastSceneEndsTheDirector)
{
    director->runWithScene(RecordingScene::create("bottom", &sceneCalls));
    tick();
    RecordingScene* top = RecordingScene::create("top", &sceneCalls);
    // A second runWithScene pushes onto the stack.
    director->runWithScene(top); // a second scene on the stack
    tick();
    ASSERT_EQ(director->getSceneCount(), 2);
    sceneCalls.clear();

    const uint32_t held = top->getReferenceCount();
    director->popScene();
    EXPECT_EQ(top->getReferenceCount(), held - 1); // the stack let go at once
    EXPECT_TRUE(sceneCalls.empty());
    tick();
    // The pop switches scenes only at the tick; then "top" exits fully before "bottom" enters
    // again.
    EXPECT_EQ(sceneCalls, (Names{"top exitStart", "top exit", "top cleanup", "bottom enter", "bottom enterDone"}));
    EXPECT_EQ(director->getRunningScene()->getName(), "bottom");

    // The last scene: the next tick purges the director and ends its view.
    sceneCalls.clear();
    director->popScene();
    EXPECT_EQ(director->getSceneCount(), 0);
    tick();
    // The purge gives the last scene exit and cleanup but no exitStart.
    EXPECT_EQ(sceneCalls, (Names{"bottom exit", "bottom cleanup"}));
    EXPECT_FALSE(view->isOpenGLReady());
    director = Director::getInstance(); // a new one
    EXPECT_EQ(director->getOpenGLView(), nullptr);
}

TEST_F(DirectorFrameTest, PausedFramesAreDrawnSlowlyWithTheSchedulerFrozen)
{
    int updates = 0;
    director->getScheduler()->schedulePerFrame([&updates](float) { ++updates; }, this, 0, false);
    director->runWithScene(Scene::create());
    tick();
    const double interval = director->getAnimationInterval();

    // Pausing slows the frames to 0.25 s and freezes the scheduler.
    director->pause();
    director->pause(); // a second pause changes nothing
    EXPECT_TRUE(director->isPaused());
    EXPECT_EQ(director->getAnimationInterval(), 0.25);
    calls.clear();
    updates = 0;
    tick(0.25);
    tick(0.25);
    EXPECT_EQ(updates, 0);
    // Paused frames still visit and draw, but no after-update event is sent.
    EXPECT_EQ(calls, (Names{"director_after_visit", "director_after_draw", "director_after_visit",
                            "director_after_draw"}));

    director->resume();
    EXPECT_EQ(director->getAnimationInterval(), interval);
    tick(10.0); // the paused time never reaches the scheduler
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    // One update, with a step of 0.
    EXPECT_EQ(updates, 1);
    director->resume(); // not paused: nothing
    EXPECT_EQ(director->getAnimationInterval(), interval);
}

TEST_F(DirectorFrameTest, WhileStoppedTheIntervalIsOnlyStored)
{
    auto* linkDirector = static_cast<DisplayLinkDirector*>(director);
    linkDirector->stopAnimation();
    // Storing an interval does not restart a stopped director.
    director->setAnimationInterval(0.5);
    EXPECT_TRUE(linkDirector->isInvalid());
    EXPECT_EQ(director->getAnimationInterval(), 0.5);
    calls.clear();
    tick();
    EXPECT_TRUE(calls.empty()); // nothing drawn while stopped
}

TEST_F(DirectorFrameTest, PurgeDropsWorkAndListenersBeforeTheSceneExitsThenEndsTheView)
{
    RecordingScene* scene = RecordingScene::create("scene", &sceneCalls);
    Scheduler* scheduler = director->getScheduler();
    EventDispatcher* dispatcher = director->getEventDispatcher();
    bool scheduledAtExit = true, listenedAtExit = true;
    // Checks, as the scene starts to exit, whether the scheduled work and the draw listener are
    // still there.
    scene->onExitHook = [&] {
        scheduledAtExit = scheduler->isScheduled("work", this);
        listenedAtExit = dispatcher->hasEventListener(Director::EVENT_AFTER_DRAW);
    };
    // Interval 1 s, repeating forever, no delay, not paused, under the key "work".
    scheduler->schedule([](float) {}, this, 1.0f, Scheduler::REPEAT_FOREVER, 0.0f, false, "work");
    director->runWithScene(scene);
    tick();
    // A setting the purge should not carry over into the FileUtils that follows.
    FileUtils::getInstance()->setSearchPaths({"somewhere/"});
    EXPECT_EQ(network::HttpClient::getInstance()->getScheduler(), scheduler);
    EXPECT_EQ(director->getConsole()->getWritablePath(), FileUtils::getInstance()->getWritablePath());
    sceneCalls.clear();

    director->end();
    EXPECT_EQ(director->getRunningScene(), scene); // nothing happens before the next tick
    tick();
    EXPECT_EQ(sceneCalls, (Names{"scene exit", "scene cleanup"}));
    // Both were dropped before the scene exited.
    EXPECT_FALSE(scheduledAtExit);
    EXPECT_FALSE(listenedAtExit);
    EXPECT_FALSE(view->isOpenGLReady());               // the view was ended
    EXPECT_EQ(view->getReferenceCount(), 1u);          // only the test's reference is left
    EXPECT_EQ(network::HttpClient::getInstance()->getScheduler(), nullptr);
    // The purge gave a new FileUtils that does not have the path set above.
    EXPECT_NE(FileUtils::getInstance()->getSearchPaths(), std::vector<std::string>{"somewhere/"}); // a fresh one
    director = Director::getInstance();
}

TEST_F(DirectorFrameTest, TheDirectorOwnsATextureCacheForItsLifeAndEachRestart)
{
    TextureCache* cache = director->getTextureCache();
    ASSERT_NE(cache, nullptr);
    // The cache schedules its work on the director's scheduler.
    EXPECT_EQ(cache->getScheduler(), director->getScheduler());
    cache->retain(); // to see it let go
    director->restart();
    tick();
    EXPECT_EQ(cache->getReferenceCount(), 1u); // the director released it
    ASSERT_NE(director->getTextureCache(), nullptr);
    // The restart gave a new cache, again tied to the director's scheduler.
    EXPECT_NE(director->getTextureCache(), cache);
    EXPECT_EQ(director->getTextureCache()->getScheduler(), director->getScheduler());
    cache->release();
}

TEST_F(DirectorFrameTest, AccelerationSamplesArriveAsEventsBetweenFrames)
{
    std::vector<double> xs;
    auto* listener = EventListenerAcceleration::create([&xs](Acceleration* sample, Event*) { xs.push_back(sample->x); });
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    AccelerometerDispatcher* accelerometer = AccelerometerDispatcher::getInstance();
    accelerometer->setReading(0.25, 0, 0);
    accelerometer->setAccelerometerEnabled(true);
    accelerometer->accelerometer(0.5, 0, 0, 1.0);
    tick();
    accelerometer->setAccelerometerEnabled(false);
    // Looks for the 0.5 sample among whatever the tick delivered, so other samples do not affect
    // the check.
    EXPECT_NE(std::find(xs.begin(), xs.end(), 0.5), xs.end());
}

TEST_F(DirectorFrameTest, StartUpSettingsComeFromTheConfiguration)
{
    struct Case {
        const char* name;
        const char* fps;
        const char* projection;
        const char* pngFormat;
        double interval;
        Director::Projection expectedProjection;
        PixelFormat expectedFormat;
    };
    // In the third case the pixel format keeps RGBA4444 from the case before it, since that
    // default is static and not reset, while the unknown projection falls back to 3D.
    const Case cases[] = {
        {"defaults", nullptr, nullptr, nullptr, 1.0 / 60, Director::PROJECTION_3D, PixelFormat::RGBA8888},
        {"30 fps, 2D, RGBA4444", "30", "2d", "rgba4444", 1.0 / 30, Director::PROJECTION_2D, PixelFormat::RGBA4444},
        {"unknown names keep what was", "60", "4d", "rgb999", 1.0 / 60, Director::PROJECTION_3D,
         PixelFormat::RGBA4444},
        {"custom, RGB5A1", "60", "custom", "rgba5551", 1.0 / 60, Director::PROJECTION_CUSTOM, PixelFormat::RGB5A1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::drainPool();
        // The new configuration is filled before the new director reads it.
        Director::destroyInstance(); // the configuration goes with it
        Configuration* conf = Configuration::getInstance();
        if (c.fps) {
            conf->setValue("e2d.fps", Value(std::atoi(c.fps)));
            conf->setValue("e2d.gl.projection", Value(c.projection));
            conf->setValue("e2d.texture.pixel_format_for_png", Value(c.pngFormat));
        }
        director = Director::getInstance();
        EXPECT_DOUBLE_EQ(director->getAnimationInterval(), c.interval);
        EXPECT_EQ(director->getProjection(), c.expectedProjection);
        EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), c.expectedFormat);
        EXPECT_FALSE(director->isDisplayStats());
    }
    // Puts the static default back for later tests.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
}

TEST_F(DirectorFrameTest, RestartKeepsTheDirectorAndItsViewButDropsTheScene)
{
    director->runWithScene(RecordingScene::create("scene", &sceneCalls));
    tick();
    sceneCalls.clear();
    director->restart();
    tick();
    EXPECT_EQ(sceneCalls, (Names{"scene exit", "scene cleanup"}));
    EXPECT_EQ(Director::getInstance(), director);
    // The restart kept the director and its view.
    EXPECT_EQ(director->getOpenGLView(), view);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_TRUE(static_cast<DisplayLinkDirector*>(director)->isInvalid()); // stopped until a scene runs

    // Actions run again once a scene does: the action manager is scheduled anew.
    director->runWithScene(Scene::create());
    tick(); // the scene enters
    Node* node = Node::create();
    director->getRunningScene()->addChild(node);
    Forever* action = Forever::create();
    node->runAction(action);
    // The first tick after adding starts the action. The second gives it a step of time.
    tick(0.5);
    tick(0.5);
    EXPECT_GT(action->getElapsed(), 0.0f);
}

TEST_F(DirectorFrameTest, TheEventDispatcherWaitsForAGLView)
{
    test::drainPool();
    Director::destroyInstance(); // ends the fixture's view too
    director = Director::getInstance();
    // With no GL view set, the dispatcher stays disabled.
    EXPECT_FALSE(director->getEventDispatcher()->isEnabled());
    GLViewImpl* second = GLViewImpl::createHeadless("second", Rect(0, 0, 32, 32));
    // Setting a view enables the dispatcher and sets the window size from that view.
    director->setOpenGLView(second);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    EXPECT_EQ(director->getWinSize(), Size(32, 32));
}

TEST_F(DirectorFrameTest, TouchLocationsComeInGLCoordinates)
{
    director->setProjection(Director::PROJECTION_2D);
    std::vector<Vec2> locations;
    auto* listener = EventListenerTouchAllAtOnce::create();
    listener->onTouchesBegan = [&locations](const std::vector<Touch*>& touches, Event*) {
        locations.push_back(touches[0]->getLocation());
        locations.push_back(touches[0]->getLocationInView());
    };
    listener->onTouchesMoved = [&locations](const std::vector<Touch*>& touches, Event*) {
        locations.push_back(touches[0]->getDelta());
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    // Id 77 ties the three phases to one touch.
    platformView()->touchesBegan({PlatformTouch{77, 0, 0}});
    platformView()->touchesMoved({PlatformTouch{77, 4, 8}});
    platformView()->touchesEnded({PlatformTouch{77, 4, 8}});
    ASSERT_EQ(locations.size(), 3u);
    EXPECT_NEAR(locations[0].x, 0, 1e-3f);
    EXPECT_NEAR(locations[0].y, 48, 1e-3f); // the view's top left is GL's (0, height)
    EXPECT_EQ(locations[1], Vec2(0, 0));
    EXPECT_NEAR(locations[2].x, 4, 1e-3f);
    // Worked numbers: the touch moves from view (0,0) to (4,8), so the GL delta is (4, -8).
    EXPECT_NEAR(locations[2].y, -8, 1e-3f); // down in the view is down in GL
}

TEST_F(DirectorFrameTest, PoppingTheBottomMatrixIsRefusedWithALogLine)
{
    test::LogCapture log;
    Mat4 translation;
    Mat4::createTranslation(1, 2, 3, &translation);
    director->loadMatrix(MatrixStackType::MODELVIEW, translation);
    director->popMatrix(MatrixStackType::MODELVIEW);
    // The refused pop left the loaded translation at the bottom.
    EXPECT_EQ(director->getMatrix(MatrixStackType::MODELVIEW), translation);
    EXPECT_TRUE(log.contains("bottom matrix"));
}

TEST_F(DirectorFrameTest, AFrameClearsTheDepthASurfaceDoesNotKeepAcrossASwap)
{
    struct Case {
        const char* name;
        bool surfaceKeepsBuffers;
        bool quadShows;
    };
    const Case cases[] = {
        // The stale depth stays: flat frames leave a kept depth buffer as cleared.
        {"the surface keeps its buffers", true, false},
        {"a swap destroys the surface's buffers", false, true},
    };
    // Flat frames: nothing draws with the depth test.
    director->setProjection(Director::PROJECTION_2D);
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Chooses whether the headless surface keeps its buffers across a swap; the view reports
        // the same setting.
        platformView()->setSwapPreservesBuffers(c.surfaceKeepsBuffers);
        EXPECT_EQ(view->preservesBuffersAcrossSwap(), c.surfaceKeepsBuffers);
        // Two flat frames, each followed by a swap, before the stale depth is written.
        tick();
        tick();
        // After a flat frame, what the buffer holds after the swap.
        leaveStaleDepth();
        Node* quad = DepthTestedQuad::create();
        scene->addChild(quad);
        tick();
        const std::vector<uint8_t> pixels = platformView()->readPixels();
        // The centre pixel, at row 24 and column 32 of the 64-wide RGBA image, starts at byte (24
        // × 64 + 32) × 4 = 6272.
        const size_t centre = (24 * 64 + 32) * 4;
        ASSERT_GT(pixels.size(), centre + 3);
        // Only the colour channels are compared; alpha is printed on failure but not checked.
        const bool white = pixels[centre] == 255 && pixels[centre + 1] == 255 && pixels[centre + 2] == 255;
        EXPECT_EQ(white, c.quadShows) << "the centre is " << int(pixels[centre]) << "," << int(pixels[centre + 1])
                                      << "," << int(pixels[centre + 2]) << "," << int(pixels[centre + 3]);
        // Takes the quad out so the next case starts with an empty scene.
        quad->removeFromParent();
    }
}

} // namespace
} // namespace e2d
