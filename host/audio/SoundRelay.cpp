#include "host/audio/SoundRelay.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// SDL's driver that plays to nothing, at the sound's pace.
constexpr const char* kNothing = "dummy";

} // namespace

SoundRelay::SoundRelay(std::unique_ptr<SoundRing> ring) : _ring(std::move(ring)) {}

SoundRelay::~SoundRelay()
{
    close();
}

std::string SoundRelay::driver() const
{
    const char* name = _device ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

bool SoundRelay::openOutput(std::string* why)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *why = SDL_GetError();
        return false;
    }
    _audioStarted = true;
    SDL_AudioSpec wanted{};
    wanted.freq = SoundRing::kSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = SoundRing::kChannels;
    wanted.samples = kOutputFrames;
    wanted.callback = fill;
    wanted.userdata = this;
    SDL_AudioSpec got{};
    // The ring's format exactly: SDL converts where the output's differs.
    _device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
    if (_device == 0) {
        *why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        _audioStarted = false;
        return false;
    }
    static_assert(sizeof(SoundRing::Sample) == 2, "AUDIO_S16SYS");
    SDL_PauseAudioDevice(_device, 0);
    return true;
}

bool SoundRelay::open(std::string* why)
{
    close();
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    _toNothing = chosen && std::strcmp(chosen, kNothing) == 0;
    if (openOutput(why)) {
        return true;
    }
    if (_toNothing) {
        return false;
    }
    std::fprintf(stderr, "sound-relay: no sound output opens (%s); the game's sound plays to nothing\n",
                 why->c_str());
    // The relay's own environment: SDL reads the driver from it.
    setenv("SDL_AUDIODRIVER", kNothing, 1);
    _toNothing = true;
    return openOutput(why);
}

void SoundRelay::keepPlaying()
{
    if (!_device || SDL_GetAudioDeviceStatus(_device) != SDL_AUDIO_STOPPED) {
        return;
    }
    std::fprintf(stderr, "sound-relay: the sound output has stopped; it is opened again\n");
    std::string why;
    if (!open(&why)) {
        std::fprintf(stderr, "sound-relay: no sound output opens (%s)\n", why.c_str());
    }
}

void SoundRelay::close()
{
    if (_device) {
        SDL_CloseAudioDevice(_device);
        _device = 0;
    }
    if (_audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        _audioStarted = false;
    }
}

void SoundRelay::fill(void* relay, uint8_t* stream, int bytes)
{
    constexpr int kFrameBytes = SoundRing::kChannels * sizeof(SoundRing::Sample);
    SoundRing& ring = *static_cast<SoundRelay*>(relay)->_ring;
    ring.take(reinterpret_cast<SoundRing::Sample*>(stream), static_cast<uint32_t>(bytes / kFrameBytes));
}

} // namespace host
