#pragma once
// The stop guard: the process the user starts as `game` and signals, kept
// outside the game so that no script can keep the game from ending.
//
// A script with LuaJIT's ffi can ignore or block SIGINT, SIGTERM and SIGALRM
// in the game's own process, and StopSignals then never runs. So the
// process started as the game becomes a small guard: it starts the game
// again as its only child (the same executable and words, executed anew, as
// the libraries' threads do not survive a fork), hands it each SIGINT and
// SIGTERM it receives (and SIGHUP, SIGQUIT, SIGUSR1 and SIGUSR2 unless they
// were ignored), and ends as the game ends: with its exit status, or by its
// signal. When the game has not ended kStopGraceSeconds after the first stop
// signal (and kGuardMarginMillis), the guard ends it with SIGKILL and
// itself by that signal, as StopSignals would; likewise at once on a second
// stop signal. Once the game has told the guard that its frame clock stopped
// for the signal (reportTeardown), the game has kTeardownSeconds from then.
//
// The guard starts before the game confines itself and stays outside its
// sandbox: where Landlock scopes signals (ProcessSandbox.h), no process of
// the game can signal it, and none can trace it. The game dies with the
// guard (the parent-death signal). The one thing the guard takes from the
// game is that report, a byte on a pipe: a script that writes it can
// lengthen a pending stop to kTeardownSeconds, no more.
//
// start() on the main thread, before the game forks helpers or confines
// itself; reportTeardown() on the main thread.

#include <sys/types.h>

#include <cstdint>

namespace stop_guard {

// How long after the game's own deadlines the guard ends it: the game's own
// stop comes first.
constexpr int64_t kGuardMarginMillis = 500;

// In the process started as the game: starts the game under the guard and
// does not return (the process ends as the game does). In the game so
// started, or when the guard cannot start it (logged), returns.
void start(char** argv);

// In the game: the guard's process id; 0 when the game runs without one.
pid_t guardProcess();

// In the game: its frame clock has stopped for a stop signal. The guard
// learns it from the first call. Async-signal-safe.
void reportTeardown();

} // namespace stop_guard
