#pragma once
// OpenALContext: the one OpenAL device and context that both audio engines
// play through. OpenAL has a single current context per process, so two
// engines with a context each would take it from one another; they share
// this one instead. The first acquire() opens the default device, creates a
// context on it and makes it current; the last release() makes no context
// current, destroys the context and closes the device.
//
// In the game's view no sound server is reached: there the device is
// OpenAL Soft's loopback device, rendered into the sound ring that the
// relay outside plays (useRing; RingOutput.h). Elsewhere it is the
// default device, the user's server or whatever OpenAL Soft's settings
// name (its null output, its wave-file writer).
//
// Any thread (guarded by a mutex); the device and context it hands out may
// be used from any thread, as OpenAL allows.

#include <AL/alc.h>

namespace e2d {

class OpenALContext {
public:
    // Creates a context on a device; alcCreateContext unless replaced.
    using ContextFactory = ALCcontext* (*)(ALCdevice* device, const ALCint* attributes);

    // One more user. Answers the shared context (made current when this
    // call created it), or null when no device opens or no context can be
    // made on it (nothing stays open then, and the caller holds no reference).
    static ALCcontext* acquire();
    // One user fewer; the last closes everything.
    static void release();

    // The shared context and its device while someone holds them; null otherwise.
    static ALCcontext* context();
    static ALCdevice* device();
    static int userCount();

    // While no one holds the device: from the next opening on, plays into
    // the sound ring in `fd` (host/audio/SoundRing.h; the descriptor is
    // closed), and OpenAL Soft's drivers become its null output alone
    // (ALSOFT_DRIVERS): it opens no output of its own. A negative `fd` goes
    // back to the default device. False (logged; nothing changes) when `fd`
    // holds no ring or the device is open.
    static bool useRing(int fd);
    // Seconds of sound mixed and not yet taken from the ring by the relay
    // (0 with a device of its own, which plays what it mixes).
    static double unplayedSeconds();

    // Replaces the context factory (tests make context creation fail with
    // it); null restores alcCreateContext. Affects the next opening only.
    static void setContextFactory(ContextFactory factory);
};

} // namespace e2d
