// sound-relay: plays the game's sound, which comes out of its view as
// samples in the sound ring on descriptor 3 (SoundRelayProgram.h), through
// the user's sound server (SoundRelay.h), until SIGTERM (the stop guard's,
// as the game ends), SIGINT or SIGHUP, or until the process that started
// it ends. An ending signal ends it at once, whatever SDL waits for.

#include "host/audio/SoundRelay.h"
#include "host/audio/SoundRelayProgram.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
    host::SoundRelay relay(std::move(ring));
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
