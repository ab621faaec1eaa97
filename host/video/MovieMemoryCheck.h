#pragma once
// checkMovieMemory: reads a movie through once before the player opens it,
// in a process of its own, to learn whether FFmpeg's reader can read it
// within a memory budget. The reader builds its index of a movie's samples
// as the container claims them, not as the file holds them: a file of a
// few kilobytes can make it hold hundreds of megabytes, in ways no look at
// the container from outside foresees. So the check opens the movie with
// the player's own reader (openMovieContainer) and reads it on as playing
// it through would (every packet, without decoding, where the reader
// indexes as it reads, or makes packets of more than it reads for them --
// Matroska's, of pictures stored compressed or with a stripped header,
// every frame of a laced block at once); it counts every byte the
// libraries hold at once, refuses any allocation past the budget and says
// whether the reading fit.
// A movie that fits costs the player's reader no more than it cost in the
// check; one that does not is refused before the player's own reader
// allocates anything for it.
//
// The checks are made by the movie-check program beside the game, started
// once (at the first player, or the first check) and kept: it has loaded
// the libraries, and each check is made by a small process forked from it
// ahead of the check, so that a check costs neither a start of the
// libraries nor a fork. A process whose check fit, and gave back all its
// reading held, makes the next check too (64 at most, each within its own
// budget and time): a process fresh from a fork pays for each page it
// touches, and reading a small clip touches some 540. Any other process
// ends once it has answered, and the next is forked then; the answer is
// taken as the check's process gives it, without waiting for the process
// to end (which unmaps every library). It runs at the niceness of
// the game's main thread (whose play waits for it), not at the decoding
// threads' lower one, where the system lets it. It is started by a thread
// of its own that lives as long as the game, and ends when the game does:
// at the game's exit it is killed and reaped, and when the game is killed
// its parent-death signal ends it (stopped or not). When it has ended
// (killed, say), a check starts it again once; a check it ends without an
// answer a second time fails.
//
// Each request carries a name drawn at random, and the game takes only the
// answers that name it: whatever else is said on the socket (a script
// could write to it) is passed over, and a request of someone else's waits
// its turn in the program, kept to the program's own budget and time. One
// check of the game's runs at a time (the others wait their turn), so the
// checks' memory stays within one budget however many players open at
// once. A check's time is the processor time of its reading, however busy
// the machine; a program that owes an answer and says nothing for five
// seconds (stopped, say) is ended and the check fails, and so is one that
// has not said it is ready and has neither run nor waited to run for five
// seconds (a minute at most for its start); a cancelled check
// is told to stop and left at once, without waiting for the program. Any
// thread.

#include <atomic>
#include <cstdint>
#include <string>

namespace host {
namespace video {

enum class MemoryCheck {
    Fits,      // reading it stays within the budget (or the reader gives up on it)
    Exceeds,   // reading it needs more than the budget
    OverTime,  // the check ran past its processor time (or hung)
    Cancelled, // the cancel flag was set
    Failed,    // the check could not be made (`why` says why)
};

// Checks the movie in the file open at `fd` (read from its start to its
// end with pread: the descriptor's own offset is left alone) against
// `budget` bytes, within `seconds` of processor time for its reading (the
// program keeps both within its own: 64 MB, 5 s). Its turn and the
// program's start before it are the machine's time, not the movie's (a
// minute of a start counts as hung).
MemoryCheck checkMovieMemory(int fd, int64_t budget, double seconds, const std::atomic<bool>* cancel,
                             std::string* why);

// Starts the check program when none runs, so that its start is paid
// while the player is made, at the calling thread's priority (the main
// thread's, from the player); returns at once. A check that cannot start
// it says why.
void startMovieChecks();

// Ends the check program once a running check has ended (it ends by
// itself as its socket closes, or is killed five seconds later), and reaps
// it (the next check starts it again). Tests, to count what its checks
// held (getrusage's RUSAGE_CHILDREN).
void endMovieChecks();

// The check program's path: beside the running executable when it is
// there, else where the build put it.
std::string movieCheckProgram();

// Sends one message of the check program's protocol on `socket`, with `fd`
// attached unless it is -1, without waiting for room: false when it cannot
// go now.
bool sendCheckMessage(int socket, const std::string& words, int fd = -1);

} // namespace video
} // namespace host
