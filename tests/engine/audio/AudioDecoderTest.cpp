#include "AudioFixture.h"

#include "engine/audio/AudioDecoder.h"
#include "tests/engine/platform/LogCapture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include <cstdlib>

namespace e2d {
namespace {

using test::SoundSpec;

class AudioDecoderTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

int peak(const std::vector<int16_t>& samples)
{
    int most = 0;
    for (int16_t sample : samples) {
        most = std::max(most, std::abs(static_cast<int>(sample)));
    }
    return most;
}

TEST_F(AudioDecoderTest, EveryFormatDecodesToSixteenBitFrames)
{
    struct Case {
        const char* name;
        int format;
        int channels;
        int rate;
        bool lossy; // frame counts of lossy codecs may differ a little
        int bits;   // of the data in the file, 0 when not PCM
    } cases[] = {
        {"a.wav", test::wav16(), 2, 44100, false, 16},
        {"b.wav", test::wav8(), 1, 22050, false, 8},
        {"c.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, false, 0},
        {"d.aiff", test::aiff16(), 2, 48000, false, 16},
        {"e.caf", test::caf16(), 1, 44100, false, 16},
        {"f.flac", test::flac16(), 2, 44100, false, 16},
        {"g.ogg", test::oggVorbis(), 2, 44100, true, 0},
        {"h.opus", test::oggOpus(), 1, 48000, true, 0},
        {"i.mp3", test::mp3(), 1, 44100, true, 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        const SoundSpec spec{c.format, c.channels, c.rate, c.rate / 2, SoundSpec::Sine, 440.0, 0.5};
        ASSERT_TRUE(test::writeSound(path, spec)) << c.name;

        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(path)) << c.name << ": " << decoder.errorText();
        EXPECT_EQ(decoder.getChannels(), c.channels) << c.name;
        EXPECT_EQ(decoder.getSampleRate(), c.rate) << c.name;
        EXPECT_EQ(decoder.getBitsPerSample(), c.bits) << c.name;
        const int64_t frames = decoder.getFrames();
        if (c.lossy) {
            EXPECT_NEAR(static_cast<double>(frames), spec.frames, spec.frames * 0.1) << c.name;
        } else {
            EXPECT_EQ(frames, spec.frames) << c.name;
        }
        std::vector<int16_t> samples(static_cast<size_t>(frames * c.channels));
        EXPECT_EQ(decoder.read(samples.data(), frames), frames) << c.name;
        // An amplitude of one half, give or take what a lossy codec does
        // (Opus overshoots at the start).
        EXPECT_NEAR(peak(samples), 16384, c.lossy ? 6000 : 300) << c.name;
        EXPECT_EQ(decoder.read(samples.data(), frames), 0) << c.name; // past the end
        ASSERT_TRUE(decoder.seek(0)) << c.name;
        EXPECT_EQ(decoder.read(samples.data(), 10), 10) << c.name;
    }
}

TEST_F(AudioDecoderTest, ByteOrderOfThePcmInTheFile)
{
    struct Case {
        const char* name;
        int format;
        bool bigEndian;
    } cases[] = {
        {"little.wav", test::wav16(), false},
        {"rifx.wav", test::rifx16(), true},
        {"aiff.aiff", test::aiff16(), true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(test::writeSound(path, {c.format, 1, 8000, 800})) << c.name;
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(path)) << c.name;
        EXPECT_EQ(decoder.isBigEndian(), c.bigEndian) << c.name;
        EXPECT_TRUE(decoder.isPcm()) << c.name;
    }
}

TEST_F(AudioDecoderTest, FilesThatAreNoSoundFailWithAReason)
{
    for (const std::string& path : test::writeBadSoundFiles(dir)) {
        AudioDecoder decoder;
        EXPECT_FALSE(decoder.open(path)) << path;
        EXPECT_FALSE(decoder.isOpen()) << path;
        EXPECT_NE(decoder.errorCode(), 0) << path;
        EXPECT_FALSE(decoder.errorText().empty()) << path;
    }
    AudioDecoder decoder;
    EXPECT_FALSE(decoder.open(dir.file("missing.wav")));
    int16_t sample = 0;
    EXPECT_EQ(decoder.read(&sample, 1), 0);
    EXPECT_FALSE(decoder.seek(0));
}

// Only a regular file is decoded: a FIFO without a writer (which would
// hold the decoder for good), a device, a folder or a socket at the name is
// refused at once, with the reason, and the decoder logs nothing itself; a
// missing file is no refusal.
TEST_F(AudioDecoderTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    ASSERT_EQ(mkfifo(dir.file("fifo.wav").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.wav").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("folder.wav").c_str(), 0700), 0);
    const struct {
        const char* name;
        bool refused;
    } cases[] = {{"fifo.wav", true}, {"zero.wav", true}, {"folder.wav", true}, {"missing.wav", false}};
    for (const auto& c : cases) {
        AudioDecoder decoder;
        test::LogCapture log;
        EXPECT_FALSE(decoder.open(dir.file(c.name))) << c.name;
        EXPECT_FALSE(decoder.isOpen()) << c.name;
        EXPECT_EQ(decoder.wasRefused(), c.refused) << c.name;
        EXPECT_NE(decoder.errorCode(), 0) << c.name;
        EXPECT_EQ(decoder.errorText(), c.refused ? "not a regular file" : "no such file") << c.name;
        EXPECT_EQ(log.count(), 0u) << c.name;
    }
    // The same decoder opens a sound after a refusal.
    const std::string path = dir.file("after.wav");
    ASSERT_TRUE(test::writeSound(path, {test::wav16(), 1, 8000, 800}));
    AudioDecoder decoder;
    EXPECT_FALSE(decoder.open(dir.file("fifo.wav")));
    EXPECT_TRUE(decoder.open(path));
    EXPECT_FALSE(decoder.wasRefused());
    EXPECT_EQ(decoder.getFrames(), 800);
}

} // namespace
} // namespace e2d
