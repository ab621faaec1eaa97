#pragma once
// checkMovieMemory: reads a movie through once before the player opens it,
// in a process of its own (the movie-check program beside the game), to
// learn whether FFmpeg's reader can read it within a memory budget. The
// reader builds its index of a movie's samples as the container claims
// them, not as the file holds them: a file of a few kilobytes can make it
// hold hundreds of megabytes, in ways no look at the container from
// outside foresees. So the program opens the movie with the player's own
// reader (openMovieContainer) and reads it on as playing it through would
// (every packet, without decoding, where the reader indexes as it reads);
// it counts every byte the libraries hold at once, refuses any allocation
// past the budget and says whether the reading fit. A movie that fits
// costs the player's reader no more than it cost in the check; one that
// does not is refused before the player's own reader allocates anything
// for it.
//
// One check runs at a time in the process (the others wait their turn),
// so the checks' memory stays within one budget however many players open
// at once. A check that runs past its time, or whose cancel flag is set,
// ends its process. Any thread.

#include <atomic>
#include <cstdint>
#include <string>

namespace host {
namespace video {

enum class MemoryCheck {
    Fits,      // reading it stays within the budget (or the reader gives up on it)
    Exceeds,   // reading it needs more than the budget
    OverTime,  // the check ran past its time
    Cancelled, // the cancel flag was set
    Failed,    // the check could not be made (`why` says why)
};

// Checks the movie in the file open at `fd` (read from its start to its
// end with pread: the descriptor's own offset is left alone) against
// `budget` bytes, within `seconds` once its turn has come.
MemoryCheck checkMovieMemory(int fd, int64_t budget, double seconds, const std::atomic<bool>* cancel,
                             std::string* why);

// The check program's path: beside the running executable when it is
// there, else where the build put it.
std::string movieCheckProgram();

} // namespace video
} // namespace host
