#include "AudioFixture.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioEngineImpl.h"
#include "engine/audio/AudioTaskPool.h"
#include "tests/engine/platform/LogCapture.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <limits>

namespace e2d {
namespace {

using experimental::AudioEngine;
using experimental::AudioEngineImpl;
using experimental::AudioProfile;
using State = AudioEngine::AudioState;
using test::SoundSpec;

class AudioEngineTest : public test::AudioFixture {
protected:
    AudioEngineImpl* impl() const { return AudioEngine::getImpl(); }

    // A short mono tone.
    std::string tone(const std::string& name, double seconds = 0.2)
    {
        return sound(name, {test::wav16(), 1, 44100, static_cast<int64_t>(44100 * seconds)});
    }

    bool started(int id)
    {
        return pump([&] { return AudioEngine::getState(id) == State::PLAYING; });
    }
    bool retired(int id, double timeout = 5.0)
    {
        return pump([&] { return AudioEngine::getState(id) == State::ERROR; }, timeout);
    }
};

TEST_F(AudioEngineTest, ShortEffectIsRetiredAtTheFirstPollAfterItsEnd)
{
    const std::string path = tone("short.wav");
    const int id = AudioEngine::play2d(path);
    ASSERT_EQ(id, 0);
    ASSERT_TRUE(started(id));
    const ALuint source = impl()->getSource(id);
    EXPECT_TRUE(impl()->isSourceInUse(source));
    EXPECT_TRUE(impl()->isUpdateScheduled());

    // Scheduler time advances 10 ms per step; the id must go at most one
    // 0.05 s period after the source is seen stopped.
    double clock = 0;
    double stoppedAt = -1;
    // The source is looked at right before each step, after the wait, so a
    // stop during the wait is seen before the step's poll can retire the id.
    while (AudioEngine::getState(id) != State::ERROR && clock < 5.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        clock += 0.01;
        if (stoppedAt < 0 && sourceState(source) == AL_STOPPED) {
            stoppedAt = clock;
        }
        step(0.01f);
    }
    ASSERT_GE(stoppedAt, 0.0) << "the id went before its source stopped";
    EXPECT_EQ(AudioEngine::getState(id), State::ERROR);
    EXPECT_LE(clock - stoppedAt, AudioEngineImpl::kUpdateInterval + 0.011);
    EXPECT_FALSE(impl()->isSourceInUse(source));
    EXPECT_TRUE(AudioEngine::getAudioIDs(path).empty());

    // The last player gone, the timer stops; the next play brings it back.
    EXPECT_FALSE(impl()->isUpdateScheduled());
    const int again = AudioEngine::play2d(path);
    EXPECT_EQ(again, 1);
    EXPECT_TRUE(impl()->isUpdateScheduled());
}

TEST_F(AudioEngineTest, PlayingTheSameFileTwiceDecodesItOnce)
{
    const std::string path = tone("twice.wav", 1.0);
    const int first = AudioEngine::play2d(path, true);
    const auto cache = impl()->getCache(path);
    ASSERT_TRUE(started(first));
    const int second = AudioEngine::play2d(path, true);
    EXPECT_EQ(impl()->getCache(path), cache);
    // Its data ready, the second id starts inside play2d.
    EXPECT_EQ(AudioEngine::getState(second), State::PLAYING);
    EXPECT_EQ(AudioEngine::getAudioIDs(path), (std::list<int>{first, second}));
    EXPECT_NE(impl()->getSource(first), impl()->getSource(second));
    EXPECT_FALSE(cache->isStreamed());
}

TEST_F(AudioEngineTest, OneMebibyteOfPcmIsTheLargestWholeFile)
{
    // Mono 16-bit: 524,288 frames are exactly 1 MiB.
    struct Case {
        const char* name;
        int64_t frames;
        bool streamed;
    } cases[] = {{"exact.wav", 524288, false}, {"over.wav", 524289, true}};
    for (const Case& c : cases) {
        const std::string path = sound(c.name, {test::wav16(), 1, 44100, c.frames});
        const int id = AudioEngine::play2d(path);
        ASSERT_NE(id, -1) << c.name;
        ASSERT_TRUE(started(id)) << c.name;
        EXPECT_EQ(impl()->getCache(path)->isStreamed(), c.streamed) << c.name;
        AudioEngine::stop(id);
    }
}

TEST_F(AudioEngineTest, LargeFileStreamsLoopingAndEndsWhenNotLooping)
{
    // 1.5 s of 192 kHz stereo: 1.1 MiB of PCM, so it streams.
    const SoundSpec spec{test::wav16(), 2, 192000, 192000 * 3 / 2};
    const std::string looped = sound("loop.wav", spec);
    const std::string once = sound("once.wav", spec);

    const int loopId = AudioEngine::play2d(looped, true);
    const int onceId = AudioEngine::play2d(once, false);
    ASSERT_TRUE(started(loopId));
    ASSERT_TRUE(started(onceId));
    ASSERT_TRUE(impl()->getCache(looped)->isStreamed());

    // The single pass ends and is retired; the loop plays on past its length.
    EXPECT_TRUE(retired(onceId, 6.0));
    pumpFor(0.6);
    EXPECT_EQ(AudioEngine::getState(loopId), State::PLAYING);
    EXPECT_EQ(sourceState(impl()->getSource(loopId)), AL_PLAYING);

    // Stopping wakes and joins the streaming thread promptly.
    const auto before = std::chrono::steady_clock::now();
    const ALuint source = impl()->getSource(loopId);
    AudioEngine::stop(loopId);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), 0.5);
    EXPECT_EQ(AudioEngine::getState(loopId), State::ERROR);
    EXPECT_NE(sourceState(source), AL_PLAYING);
    EXPECT_FALSE(impl()->isSourceInUse(source));
}

TEST_F(AudioEngineTest, AnIdStoppedBeforeItsFileIsReadyNeverSounds)
{
    const std::string path = tone("early.wav", 0.5);
    const int id = AudioEngine::play2d(path);
    const ALuint source = impl()->getSource(id);
    AudioEngine::stop(id);
    EXPECT_EQ(AudioEngine::getState(id), State::ERROR);
    EXPECT_FALSE(impl()->isSourceInUse(source));

    // The decode ends and its start step runs: it finds no player.
    impl()->getCache(path)->waitUntilFinished();
    bool sounded = false;
    pump([&] {
        sounded = sounded || sourceState(source) == AL_PLAYING;
        return false;
    }, 0.3);
    EXPECT_FALSE(sounded);
    ALint buffer = -1;
    alGetSourcei(source, AL_BUFFER, &buffer);
    EXPECT_EQ(buffer, 0);
}

TEST_F(AudioEngineTest, ThirtyTwoLiveIdsAtMost)
{
    test::LogCapture log;
    const std::string path = tone("many.wav", 1.0);
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(AudioEngine::play2d(path, true), i);
    }
    // Refused also while some are still decoding.
    EXPECT_EQ(AudioEngine::play2d(path, true), -1);
    EXPECT_TRUE(log.contains("Fail to play " + path + " cause by limited max instance of AudioEngine"));
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 32u);
    AudioEngine::stop(5);
    EXPECT_EQ(AudioEngine::play2d(path, true), 32);
}

TEST_F(AudioEngineTest, MissingFileAnswersMinusOneButStartsTheBackEnd)
{
    test::LogCapture log;
    EXPECT_EQ(AudioEngine::getImpl(), nullptr);
    EXPECT_EQ(AudioEngine::play2d(dir.file("nowhere.wav")), -1);
    EXPECT_NE(AudioEngine::getImpl(), nullptr);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(AudioEngineTest, ProfilesLimitInstancesAndDelay)
{
    test::LogCapture log;
    const std::string path = tone("profiled.wav", 1.0);

    AudioProfile two;
    two.name = "two";
    two.maxInstances = 2;
    EXPECT_NE(AudioEngine::play2d(path, true, 1.0f, &two), -1);
    EXPECT_NE(AudioEngine::play2d(path, true, 1.0f, &two), -1);
    EXPECT_EQ(AudioEngine::play2d(path, true, 1.0f, &two), -1);
    EXPECT_TRUE(log.contains("cause by limited max instance of AudioProfile"));
    // Other profiles and plays without one are not limited by it.
    EXPECT_NE(AudioEngine::play2d(path, true), -1);

    AudioProfile slow;
    slow.name = "slow";
    slow.minDelay = 0.5;
    const int first = AudioEngine::play2d(path, true, 1.0f, &slow); // never refused for delay
    EXPECT_NE(first, -1);
    EXPECT_EQ(AudioEngine::play2d(path, true, 1.0f, &slow), -1);
    EXPECT_TRUE(log.contains("cause by limited minimum delay"));

    // A refused play still stores the profile: without a delay now, it plays.
    slow.minDelay = 0.0;
    EXPECT_NE(AudioEngine::play2d(path, true, 1.0f, &slow), -1);
    // With no instance limit only the delay applies.
    slow.minDelay = 0.5;
    EXPECT_EQ(AudioEngine::play2d(path, true, 1.0f, &slow), -1);
}

TEST_F(AudioEngineTest, VolumesAreClampedAndSentOnlyWhenTheyChange)
{
    const std::string path = tone("volume.wav", 1.0);
    struct Case {
        float asked;
        float stored;
    } cases[] = {{1.7f, 1.0f}, {-0.5f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        const int id = AudioEngine::play2d(path, true, c.asked);
        ASSERT_TRUE(started(id));
        EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), c.stored) << c.asked;
        ALfloat gain = -1;
        alGetSourcef(impl()->getSource(id), AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, c.stored) << c.asked;
        AudioEngine::stop(id);
    }

    const int id = AudioEngine::play2d(path, true, 0.5f);
    ASSERT_TRUE(started(id));
    const ALuint source = impl()->getSource(id);
    alSourcef(source, AL_GAIN, 0.3f); // behind the engine's back
    AudioEngine::setVolume(id, 0.5f); // unchanged: not sent
    ALfloat gain = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.3f);
    AudioEngine::setVolume(id, 1.7f);
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 1.0f);
}

TEST_F(AudioEngineTest, PauseResumeAndStopAll)
{
    // Five seconds of Vorbis take a while to decode: the first id waits. On a
    // loaded machine the decode can end before play2d returns, so a few fresh
    // files are tried until one is caught waiting.
    std::string path;
    int waiting = -1;
    for (int attempt = 0; attempt < 5; ++attempt) {
        path = sound("transport" + std::to_string(attempt) + ".ogg", {test::oggVorbis(), 1, 44100, 44100 * 5});
        waiting = AudioEngine::play2d(path, true);
        if (AudioEngine::getState(waiting) == State::INITIALIZING) {
            break;
        }
        AudioEngine::stop(waiting);
    }
    ASSERT_EQ(AudioEngine::getState(waiting), State::INITIALIZING) << "every decode ended before play2d returned";
    // Pausing an id that waits does nothing, and the sound starts when ready.
    AudioEngine::pause(waiting);
    EXPECT_EQ(AudioEngine::getState(waiting), State::INITIALIZING);
    ASSERT_TRUE(started(waiting));
    const int other = AudioEngine::play2d(path, true);

    AudioEngine::pause(waiting);
    EXPECT_EQ(AudioEngine::getState(waiting), State::PAUSED);
    EXPECT_EQ(sourceState(impl()->getSource(waiting)), AL_PAUSED);
    AudioEngine::resume(waiting);
    EXPECT_EQ(sourceState(impl()->getSource(waiting)), AL_PLAYING);

    AudioEngine::pauseAll();
    for (int id : {waiting, other}) {
        EXPECT_EQ(AudioEngine::getState(id), State::PAUSED);
        EXPECT_EQ(sourceState(impl()->getSource(id)), AL_PAUSED);
    }
    // A paused id is not finished: it stays through the polls.
    pumpFor(0.15);
    AudioEngine::resumeAll();
    for (int id : {waiting, other}) {
        EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);
        EXPECT_EQ(sourceState(impl()->getSource(id)), AL_PLAYING);
    }

    const ALuint source = impl()->getSource(other);
    AudioEngine::stopAll();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0u);
    EXPECT_EQ(impl()->getPlayerCount(), 0u);
    EXPECT_NE(sourceState(source), AL_PLAYING);
    EXPECT_FALSE(impl()->isSourceInUse(source));
}

TEST_F(AudioEngineTest, UncacheStopsTheFilesIdsAndDecodesAgainOnTheNextPlay)
{
    const std::string path = tone("cached.wav", 1.0);
    const std::string other = tone("kept.wav", 1.0);
    const int a = AudioEngine::play2d(path, true);
    const int b = AudioEngine::play2d(path, true);
    const int kept = AudioEngine::play2d(other, true);
    ASSERT_TRUE(started(a));
    const auto oldCache = impl()->getCache(path);

    AudioEngine::uncache(path);
    EXPECT_EQ(AudioEngine::getState(a), State::ERROR);
    EXPECT_EQ(AudioEngine::getState(b), State::ERROR);
    EXPECT_EQ(impl()->getCache(path), nullptr);
    EXPECT_NE(AudioEngine::getState(kept), State::ERROR);

    const int again = AudioEngine::play2d(path, true);
    EXPECT_NE(impl()->getCache(path), oldCache);
    EXPECT_TRUE(started(again));

    AudioEngine::uncacheAll();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0u);
    EXPECT_EQ(impl()->getCache(path), nullptr);
    EXPECT_EQ(impl()->getCache(other), nullptr);
    EXPECT_TRUE(AudioEngine::getAudioIDs(path).empty());
}

TEST_F(AudioEngineTest, BadFilesRetireTheirIdsAndTheirCache)
{
    std::vector<std::string> paths = test::writeBadSoundFiles(dir);
    // Four channels: more than the engine plays.
    paths.push_back(sound("quad.wav", {test::wav16(), 4, 44100, 4410}));
    for (const std::string& path : paths) {
        const int first = AudioEngine::play2d(path);
        ASSERT_NE(first, -1) << path; // the file exists
        const ALuint source = impl()->getSource(first);
        impl()->getCache(path)->waitUntilFinished();
        EXPECT_TRUE(retired(first)) << path;
        EXPECT_FALSE(impl()->isSourceInUse(source)) << path;
        EXPECT_EQ(impl()->getCache(path), nullptr) << path;
    }
}

TEST_F(AudioEngineTest, APlayAfterAFailedDecodeIsRetiredAtTheNextPoll)
{
    const std::string path = dir.file("broken.wav");
    ASSERT_TRUE(test::writeBytes(path, "RIFF"));
    const int first = AudioEngine::play2d(path);
    impl()->getCache(path)->waitUntilFinished();
    step(0); // the start step runs; the retirement waits for the poll
    EXPECT_EQ(AudioEngine::getState(first), State::INITIALIZING);

    // The failed cache has not been dropped yet: a new play of its path runs
    // the start step at once, with the failure.
    const int second = AudioEngine::play2d(path);
    step(AudioEngineImpl::kUpdateInterval);
    EXPECT_EQ(AudioEngine::getState(first), State::ERROR);
    EXPECT_EQ(AudioEngine::getState(second), State::ERROR);
}

TEST_F(AudioEngineTest, DroppingAFailedCacheNeverDropsTheNewCacheOfItsPath)
{
    const std::string path = dir.file("replaced.wav");
    ASSERT_TRUE(test::writeBytes(path, "RIFF----WAVE"));
    const int broken = AudioEngine::play2d(path);
    impl()->getCache(path)->waitUntilFinished();
    step(0); // queues the failed cache for the next poll

    // Uncached and played again with a good file before that poll.
    AudioEngine::uncache(path);
    ASSERT_TRUE(test::writeSound(path, {test::wav16(), 1, 44100, 44100}));
    const int good = AudioEngine::play2d(path, true);
    const auto fresh = impl()->getCache(path);
    fresh->waitUntilFinished();
    ASSERT_TRUE(started(good));
    EXPECT_EQ(impl()->getCache(path), fresh);
    EXPECT_EQ(AudioEngine::getState(broken), State::ERROR);
}

// A FIFO among the sounds (its decode would wait for a writer for good) is
// refused on the decoding thread with one line naming it: its id is retired
// as a bad file's, and the engine then ends at once.
TEST_F(AudioEngineTest, AFifoIsRefusedAndItsIdRetired)
{
    const std::string path = dir.file("fifo.wav");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    test::LogCapture log;
    const int id = AudioEngine::play2d(path);
    ASSERT_NE(id, -1);
    impl()->getCache(path)->waitUntilFinished();
    EXPECT_TRUE(retired(id));
    EXPECT_TRUE(log.contains("AudioEngine: cannot play " + path + ": not a regular file"));
}

// A decoding task still running when the engine ends is not waited for:
// the pool is destroyed at once, the task left to end by itself.
TEST(AudioTaskPoolTest, ATaskStillRunningIsLeftNotWaitedFor)
{
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> running = started->get_future();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        experimental::AudioTaskPool pool;
        pool.addTask([released, started, ended] {
            started->set_value();
            released.wait();
            ended->store(true);
        });
        running.wait();
        test::LogCapture log;
        EXPECT_EQ(pool.destroy(), 1);
        EXPECT_TRUE(log.contains("1 decoding task still running at the end"));
        // Nothing is added once it is destroyed.
        pool.addTask([] {});
        EXPECT_FALSE(ended->load());
    }
    // The task was never cut short: it ends by itself once let go.
    release->set_value();
    while (!ended->load()) {
        std::this_thread::yield();
    }

    // Idle workers are joined: a pool with no task running leaves none.
    experimental::AudioTaskPool idle;
    EXPECT_EQ(idle.destroy(), 0);
}

} // namespace
} // namespace e2d
