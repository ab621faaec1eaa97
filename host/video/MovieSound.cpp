#include "host/video/MovieSound.h"

#include "engine/audio/OpenALContext.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace video {

std::unique_ptr<MovieSound> MovieSound::create(int sampleRate, int channels)
{
    if (sampleRate <= 0 || (channels != 1 && channels != 2) || !e2d::OpenALContext::acquire()) {
        return nullptr;
    }
    std::unique_ptr<MovieSound> sound(new MovieSound());
    sound->_hasContext = true;
    sound->_sampleRate = sampleRate;
    sound->_channels = channels;
    sound->_format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    sound->_framesPerBuffer = std::max<int64_t>(1, std::lround(sampleRate * kBufferSeconds));
    alGetError();
    alGenSources(1, &sound->_source);
    if (alGetError() != AL_NO_ERROR) {
        sound->_source = 0;
        return nullptr;
    }
    alGenBuffers(kBufferCount, sound->_buffers);
    if (alGetError() != AL_NO_ERROR) {
        std::fill(std::begin(sound->_buffers), std::end(sound->_buffers), 0);
        return nullptr;
    }
    // Heard as it is, wherever the listener stands.
    alSourcei(sound->_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(sound->_source, AL_POSITION, 0, 0, 0);
    alSourcef(sound->_source, AL_ROLLOFF_FACTOR, 0);
    sound->_free.assign(std::begin(sound->_buffers), std::end(sound->_buffers));
    return sound;
}

MovieSound::~MovieSound()
{
    if (_source) {
        alSourceStop(_source);
        alSourcei(_source, AL_BUFFER, 0);
        alDeleteSources(1, &_source);
    }
    if (_buffers[0]) {
        alDeleteBuffers(kBufferCount, _buffers);
    }
    if (_hasContext) {
        e2d::OpenALContext::release();
    }
}

void MovieSound::recycleLocked()
{
    alGetError(); // an earlier error would end the loop below at once
    ALint processed = 0;
    alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !_queued.empty()) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(_source, 1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
            break;
        }
        const Queued played = _queued.front();
        _queued.pop_front();
        _playedUntil = played.pts + static_cast<double>(played.frames) / _sampleRate;
        _free.push_back(buffer);
    }
}

bool MovieSound::hasRoom()
{
    std::lock_guard<std::mutex> lock(_mutex);
    recycleLocked();
    return !_free.empty();
}

void MovieSound::queue(const int16_t* samples, int64_t frames, double pts)
{
    std::lock_guard<std::mutex> lock(_mutex);
    recycleLocked();
    frames = std::min(frames, _framesPerBuffer);
    if (_free.empty() || frames <= 0) {
        return;
    }
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        // A stopped source counts whatever is queued on it as played:
        // back to the start first.
        alSourceRewind(_source);
    }
    const ALuint buffer = _free.back();
    alGetError();
    alBufferData(buffer, _format, samples, static_cast<ALsizei>(frames * _channels * sizeof(int16_t)), _sampleRate);
    alSourceQueueBuffers(_source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        return; // the buffer stays free
    }
    _free.pop_back();
    if (!_heardFromKnown) {
        _heardFromKnown = true;
        _heardFrom = pts;
    }
    _queued.push_back({buffer, pts, frames});
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if (_playing && state != AL_PLAYING) {
        alSourcePlay(_source); // the first sound, or more after the source ran dry
    }
}

void MovieSound::setPlaying(bool playing)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _playing = playing;
    // Played buffers first: playing a stopped source would play them again.
    recycleLocked();
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if (playing && state != AL_PLAYING && !_queued.empty()) {
        alSourcePlay(_source);
    } else if (!playing && state == AL_PLAYING) {
        alSourcePause(_source);
    }
}

void MovieSound::flush(double seconds)
{
    std::lock_guard<std::mutex> lock(_mutex);
    alSourceStop(_source);
    alSourcei(_source, AL_BUFFER, 0);
    alSourceRewind(_source);
    alGetError();
    for (const Queued& queued : _queued) {
        _free.push_back(queued.buffer);
    }
    _queued.clear();
    _playedUntil = seconds;
    _heard = seconds;
    _heardFrom = seconds;
    _heardFromKnown = false;
}

double MovieSound::clock(bool* sounding)
{
    std::lock_guard<std::mutex> lock(_mutex);
    recycleLocked();
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    *sounding = state == AL_PLAYING && !_queued.empty();
    double mixed = _playedUntil;
    if (!_queued.empty()) {
        if (state != AL_PLAYING && state != AL_PAUSED) {
            return _queued.front().pts; // not started
        }
        mixed = mixedLocked();
    }
    // What is heard is behind the mix by the sound the output has mixed and
    // not yet played out (the relay's ring in the game's view; nothing with
    // a device of the engine's own). It counts from the first sound on and
    // never goes back (the ring holds silence too while the source pauses).
    _heard = std::max({_heard, _heardFrom, mixed - e2d::OpenALContext::unplayedSeconds()});
    return _heard;
}

double MovieSound::mixedLocked()
{
    // The offset counts from the first buffer still queued.
    ALint offset = 0;
    alGetSourcei(_source, AL_SAMPLE_OFFSET, &offset);
    int64_t into = std::max<ALint>(offset, 0);
    for (const Queued& queued : _queued) {
        if (into < queued.frames) {
            return queued.pts + static_cast<double>(into) / _sampleRate;
        }
        into -= queued.frames;
    }
    const Queued& last = _queued.back();
    return last.pts + static_cast<double>(last.frames) / _sampleRate;
}

bool MovieSound::drained()
{
    std::lock_guard<std::mutex> lock(_mutex);
    recycleLocked();
    return _queued.empty();
}

} // namespace video
} // namespace host
