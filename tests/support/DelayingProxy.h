#pragma once
// DelayingProxy: a server's socket of a test's own in front of another
// server's (a sound server's, tests/support/SoundServer.h), which answers
// each connection late, as a busy server does: it accepts each at once,
// connects it through to the server `delayMillis` afterwards, then forwards
// both ways. freeze() stops forwarding the connections it has, either way,
// and holds them open, as it goes on accepting and forwarding new ones: a
// connection that no longer carries anything, its server answering others.
// It forwards bytes alone, neither descriptors nor credentials: a
// PulseAudio client reaching it is to share no memory with the server
// ("enable-shm = no"), or its sound would pass the proxy by, and to show
// the server's cookie ("cookie-file"), for the server may not see whose
// the connection is (SoundServer::writeProxiedClientSettings).
//
// Made and called on a test's main thread; it forwards on a thread of its
// own, and ends, closing every connection, with the object.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <string>
#include <thread>

namespace e2d::test {

class DelayingProxy {
public:
    // Listens at `path` (made by it; the folder exists) in front of the server at `server`.
    DelayingProxy(const std::string& path, const std::string& server, int delayMillis);
    ~DelayingProxy();
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;

    // Whether it listens and forwards.
    bool running() const { return _thread.joinable(); }
    // Connections accepted so far.
    int accepted() const { return _accepted.load(); }
    // Stops forwarding the connections accepted so far.
    void freeze();

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int client = -1;
        int server = -1; // once connected through
        Clock::time_point through;
        bool frozen = false;
        std::string toServer, toClient; // bytes read on one way, not yet written on
    };

    void poke();
    void run();
    // Connects through the connections due, and answers how long until the next is (-1: none).
    int connectThrough();

    std::string _server;
    int _delay;
    int _wake;
    int _listening = -1;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _freeze{false};
    std::atomic<int> _accepted{0};
    // The thread's own while it runs.
    std::list<Connection> _connections;
};

} // namespace e2d::test
