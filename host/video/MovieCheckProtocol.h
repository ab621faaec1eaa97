#pragma once
// What the game (checkMovieMemory, MovieMemoryCheck.h) and the movie-check
// program (MovieCheckMain.cpp) say to each other over their socket: a
// sequenced-packet socket, one message a packet, each a line of words.
//
// The program says, once it has loaded the libraries:
//   "ready"
// The game asks, one check of its own at a time:
//   "check ID BUDGET SECONDS"  with the movie's descriptor attached: ID
//                              names the request (kIdLength hex digits
//                              the game draws at random), BUDGET bytes and
//                              SECONDS of processor time for the reading,
//                              each at most the program's own
//                              (kMostBudget, kMostSeconds)
//   "stop ID"                  end the check ID, running or waiting
// A request that comes while a check runs waits its turn (kMostWaiting of
// them at most; past them the one that has waited longest is answered
// "refused ID", as is a request without a descriptor or numbers, or whose
// name is longer than kIdLength). Every answer names the request it
// answers. The check's own process says:
//   "reading ID"               it has started reading the movie
//   "fits ID PEAK" / "exceeds ID PEAK"
// and the program:
//   "checking ID"              every kBeatMilliseconds while the check runs
//   "ended ID STATUS"          once its process has ended and been reaped:
//                              its wait status (as waitpid gives it), or 0
//                              once the process has answered and waits
//                              for the next check; the game waits for it
//                              only where the process gave no answer (its
//                              status says why)
//   "refused ID"               the request was refused
// The program ends when the game's end of the socket closes, and when the
// thread of the game that started it ends (with the game).

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace host {
namespace video {
namespace check_protocol {

// The program's end of the socket, as it is started.
constexpr int kSocketDescriptor = 3;
// The longest message either side sends.
constexpr int kMostMessageBytes = 96;
// Hex digits of a request's name.
constexpr int kIdLength = 16;
// The most a check may take: bytes held while reading, processor seconds.
constexpr int64_t kMostBudget = 64 << 20;
constexpr double kMostSeconds = 5.0;
// Requests that may wait while a check runs.
constexpr int kMostWaiting = 4;
// How often the program says that a check still runs.
constexpr int kBeatMilliseconds = 250;

constexpr const char* kReady = "ready";
constexpr const char* kCheck = "check";
constexpr const char* kStop = "stop";
constexpr const char* kReading = "reading";
constexpr const char* kFits = "fits";
constexpr const char* kExceeds = "exceeds";
constexpr const char* kChecking = "checking";
constexpr const char* kEnded = "ended";
constexpr const char* kRefused = "refused";

// Sends `words` as one message on the sequenced-packet socket `socket`,
// with the descriptor `fd` attached unless it is -1, with the send flags
// `flags` and MSG_NOSIGNAL (again where a signal interrupts it); whether
// all of it went.
inline bool sendWithDescriptor(int socket, const std::string& words, int fd, int flags)
{
    iovec part{const_cast<char*>(words.data()), words.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    if (fd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* item = CMSG_FIRSTHDR(&header);
        item->cmsg_level = SOL_SOCKET;
        item->cmsg_type = SCM_RIGHTS;
        item->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(item), &fd, sizeof(int));
    }
    ssize_t sent = -1;
    do {
        sent = sendmsg(socket, &header, MSG_NOSIGNAL | flags);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(words.size());
}

} // namespace check_protocol
} // namespace video
} // namespace host
