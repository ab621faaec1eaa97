/*
 * Connects the window, the URL handler and the SDKs to the host's main loop when the game starts,
 * and undoes the loop and window side when it stops. startSdkServices attaches the director's
 * scheduler, builds the window and its presenter, then initialises the SDKs; stopSdkServices
 * releases the presenter before detaching the scheduler.
 */
#include "app/SdkStartup.h"

#include "engine/scene/Director.h"
#include "game/Application/AppController.h"
#include "game/SdkBridge/DataEye.h"
#include "game/SdkBridge/VqSdkImp.h"
#include "host/device/URLOpener.h"
#include "host/presenter/WindowPresenter.h"
#include "host/runtime/EngineClock.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "sdk/core/SdkServers.h"
#include "sdk/core/VQSdk.h"

#include <memory>

namespace {

std::unique_ptr<host::ui::WindowPresenter>& presenter()
{
    // Held through a pointer that is never deleted, so nothing destroys it at exit; only
    // stopSdkServices releases the presenter.
    static auto* held = new std::unique_ptr<host::ui::WindowPresenter>();
    return *held;
}

} // namespace

void startSdkServices(const GameOptions& options)
{
    e2d::Director* director = e2d::Director::getInstance();
    host::attachMainLoop(*director->getScheduler());
    AppController::createWindow(options.width, options.height);
    presenter() = std::make_unique<host::ui::WindowPresenter>(AppController::window(), director);
    host::urls::setLaunchEnabled(!options.headless);
    // Answers whether the SDK's payment handling took the URL.
    host::urls::setOpenHandler([](const std::string& url, const std::string& sourceApplication) {
        bool handled = VQSdk::sharedSdk().payResult(url, sourceApplication);
        // The URL itself may carry payment details: it is not logged.
        host::systemLog("opened with a URL by \"%s\": %s", sourceApplication.c_str(),
                        handled ? "handled" : "not handled");
        return handled;
    });
    sdk::servers::setOpenServer(options.openServer);
    sdk::servers::setAdEventServer(options.adEventServer);

    VqSdkImp::initSDK();
    VqSdkImp::initAds();
    DataEye::initSDK();

    // Copied into the task so they outlive `options`; posting runs the open from the main loop
    // rather than during startup.
    if (!options.openUrl.empty()) {
        std::string url = options.openUrl;
        std::string source = options.openUrlSource;
        host::MainLoop::main().post([url, source] { host::urls::openApplication(url, source); });
    }
}

void stopSdkServices()
{
    presenter().reset();
    e2d::Director* director = e2d::Director::getInstance();
    // The director may already be gone at shutdown.
    if (director) {
        host::detachMainLoop(*director->getScheduler());
    }
}
