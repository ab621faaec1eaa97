/*
 * Finds SDL's audio calls at run time with dlopen and dlsym, once per process: load() keeps the
 * result of loadSdl() in a function-local static, so success or failure and its reason are settled
 * by the first call. ALSA's error handler is replaced with one that does nothing before SDL's
 * library is opened.
 */
#include "host/audio/SdlAudio.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

namespace host {

namespace {

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
constexpr const char* kAlsaLibrary = "libasound.so.2";

// Has the shape of ALSA's error-handler type and drops every message.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Where a call is missing, `*ok` turns false.
template <typename Call>
void find(void* library, const char* name, Call* call, bool* ok)
{
    *call = reinterpret_cast<Call>(dlsym(library, name));
    *ok = *ok && *call;
}

// ok is true only when every call was found; otherwise why holds the reason.
struct Loaded {
    SdlAudio calls{};
    bool ok = false;
    std::string why;
};

Loaded loadSdl()
{
    Loaded loaded;
    // Kept for the process's life, as a linked library is.
    if (void* alsa = dlopen(kAlsaLibrary, RTLD_NOW | RTLD_LOCAL)) {
        // Looked up by name from the library opened just above; if it cannot be found, ALSA's
        // messages are left as they are.
        if (const auto setHandler =
                reinterpret_cast<decltype(&snd_lib_error_set_handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) {
            setHandler(quietAlsa);
        }
    }
    void* sdl = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!sdl) {
        const char* error = dlerror();
        // dlerror may return null, and the library's name is used as the reason then.
        loaded.why = std::string("SDL's library cannot be loaded: ") + (error ? error : kSdlLibrary);
        return loaded;
    }
    SdlAudio& c = loaded.calls;
    // ok is shared by every find, so one missing call fails the load, but each of the others is
    // still looked up.
    bool ok = true;
    find(sdl, "SDL_InitSubSystem", &c.initSubSystem, &ok);
    find(sdl, "SDL_QuitSubSystem", &c.quitSubSystem, &ok);
    find(sdl, "SDL_GetError", &c.getError, &ok);
    find(sdl, "SDL_SetHintWithPriority", &c.setHintWithPriority, &ok);
    find(sdl, "SDL_GetNumAudioDrivers", &c.getNumAudioDrivers, &ok);
    find(sdl, "SDL_GetAudioDriver", &c.getAudioDriver, &ok);
    find(sdl, "SDL_GetCurrentAudioDriver", &c.getCurrentAudioDriver, &ok);
    find(sdl, "SDL_OpenAudioDevice", &c.openAudioDevice, &ok);
    find(sdl, "SDL_PauseAudioDevice", &c.pauseAudioDevice, &ok);
    find(sdl, "SDL_GetAudioDeviceStatus", &c.getAudioDeviceStatus, &ok);
    find(sdl, "SDL_CloseAudioDevice", &c.closeAudioDevice, &ok);
    if (!ok) {
        loaded.why = std::string(kSdlLibrary) + " lacks a call of its audio";
        return loaded;
    }
    // The server shows the game's sound as the game's.
    c.setHintWithPriority(SDL_HINT_AUDIO_DEVICE_APP_NAME, "game", SDL_HINT_NORMAL);
    loaded.ok = true;
    return loaded;
}

} // namespace

const SdlAudio* SdlAudio::load(std::string* why)
{
    // Static initialisation runs loadSdl once, even when the first calls come at the same time; a
    // failed load is never tried again.
    static const Loaded loaded = loadSdl();
    if (!loaded.ok) {
        *why = loaded.why;
        return nullptr;
    }
    // Points into the static, so it stays valid for the life of the process.
    return &loaded.calls;
}

} // namespace host
