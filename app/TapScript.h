#pragma once
// The taps given on the game's command line (--tap), played as the
// platform's touches would come, in a window or headless: each goes down
// between two ticks of the frame clock, once its tick has run, and up after
// the next tick, at its point of the view. A tap whose tick has passed while
// another was down goes down once that one is up. Main thread only.

#include "app/GameOptions.h"

#include <vector>

class TapScript {
public:
    explicit TapScript(std::vector<GameTap> taps);

    // After each tick of the frame clock: `ticks` have run. Touches go to the
    // director's view of the moment; nothing when there is none.
    void onTickDone(unsigned long long ticks);

private:
    std::vector<GameTap> _taps; // in tick order
    size_t _next = 0;           // the first tap not yet down
    bool _down = false;         // the tap before _next is down
};
