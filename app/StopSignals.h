#pragma once
// How SIGINT and SIGTERM end the game.
//
// The first signal asks for the clean stop: stopRequested() turns true, and
// the frame clock, which reads it once a tick, ends the game like its last
// frame. When that has not happened kInterruptSeconds later (a script is
// busy in a loop, say), the interrupt function is called, so that the script
// can be broken off. A second signal, or the first one not honoured within
// kStopGraceSeconds, ends the process at once (a signal within a tenth of a
// second of the first counts as the same one: some senders signal both the
// process and its process group): the signal is raised again
// with its default action, so the process dies by it (a shell sees 128 + its
// number). Once the frame clock has stopped, beginTeardown() gives the rest
// of the exit kTeardownSeconds instead: the teardown's deadline ends the
// process then (TeardownDeadline, with a line that names what held it),
// and the alarm, set a second later, where the deadline has no timer.
//
// Under the stop guard (StopGuard.h) the signals come twice when sent to the
// process group, the terminal's Ctrl-C among them: directly, and forwarded
// by the guard. The two are counted apart, each as above, so that one
// signal to the group stays one; the guard learns of the teardown.
//
// install() and beginTeardown() on the main thread (the game's thread once
// it has one). The handlers may run on any thread: they hand the signal to
// the main thread, so the interrupt function always runs there, between any
// two of its instructions (it must be async-signal-safe). SIGALRM is this
// module's timer.

#include <cstdint>

namespace stop_signals {

// Seconds after the signal when the scripts are interrupted, and when the
// process ends unless the frame clock has stopped by then.
constexpr unsigned kInterruptSeconds = 1;
constexpr unsigned kStopGraceSeconds = 3;
// Seconds the exit has once the frame clock has stopped for a signal.
constexpr unsigned kTeardownSeconds = 10;
// A signal this soon after the first is the same request sent twice.
constexpr int64_t kRepeatMillis = 100;

// Called with the signal number when the first signal is not honoured in
// time (may be null).
using InterruptFunction = void (*)(int signal);

// Ends the process at once by `signal`: its default action, unblocked, raised
// on this thread (the exit status 128 + `signal` should it return).
// Async-signal-safe.
[[noreturn]] void endBySignal(int signal);

// Milliseconds of the monotonic clock. Async-signal-safe.
int64_t nowMillis();

// Handles SIGINT, SIGTERM and SIGALRM from now on.
void install(InterruptFunction interrupt);

// The game has moved to the calling thread (GameThread): the handlers hand
// the signals to it from now on, and the interrupt function runs there.
// Called with every signal blocked in every thread.
void followToThisThread();

// Whether a stop signal has arrived.
bool stopRequested();
// The first stop signal that arrived, 0 before one. Async-signal-safe.
int stopSignal();

// The frame clock has ended: when a stop is pending, its deadline becomes
// kTeardownSeconds from the first such call (the alarm a second after it),
// with no interrupt.
void beginTeardown();

} // namespace stop_signals
