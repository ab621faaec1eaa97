// sound-relay: plays the game's sound, which comes out of its view as
// samples in the sound ring on descriptor 3 (SoundRelayProgram.h), through
// the user's sound server (SoundRelay.h), until SIGTERM (the stop guard's,
// as the game ends), SIGINT or SIGHUP, or until the process that started
// it ends.

#include "host/audio/SoundRelay.h"
#include "host/audio/SoundRelayProgram.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main()
{
    std::string why;
    std::unique_ptr<host::SoundRing> ring = host::SoundRing::map(host::sound_relay::kRingDescriptor, &why);
    close(host::sound_relay::kRingDescriptor);
    if (!ring) {
        std::fprintf(stderr, "sound-relay: %s\n", why.c_str());
        return 1;
    }
    // The ending signals are taken here, in turn, and not by SDL's threads,
    // which start with them blocked.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&ending, signal);
    }
    sigprocmask(SIG_BLOCK, &ending, nullptr);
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
        const int millis = relay.millisUntilLook();
        const timespec look = {millis / 1000, (millis % 1000) * 1000000L};
        if (sigtimedwait(&ending, nullptr, &look) >= 0) {
            break;
        }
        relay.keepPlaying();
    }
    relay.close();
    return 0;
}
