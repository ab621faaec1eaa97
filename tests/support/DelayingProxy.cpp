/*
 * Sits between a test's client and a Unix-socket server: it accepts each connection at once,
 * connects it through only after a delay, then copies bytes both ways. The constructor binds and
 * listens, then starts run() on its own thread. run() loops on poll() over the wake eventfd, the
 * listening socket and two entries per connection, using connectThrough() to open due server
 * sockets and forward() to move bytes through each connection's pending buffers. freeze() and the
 * destructor set atomic flags, then poke() the eventfd so poll returns at once.
 */
#include "tests/support/DelayingProxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace e2d::test {

namespace {

// The most read on one way and not yet written on.
constexpr size_t kMostPending = 1 << 20;

// A path longer than sun_path is cut short; the last byte stays zero from the {} initialiser, so
// the name always ends.
sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Setting both to -1 is how a connection is marked gone: connectThrough() skips it and run()
// removes it by its client being negative.
void closeBoth(int* client, int* server)
{
    for (int* fd : {client, server}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

// Moves bytes from `from` into `pending`, or from `pending` on to `to`, as
// each is ready (`fromEvents`, `toEvents`: what poll() saw); false once
// either end has gone.
bool forward(int from, short fromEvents, int to, short toEvents, std::string* pending)
{
    // POLLHUP and POLLERR lead to a read too, so an end's going shows up as a read of 0 or an
    // error. No more is read once kMostPending bytes wait.
    if ((fromEvents & (POLLIN | POLLHUP | POLLERR)) && pending->size() < kMostPending) {
        char buffer[4096];
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got <= 0) {
            // A read of 0 means the end closed, which gives false; EAGAIN only means nothing was
            // ready, which gives true.
            return got < 0 && errno == EAGAIN;
        }
        pending->append(buffer, static_cast<size_t>(got));
    }
    if ((toEvents & (POLLOUT | POLLHUP | POLLERR)) && !pending->empty()) {
        // With MSG_NOSIGNAL a closed peer gives EPIPE instead of a SIGPIPE that would end the test
        // process. Only what was sent is erased, so the rest waits for the next POLLOUT.
        const ssize_t put = send(to, pending->data(), pending->size(), MSG_NOSIGNAL);
        if (put < 0) {
            return errno == EAGAIN;
        }
        pending->erase(0, static_cast<size_t>(put));
    }
    return true;
}

} // namespace

// When bind or listen fails, _listening is -1 and no thread starts, so running() answers false.
DelayingProxy::DelayingProxy(const std::string& path, const std::string& server, int delayMillis)
    : _server(server), _delay(delayMillis), _wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    _listening = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (bind(_listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(_listening, SOMAXCONN) != 0) {
        close(_listening);
        _listening = -1;
    }
    if (_listening >= 0 && _wake >= 0) {
        _thread = std::thread([this] { run(); });
    }
}

DelayingProxy::~DelayingProxy()
{
    // _stop is set before poke() so the woken thread sees it. Connections are closed only after
    // join, once the thread no longer owns the list.
    if (_thread.joinable()) {
        _stop = true;
        poke();
        _thread.join();
    }
    for (Connection& connection : _connections) {
        closeBoth(&connection.client, &connection.server);
    }
    for (const int fd : {_listening, _wake}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void DelayingProxy::freeze()
{
    _freeze = true;
    poke();
}

void DelayingProxy::poke()
{
    // Writing 1 makes the eventfd readable, which ends poll() at once; run() reads it back to
    // clear the count.
    const uint64_t one = 1;
    (void)!write(_wake, &one, sizeof one);
}

int DelayingProxy::connectThrough()
{
    const Clock::time_point now = Clock::now();
    int until = -1;
    for (Connection& connection : _connections) {
        // Skips connections already through, already closed, or frozen.
        if (connection.server >= 0 || connection.client < 0 || connection.frozen) {
            continue;
        }
        if (now < connection.through) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(connection.through - now);
            // duration_cast truncates, so 1 is added: 250.4 ms left gives 251, and poll does not
            // wake before the connection is due.
            const int millis = static_cast<int>(left.count()) + 1;
            until = until < 0 ? millis : std::min(until, millis);
            continue;
        }
        // On failure the client is closed as well, so the test's client sees a hang-up rather than
        // a silent connection.
        connection.server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(_server);
        if (connect(connection.server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            closeBoth(&connection.client, &connection.server);
        } else {
            fcntl(connection.server, F_SETFL, O_NONBLOCK);
        }
    }
    return until;
}

void DelayingProxy::run()
{
    while (!_stop) {
        // exchange(false) consumes one freeze request and marks only the connections held now;
        // those accepted afterwards go on forwarding.
        if (_freeze.exchange(false)) {
            for (Connection& connection : _connections) {
                connection.frozen = true;
            }
        }
        const int timeout = connectThrough();
        // Runs after connectThrough() so connections closed by a failed connect are dropped in the
        // same round.
        _connections.remove_if([](const Connection& connection) { return connection.client < 0; });
        // What each end waits for: a read where nothing waits to be written
        // on, else a write; a connection not yet through, only its end's
        // going; a frozen one, nothing.
        std::vector<pollfd> waits = {{_wake, POLLIN, 0}, {_listening, POLLIN, 0}};
        const auto events = [](bool read, bool write) {
            return static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
        };
        for (const Connection& connection : _connections) {
            const bool through = connection.server >= 0;
            // poll ignores negative descriptors, so a frozen connection keeps its two slots at 2 +
            // 2i with nothing reported. The client is read only when through and toServer is
            // empty, which holds back reading while bytes wait. Before the connection is through
            // it waits for no events, but POLLHUP still shows its going.
            waits.push_back({connection.frozen ? -1 : connection.client,
                             events(through && connection.toServer.empty(), !connection.toClient.empty()), 0});
            waits.push_back({connection.frozen ? -1 : connection.server,
                             events(connection.toClient.empty(), !connection.toServer.empty()), 0});
        }
        // Taken before accepting, so the loop below covers only connections that have slots in
        // waits.
        const size_t polled = _connections.size();
        if (poll(waits.data(), waits.size(), timeout) < 0 && errno != EINTR) {
            return;
        }
        // Clears the eventfd count; it is non-blocking, so without a poke this read just fails.
        uint64_t woken = 0;
        (void)!read(_wake, &woken, sizeof woken);
        // The listening socket is non-blocking, so accept4 is repeated until it fails with EAGAIN.
        for (int fd; (waits[1].revents & POLLIN) &&
                     (fd = accept4(_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            Connection connection;
            connection.client = fd;
            connection.through = Clock::now() + std::chrono::milliseconds(_delay);
            _connections.push_back(connection);
            ++_accepted;
        }
        // Those accepted in this round are looked at in the next.
        auto connection = _connections.begin();
        // New connections are appended at the end, so the first `polled` entries match the slots
        // in waits in order.
        for (size_t i = 0; i < polled; ++i, ++connection) {
            const short client = waits[2 + 2 * i].revents;
            const short server = waits[3 + 2 * i].revents;
            if (connection->frozen) {
                continue;
            }
            if (connection->server < 0) {
                if (client & (POLLHUP | POLLERR)) {
                    closeBoth(&connection->client, &connection->server); // gone before it was through
                }
                continue;
            }
            // toServer carries client-to-server bytes and toClient the reverse; if either way
            // fails, both ends are closed.
            if (!forward(connection->client, client, connection->server, server, &connection->toServer) ||
                !forward(connection->server, server, connection->client, client, &connection->toClient)) {
                closeBoth(&connection->client, &connection->server);
            }
        }
    }
}

} // namespace e2d::test
