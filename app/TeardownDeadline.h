#pragma once
// One deadline for the game's teardown, whatever ended the game: its last
// frame (--frames), a stop signal, the window closed, the script's own exit
// (the director ended, the last scene popped) or os.exit, or any other way
// to the process's exit.
//
// arm(), as the teardown starts, gives the rest of the teardown -- the onExit
// calls of the nodes leaving the stage, the director's end and the scripts'
// final close, their finalizers included -- kMillis. When disarm() has not
// come by then (an onExit that turned the count hook off, turned the JIT
// back on, catches "the game is stopping" in a loop, backtracks in a string
// pattern, waits for a program it ran or for standard error to take what it
// writes; a finalizer that loops at the final close), a timer thread of its
// own, which no hook, JIT setting or script call reaches, writes one line to
// standard error and ends the process, whatever its other threads are
// blocked in: by the stop signal when one ended the game (as the stop does,
// a shell shows 128 + its number), else with the exit status kExitStatus.
//
// The timer's thread is made by start(), as the game starts and before any
// script runs, so that no limit a script can use up (the processes it
// starts count against RLIMIT_NPROC, as threads do) keeps it from being
// made when the teardown comes. Nothing it writes waits for the reader: the
// output the game's standard streams still hold (when no other thread is
// writing it) and the line go out as far as standard error takes them at
// once, and are dropped past that (a pipe whose reader has stopped).
//
// start() on the game's thread, after its confinement (the timer's thread
// inherits it). arm() on any thread, also from an exit handler or a signal
// handler (async-signal-safe once start() has made the thread); disarm() on
// the game's thread.

#include <cstddef>
#include <cstdint>

namespace teardown_deadline {

// The teardown's time, from arm().
constexpr int64_t kMillis = 2000;
// The exit status of a teardown that ran past it when no stop signal ended
// the game.
constexpr int kExitStatus = 1;

// Makes the timer's thread, which waits for arm() (once; later calls do
// nothing), and has every later exit of the process arm the deadline. When
// the thread cannot be made, one line says so and nothing bounds the
// teardown.
void start();

// The teardown starts: the timer ends the process kMillis from now unless
// disarm() comes first (once; later calls do nothing). Without start(), the
// thread is made now.
void arm();

// The teardown is over: the timer ends nothing any more.
void disarm();

// Ends the process at once as the deadline does: the output the standard
// streams still hold and `line` (a whole line) written without waiting,
// then by the stop signal when one ended the game, else with the exit
// status kExitStatus. Any thread.
[[noreturn]] void endTheProcess(const char* line);

// Writes `size` bytes of `data` to the descriptor `fd` as far as it takes
// them without waiting (a pipe or a socket that is full takes nothing, and
// the rest is dropped), without changing the descriptor's flags, which the
// processes sharing it see. Async-signal-safe.
void writeWithoutWaiting(int fd, const char* data, size_t size);

} // namespace teardown_deadline
