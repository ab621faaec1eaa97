// The window view's input, on SDL's off-screen video driver: SDL events in,
// touches, keyboard text and key events out.

#include "engine/core/AutoreleasePool.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerKeyboard.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/IMEDispatcher.h"
#include "engine/core/Touch.h"
#include "engine/platform/Application.h"
#include "engine/platform/linux/E2DSDLView.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"
#include "tests/support/SdlInput.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace e2d {
namespace {

// Accepts attaching and detaching, and records the inserted bytes and the number of backspaces, so
// tests can check what the view forwards.
class TextField : public IMEDelegate {
public:
    std::string text;
    int deletions = 0;

protected:
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char* t, size_t length) override { text.append(t, length); }
    void deleteBackward() override { ++deletions; }
};

// SDL loads the GL driver when a window opens and unloads it when the last
// one closes; the driver keeps a few blocks of its own to the end, which the
// leak checker (in sanitizer builds) can then no longer name, nor leave to
// its suppression of the driver. Every library loaded now stays loaded.
void keepLoadedLibraries()
{
    // Each loaded object is visited once; RTLD_NOLOAD only takes a handle on an object already
    // loaded, and RTLD_NODELETE keeps it from being unloaded later. The entry with an empty name
    // is skipped, and returning 0 lets the walk go on.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0') {
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

class SDLViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No display server needed: SDL draws off screen.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // Creation can fail where the off-screen driver has no GL ES; the test is then skipped and
        // no view exists.
        E2DSDLView* window =
            E2DSDLView::create("test", Rect(0, 0, 64, 48), kEAGLColorFormatRGBA8, kGLDepth24Stencil8OES);
        if (!window) {
            GTEST_SKIP() << "SDL's off-screen driver cannot make a GL ES window here";
        }
        view = window;
        // Run after the window exists, so the GL driver SDL has just loaded is among the libraries
        // kept.
        keepLoadedLibraries();
        // The director takes the wrapping view so that polled input reaches the director's event
        // dispatcher and the listener added below.
        glView = GLViewImpl::createWithEAGLView(window);
        Director* director = Director::getInstance();
        director->setOpenGLView(glView);
        auto* listener = EventListenerTouchAllAtOnce::create();
        // Builds one callback per phase, each logging "phase x,y" with the view location cut to
        // whole pixels.
        auto record = [this](const char* phase) {
            return [this, phase](const std::vector<Touch*>& touches, Event*) {
                for (Touch* touch : touches) {
                    const Vec2 p = touch->getLocationInView();
                    touchLog.push_back(std::string(phase) + " " + std::to_string(static_cast<int>(p.x)) + "," +
                                       std::to_string(static_cast<int>(p.y)));
                }
            };
        };
        listener->onTouchesBegan = record("began");
        listener->onTouchesMoved = record("moved");
        listener->onTouchesEnded = record("ended");
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    }
    void TearDown() override
    {
        // The autorelease pool is drained before the director goes, and the driver hint is reset
        // so that later tests start from the default.
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }

    // A failed push records a fatal failure but returns only from this helper, not from the test.
    void push(const SDL_Event& event) { ASSERT_TRUE(test::pushSdlEvent(event)); }
    SDL_Event mouse(Uint32 type, int x, int y) { return test::sdlMouseEvent(type, view->getWindowID(), x, y); }
    SDL_Event text(const char* typed) { return test::sdlTextInput(view->getWindowID(), typed); }
    SDL_Event key(SDL_Keycode code) { return test::sdlKeyDown(view->getWindowID(), code); }

    E2DSDLView* view = nullptr;
    GLViewImpl* glView = nullptr;
    std::vector<std::string> touchLog;
};

TEST_F(SDLViewTest, TheLeftButtonAndFingersAreTouches)
{
    // Motion with no button held is dropped, so the log starts at the button press.
    push(mouse(SDL_MOUSEMOTION, 1, 1)); // no button down: not a touch
    push(mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
    push(mouse(SDL_MOUSEMOTION, 12, 22));
    push(mouse(SDL_MOUSEBUTTONUP, 12, 22));
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 3;
    // Finger positions are fractions of the 64 x 48 window: 0.5 x 64 = 32 and 0.25 x 48 = 12,
    // hence "32,12".
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    push(finger);
    finger.type = SDL_FINGERUP;
    push(finger);
    glView->pollEvents();
    EXPECT_EQ(touchLog, (std::vector<std::string>{"began 10,20", "moved 12,22", "ended 12,22", "began 32,12",
                                                  "ended 32,12"}));
}

TEST_F(SDLViewTest, TypedTextReachesTheAttachedFieldOnlyWhileTheKeyboardIsOpen)
{
    TextField field;
    ASSERT_TRUE(field.attachWithIME());
    // The field is attached but the keyboard is still closed, so this text never arrives.
    push(text("lost"));
    glView->pollEvents();
    EXPECT_EQ(field.text, "");

    glView->setIMEKeyboardState(true);
    // The UTF-8 text goes in as typed, backspace counts one deletion, return appends a newline,
    // and the editing event only sets the marked text.
    push(text("h\xC3\xA9"));
    push(key(SDLK_BACKSPACE));
    push(key(SDLK_RETURN));
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    std::strcpy(editing.edit.text, "ni");
    push(editing);
    glView->pollEvents();
    EXPECT_EQ(field.text, "h\xC3\xA9\n");
    EXPECT_EQ(field.deletions, 1);
    ASSERT_TRUE(view->getMarkedText().has_value());
    EXPECT_EQ(*view->getMarkedText(), "ni");

    glView->setIMEKeyboardState(false);
    push(text("lost too"));
    glView->pollEvents();
    EXPECT_EQ(field.text, "h\xC3\xA9\n");
}

TEST_F(SDLViewTest, ClosingTheWindowAsksTheLoopToEnd)
{
    EXPECT_FALSE(glView->windowShouldClose());
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = view->getWindowID();
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    push(close);
    glView->pollEvents();
    EXPECT_TRUE(glView->windowShouldClose());
}

// Records the life-cycle calls the window makes.
class LifeCycleRecorder : public Application {
public:
    std::string calls;
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { calls += "B"; }
    void applicationWillEnterForeground() override { calls += "F"; }
};

TEST_F(SDLViewTest, MinimisingAndRestoringTheWindowSendTheApplicationToTheBackgroundAndBack)
{
    // The application made here is the one whose life-cycle calls are recorded below, as its calls
    // string shows.
    LifeCycleRecorder app;
    auto windowEvent = [this](Uint8 kind) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = view->getWindowID();
        event.window.event = kind;
        return event;
    };
    // A restore while still in front sends nothing, and the second minimise adds no second "B".
    push(windowEvent(SDL_WINDOWEVENT_RESTORED)); // restored from maximised: already in front
    push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    push(windowEvent(SDL_WINDOWEVENT_MINIMIZED)); // a repeated notice
    glView->pollEvents();
    EXPECT_EQ(app.calls, "B");
    EXPECT_TRUE(view->isInBackground());
    EXPECT_FALSE(view->swapPacesFrames()); // the frame clock paces a hidden window

    push(windowEvent(SDL_WINDOWEVENT_RESTORED));
    SDL_Event other = windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    // A notice for another window ID is ignored, so only the restore counts.
    other.window.windowID = view->getWindowID() + 1; // another window's notice
    push(other);
    glView->pollEvents();
    EXPECT_EQ(app.calls, "BF");
    EXPECT_FALSE(view->isInBackground());
}

TEST_F(SDLViewTest, KeysGoToTheKeyboardListenersWhileNobodyTypes)
{
    using KeyCode = EventKeyboard::KeyCode;
    std::vector<std::string> heard;
    auto* listener = EventListenerKeyboard::create();
    // Each press logs "+code" and each release "-code", with the engine's key code as a number.
    listener->onKeyPressed = [&heard](KeyCode key, Event*) { heard.push_back("+" + std::to_string(int(key))); };
    listener->onKeyReleased = [&heard](KeyCode key, Event*) { heard.push_back("-" + std::to_string(int(key))); };
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    auto stroke = [this](SDL_Keycode code) {
        push(test::sdlKeyDown(view->getWindowID(), code));
        push(test::sdlKeyUp(view->getWindowID(), code));
    };

    struct Case {
        SDL_Keycode sdlKey;
        KeyCode key;
    };
    // Return and keypad enter both map to KEY_ENTER.
    const Case cases[] = {
        {SDLK_LEFT, KeyCode::KEY_LEFT_ARROW},    {SDLK_RIGHT, KeyCode::KEY_RIGHT_ARROW},
        {SDLK_UP, KeyCode::KEY_UP_ARROW},        {SDLK_DOWN, KeyCode::KEY_DOWN_ARROW},
        {SDLK_TAB, KeyCode::KEY_TAB},            {SDLK_LSHIFT, KeyCode::KEY_LEFT_SHIFT},
        {SDLK_RSHIFT, KeyCode::KEY_RIGHT_SHIFT}, {SDLK_RETURN, KeyCode::KEY_ENTER},
        {SDLK_KP_ENTER, KeyCode::KEY_ENTER},     {SDLK_SPACE, KeyCode::KEY_SPACE},
        {SDLK_BACKSPACE, KeyCode::KEY_BACKSPACE}, {SDLK_ESCAPE, KeyCode::KEY_ESCAPE},
        {SDLK_AC_BACK, KeyCode::KEY_BACK},       {SDLK_MENU, KeyCode::KEY_MENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sdlKey));
        heard.clear();
        stroke(c.sdlKey);
        glView->pollEvents();
        const std::string code = std::to_string(int(c.key));
        EXPECT_EQ(heard, (std::vector<std::string>{"+" + code, "-" + code}));
    }

    heard.clear();
    // A key with no engine mapping, and a key event for another window, both leave the listeners
    // silent.
    stroke(SDLK_a); // no key of the engine's
    SDL_Event elsewhere = test::sdlKeyDown(view->getWindowID() + 1, SDLK_LEFT); // another window's
    push(elsewhere);
    glView->pollEvents();
    EXPECT_TRUE(heard.empty());

    // While the view takes typing, keys type; releases still go on.
    glView->setIMEKeyboardState(true);
    // With typing open the press is taken as typing and only the release reaches the listener.
    stroke(SDLK_TAB);
    glView->pollEvents();
    EXPECT_EQ(heard, (std::vector<std::string>{"-" + std::to_string(int(KeyCode::KEY_TAB))}));
    glView->setIMEKeyboardState(false);
    // The listener captures heard by reference, so it is removed before heard goes out of scope.
    dispatcher->removeEventListener(listener);
}

} // namespace
} // namespace e2d
