#pragma once
// CDSoundSource: one source of a CDSoundEngine, locked for a caller that
// keeps controlling its sound (pitch, gain, pan, looping, transport). Made
// by CDSoundEngine::soundSourceForSound; releasing the last reference
// unlocks the source. It holds a reference to its engine, so the engine
// outlives it. Main thread only.

#include "engine/audio/CDAudioProtocols.h"

#include <AL/al.h>

namespace sound {

class CDSoundEngine;

class CDSoundSource : public CDAudioInterruptProtocol, public CDAudioTransportProtocol {
public:
    // Not autoreleased: CDSoundEngine::soundSourceForSound hands it out.
    CDSoundSource(ALuint sourceId, int sourceIndex, CDSoundEngine* engine);
    ~CDSoundSource() override;

    // False when disabled or OpenAL reports an error; with no current
    // context, posts kCDN_BadAlContext.
    bool play() override;
    bool pause() override;
    bool stop() override;
    bool rewind() override;
    bool isPlaying() const;

    float pitch() const;
    void setPitch(float pitchValue);
    // While muted, gain is kept and given back on unmuting.
    float gain() const;
    void setGain(float gainValue);
    // -1 left .. 1 right (the source's x position).
    float pan() const;
    void setPan(float panValue);
    bool looping() const;
    void setLooping(bool loopingValue);
    int soundId() const { return _soundId; }
    // Attaches another loaded sound; ignored when the engine refuses.
    void setSoundId(int soundIdValue);
    float durationInSeconds() const;

    bool mute() const override { return _mute; }
    void setMute(bool muteValue) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabledValue) override;

    int lastError() const { return _lastError; }
    ALuint getSourceId() const { return _sourceId; }
    int getSourceIndex() const { return _sourceIndex; }

private:
    friend class CDSoundEngine;

    ALenum recordError() const;

    mutable int _lastError = AL_NO_ERROR;
    ALuint _sourceId;
    int _sourceIndex;
    CDSoundEngine* _engine; // retained
    int _soundId = -1;
    float _preMuteGain = 1.0f;
    bool _enabled = true;
    bool _mute = false;
};

} // namespace sound
