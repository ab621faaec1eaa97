// The sound relay's output, in this process: where no output opens, and
// once its server ends while it plays, it plays the ring to nothing, taking
// what the game writes at the sound's pace, and it plays to the server once
// one answers (again); playing to nothing, it wakes no more often than an
// output would, however the game writes. Its program, where a server's
// socket accepts and never answers: it says so, takes the ring, ends on
// SIGTERM, and plays to the real server that starts there next; where the
// server answers each connection late, it reaches it all the same, and where
// its connection then stops carrying anything, it leaves it and plays there
// through a new one. (What it plays reaching a server is heard in
// AudioOutputTest and through the game in SoundRelayGameTest.)

#include "host/audio/SoundRelay.h"
#include "host/audio/SoundRelayProgram.h"
#include "tests/support/DelayingProxy.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

namespace host {
namespace {

// A guard against a hang, not a measure of speed.
constexpr int kHangSeconds = 60;
// How long the relay may take to reach a slow server, or to play there again
// once it has left a stalled connection: a bound for waiting, not a measure.
constexpr int kReachSeconds = 12;

// Sets environment variables for a scope, and puts back what was there.
class Environment {
public:
    void set(const char* name, const char* value)
    {
        const char* was = std::getenv(name);
        _saved.push_back({name, was ? std::string(was) : std::string(), was != nullptr});
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~Environment()
    {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            if (it->had) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }

private:
    struct Saved {
        std::string name;
        std::string value;
        bool had;
    };
    std::vector<Saved> _saved;
};

// Waits, doing `meanwhile`, until `done` holds or `seconds` have passed; whether it held.
bool waitFor(const std::function<bool()>& done, const std::function<void()>& meanwhile = [] {},
             int seconds = kHangSeconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
        meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Writes a 440 Hz tone into the room the ring has, going on from frame `*at`.
void writeTone(SoundRing& game, uint32_t* at)
{
    uint32_t run = game.room();
    SoundRing::Sample* samples = game.writeSpan(&run);
    for (uint32_t i = 0; i < run; ++i, ++*at) {
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<SoundRing::Sample>(8000 * std::sin(2 * M_PI * 440 * *at / SoundRing::kSampleRate));
    }
    game.commit(run);
}

// The relay's program as the guard starts it, its standard error in a file,
// and the game's side of its ring; ended with the object.
class RelayProgram {
public:
    bool start(const std::string& log, std::string* why)
    {
        _log = log;
        const int saved = dup(STDERR_FILENO);
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (saved < 0 || logFd < 0) {
            *why = "no log";
            return false;
        }
        dup2(logFd, STDERR_FILENO);
        const bool started = host::sound_relay::start(&relay, why);
        dup2(saved, STDERR_FILENO);
        close(saved);
        close(logFd);
        game = started ? SoundRing::map(relay.ring, why) : nullptr;
        return game != nullptr;
    }
    ~RelayProgram() { host::sound_relay::end(&relay, 1000); }
    // What the relay has said so far.
    std::string said() const
    {
        std::ifstream in(_log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    host::sound_relay::Relay relay;
    std::unique_ptr<SoundRing> game;

private:
    std::string _log;
};

// Writes `frames` frames of a tone into the ring as the game's output does
// (as room frees), calling `meanwhile` between writes; whether all went in
// and were taken before the hang guard.
bool playThrough(SoundRing& game, uint32_t frames, const std::function<void()>& meanwhile)
{
    const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
    uint32_t written = 0;
    while ((written < frames || game.pending() > 0) && std::chrono::steady_clock::now() < hang) {
        uint32_t run = std::min(frames - written, 256u);
        if (run > 0 && game.room() >= run) {
            SoundRing::Sample* at = game.writeSpan(&run);
            for (uint32_t i = 0; i < run; ++i) {
                const double seconds = static_cast<double>(written + i) / SoundRing::kSampleRate;
                at[2 * i] = at[2 * i + 1] = static_cast<SoundRing::Sample>(8000 * std::sin(2 * M_PI * 440 * seconds));
            }
            game.commit(run);
            written += run;
        } else {
            game.waitForTaking(10);
        }
        meanwhile();
    }
    return written == frames && game.pending() == 0;
}

// Calls keepPlaying() as the relay's program does until `done` holds, or
// the hang guard; whether it held.
bool keepPlayingUntil(SoundRelay& relay, const std::function<bool()>& done)
{
    const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
    while (!done() && std::chrono::steady_clock::now() < hang) {
        const int millis = relay.millisUntilLook();
        std::this_thread::sleep_for(std::chrono::milliseconds(millis < 0 ? SoundRelay::kLookMillis : millis));
        relay.keepPlaying();
    }
    return done();
}

// The waits that this process's thread named `name` has begun (its
// voluntary context switches: each is a sleep it then wakes from), or -1
// where no thread of that name runs.
long waitsOfThread(const std::string& name)
{
    long waits = -1;
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* task = tasks ? readdir(tasks) : nullptr) {
        const std::string at = std::string("/proc/self/task/") + task->d_name;
        std::string comm;
        if (task->d_name[0] == '.' || !(std::ifstream(at + "/comm") >> comm) || comm != name) {
            continue;
        }
        std::ifstream status(at + "/status");
        for (std::string line; std::getline(status, line);) {
            const std::string field = "voluntary_ctxt_switches:";
            if (line.compare(0, field.size(), field) == 0) {
                waits = std::stol(line.substr(field.size()));
            }
        }
    }
    if (tasks) {
        closedir(tasks);
    }
    return waits;
}

TEST(SoundRelayTest, WithoutAServerTheRelayTakesTheRingAndOnceOneAnswersItPlaysThere)
{
    struct Case {
        const char* name;
        bool serverAtStart; // a server answers as the relay opens, and ends while it plays
    };
    const Case cases[] = {{"no server to reach, until one starts", false},
                          {"its server ends while it plays, and starts again", true}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        e2d::test::TempDir dir;
        Environment environment;
        // PulseAudio's driver alone: no sound card of the machine's is tried.
        environment.set("SDL_AUDIODRIVER", "pulseaudio");
        // The server's place, where it runs or not.
        e2d::test::SoundServer server(dir.path());
        std::string why;
        ASSERT_TRUE(server.running(&why)) << why;
        for (const std::string& variable : server.environment()) {
            const size_t equals = variable.find('=');
            environment.set(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1);
        }
        if (!row.serverAtStart) {
            server.stop();
        }
        const int fd = SoundRing::create(&why);
        ASSERT_GE(fd, 0) << why;
        std::unique_ptr<SoundRing> game = SoundRing::map(fd, &why);
        SoundRelay relay(SoundRing::map(fd, &why));
        close(fd);
        ASSERT_TRUE(game);
        ASSERT_TRUE(relay.open(&why)) << why;
        // Its tries run on their own thread: until one has opened an output
        // whose server asks, it plays to nothing.
        EXPECT_TRUE(relay.toNothing()) << relay.driver();

        if (row.serverAtStart) {
            EXPECT_TRUE(keepPlayingUntil(relay, [&] { return !relay.toNothing(); }));
            EXPECT_EQ(relay.driver(), "pulseaudio");
            ASSERT_TRUE(playThrough(*game, SoundRing::kSampleRate / 4, [] {}));
            server.stop();
            EXPECT_TRUE(keepPlayingUntil(relay, [&] { return relay.toNothing(); }));
        }
        EXPECT_EQ(relay.driver(), "");
        EXPECT_TRUE(playThrough(*game, SoundRing::kSampleRate / 2, [&] { relay.keepPlaying(); }))
            << "the ring is taken while the relay plays to nothing";
        ASSERT_TRUE(server.start());
        EXPECT_TRUE(keepPlayingUntil(relay, [&] { return !relay.toNothing(); }));
        EXPECT_EQ(relay.driver(), "pulseaudio");
        EXPECT_TRUE(playThrough(*game, SoundRing::kSampleRate / 4, [] {})) << "the ring is taken by the server";
        EXPECT_NE(server.pactl("list short sink-inputs"), "") << "the relay plays no stream on the server";
    }
}

// Playing to nothing, the relay wakes and takes the ring at most once an
// output's buffer (kOutputFrames of the sound's time), as an output would,
// whether the game writes whole buffers as room frees or a little at a time
// (and so keeps the relay owed sound it has not written): the grid of its
// wakes bounds them however late they come, so the bound holds on any
// machine. Its thread's waits count every wake, those that find nothing to
// take too (a wake for each of the game's writes would be ten times as
// many in the second row), and nothing else of the relay's wakes: it has
// nothing to look at. All that was written is taken.
TEST(SoundRelayTest, PlayingToNothingItTakesNoMoreOftenThanAnOutputWould)
{
    struct Case {
        const char* name;
        uint32_t frames;   // written at a time
        int pauseMicros;   // between writes, besides waiting for room (0: none)
    };
    const Case cases[] = {{"whole buffers, as room frees", SoundRelay::kOutputFrames, 0},
                          {"a little at a time, slower than the sound", 32, 1000}};
    static std::atomic<int> takes{0};
    SoundRing::setWatcher([](bool taken, uint32_t) {
        if (taken) {
            ++takes;
        }
    });
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Environment environment;
        environment.set("SDL_AUDIODRIVER", "dummy");
        std::string why;
        const int fd = SoundRing::create(&why);
        ASSERT_GE(fd, 0) << why;
        std::unique_ptr<SoundRing> game = SoundRing::map(fd, &why);
        SoundRelay relay(SoundRing::map(fd, &why));
        close(fd);
        ASSERT_TRUE(game);
        takes = 0;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(relay.open(&why)) << why;
        EXPECT_EQ(relay.millisUntilLook(), -1) << "the relay looks now and then at nothing";
        // A quarter of a second of sound, written and taken.
        const uint32_t total = SoundRing::kSampleRate / 4;
        const auto hang = start + std::chrono::seconds(kHangSeconds);
        uint32_t written = 0;
        while ((written < total || game->pending() > 0) && std::chrono::steady_clock::now() < hang) {
            uint32_t run = std::min(total - written, row.frames);
            if (run > 0 && game->room() >= run) {
                game->writeSpan(&run);
                game->commit(run);
                written += run;
                if (row.pauseMicros > 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(row.pauseMicros));
                }
            } else {
                game->waitForTaking(10);
            }
        }
        // The buffers' times passed by a moment, and the first take at once.
        const auto buffersBy = [start](std::chrono::steady_clock::time_point moment) {
            return std::chrono::duration_cast<std::chrono::microseconds>(moment - start).count() *
                   SoundRing::kSampleRate / 1000000 / SoundRelay::kOutputFrames;
        };
        const long waits = waitsOfThread("sound-nothing");
        const int64_t buffersByWaits = buffersBy(std::chrono::steady_clock::now());
        relay.close();
        const int64_t buffers = buffersBy(std::chrono::steady_clock::now());
        EXPECT_EQ(written, total);
        EXPECT_EQ(game->pending(), 0u);
        EXPECT_LE(takes.load(), buffers + 1) << "the relay took more often than an output would";
        // A wait as it starts and one after each wake, and two to spare for
        // the kernel's own (its first memory's).
        ASSERT_GE(waits, 0) << "no thread plays to nothing";
        EXPECT_LE(waits, buffersByWaits + 1 + 2) << "the relay woke more often than an output would";
    }
    SoundRing::setWatcher(nullptr);
}

// The relay program, where the server's socket accepts and never answers,
// or says no more than a byte a second: the relay says once that the sound
// plays to nothing (a try is cut once the server has said nothing for a
// while, or after a while more however it answers), and takes the ring
// meanwhile; SIGTERM, while a try waits there, ends it by itself with its
// status; a real server started at the same place, once the silent one has
// gone, hears the game's sound, and the relay says it plays there.
TEST(SoundRelayTest, AServerThatNeverAnswersHoldsNothing)
{
    struct Case {
        const char* name;
        bool trickles;    // the server says a byte a second on each connection
        bool serverComes; // a real server takes the silent one's place
        const char* line; // why the relay says that no output opens
    };
    const Case cases[] = {
        {"SIGTERM while a try waits for the silent server", false, false, "no sound server has answered in"},
        {"a real server at its place once it has gone", false, true, "no sound server has answered in"},
        {"SIGTERM while a try waits for a server that says a byte a second", true, false,
         "no sound server has opened an output in"}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        e2d::test::TempDir dir;
        const std::string run = dir.file("run/");
        const std::string socketPath = run + "pulse/native";
        ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((run + "pulse").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(dir.file("home").c_str(), 0700), 0);
        std::ofstream(dir.file("client.conf")) << "autospawn = no\n";
        Environment environment;
        environment.set("SDL_AUDIODRIVER", "pulseaudio");
        environment.set("XDG_RUNTIME_DIR", run.c_str());
        environment.set("PULSE_CLIENTCONFIG", dir.file("client.conf").c_str());
        environment.set("HOME", dir.file("home").c_str());

        // The silent server: it accepts every connection, and holds it (saying
        // a byte a second, where it trickles).
        int silent = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(silent, SOMAXCONN), 0);
        std::vector<int> held;
        auto trickled = std::chrono::steady_clock::now();
        const auto takeConnections = [&] {
            for (int fd; silent >= 0 && (fd = accept4(silent, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                held.push_back(fd);
            }
            if (row.trickles && std::chrono::steady_clock::now() - trickled >= std::chrono::seconds(1)) {
                trickled = std::chrono::steady_clock::now();
                for (const int fd : held) {
                    (void)!send(fd, "L", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
        };
        const auto silence = [&] {
            for (const int fd : held) {
                close(fd);
            }
            held.clear();
            close(silent);
            silent = -1;
            unlink(socketPath.c_str());
        };

        RelayProgram relay;
        std::string why;
        ASSERT_TRUE(relay.start(dir.file("relay.txt"), &why)) << why;
        SoundRing& game = *relay.game;
        const auto hasSaid = [&](const std::string& line) {
            return [&relay, line] { return relay.said().find(line) != std::string::npos; };
        };
        EXPECT_TRUE(waitFor(hasSaid(std::string("no sound output opens (") + row.line), takeConnections))
            << relay.said();
        // The ring is taken meanwhile: a full ring written is taken.
        uint32_t frames = SoundRing::kFrames;
        game.writeSpan(&frames);
        game.commit(frames);
        EXPECT_TRUE(waitFor([&] { return game.pending() < frames; }, takeConnections)) << "the ring is not taken";

        if (row.serverComes) {
            silence();
            e2d::test::SoundServer server(dir.path());
            ASSERT_TRUE(server.running(&why)) << why;
            EXPECT_TRUE(waitFor(hasSaid("the game's sound plays through SDL's pulseaudio output now"))) << relay.said();
            // The server hears the game's tone.
            ASSERT_TRUE(server.startRecording(dir.file("heard.raw")));
            uint32_t at = 0;
            const auto loud = [&] {
                return e2d::test::loudSeconds(server.recorded(), e2d::test::SoundServer::kChannels,
                                              e2d::test::SoundServer::kSampleRate, 300) >= 0.2;
            };
            EXPECT_TRUE(waitFor(loud, [&] { writeTone(game, &at); })) << "the server heard no sound\n"
                                                                       << relay.said();
        } else {
            // A try waits for the silent server again (a connection more than
            // the ones that said nothing), when the relay is told to end.
            const size_t connections = held.size();
            EXPECT_TRUE(waitFor([&] { return held.size() > connections; }, takeConnections));
        }
        kill(relay.relay.pid, SIGTERM);
        int status = -1;
        bool ended = false;
        waitFor([&] { return ended = ended || waitpid(relay.relay.pid, &status, WNOHANG) == relay.relay.pid; },
                takeConnections);
        if (!ended) {
            kill(relay.relay.pid, SIGKILL);
            waitpid(relay.relay.pid, &status, 0);
        }
        relay.relay.pid = -1;
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the relay did not end by itself on SIGTERM\n" << relay.said();
        const std::string said = relay.said();
        EXPECT_EQ(said.find("no sound output opens"), said.rfind("no sound output opens")) << said;
        if (silent >= 0) {
            silence();
        }
    }
}

// The relay program, before a real server reached through a proxy that
// answers each connection late (as a busy server does: SDL's PulseAudio
// driver makes two connections, one after the other, each answered that
// late): it reaches the server, where its stream shows. Its connection then
// stops carrying anything either way while the server answers others: the
// relay says that it leaves it, and its stream shows on the server again
// through a new connection (the old one stays there, held by the proxy).
TEST(SoundRelayTest, ItReachesASlowServerAndLeavesAConnectionThatStalls)
{
    struct Case {
        const char* name;
        int delayMillis; // before each connection is put through to the server
    };
    const Case cases[] = {{"each connection answered 0.8 s late", 800}, {"each connection answered 1.4 s late", 1400}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        e2d::test::TempDir dir;
        e2d::test::SoundServer server(dir.path());
        std::string why;
        ASSERT_TRUE(server.running(&why)) << why;
        e2d::test::DelayingProxy proxy(dir.file("proxy"), server.socket(), row.delayMillis);
        ASSERT_TRUE(proxy.running());
        // The relay reaches the server through the proxy alone, shares no
        // memory with it (its sound goes through its connection) and shows
        // it its cookie. (The server's own clients, pactl's and the
        // recorder, reach it directly.)
        server.writeProxiedClientSettings(dir.file("relay.conf"), dir.file("proxy"));
        Environment environment;
        environment.set("SDL_AUDIODRIVER", "pulseaudio");
        for (const std::string& variable : server.environment()) {
            const size_t equals = variable.find('=');
            environment.set(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1);
        }
        environment.set("PULSE_CLIENTCONFIG", dir.file("relay.conf").c_str());
        environment.set("HOME", dir.file("home").c_str());

        RelayProgram relay;
        ASSERT_TRUE(relay.start(dir.file("relay.txt"), &why)) << why;
        uint32_t at = 0;
        const auto tone = [&] { writeTone(*relay.game, &at); };
        EXPECT_TRUE(waitFor([&] { return !server.streams().empty(); }, tone, kReachSeconds))
            << "the relay's stream does not show on the server\n" << relay.said();
        // Its output takes the ring: the server hears the game's tone.
        ASSERT_TRUE(server.startRecording(dir.file("heard.raw")));
        const auto loud = [&] {
            return e2d::test::loudSeconds(server.recorded(), e2d::test::SoundServer::kChannels,
                                          e2d::test::SoundServer::kSampleRate, 300) >= 0.2;
        };
        ASSERT_TRUE(waitFor(loud, tone)) << "the server heard no sound\n" << relay.said();

        const std::set<std::string> before = server.streams();
        const int connections = proxy.accepted();
        proxy.freeze();
        EXPECT_TRUE(waitFor([&] { return relay.said().find("has taken no sound for") != std::string::npos; }, tone))
            << relay.said();
        const auto newStream = [&] {
            const std::set<std::string> now = server.streams();
            return std::any_of(now.begin(), now.end(), [&](const std::string& index) { return !before.count(index); });
        };
        EXPECT_TRUE(waitFor(newStream, tone, kReachSeconds))
            << "the relay's stream does not show again\n" << relay.said();
        EXPECT_GT(proxy.accepted(), connections) << "no new connection";
        EXPECT_TRUE(waitFor([&] {
            return relay.said().find("the game's sound plays through SDL's pulseaudio output now") != std::string::npos;
        })) << relay.said();
    }
}

} // namespace
} // namespace host
