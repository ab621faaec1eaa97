// The account screens for people: in an SDL window on a virtual X server,
// over the sample game, the login screen is drawn by the window presenter,
// and a login typed through SDL events (clicks, text input) reaches the
// loopback account service. The test runs itself again under xvfb-run; the
// run inside does the work.

#include "AccountFixture.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/E2DSDLView.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"
#include "game/Application/geApplication.h"
#include "host/runtime/EngineClock.h"
#include "host/ui/WindowPresenter.h"
#include "sdk/account/VQZCViewController.h"

#include <SDL2/SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace account_test {
namespace {

const char* const kChildVariable = "E2D_ACCOUNT_WINDOW_RUN";

class AccountWindowTest : public AccountFixture {
protected:
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            e2d::Director::getInstance()->mainLoop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    void click(double x, double y)
    {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.windowID = sdlView->getWindowID();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = static_cast<int>(x);
            event.button.y = static_cast<int>(y);
            push(event);
            frames(2);
        }
    }
    void typeText(const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = sdlView->getWindowID();
        std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
        push(event);
        frames(2);
    }
    // The frame's pixel at (x, y) of the window (rows from the top).
    const uint8_t* pixel(const std::vector<uint8_t>& rgba, int x, int y)
    {
        return &rgba[(static_cast<size_t>(y) * 568 + x) * 4];
    }
    // The centre of `view` in the window.
    host::ui::Point centre(const host::ui::View* view)
    {
        return view->convertPointTo(host::ui::Point(view->bounds().midX(), view->bounds().midY()), nullptr);
    }

    e2d::E2DSDLView* sdlView = nullptr;
};

TEST_F(AccountWindowTest, ALoginTypedInTheWindowOverTheSampleGameReachesTheServer)
{
    if (!std::getenv(kChildVariable)) {
        if (std::system("command -v xvfb-run > /dev/null") != 0) {
            GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps installs it)";
        }
        std::string self(4096, '\0');
        ssize_t length = readlink("/proc/self/exe", &self[0], self.size() - 1);
        ASSERT_GT(length, 0);
        self.resize(static_cast<size_t>(length));
        std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ") + kChildVariable + "=1 xvfb-run -a '" +
                              self + "' --gtest_filter=AccountWindowTest.*";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the window run failed: " << command;
        return;
    }

    // The sample game in a window of 568 x 320 points.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    e2d::FileUtilsLinux::setDefaultBundleRoot(E2D_SOURCE_DIR "/samples");
    e2d::FileUtils::getInstance()->setWritablePath(temp.file("docs/"));
    geApplication* app = geApplication::getInstance();
    app->initGLContextAttrs();
    e2d::GLViewImpl::convertAttrs();
    sdlView = e2d::E2DSDLView::create("account", e2d::Rect(0, 0, 568, 320), e2d::GLViewImpl::pixelFormat,
                                      e2d::GLViewImpl::depthFormat);
    ASSERT_NE(sdlView, nullptr) << "no SDL window on the virtual display";
    e2d::GLViewImpl* glView = e2d::GLViewImpl::createWithEAGLView(sdlView);
    e2d::Director* director = e2d::Director::getInstance();
    director->setOpenGLView(glView);
    ASSERT_TRUE(app->launch(director->getScheduler()));
    // Each frame as drawn, read before it is presented.
    std::vector<uint8_t> frame;
    director->getEventDispatcher()->addCustomEventListener(
        e2d::Director::EVENT_AFTER_DRAW, [&](e2d::EventCustom*) { frame = glView->getPlatformView()->readPixels(); });
    host::attachMainLoop(*director->getScheduler());
    frames(10);

    // The account screens over it.
    servers.addAccount("player1", VQItools::md5("secret12"));
    auto presenter = std::make_unique<host::ui::WindowPresenter>(window, director);
    VQAccount& account = VQAccount::sharedAccount();
    auto delegate = std::make_shared<RecordingDelegate>();
    account.setDelegate(delegate);
    account.setRootVc(root);
    account.login();
    frames(5);
    auto* login = dynamic_cast<VQZCViewController*>(VQItools::sharedItools().currentVC());
    ASSERT_NE(login, nullptr);
    ASSERT_NE(presenter->textNodeFor(login->account()), nullptr);

    // Drawn: the account row white, the panel's header nearly black.
    ASSERT_EQ(frame.size(), 568u * 320 * 4);
    host::ui::Point row = login->accountBg()->convertPointTo(host::ui::Point(150, 3), nullptr);
    const uint8_t* white = pixel(frame, static_cast<int>(row.x), static_cast<int>(row.y));
    EXPECT_GT(white[0], 230);
    EXPECT_GT(white[1], 230);
    host::ui::Point header = login->panel()->convertPointTo(host::ui::Point(200, 10), nullptr);
    const uint8_t* dark = pixel(frame, static_cast<int>(header.x), static_cast<int>(header.y));
    EXPECT_LT(dark[0], 40);

    // Typed through SDL: a click on each field, text input, a click on "登录".
    host::ui::Point at = centre(login->account());
    click(at.x, at.y);
    EXPECT_TRUE(login->account()->isFirstResponder());
    typeText("player1");
    at = centre(login->pwd());
    click(at.x, at.y);
    EXPECT_TRUE(login->pwd()->isFirstResponder());
    typeText("secret12");
    EXPECT_EQ(login->account()->text(), "player1");
    EXPECT_EQ(login->pwd()->text(), "secret12");
    at = centre(login->loginBtn());
    click(at.x, at.y);
    for (int i = 0; i < 400 && delegate->calls().empty(); ++i) {
        frames(1);
    }
    std::vector<MakerRequest> sent = servers.requests(MakerServer::Account, MakerServers::accountPath(1));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(host::stringValue(host::member(sent[0].json, "user", "a")), "player1");
    EXPECT_EQ(host::stringValue(host::member(sent[0].json, "user", "b")), VQItools::md5("secret12"));
    EXPECT_EQ(delegate->calls(), std::vector<std::string>{"login"});

    // The run inside ends here: the window, the director and the scripts go
    // with the process.
    std::fflush(nullptr);
    _exit(HasFailure() ? 1 : 0);
}

} // namespace
} // namespace account_test
