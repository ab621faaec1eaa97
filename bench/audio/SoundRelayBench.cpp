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
//   meanwhile): from the new server's first answer to the relay's line
//   that its output plays there (it plays to nothing until the server asks
//   for sound), in the relay's program as the game's guard starts it.
//
// And of the relay's program:
// - how soon it takes the game's first samples, written a second after its
//   start (as a game's start takes, its output open by then and its server
//   perhaps not asking yet): from the first write to the first take;
// - where the server's socket accepts and never answers: how soon it says
//   that the sound plays to nothing (from its start to its line), how soon
//   SIGTERM ends it while a try waits there (from the signal to its end),
//   and how soon it plays to a real server started at that place once the
//   silent one has gone (from the server's start to the relay's line);
// - where the server answers each connection 1.4 s late (a proxy of the
//   benchmark's own in front of it, tests' DelayingProxy): how soon its
//   stream shows on the server (from its start; SDL's PulseAudio output
//   makes two connections, one after the other, so 2.8 s of it is the
//   server's), and, once the proxy has stopped forwarding the relay's
//   connection, how soon its stream shows there again through a new one
//   (from the stop; 2 s of it the relay waits for the output to take
//   sound, 2.8 s is the server's);
// - its processor time while it plays to nothing, for a game that writes a
//   little at a time (slower than the sound, so that the relay is owed
//   sound) against one that writes whole buffers as room frees. The two in
//   turns after a pair that is not counted (the first relay started is the
//   slowest), and the ratio is the median of the rounds' own: a round's
//   figures move by a third from one to the next on an idle machine, with
//   its processors' sleep, and the pair measured together moves as one.

#include "bench/support/BenchMain.h"
#include "engine/audio/OpenALContext.h"
#include "host/audio/SoundRelay.h"
#include "host/audio/SoundRelayProgram.h"
#include "host/audio/SoundRing.h"
#include "tests/support/DelayingProxy.h"
#include "tests/support/SoundServer.h"

#include <AL/al.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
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
// Starts of the relay's program timed from the game's first write, a
// game's start after its own; rounds with a silent server of each kind;
// rounds of its processor time with each kind of writer.
constexpr int kGameStarts = 6;
constexpr int kGameStartMillis = 1000;
constexpr int kSilentRounds = 3;
// Rounds with a server that answers each connection late, and how late.
constexpr int kSlowRounds = 3;
constexpr int kSlowServerMillis = 1400;
constexpr int kProcessorRounds = 7;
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

// The relay's program started on a new ring with its standard error in
// `log`, and the game's side of its ring; false when it cannot be started.
bool startRelay(const std::string& log, host::sound_relay::Relay* relay, std::unique_ptr<host::SoundRing>* game)
{
    const int saved = dup(STDERR_FILENO);
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (saved < 0 || logFd < 0) {
        return false;
    }
    dup2(logFd, STDERR_FILENO);
    std::string why;
    const bool started = host::sound_relay::start(relay, &why);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(logFd);
    *game = started ? host::SoundRing::map(relay->ring, &why) : nullptr;
    if (!*game) {
        std::fprintf(stderr, "bench: the relay cannot be started (%s)\n", why.c_str());
        host::sound_relay::end(relay, 1000);
    }
    return *game != nullptr;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits, calling `meanwhile`, until `done` holds; false at the hang guard.
bool waitFor(const std::function<bool()>& done, const std::function<void()>& meanwhile = [] {})
{
    const Clock::time_point hang = Clock::now() + std::chrono::seconds(kHangSeconds);
    bool held = false;
    while (!(held = done()) && Clock::now() < hang) {
        meanwhile();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return held;
}

// Ends the relay with SIGTERM; milliseconds until it has ended (negative
// where it did not by itself, before the hang guard).
double endRelay(host::sound_relay::Relay* relay)
{
    const Clock::time_point start = Clock::now();
    kill(relay->pid, SIGTERM);
    const bool ended = waitFor([&] { return waitpid(relay->pid, nullptr, WNOHANG) == relay->pid; });
    const double took = millisSince(start);
    if (!ended) {
        host::sound_relay::end(relay, 0);
    }
    relay->pid = -1;
    host::sound_relay::end(relay, 0);
    return ended ? took : -1;
}

// Milliseconds from a write of a full ring, `afterMillis` after the relay
// program's start, to its first take; negative when it takes nothing.
double firstTakeAfter(int afterMillis, const std::string& log)
{
    host::sound_relay::Relay relay;
    std::unique_ptr<host::SoundRing> game;
    if (!startRelay(log, &relay, &game)) {
        return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMillis));
    uint32_t frames = host::SoundRing::kFrames;
    game->writeSpan(&frames);
    const Clock::time_point start = Clock::now();
    game->commit(frames);
    const bool taken = waitFor([&] { return game->pending() < frames; });
    const double took = millisSince(start);
    endRelay(&relay);
    return taken ? took : -1;
}

// A sound server's socket at `path` that accepts every connection, holds
// it and never answers, until it goes.
class SilentServer {
public:
    explicit SilentServer(const std::string& path) : _path(path)
    {
        unlink(path.c_str());
        _listening = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (bind(_listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(_listening, SOMAXCONN) != 0) {
            close(_listening);
            _listening = -1;
        }
    }
    ~SilentServer() { stop(); }
    bool listening() const { return _listening >= 0; }
    // Takes the connections waiting; answers how many it holds.
    size_t accepted()
    {
        for (int fd; _listening >= 0 && (fd = accept4(_listening, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            _held.push_back(fd);
        }
        return _held.size();
    }
    // Goes, as a server that ends: its connections close, its socket goes.
    void stop()
    {
        for (const int fd : _held) {
            close(fd);
        }
        _held.clear();
        if (_listening >= 0) {
            close(_listening);
            _listening = -1;
            unlink(_path.c_str());
        }
    }

private:
    std::string _path;
    int _listening = -1;
    std::vector<int> _held;
};

// The relay's program before `server` reached through a proxy at `proxyPath`
// that answers each connection kSlowServerMillis late: milliseconds from
// its start to its stream on the server (`*reach`), and from the proxy's
// stop, once the server hears the relay's sound, to its stream there
// again (`*back`); false where either does not come. Round `round`.
bool slowServerRound(e2d::test::SoundServer& server, const std::string& folder, int round, double* reach,
                     double* back)
{
    const std::string proxyPath = folder + "proxy";
    unlink(proxyPath.c_str());
    e2d::test::DelayingProxy proxy(proxyPath, server.socket(), kSlowServerMillis);
    // The relay shares no memory with the server, its sound going through
    // the proxy, and shows it the server's cookie.
    const std::string config = folder + "relay.conf";
    server.writeProxiedClientSettings(config, proxyPath);
    const char* was = std::getenv("PULSE_CLIENTCONFIG");
    const std::string serverConfig = was ? was : "";
    setenv("PULSE_CLIENTCONFIG", config.c_str(), 1);
    host::sound_relay::Relay program;
    std::unique_ptr<host::SoundRing> game;
    const Clock::time_point start = Clock::now();
    const bool started = proxy.running() && startRelay(folder + "relay.txt", &program, &game);
    setenv("PULSE_CLIENTCONFIG", serverConfig.c_str(), 1);
    if (!started) {
        return false;
    }
    uint32_t at = 0;
    const auto tone = [&] {
        uint32_t run = game->room();
        host::SoundRing::Sample* samples = game->writeSpan(&run);
        for (uint32_t i = 0; i < run; ++i, ++at) {
            samples[2 * i] = samples[2 * i + 1] = static_cast<host::SoundRing::Sample>(
                8000 * std::sin(2 * M_PI * 440 * at / host::SoundRing::kSampleRate));
        }
        game->commit(run);
    };
    bool ok = waitFor([&] { return !server.streams().empty(); }, tone);
    *reach = millisSince(start);
    // Its output takes sound: the server hears the tone (recorded into a
    // file of the round's own: one there already would be read before the
    // recorder starts).
    const std::string heard = folder + "heard-" + std::to_string(round) + ".raw";
    ok = ok && server.startRecording(heard) && waitFor([&] {
             return e2d::test::loudSeconds(server.recorded(), e2d::test::SoundServer::kChannels,
                                           e2d::test::SoundServer::kSampleRate, 300) >= 0.2;
         }, tone);
    const std::set<std::string> before = ok ? server.streams() : std::set<std::string>();
    const Clock::time_point stop = Clock::now();
    proxy.freeze();
    ok = ok && waitFor([&] {
             const std::set<std::string> now = server.streams();
             return std::any_of(now.begin(), now.end(), [&](const std::string& index) { return !before.count(index); });
         }, tone);
    *back = millisSince(stop);
    server.stopRecording();
    endRelay(&program);
    return ok;
}

// The processor time of process `pid`'s threads so far, in milliseconds.
double processorMillis(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double millis = 0;
    if (DIR* folder = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.') {
                std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
                double nanos = 0;
                if (in >> nanos) {
                    millis += nanos / 1e6;
                }
            }
        }
        closedir(folder);
    }
    return millis;
}

// The relay program's processor time, in milliseconds a second, while it
// plays to nothing and a game writes `frames` at a time as room frees,
// pausing `pauseMicros` after each write; negative when it cannot be run.
double processorWhileWriting(uint32_t frames, int pauseMicros, const std::string& log)
{
    constexpr int kSettleMillis = 500;
    constexpr int kWindowMillis = 4000;
    host::sound_relay::Relay relay;
    std::unique_ptr<host::SoundRing> game;
    if (!startRelay(log, &relay, &game)) {
        return -1;
    }
    double before = -1;
    Clock::time_point from;
    const Clock::time_point start = Clock::now();
    Clock::time_point end = start + std::chrono::milliseconds(kSettleMillis + kWindowMillis);
    while (Clock::now() < end) {
        if (before < 0 && Clock::now() >= start + std::chrono::milliseconds(kSettleMillis)) {
            before = processorMillis(relay.pid);
            from = Clock::now();
        }
        uint32_t run = frames;
        if (game->room() >= run) {
            game->writeSpan(&run);
            game->commit(run);
            if (pauseMicros > 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(pauseMicros));
            }
        } else {
            game->waitForTaking(10);
        }
    }
    const double used = processorMillis(relay.pid) - before;
    const double seconds = millisSince(from) / 1000;
    endRelay(&relay);
    return used / seconds;
}

// Calls keepPlaying() as the relay's program does (also as a try ends)
// until `done` holds; whether it came to that.
bool keepPlayingUntil(host::SoundRelay& relay, const std::function<bool()>& done)
{
    const Clock::time_point hang = Clock::now() + std::chrono::seconds(kHangSeconds);
    while (!done() && Clock::now() < hang) {
        pollfd wake = {relay.wakeDescriptor(), POLLIN, 0};
        const int millis = relay.millisUntilLook();
        poll(&wake, 1, millis < 0 ? host::SoundRelay::kLookMillis : millis);
        relay.keepPlaying();
    }
    return done();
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
            // The server's clients' home: nothing of the user's is read or made.
            setenv("HOME", (folder + "home").c_str(), 1);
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
        // Its output opens on a try of its own.
        keepPlayingUntil(relay, [&] { return !served || !relay.driver().empty(); });
        std::printf("bench: the relay plays through %s\n",
                    relay.driver().empty() ? "nothing" : ("SDL's " + relay.driver() + " output").c_str());
        if (!e2d::OpenALContext::acquire()) {
            std::fprintf(stderr, "bench: OpenAL's loopback device cannot be opened\n");
            std::filesystem::remove_all(folder);
            return 1;
        }
        const ALuint source = startTone();
        // The first second settles the output (a new stream's start), which
        // takes the ring over once its server asks for sound.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        keepPlayingUntil(relay, [&] { return relay.driver().empty() || !relay.toNothing(); });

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

        alSourceStop(source);
        relay.close();
        e2d::OpenALContext::release();

        // The relay's program as the guard starts it. Its server ends while
        // it plays, and starts again once the relay has waited its longest
        // between tries.
        const std::string log = folder + "relay.txt";
        const auto said = [&log](const char* line, size_t times) {
            return [&log, line, times] {
                const std::string text = readFile(log);
                size_t count = 0;
                for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
                    ++count;
                }
                return count >= times;
            };
        };
        std::vector<double> returns;
        if (served && result == 0) {
            host::sound_relay::Relay program;
            std::unique_ptr<host::SoundRing> game;
            if (!startRelay(log, &program, &game)) {
                result = 1;
            }
            // Its output has opened once its stream is on the server.
            const bool opened = result == 0 && waitFor([&] {
                                    return server.pactl("list short sink-inputs").find("\t") != std::string::npos;
                                });
            for (int restart = 0; opened && restart < kRestarts && result == 0; ++restart) {
                server.stop();
                const bool fellBack = waitFor(said("the sound output (pulseaudio) has stopped", restart + 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * host::SoundRelay::kLastRetryMillis));
                const bool started = fellBack && server.start();
                const Clock::time_point back = Clock::now();
                if (!started || !waitFor(said("the game's sound plays through SDL's pulseaudio output", restart + 1))) {
                    std::fprintf(stderr, "bench: the relay did not play to its server again\n%s",
                                 readFile(log).c_str());
                    result = 1;
                    break;
                }
                returns.push_back(millisSince(back));
            }
            if (!opened) {
                std::fprintf(stderr, "bench: the relay's output did not open\n");
                result = 1;
            }
            endRelay(&program);
        }

        // The game's first samples, a second after the relay's start.
        std::vector<double> gameTakes;
        for (int start = 0; start < kGameStarts && result == 0; ++start) {
            const double took = firstTakeAfter(kGameStartMillis, log);
            if (took < 0) {
                std::fprintf(stderr, "bench: the relay took nothing of the game's\n");
                result = 1;
            }
            gameTakes.push_back(took);
        }

        // A silent server at the server's place: every other round ends the
        // relay while a try waits there, the others start the real server.
        std::vector<double> lines, ends, comebacks;
        for (int round = 0; served && round < 2 * kSilentRounds && result == 0; ++round) {
            server.stop();
            SilentServer silent(server.socket());
            host::sound_relay::Relay program;
            std::unique_ptr<host::SoundRing> game;
            const Clock::time_point start = Clock::now();
            if (!silent.listening() || !startRelay(log, &program, &game)) {
                result = 1;
                break;
            }
            if (!waitFor(said("no sound output opens (no sound server has answered", 1), [&] { silent.accepted(); })) {
                std::fprintf(stderr, "bench: the relay did not say that the server does not answer\n%s",
                             readFile(log).c_str());
                endRelay(&program);
                result = 1;
                break;
            }
            lines.push_back(millisSince(start));
            if (round % 2 == 0) {
                // Once a try waits at the silent server again.
                const size_t connections = silent.accepted();
                waitFor([&] { return silent.accepted() > connections; });
                const double took = endRelay(&program);
                if (took < 0) {
                    std::fprintf(stderr, "bench: the relay did not end on SIGTERM\n");
                    result = 1;
                }
                ends.push_back(took);
            } else {
                silent.stop();
                const Clock::time_point serverStart = Clock::now();
                const bool back = server.start() && waitFor(said("the game's sound plays through SDL's", 1));
                comebacks.push_back(millisSince(serverStart));
                endRelay(&program);
                if (!back) {
                    std::fprintf(stderr, "bench: the relay did not play to the real server\n%s",
                                 readFile(log).c_str());
                    result = 1;
                }
            }
        }
        if (served && !server.running(&why)) {
            server.start();
        }

        // A server that answers each connection late, whose connection then stalls.
        std::vector<double> slowReaches, stallReturns;
        for (int round = 0; served && round < kSlowRounds && result == 0; ++round) {
            double reach = 0, back = 0;
            if (!slowServerRound(server, folder, round, &reach, &back)) {
                std::fprintf(stderr, "bench: the relay did not play to the slow server, or not again\n%s",
                             readFile(folder + "relay.txt").c_str());
                result = 1;
            }
            slowReaches.push_back(reach);
            stallReturns.push_back(back);
        }

        // Playing to nothing, as whole buffers or a little at a time are written.
        std::vector<double> whole, trickle;
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        const std::string namedDriver = driver ? driver : "";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<double> ratios;
        for (int round = -1; round < kProcessorRounds && result == 0; ++round) {
            const double wholeRound = processorWhileWriting(host::SoundRelay::kOutputFrames, 0, log);
            const double trickleRound = processorWhileWriting(32, 1000, log);
            if (round >= 0) {
                whole.push_back(wholeRound);
                trickle.push_back(trickleRound);
                ratios.push_back(trickleRound / wholeRound);
            }
            if (wholeRound <= 0 || trickleRound < 0) {
                std::fprintf(stderr, "bench: the relay's processor time cannot be had\n");
                result = 1;
            }
        }
        if (namedDriver.empty()) {
            unsetenv("SDL_AUDIODRIVER");
        } else {
            setenv("SDL_AUDIODRIVER", namedDriver.c_str(), 1);
        }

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
            e2d::bench::report("sound_relay_game_first_take_median", e2d::bench::median(gameTakes), "ms");
            e2d::bench::ratio("sound_relay_game_first_take_max_ms", percentile(gameTakes, 1.0), "<=", 100);
            if (!lines.empty()) {
                e2d::bench::report("sound_relay_silent_server_line_median", e2d::bench::median(lines), "ms");
                e2d::bench::ratio("sound_relay_silent_server_line_max_ms", percentile(lines, 1.0), "<=", 3000);
                e2d::bench::ratio("sound_relay_silent_server_term_max_ms", percentile(ends, 1.0), "<=", 500);
                e2d::bench::ratio("sound_relay_silent_server_return_max_ms", percentile(comebacks, 1.0), "<=", 2000);
            }
            if (!slowReaches.empty()) {
                e2d::bench::report("sound_relay_slow_server_reach_median", e2d::bench::median(slowReaches), "ms");
                e2d::bench::ratio("sound_relay_slow_server_reach_max_ms", percentile(slowReaches, 1.0), "<=", 6000);
                e2d::bench::report("sound_relay_stalled_return_median", e2d::bench::median(stallReturns), "ms");
                e2d::bench::ratio("sound_relay_stalled_return_max_ms", percentile(stallReturns, 1.0), "<=", 8000);
            }
            const double wholeMillis = e2d::bench::median(whole);
            const double trickleMillis = e2d::bench::median(trickle);
            e2d::bench::report("sound_relay_cpu_whole_buffers", wholeMillis, "ms/s");
            e2d::bench::report("sound_relay_cpu_trickle", trickleMillis, "ms/s");
            e2d::bench::ratio("sound_relay_cpu_trickle_vs_whole_buffers", e2d::bench::median(ratios), "<=", 1.5);
        }
    }
    std::filesystem::remove_all(folder);
    return result;
}
