#include "host/runtime/EngineClock.h"

#include "engine/core/Scheduler.h"
#include "host/runtime/MainLoop.h"

namespace host {

namespace {

// The scheduler's key for the update: any stable address will do.
int g_updateTarget = 0;

} // namespace

void attachMainLoop(e2d::Scheduler& scheduler)
{
    MainLoop::main().bindToCurrentThread();
    scheduler.schedulePerFrame([](float dt) { MainLoop::main().frame(dt); }, &g_updateTarget,
                               kMainLoopUpdatePriority, false);
}

void detachMainLoop(e2d::Scheduler& scheduler)
{
    scheduler.unscheduleUpdate(&g_updateTarget);
}

} // namespace host
