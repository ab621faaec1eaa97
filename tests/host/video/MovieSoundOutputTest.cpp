// Listens to a movie's sound: a child process plays a clip with a steady
// tone through the movie player into OpenAL Soft's wave-file writer (the
// driver is chosen once per process, so the listening happens in a process
// of its own), and the test reads the file: the tone is heard, at its pitch,
// for about the clip's length.

#include "engine/audio/OpenALContext.h"
#include "host/runtime/FileURL.h"
#include "host/video/MoviePlayer.h"
#include "tests/support/ChildTest.h"
#include "tests/support/ColourClips.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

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

} // namespace
} // namespace e2d::test
