#pragma once
// One deadline for the game's teardown, whatever ended the game: its last
// frame (--frames), a stop signal, the window closed, or the script's own
// exit.
//
// arm(), as the teardown starts, gives the rest of the teardown -- the onExit
// calls of the nodes leaving the stage, the director's end and the scripts'
// final close, their finalizers included -- kMillis. When disarm() has not
// come by then (an onExit that turned the count hook off, turned the JIT
// back on, catches "the game is stopping" in a loop, backtracks in a string
// pattern or waits for a program it ran; a finalizer that loops at the
// final close), a timer thread of its own, which no hook, JIT setting or
// script call reaches, writes one line to standard error and ends the
// process: by the stop signal when one ended the game (as the stop does, a
// shell shows 128 + its number), else with the exit status kExitStatus.
// The output the game's standard streams still hold is written first when
// no other thread is writing it.
//
// arm() and disarm() on the game's thread.

#include <cstdint>

namespace teardown_deadline {

// The teardown's time, from arm().
constexpr int64_t kMillis = 2000;
// The exit status of a teardown that ran past it when no stop signal ended
// the game.
constexpr int kExitStatus = 1;

// Starts the timer (once; later calls do nothing). When its thread cannot
// be made, one line says so and nothing bounds the teardown.
void arm();

// The teardown is over: the timer ends nothing any more.
void disarm();

} // namespace teardown_deadline
