/*
 * Exercises the facade that games call for effects and music, checking its answers against what
 * its implementation's buffer manager and OpenAL report. Effect files map to buffer ids in the
 * buffer manager, and freed or failed loads give their ids back for reuse. Play calls answer an
 * OpenAL source name, or CD_MUTE or CD_NO_SOURCE when nothing plays. The loader tests call
 * CDReadAudioFile directly, which picks a reader by extension and refuses decoded sizes above a
 * fixed cap. The last test resolves names against the bundle root of the Linux file utilities.
 */
#include "AudioFixture.h"

#include "engine/audio/CDAudioManager.h"
#include "engine/audio/CDBufferManager.h"
#include "engine/audio/CDOpenALSupport.h"
#include "engine/audio/CDSoundEngine.h"
#include "engine/audio/CDUtilities.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/audio/SimpleAudioEngineImpl.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "tests/engine/platform/LogCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace e2d {
namespace {

using sound::CD_MUTE;
using sound::CD_NO_SOURCE;
using sound::SimpleAudioEngine;
using sound::SimpleAudioEngineImpl;
using test::SoundSpec;

class SimpleAudioEngineTest : public test::AudioFixture {
protected:
    SimpleAudioEngine* audio() { return SimpleAudioEngine::getInstance(); }
    SimpleAudioEngineImpl* impl() { return SimpleAudioEngineImpl::sharedEngine(); }
    // With false, bufferForFile answers −1 for a file that holds no buffer, which the checks below
    // rely on.
    sound::CDBufferManager* buffers() { return impl()->bufferManager(); }

    // A mono 16-bit tone at 44,100 Hz, `seconds` long: one second is 44,100 frames.
    std::string tone(const std::string& name, double seconds = 1.0)
    {
        return sound(name, {test::wav16(), 1, 44100, static_cast<int64_t>(44100 * seconds)});
    }
    // Play calls answer an OpenAL source name, or one of the two failure ids.
    static bool isSource(unsigned int result) { return result != CD_MUTE && result != CD_NO_SOURCE; }
};

TEST_F(SimpleAudioEngineTest, AnEffectFileIsLoadedOnceAndFreedIdsAreReused)
{
    const std::string a = tone("a.wav");
    const std::string b = tone("b.wav");
    const std::string c = tone("c.wav");
    const unsigned int first = audio()->playEffect(a.c_str(), true);
    const unsigned int second = audio()->playEffect(a.c_str(), true);
    ASSERT_TRUE(isSource(first));
    ASSERT_TRUE(isSource(second));
    EXPECT_NE(first, second);
    // Two plays of one file share one buffer, id 0, the first loaded.
    EXPECT_EQ(buffers()->bufferForFile(a, false), 0);
    audio()->preloadEffect(b.c_str());
    EXPECT_EQ(buffers()->bufferForFile(b, false), 1);

    // Unloading frees the id and stops the source still playing its buffer.
    audio()->unloadEffect(a.c_str());
    EXPECT_EQ(buffers()->bufferForFile(a, false), -1);
    EXPECT_EQ(sourceState(first), AL_STOPPED);
    audio()->preloadEffect(c.c_str());
    EXPECT_EQ(buffers()->bufferForFile(c, false), 0); // the freed id
}

TEST_F(SimpleAudioEngineTest, VolumesAreClampedOnTheWayIn)
{
    struct Case {
        float asked;
        float effects;
    } cases[] = {{1.5f, 1.0f}, {-2.0f, 0.0f}, {0.3f, 0.3f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    for (const Case& c : cases) {
        audio()->setEffectsVolume(c.asked);
        EXPECT_FLOAT_EQ(audio()->getEffectsVolume(), c.effects) << c.asked;
        audio()->setBackgroundMusicVolume(c.asked);
        EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), c.effects) << c.asked;
    }
}

TEST_F(SimpleAudioEngineTest, EffectsThatCannotPlayAnswerTheFailureId)
{
    const std::string good = tone("good.wav");
    const std::string missing = dir.file("missing.wav");
    const std::string quad = sound("quad.ogg", {test::oggVorbis(), 4, 44100, 4410});
    const std::string deep = sound("deep.wav", {test::wav24(), 1, 44100, 4410});
    // The bad files, a missing path, four-channel Ogg and 24-bit WAV each fail to play and leave
    // no buffer id behind.
    std::vector<std::string> paths = test::writeBadSoundFiles(dir);
    paths.insert(paths.end(), {missing, quad, deep});
    for (const std::string& path : paths) {
        // A file that cannot load answers CD_MUTE, not CD_NO_SOURCE.
        EXPECT_EQ(audio()->playEffect(path.c_str()), CD_MUTE) << path;
        audio()->preloadEffect(path.c_str());
        EXPECT_EQ(buffers()->bufferForFile(path, false), -1) << path;
    }
    // Every failed id went back for reuse: the next good file takes id 0.
    audio()->preloadEffect(good.c_str());
    EXPECT_EQ(buffers()->bufferForFile(good, false), 0);

    // Disabled, even a loaded file answers CD_MUTE.
    impl()->setEnabled(false);
    EXPECT_EQ(audio()->playEffect(good.c_str()), CD_MUTE);
    impl()->setEnabled(true);
    EXPECT_TRUE(isSource(audio()->playEffect(good.c_str())));
}

TEST_F(SimpleAudioEngineTest, EffectTransportReachesTheSources)
{
    const std::string path = tone("fx.wav");
    // The fourth argument, 0.5, is read back as the x of the source's position; the returned id is
    // used directly as the OpenAL source name.
    const unsigned int a = audio()->playEffect(path.c_str(), true, 1.0f, 0.5f, 0.8f);
    const unsigned int b = audio()->playEffect(path.c_str(), true);
    ALfloat position[3] = {};
    alGetSourcefv(a, AL_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 0.5f);
    audio()->pauseEffect(a);
    EXPECT_EQ(sourceState(a), AL_PAUSED);
    audio()->resumeEffect(a);
    EXPECT_EQ(sourceState(a), AL_PLAYING);
    // Pause all and resume all reach b, which was never paused alone.
    audio()->pauseAllEffects();
    EXPECT_EQ(sourceState(b), AL_PAUSED);
    audio()->resumeAllEffects();
    EXPECT_EQ(sourceState(b), AL_PLAYING);
    audio()->stopEffect(b);
    EXPECT_EQ(sourceState(b), AL_STOPPED);
    audio()->stopAllEffects();
    EXPECT_EQ(sourceState(a), AL_STOPPED);
}

TEST_F(SimpleAudioEngineTest, TheDataLoaderPicksItsReaderByExtension)
{
    // Eight-bit mono WAV data, stored under several names to show that the name, not the contents,
    // picks the reader.
    const SoundSpec mono8{test::wav8(), 1, 22050, 2205};
    // Upper-case .WAV and a bare name read as WAV and keep 8 bits, and the same bytes named .caf
    // come back as 16-bit. 24-bit WAV data is refused as .wav yet decoded to 16 bits as .flac.
    // Big-endian RIFX and four-channel FLAC are refused.
    struct Case {
        const char* name;
        SoundSpec spec;
        ALenum format; // 0: refused
    } cases[] = {
        {"upper.WAV", mono8, AL_FORMAT_MONO8},
        {"noextension", mono8, AL_FORMAT_MONO8},
        {"as-caf.caf", mono8, AL_FORMAT_MONO16}, // decoded to 16 bits
        {"stereo8.wav", {test::wav8(), 2, 22050, 2205}, AL_FORMAT_STEREO8},
        {"mono16.wav", {test::wav16(), 1, 22050, 2205}, AL_FORMAT_MONO16},
        {"deep.wav", {test::wav24(), 1, 22050, 2205}, 0},
        {"deep.flac", {test::wav24(), 1, 22050, 2205}, AL_FORMAT_MONO16}, // 24-bit WAV, named .flac
        {"rifx.wav", {test::rifx16(), 1, 22050, 2205}, 0},
        {"song.mp3", {test::mp3(), 2, 44100, 4410}, AL_FORMAT_STEREO16},
        {"real.caf", {test::caf16(), 2, 22050, 2205}, AL_FORMAT_STEREO16},
        {"four.flac", {test::flac16(), 4, 22050, 2205}, 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(test::writeSound(path, c.spec)) << c.name;
        ALsizei size = 0;
        ALenum format = 0;
        ALsizei frequency = 0;
        void* data = sound::CDReadAudioFile(path, &size, &format, &frequency);
        // A refused file answers null; its outputs are not checked.
        if (c.format == 0) {
            EXPECT_EQ(data, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_EQ(format, c.format) << c.name;
        EXPECT_EQ(frequency, c.spec.sampleRate) << c.name;
        // The expected size is frames × channels × bytes per sample: stereo8 is 2205 × 2 × 1 =
        // 4410, and mono16 is 2205 × 1 × 2 = 4410.
        const int bytesPerSample = (format == AL_FORMAT_MONO8 || format == AL_FORMAT_STEREO8) ? 1 : 2;
        // The MP3's decoded length is not compared with its frame count.
        if (std::string(c.name) != "song.mp3") {
            EXPECT_EQ(size, c.spec.frames * c.spec.channels * bytesPerSample) << c.name;
        }
        // The caller owns the decoded data and frees it with free().
        std::free(data);
    }
}

// A WAV of 16-bit stereo PCM at 44,100 Hz whose data chunk holds `dataBytes`
// of zeros: a valid sound, and sparse (no disk is used for it).
bool writeSparseWave(const std::string& path, uint32_t dataBytes)
{
    // Writes a 32-bit value little-endian, low byte first.
    auto le32 = [](unsigned char* at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            at[i] = static_cast<unsigned char>(value >> (8 * i));
        }
    };
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0,
                                'd', 'a', 't', 'a', 0, 0, 0, 0};
    // Fills the sizes left zero in the table: the RIFF size, counting the 36 header bytes after
    // its own field plus the data, then the rate, the byte rate of 44,100 frames × 4 bytes per
    // 16-bit stereo frame, and the data size.
    le32(header + 4, dataBytes + 36);
    le32(header + 24, 44100);
    le32(header + 28, 44100 * 4);
    le32(header + 40, dataBytes);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // Extending the file with ftruncate supplies the zeros without writing them; both steps must
    // succeed, and the descriptor is closed either way.
    const bool written = write(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
                         ftruncate(fd, static_cast<off_t>(sizeof header) + dataBytes) == 0;
    ::close(fd);
    return written;
}

// The FLAC decodes to 400 × 44,100 × 2 × 2 = 70,560,000 bytes, just over the cap of 67,108,864.
TEST_F(SimpleAudioEngineTest, DecodedSizesAboveTheCapAreRefusedBeforeAllocating)
{
    // 400 s of stereo silence: small as FLAC, 70 MB as PCM.
    const std::string flac = sound("long.flac", {test::flac16(), 2, 44100, 44100 * 400, SoundSpec::Silence});
    // 4 GB of PCM zeros, made sparse.
    const std::string wave = dir.file("sparse.wav");
    // 0xFFFFFF00 is 4,294,967,040 bytes of data, far over the cap, while the RIFF size of
    // 0xFFFFFF00 + 36 still fits in 32 bits.
    ASSERT_TRUE(writeSparseWave(wave, 0xFFFFFF00u));
    for (const std::string& path : {flac, wave}) {
        SCOPED_TRACE(path);
        // Captures the log, so that the refusal's message naming the path and the cap can be
        // checked.
        test::LogCapture log;
        ALsizei size = 0;
        ALenum format = 0;
        ALsizei frequency = 0;
        EXPECT_EQ(sound::CDReadAudioFile(path, &size, &format, &frequency), nullptr);
        EXPECT_TRUE(log.contains(path + ": too long for one sound buffer (more than 67108864 bytes decoded)"));
    }
}

TEST_F(SimpleAudioEngineTest, RelativePathsAreFoundInTheBundle)
{
    auto* files = dynamic_cast<FileUtilsLinux*>(FileUtils::getInstance());
    ASSERT_NE(files, nullptr);
    // Relative names resolve under this root.
    files->setBundleRoot(dir.file("bundle"));
    std::filesystem::create_directories(dir.file("bundle/sfx"));
    ASSERT_TRUE(test::writeSound(dir.file("bundle/sfx/hit.wav"), {test::wav16(), 1, 8000, 800}));
    struct Case {
        std::string asked;
        std::string expected;
    } cases[] = {
        {"sfx/hit.wav", dir.file("bundle/sfx/hit.wav")},
        {"sfx/miss.wav", "sfx/miss.wav"},
        {"/absolute/nowhere.wav", "/absolute/nowhere.wav"},
        {"", ""},
    };
    // Only a relative name whose file exists in the bundle is rewritten; a missing one, an
    // absolute path and the empty string come back unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(sound::CDUtilities::fullPathFromRelativePath(c.asked), c.expected) << c.asked;
    }
    // Through the facade, a resource name plays from the bundle.
    EXPECT_TRUE(isSource(audio()->playEffect("sfx/hit.wav")));
}

} // namespace
} // namespace e2d
