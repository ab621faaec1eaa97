// The audio module through the real host, playing through OpenAL Soft's null
// output: background music and effects of the simple audio engine played,
// paused, resumed, stopped, preloaded and unloaded from scripts; sounds of
// the audio engine played by id, paused, resumed, turned down, stopped and
// uncached, -1 for a missing file; and the reports for wrong arguments.
#include "tests/game/ScriptHostFixture.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/CDBufferManager.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/audio/SimpleAudioEngineImpl.h"
#include "host/audio/AudioSession.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace e2d::test {
namespace {

using experimental::AudioEngine;
using sound::SimpleAudioEngine;
using sound::SimpleAudioEngineImpl;
using AudioState = AudioEngine::AudioState;

// Before any OpenAL call of the process: no sound device in CI.
const bool s_nullOutput = [] {
    // The last argument 0 keeps any ALSOFT_DRIVERS value already set in the environment, so a run
    // can still choose a real device.
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

// The bytes of a mono 16-bit WAV file of a 440 Hz tone.
std::string toneWav(double seconds, int rate = 22050)
{
    // The sample count is truncated to whole frames. For example, 1.0 s at 22050 Hz gives 22050
    // frames, which is 44100 data bytes at two bytes each.
    const auto frames = static_cast<uint32_t>(seconds * rate);
    std::string bytes;
    // Appends `value` little-endian, low byte first, in `size` bytes, as WAV requires. For
    // example, put(16, 4) appends 0x10, 0, 0, 0.
    auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    bytes += "RIFF";
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // data. For 1.0 s that is 36 + 44100 = 44136.
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(static_cast<uint32_t>(rate), 4);
    // Byte rate is the rate times two bytes per mono 16-bit frame. The next two fields are the
    // block align (2) and the bits per sample (16).
    put(static_cast<uint32_t>(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double sample = 0.4 * std::sin(2 * M_PI * 440.0 * i / rate);
        // Casting to int16_t and then to uint16_t keeps the two's-complement bit pattern, so
        // negative samples survive the unsigned put. For example, -13106 is written as 52430. The
        // 0.4 factor keeps the tone well below full scale.
        put(static_cast<uint16_t>(static_cast<int16_t>(sample * 32767)), 2);
    }
    return bytes;
}

// Effect ids returned by playEffect are used directly as OpenAL source names in the tests below,
// so this reads their play state.
ALint sourceState(unsigned int source)
{
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

class AudioBindingsTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        // Asserting the flag makes every test depend on the driver variable having been set.
        ASSERT_TRUE(s_nullOutput);
        ScriptHostTest::SetUp();
        // The audio session is reset after the base set-up and again at teardown, so no test
        // inherits session state from another.
        host::AudioSession::sharedInstance().reset();
        ASSERT_TRUE(dir.write("bundle/Sounds/fx.wav", toneWav(1.0)));
        ASSERT_TRUE(dir.write("bundle/Sounds/music.wav", toneWav(2.0)));
        // A file with a .wav name but text content, used to check that a file that cannot be
        // decoded does not play.
        ASSERT_TRUE(dir.write("bundle/Sounds/noise.wav", "not a sound"));
        // Every test starts with `P` and `engine` bound as globals in the script state.
        launch("P = lib2d\nengine = P.geSimpleAudioEngine_getInstance()\n");
    }

    void TearDown() override
    {
        // Both audio engines are ended before the base teardown, so each test creates them anew
        // through its first call.
        AudioEngine::end();
        SimpleAudioEngineImpl::end();
        ScriptHostTest::TearDown();
        host::AudioSession::sharedInstance().reset();
    }

    // Runs frames in real time (the audio engines start and retire sounds
    // on the main thread) until `done` or five seconds.
    bool pump(const std::function<bool()>& done)
    {
        // Each pass sleeps 5 ms and then runs one frame with the same dt, so script time roughly
        // tracks wall time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frames(1, 0.005f);
        }
        // Checks once more after the loop, so a condition first met at the deadline still counts.
        return done();
    }

    // The printed id is parsed as a double and then narrowed, so an id that the script prints in
    // float form still parses.
    unsigned int effect(const char* name) { return static_cast<unsigned int>(std::stod(eval(name))); }
    // Audio engine ids are small integers, or -1 for a failed play, so stoi is enough.
    AudioState state(const char* name) { return AudioEngine::getState(std::stoi(eval(name))); }
    // The buffer manager is queried by full path, so script-relative names are resolved the same
    // way the engine resolves them.
    std::string path(const std::string& name) { return files->fullPathForFilename(name); }
};

TEST_F(AudioBindingsTest, BackgroundMusicPlaysPausesResumesAndStops)
{
    SimpleAudioEngine* engine = SimpleAudioEngine::getInstance();
    EXPECT_EQ(global<SimpleAudioEngine>("engine"), engine);
    ASSERT_EQ(run("P.geSimpleAudioEngine_preloadBackgroundMusic(engine, 'Sounds/music.wav'); "
                  "P.geSimpleAudioEngine_setBackgroundMusicVolume(engine, 0.25); "
                  "P.geSimpleAudioEngine_playBackgroundMusic(engine, 'Sounds/music.wav', true)"),
              "");
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    EXPECT_FLOAT_EQ(engine->getBackgroundMusicVolume(), 0.25f);

    ASSERT_EQ(run("P.geSimpleAudioEngine_pauseBackgroundMusic(engine)"), "");
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    ASSERT_EQ(run("P.geSimpleAudioEngine_resumeBackgroundMusic(engine)"), "");
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    ASSERT_EQ(run("P.geSimpleAudioEngine_stopBackgroundMusic(engine)"), "");
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    // Stopped, not released: it plays again at once.
    ASSERT_EQ(run("P.geSimpleAudioEngine_playBackgroundMusic(engine, 'Sounds/music.wav')"), "");
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    // A volume of 3 is clamped to 1.0.
    ASSERT_EQ(run("P.geSimpleAudioEngine_setBackgroundMusicVolume(engine, 3)"), "");
    EXPECT_FLOAT_EQ(engine->getBackgroundMusicVolume(), 1.0f);
    // None of the calls above produced a report or reached the error handler.
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(AudioBindingsTest, EffectsPlayByIdAndAreUnloaded)
{
    sound::CDBufferManager* buffers = SimpleAudioEngineImpl::sharedEngine()->bufferManager();
    ASSERT_EQ(run("P.geSimpleAudioEngine_preloadEffect(engine, 'Sounds/fx.wav'); "
                  "P.geSimpleAudioEngine_setEffectsVolume(engine, 0.5); "
                  "a = P.geSimpleAudioEngine_playEffect(engine, 'Sounds/fx.wav', true, 1, 0.5, 0.8); "
                  "b = P.geSimpleAudioEngine_playEffect(engine, 'Sounds/fx.wav', true, 1.5, 0, 1)"),
              "");
    // A non-negative buffer means the preload cached the file. After unloadEffect the same lookup
    // gives -1.
    EXPECT_GE(buffers->bufferForFile(path("Sounds/fx.wav"), false), 0);
    EXPECT_FLOAT_EQ(SimpleAudioEngine::getInstance()->getEffectsVolume(), 0.5f);
    const unsigned int a = effect("a");
    const unsigned int b = effect("b");
    EXPECT_NE(a, b);
    ALfloat position[3] = {};
    // The arguments after the loop flag are pitch, pan and gain. Effect `a` has pan 0.5, which
    // shows up as its x position.
    alGetSourcefv(a, AL_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 0.5f); // the pan
    ALfloat pitch = 0;
    alGetSourcef(b, AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(pitch, 1.5f);
    EXPECT_EQ(sourceState(a), AL_PLAYING);

    // Each row runs a call, then checks the OpenAL state of `a` and `b`. The effects loop, so only
    // these calls change their states.
    const struct {
        const char* call;
        ALint a;
        ALint b;
    } steps[] = {
        {"P.geSimpleAudioEngine_pauseEffect(engine, a)", AL_PAUSED, AL_PLAYING},
        {"P.geSimpleAudioEngine_resumeEffect(engine, a)", AL_PLAYING, AL_PLAYING},
        {"P.geSimpleAudioEngine_pauseAllEffects(engine)", AL_PAUSED, AL_PAUSED},
        {"P.geSimpleAudioEngine_resumeAllEffects(engine)", AL_PLAYING, AL_PLAYING},
        {"P.geSimpleAudioEngine_stopEffect(engine, b)", AL_PLAYING, AL_STOPPED},
        {"P.geSimpleAudioEngine_stopEffect(engine, -1); P.geSimpleAudioEngine_pauseEffect(engine, 2^40)", AL_PLAYING,
         AL_STOPPED},
        {"P.geSimpleAudioEngine_stopAllEffects(engine)", AL_STOPPED, AL_STOPPED},
    };
    // Steps run in order, so each row's expected states build on the row before.
    for (const auto& s : steps) {
        ASSERT_EQ(run(s.call), "") << s.call;
        EXPECT_EQ(sourceState(a), s.a) << s.call;
        EXPECT_EQ(sourceState(b), s.b) << s.call;
    }

    // `c` plays the same buffer that is then unloaded. Unloading stops any source still using it.
    ASSERT_EQ(run("c = P.geSimpleAudioEngine_playEffect(engine, 'Sounds/fx.wav', true, 1, 0, 1); "
                  "P.geSimpleAudioEngine_unloadEffect(engine, 'Sounds/fx.wav')"),
              "");
    EXPECT_EQ(buffers->bufferForFile(path("Sounds/fx.wav"), false), -1);
    EXPECT_EQ(sourceState(effect("c")), AL_STOPPED);
    // Files that cannot play answer the id that means nothing plays.
    EXPECT_EQ(eval("P.geSimpleAudioEngine_playEffect(engine, 'Sounds/none.wav', false, 1, 0, 1)"),
              std::to_string(0xFEEDBAB));
    EXPECT_EQ(eval("P.geSimpleAudioEngine_playEffect(engine, 'Sounds/noise.wav', false, 1, 0, 1)"),
              std::to_string(0xFEEDBAB));
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(AudioBindingsTest, TheAudioEnginePlaysSoundsByIdUntilStoppedOrUncached)
{
    ASSERT_EQ(run("one = P.geAudioEngine_play2d('Sounds/fx.wav', true, 0.5); "
                  "two = P.geAudioEngine_play2d('Sounds/music.wav', true, 1)"),
              "");
    // play2d ids count up from 0 in play order, so `one` is 0, the id that getVolume and isLoop
    // read.
    EXPECT_EQ(eval("one .. ',' .. two"), "0,1");
    ASSERT_TRUE(pump([&] { return state("one") == AudioState::PLAYING && state("two") == AudioState::PLAYING; }));
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(0), 0.5f);
    EXPECT_TRUE(AudioEngine::isLoop(0));

    // Rows with ids that name no sound (7, -1 and 99) leave both sounds as they were. After stop,
    // `two` is forgotten, so getState reports ERROR.
    const struct {
        const char* call;
        AudioState one;
        AudioState two;
    } steps[] = {
        {"P.geAudioEngine_pause(one)", AudioState::PAUSED, AudioState::PLAYING},
        {"P.geAudioEngine_resume(one)", AudioState::PLAYING, AudioState::PLAYING},
        {"P.geAudioEngine_pauseAll()", AudioState::PAUSED, AudioState::PAUSED},
        {"P.geAudioEngine_resumeAll()", AudioState::PLAYING, AudioState::PLAYING},
        {"P.geAudioEngine_pause(7); P.geAudioEngine_resume(-1); P.geAudioEngine_stop(99)", AudioState::PLAYING,
         AudioState::PLAYING},
        {"P.geAudioEngine_stop(two)", AudioState::PLAYING, AudioState::ERROR}, // forgotten
    };
    for (const auto& s : steps) {
        ASSERT_EQ(run(s.call), "") << s.call;
        EXPECT_EQ(state("one"), s.one) << s.call;
        EXPECT_EQ(state("two"), s.two) << s.call;
    }

    // Turned up past full: full volume.
    ASSERT_EQ(run("P.geAudioEngine_setVolume(one, 2)"), "");
    // A volume of 2 is clamped to 1.0.
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(0), 1.0f);
    ASSERT_EQ(run("P.geAudioEngine_setVolume(one, 0.125)"), "");
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(0), 0.125f);

    // Uncaching a file stops every id that plays it.
    ASSERT_EQ(run("three = P.geAudioEngine_play2d('Sounds/fx.wav', false, 1)"), "");
    ASSERT_TRUE(pump([&] { return state("three") == AudioState::PLAYING; }));
    // The two playing sounds are `one` and `three`, because `two` was stopped earlier.
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 2u);
    ASSERT_EQ(run("P.geAudioEngine_uncache('Sounds/fx.wav')"), "");
    // Both ids that played fx.wav report ERROR once the file is uncached.
    EXPECT_EQ(state("one"), AudioState::ERROR);
    EXPECT_EQ(state("three"), AudioState::ERROR);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0u);
    EXPECT_TRUE(AudioEngine::getAudioIDs("Sounds/fx.wav").empty());

    // Preloading loads nothing; a missing file plays as -1.
    ASSERT_EQ(run("P.geAudioEngine_preload('Sounds/music.wav')"), "");
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0u);
    EXPECT_EQ(eval("P.geAudioEngine_play2d('Sounds/none.wav', false, 1)"), "-1");
    // An empty file name also fails with -1.
    EXPECT_EQ(eval("P.geAudioEngine_play2d('', true, 1)"), "-1");
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0u);
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(AudioBindingsTest, WrongArgumentsAreReportedOrRaised)
{
    ASSERT_EQ(run("n = P.geNode_create()"), "");
    // Each row pairs a call with its outcome. A pointer of the wrong kind, or a null one, is
    // reported under the name self. A missing argument or one of the wrong Lua type raises an
    // argument error naming its position.
    expectWrongCalls({
        {"P.geSimpleAudioEngine_playBackgroundMusic(n, 'Sounds/music.wav', true)", "report:self"},
        {"P.geSimpleAudioEngine_playBackgroundMusic(engine)", "error:bad argument #2"},
        {"P.geSimpleAudioEngine_playBackgroundMusic('engine', 'Sounds/music.wav')", "error:bad argument #1"},
        {"P.geSimpleAudioEngine_stopBackgroundMusic(pointer(nil))", "report:self"},
        {"P.geSimpleAudioEngine_pauseBackgroundMusic()", "error:bad argument #1"},
        {"P.geSimpleAudioEngine_resumeBackgroundMusic(n)", "report:self"},
        {"P.geSimpleAudioEngine_playEffect(engine, 'Sounds/fx.wav', false, 1, 0)", "error:bad argument #6"},
        {"P.geSimpleAudioEngine_playEffect(engine, 'Sounds/fx.wav', false, 'high', 0, 1)", "error:bad argument #4"},
        {"P.geSimpleAudioEngine_playEffect(n, 'Sounds/fx.wav', false, 1, 0, 1)", "report:self"},
        {"P.geSimpleAudioEngine_stopEffect(engine)", "error:bad argument #2"},
        {"P.geSimpleAudioEngine_pauseEffect(engine, 'a')", "error:bad argument #2"},
        {"P.geSimpleAudioEngine_resumeEffect(n, 1)", "report:self"},
        {"P.geSimpleAudioEngine_stopAllEffects({})", "error:bad argument #1"},
        {"P.geSimpleAudioEngine_pauseAllEffects(n)", "report:self"},
        {"P.geSimpleAudioEngine_resumeAllEffects(pointer(nil))", "report:self"},
        {"P.geSimpleAudioEngine_preloadEffect(engine, nil)", "error:bad argument #2"},
        {"P.geSimpleAudioEngine_unloadEffect(n, 'Sounds/fx.wav')", "report:self"},
        {"P.geSimpleAudioEngine_preloadBackgroundMusic(engine)", "error:bad argument #2"},
        {"P.geSimpleAudioEngine_setBackgroundMusicVolume(engine)", "error:bad argument #2"},
        {"P.geSimpleAudioEngine_setEffectsVolume(n, 1)", "report:self"},
        {"P.geAudioEngine_play2d('Sounds/fx.wav', true)", "error:bad argument #3"},
        {"P.geAudioEngine_play2d(nil, true, 1)", "error:bad argument #1"},
        {"P.geAudioEngine_stop()", "error:bad argument #1"},
        {"P.geAudioEngine_pause('one')", "error:bad argument #1"},
        {"P.geAudioEngine_resume({})", "error:bad argument #1"},
        {"P.geAudioEngine_setVolume(0)", "error:bad argument #2"},
        {"P.geAudioEngine_preload()", "error:bad argument #1"},
        {"P.geAudioEngine_preload({})", "error:bad argument #1"},
        {"P.geAudioEngine_uncache(nil)", "error:bad argument #1"},
    });
    // None of the bad calls reached the error handler.
    EXPECT_EQ(eval("#handled"), "0");
    // Refused rows play nothing.
    EXPECT_EQ(eval("select('#', P.geSimpleAudioEngine_playEffect(n, 'Sounds/fx.wav', false, 1, 0, 1))"), "0");
    EXPECT_FALSE(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
    // None of the refused calls started any sound.
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0u);
}

} // namespace
} // namespace e2d::test
