#include "app/WebPages.h"

#include "app/confinement/StopGuard.h"
#include "engine/core/Scheduler.h"
#include "engine/scene/Director.h"
#include "host/webengine/VirtualDisplay.h"
#include "host/webengine/WebEngine.h"

#include <cstdlib>

namespace {

// Before priority 0, where the scripts' update runs, so pages' reports of a
// frame reach the scripts in the same frame.
constexpr int kPumpPriority = -1;

} // namespace

void prepareWebPages()
{
    const char* display = std::getenv("DISPLAY");
    const std::string authority = host::web::WebEngine::displayAuthorityFile();
    if ((!display || !*display) && !authority.empty()) {
        // In its view the virtual display takes no abstract name (there
        // it would be the machine's where the view shares its network); a
        // lock file in the view's own /tmp keeps its number. Without the
        // view its abstract name keeps it off others'.
        host::web::VirtualDisplay::setNamesInside(
            stop_guard::gameInView(), stop_guard::gameHasOwnNetwork() ? 0 : host::web::kSharedDisplayFirst);
        host::web::VirtualDisplay::startLauncher(authority);
    }
}

void startWebPages()
{
    host::web::WebEngine& engine = host::web::WebEngine::shared();
    host::web::WebPageEngine::install(&engine);
    e2d::Director::getInstance()->getScheduler()->schedulePerFrame([&engine](float) { engine.pump(); }, &engine,
                                                                   kPumpPriority, false);
}

void stopWebPages()
{
    host::web::WebEngine& engine = host::web::WebEngine::shared();
    if (e2d::Director* director = e2d::Director::getInstance()) {
        director->getScheduler()->unscheduleUpdate(&engine);
    }
    host::web::WebPageEngine::install(nullptr);
    // The pages' processes end with the game, not when they notice its end.
    engine.endProcesses();
}

void abandonWebWaits()
{
    host::web::WebEngine::abandonWaits();
}
