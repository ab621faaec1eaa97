// Listens to a movie's sound: a child process plays a clip with a steady
// tone through the movie player into OpenAL Soft's wave-file writer (the
// driver is chosen once per process, so the listening happens in a process
// of its own), and the test reads the file: the tone is heard, at its pitch,
// for about the clip's length. And, as in the game's view, where the output
// renders into the sound ring that the relay plays, the movie's clock (which
// its pictures follow) counts the sound the relay has taken, not what OpenAL
// has mixed ahead of it.

#include "engine/audio/OpenALContext.h"
#include "host/audio/SoundRing.h"
#include "host/runtime/FileURL.h"
#include "host/video/MoviePlayer.h"
#include "host/video/MovieSound.h"
#include "tests/support/ChildTest.h"
#include "tests/support/ColourClips.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace e2d::test {
namespace {

const char* const kClipVariable = "E2D_MOVIE_TEST_CLIP";
constexpr double kClipSeconds = 1.0;
constexpr double kToneHertz = 440;
// A guard against a hang, not a measure of speed.
constexpr double kHangSeconds = 120;

// Runs only inside the child started below.
TEST(MovieSoundOutputChild, PlaysTheClipToTheEnd)
{
    const char* clip = std::getenv(kClipVariable);
    if (!clip) {
        GTEST_SKIP() << "runs as the child of MovieSoundOutputTest";
    }
    {
        auto player = std::make_shared<host::video::MoviePlayer>(host::fileURLWithPath(clip));
        ASSERT_TRUE(player->waitForDecoder(kHangSeconds));
        player->play();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangSeconds);
        while (player->playbackState() == host::video::PlaybackState::Playing &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            player->advance(0.01);
        }
        ASSERT_EQ(player->playbackState(), host::video::PlaybackState::Stopped);
    }
    // The player's decoding thread lets the output go once the player has
    // gone: closing the device finished the file.
    const auto hang = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangSeconds);
    while (OpenALContext::userCount() != 0 && std::chrono::steady_clock::now() < hang) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(OpenALContext::userCount(), 0);
}

TEST(MovieSoundOutputTest, TheClipsToneIsHeardInTheWaveFile)
{
    TempDir dir;
    const std::string clipPath = dir.file("tone.mp4");
    const std::string heard = dir.file("heard.wav");
    const std::string config = dir.file("alsoft.conf");
    ColourClip clip;
    clip.colours.assign(static_cast<size_t>(kClipSeconds * clip.framesPerSecond), Rgba{0, 0, 255, 255});
    clip.toneHertz = kToneHertz;
    ASSERT_TRUE(writeColourClip(clipPath, clip));
    ASSERT_TRUE(dir.write("alsoft.conf", "[wave]\nfile = " + heard + "\n"));

    ASSERT_TRUE(runChildTest("MovieSoundOutputChild.PlaysTheClipToTheEnd", {"ALSOFT_"},
                             {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + config,
                              std::string(kClipVariable) + "=" + clipPath}))
        << "the child failed";

    SF_INFO info{};
    SNDFILE* file = sf_open(heard.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << "nothing was written";
    // Through floats: libsndfile reads floating-point files as integers unscaled.
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    ASSERT_GT(info.channels, 0);
    ASSERT_GT(info.samplerate, 0);

    // The clearly audible stretch, and the tone's pitch within it (two
    // crossings of zero a period).
    size_t loud = 0;
    size_t crossings = 0;
    float previous = 0;
    for (sf_count_t frame = 0; frame < info.frames; ++frame) {
        const float value = samples[static_cast<size_t>(frame * info.channels)];
        if (std::fabs(value) > 0.03f) {
            ++loud;
        }
        // Crossings of the tone (the quiet around it may hover about zero).
        if ((previous < 0) != (value < 0) && std::fabs(value - previous) > 0.01f) {
            ++crossings;
        }
        previous = value;
    }
    const double loudSeconds = static_cast<double>(loud) / info.samplerate;
    EXPECT_GT(loudSeconds, kClipSeconds * 0.6) << "heard " << loudSeconds << " s";
    EXPECT_LT(loudSeconds, kClipSeconds * 1.2) << "heard " << loudSeconds << " s";
    const double pitch = static_cast<double>(crossings) / 2 / (loudSeconds > 0 ? loudSeconds : 1);
    EXPECT_NEAR(pitch, kToneHertz, kToneHertz * 0.1);
}

// The test takes the ring's sound as the relay does, a server's period at
// a time, and feeds the movie's sound as its decoding thread does: once the
// output has filled the ring again (and renders no more until the next
// take), the clock stands where the movie's sound taken so far ends, while
// OpenAL has mixed a ring's worth (23 ms) ahead of it.
TEST(MovieSoundOutputTest, InTheViewTheClockCountsTheSoundTheRelayHasTaken)
{
    std::string why;
    const int fd = host::SoundRing::create(&why);
    ASSERT_GE(fd, 0) << why;
    std::unique_ptr<host::SoundRing> relay = host::SoundRing::map(fd, &why);
    ASSERT_TRUE(relay);
    ASSERT_TRUE(OpenALContext::useRing(dup(fd)));
    close(fd);
    {
        const int rate = host::SoundRing::kSampleRate;
        std::unique_ptr<host::video::MovieSound> sound = host::video::MovieSound::create(rate, 2);
        ASSERT_TRUE(sound);
        // A steady level: every frame of the movie's sound shows as taken.
        constexpr int16_t kLevel = 8000;
        const std::vector<int16_t> stretch(static_cast<size_t>(sound->framesPerBuffer() * 2), kLevel);
        double pts = 0;
        std::vector<int16_t> taken(2 * 512);
        int64_t heardFrames = 0;
        uint32_t takenFrames = 0;
        int checked = 0;
        // About a second of sound, and a hang guard.
        for (int step = 0; heardFrames < rate && step < 20000; ++step) {
            while (sound->hasRoom()) {
                sound->queue(stretch.data(), sound->framesPerBuffer(), pts);
                pts += static_cast<double>(sound->framesPerBuffer()) / rate;
            }
            sound->setPlaying(true);
            const uint32_t got = relay->take(taken.data(), 512);
            takenFrames += got;
            for (uint32_t i = 0; i < got; ++i) {
                heardFrames += std::abs(taken[2 * i] - kLevel) < 100 ? 1 : 0;
            }
            const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (relay->writtenCount() - takenFrames < host::SoundRing::kFrames &&
                   std::chrono::steady_clock::now() < hang) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            bool sounding = false;
            const double clock = sound->clock(&sounding);
            if (heardFrames > 0 && sounding) {
                ++checked;
                const double heard = static_cast<double>(heardFrames) / rate;
                ASSERT_NEAR(clock, heard, 0.001) << "after " << heardFrames << " frames";
            }
        }
        EXPECT_GT(checked, 20);
    }
    OpenALContext::useRing(-1);
}

} // namespace
} // namespace e2d::test
