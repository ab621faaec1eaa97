/*
 * Decodes one sound file on a worker thread into a single OpenAL buffer or three pre-read stream
 * buffers, then tells waiting code that decoding has ended. Every exit from readDataTask passes
 * through invokeCallbacks. That method sets _finished under _callbackMutex, runs and clears the
 * stored callbacks, and wakes waitUntilFinished. addCallback tests _finished under that same
 * mutex, so a callback is either run at once or stored, never lost between the two.
 */
#include "engine/audio/AudioCache.h"

#include "engine/audio/AudioDecoder.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace e2d {
namespace experimental {

namespace {

const char* const kReadDataTask = "void e2d::experimental::AudioCache::readDataTask()";

// A whole-file cache is decoded 0.3 s at a time, so a cancelled decode stops soon.
constexpr float kChunkSeconds = 0.3f;

// The code is passed even to formats with no number conversion, where printf ignores it; the flush
// shows the line at once.
void print(const char* format, const char* signature, long code = 0)
{
    std::printf(format, signature, code);
    std::fflush(stdout);
}

} // namespace

AudioCache::AudioCache() = default;

AudioCache::~AudioCache()
{
    // Raised before the lock is taken, so a running decode leaves its chunk loop at the next check
    // instead of decoding the rest of the file first.
    _exitReadDataTask.store(true);
    // Tasks and players hold the cache through shared pointers, so this only
    // matters to an owner that does not: never free what a decode still uses.
    std::lock_guard<std::mutex> task(_readDataTaskMutex);
    if (_alBufferId != 0) {
        alDeleteBuffers(1, &_alBufferId);
        _alBufferId = 0;
    }
}

bool AudioCache::isFinished() const
{
    std::lock_guard<std::mutex> lock(_callbackMutex);
    return _finished;
}

void AudioCache::waitUntilFinished() const
{
    std::unique_lock<std::mutex> lock(_callbackMutex);
    // The predicate is rechecked on each wake, so a spurious wake waits on and a decode that ended
    // earlier returns at once.
    _finishedCondition.wait(lock, [this] { return _finished; });
}

void AudioCache::readDataTask()
{
    std::lock_guard<std::mutex> task(_readDataTaskMutex);
    AudioDecoder decoder;
    // Each failure breaks out to invokeCallbacks, so waiting callbacks run whether or not the
    // cache became ready.
    do {
        if (_exitReadDataTask.load()) {
            break;
        }
        if (!decoder.open(_fullPath)) {
            print("%s: ExtAudioFileOpenURL FAILED, Error = %ld\n", kReadDataTask, decoder.errorCode());
            if (decoder.wasRefused()) {
                e2d::log("AudioEngine: cannot play %s: %s", _fullPath.c_str(), decoder.errorText().c_str());
            }
            break;
        }
        const int channels = decoder.getChannels();
        if (channels > 2) {
            print("%s: Unsupported Format, channel count is greater than stereo\n", kReadDataTask);
            break;
        }
        _bytesPerFrame = 2 * channels;
        _sampleRate = decoder.getSampleRate();
        _format = channels > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        const int64_t frames = decoder.getFrames();
        _dataSize = frames * _bytesPerFrame;
        _duration = static_cast<float>(static_cast<double>(frames) / _sampleRate);

        // Example: 44100 Hz stereo is 4 bytes a frame; 5 s is 882000 bytes and decoded whole,
        // while 6 s is 1058400 bytes and streamed.
        if (_dataSize <= kMaxWholeFileBytes) {
            // OpenAL Soft has no buffer that plays the caller's memory in
            // place, so the whole file is decoded first and then copied into
            // the buffer: a player never sees memory still being written.
            std::vector<int16_t> pcm(static_cast<size_t>(_dataSize / 2));
            // This is 13230 frames at 44100 Hz. The floor of 1 keeps a very low rate from asking
            // for zero frames, which read answers with 0, ending the loop.
            const int64_t chunkFrames =
                std::max<int64_t>(1, static_cast<int64_t>(_sampleRate * kChunkSeconds));
            int64_t framesRead = 0;
            while (framesRead < frames && !_exitReadDataTask.load()) {
                int64_t got = decoder.read(pcm.data() + framesRead * channels,
                                           std::min(chunkFrames, frames - framesRead));
                if (got <= 0) {
                    break; // a file shorter than its header says
                }
                framesRead += got;
            }
            // A cancel ends the cache unready with no buffer, even when every frame was read.
            if (_exitReadDataTask.load()) {
                break;
            }
            if (framesRead == 0) {
                print("%s: no audio data could be decoded, Error = %ld\n", kReadDataTask, decoder.errorCode());
                break;
            }
            // Clears stale errors, so the next check sees only the error from alGenBuffers.
            alGetError();
            alGenBuffers(1, &_alBufferId);
            ALenum error = alGetError();
            if (error == AL_NO_ERROR) {
                // Only the frames read are uploaded, so a file shorter than its header yields a
                // shorter buffer.
                alBufferData(_alBufferId, _format, pcm.data(), static_cast<ALsizei>(framesRead * _bytesPerFrame),
                             _sampleRate);
                error = alGetError();
            }
            if (error != AL_NO_ERROR) {
                std::printf("%s: attaching audio to buffer fail: %x\n", kReadDataTask, error);
                std::fflush(stdout);
                if (_alBufferId != 0) {
                    alDeleteBuffers(1, &_alBufferId);
                    _alBufferId = 0;
                }
                break;
            }
            _ready.store(true);
        } else {
            // At 44100 Hz stereo each buffer is 4410 frames, 17640 bytes; a non-zero count is what
            // makes isStreamed true.
            _queueBufferFrames = static_cast<uint32_t>(_sampleRate * kQueueBufferSeconds);
            _queueBufferBytes = _queueBufferFrames * static_cast<uint32_t>(_bytesPerFrame);
            for (int i = 0; i < kQueueBufferCount; ++i) {
                _queueBuffers[i].resize(_queueBufferBytes);
                int64_t got = decoder.read(reinterpret_cast<int16_t*>(_queueBuffers[i].data()), _queueBufferFrames);
                // A read error or a short file leaves a later buffer at 0 bytes; only the first
                // must hold data.
                _queueBufferSizes[i] = static_cast<int>(got * _bytesPerFrame);
            }
            if (_queueBufferSizes[0] == 0) {
                print("%s: no audio data could be decoded, Error = %ld\n", kReadDataTask, decoder.errorCode());
                _queueBufferFrames = 0;
                break;
            }
            _ready.store(true);
        }
    } while (false);

    invokeCallbacks();
}

void AudioCache::invokeCallbacks()
{
    // Callbacks run with _callbackMutex held, so one must not call addCallback, isFinished or
    // waitUntilFinished on this cache.
    std::lock_guard<std::mutex> lock(_callbackMutex);
    _finished = true;
    // Waiting start steps run now, ready or not: a failed cache retires its ids.
    for (auto& callback : _callbacks) {
        callback();
    }
    _callbacks.clear();
    _finishedCondition.notify_all();
}

void AudioCache::addCallback(std::function<void()> callback)
{
    std::lock_guard<std::mutex> lock(_callbackMutex);
    if (_finished) {
        callback();
    } else {
        _callbacks.push_back(std::move(callback));
    }
}

} // namespace experimental
} // namespace e2d
