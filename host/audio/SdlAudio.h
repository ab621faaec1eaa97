#pragma once
// SdlAudio: the calls of SDL's audio that the sound relay makes
// (SoundRelay.h), from SDL's library loaded the first time they are wanted
// rather than with the program. SDL's library brings some fifty others
// (its video's, the sound servers' clients, their codecs), whose loading
// and set-up as the program starts took up to a few hundred milliseconds
// on a busy machine before the relay could take anything; loaded here, it
// is loaded while the relay already takes the ring. Where SDL is loaded
// already (a test's process), this is the same library.
//
// Loading also quiets ALSA's own messages, which its library prints for
// every output it tries and cannot open (on a machine without a sound card,
// each time): the relay says in one line of its own, with SDL's reason,
// what it plays to. (SDL loads the same ALSA library, which keeps this.)
//
// Main thread of the relay.

#include <SDL2/SDL.h>

#include <string>

namespace host {

struct SdlAudio {
    decltype(&SDL_InitSubSystem) initSubSystem;
    decltype(&SDL_QuitSubSystem) quitSubSystem;
    decltype(&SDL_GetError) getError;
    decltype(&SDL_SetHintWithPriority) setHintWithPriority;
    decltype(&SDL_GetNumAudioDrivers) getNumAudioDrivers;
    decltype(&SDL_GetAudioDriver) getAudioDriver;
    decltype(&SDL_GetCurrentAudioDriver) getCurrentAudioDriver;
    decltype(&SDL_OpenAudioDevice) openAudioDevice;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) getAudioDeviceStatus;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice;

    // SDL's calls, loaded at the first call and kept; null, with why in
    // `why` (each time), where SDL's library or one of them cannot be had.
    static const SdlAudio* load(std::string* why);
};

} // namespace host
