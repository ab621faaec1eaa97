// The sound relay's output, in this process: where no output opens, and
// once its server ends while it plays, it plays the ring to nothing, taking
// what the game writes at the sound's pace, and it plays to the server once
// one answers (again). (What it plays reaching a server is heard in
// AudioOutputTest and through the game in SoundRelayGameTest.)

#include "host/audio/SoundRelay.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

namespace host {
namespace {

// A guard against a hang, not a measure of speed.
constexpr int kHangSeconds = 60;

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
        std::this_thread::sleep_for(std::chrono::milliseconds(relay.millisUntilLook()));
        relay.keepPlaying();
    }
    return done();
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
        EXPECT_EQ(relay.toNothing(), !row.serverAtStart) << relay.driver();

        if (row.serverAtStart) {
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

} // namespace
} // namespace host
