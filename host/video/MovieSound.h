#pragma once
// MovieSound: a movie's sound, played through the engine's OpenAL output
// (the context both audio engines share, OpenALContext) on a streaming
// source of its own: the decoding thread queues stretches of 16-bit sound
// into a few buffers, and the source plays them as they come. The sound
// being heard is the movie's clock: the time of the stretch the source
// mixes plus its place in it, less what the output has mixed and not yet
// played out (in the game's view the sound relay's ring: the clock counts
// what the relay has taken, not what OpenAL has mixed).
//
// Any thread: every call is guarded by the object's mutex (the decoding
// thread queues, the main thread plays, pauses, flushes and reads the clock).

#include <AL/al.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace host {
namespace video {

class MovieSound {
public:
    // Buffers the source plays from, and the sound each holds at most.
    static constexpr int kBufferCount = 8;
    static constexpr double kBufferSeconds = 0.05;

    // A source for sound at `sampleRate` with 1 or 2 channels; null when
    // no OpenAL context can be had (the movie is then shown without sound).
    static std::unique_ptr<MovieSound> create(int sampleRate, int channels);
    ~MovieSound();
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;

    int sampleRate() const { return _sampleRate; }
    int channels() const { return _channels; }
    // Sample frames one buffer takes.
    int64_t framesPerBuffer() const { return _framesPerBuffer; }

    // --- the decoding thread ------------------------------------------------------------
    // Whether a buffer is free (buffers the source has played are taken back first).
    bool hasRoom();
    // Queues `frames` frames (at most framesPerBuffer) starting at `pts`
    // seconds, and starts the source when it should play and stands still.
    void queue(const int16_t* samples, int64_t frames, double pts);

    // --- the main thread ----------------------------------------------------------------
    // Plays (now, or as soon as sound is queued) or pauses.
    void setPlaying(bool playing);
    // Stops and forgets everything queued; the clock stands at `seconds`.
    void flush(double seconds);
    // The time of the sound heard now, in seconds; `sounding` tells
    // whether the source is playing it (false while paused, before the
    // first sound and after the last).
    double clock(bool* sounding);
    // Whether everything queued has been played.
    bool drained();

    // The OpenAL source (tests).
    ALuint source() const { return _source; }

private:
    struct Queued {
        ALuint buffer;
        double pts;
        int64_t frames;
    };

    MovieSound() = default;
    // Takes back the buffers the source has played. With _mutex held.
    void recycleLocked();
    // The time of the sound the source mixes now, in seconds. With _mutex
    // held and the source started with sound queued.
    double mixedLocked();

    std::mutex _mutex;
    int _sampleRate = 0;
    int _channels = 0;
    int64_t _framesPerBuffer = 0;
    ALenum _format = 0;
    ALuint _source = 0;
    ALuint _buffers[kBufferCount] = {};
    std::vector<ALuint> _free;
    std::deque<Queued> _queued;
    bool _playing = false;
    double _playedUntil = 0; // the end of the last sound played (or the place flushed to)
    double _heard = 0;       // the clock as last reported: it never goes back (until a flush)
    double _heardFrom = 0;   // where the sound queued since the last flush starts
    bool _heardFromKnown = false;
    bool _hasContext = false;
};

} // namespace video
} // namespace host
