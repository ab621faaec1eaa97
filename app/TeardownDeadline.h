#pragma once
// One deadline for the game's teardown, whatever ended the game: its last
// frame (--frames), a stop signal, the window closed, the script's own exit
// (the director ended, the last scene popped) or os.exit, a thread exit the
// script called, or any other way to the process's exit. It holds until the
// process is gone: the exit's handlers and static destructors included.
//
// arm(), as the teardown starts, gives the script kMillis of the rest of
// the teardown: the time by the clock while the script holds the game
// thread (ScriptHold: the onExit calls of the nodes leaving the stage, the
// finalizers at the state's close), running or waiting alike (an onExit
// that turned the count hook off, turned the JIT back on, catches "the
// game is stopping" in a loop, backtracks in a string pattern, waits for a
// program it ran, blocks in a read, or writes to a standard error nobody
// reads; a finalizer that loops at the close). The host's own steps
// between (the SDK's end, the web pages', the director's, the state's
// close but for its finalizers, the process's exit handlers), however slow
// a machine whose every core is busy makes them, take none of it: an
// ordinary game's script holds its teardown for milliseconds. The teardown
// as a whole has kWholeMillis by the clock, the outer bound by which the
// process always ends. Neither counts a time the whole process was stopped
// (SIGSTOP, a terminal's Ctrl-Z: seen as the timer's own sleep running
// long beyond its waits for a processor).
//
// Past either, a timer thread of its own, which no hook, JIT setting or
// script call reaches, writes one line to standard error that names what
// held the teardown ("game: the teardown ran past its 2 s (an onExit of the
// script held it); ..." or "game: the teardown ran past its 10 s, held in
// the director's end ...") and ends the process, whatever its other threads
// are blocked in: by the stop signal when one ended the game (as the stop
// does, a shell shows 128 + its number), else with the exit status
// kExitStatus.
//
// The timer's thread is made by start(), as the game starts and before any
// script runs, so that no limit a script can use up (the processes it
// starts count against RLIMIT_NPROC, as threads do) keeps it from being
// made when the teardown comes; once armed it looks at what holds the game
// thread every kSampleMillis, and sleeps between. Nothing it writes waits
// for the reader: the output the game's standard streams still hold (when
// no other thread is writing it) and the line go out as far as standard
// error takes them at once, and are dropped past that (a pipe whose reader
// has stopped).
//
// start() on the game's thread, after its confinement (the timer's thread
// inherits it). arm() on any thread, also from an exit handler or a signal
// handler (async-signal-safe once start() has made the thread);
// enterStep() on the game's thread.

#include <cstddef>
#include <cstdint>

namespace teardown_deadline {

// The script's time in the teardown, from arm().
constexpr int64_t kMillis = 2000;
// The teardown as a whole, the host's steps and the exit's handlers
// included, by the clock from arm(): as long as the rest of the exit after
// a stop signal (StopSignals' kTeardownSeconds).
constexpr int64_t kWholeMillis = 10000;
// How often the armed timer looks at what holds the game thread.
constexpr int64_t kSampleMillis = 10;
// The exit status of a teardown that ran past its time when no stop signal
// ended the game.
constexpr int kExitStatus = 1;

// Makes the timer's thread, which waits for arm() (once; later calls do
// nothing), and has every later exit of the process arm the deadline. When the thread cannot be made,
// one line says so and nothing bounds the teardown.
void start();

// The teardown starts: its times run from now (once; later calls do
// nothing). Without start(), the thread is made now.
void arm();

// Whether arm() has been called.
bool armed();

// The host's step of the teardown now under way, which the line names
// should the whole time run out in it: a lasting text ("the director's
// end").
void enterStep(const char* step);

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
