#pragma once
// What the audio tests share: sound files generated with libsndfile, and a
// fixture with a temporary folder, the director whose scheduler runs the
// audio engines' main-thread work, and a pump that drives that scheduler in
// real time (OpenAL Soft's null output plays sources in real time).
//
// Every test process plays through OpenAL Soft's null output unless the
// environment chose a driver already (the listening test picks the
// wave-file writer for a child process of its own).

#include "tests/support/TempDir.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2d {

class Scheduler;

namespace test {

// A sound to write: container and encoding (libsndfile format bits),
// channels, rate and length, and what it holds.
struct SoundSpec {
    int format;
    int channels = 1;
    int sampleRate = 44100;
    int64_t frames = 44100;
    enum Signal { Sine, Noise, Silence } signal = Sine;
    double frequency = 440.0;
    double amplitude = 0.5;
};

// The libsndfile format of common cases.
int wav16();
int wav8();
int wav24();
int rifx16(); // big-endian WAV
int aiff16();
int caf16();
int flac16();
int oggVorbis();
int oggOpus();
int mp3();

// Writes the sound; false when libsndfile refuses.
bool writeSound(const std::string& path, const SoundSpec& spec);
// The whole file decoded as 16-bit frames by libsndfile directly (empty on failure).
std::vector<int16_t> readSamples(const std::string& path, int* channels = nullptr, int* sampleRate = nullptr);
// Writes raw bytes.
bool writeBytes(const std::string& path, const std::string& bytes);
// The first `length` bytes of a file.
std::string fileHead(const std::string& path, size_t length);
// Files that are no sound, written into the folder: empty, garbage, a WAV
// header with no data, words named .ogg, and an Ogg Vorbis file cut short.
// Answers their paths.
std::vector<std::string> writeBadSoundFiles(const TempDir& dir);

class AudioFixture : public ::testing::Test {
protected:
    AudioFixture();
    ~AudioFixture() override;
    void SetUp() override;
    void TearDown() override;

    // A sound file in the temporary folder; fails the test when it cannot be written.
    std::string sound(const std::string& name, const SoundSpec& spec);

    // Runs the scheduler every few milliseconds with the real time step until
    // `done` answers true or `timeout` seconds pass; answers `done()`.
    bool pump(const std::function<bool()>& done, double timeout = 5.0);
    // Runs the scheduler for a while.
    void pumpFor(double seconds);
    // One scheduler update with the given step.
    void step(float dt);

    static ALint sourceState(ALuint source);

    TempDir dir;
    Scheduler* scheduler = nullptr;
};

} // namespace test
} // namespace e2d
