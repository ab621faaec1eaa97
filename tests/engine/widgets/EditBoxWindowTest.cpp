// An edit box in an SDL window: a click opens it and what SDL's text input
// types (text, Backspace, Return) reaches the box. The window runs on SDL's
// off-screen driver, and once more on the X driver inside xvfb-run when it
// is installed.

#include "engine/platform/linux/E2DSDLView.h"
#include "engine/widgets/EditBoxImpl.h"
#include "tests/engine/widgets/WidgetStage.h"
#include "tests/support/SdlInput.h"

#include <cstdlib>
#include <string>
#include <vector>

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
        test::keepLoadedLibraries();
        WidgetStage::SetUp();
    }
    GLViewImpl* createView() override { return GLViewImpl::createWithEAGLView(window); }
    void TearDown() override
    {
        WidgetStage::TearDown();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }

    void push(const SDL_Event& event) { ASSERT_TRUE(test::pushSdlEvent(event)); }
    void click(int x, int y)
    {
        push(test::sdlMouseEvent(SDL_MOUSEBUTTONDOWN, window->getWindowID(), x, y));
        push(test::sdlMouseEvent(SDL_MOUSEBUTTONUP, window->getWindowID(), x, y));
    }
    void text(const char* typed) { push(test::sdlTextInput(window->getWindowID(), typed)); }
    void key(SDL_Keycode code) { push(test::sdlKeyDown(window->getWindowID(), code)); }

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
    if (!test::xvfbRunAvailable()) {
        GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps installs it)";
    }
    const test::ChildRun run =
        test::runSelfUnderXvfb(kDriverVariable, "x11", "EditBoxWindowTest.TypingThroughSDLTextInputReachesTheBox");
    EXPECT_TRUE(run.ran && run.exitStatus == 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

} // namespace
} // namespace e2d
