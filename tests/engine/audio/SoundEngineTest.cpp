/*
 * Drives a CDSoundEngine of the test's own, made on first use and released in TearDown, through
 * its source rotation, source groups, buffer table, gains, transport and loading. Each test loads
 * buffers by id, plays them into groups of OpenAL sources, and reads the results back both from
 * the engine and straight from OpenAL. Play calls answer a source name or a failure id. CD_MUTE
 * comes back when the engine, the group or the buffer cannot play. CD_NO_SOURCE comes back when no
 * source is free, the group does not exist, or no context is current. One test swaps in a context
 * factory that makes no context, which TearDown resets.
 */
#include "AudioFixture.h"

#include "engine/audio/CDAsynchBufferLoader.h"
#include "engine/audio/CDSoundEngine.h"
#include "engine/audio/CDSoundSource.h"
#include "engine/audio/OpenALContext.h"
#include "engine/core/AutoreleasePool.h"
#include "host/runtime/NotificationCenter.h"

#include <AL/alc.h>

#include <atomic>
#include <set>

namespace e2d {
namespace {

using sound::CD_MUTE;
using sound::CD_NO_SOURCE;
using sound::CDSoundEngine;
using sound::CDSoundSource;

class SoundEngineTest : public test::AudioFixture {
protected:
    // Releases the engine before the fixture's own teardown, and clears the context factory so one
    // test's failing factory does not reach the next test's engine.
    void TearDown() override
    {
        if (_engine) {
            _engine->release();
        }
        OpenALContext::setContextFactory(nullptr);
        test::AudioFixture::TearDown();
    }

    CDSoundEngine* engine()
    {
        if (!_engine) {
            // Made once per test and retained, so it lives until TearDown's release.
            _engine = CDSoundEngine::create();
            _engine->retain();
        }
        return _engine;
    }

    // Loads a mono tone into the sound id.
    bool load(int soundId, const std::string& name, double seconds = 1.0)
    {
        return engine()->loadBuffer(soundId, sound(name, {test::wav16(), 1, 44100, static_cast<int64_t>(44100 * seconds)}));
    }

    // Pitch 1, pan 0 and gain 1; looping by default, so sources stay busy through a test.
    ALuint play(int soundId, int group = 0, bool loop = true)
    {
        return engine()->playSound(soundId, group, 1.0f, 0.0f, 1.0f, loop);
    }

    static bool isSource(ALuint result) { return result != CD_MUTE && result != CD_NO_SOURCE; }

    CDSoundEngine* _engine = nullptr;
};

TEST_F(SoundEngineTest, TheThirtyThirdEffectTakesTheSourceOfTheFirst)
{
    ASSERT_TRUE(load(0, "tone.wav"));
    ASSERT_TRUE(engine()->functioning());
    // 32 sources in all, so the 33rd play of a looping sound must take one that is still playing:
    // the first.
    EXPECT_EQ(engine()->sourceTotal(), 32);
    std::vector<ALuint> sources;
    for (int i = 0; i < 33; ++i) {
        sources.push_back(play(0));
        ASSERT_TRUE(isSource(sources.back())) << i;
    }
    EXPECT_EQ(std::set<ALuint>(sources.begin(), sources.begin() + 32).size(), 32u);
    EXPECT_EQ(sources[32], sources[0]);
    EXPECT_EQ(sourceState(sources[0]), AL_PLAYING); // now the 33rd effect
}

TEST_F(SoundEngineTest, ANonInterruptibleGroupSkipsPlayingSources)
{
    ASSERT_TRUE(load(0, "tone.wav"));
    // Group 0 may no longer cut off its playing sources, so once all 32 are busy the next play
    // gets none.
    engine()->setSourceGroupNonInterruptible(0, true);
    std::vector<ALuint> sources;
    for (int i = 0; i < 32; ++i) {
        sources.push_back(play(0));
        ASSERT_TRUE(isSource(sources.back())) << i;
    }
    EXPECT_EQ(play(0), CD_NO_SOURCE);
    // Stopping one frees exactly that source for the next play.
    engine()->stopSound(sources[7]);
    EXPECT_EQ(play(0), sources[7]);
}

TEST_F(SoundEngineTest, TheBufferTableGrowsBySixteens)
{
    engine();
    // 64 zero samples of 16-bit mono, 128 bytes.
    const int16_t pcm[64] = {};
    EXPECT_EQ(engine()->getBufferTotal(), 64);
    // The table grows in steps of 16 until the id fits: id 64 needs 65 slots, so 80; id 95 fits in
    // 96; id 130 needs 131, so 96 → 112 → 128 → 144.
    struct Case {
        int soundId;
        int total;
    } cases[] = {{64, 80}, {80, 96}, {95, 96}, {130, 144}};
    for (const Case& c : cases) {
        EXPECT_TRUE(engine()->loadBufferFromData(c.soundId, pcm, AL_FORMAT_MONO16, sizeof(pcm), 44100)) << c.soundId;
        EXPECT_EQ(engine()->getBufferTotal(), c.total) << c.soundId;
        EXPECT_TRUE(engine()->validateBufferId(c.soundId)) << c.soundId;
    }
    // A negative id and null data are refused, and the failed id is marked BUFFER_FAILED.
    EXPECT_FALSE(engine()->loadBufferFromData(-1, pcm, AL_FORMAT_MONO16, sizeof(pcm), 44100));
    EXPECT_FALSE(engine()->loadBufferFromData(3, nullptr, AL_FORMAT_MONO16, 0, 44100));
    EXPECT_EQ(engine()->getBufferState(3), CDSoundEngine::BUFFER_FAILED);
    // A loaded id loads again over its old data.
    EXPECT_TRUE(engine()->loadBufferFromData(64, pcm, AL_FORMAT_MONO16, 32, 22050));
    // The reload's new rate replaces the old one.
    EXPECT_EQ(engine()->bufferFrequencyInHertz(64), 22050);
}

TEST_F(SoundEngineTest, BufferDurationsFollowTheFormat)
{
    // Zeros enough for the largest case, one second of 16-bit stereo.
    std::vector<uint8_t> pcm(176400);
    // Duration is bytes ÷ (rate × channels × bytes per sample): 44,100 bytes of 16-bit stereo is
    // 44,100 ÷ (44,100 × 4) = 0.25 s.
    struct Case {
        ALenum format;
        int bytes;
        float seconds;
    } cases[] = {
        {AL_FORMAT_MONO8, 44100, 1.0f},
        {AL_FORMAT_MONO16, 88200, 1.0f},
        {AL_FORMAT_STEREO8, 88200, 1.0f},
        {AL_FORMAT_STEREO16, 176400, 1.0f},
        {AL_FORMAT_STEREO16, 44100, 0.25f},
    };
    int soundId = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(engine()->loadBufferFromData(soundId, pcm.data(), c.format, c.bytes, 44100)) << soundId;
        EXPECT_FLOAT_EQ(engine()->bufferDurationInSeconds(soundId), c.seconds) << soundId;
        EXPECT_EQ(engine()->bufferSizeInBytes(soundId), c.bytes) << soundId;
        ++soundId;
    }
    // Id 40 was never loaded, so both answers are −1.
    EXPECT_EQ(engine()->bufferDurationInSeconds(40), -1.0f);
    EXPECT_EQ(engine()->bufferSizeInBytes(40), -1);
}

TEST_F(SoundEngineTest, MutingKeepsTheMasterGainForUnmuting)
{
    engine()->setMasterGain(0.4f);
    // Muting sets the listener gain to 0 and keeps the master gain.
    engine()->setMute(true);
    ALfloat listener = -1;
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.0f);
    EXPECT_FLOAT_EQ(engine()->masterGain(), 0.4f);
    engine()->setMasterGain(0.6f); // kept for later while muted
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.0f);
    // Unmuting applies the gain set last, not the one from before muting.
    engine()->setMute(false);
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(listener, 0.6f);
    EXPECT_TRUE(engine()->getGainWorks());
}

TEST_F(SoundEngineTest, TransportOfOneSoundAndOfAll)
{
    ASSERT_TRUE(load(0, "tone.wav"));
    const ALuint a = play(0);
    const ALuint b = play(0);
    engine()->resumeSound(a); // playing: nothing changes
    EXPECT_EQ(sourceState(a), AL_PLAYING);
    engine()->pauseSound(a);
    EXPECT_EQ(sourceState(a), AL_PAUSED);
    engine()->resumeSound(a);
    EXPECT_EQ(sourceState(a), AL_PLAYING);
    engine()->stopSound(a);
    engine()->resumeSound(a); // stopped: stays stopped
    EXPECT_EQ(sourceState(a), AL_STOPPED);

    // Pause all touches only what plays, and resume all only what is paused, so a stopped source
    // stays stopped.
    engine()->pauseAllSounds();
    EXPECT_EQ(sourceState(b), AL_PAUSED);
    EXPECT_EQ(sourceState(a), AL_STOPPED);
    engine()->resumeAllSounds();
    EXPECT_EQ(sourceState(b), AL_PLAYING);
    EXPECT_EQ(sourceState(a), AL_STOPPED);
    engine()->stopAllSounds();
    EXPECT_EQ(sourceState(b), AL_STOPPED);

    // A disabled engine answers CD_MUTE, as does an id with no buffer; a group that does not exist
    // answers CD_NO_SOURCE.
    engine()->setEnabled(false);
    EXPECT_EQ(play(0), CD_MUTE);
    engine()->setEnabled(true);
    EXPECT_TRUE(isSource(play(0)));
    EXPECT_EQ(play(5), CD_MUTE);     // nothing loaded there
    EXPECT_EQ(play(0, 3), CD_NO_SOURCE); // no such group
}

TEST_F(SoundEngineTest, WithoutAContextTheEngineIsNotFunctioning)
{
    // A factory that makes no context, so the engine starts without one.
    OpenALContext::setContextFactory([](ALCdevice*, const ALCint*) -> ALCcontext* { return nullptr; });
    EXPECT_FALSE(engine()->functioning());
    EXPECT_EQ(engine()->sourceTotal(), 0);
    EXPECT_EQ(OpenALContext::device(), nullptr); // nothing left open
    EXPECT_FALSE(load(0, "tone.wav"));
    EXPECT_EQ(play(0), CD_MUTE);
    EXPECT_EQ(engine()->soundSourceForSound(0, 0), nullptr);
    // Without a context these calls must still return; nothing else is asked of them.
    engine()->stopAllSounds();
    engine()->setMute(true);
    engine()->setMute(false);
}

TEST_F(SoundEngineTest, SourceGroupsMayNotNameMoreSourcesThanExist)
{
    ASSERT_TRUE(load(0, "tone.wav"));
    // Two groups of 16 split the 32 sources in order.
    EXPECT_TRUE(engine()->defineSourceGroups(std::vector<int>{16, 16}));
    ASSERT_EQ(engine()->sourceGroupTotal(), 2);
    // Each status holds its source's index shifted up one bit: group 1 runs from 16 << 1 = 32 to
    // 31 << 1 = 62.
    EXPECT_EQ(engine()->getSourceGroup(1)->statuses.front(), 16 << 1);
    EXPECT_EQ(engine()->getSourceGroup(1)->statuses.back(), 31 << 1);

    // Refused: 40 sources, a negative size, and 33, one more than exist; each refusal keeps the
    // groups already defined.
    struct Case {
        const char* name;
        std::vector<int> sizes;
    } refused[] = {{"too many", {20, 20}}, {"negative", {-1, 4}}, {"one too many", {33}}};
    for (const Case& c : refused) {
        EXPECT_FALSE(engine()->defineSourceGroups(c.sizes)) << c.name;
        EXPECT_EQ(engine()->sourceGroupTotal(), 2) << c.name; // kept
    }
    // Group 1 takes only its own sources.
    const ALuint source = play(0, 1);
    // A play in group 1 takes the group's first source, index 16.
    EXPECT_EQ(source, engine()->getSourceInfo(16).sourceId);
}

TEST_F(SoundEngineTest, ADisabledGroupStopsItsSourcesAndRefusesToPlay)
{
    ASSERT_TRUE(load(0, "tone.wav"));
    ASSERT_TRUE(engine()->defineSourceGroups(std::vector<int>{16, 16}));
    EXPECT_TRUE(engine()->sourceGroupEnabled(1));
    const ALuint playing = play(0, 1);
    // Disabling stops what the group plays and makes later plays in it answer CD_MUTE, while group
    // 0 plays on.
    engine()->setSourceGroupEnabled(1, false);
    EXPECT_FALSE(engine()->sourceGroupEnabled(1));
    EXPECT_EQ(sourceState(playing), AL_STOPPED);
    EXPECT_EQ(play(0, 1), CD_MUTE);
    EXPECT_TRUE(isSource(play(0, 0)));
    engine()->setSourceGroupEnabled(1, true);
    EXPECT_TRUE(isSource(play(0, 1)));
}

TEST_F(SoundEngineTest, UnloadingDetachesTheBufferFromItsSources)
{
    ASSERT_TRUE(load(0, "tone.wav"));
    const ALuint source = play(0);
    // Unloading stops the source and detaches the buffer, so AL_BUFFER reads 0.
    EXPECT_TRUE(engine()->unloadBuffer(0));
    EXPECT_EQ(sourceState(source), AL_STOPPED);
    ALint attached = -1;
    alGetSourcei(source, AL_BUFFER, &attached);
    EXPECT_EQ(attached, 0);
    EXPECT_FALSE(engine()->validateBufferId(0));
    EXPECT_EQ(play(0), CD_MUTE);
    // An id beyond the table has nothing to unload.
    EXPECT_FALSE(engine()->unloadBuffer(500));
    EXPECT_TRUE(load(0, "again.wav"));
    EXPECT_TRUE(isSource(play(0)));
}

TEST_F(SoundEngineTest, AsynchronousLoadingEndsWithFullProgressAndOneNotice)
{
    struct Notices {
        // Atomics, since the observer may run on whichever thread posts the notice.
        std::atomic<int> count{0};
        std::atomic<float> progress{-1};
    } notices;
    CDSoundEngine* soundEngine = engine();
    host::NotificationCenter::defaultCenter().addObserver(&notices, sound::kCDN_AsynchLoadComplete,
                                                          [&](const host::Notification&) {
                                                              notices.progress = soundEngine->asynchLoadProgress();
                                                              ++notices.count;
                                                          });
    const std::string a = sound("a.ogg", {test::oggVorbis(), 2, 44100, 22050});
    const std::string b = sound("b.flac", {test::flac16(), 1, 22050, 22050});
    const std::string broken = dir.file("broken.wav");
    ASSERT_TRUE(test::writeBytes(broken, "RIFF"));
    // Ids 2 and 3 load; id 70 is a four-byte file and fails, yet still grows the table from 64 to
    // 80.
    soundEngine->loadBuffersAsynchronously({sound::CDBufferLoadRequest::create(2, a),
                                            sound::CDBufferLoadRequest::create(70, broken),
                                            sound::CDBufferLoadRequest::create(3, b)});
    // Waits for all three, so the notice has been posted before the checks.
    soundEngine->waitForAsynchronousLoads();
    host::NotificationCenter::defaultCenter().removeObserver(&notices);

    // One notice for the whole batch, posted with progress already at 1.
    EXPECT_EQ(notices.count.load(), 1);
    EXPECT_FLOAT_EQ(notices.progress.load(), 1.0f);
    EXPECT_FLOAT_EQ(soundEngine->asynchLoadProgress(), 1.0f);
    EXPECT_TRUE(soundEngine->validateBufferId(2));
    EXPECT_TRUE(soundEngine->validateBufferId(3));
    EXPECT_EQ(soundEngine->getBufferState(70), CDSoundEngine::BUFFER_FAILED);
    EXPECT_EQ(soundEngine->getBufferTotal(), 80); // grown for the failed one too
    // 22,050 frames at 22,050 Hz is one second.
    EXPECT_FLOAT_EQ(soundEngine->bufferDurationInSeconds(3), 1.0f);
}

TEST_F(SoundEngineTest, ASoundSourceKeepsItsSourceUntilReleased)
{
    ASSERT_TRUE(load(0, "tone.wav"));
    CDSoundSource* held = engine()->soundSourceForSound(0, 0);
    ASSERT_NE(held, nullptr);
    // Retained, the source is kept out of the rotation: 40 plays, more than the 32 sources, never
    // take it.
    held->retain();
    const ALuint mine = held->getSourceId();
    for (int i = 0; i < 40; ++i) {
        EXPECT_NE(play(0), mine) << i;
    }
    EXPECT_EQ(held->soundId(), 0);
    EXPECT_FLOAT_EQ(held->durationInSeconds(), 1.0f);

    // Muting sets the OpenAL gain to 0 but keeps the source's own gain, 0.5, for unmuting.
    held->setGain(0.5f);
    held->setMute(true);
    EXPECT_FLOAT_EQ(held->gain(), 0.5f);
    ALfloat gain = -1;
    alGetSourcef(mine, AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);
    held->setMute(false);
    alGetSourcef(mine, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);

    held->setPan(-0.5f);
    held->setPitch(1.5f);
    held->setLooping(true);
    EXPECT_FLOAT_EQ(held->pan(), -0.5f);
    EXPECT_FLOAT_EQ(held->pitch(), 1.5f);
    EXPECT_TRUE(held->looping());
    EXPECT_TRUE(held->play());
    EXPECT_TRUE(held->isPlaying());
    // Disabling stops the source and refuses further play.
    held->setEnabled(false);
    EXPECT_FALSE(held->isPlaying());
    EXPECT_FALSE(held->play());

    held->release();
    // Drains the current autorelease pool after the release, before the rotation is checked.
    PoolManager::getInstance()->getCurrentPool()->clear();
    // Unlocked: the rotation reaches it again.
    std::set<ALuint> taken;
    // 32 plays go once round all 32 sources, so the released one comes up exactly once.
    for (int i = 0; i < 32; ++i) {
        taken.insert(play(0));
    }
    EXPECT_EQ(taken.count(mine), 1u);
}

TEST_F(SoundEngineTest, PlayingWithoutACurrentContextPostsTheBadContextNotice)
{
    ASSERT_TRUE(load(0, "tone.wav"));
    int notices = 0;
    host::NotificationCenter::defaultCenter().addObserver(&notices, sound::kCDN_BadAlContext,
                                                          [&](const host::Notification&) { ++notices; });
    // With no current context, play answers CD_NO_SOURCE and posts the bad-context notice once.
    alcMakeContextCurrent(nullptr);
    EXPECT_EQ(play(0), CD_NO_SOURCE);
    // Restores the engine's context, so that later plays and the teardown have one.
    alcMakeContextCurrent(engine()->openALContext());
    host::NotificationCenter::defaultCenter().removeObserver(&notices);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(isSource(play(0)));
}

} // namespace
} // namespace e2d
