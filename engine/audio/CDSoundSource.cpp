/*
 * Wraps one OpenAL source that the engine has locked for a caller, sending each control call
 * straight to OpenAL and keeping that call's alGetError result in _lastError. The constructor
 * retains the engine and takes the source's current gain as the gain to restore after a mute. The
 * destructor has the engine unlock the source before releasing the engine. Mute and enable are
 * kept here: while muted, the real source gain stays 0 and gain writes are only stored, and while
 * disabled, play is refused.
 */
#include "engine/audio/CDSoundSource.h"

#include "engine/audio/CDSoundEngine.h"
#include "host/runtime/NotificationCenter.h"

#include <AL/alc.h>

namespace sound {

CDSoundSource::CDSoundSource(ALuint sourceId, int sourceIndex, CDSoundEngine* engine)
    : _sourceId(sourceId), _sourceIndex(sourceIndex), _engine(engine)
{
    // The destructor releases this reference, so the engine outlives the source.
    _engine->retain();
    // _mute is still false here, so gain() queries OpenAL rather than answering the stored value.
    _preMuteGain = gain();
}

CDSoundSource::~CDSoundSource()
{
    // This runs before release so that the engine is still alive to unlock this source's index.
    _engine->soundSourcePreRelease(this);
    _engine->release();
}

// alGetError also clears the pending error, so _lastError reports only what happened since the
// last clear.
ALenum CDSoundSource::recordError() const
{
    _lastError = alGetError();
    return _lastError;
}

bool CDSoundSource::play()
{
    if (!_enabled) {
        return false;
    }
    // Clears any earlier error so that recordError reports only alSourcePlay's.
    alGetError();
    alSourcePlay(_sourceId);
    if (recordError() != AL_NO_ERROR) {
        // An error with no current context means the context is gone, and listeners are told so
        // they can react.
        if (alcGetCurrentContext() == nullptr) {
            host::NotificationCenter::defaultCenter().post(kCDN_BadAlContext);
        }
        return false;
    }
    return true;
}

bool CDSoundSource::pause()
{
    alGetError();
    alSourcePause(_sourceId);
    return recordError() == AL_NO_ERROR;
}

bool CDSoundSource::stop()
{
    alGetError();
    alSourceStop(_sourceId);
    return recordError() == AL_NO_ERROR;
}

bool CDSoundSource::rewind()
{
    alGetError();
    alSourceRewind(_sourceId);
    return recordError() == AL_NO_ERROR;
}

bool CDSoundSource::isPlaying() const
{
    ALint state = 0;
    alGetSourcei(_sourceId, AL_SOURCE_STATE, &state);
    recordError();
    return state == AL_PLAYING;
}

float CDSoundSource::pitch() const
{
    ALfloat value = 0.0f;
    alGetSourcef(_sourceId, AL_PITCH, &value);
    recordError();
    return value;
}

void CDSoundSource::setPitch(float pitchValue)
{
    alSourcef(_sourceId, AL_PITCH, pitchValue);
    recordError();
}

float CDSoundSource::gain() const
{
    // While muted, the source's real gain is 0, so the kept value is answered instead.
    if (_mute) {
        return _preMuteGain;
    }
    ALfloat value = 0.0f;
    alGetSourcef(_sourceId, AL_GAIN, &value);
    recordError();
    return value;
}

void CDSoundSource::setGain(float gainValue)
{
    // The value is kept for unmuting and the source stays silent.
    if (_mute) {
        _preMuteGain = gainValue;
        return;
    }
    alSourcef(_sourceId, AL_GAIN, gainValue);
    recordError();
}

float CDSoundSource::pan() const
{
    ALfloat position[3] = {0.0f, 0.0f, 0.0f};
    alGetSourcefv(_sourceId, AL_POSITION, position);
    recordError();
    // setPan writes y and z as 0, so x alone carries the pan.
    return position[0];
}

void CDSoundSource::setPan(float panValue)
{
    alSource3f(_sourceId, AL_POSITION, panValue, 0.0f, 0.0f);
    recordError();
}

bool CDSoundSource::looping() const
{
    ALint value = 0;
    alGetSourcei(_sourceId, AL_LOOPING, &value);
    recordError();
    return value != 0;
}

void CDSoundSource::setLooping(bool loopingValue)
{
    alSourcei(_sourceId, AL_LOOPING, loopingValue ? AL_TRUE : AL_FALSE);
    recordError();
}

void CDSoundSource::setSoundId(int soundIdValue)
{
    _engine->soundSourceAttachToBuffer(this, soundIdValue);
}

float CDSoundSource::durationInSeconds() const
{
    return _engine->bufferDurationInSeconds(_soundId);
}

void CDSoundSource::setMute(bool muteValue)
{
    if (muteValue == _mute) {
        return;
    }
    if (muteValue) {
        // The gain is captured before it is zeroed; gain() still reads OpenAL because _mute is not
        // yet set.
        _preMuteGain = gain();
        alSourcef(_sourceId, AL_GAIN, 0.0f);
        recordError();
        _mute = true;
    } else {
        // _mute is cleared first so that setGain writes to the source instead of only storing the
        // value.
        _mute = false;
        setGain(_preMuteGain);
    }
}

void CDSoundSource::setEnabled(bool enabledValue)
{
    if (enabledValue == _enabled) {
        return;
    }
    _enabled = enabledValue;
    if (!_enabled) {
        stop();
    }
}

} // namespace sound
