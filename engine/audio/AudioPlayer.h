#pragma once
// AudioPlayer: plays one audio id from an AudioCache on one OpenAL source.
// A whole-file cache's buffer is attached to the source (looping is the
// source's own); a streamed cache's first three buffers are queued and the
// player's own thread keeps refilling them from the file, looping back to
// the start itself.
//
// Owned by the back end (AudioEngineImpl), one per audio id. Main thread
// only, except the streaming thread, which touches only this player's source
// and buffers, its own decoder and the cache it holds.

#include "engine/audio/AudioCache.h"

#include <AL/al.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace e2d {
namespace experimental {

class AudioPlayer {
public:
    // Called with the audio id and the path when the id finishes.
    using FinishCallback = std::function<void(int audioID, const std::string& filePath)>;

    AudioPlayer() = default;
    // Ends and joins the streaming thread, stops the source, takes every
    // buffer off it and deletes the player's own buffers.
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Starts the source on the cache; false when the cache is not ready or
    // OpenAL refuses (with a line on standard output).
    bool play2d(std::shared_ptr<AudioCache> cache);

    // Ends the streaming thread and waits for it (within its current 75 ms
    // wait); nothing for a whole-file player. Called before the source is
    // stopped, so the thread cannot start it again.
    void stopStreaming();

    // True once the source was started.
    bool isReady() const { return _ready; }
    // True when a streamed player has read its file to the end (non-looping)
    // or stopped streaming for good; always true for a whole-file player.
    bool isStreamFinished() const { return _streamFinished.load(); }

    const std::shared_ptr<AudioCache>& getCache() const { return _audioCache; }

    // Set by the back end before play2d.
    ALuint _alSource = 0;
    float _volume = 1.0f;
    bool _loop = false;
    // The path as the id was played with, for the finish callback.
    std::string _filePath;
    FinishCallback _finishCallback;

private:
    // The streaming thread: reads on from `offsetFrame` into buffers as the
    // source finishes them.
    void rotateBufferThread(int64_t offsetFrame);

    std::shared_ptr<AudioCache> _audioCache;
    bool _ready = false;
    bool _streamingSource = false;
    ALuint _bufferIds[AudioCache::kQueueBufferCount] = {0, 0, 0};

    std::thread _rotateBufferThread;
    std::condition_variable _sleepCondition;
    std::mutex _sleepMutex;
    std::atomic<bool> _exitThread{false};
    std::atomic<bool> _streamFinished{true};
};

} // namespace experimental
} // namespace e2d
