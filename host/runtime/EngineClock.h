#pragma once
// Drives the stand-ins' main loop from the engine's frame: a per-frame update
// on the scheduler advances the loop's virtual clock by each frame's time
// step, running what fell due. It runs after the game's own updates of
// priority 0 (its Lua update), so work the SDK hands to the main loop lands
// in the same frame. Main thread only; the calling thread becomes the main loop's.

namespace e2d {
class Scheduler;
}

namespace host {

constexpr int kMainLoopUpdatePriority = 1;

void attachMainLoop(e2d::Scheduler& scheduler);
void detachMainLoop(e2d::Scheduler& scheduler);

} // namespace host
