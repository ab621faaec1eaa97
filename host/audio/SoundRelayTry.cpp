/*
 * Runs one try's work on a thread of its own and keeps its outcome under a lock until the main
 * thread joins it. The work calls connecting() as it starts to reach a server and keep() once its
 * output is open, while the main thread polls quietFor() and connectingFor() and may call cut().
 * The lock keeps connecting(), keep(), quietFor() and cut() from overlapping, so the sockets from
 * before are marked before any is looked at or shut down. An eventfd write tells the main thread
 * the work has ended.
 */
#include "host/audio/SoundRelayTry.h"

#include <unistd.h>

#include <system_error>

namespace host {

std::unique_ptr<SoundRelayTry> SoundRelayTry::start(Work work, int wake, Received received, std::string* why)
{
    std::unique_ptr<SoundRelayTry> attempt(new SoundRelayTry(std::move(work), wake, received));
    try {
        // The thread holds a raw pointer: the destructor joins it, so it never outlives the
        // object; if creating it throws, `_thread` is not joinable and the destructor joins
        // nothing.
        attempt->_thread = std::thread([raw = attempt.get()] { raw->run(); });
    } catch (const std::system_error& error) {
        *why = std::string("no thread for it: ") + error.what();
        return nullptr;
    }
    return attempt;
}

SoundRelayTry::SoundRelayTry(Work work, int wake, Received received)
    : _work(std::move(work)), _wake(wake), _received(received)
{
}

SoundRelayTry::~SoundRelayTry()
{
    if (_thread.joinable()) {
        // Cut first, so a try held by a silent server ends instead of holding the destructor in
        // join().
        cut();
        _thread.join();
    }
}

void SoundRelayTry::run()
{
    std::string why;
    // Run without `_lock`: the work calls connecting() and keep(), which take it, and the mutex is
    // not recursive.
    const bool opened = _work(*this, &why);
    {
        std::lock_guard<std::mutex> lock(_lock);
        _opened = opened;
        _why = why;
        // Set under the lock, so a cut() that comes after sees the try ended and leaves its
        // sockets alone.
        _ended = true;
    }
    if (_wake >= 0) {
        // An eventfd counter is written as 8 bytes; the write's result is ignored.
        const uint64_t one = 1;
        (void)!write(_wake, &one, sizeof one);
    }
}

bool SoundRelayTry::connecting()
{
    std::lock_guard<std::mutex> lock(_lock);
    if (_cut) {
        return false;
    }
    // Marked before `_connecting` turns true, so every socket counted as the try's was opened
    // after this point.
    _sockets->mark();
    _receivedSeen = _received ? _received() : 0;
    _connectingSince = Clock::now();
    _heard = _connectingSince;
    _connecting = true;
    return true;
}

bool SoundRelayTry::keep()
{
    std::lock_guard<std::mutex> lock(_lock);
    _kept = !_cut;
    return _kept;
}

SoundRelayTry::Clock::duration SoundRelayTry::connectingFor() const
{
    return _connecting.load() && !_kept.load() ? Clock::now() - _connectingSince : Clock::duration::zero();
}

SoundRelayTry::Clock::duration SoundRelayTry::quietFor()
{
    std::lock_guard<std::mutex> lock(_lock);
    if (!_connecting || _ended || _kept) {
        return Clock::duration::zero();
    }
    const Clock::time_point now = Clock::now();
    const uint64_t received = _received ? _received() : 0;
    // Both looked at, so that a new connection is found once whatever came.
    const bool connected = _sockets->foundNew();
    // Example: quietFor() reports 10 s, then one new socket is found, so `_heard` becomes now and
    // this call answers zero.
    if (received != _receivedSeen || connected) {
        _receivedSeen = received;
        _heard = now;
    }
    return now - _heard;
}

void SoundRelayTry::cut()
{
    std::lock_guard<std::mutex> lock(_lock);
    if (_ended || _kept) {
        return;
    }
    _cut = true;
    // `_cut` is set even before connecting, so a later connecting() answers false and the work
    // ends at once.
    if (!_connecting) {
        // Not reaching anything yet: connecting() answers that it may not.
        return;
    }
    // shutDown() acts on everything since mark(), so calling cut() again also reaches sockets
    // opened after the first cut.
    _sockets->shutDown();
}

bool SoundRelayTry::opened(std::string* why)
{
    if (_thread.joinable()) {
        // After the join, `_opened` and `_why` are read without the lock, as the thread has
        // finished writing them.
        _thread.join();
    }
    if (!_opened) {
        *why = _why;
    }
    return _opened;
}

std::unique_ptr<SoundRelaySockets> SoundRelayTry::takeSockets()
{
    std::lock_guard<std::mutex> lock(_lock);
    // Leaves `_sockets` null, so a second call answers null.
    return std::move(_sockets);
}

} // namespace host
