#pragma once
// AudioCache: one sound file turned into 16-bit PCM for OpenAL, shared by
// every audio id that plays the file. A file whose decoded PCM is at most
// 1 MiB is decoded whole into one OpenAL buffer; a larger file is streamed:
// the cache pre-reads its first three 0.1 s buffers, and each player of the
// file reads on from there on its own thread (AudioPlayer).
//
// The back end (AudioEngineImpl) owns caches through shared pointers: a
// decoding task and every player of the file hold one too, so a cache that is
// uncached while it decodes or plays stays valid until they let go.
// readDataTask runs once, on a pool thread; addCallback and the accessors
// may be called from any thread.

#include <AL/al.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace e2d {
namespace experimental {

class AudioCache {
public:
    // Decoded PCM up to this many bytes is played from one whole-file buffer.
    static constexpr int64_t kMaxWholeFileBytes = 1048576;
    // Streamed files: three buffers of 0.1 s each.
    static constexpr int kQueueBufferCount = 3;
    static constexpr float kQueueBufferSeconds = 0.1f;

    AudioCache();
    // Stops a running decode early and waits until it has returned (its
    // callbacks included), then frees the buffer or the pre-read data.
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // Decodes the file at the full path. Once playable (the whole buffer
    // uploaded, or the three stream buffers read) the cache is ready; in
    // every case the waiting callbacks then run on this thread. A cache that
    // fails never becomes ready.
    void readDataTask();

    // Runs the callback at once, on the calling thread, when decoding has
    // ended (ready or failed); otherwise keeps it for the end of decoding.
    void addCallback(std::function<void()> callback);

    // Asks a running or queued decode to stop early (it then ends failed).
    void cancel() { _exitReadDataTask.store(true); }

    void setFullPath(const std::string& fullPath) { _fullPath = fullPath; }
    const std::string& getFullPath() const { return _fullPath; }

    bool isReady() const { return _ready.load(); }
    // True once decoding has ended, whether the cache became ready or not.
    bool isFinished() const;
    // Blocks until decoding has ended (tests and shutdown).
    void waitUntilFinished() const;
    bool isStreamed() const { return _queueBufferFrames > 0; }

    // Bytes of the whole decoded PCM (frames x bytes per frame).
    int64_t getDataSize() const { return _dataSize; }
    ALenum getFormat() const { return _format; }
    int getSampleRate() const { return _sampleRate; }
    int getBytesPerFrame() const { return _bytesPerFrame; }
    float getDuration() const { return _duration; }
    ALuint getBufferId() const { return _alBufferId; }
    uint32_t getQueueBufferFrames() const { return _queueBufferFrames; }
    uint32_t getQueueBufferBytes() const { return _queueBufferBytes; }
    // The pre-read start of a streamed file: buffer i and its byte count.
    const char* getQueueBuffer(int i) const { return _queueBuffers[i].data(); }
    int getQueueBufferSize(int i) const { return _queueBufferSizes[i]; }

private:
    // Marks decoding ended and runs the waiting callbacks in the order added.
    void invokeCallbacks();

    int64_t _dataSize = 0;
    ALenum _format = 0;
    int _sampleRate = 0;
    float _duration = 0;
    int _bytesPerFrame = 0;

    ALuint _alBufferId = 0;

    std::vector<char> _queueBuffers[kQueueBufferCount];
    int _queueBufferSizes[kQueueBufferCount] = {0, 0, 0};
    uint32_t _queueBufferFrames = 0;
    uint32_t _queueBufferBytes = 0;

    std::atomic<bool> _ready{false};

    // Guards _callbacks, _finished and the test of both in addCallback.
    mutable std::mutex _callbackMutex;
    mutable std::condition_variable _finishedCondition;
    std::vector<std::function<void()>> _callbacks;
    bool _finished = false;

    // Held by readDataTask for its whole run, callbacks included.
    std::mutex _readDataTaskMutex;
    std::atomic<bool> _exitReadDataTask{false};

    std::string _fullPath;
};

} // namespace experimental
} // namespace e2d
