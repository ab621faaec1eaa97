#pragma once
// The sound relay's program (sound-relay, built beside the game), as the
// stop guard starts it outside the game's view before the game, beside the
// URL helper (app/confinement/StopGuard.h): start() makes a new sound ring
// (SoundRing.h) and starts the program on it; the guard hands the ring's
// other descriptor to the game and ends the relay with the game.
//
// The program gets the ring as its descriptor kRingDescriptor and no other
// but its standard ones (input from /dev/null, output and error where the
// guard's go), every signal at its default, in a process group of its own
// (a Ctrl-C is the guard's, which hands it to the game), and dies with the
// process that started it (SIGKILL as its parent-death signal, set before
// it is loaded). It reads nothing but the ring, and takes no words.
//
// Main thread, in the guard (or a test), before it starts threads of its own.

#include <sys/types.h>

#include <string>

namespace host::sound_relay {

// The ring's descriptor in the program.
constexpr int kRingDescriptor = 3;

// The program: sound-relay beside this executable, else the build's.
std::string program();

// A running relay, and the ring's descriptor for the game.
struct Relay {
    pid_t pid = -1;
    int ring = -1; // closed on exec
};

// Starts the program on a new ring; false, with `why`, when the ring
// cannot be made or the program cannot be run (nothing is left then).
bool start(Relay* relay, std::string* why);

// Ends the relay (SIGTERM, on which it ends at once, whatever SDL waits
// for; SIGKILL when it has not ended within `graceMillis`), reaps it and
// closes the ring's descriptor where it is still open. Nothing for a relay
// not started.
void end(Relay* relay, int graceMillis);

} // namespace host::sound_relay
