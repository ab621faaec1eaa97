// The application base class and the display link (the frame clock).

#include "engine/core/AutoreleasePool.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/platform/Application.h"
#include "engine/platform/linux/E2DDirectorCaller.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace e2d {
namespace {

// An application whose start-up callback is settable.
class TestApplication : public Application {
public:
    // applicationDidFinishLaunching returns whatever this callback returns, so a test can make the
    // launch fail.
    std::function<bool()> launch = [] { return true; };
    bool applicationDidFinishLaunching() override { return launch(); }
    // The background and foreground hooks do nothing; no test here uses them.
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// TearDown clears the static preferred language and URL opener so no test sees another's, destroys
// the director caller, empties the current autorelease pool and then destroys the director.
class EngineApplicationTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Application::setPreferredLanguage("");
        Application::setURLOpener(nullptr);
        E2DDirectorCaller::destroy();
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance();
    }
};

TEST_F(EngineApplicationTest, OneSharedInstanceWhileItLives)
{
    // The shared instance is null outside an application's lifetime: constructing one registers it
    // and destroying it clears it again.
    EXPECT_EQ(Application::getInstance(), nullptr);
    {
        TestApplication app;
        EXPECT_EQ(Application::getInstance(), &app);
        EXPECT_EQ(app.getTargetPlatform(), ApplicationProtocol::Platform::OS_IPHONE);
    }
    EXPECT_EQ(Application::getInstance(), nullptr);
}

TEST_F(EngineApplicationTest, TheLanguageIsTheFirstPreferredLanguagesCode)
{
    struct Case {
        const char* preferred;
        const char* code;
        LanguageType language;
    };
    // The cases run in order on one application: "haw-US" is too long and expects "en" only
    // because the "C" case before it left "en"; "sv" is not in the table, so it keeps its code but
    // reports English.
    const Case cases[] = {
        {"fr-CA", "fr", LanguageType::FRENCH},
        {"pt-BR", "pt", LanguageType::PORTUGUESE},
        {"sv", "sv", LanguageType::ENGLISH}, // not in the table
        {"de_AT.UTF-8", "de", LanguageType::GERMAN},
        {"nb_NO", "nb", LanguageType::NORWEGIAN},
        {"uk", "uk", LanguageType::UKRAINIAN},
        {"C", "en", LanguageType::ENGLISH},
        {"haw-US", "en", LanguageType::ENGLISH}, // too long: the last code stays
    };
    TestApplication app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred);
        Application::setPreferredLanguage(c.preferred);
        EXPECT_STREQ(app.getCurrentLanguageCode(), c.code);
        EXPECT_EQ(app.getCurrentLanguage(), c.language);
    }
}

TEST_F(EngineApplicationTest, OnlyAbsoluteURLsReachTheOpener)
{
    std::vector<std::string> opened;
    // The opener records every URL it receives and accepts it, so the final comparison shows
    // exactly which URLs got through.
    Application::setURLOpener([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    TestApplication app;
    EXPECT_TRUE(app.openURL("https://127.0.0.1/page?a=1"));
    EXPECT_TRUE(app.openURL("mailto:someone@example.invalid"));
    // Refused are an empty string, an option, text without a scheme, a scheme starting with a
    // digit, an empty scheme, and a scheme with nothing after the colon.
    for (const char* refused : {"", "--help", "no scheme", "1http://x", ":x", "http:"}) {
        EXPECT_FALSE(app.openURL(refused)) << refused;
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://127.0.0.1/page?a=1", "mailto:someone@example.invalid"}));
}

TEST_F(EngineApplicationTest, TheAnimationIntervalBecomesWholeRefreshesPerFrame)
{
    struct Case {
        double seconds;
        int interval;
    };
    E2DDirectorCaller* caller = E2DDirectorCaller::sharedDirectorCaller();
    // Seconds become whole refreshes of 1/60 s: 1/60 gives 1, 1/30 gives 2, 0.25 gives 15; each
    // setting also creates a display link.
    for (const Case& c : {Case{1.0 / 60, 1}, Case{1.0 / 30, 2}, Case{0.25, 15}}) {
        SCOPED_TRACE(c.seconds);
        TestApplication app;
        app.setAnimationInterval(c.seconds);
        EXPECT_EQ(caller->getInterval(), c.interval);
        EXPECT_TRUE(caller->hasDisplayLink());
    }
    caller->startMainLoop();
    caller->startMainLoop(); // replaces the link: still one
    EXPECT_TRUE(caller->hasDisplayLink());
    // Stopping the main loop removes the link.
    caller->stopMainLoop();
    EXPECT_FALSE(caller->hasDisplayLink());
}

TEST_F(EngineApplicationTest, ALaunchThatFailsStartsNoDisplayLink)
{
    TestApplication app;
    app.launch = [] { return false; };
    // run returns 0 even when the launch fails.
    EXPECT_EQ(app.run(), 0);
    EXPECT_FALSE(E2DDirectorCaller::sharedDirectorCaller()->hasDisplayLink());
}

TEST_F(EngineApplicationTest, RunTicksTheDirectorAtTheIntervalUntilItEnds)
{
    TestApplication app;
    GLViewImpl* view = GLViewImpl::createHeadless("run", Rect(0, 0, 16, 16));
    ASSERT_NE(view, nullptr);
    Director* director = Director::getInstance();
    director->setOpenGLView(view);
    director->setAnimationInterval(1.0 / 30); // two refreshes a frame

    int frames = 0;
    // The launch starts a scene and a listener after each draw that ends the director on the
    // fourth frame.
    app.launch = [&] {
        director->runWithScene(Scene::create());
        director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW, [&](EventCustom*) {
            if (++frames == 4) {
                director->end();
            }
        });
        return true;
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app.run(), 0);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(frames, 4);
    // Five ticks (four frames and the purge), each at least 1/30 s after the last.
    EXPECT_GE(elapsed, 4.0 / 30);
    // The purge ended the view, which destroyed the display link.
    EXPECT_FALSE(E2DDirectorCaller::sharedDirectorCaller()->hasDisplayLink());
}

TEST_F(EngineApplicationTest, TheTickObserverHearsEveryTickAndMayEndTheDirector)
{
    TestApplication app;
    GLViewImpl* view = GLViewImpl::createHeadless("ticks", Rect(0, 0, 16, 16));
    ASSERT_NE(view, nullptr);
    Director* director = Director::getInstance();
    director->setOpenGLView(view);

    // The animation stops after the second frame; the ticks go on undrawn,
    // and the observer ends the director from inside the sixth.
    int frames = 0;
    // The observer counts every tick, drawn or not, after the animation stops.
    int ticks = 0;
    app.launch = [&] {
        director->runWithScene(Scene::create());
        director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW, [&](EventCustom*) {
            if (++frames == 2) {
                director->stopAnimation();
            }
        });
        return true;
    };
    // The observer is static, so it is reset right after run to keep it out of other tests.
    E2DDirectorCaller::setTickObserver([&] {
        if (++ticks == 6) {
            Director::destroyInstance();
        }
    });
    EXPECT_EQ(app.run(), 0);
    E2DDirectorCaller::setTickObserver(nullptr);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(ticks, 6);
    // Destroying the director from the sixth tick ended run and left no display link.
    EXPECT_FALSE(E2DDirectorCaller::sharedDirectorCaller()->hasDisplayLink());
}

} // namespace
} // namespace e2d
