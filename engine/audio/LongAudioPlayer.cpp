/*
 * Streams a long audio file through one OpenAL source using kBufferCount reusable buffers. Buffer
 * names move between _freeBuffers and _queue, where each Queued record holds the buffer, the file
 * frame it starts at and its frame count. queueNextLocked decodes the next chunk into a free
 * buffer, and recycleProcessedLocked returns buffers that have been played. A background thread
 * refills the queue every 50 ms and detects the end, which is reported to the delegate on the main
 * thread. All state shared with that thread is guarded by _mutex, and each method ending in Locked
 * expects the caller to hold it.
 */
#include "engine/audio/LongAudioPlayer.h"

#include "engine/audio/OpenALContext.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/scene/Director.h"
#include "host/audio/AudioSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace e2d {

namespace {

// How often the player's thread looks at its source.
constexpr std::chrono::milliseconds kStreamWait(50);

} // namespace

std::unique_ptr<LongAudioPlayer> LongAudioPlayer::createWithContentsOfFile(const std::string& path)
{
    // When init fails, the player is destroyed here, and its destructor frees only what init had
    // acquired so far.
    std::unique_ptr<LongAudioPlayer> player(new LongAudioPlayer());
    if (!player->init(path)) {
        return nullptr;
    }
    return player;
}

bool LongAudioPlayer::init(const std::string& path)
{
    _path = path;
    if (!_decoder.open(path)) {
        log("LongAudioPlayer: cannot open %s: %s", path.c_str(), _decoder.errorText().c_str());
        return false;
    }
    _channels = _decoder.getChannels();
    // Only mono and stereo map to the 16-bit formats chosen below.
    if (_channels > 2) {
        log("LongAudioPlayer: cannot play %s: more than two channels", path.c_str());
        return false;
    }
    if (!OpenALContext::acquire()) {
        log("LongAudioPlayer: cannot play %s: no OpenAL device", path.c_str());
        return false;
    }
    // This is set only after a successful acquire, so the destructor releases only a context this
    // player holds.
    _hasContext = true;
    alGetError();
    alGenSources(1, &_source);
    if (alGetError() != AL_NO_ERROR) {
        _source = 0;
        log("LongAudioPlayer: cannot play %s: no OpenAL source", path.c_str());
        return false;
    }
    alGenBuffers(kBufferCount, _buffers);
    if (alGetError() != AL_NO_ERROR) {
        // Zeroed names make the destructor's _buffers[0] check skip the deletion.
        std::fill(std::begin(_buffers), std::end(_buffers), 0);
        log("LongAudioPlayer: cannot play %s: no OpenAL buffers", path.c_str());
        return false;
    }
    _freeBuffers.assign(std::begin(_buffers), std::end(_buffers));
    _format = _channels > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    _sampleRate = _decoder.getSampleRate();
    _frames = _decoder.getFrames();
    // This is the number of frames per chunk, at least 1; _work holds that many interleaved
    // samples for each channel.
    _bufferFrames = std::max<int64_t>(1, static_cast<int64_t>(_sampleRate * kBufferSeconds));
    _work.resize(static_cast<size_t>(_bufferFrames * _channels));
    alSourcef(_source, AL_GAIN, _volume);

    _scheduler = Director::getInstance()->getScheduler();
    _scheduler->retain();

    // The delegate is called after the lock is released, so it can call player methods that take
    // the non-recursive _mutex.
    host::AudioSession::sharedInstance().addInterruptionListener(this, [this](bool began) {
        bool tell = false;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (began && _state == State::Playing) {
                // The session pauses what plays when it is interrupted; only
                // those players hear of the interruption's end.
                alSourcePause(_source);
                _state = State::Paused;
                _interrupted = true;
                tell = true;
            } else if (!began && _interrupted) {
                _interrupted = false;
                tell = true;
            }
        }
        if (tell && _delegate) {
            if (began) {
                _delegate->audioPlayerBeginInterruption(this);
            } else {
                _delegate->audioPlayerEndInterruption(this);
            }
        }
    });
    // The thread starts last, once everything it reads has been set up.
    _thread = std::thread(&LongAudioPlayer::streamThread, this);
    return true;
}

LongAudioPlayer::~LongAudioPlayer()
{
    host::AudioSession::sharedInstance().removeInterruptionListener(this);
    // Callbacks already posted by finishedLocked see an expired pointer and skip the delegate.
    _alive.reset();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // _quit is set under the lock so the thread's wait predicate sees it; the notify ends the
        // wait at once instead of after up to 50 ms.
        _quit = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
    // The thread has been joined, so no streaming pass can touch the source while it is being
    // deleted.
    if (_source != 0) {
        alSourceStop(_source);
        // Buffers are detached first, because OpenAL will not delete buffers that are still queued
        // on a source.
        alSourcei(_source, AL_BUFFER, 0);
        alDeleteSources(1, &_source);
    }
    if (_buffers[0] != 0) {
        alDeleteBuffers(kBufferCount, _buffers);
    }
    if (_hasContext) {
        OpenALContext::release();
    }
    if (_scheduler) {
        _scheduler->release();
    }
}

bool LongAudioPlayer::play()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_state == State::Playing) {
        return true;
    }
    // Resumes the buffers already queued without decoding again.
    if (_state == State::Paused) {
        alSourcePlay(_source);
        _state = State::Playing;
        return true;
    }
    // Refills from _positionFrame; an empty queue means nothing is left to play, such as being at
    // the end with no loops.
    startLocked();
    if (_queue.empty()) {
        return false;
    }
    alSourcePlay(_source);
    _state = State::Playing;
    _wake.notify_all();
    return true;
}

void LongAudioPlayer::pause()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_state != State::Playing) {
        return;
    }
    alSourcePause(_source);
    _state = State::Paused;
}

void LongAudioPlayer::stop()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_state == State::Stopped) {
        return;
    }
    // The position played so far is kept, so a later play resumes from there.
    _positionFrame = currentFrameLocked();
    clearQueueLocked();
    _state = State::Stopped;
}

bool LongAudioPlayer::isPlaying() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _state == State::Playing;
}

double LongAudioPlayer::getCurrentTime() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // For example, frame 22050 at 44100 Hz gives 0.5 s.
    return static_cast<double>(currentFrameLocked()) / _sampleRate;
}

void LongAudioPlayer::setCurrentTime(double seconds)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // NaN maps to 0, and the result is clamped to 0.._frames: at 44100 Hz, -3 s gives frame 0 and
    // any time past the end gives _frames.
    double frame = std::isnan(seconds) ? 0.0 : std::floor(seconds * _sampleRate);
    _positionFrame = static_cast<int64_t>(std::min(std::max(frame, 0.0), static_cast<double>(_frames)));
    // A stopped player only remembers the position for the next play.
    if (_state == State::Stopped) {
        return;
    }
    // Refill from the new place; a paused player stays paused there.
    const bool playing = _state == State::Playing;
    // startLocked stops the source, so a Playing player is restarted below; a Paused one keeps the
    // new queue for play() to start.
    startLocked();
    if (_queue.empty()) {
        _state = State::Stopped;
        return;
    }
    if (playing) {
        alSourcePlay(_source);
    }
}

double LongAudioPlayer::getDuration() const
{
    // No lock is taken, since _frames and _sampleRate are written only in init.
    return static_cast<double>(_frames) / _sampleRate;
}

float LongAudioPlayer::getVolume() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _volume;
}

void LongAudioPlayer::setVolume(float volume)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _volume = volume;
    alSourcef(_source, AL_GAIN, volume);
}

int64_t LongAudioPlayer::getNumberOfLoops() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _numberOfLoops;
}

void LongAudioPlayer::setNumberOfLoops(int64_t loops)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _numberOfLoops = loops;
    // A nonzero count clears _decoderEnded so that a decoder already at the end can wrap on the
    // next refill.
    _loopsLeft = loops;
    if (loops != 0) {
        _decoderEnded = false;
    }
}

void LongAudioPlayer::startLocked()
{
    clearQueueLocked();
    // _loopsLeft is restored to the full count, and the first chunk starts at the remembered
    // position.
    _decoder.seek(_positionFrame);
    _nextFrame = _positionFrame;
    _decoderEnded = false;
    _loopsLeft = _numberOfLoops;
    while (queueNextLocked()) {
    }
}

void LongAudioPlayer::clearQueueLocked()
{
    alSourceStop(_source);
    alSourcei(_source, AL_BUFFER, 0);
    for (const Queued& queued : _queue) {
        _freeBuffers.push_back(queued.buffer);
    }
    _queue.clear();
}

bool LongAudioPlayer::queueNextLocked()
{
    // Returns false when decoding has ended or every buffer is already queued.
    if (_decoderEnded || _freeBuffers.empty()) {
        return false;
    }
    int64_t got = _decoder.read(_work.data(), _bufferFrames);
    // At end of file with loops left, decoding wraps to frame 0. A negative count is never
    // decremented and so loops forever; a count of 2 gives two more passes.
    if (got == 0 && _loopsLeft != 0) {
        if (_loopsLeft > 0) {
            --_loopsLeft;
        }
        _decoder.seek(0);
        _nextFrame = 0;
        got = _decoder.read(_work.data(), _bufferFrames);
    }
    if (got == 0) {
        _decoderEnded = true;
        return false;
    }
    const ALuint buffer = _freeBuffers.back();
    _freeBuffers.pop_back();
    // Bytes are frames × channels × 2 for 16-bit samples; for example, 1000 stereo frames are 4000
    // bytes.
    alBufferData(buffer, _format, _work.data(), static_cast<ALsizei>(got * _channels * 2), _sampleRate);
    alSourceQueueBuffers(_source, 1, &buffer);
    _queue.push_back({buffer, _nextFrame, got});
    _nextFrame += got;
    return true;
}

void LongAudioPlayer::recycleProcessedLocked()
{
    ALint processed = 0;
    alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
    // OpenAL unqueues processed buffers oldest first, matching pop_front of the oldest record.
    for (; processed > 0 && !_queue.empty(); --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(_source, 1, &buffer);
        _queue.pop_front();
        _freeBuffers.push_back(buffer);
    }
}

int64_t LongAudioPlayer::currentFrameLocked() const
{
    if (_state == State::Stopped || _queue.empty()) {
        return _positionFrame;
    }
    ALint offset = 0;
    // The offset counts from the start of the oldest buffer still queued. For example, with chunks
    // of 1000 frames starting at 5000 and 6000, an offset of 1500 gives 6000 + 500 = 6500.
    alGetSourcei(_source, AL_SAMPLE_OFFSET, &offset);
    int64_t remaining = offset;
    for (const Queued& queued : _queue) {
        if (remaining < queued.frames) {
            return queued.startFrame + remaining;
        }
        remaining -= queued.frames;
    }
    // If the offset lies past every queued chunk, the position is the end of the last one.
    const Queued& last = _queue.back();
    return last.startFrame + last.frames;
}

void LongAudioPlayer::finishedLocked()
{
    clearQueueLocked();
    _state = State::Stopped;
    // The position returns to the start, so the next play begins from the beginning.
    _positionFrame = 0;
    std::weak_ptr<int> alive = _alive;
    // The delegate runs on the main thread; the weak_ptr copy lets the callback skip it if the
    // player has been destroyed meanwhile.
    _scheduler->postToMainThread([this, alive] {
        if (!alive.expired() && _delegate) {
            _delegate->audioPlayerDidFinishPlaying(this, true);
        }
    });
}

void LongAudioPlayer::streamThread()
{
    // The thread holds _mutex except while waiting, so public methods run only between its passes.
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_quit) {
        if (_state == State::Playing) {
            // The state first: a source that stops after this look is seen
            // next time, never restarted over buffers it has played.
            ALint state = 0;
            alGetSourcei(_source, AL_SOURCE_STATE, &state);
            recycleProcessedLocked();
            while (queueNextLocked()) {
            }
            // If the queue is still empty after the refill, decoding has ended and everything has
            // played.
            if (state == AL_STOPPED) {
                if (_queue.empty()) {
                    finishedLocked();
                } else {
                    // Ran dry before its buffers came back (a busy machine).
                    alSourcePlay(_source);
                }
            }
        }
        // The wait ends early only when _quit is set; otherwise the thread looks again after
        // kStreamWait.
        _wake.wait_for(lock, kStreamWait, [this] { return _quit; });
    }
}

} // namespace e2d
