// The account screens for people: in an SDL window on a virtual X server,
// over the sample game, the login screen is drawn by the window presenter,
// its fields as edit boxes, and a login typed through SDL events (clicks,
// text input, the return key) reaches the loopback account service. The test runs itself again under xvfb-run; the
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
#include "engine/text/Label.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/linux/EditBoxImplLinux.h"
#include "game/Application/geApplication.h"
#include "host/runtime/EngineClock.h"
#include "host/presenter/WindowPresenter.h"
#include "sdk/account/VQZCViewController.h"
#include "tests/support/SdlInput.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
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
    void push(const SDL_Event& event) { ASSERT_TRUE(e2d::test::pushSdlEvent(event)); }
    void click(double x, double y)
    {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            push(e2d::test::sdlMouseEvent(type, sdlView->getWindowID(), static_cast<int>(x), static_cast<int>(y)));
            frames(2);
        }
    }
    void typeText(const char* text)
    {
        push(e2d::test::sdlTextInput(sdlView->getWindowID(), text));
        frames(2);
    }
    void pressKey(SDL_Keycode key)
    {
        push(e2d::test::sdlKeyDown(sdlView->getWindowID(), key));
        frames(2);
    }
    // The Linux side of the edit box drawing `field`.
    e2d::ui::EditBoxImplLinux* editBox(host::ui::WindowPresenter& presenter, const host::ui::View* field)
    {
        e2d::ui::EditBox* box = presenter.editBoxFor(field);
        return box ? static_cast<e2d::ui::EditBoxImplLinux*>(box->getImpl()) : nullptr;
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
        if (!e2d::test::xvfbRunAvailable()) {
            GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps installs it)";
        }
        const e2d::test::ChildRun run = e2d::test::runSelfUnderXvfb(kChildVariable, "1", "AccountWindowTest.*");
        ASSERT_TRUE(run.ran) << run.output;
        EXPECT_EQ(run.exitStatus, 0) << "the window run failed:\n" << run.output;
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
    e2d::ui::EditBoxImplLinux* accountBox = editBox(*presenter, login->account());
    e2d::ui::EditBoxImplLinux* pwdBox = editBox(*presenter, login->pwd());
    ASSERT_NE(accountBox, nullptr);
    ASSERT_NE(pwdBox, nullptr);
    EXPECT_EQ(accountBox->getEditBox()->getPlaceHolder(), login->account()->placeholder());
    EXPECT_FALSE(accountBox->getTextField()->isSecureTextEntry());
    EXPECT_TRUE(pwdBox->getTextField()->isSecureTextEntry());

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
    EXPECT_TRUE(accountBox->isEditing());
    EXPECT_TRUE(SDL_IsTextInputActive());
    typeText("player1");
    at = centre(login->pwd());
    click(at.x, at.y);
    EXPECT_TRUE(login->pwd()->isFirstResponder());
    EXPECT_TRUE(pwdBox->isEditing());
    EXPECT_FALSE(accountBox->isEditing());
    typeText("secret12");
    EXPECT_EQ(login->account()->text(), "player1");
    EXPECT_EQ(login->pwd()->text(), "secret12");
    // The password is masked while typed and after; the account is not.
    const std::string mask = [] {
        std::string bullets;
        for (int i = 0; i < 8; ++i) {
            bullets += "\xE2\x97\x8F";
        }
        return bullets;
    }();
    EXPECT_EQ(pwdBox->getEditingLabel()->getString(), mask);
    EXPECT_EQ(accountBox->getLabel()->getString(), "player1");
    // The return key is the field's: the screen ends the editing, and the
    // keyboard goes; nothing is sent yet.
    pressKey(SDLK_RETURN);
    EXPECT_FALSE(login->pwd()->isFirstResponder());
    EXPECT_FALSE(pwdBox->isEditing());
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_EQ(pwdBox->getLabel()->getString(), mask);
    EXPECT_TRUE(pwdBox->getLabel()->isVisible());
    EXPECT_TRUE(servers.requests(MakerServer::Account, MakerServers::accountPath(1)).empty());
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
