// sound-relay: plays the game's sound, which comes out of its view as
// samples in the sound ring on descriptor 3 (SoundRelayProgram.h), through
// the user's sound server (SoundRelay.h), until SIGTERM (the stop guard's,
// as the game ends), SIGINT or SIGHUP, or until the process that started
// it ends. An ending signal ends it at once, whatever SDL waits for.
//
// The program counts the bytes that come to it from the sound servers, by
// which the relay sees a server answer a try (SoundRelay.h): it defines the
// C library's calls that take bytes from a socket, which the libraries
// SDL loads for its drivers then call (libpulse, PipeWire's), and these
// count what the library's own call answers before handing it on. Nothing
// else receives in the relay while a try runs.

#include "host/audio/SoundRelay.h"
#include "host/audio/SoundRelayProgram.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::atomic<uint64_t> s_received{0};

uint64_t receivedBytes()
{
    return s_received.load(std::memory_order_relaxed);
}

// The C library's own call of that name (the next after this program's).
template <typename Call>
Call libraryCall(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

// Counts what a call that received answers (a peek takes nothing).
ssize_t counted(ssize_t got, int flags)
{
    if (got > 0 && !(flags & MSG_PEEK)) {
        s_received.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
    }
    return got;
}

} // namespace

extern "C" {

ssize_t recv(int fd, void* buffer, size_t length, int flags)
{
    static const auto call = libraryCall<ssize_t (*)(int, void*, size_t, int)>("recv");
    return counted(call(fd, buffer, length, flags), flags);
}

ssize_t recvfrom(int fd, void* buffer, size_t length, int flags, sockaddr* from, socklen_t* fromLength)
{
    static const auto call =
        libraryCall<ssize_t (*)(int, void*, size_t, int, sockaddr*, socklen_t*)>("recvfrom");
    return counted(call(fd, buffer, length, flags, from, fromLength), flags);
}

ssize_t recvmsg(int fd, msghdr* message, int flags)
{
    static const auto call = libraryCall<ssize_t (*)(int, msghdr*, int)>("recvmsg");
    return counted(call(fd, message, flags), flags);
}

// A library may read a socket as it reads a file: only a socket's bytes
// are counted.
ssize_t read(int fd, void* buffer, size_t length)
{
    static const auto call = libraryCall<ssize_t (*)(int, void*, size_t)>("read");
    const ssize_t got = call(fd, buffer, length);
    if (got > 0) {
        const int error = errno;
        struct stat status {};
        if (fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode)) {
            counted(got, 0);
        }
        errno = error;
    }
    return got;
}

} // extern "C"

int main()
{
    std::string why;
    std::unique_ptr<host::SoundRing> ring = host::SoundRing::map(host::sound_relay::kRingDescriptor, &why);
    close(host::sound_relay::kRingDescriptor);
    if (!ring) {
        std::fprintf(stderr, "sound-relay: %s\n", why.c_str());
        return 1;
    }
    // The ending signals are taken here, through a descriptor read beside
    // the relay's own, and not by its threads or SDL's, which start with
    // them blocked.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&ending, signal);
    }
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    const int signals = signalfd(-1, &ending, SFD_CLOEXEC);
    if (signals < 0) {
        std::fprintf(stderr, "sound-relay: the ending signals cannot be taken\n");
        return 1;
    }
    // The relay reaches the sound server and nothing else of the user's:
    // SDL would connect to the session bus as it starts (for nothing the
    // relay uses), and a bus address of no kind D-Bus knows keeps it away.
    setenv("DBUS_SESSION_BUS_ADDRESS", "none:", 1);
    host::SoundRelay relay(std::move(ring), receivedBytes);
    if (!relay.open(&why)) {
        std::fprintf(stderr, "sound-relay: the sound cannot be played even to nothing (%s)\n", why.c_str());
        return 1;
    }
    for (;;) {
        pollfd waits[] = {{signals, POLLIN, 0}, {relay.wakeDescriptor(), POLLIN, 0}};
        const int ready = poll(waits, relay.wakeDescriptor() >= 0 ? 2 : 1, relay.millisUntilLook());
        if (ready > 0 && (waits[0].revents & POLLIN)) {
            break;
        }
        relay.keepPlaying();
    }
    // The process ends without closing SDL: its server sees the connection
    // end as at a close, and SDL's close would wait for its audio thread,
    // which waits for a server that may never ask again (a sink suspended,
    // a server stopped), or for a try still inside SDL.
    _exit(0);
}
