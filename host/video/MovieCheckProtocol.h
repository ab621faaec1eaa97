#pragma once
// What the game (checkMovieMemory, MovieMemoryCheck.h) and the movie-check
// program (MovieCheckMain.cpp) say to each other over their socket: a
// sequenced-packet socket, one message a packet, each a line of words.
//
// The game asks, one check at a time:
//   "check BUDGET SECONDS"  with the movie's descriptor attached: BUDGET
//                           bytes, SECONDS of processor time
//   "stop"                  end the running check now (ignored between checks)
// The check's own process answers on the same socket:
//   "reading"               it has started reading the movie
//   "fits PEAK" / "exceeds PEAK"
// and the program, once that process has ended and been reaped:
//   "ended STATUS"          its wait status (as waitpid gives it)
// The program ends when the game's end of the socket closes.

namespace host {
namespace video {
namespace check_protocol {

// The program's end of the socket, as it is started.
constexpr int kSocketDescriptor = 3;
// The longest message either side sends.
constexpr int kMostMessageBytes = 64;

constexpr const char* kCheck = "check";
constexpr const char* kStop = "stop";
constexpr const char* kReading = "reading";
constexpr const char* kFits = "fits";
constexpr const char* kExceeds = "exceeds";
constexpr const char* kEnded = "ended";

} // namespace check_protocol
} // namespace video
} // namespace host
