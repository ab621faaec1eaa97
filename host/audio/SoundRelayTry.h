#pragma once
// SoundRelayTry: one try of the sound relay's at opening an output
// (SoundRelay.h), made on a thread of its own so that the relay's main
// thread, which takes the ending signals, never waits inside it. A sound
// server's socket that accepts and never answers holds SDL's connection
// (libpulse's) for half a minute; the main thread looks how long the
// server has said nothing to the try (quietFor()), and cut() shuts down
// every socket the try has opened since it began connecting
// (SoundRelaySockets.h), so that what waits on them inside the library
// sees the connection end and the try fails at once, with SDL left as it
// should be after a failed open. The process may end at any time without
// waiting for the try. A try that opens its output hands its sockets on
// to the relay, which may cut that output's connection in turn.
//
// Made and looked at by the relay's main thread; the work runs on the
// try's thread, which calls connecting() once.

#include "host/audio/SoundRelaySockets.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class SoundRelayTry {
public:
    using Clock = std::chrono::steady_clock;
    // The try's work, on its thread: answers whether an output opened (else
    // why not, in `why`). It calls connecting() as it starts to reach a server.
    using Work = std::function<bool(SoundRelayTry& self, std::string* why)>;

    // The bytes the process has received from its sockets so far (any
    // count that moves as they come), or null where none is kept.
    using Received = uint64_t (*)();

    // Starts `work` on a thread of its own; `wake` (an eventfd, or -1) is
    // written to as it ends. Null, with `why`, where no thread can be started.
    static std::unique_ptr<SoundRelayTry> start(Work work, int wake, Received received, std::string* why);
    // Cuts a try that has not ended and waits for it.
    ~SoundRelayTry();
    SoundRelayTry(const SoundRelayTry&) = delete;
    SoundRelayTry& operator=(const SoundRelayTry&) = delete;

    // --- the try's thread -------------------------------------------------------------
    // The work starts reaching a server: its time counts from now, and the
    // sockets opened from now on are its own. False where the try has been
    // cut already: the work is to end at once, as failed.
    bool connecting();
    // Called by the work with its output open: false where the try has been
    // cut (the output is to be closed: its connection may be cut); else the
    // try is not cut from now on.
    bool keep();

    // --- the main thread --------------------------------------------------------------
    bool ended() const { return _ended.load(); }
    // How long the work has been reaching a server (zero before it starts
    // to, and once it has kept its output).
    Clock::duration connectingFor() const;
    // How long the server has said nothing to the try, as far as this call
    // can tell (zero before it starts to connect, and once it has ended or
    // kept its output): since connecting(), the last bytes received (where
    // they are counted) or the last connection the try opened, which has
    // as long as the first to be answered. It sees them when it looks:
    // call it now and then while the try runs.
    Clock::duration quietFor();
    // Shuts down the sockets the try has opened since connecting(), where it
    // has neither ended nor kept its output. Called again, it cuts what was
    // opened since.
    void cut();
    // Whether cut() has been called.
    bool wasCut() const { return _cut.load(); }
    // Once ended(): whether the output opened, else why not.
    bool opened(std::string* why);
    // Once opened(): the sockets of the output's connection (once).
    std::unique_ptr<SoundRelaySockets> takeSockets();

private:
    SoundRelayTry(Work work, int wake, Received received);
    void run();

    Work _work;
    int _wake;
    Received _received;
    std::thread _thread;
    std::atomic<bool> _ended{false};
    std::atomic<bool> _cut{false};
    std::atomic<bool> _kept{false};
    // connecting(), quietFor() and cut() are not made at once: the sockets
    // from before are known before any is looked at or cut.
    std::mutex _lock;
    std::unique_ptr<SoundRelaySockets> _sockets = std::make_unique<SoundRelaySockets>();
    std::atomic<bool> _connecting{false};
    Clock::time_point _connectingSince; // written before _connecting turns true
    // The main thread's, under _lock: the bytes received as it last looked,
    // and when the server last said something.
    uint64_t _receivedSeen = 0;
    Clock::time_point _heard;
    bool _opened = false;
    std::string _why;
};

} // namespace host
