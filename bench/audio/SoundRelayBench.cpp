// What the sound relay adds to the way out of the game's sound: the time from
// a sample's rendering (the engine's ring output committing it to the sound
// ring) to its hand-over to the server (the relay's output callback taking
// it, just before SDL writes it to the server). Both sides run here as in
// the game and its relay, in one process: OpenAL Soft's loopback device
// renders a looping tone into the ring on the engine's ring output thread
// (engine/audio/RingOutput.h), and the relay (host/audio/SoundRelay.h)
// plays the ring to a PulseAudio server of the benchmark's own (tests'
// SoundServer; SDL's dummy output where none can be started). A thread of
// the benchmark's watches the ring's two counts every 0.2 ms for five
// seconds; for every take it times the oldest frame taken, from the moment
// the written count passed it. The 99th percentile of those times speaks
// for the run (a frame waits in the ring at most its 23 ms, plus the
// scheduling of the two threads on a busy machine).

#include "bench/support/BenchMain.h"
#include "engine/audio/OpenALContext.h"
#include "host/audio/SoundRelay.h"
#include "host/audio/SoundRing.h"
#include "tests/support/SoundServer.h"

#include <AL/al.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 5;
constexpr auto kLook = std::chrono::microseconds(200);

// One moment a count moved: when, and to what.
struct Moved {
    Clock::time_point at;
    uint32_t count;
};

// A second of a 440 Hz tone, looping on a source of the shared context.
ALuint startTone()
{
    const int rate = host::SoundRing::kSampleRate;
    std::vector<int16_t> tone(static_cast<size_t>(rate));
    for (int i = 0; i < rate; ++i) {
        tone[static_cast<size_t>(i)] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
    }
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), static_cast<ALsizei>(tone.size() * 2), rate);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, AL_TRUE);
    alSourcePlay(source);
    return source;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
}

} // namespace

int main(int argc, char** argv)
{
    const int status = e2d::bench::runBenchmarks(argc, argv);
    char pattern[] = "/tmp/e2d-bench-sound-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "bench: no folder\n");
        return 1;
    }
    const std::string folder = std::string(pattern) + "/";
    int result = status;
    {
        // A server of the benchmark's own, found by SDL as a user's is.
        e2d::test::SoundServer server(folder);
        std::string why;
        unsetenv("SDL_AUDIODRIVER");
        if (server.running(&why)) {
            for (const std::string& variable : server.environment()) {
                const size_t equals = variable.find('=');
                setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
            }
        } else {
            std::fprintf(stderr, "bench: no PulseAudio server (%s); the relay plays to nothing\n", why.c_str());
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        }

        const int fd = host::SoundRing::create(&why);
        std::unique_ptr<host::SoundRing> watched = fd >= 0 ? host::SoundRing::map(fd, &why) : nullptr;
        host::SoundRelay relay(fd >= 0 ? host::SoundRing::map(fd, &why) : nullptr);
        if (!watched || !e2d::OpenALContext::useRing(dup(fd)) || !relay.open(&why)) {
            std::fprintf(stderr, "bench: the ring or the relay cannot be had (%s)\n", why.c_str());
            std::filesystem::remove_all(folder);
            return 1;
        }
        close(fd);
        std::printf("bench: the relay plays through SDL's %s output\n", relay.driver().c_str());
        if (!e2d::OpenALContext::acquire()) {
            std::fprintf(stderr, "bench: OpenAL's loopback device cannot be opened\n");
            std::filesystem::remove_all(folder);
            return 1;
        }
        const ALuint source = startTone();
        // The first second settles the output (a new stream's start).
        std::this_thread::sleep_for(std::chrono::seconds(1));

        std::vector<Moved> written, taken;
        uint32_t lastWritten = watched->writtenCount();
        uint32_t lastTaken = lastWritten - watched->pending();
        const Clock::time_point end = Clock::now() + std::chrono::seconds(kSeconds);
        for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
            const uint32_t w = watched->writtenCount();
            const uint32_t t = w - watched->pending();
            if (w != lastWritten) {
                written.push_back({now, w});
                lastWritten = w;
            }
            if (t != lastTaken) {
                taken.push_back({now, t});
                lastTaken = t;
            }
            std::this_thread::sleep_for(kLook);
        }
        alSourceStop(source);
        relay.close();
        e2d::OpenALContext::release();

        // For each take, the oldest frame it took: taken since the last
        // take's count, written when the written count first passed it.
        std::vector<double> waits;
        uint32_t previous = taken.empty() ? 0 : taken.front().count;
        size_t at = 0;
        for (size_t i = 1; i < taken.size(); ++i) {
            const uint32_t oldest = previous; // the frame numbered `previous` (counts start at 0)
            while (at < written.size() && static_cast<int32_t>(written[at].count - oldest) <= 0) {
                ++at;
            }
            if (at < written.size() && written[at].at <= taken[i].at) {
                waits.push_back(std::chrono::duration<double, std::milli>(taken[i].at - written[at].at).count());
            }
            previous = taken[i].count;
        }
        if (waits.size() < 100) {
            std::fprintf(stderr, "bench: too few takes seen (%zu)\n", waits.size());
            result = 1;
        } else {
            e2d::bench::report("sound_relay_latency_median", percentile(waits, 0.5), "ms");
            e2d::bench::report("sound_relay_latency_max", percentile(waits, 1.0), "ms");
            e2d::bench::ratio("sound_relay_latency_p99_ms", percentile(waits, 0.99), "<=", 30);
        }
    }
    std::filesystem::remove_all(folder);
    return result;
}
