/*
 * Writes the test sound files through libsndfile (a sine, seeded noise or silence, written in
 * chunks), reads them back as clamped 16-bit samples, and makes broken files from raw bytes or the
 * head of a real file. The fixture's SetUp points the writable folder at the temporary folder,
 * takes the director's scheduler and resets the shared audio session. TearDown ends both audio
 * engines before the director is destroyed, empties the autorelease pool around that destruction,
 * and resets the singletons for the next test. The pump steps that scheduler with the real time
 * elapsed, matching the real-time null output.
 */
#include "AudioFixture.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngineImpl.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Director.h"
#include "host/audio/AudioSession.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace e2d {
namespace test {

namespace {

// Before any OpenAL call of the process: no sound device in CI.
const bool s_nullOutput = [] {
    // The last argument 0 keeps an ALSOFT_DRIVERS value the environment already set, so a process
    // that picked another driver keeps it.
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

} // namespace

// Each value ORs a container bit with an encoding bit, the pair libsndfile expects in
// SF_INFO.format.
int wav16() { return SF_FORMAT_WAV | SF_FORMAT_PCM_16; }
int wav8() { return SF_FORMAT_WAV | SF_FORMAT_PCM_U8; }
int wav24() { return SF_FORMAT_WAV | SF_FORMAT_PCM_24; }
int rifx16() { return SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG; }
int aiff16() { return SF_FORMAT_AIFF | SF_FORMAT_PCM_16; }
int caf16() { return SF_FORMAT_CAF | SF_FORMAT_PCM_16; }
int flac16() { return SF_FORMAT_FLAC | SF_FORMAT_PCM_16; }
int oggVorbis() { return SF_FORMAT_OGG | SF_FORMAT_VORBIS; }
int oggOpus() { return SF_FORMAT_OGG | SF_FORMAT_OPUS; }
int mp3() { return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III; }

bool writeSound(const std::string& path, const SoundSpec& spec)
{
    // For writing, rate, channels and format must be filled in; sf_open answers null when
    // libsndfile refuses the combination, and that becomes false.
    SF_INFO info{};
    info.samplerate = spec.sampleRate;
    info.channels = spec.channels;
    info.format = spec.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        return false;
    }
    // A fixed seed makes every Noise file identical from run to run.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const int64_t chunk = 4096;
    std::vector<float> samples(static_cast<size_t>(chunk * spec.channels));
    // 4096 frames per pass, so 10000 frames are written as 4096, 4096 and 1808.
    for (int64_t done = 0; done < spec.frames; done += chunk) {
        const int64_t count = std::min(chunk, spec.frames - done);
        for (int64_t i = 0; i < count; ++i) {
            double value = 0.0;
            switch (spec.signal) {
            case SoundSpec::Sine:
                // The phase uses the absolute frame index done + i, so the sine runs on unbroken
                // across chunk boundaries.
                value = std::sin(2.0 * M_PI * spec.frequency * static_cast<double>(done + i) / spec.sampleRate);
                break;
            case SoundSpec::Noise:
                value = noise(random);
                break;
            case SoundSpec::Silence:
                break;
            }
            // The same value goes to every channel of the interleaved frame, at index i * channels
            // + c.
            for (int c = 0; c < spec.channels; ++c) {
                samples[static_cast<size_t>(i * spec.channels + c)] = static_cast<float>(spec.amplitude * value);
            }
        }
        // sf_writef_float counts frames, not samples; a short write closes the file and fails.
        if (sf_writef_float(file, samples.data(), count) != count) {
            sf_close(file);
            return false;
        }
    }
    // A nonzero close result means the final flush failed, so it counts as a failed write.
    return sf_close(file) == 0;
}

std::vector<int16_t> readSamples(const std::string& path, int* channels, int* sampleRate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        return {};
    }
    // Through floats: libsndfile reads floating-point files as integers unscaled.
    std::vector<float> values(static_cast<size_t>(info.frames * info.channels));
    // Fewer frames than the header gives can come back; the output is sized by what was actually
    // read.
    const sf_count_t got = sf_readf_float(file, values.data(), info.frames);
    std::vector<int16_t> samples(static_cast<size_t>(got * info.channels));
    for (size_t i = 0; i < samples.size(); ++i) {
        // Clamped to [-1, 1] and scaled by 32767 with lrint: 0.5 gives 16383.5, which rounds to
        // the even 16384.
        samples[i] = static_cast<int16_t>(std::lrint(std::min(1.0f, std::max(-1.0f, values[i])) * 32767.0f));
    }
    sf_close(file);
    if (channels) {
        *channels = info.channels;
    }
    if (sampleRate) {
        *sampleRate = info.samplerate;
    }
    return samples;
}

bool writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // False when the file cannot be opened or the write fails; an empty string leaves an empty
    // file and answers true.
    return static_cast<bool>(out);
}

std::string fileHead(const std::string& path, size_t length)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    // A file shorter than `length`, or a missing one, gives only the bytes actually read, possibly
    // none.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

std::vector<std::string> writeBadSoundFiles(const TempDir& dir)
{
    const std::string wav = dir.file("bad-source.wav");
    const std::string ogg = dir.file("bad-source.ogg");
    // Real files to cut from; the write results are not checked here.
    writeSound(wav, {wav16(), 1, 8000, 800});
    writeSound(ogg, {oggVorbis(), 1, 44100, 44100});
    const std::pair<const char*, std::string> files[] = {
        {"empty.wav", ""},
        {"garbage.wav", std::string(4096, '\x5a')},
        {"header-only.wav", fileHead(wav, 44)},
        {"words.ogg", "this is not a sound file at all, only words."},
        {"cut.ogg", fileHead(ogg, 150)},
    };
    std::vector<std::string> paths;
    for (const auto& file : files) {
        paths.push_back(dir.file(file.first));
        writeBytes(paths.back(), file.second);
    }
    return paths;
}

AudioFixture::AudioFixture() = default;
AudioFixture::~AudioFixture() = default;

void AudioFixture::SetUp()
{
    ASSERT_TRUE(s_nullOutput);
    ASSERT_FALSE(dir.path().empty());
    FileUtils* files = FileUtils::getInstance();
    ASSERT_NE(files, nullptr);
    // The director's console keeps its files in the writable folder.
    files->setWritablePath(dir.file("docs"));
    // TearDown destroys the director, so each test takes the scheduler of a fresh one.
    scheduler = Director::getInstance()->getScheduler();
    host::AudioSession::sharedInstance().reset();
}

void AudioFixture::TearDown()
{
    // The engines end first while the director's scheduler still exists; the pool is emptied
    // before and after the director goes, so objects released by either step are freed inside this
    // test.
    experimental::AudioEngine::end();
    sound::SimpleAudioEngineImpl::end();
    PoolManager::getInstance()->getCurrentPool()->clear();
    Director::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
    FileUtils::destroyInstance();
    host::AudioSession::sharedInstance().reset();
}

std::string AudioFixture::sound(const std::string& name, const SoundSpec& spec)
{
    std::string path = dir.file(name);
    EXPECT_TRUE(writeSound(path, spec)) << path;
    return path;
}

void AudioFixture::step(float dt)
{
    scheduler->update(dt);
}

bool AudioFixture::pump(const std::function<bool()>& done, double timeout)
{
    using Clock = std::chrono::steady_clock;
    // When `done` already holds, no step runs. Each step passes the time since the previous one,
    // about 5 ms plus any sleep overrun.
    const auto start = Clock::now();
    auto last = start;
    while (!done()) {
        if (std::chrono::duration<double>(Clock::now() - start).count() > timeout) {
            // On timeout the condition is asked once more, so a result reached at the very end
            // still counts.
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = Clock::now();
        step(std::chrono::duration<float>(now - last).count());
        last = now;
    }
    return true;
}

void AudioFixture::pumpFor(double seconds)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // The extra second of timeout lets the elapsed-time condition end the pump, not the timeout.
    pump([&] { return std::chrono::duration<double>(Clock::now() - start).count() >= seconds; }, seconds + 1.0);
}

ALint AudioFixture::sourceState(ALuint source)
{
    // Answers 0 when the query writes nothing.
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

} // namespace test
} // namespace e2d
