#pragma once
// SoundRelayTry: one try of the sound relay's at opening an output
// (SoundRelay.h), made on a thread of its own so that the relay's main
// thread, which takes the ending signals, never waits inside it. A sound
// server's socket that accepts and never answers holds SDL's connection
// (libpulse's) for half a minute; cut() shuts down every socket the try
// has opened since it began connecting, so that what waits on them inside
// the library sees the connection end and the try fails at once, with SDL
// left as it should be after a failed open. The process may end at any
// time without waiting for the try.
//
// Only the try's thread opens sockets in the relay while a try runs (the
// thread playing to nothing and the main thread open none, and no output is
// open), so every socket that is new is the try's.
//
// Made and looked at by the relay's main thread; the work runs on the
// try's thread, which calls connecting() once.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace host {

class SoundRelayTry {
public:
    using Clock = std::chrono::steady_clock;
    // The try's work, on its thread: answers whether an output opened (else
    // why not, in `why`). It calls connecting() as it starts to reach a server.
    using Work = std::function<bool(SoundRelayTry& self, std::string* why)>;

    // Starts `work` on a thread of its own; `wake` (an eventfd, or -1) is
    // written to as it ends. Null, with `why`, where no thread can be started.
    static std::unique_ptr<SoundRelayTry> start(Work work, int wake, std::string* why);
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
    // How long the work has been reaching a server (zero before it starts to).
    Clock::duration connectingFor() const;
    // Shuts down the sockets the try has opened since connecting(), where it
    // has neither ended nor kept its output. Called again, it cuts what was
    // opened since.
    void cut();
    // Once ended(): whether the output opened, else why not.
    bool opened(std::string* why);

private:
    SoundRelayTry(Work work, int wake);
    void run();

    // A socket by its device and inode, which a reused descriptor number does not share.
    using Socket = std::pair<unsigned long, unsigned long>;

    Work _work;
    int _wake;
    std::thread _thread;
    std::atomic<bool> _ended{false};
    std::atomic<bool> _cut{false};
    bool _kept = false;
    // connecting() and cut() are not made at once: the sockets from before
    // are known before any is cut.
    std::mutex _sockets;
    std::set<Socket> _before;
    std::atomic<bool> _connecting{false};
    Clock::time_point _connectingSince; // written before _connecting turns true
    bool _opened = false;
    std::string _why;
};

} // namespace host
