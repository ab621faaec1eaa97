#include "app/confinement/LoopbackRelay.h"

#include "host/runtime/ChildProcess.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Two listening sockets a port: IPv4 and IPv6.
constexpr size_t kMostListeners = LoopbackRelay::kMostPorts * 2;
constexpr int kBacklog = 64;
// How long the guard waits for the joiner to end once it has answered.
constexpr double kJoinerEndSeconds = 2.0;
// The joiner's word for each port: which of its sockets it made.
constexpr unsigned char kMadeIPv4 = 1;
constexpr unsigned char kMadeIPv6 = 2;

// Closes `fd` so that its peer sees the connection reset, as a refused one.
void reset(int fd)
{
    const linger abort = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

// A listening socket at `port` of every address of `family` in this
// process's network namespace (an IPv6 one for IPv6 alone); -1 when it
// cannot be made.
int listenAt(int family, int port)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in v4 {};
    sockaddr_in6 v6 {};
    const sockaddr* address = nullptr;
    socklen_t length = 0;
    if (family == AF_INET) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<uint16_t>(port));
        v4.sin_addr.s_addr = htonl(INADDR_ANY);
        address = reinterpret_cast<const sockaddr*>(&v4);
        length = sizeof v4;
    } else {
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<uint16_t>(port));
        v6.sin6_addr = in6addr_any;
        address = reinterpret_cast<const sockaddr*>(&v6);
        length = sizeof v6;
    }
    if (bind(fd, address, length) != 0 || listen(fd, kBacklog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// In the joiner, forked from the guard: enters the user namespace `user`
// (-1: none to enter) and the network namespace `network`, makes the
// listening sockets of the `count` ports and sends them on `channel`, with
// a word a port saying which it made. Only calls that are safe after a fork.
[[noreturn]] void join(int user, int network, const int* ports, size_t count, int channel)
{
    if ((user >= 0 && setns(user, CLONE_NEWUSER) != 0) || setns(network, CLONE_NEWNET) != 0) {
        _exit(1);
    }
    // The sockets listen at every address: bwrap brings the loopback up
    // meanwhile (touching it here would race with bwrap's own set-up).
    int fds[kMostListeners];
    unsigned char made[LoopbackRelay::kMostPorts] = {};
    size_t held = 0;
    for (size_t i = 0; i < count; ++i) {
        const int v4 = listenAt(AF_INET, ports[i]);
        const int v6 = listenAt(AF_INET6, ports[i]);
        if (v4 >= 0) {
            fds[held++] = v4;
            made[i] |= kMadeIPv4;
        }
        if (v6 >= 0) {
            fds[held++] = v6;
            made[i] |= kMadeIPv6;
        }
    }
    iovec words = {made, count};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    msghdr message {};
    message.msg_iov = &words;
    message.msg_iovlen = 1;
    if (held > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(held * sizeof(int));
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(held * sizeof(int));
        std::memcpy(CMSG_DATA(header), fds, held * sizeof(int));
    }
    _exit(sendmsg(channel, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(count) ? 0 : 1);
}

// The bytes of one direction of a connection in flight.
struct Direction {
    char* bytes = nullptr; // kBufferBytes
    size_t start = 0;
    size_t end = 0;
    bool ended = false; // its source has nothing more
    bool shut = false;  // all of it went on, and its destination was told
};

// One connection of the game's, and the relay's to the machine's loopback.
struct Connection {
    int game = -1;
    int machine = -1;
    bool connecting = false;
    Direction up;   // the game's bytes, to the machine's server
    Direction down; // the server's, to the game
};

// Moves what `from` has into `direction`, as far as there is room; false
// when the connection failed.
bool fill(Direction& direction, int from)
{
    if (direction.end == LoopbackRelay::kBufferBytes && direction.start > 0) {
        std::memmove(direction.bytes, direction.bytes + direction.start, direction.end - direction.start);
        direction.end -= direction.start;
        direction.start = 0;
    }
    if (direction.ended || direction.end == LoopbackRelay::kBufferBytes) {
        return true; // read again once some of it went on
    }
    const ssize_t got = recv(from, direction.bytes + direction.end, LoopbackRelay::kBufferBytes - direction.end, 0);
    if (got > 0) {
        direction.end += static_cast<size_t>(got);
    } else if (got == 0) {
        direction.ended = true;
    } else if (errno != EAGAIN && errno != EINTR) {
        return false;
    }
    return true;
}

// Moves what `direction` holds to `to`, and tells `to` when its source
// has ended and all went on; false when the connection failed.
bool drain(Direction& direction, int to)
{
    if (direction.end > direction.start) {
        const ssize_t sent = send(to, direction.bytes + direction.start, direction.end - direction.start, MSG_NOSIGNAL);
        if (sent > 0) {
            direction.start += static_cast<size_t>(sent);
        } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
    if (direction.start == direction.end) {
        direction.start = direction.end = 0;
        if (direction.ended && !direction.shut) {
            shutdown(to, SHUT_WR);
            direction.shut = true;
        }
    }
    return true;
}

void endConnection(Connection& connection, bool failed)
{
    if (failed) {
        reset(connection.game);
    } else {
        close(connection.game);
    }
    close(connection.machine);
    connection.game = connection.machine = -1;
}

// Takes the connections waiting at `listener`: each to the same loopback
// address and port of the machine's, in a free place of `connections`.
void acceptAll(int listener, Connection* connections)
{
    for (;;) {
        const int game = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (game < 0) {
            return;
        }
        sockaddr_storage local {};
        socklen_t length = sizeof local;
        bool loopback = false;
        if (getsockname(game, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
            if (local.ss_family == AF_INET) {
                loopback = (ntohl(reinterpret_cast<const sockaddr_in*>(&local)->sin_addr.s_addr) >> 24) == 127;
            } else if (local.ss_family == AF_INET6) {
                loopback = IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(&local)->sin6_addr);
            }
        }
        Connection* free = nullptr;
        for (size_t i = 0; i < LoopbackRelay::kMostConnections && !free; ++i) {
            free = connections[i].game < 0 ? &connections[i] : nullptr;
        }
        const int machine =
            loopback && free ? socket(local.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
        const int connected = machine >= 0 ? connect(machine, reinterpret_cast<const sockaddr*>(&local), length) : -1;
        if (machine < 0 || (connected != 0 && errno != EINPROGRESS)) {
            reset(game);
            if (machine >= 0) {
                close(machine);
            }
            continue;
        }
        free->game = game;
        free->machine = machine;
        free->connecting = connected != 0;
        free->up.start = free->up.end = free->down.start = free->down.end = 0;
        free->up.ended = free->up.shut = free->down.ended = free->down.shut = false;
    }
}

// In the relay, forked from the guard: carries connections from the
// `count` listening sockets `listeners` until the pipe `life` closes.
// Allocates nothing but its own mapping.
[[noreturn]] void relay(int life, const int* listeners, size_t count)
{
    constexpr size_t kMost = LoopbackRelay::kMostConnections;
    void* room = mmap(nullptr, sizeof(Connection) * kMost + 2 * kMost * LoopbackRelay::kBufferBytes,
                      PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) {
        _exit(1);
    }
    Connection* connections = static_cast<Connection*>(room);
    char* buffers = static_cast<char*>(room) + sizeof(Connection) * kMost;
    for (size_t i = 0; i < kMost; ++i) {
        new (&connections[i]) Connection();
        connections[i].up.bytes = buffers + 2 * i * LoopbackRelay::kBufferBytes;
        connections[i].down.bytes = connections[i].up.bytes + LoopbackRelay::kBufferBytes;
    }
    pollfd waits[1 + kMostListeners + 2 * kMost];
    for (;;) {
        size_t at = 0;
        waits[at++] = {life, POLLIN, 0};
        for (size_t i = 0; i < count; ++i) {
            waits[at++] = {listeners[i], POLLIN, 0};
        }
        const size_t first = at;
        for (size_t i = 0; i < kMost; ++i) {
            Connection& c = connections[i];
            short game = 0;
            short machine = 0;
            if (c.game >= 0 && c.connecting) {
                machine = POLLOUT;
            } else if (c.game >= 0) {
                game = static_cast<short>((!c.up.ended && c.up.end < LoopbackRelay::kBufferBytes ? POLLIN : 0) |
                                          (c.down.end > c.down.start ? POLLOUT : 0));
                machine = static_cast<short>((!c.down.ended && c.down.end < LoopbackRelay::kBufferBytes ? POLLIN : 0) |
                                             (c.up.end > c.up.start ? POLLOUT : 0));
            }
            // A socket with nothing asked of it is left out: its hang-up
            // would wake the relay again and again.
            waits[at++] = {game != 0 ? c.game : -1, game, 0};
            waits[at++] = {machine != 0 ? c.machine : -1, machine, 0};
        }
        if (poll(waits, at, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(1);
        }
        if (waits[0].revents != 0) {
            _exit(0); // the guard closed its end, or ended
        }
        for (size_t i = 0; i < count; ++i) {
            if (waits[1 + i].revents & POLLIN) {
                acceptAll(listeners[i], connections);
            }
        }
        for (size_t i = 0; i < kMost; ++i) {
            Connection& c = connections[i];
            const short game = waits[first + 2 * i].revents;
            const short machine = waits[first + 2 * i + 1].revents;
            if (c.game < 0 || (game == 0 && machine == 0)) {
                continue;
            }
            if (c.connecting) {
                int error = 0;
                socklen_t length = sizeof error;
                if (getsockopt(c.machine, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
                    endConnection(c, true); // no server there: refused
                    continue;
                }
                c.connecting = false;
                continue;
            }
            bool working = !((game | machine) & POLLERR);
            if (working && (game & (POLLIN | POLLHUP))) {
                working = fill(c.up, c.game);
            }
            if (working && (machine & (POLLIN | POLLHUP))) {
                working = fill(c.down, c.machine);
            }
            working = working && drain(c.up, c.machine) && drain(c.down, c.game);
            if (!working || (c.up.shut && c.down.shut)) {
                endConnection(c, !working);
            }
        }
    }
}

} // namespace

std::unique_ptr<LoopbackRelay> LoopbackRelay::start(pid_t pid, unsigned long long netns, const std::vector<int>& ports,
                                                    std::string* why)
{
    const std::vector<int> named(ports.begin(), ports.begin() + static_cast<long>(std::min(ports.size(), kMostPorts)));
    if (named.empty()) {
        *why = "no port is named";
        return nullptr;
    }
    // As a user the view has a user namespace of its own, which the joiner
    // enters first: the network namespace belongs to it. Run as root the
    // guard may enter the network namespace as it is.
    int network = -1;
    int user = -1;
    if (!openViewNamespaces(pid, netns, &network, &user, why)) {
        return nullptr;
    }
    int channel[2] = {-1, -1};
    int life[2] = {-1, -1};
    const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    std::vector<int> listeners;
    const auto closeAll = [&] {
        for (const int fd : {network, user, channel[0], channel[1], life[0], life[1], quiet}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        for (const int fd : listeners) {
            close(fd);
        }
    };
    const auto giveUp = [&](const std::string& reason) {
        *why = reason;
        closeAll();
        return nullptr;
    };
    if (quiet < 0 || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0 ||
        pipe2(life, O_CLOEXEC) != 0) {
        return giveUp(std::string("its sockets cannot be made: ") + std::strerror(errno));
    }

    // The joiner makes the sockets in the view's namespace.
    const pid_t joiner = fork();
    if (joiner == 0) {
        close(channel[0]);
        join(user, network, named.data(), named.size(), channel[1]);
    }
    close(channel[1]);
    channel[1] = -1;
    if (joiner < 0) {
        return giveUp(std::string("it cannot be forked: ") + std::strerror(errno));
    }
    unsigned char made[kMostPorts] = {};
    int fds[kMostListeners];
    iovec words = {made, sizeof made};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    msghdr message {};
    message.msg_iov = &words;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    pollfd ready = {channel[0], POLLIN, 0};
    ssize_t got = -1;
    if (poll(&ready, 1, kJoinMillis) == 1) {
        got = recvmsg(channel[0], &message, MSG_CMSG_CLOEXEC);
    }
    for (cmsghdr* header = got >= 0 ? CMSG_FIRSTHDR(&message) : nullptr; header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            const size_t held = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            std::memcpy(fds, CMSG_DATA(header), held * sizeof(int));
            listeners.insert(listeners.end(), fds, fds + held);
        }
    }
    if (got < 0) {
        kill(joiner, SIGKILL);
    }
    host::process::waitForExit(joiner, kJoinerEndSeconds);
    if (got != static_cast<ssize_t>(named.size())) {
        return giveUp("the view's network namespace cannot be entered");
    }
    for (size_t i = 0; i < named.size(); ++i) {
        if (made[i] == 0) {
            std::fprintf(stderr,
                         "game: the view cannot listen at its loopback port %d; the machine's is not reached there\n",
                         named[i]);
        }
    }
    if (listeners.empty()) {
        return giveUp("no port could be listened at");
    }

    // What the relay keeps, ascending: its pipe's end and the sockets.
    std::vector<int> kept = listeners;
    kept.push_back(life[0]);
    std::sort(kept.begin(), kept.end());
    const pid_t guard = getpid();
    const pid_t relayPid = fork();
    if (relayPid == 0) {
        // Out of the terminal's foreground group: its Ctrl-C is the guard's.
        setpgid(0, 0);
        if (!settleRelayProcess(guard, quiet)) {
            _exit(0);
        }
        signal(SIGPIPE, SIG_IGN);
        // Nothing else of the guard's stays open here.
        host::process::closeAllBut(kept);
        // No capability, and none to gain.
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct capabilities[_LINUX_CAPABILITY_U32S_3] = {};
        syscall(SYS_capset, &header, capabilities);
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        relay(life[0], listeners.data(), listeners.size());
    }
    const int forkError = errno;
    close(life[0]);
    life[0] = -1;
    if (relayPid < 0) {
        return giveUp(std::string("it cannot be forked: ") + std::strerror(forkError));
    }
    const int end = life[1];
    life[1] = -1;
    closeAll();
    return std::unique_ptr<LoopbackRelay>(new LoopbackRelay(relayPid, end));
}
