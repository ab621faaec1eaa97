// What the sound relay adds to the way out of the game's sound: the time from
// a sample's rendering (the engine's ring output committing it to the sound
// ring) to its hand-over to the server (the relay's output callback taking
// it, just before SDL writes it to the server). Both sides run here as in
// the game and its relay, in one process: OpenAL Soft's loopback device
// renders a looping tone into the ring on the engine's ring output thread
// (engine/audio/RingOutput.h), and the relay (host/audio/SoundRelay.h)
// plays the ring to a PulseAudio server of the benchmark's own (tests'
// SoundServer, which like a user's runs at a high priority; SDL's dummy
// output where none can be started). The ring tells the benchmark the
// moment each side publishes its count (its watcher, on that side's
// thread); for every take the benchmark times the oldest frame taken, from
// the commit that wrote it. A frame waits in the ring about its 23 ms, and
// longer when the server asks late (a busy machine): the 99th percentile of
// a round's times, of the median round of seven, speaks for the run.
//
// Two figures of the relay's output besides:
// - how soon the relay program takes the ring after it is started (the
//   guard starts it before the game; the game's mixing waits until it
//   takes): from the start of the program (its fork) to the first take of
//   frames written into the ring as start() returns, over twenty starts,
//   every other one with no server to reach (SDL then tries every driver
//   it has, ALSA's among them, before none opens);
// - how soon the relay plays to its server again once the server, ended
//   while the relay played, has started again (it plays to nothing
//   meanwhile): from the new server's first answer to the relay's output
//   playing there, looked at as the relay's program looks.

#include "bench/support/BenchMain.h"
#include "engine/audio/OpenALContext.h"
#include "host/audio/SoundRelay.h"
#include "host/audio/SoundRelayProgram.h"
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
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Rounds of watching; the median round speaks for the run.
constexpr int kRounds = 7;
constexpr int kRoundSeconds = 2;
// Starts of the relay's program timed to their first take, and restarts of
// the server timed to the relay's return.
constexpr int kStarts = 20;
constexpr int kRestarts = 3;
// A guard against a relay that never takes or never returns, not a measure.
constexpr int kHangSeconds = 30;

// One moment a count moved: when, and to what.
struct Moved {
    Clock::time_point at;
    uint32_t count;
};

// What the watcher heard, each side by its own thread, in room made
// before: a commit every 5.8 ms and a take every 11.6 ms, with plenty to
// spare.
constexpr size_t kMostMoves = 1 << 16;
std::vector<Moved> s_written(kMostMoves), s_taken(kMostMoves);
std::atomic<size_t> s_writtenCount{0}, s_takenCount{0};
std::atomic<bool> s_watching{false};

void watch(bool taken, uint32_t count)
{
    if (!s_watching.load(std::memory_order_relaxed)) {
        return;
    }
    const Clock::time_point now = Clock::now();
    std::vector<Moved>& moves = taken ? s_taken : s_written;
    const size_t at = (taken ? s_takenCount : s_writtenCount).fetch_add(1, std::memory_order_relaxed);
    if (at < kMostMoves) {
        moves[at] = {now, count};
    }
}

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

// A round's times, in milliseconds: for each take, how long the oldest
// frame it took waited since its commit, and since the take before.
struct Round {
    std::vector<double> waits;
    std::vector<double> gaps;
};

Round measure()
{
    const std::vector<Moved> written(s_written.begin(), s_written.begin() + std::min(s_writtenCount.load(), kMostMoves));
    const std::vector<Moved> taken(s_taken.begin(), s_taken.begin() + std::min(s_takenCount.load(), kMostMoves));
    Round round;
    // The oldest frame of a take is the one numbered as the take before
    // left the count (counts start at 0); it was written by the first
    // commit that passed it.
    size_t at = 0;
    for (size_t i = 1; i < taken.size(); ++i) {
        const uint32_t oldest = taken[i - 1].count;
        while (at < written.size() && static_cast<int32_t>(written[at].count - oldest) <= 0) {
            ++at;
        }
        if (at < written.size() && written[at].at <= taken[i].at) {
            round.waits.push_back(std::chrono::duration<double, std::milli>(taken[i].at - written[at].at).count());
        }
        round.gaps.push_back(std::chrono::duration<double, std::milli>(taken[i].at - taken[i - 1].at).count());
    }
    return round;
}

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds from the relay program's start to its first take of a full
// ring; negative when it cannot be started or takes nothing.
double firstTake()
{
    host::sound_relay::Relay relay;
    std::string why;
    const Clock::time_point start = Clock::now();
    if (!host::sound_relay::start(&relay, &why)) {
        std::fprintf(stderr, "bench: the relay cannot be started (%s)\n", why.c_str());
        return -1;
    }
    std::unique_ptr<host::SoundRing> game = host::SoundRing::map(relay.ring, &why);
    double took = -1;
    if (game) {
        uint32_t frames = host::SoundRing::kFrames;
        game->writeSpan(&frames);
        game->commit(frames);
        const Clock::time_point hang = Clock::now() + std::chrono::seconds(kHangSeconds);
        while (game->pending() == frames && Clock::now() < hang) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (game->pending() < frames) {
            took = millisSince(start);
        }
    }
    host::sound_relay::end(&relay, 1000);
    return took;
}

// Calls keepPlaying() as the relay's program does until the relay plays to
// nothing (`toNothing`) or not; whether it came to that.
bool keepPlayingUntil(host::SoundRelay& relay, bool toNothing)
{
    const Clock::time_point hang = Clock::now() + std::chrono::seconds(kHangSeconds);
    while (relay.toNothing() != toNothing && Clock::now() < hang) {
        std::this_thread::sleep_for(std::chrono::milliseconds(relay.millisUntilLook()));
        relay.keepPlaying();
    }
    return relay.toNothing() == toNothing;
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
        const bool served = server.running(&why);
        std::string runtime;
        if (served) {
            for (const std::string& variable : server.environment()) {
                const size_t equals = variable.find('=');
                setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
            }
            runtime = std::getenv("XDG_RUNTIME_DIR");
        } else {
            std::fprintf(stderr, "bench: no PulseAudio server (%s); the relay plays to nothing\n", why.c_str());
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        }

        // The relay's starts, every other one where no server answers.
        const std::string nowhere = folder + "no server";
        std::filesystem::create_directory(nowhere);
        std::vector<double> takes;
        for (int start = 0; start < kStarts && result == 0; ++start) {
            if (served) {
                setenv("XDG_RUNTIME_DIR", (start % 2 ? nowhere : runtime).c_str(), 1);
            }
            const double took = firstTake();
            if (took < 0) {
                std::fprintf(stderr, "bench: the relay took nothing\n");
                result = 1;
            }
            takes.push_back(took);
        }
        if (served) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }

        const int fd = host::SoundRing::create(&why);
        std::unique_ptr<host::SoundRing> relayEnd = fd >= 0 ? host::SoundRing::map(fd, &why) : nullptr;
        const bool mapped = relayEnd != nullptr;
        host::SoundRelay relay(std::move(relayEnd));
        if (!mapped || !e2d::OpenALContext::useRing(dup(fd)) || !relay.open(&why)) {
            std::fprintf(stderr, "bench: the ring or the relay cannot be had (%s)\n", why.c_str());
            std::filesystem::remove_all(folder);
            return 1;
        }
        close(fd);
        std::printf("bench: the relay plays through %s\n",
                    relay.toNothing() ? "nothing" : ("SDL's " + relay.driver() + " output").c_str());
        if (!e2d::OpenALContext::acquire()) {
            std::fprintf(stderr, "bench: OpenAL's loopback device cannot be opened\n");
            std::filesystem::remove_all(folder);
            return 1;
        }
        const ALuint source = startTone();
        // The first second settles the output (a new stream's start).
        std::this_thread::sleep_for(std::chrono::seconds(1));

        host::SoundRing::setWatcher(watch);
        std::vector<double> medians, tails, worst, gaps;
        for (int round = 0; round < kRounds; ++round) {
            s_writtenCount = 0;
            s_takenCount = 0;
            s_watching = true;
            std::this_thread::sleep_for(std::chrono::seconds(kRoundSeconds));
            s_watching = false;
            // Both sides have stopped writing down by now (a move in hand
            // when watching ended lands within a millisecond).
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const Round figures = measure();
            if (figures.waits.size() < 50) {
                std::fprintf(stderr, "bench: too few takes seen (%zu)\n", figures.waits.size());
                result = 1;
                break;
            }
            medians.push_back(percentile(figures.waits, 0.5));
            tails.push_back(percentile(figures.waits, 0.99));
            worst.push_back(percentile(figures.waits, 1.0));
            gaps.push_back(percentile(figures.gaps, 0.99));
        }
        host::SoundRing::setWatcher(nullptr);

        // The server ends while the relay plays, and starts again once the
        // relay has waited its longest between tries.
        std::vector<double> returns;
        for (int restart = 0; served && restart < kRestarts && result == 0; ++restart) {
            server.stop();
            const bool fellBack = keepPlayingUntil(relay, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * host::SoundRelay::kLastRetryMillis));
            relay.keepPlaying();
            const bool started = fellBack && server.start();
            const Clock::time_point back = Clock::now();
            if (!started || !keepPlayingUntil(relay, false)) {
                std::fprintf(stderr, "bench: the relay did not play to its server again\n");
                result = 1;
                break;
            }
            returns.push_back(millisSince(back));
        }
        alSourceStop(source);
        relay.close();
        e2d::OpenALContext::release();
        if (result == 0) {
            e2d::bench::report("sound_relay_latency_median", e2d::bench::median(medians), "ms");
            e2d::bench::report("sound_relay_latency_max", percentile(worst, 1.0), "ms");
            // How late the server asks (a take every 11.6 ms when on time):
            // what, beyond the ring's 23 ms, a sample waits.
            e2d::bench::report("sound_relay_take_gap_p99", e2d::bench::median(gaps), "ms");
            e2d::bench::ratio("sound_relay_latency_p99_ms", e2d::bench::median(tails), "<=", 30);
            e2d::bench::report("sound_relay_first_take_median", e2d::bench::median(takes), "ms");
            e2d::bench::ratio("sound_relay_first_take_max_ms", percentile(takes, 1.0), "<=", 100);
            if (!returns.empty()) {
                e2d::bench::report("sound_relay_server_return_median", e2d::bench::median(returns), "ms");
                e2d::bench::ratio("sound_relay_server_return_max_ms", percentile(returns, 1.0), "<=", 2000);
            }
        }
    }
    std::filesystem::remove_all(folder);
    return result;
}
