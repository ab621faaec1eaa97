#pragma once
// What the simple audio engine's sound objects have in common: the names of
// the notifications they post (through host::NotificationCenter), the
// interrupt protocol that mute and enable groups drive, and the transport
// protocol of the sources that faders stop.

#include "engine/core/Ref.h"

namespace sound {

// Posted (no object) when a sound cannot play because no OpenAL context is
// current; the audio manager recovers from an interruption on it.
constexpr const char* kCDN_BadAlContext = "kCDN_BadAlContext";
// Posted (no object) by an asynchronous buffer loader when it has finished.
constexpr const char* kCDN_AsynchLoadComplete = "kCDN_AsynchLoadComplete";
// Posted (no object) when the audio manager has been created.
constexpr const char* kCDN_AudioManagerInitialised = "kCDN_AudioManagerInitialised";

// The two result values of CDSoundEngine::playSound that mean nothing plays.
constexpr unsigned int CD_MUTE = 0xFEEDBAB;    // refused, muted, disabled or not loaded
constexpr unsigned int CD_NO_SOURCE = 0xFEEDFAC; // no source could be taken or the start failed

// Objects that can be muted and disabled, alone or through a group.
class CDAudioInterruptProtocol : public e2d::Ref {
public:
    virtual bool mute() const = 0;
    virtual void setMute(bool muteValue) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabledValue) = 0;
};

// Objects that play, pause, stop and rewind (each answers success).
class CDAudioTransportProtocol {
public:
    virtual bool play() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;
    virtual bool rewind() = 0;

protected:
    ~CDAudioTransportProtocol() = default;
};

} // namespace sound
