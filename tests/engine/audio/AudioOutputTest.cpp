// Listens to what the engine plays: a child process renders through OpenAL
// Soft's wave-file writer (the driver is chosen once per process, so the
// listening happens in a process of its own), and the test reads the file;
// or, as in the game's view, the child renders into the sound ring that the
// sound relay program plays to a PulseAudio server of the test's own, and
// the test records the server's monitor.

#include "AudioFixture.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/OpenALContext.h"
#include "host/audio/SoundRelayProgram.h"
#include "tests/support/ChildTest.h"
#include "tests/support/SoundServer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace e2d {
namespace {

using experimental::AudioEngine;

const char* const kToneVariable = "E2D_AUDIO_TEST_TONE";
// Set when the child plays through the sound ring and its relay.
const char* const kRingVariable = "E2D_AUDIO_TEST_RING";
constexpr double kToneSeconds = 0.5;

// The tone as heard: about its length of clearly audible output, loud.
void expectTheTone(const std::vector<int16_t>& samples, int channels, int rate)
{
    ASSERT_GT(channels, 0);
    ASSERT_GT(rate, 0);
    const size_t frames = samples.size() / channels;
    EXPECT_GE(static_cast<double>(frames) / rate, kToneSeconds);
    size_t loud = 0;
    double energy = 0;
    for (size_t frame = 0; frame < frames; ++frame) {
        const int16_t value = samples[frame * channels];
        if (std::abs(value) > 1000) {
            ++loud;
        }
        energy += static_cast<double>(value) * value;
    }
    const double loudSeconds = static_cast<double>(loud) / rate;
    EXPECT_GT(loudSeconds, kToneSeconds * 0.6) << "heard " << loudSeconds << " s";
    EXPECT_LT(loudSeconds, kToneSeconds * 1.1) << "heard " << loudSeconds << " s";
    EXPECT_GT(std::sqrt(energy / static_cast<double>(loud ? loud : 1)), 3000.0);
}

// Whether a stream plays on the sound server the environment leads to (the
// relay's, its only client), looked at until a hang guard.
bool aStreamPlaysAtTheServer()
{
    const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < hang) {
        char line[256];
        FILE* pipe = popen("pactl list short sink-inputs 2>/dev/null", "r");
        const bool listed = pipe && std::fgets(line, sizeof line, pipe);
        if (pipe) {
            pclose(pipe);
        }
        if (listed) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Runs only inside the child started below.
class AudioOutputChild : public test::AudioFixture {};

TEST_F(AudioOutputChild, PlaysTheToneToTheEnd)
{
    const char* tone = std::getenv(kToneVariable);
    if (!tone) {
        GTEST_SKIP() << "runs as the child of AudioOutputTest";
    }
    host::sound_relay::Relay relay;
    if (std::getenv(kRingVariable)) {
        // As the stop guard and the game in its view do.
        std::string why;
        ASSERT_TRUE(host::sound_relay::start(&relay, &why)) << why;
        ASSERT_TRUE(OpenALContext::useRing(relay.ring));
        relay.ring = -1;
        // The relay plays to nothing until its output has opened.
        ASSERT_TRUE(aStreamPlaysAtTheServer()) << "the relay plays no stream at the server";
    }
    const int id = AudioEngine::play2d(tone);
    ASSERT_NE(id, -1);
    ASSERT_TRUE(pump([&] { return AudioEngine::getState(id) == AudioEngine::AudioState::ERROR; }, 10.0));
    // What the ring and the server still hold is played out.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Closing the device finishes the wave file.
    AudioEngine::end();
    host::sound_relay::end(&relay, 1000);
}

TEST(AudioOutputTest, AToneIsHeardInTheWaveFile)
{
    test::TempDir dir;
    const std::string tone = dir.file("tone.wav");
    const std::string heard = dir.file("heard.wav");
    const std::string config = dir.file("alsoft.conf");
    ASSERT_TRUE(test::writeSound(tone, {test::wav16(), 1, 44100, static_cast<int64_t>(44100 * kToneSeconds),
                                        test::SoundSpec::Sine, 440.0, 0.5}));
    ASSERT_TRUE(test::writeBytes(config, "[wave]\nfile = " + heard + "\n"));

    ASSERT_TRUE(test::runChildTest("AudioOutputChild.PlaysTheToneToTheEnd", {"ALSOFT_", "XDG_DATA_HOME="},
                                   {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + config,
                                    std::string(kToneVariable) + "=" + tone, "XDG_DATA_HOME=" + dir.file("data")}))
        << "the child failed";

    int channels = 0;
    int rate = 0;
    const std::vector<int16_t> samples = test::readSamples(heard, &channels, &rate);
    expectTheTone(samples, channels, rate);
}

// As in the game's view: the engine renders into the sound ring, and the
// relay program plays it to a sound server, whose monitor hears the tone.
TEST(AudioOutputTest, AToneThroughTheSoundRingIsHeardAtTheServer)
{
    test::TempDir dir;
    const std::string tone = dir.file("tone.wav");
    ASSERT_TRUE(test::writeSound(tone, {test::wav16(), 1, 44100, static_cast<int64_t>(44100 * kToneSeconds),
                                        test::SoundSpec::Sine, 440.0, 0.5}));
    test::SoundServer server(dir.path());
    std::string why;
    ASSERT_TRUE(server.running(&why)) << why;
    ASSERT_TRUE(server.startRecording(dir.file("heard.raw")));
    std::vector<std::string> added = server.environment();
    added.insert(added.end(), {std::string(kRingVariable) + "=1", std::string(kToneVariable) + "=" + tone,
                               "XDG_DATA_HOME=" + dir.file("data")});
    ASSERT_TRUE(test::runChildTest("AudioOutputChild.PlaysTheToneToTheEnd",
                                   {"ALSOFT_", "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=", "PULSE_", "SDL_AUDIODRIVER="},
                                   added))
        << "the child failed";
    expectTheTone(server.stopRecording(), test::SoundServer::kChannels, test::SoundServer::kSampleRate);
}

} // namespace
} // namespace e2d
