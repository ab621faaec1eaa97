/*
 * Drives the sound manager and the simple audio engine through the host audio session and checks
 * what the session, OpenAL and the music player show. The tests cover how the manager mode and
 * other playing audio choose the session category and whether music plays. They also cover the
 * one-time announcement of asynchronous creation, interruptions detaching and restoring the OpenAL
 * context, and resign, return and terminate notices. The rest covers disabling, muting, the music
 * completion listener and looping. Every check goes through the shared singletons that the
 * fixture's TearDown ends, and music is timed with the fixture's real-time pump.
 */
#include "AudioFixture.h"

#include "engine/audio/CDAudioManager.h"
#include "engine/audio/CDSoundEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/audio/SimpleAudioEngineImpl.h"
#include "host/audio/AudioSession.h"
#include "host/runtime/NotificationCenter.h"

#include <AL/alc.h>

namespace e2d {
namespace {

using host::AudioSession;
using sound::CDAudioManager;
using sound::SimpleAudioEngine;
using test::SoundSpec;

class AudioManagerTest : public test::AudioFixture {
protected:
    AudioSession& session() { return AudioSession::sharedInstance(); }
    // Calling manager() creates the shared manager when none exists; the tests at 812 and 910 rely
    // on this.
    CDAudioManager* manager() { return CDAudioManager::sharedManager(); }
    SimpleAudioEngine* audio() { return SimpleAudioEngine::getInstance(); }
    sound::CDLongAudioSource* music() { return manager()->backgroundMusic(); }
    // The music position in seconds, used to check where a restart, resume or loop left it.
    double musicTime() { return music()->audioSourcePlayer()->getCurrentTime(); }

    std::string song(const std::string& name, double seconds = 3.0)
    {
        // Stereo Ogg Vorbis at 44.1 kHz; three seconds are 132300 frames.
        return sound(name, {test::oggVorbis(), 2, 44100, static_cast<int64_t>(44100 * seconds)});
    }
};

TEST_F(AudioManagerTest, TheModeDecidesTheCategoryAndWhetherMusicPlays)
{
    // Per mode and other-audio flag, the expected session category and whether music would play.
    // Modes 0 and 2 give way to other audio; modes 1, 3 and 4 keep music.
    struct Case {
        int mode;
        bool otherAudio;
        const char* category;
        bool music;
    } cases[] = {
        {0, false, AudioSession::CategoryAmbient, false},
        {1, true, AudioSession::CategorySoloAmbient, true},
        {2, false, AudioSession::CategorySoloAmbient, true},
        {2, true, AudioSession::CategoryAmbient, false},
        {3, true, AudioSession::CategoryPlayback, true},
        {4, false, AudioSession::CategoryPlayAndRecord, true},
        {7, true, AudioSession::CategoryAmbient, false}, // as mode 2
        {7, false, AudioSession::CategorySoloAmbient, true},
    };
    for (const Case& c : cases) {
        // The flag is set before setMode because the mode reads it when it is chosen.
        session().setOtherAudioPlaying(c.otherAudio);
        manager()->setMode(static_cast<sound::tAudioManagerMode>(c.mode));
        EXPECT_EQ(session().category(), c.category) << c.mode << " " << c.otherAudio;
        EXPECT_EQ(manager()->willPlayBackgroundMusic(), c.music) << c.mode << " " << c.otherAudio;
    }
    EXPECT_FALSE(manager()->isDeviceMuted());
    // An empty audio route is what the manager reports as a muted device.
    session().setAudioRoute("");
    EXPECT_TRUE(manager()->isDeviceMuted());
}

TEST_F(AudioManagerTest, CreationIsAnnouncedOnceAndMayHappenOnAThreadOfItsOwn)
{
    // Atomic because the announcement can come from the creating thread. The observer is keyed by
    // this address and removed before the counter goes out of scope.
    std::atomic<int> notices{0};
    host::NotificationCenter::defaultCenter().addObserver(&notices, sound::kCDN_AudioManagerInitialised,
                                                          [&](const host::Notification&) { ++notices; });
    EXPECT_EQ(CDAudioManager::sharedManagerState(), sound::kAMStateUninitialised);
    CDAudioManager::initAsynchronously(sound::kAMM_FxPlusMusic);
    ASSERT_TRUE(pump([&] { return notices.load() > 0; }));
    EXPECT_EQ(CDAudioManager::sharedManagerState(), sound::kAMStateInitialised);
    EXPECT_EQ(manager()->mode(), sound::kAMM_FxPlusMusic);
    EXPECT_TRUE(manager()->soundEngine()->functioning());
    // A later access must not announce creation again; the count below stays 1.
    manager();
    host::NotificationCenter::defaultCenter().removeObserver(&notices);
    EXPECT_EQ(notices.load(), 1);
}

TEST_F(AudioManagerTest, WithOtherAudioPlayingMusicLoadsButDoesNotPlay)
{
    session().setOtherAudioPlaying(true);
    // No manager exists yet, so no category is set; the first music call creates the manager and
    // the category.
    EXPECT_EQ(session().category(), "");
    const std::string path = song("song.ogg");
    audio()->playBackgroundMusic(path.c_str(), true);
    EXPECT_EQ(session().category(), AudioSession::CategoryAmbient);
    ASSERT_NE(music()->audioSourcePlayer(), nullptr);
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    EXPECT_FALSE(audio()->willPlayBackgroundMusic());
    // Effects still play.
    const std::string effect = sound("fx.wav", {test::wav16(), 1, 44100, 44100});
    // Here the effect id is an OpenAL source name, so it is passed straight to sourceState.
    const unsigned int id = audio()->playEffect(effect.c_str());
    EXPECT_EQ(sourceState(id), AL_PLAYING);
}

TEST_F(AudioManagerTest, PlayingTheSameMusicAgainRestartsIt)
{
    const std::string path = song("song.ogg");
    audio()->playBackgroundMusic(path.c_str(), true);
    ASSERT_TRUE(audio()->isBackgroundMusicPlaying());
    pumpFor(0.5);
    EXPECT_GT(musicTime(), 0.3);
    audio()->playBackgroundMusic(path.c_str(), true);
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    // Playing the path already loaded starts it over: after 0.5 s the position was past 0.3, now
    // it is under 0.15.
    EXPECT_LT(musicTime(), 0.15);

    // Pause and resume; after a stop, resume does nothing.
    audio()->pauseBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    audio()->resumeBackgroundMusic();
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    audio()->stopBackgroundMusic(true);
    audio()->resumeBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    // After a stop only a rewind plays the music again, from the start.
    audio()->rewindBackgroundMusic();
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, MusicThatCannotBeOpenedLeavesTheChannelSilent)
{
    // The broken files plus one that does not exist; each must leave no player, and every
    // transport call on the empty channel must keep it silent.
    std::vector<std::string> paths = test::writeBadSoundFiles(dir);
    paths.push_back(dir.file("missing.ogg"));
    for (const std::string& path : paths) {
        audio()->playBackgroundMusic(path.c_str(), true);
        EXPECT_EQ(music()->audioSourcePlayer(), nullptr) << path;
        EXPECT_FALSE(audio()->isBackgroundMusicPlaying()) << path;
        audio()->pauseBackgroundMusic();
        audio()->resumeBackgroundMusic();
        audio()->setBackgroundMusicVolume(0.5f);
        EXPECT_FALSE(audio()->isBackgroundMusicPlaying()) << path;
    }
}

TEST_F(AudioManagerTest, AnInterruptionDetachesTheContextAndItsEndRestoresIt)
{
    const std::string path = song("song.ogg");
    const std::string effect = sound("fx.wav", {test::wav16(), 1, 44100, 44100});
    audio()->playBackgroundMusic(path.c_str(), true);
    ASSERT_TRUE(audio()->isBackgroundMusicPlaying());
    // Kept to check that the interruption's end brings back this same context, not a new one.
    ALCcontext* context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);

    session().beginInterruption();
    EXPECT_TRUE(manager()->interrupted());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(session().isActive());
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying()); // paused by the session

    session().endInterruption();
    EXPECT_FALSE(manager()->interrupted());
    EXPECT_EQ(alcGetCurrentContext(), context);
    EXPECT_TRUE(session().isActive());
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    const unsigned int id = audio()->playEffect(effect.c_str());
    EXPECT_EQ(sourceState(id), AL_PLAYING);
}

TEST_F(AudioManagerTest, AnEffectPlayedDuringAnInterruptionBringsTheContextBack)
{
    const std::string effect = sound("fx.wav", {test::wav16(), 1, 44100, 44100});
    // Preloaded while a context exists, so the play during the interruption only has to start a
    // source.
    audio()->preloadEffect(effect.c_str());
    session().beginInterruption();
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    // The failed start posts the bad-context notice; the manager resumes.
    EXPECT_EQ(audio()->playEffect(effect.c_str()), sound::CD_NO_SOURCE);
    // The failed play leaves the interruption: the context is current again and the next play
    // sounds.
    EXPECT_FALSE(manager()->interrupted());
    EXPECT_NE(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(sourceState(audio()->playEffect(effect.c_str())), AL_PLAYING);
}

TEST_F(AudioManagerTest, TheContextComesBackEvenWhenTheSessionStaysInactive)
{
    // Creates the manager first so it is there to handle the interruption.
    manager();
    session().beginInterruption();
    const int before = session().activationAttempts();
    // More failures than the retries allow, so activation never succeeds; the context is restored
    // anyway.
    session().failNextActivations(100);
    session().endInterruption(); // eleven attempts, half a second apart
    EXPECT_EQ(session().activationAttempts() - before, 1 + CDAudioManager::kActivationRetries);
    EXPECT_FALSE(session().isActive());
    EXPECT_NE(alcGetCurrentContext(), nullptr);
}

TEST_F(AudioManagerTest, ResigningStopsTheMusicAndReturningPlaysItOnWhereItWas)
{
    // Stop-and-play: resigning pauses the music and saves its place, returning plays it on from
    // there.
    manager()->setResignBehavior(sound::kAMRBStopPlay, true);
    const std::string path = song("song.ogg");
    audio()->playBackgroundMusic(path.c_str(), true);
    pumpFor(0.5);
    host::NotificationCenter& center = host::NotificationCenter::defaultCenter();

    center.post(sound::kApplicationWillResignActiveNotification);
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    EXPECT_TRUE(music()->systemPaused);
    const double saved = music()->systemPauseLocation;
    // After 0.5 s of playing, the saved place is past 0.3 s.
    EXPECT_GT(saved, 0.3);
    EXPECT_EQ(session().category(), AudioSession::CategoryAmbient);

    center.post(sound::kApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    EXPECT_FALSE(music()->systemPaused);
    // The resumed position may sit a hundredth below the saved one and at most 0.3 s past it.
    EXPECT_GE(musicTime(), saved - 0.01);
    EXPECT_LT(musicTime(), saved + 0.3);
    EXPECT_EQ(session().category(), AudioSession::CategorySoloAmbient);

    center.post(sound::kApplicationWillTerminateNotification);
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, ADisabledChannelPausesSilentlyAtTheStart)
{
    const std::string path = song("song.ogg");
    audio()->playBackgroundMusic(path.c_str(), true);
    pumpFor(0.3);
    // Disabling pauses the music and rewinds it to 0; it stays paused, and play is refused until
    // the channel is enabled again.
    manager()->setEnabled(false);
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    EXPECT_EQ(musicTime(), 0.0);
    pumpFor(0.2);
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    EXPECT_FALSE(music()->play()); // refused while disabled
    EXPECT_FALSE(manager()->soundEngine()->enabled());
    manager()->setEnabled(true);
    EXPECT_TRUE(music()->play());
}

TEST_F(AudioManagerTest, MutingSilencesEffectsAndMusicAndKeepsTheirLevels)
{
    const std::string path = song("song.ogg");
    audio()->playBackgroundMusic(path.c_str(), true);
    audio()->setBackgroundMusicVolume(0.7f);
    audio()->setEffectsVolume(0.4f);
    // Muting zeroes the music player's volume and the listener gain that carries the effects
    // level; unmuting restores 0.7 and 0.4.
    manager()->setMute(true);
    EXPECT_EQ(music()->audioSourcePlayer()->getVolume(), 0.0f);
    ALfloat listener = -1;
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.0f);
    // Muted music is not resumed.
    audio()->pauseBackgroundMusic();
    audio()->resumeBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    manager()->setMute(false);
    EXPECT_FLOAT_EQ(music()->audioSourcePlayer()->getVolume(), 0.7f);
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(listener, 0.4f);
}

TEST_F(AudioManagerTest, TheCompletionListenerHearsTheEndOfTheMusic)
{
    int finished = 0;
    // Called once when a non-looping song ends, after which the music is stopped at position 0.
    manager()->setBackgroundMusicCompletionListener([&] { ++finished; });
    const std::string path = song("short.ogg", 0.3);
    audio()->playBackgroundMusic(path.c_str(), false);
    ASSERT_TRUE(pump([&] { return finished > 0; }));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    EXPECT_EQ(musicTime(), 0.0);
}

TEST_F(AudioManagerTest, LoopingMusicPlaysPastItsEnd)
{
    int finished = 0;
    manager()->setBackgroundMusicCompletionListener([&] { ++finished; });
    const std::string path = song("loop.ogg", 0.3);
    audio()->playBackgroundMusic(path.c_str(), true);
    // 0.8 s of a 0.3 s looping song: its position has wrapped below the length and the listener is
    // never called.
    pumpFor(0.8);
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    EXPECT_EQ(finished, 0);
    EXPECT_LT(musicTime(), 0.3);
}

} // namespace
} // namespace e2d
