#pragma once
// SoundRelaySockets: the sockets that the sound relay's process has opened
// since a moment, the start of a try at an output (SoundRelayTry.h): the
// try's connections to a sound server, made inside SDL's drivers
// (libpulse's), which the relay cannot reach otherwise, and, once the try
// has opened its output, that output's. The relay sees a try open its
// connections (foundNew()), and cuts them where a try or its output is to
// be left (shutDown()): what waits on them inside the library sees the
// connection end, as when a server ends, and fails.
//
// Only the try's work opens sockets in the relay from mark() on while it
// runs, and none is opened while its output plays (the thread playing to
// nothing and the main thread open none), so every socket that is new is
// the connection's. Sockets are known by their device and inode, which a
// reused descriptor number does not share. Whoever owns the object calls it
// from one thread at a time (SoundRelayTry under its lock, then the relay's
// main thread).

#include <set>
#include <utility>

namespace host {

class SoundRelaySockets {
public:
    // Notes the sockets open now: those opened afterwards are the connection's.
    void mark();
    // Whether a socket opened since mark() has been found open since the
    // last call (each is found once).
    bool foundNew();
    // Shuts down both ways every socket opened since mark().
    void shutDown();

private:
    // A socket by its device and inode.
    using Socket = std::pair<unsigned long, unsigned long>;

    std::set<Socket> _before;
    std::set<Socket> _found;
};

} // namespace host
