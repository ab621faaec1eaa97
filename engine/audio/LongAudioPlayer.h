#pragma once
// LongAudioPlayer: plays one long sound file (music) by streaming it through
// an OpenAL source of the shared context: a few decoded buffers are queued
// and the player's thread refills them as they finish, looping as many times
// as asked. It answers what the long-audio sources need of a platform audio
// player: play, pause, stop (which keeps the position), the current time,
// volume, the number of loops, and a delegate told on the main thread when
// the file has played to its end.
//
// It also listens to the audio session: when an interruption begins a
// playing player pauses and tells its delegate; when it ends the delegate is
// told and decides whether to play again.
//
// Main thread only, except the player's own thread (guarded by a mutex).

#include "engine/audio/AudioDecoder.h"

#include <AL/al.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2d {

class Scheduler;

class LongAudioPlayer {
public:
    // Told about the player's ends and interruptions, on the main thread
    // (interruptions: on the thread that delivers them).
    class Delegate {
    public:
        virtual void audioPlayerDidFinishPlaying(LongAudioPlayer* player, bool successfully) = 0;
        virtual void audioPlayerBeginInterruption(LongAudioPlayer* player) {}
        virtual void audioPlayerEndInterruption(LongAudioPlayer* player) {}

    protected:
        ~Delegate() = default;
    };

    // Buffers kept queued, and the seconds each holds.
    static constexpr int kBufferCount = 3;
    static constexpr double kBufferSeconds = 0.25;

    // A player for the file, or null when the file cannot be decoded, has
    // more than two channels, or no OpenAL context can be had.
    static std::unique_ptr<LongAudioPlayer> createWithContentsOfFile(const std::string& path);
    ~LongAudioPlayer();
    LongAudioPlayer(const LongAudioPlayer&) = delete;
    LongAudioPlayer& operator=(const LongAudioPlayer&) = delete;

    // Nothing to prepare ahead: answers true.
    bool prepareToPlay() { return true; }
    // Plays from the current time (a paused player goes on where it was).
    bool play();
    void pause();
    // Stops; the current time stays where playback was.
    void stop();
    bool isPlaying() const;

    // Seconds from the start of the file.
    double getCurrentTime() const;
    void setCurrentTime(double seconds);
    double getDuration() const;

    float getVolume() const;
    void setVolume(float volume);
    // -1 loops until stopped; n plays the file n + 1 times.
    int64_t getNumberOfLoops() const;
    void setNumberOfLoops(int64_t loops);

    void setDelegate(Delegate* delegate) { _delegate = delegate; }
    Delegate* getDelegate() const { return _delegate; }
    const std::string& getPath() const { return _path; }
    ALuint getSource() const { return _source; }

private:
    enum class State { Stopped, Playing, Paused };
    struct Queued {
        ALuint buffer;
        int64_t startFrame;
        int64_t frames;
    };

    LongAudioPlayer() = default;
    bool init(const std::string& path);
    void streamThread();
    // All below with _mutex held.
    void startLocked();
    void clearQueueLocked();
    // Decodes the next stretch into a free buffer and queues it; false at the end.
    bool queueNextLocked();
    void recycleProcessedLocked();
    int64_t currentFrameLocked() const;
    void finishedLocked();

    std::string _path;
    AudioDecoder _decoder;
    ALenum _format = 0;
    int _sampleRate = 0;
    int _channels = 0;
    int64_t _frames = 0;
    int64_t _bufferFrames = 0;
    std::vector<int16_t> _work;

    ALuint _source = 0;
    ALuint _buffers[kBufferCount] = {};
    std::vector<ALuint> _freeBuffers;
    std::deque<Queued> _queue;
    bool _hasContext = false;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::thread _thread;
    bool _quit = false;

    State _state = State::Stopped;
    int64_t _positionFrame = 0; // where playback stands while stopped
    int64_t _nextFrame = 0;     // the decoder's position
    bool _decoderEnded = false;
    int64_t _numberOfLoops = 0;
    int64_t _loopsLeft = 0;
    float _volume = 1.0f;
    bool _interrupted = false; // paused by an interruption that has not ended

    Delegate* _delegate = nullptr;
    Scheduler* _scheduler = nullptr; // retained; the finish is posted to it
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace e2d
