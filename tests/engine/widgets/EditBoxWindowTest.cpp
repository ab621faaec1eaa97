// An edit box in an SDL window: a click opens it and what SDL's text input
// types (text, Backspace, Return) reaches the box. The window runs on SDL's
// off-screen driver, and once more on the X driver inside xvfb-run when it
// is installed.

#include "engine/platform/linux/E2DSDLView.h"
#include "engine/widgets/EditBoxImpl.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace e2d {
namespace {

// Set for the run inside xvfb-run.
constexpr const char* kDriverVariable = "E2D_TEST_SDL_DRIVER";

class Recorder : public ui::EditBoxDelegate {
public:
    void editBoxEditingDidEnd(ui::EditBox*) override { events.push_back("end"); }
    void editBoxReturn(ui::EditBox*) override { events.push_back("return"); }
    std::vector<std::string> events;
};

class EditBoxWindowTest : public test::WidgetStage {
protected:
    void SetUp() override
    {
        const char* driver = std::getenv(kDriverVariable);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver ? driver : "offscreen");
        GLContextAttrs attrs{8, 8, 8, 8, 24, 8};
        GLView::setGLContextAttrs(attrs);
        window = E2DSDLView::create("edit box", Rect(0, 0, 128, 128), kEAGLColorFormatRGBA8, kGLDepth24Stencil8OES);
        if (!window) {
            GTEST_SKIP() << "SDL cannot make a GL ES window here";
        }
        WidgetStage::SetUp();
    }
    GLViewImpl* createView() override { return GLViewImpl::createWithEAGLView(window); }
    void TearDown() override
    {
        WidgetStage::TearDown();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }

    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    void click(int x, int y)
    {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.windowID = window->getWindowID();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = x;
            event.button.y = y;
            push(event);
        }
    }
    void text(const char* typed)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window->getWindowID();
        std::strncpy(event.text.text, typed, sizeof(event.text.text) - 1);
        push(event);
    }
    void key(SDL_Keycode code)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = window->getWindowID();
        event.key.keysym.sym = code;
        push(event);
    }

    E2DSDLView* window = nullptr;
};

TEST_F(EditBoxWindowTest, TypingThroughSDLTextInputReachesTheBox)
{
    ui::EditBox* box = ui::EditBox::create(Size(100, 20), "");
    ASSERT_NE(box, nullptr);
    Recorder recorder;
    box->setDelegate(&recorder);
    box->setPosition(Vec2(64, 100)); // 28 points from the window's top
    scene->addChild(box);

    text("lost"); // nobody holds the keyboard yet
    click(64, 28);
    view->pollEvents();
    EXPECT_TRUE(box->getImpl()->isEditing());
    EXPECT_TRUE(SDL_IsTextInputActive());

    text("h\xC3\xA9");
    text("llo");
    key(SDLK_BACKSPACE);
    text("o!");
    view->pollEvents();
    EXPECT_EQ(box->getText(), "h\xC3\xA9llo!");

    key(SDLK_RETURN);
    view->pollEvents();
    EXPECT_FALSE(box->getImpl()->isEditing());
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"end", "return"}));
    EXPECT_EQ(box->getText(), "h\xC3\xA9llo!");
}

// The same test in a real X window, under xvfb-run.
TEST(EditBoxXvfbTest, TypingReachesTheBoxInAnXWindow)
{
    if (std::getenv(kDriverVariable)) {
        GTEST_SKIP() << "already inside xvfb-run";
    }
    if (std::system("command -v xvfb-run > /dev/null") != 0) {
        GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps installs it)";
    }
    std::array<char, 4096> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(length, 0);
    // The X server's GL driver leaves blocks the leak checker cannot name.
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ") + kDriverVariable + "=x11 xvfb-run -a '" +
                                std::string(self.data(), static_cast<size_t>(length)) +
                                "' --gtest_filter=EditBoxWindowTest.TypingThroughSDLTextInputReachesTheBox 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    std::array<char, 512> chunk{};
    while (fgets(chunk.data(), static_cast<int>(chunk.size()), child)) {
        output += chunk.data();
    }
    const int status = pclose(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace
} // namespace e2d
