#pragma once
// OpenALContext: the one OpenAL device and context that both audio engines
// play through. OpenAL has a single current context per process, so two
// engines with a context each would take it from one another; they share
// this one instead. The first acquire() opens the default device, creates a
// context on it and makes it current; the last release() makes no context
// current, destroys the context and closes the device.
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

    // Replaces the context factory (tests make context creation fail with
    // it); null restores alcCreateContext. Affects the next opening only.
    static void setContextFactory(ContextFactory factory);
};

} // namespace e2d
