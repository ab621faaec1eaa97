#pragma once
// SoundRelay: the sound relay's work, in the sound-relay program that the
// stop guard starts outside the game's view (SoundRelayProgram.h). The game
// in its view reaches no sound server: it renders its sound into the sound
// ring (SoundRing.h), and the relay plays the ring through an ordinary SDL
// audio output of the ring's own format (the user's PulseAudio or PipeWire
// server, or ALSA: whichever SDL's drivers open first, or the one
// SDL_AUDIODRIVER names). The output's callback, on SDL's audio thread,
// hands the server what the ring holds the moment the server asks for it,
// silence where the game has written nothing, and nothing the relay does
// waits for the game.
//
// Where no output opens (no server, no sound card: a headless run) the
// relay plays to nothing through SDL's dummy driver, at the sound's pace,
// as OpenAL Soft's null output does; an output that stops (its server
// ended) is opened again.
//
// The relay takes nothing from the game but samples (SoundRing.h). Main
// thread; the callback reads the ring on SDL's audio thread, the ring's
// reader's only user.

#include "host/audio/SoundRing.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host {

class SoundRelay {
public:
    // Frames the output asks for at a time: 11.6 ms.
    static constexpr int kOutputFrames = 512;

    explicit SoundRelay(std::unique_ptr<SoundRing> ring);
    ~SoundRelay();
    SoundRelay(const SoundRelay&) = delete;
    SoundRelay& operator=(const SoundRelay&) = delete;

    // Opens the output and starts playing: the server's, else nothing's
    // (one line on standard error says why). False, with `why`, when not
    // even SDL's dummy driver opens.
    bool open(std::string* why);
    // Opens the output again where it has stopped (its server has gone).
    // Call now and then.
    void keepPlaying();
    // Stops and closes the output.
    void close();

    // Whether the output plays to nothing.
    bool toNothing() const { return _toNothing; }
    // The SDL driver playing ("pulseaudio", "dummy", ...); empty when closed.
    std::string driver() const;

private:
    // Opens SDL's audio with its drivers as the environment chooses.
    bool openOutput(std::string* why);
    static void fill(void* relay, uint8_t* stream, int bytes);

    std::unique_ptr<SoundRing> _ring;
    uint32_t _device = 0;
    bool _audioStarted = false;
    bool _toNothing = false;
};

} // namespace host
