/*
 * Starts one audio id on its OpenAL source and, for a streamed cache, keeps that source fed from a
 * worker thread. play2d either attaches the cache's whole-file buffer or fills the player's own
 * queue buffers with the cache's pre-read chunks, then starts the source. Only after a streamed
 * start does it launch rotateBufferThread at the frame after those chunks. The thread decodes with
 * its own decoder, refills each processed buffer and sleeps between looks; stopStreaming wakes and
 * joins it, and the destructor calls it before detaching buffers. _streamFinished is what the back
 * end checks before retiring a stopped source.
 */
#include "engine/audio/AudioPlayer.h"

#include "engine/audio/AudioDecoder.h"
#include "engine/core/Log.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace e2d {
namespace experimental {

namespace {

// Used only as prefixes of the lines printed on OpenAL or decoder errors.
const char* const kPlay2d = "bool e2d::experimental::AudioPlayer::play2d(e2d::experimental::AudioCache *)";
const char* const kRotateBufferThread = "void e2d::experimental::AudioPlayer::rotateBufferThread(int)";

// How long the streaming thread sleeps between looks at its source.
constexpr std::chrono::milliseconds kStreamWait(75);

} // namespace

AudioPlayer::~AudioPlayer()
{
    stopStreaming();
    // A player that never got buffers from play2d has nothing attached, so its source is left
    // alone.
    if (_ready || _streamingSource) {
        // Buffers still attached or queued cannot be deleted (and a cache's
        // buffer must be free to go with its cache).
        alSourceStop(_alSource);
        alSourcei(_alSource, AL_BUFFER, 0);
    }
    if (_streamingSource) {
        alDeleteBuffers(AudioCache::kQueueBufferCount, _bufferIds);
    }
}

bool AudioPlayer::play2d(std::shared_ptr<AudioCache> cache)
{
    if (!cache || !cache->isReady()) {
        return false;
    }
    _audioCache = std::move(cache);
    AudioCache& data = *_audioCache;

    alGetError();
    // Detaches whatever an earlier id left on this source before the new buffer or queue is set.
    alSourcei(_alSource, AL_BUFFER, 0);
    alSourcef(_alSource, AL_PITCH, 1.0f);
    alSourcef(_alSource, AL_GAIN, _volume);

    if (!data.isStreamed()) {
        alSourcei(_alSource, AL_LOOPING, _loop ? AL_TRUE : AL_FALSE);
        alSourcei(_alSource, AL_BUFFER, static_cast<ALint>(data.getBufferId()));
    } else {
        alGenBuffers(AudioCache::kQueueBufferCount, _bufferIds);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            std::printf("%s:alGenBuffers error code:%x", kPlay2d, error);
            std::fflush(stdout);
            for (ALuint& id : _bufferIds) {
                id = 0;
            }
            return false;
        }
        _streamingSource = true;
        // The thread loops the stream; the source itself must not.
        alSourcei(_alSource, AL_LOOPING, AL_FALSE);
        for (int i = 0; i < AudioCache::kQueueBufferCount; ++i) {
            // Chunk i of the cache goes into buffer i, so the source can start before the thread
            // has decoded anything.
            alBufferData(_bufferIds[i], data.getFormat(), data.getQueueBuffer(i), data.getQueueBufferSize(i),
                         data.getSampleRate());
        }
        alSourceQueueBuffers(_alSource, AudioCache::kQueueBufferCount, _bufferIds);
    }

    alSourcePlay(_alSource);
    // Set before the error check, so even a failed start is stopped and detached by the
    // destructor.
    _ready = true;
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        std::printf("%s:alSourcePlay error code:%x\n", kPlay2d, error);
        std::fflush(stdout);
        return false;
    }

    if (data.isStreamed()) {
        // The stream goes on at the first frame after the pre-read buffers.
        int64_t offsetFrame = 0;
        for (int i = 0; i < AudioCache::kQueueBufferCount; ++i) {
            // Example: three chunks of 16384 bytes at 4 bytes per frame give 3 * 4096 = 12288
            // frames to skip.
            offsetFrame += data.getQueueBufferSize(i) / data.getBytesPerFrame();
        }
        _exitThread.store(false);
        // _streamFinished starts true, so it must go false here or update would retire the id at
        // its first stopped look.
        _streamFinished.store(false);
        _rotateBufferThread = std::thread(&AudioPlayer::rotateBufferThread, this, offsetFrame);
    }
    return true;
}

void AudioPlayer::stopStreaming()
{
    {
        std::lock_guard<std::mutex> lock(_sleepMutex);
        // Setting the flag under _sleepMutex keeps the thread from missing the wake-up between its
        // predicate check and its wait.
        _exitThread.store(true);
    }
    _sleepCondition.notify_all();
    if (_rotateBufferThread.joinable()) {
        _rotateBufferThread.join();
    }
    // Covers the joined thread and a whole-file player alike, so update may retire the stopped
    // source.
    _streamFinished.store(true);
}

void AudioPlayer::rotateBufferThread(int64_t offsetFrame)
{
    const AudioCache& data = *_audioCache;
    const int64_t frames = data.getQueueBufferFrames();
    const int bytesPerFrame = data.getBytesPerFrame();
    // Sized in 16-bit samples: half the byte size of one queue buffer.
    std::vector<int16_t> work(static_cast<size_t>(data.getQueueBufferBytes() / 2));

    AudioDecoder decoder;
    if (!decoder.open(data.getFullPath())) {
        std::printf("%s: ExtAudioFileOpenURL FAILED, Error = %ld\n", kRotateBufferThread,
                    static_cast<long>(decoder.errorCode()));
        std::fflush(stdout);
        if (decoder.wasRefused()) {
            e2d::log("AudioEngine: cannot play %s: %s", data.getFullPath().c_str(), decoder.errorText().c_str());
        }
        // Without this the id would never be retired once the pre-read buffers play out.
        _streamFinished.store(true);
        return;
    }
    if (offsetFrame != 0) {
        // Skips the frames the cache's chunks already queued.
        decoder.seek(offsetFrame);
    }

    while (!_exitThread.load()) {
        ALint state = 0;
        alGetSourcei(_alSource, AL_SOURCE_STATE, &state);
        // A stopped source that was not told to stop ran dry before its
        // buffers came back (a busy machine): refill it and play on.
        if (state == AL_PLAYING || state == AL_STOPPED) {
            ALint processed = 0;
            alGetSourcei(_alSource, AL_BUFFERS_PROCESSED, &processed);
            bool ended = false;
            int refilled = 0;
            // A buffer is unqueued only after a read returned frames, so at the end of the file
            // the processed buffers stay on the source.
            for (; processed > 0; --processed) {
                int64_t got = decoder.read(work.data(), frames);
                // A looping player rewinds once; a second empty read means the file holds no
                // frames, and the stream ends.
                if (got == 0 && _loop) {
                    decoder.seek(0);
                    got = decoder.read(work.data(), frames);
                }
                if (got == 0) {
                    ended = true;
                    break;
                }
                ALuint bufferId = 0;
                alSourceUnqueueBuffers(_alSource, 1, &bufferId);
                alBufferData(bufferId, data.getFormat(), work.data(), static_cast<ALsizei>(got * bytesPerFrame),
                             data.getSampleRate());
                alSourceQueueBuffers(_alSource, 1, &bufferId);
                ++refilled;
            }
            if (ended) {
                // The source plays out what is queued and stops; the back
                // end retires the id then.
                if (state == AL_STOPPED && refilled > 0) {
                    // Restarts a source that ran dry so the last refilled buffers still sound
                    // before the thread leaves.
                    alSourcePlay(_alSource);
                }
                break;
            }
            if (state == AL_STOPPED && refilled > 0) {
                alSourcePlay(_alSource);
            }
        }
        std::unique_lock<std::mutex> lock(_sleepMutex);
        // Returns early once stopStreaming sets _exitThread, so a join never waits out the full 75
        // ms.
        _sleepCondition.wait_for(lock, kStreamWait, [this] { return _exitThread.load(); });
    }
    _streamFinished.store(true);
}

} // namespace experimental
} // namespace e2d
