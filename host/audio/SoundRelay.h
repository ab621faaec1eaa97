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
// Whenever no output plays, the relay plays the ring to nothing on a thread
// of its own, at the sound's pace, as OpenAL Soft's null output does (by the
// clock: what a late wake-up missed, up to a second, it takes as the game
// renders it, so that a movie's pictures, which follow its sound, keep to
// the clock on a busy machine too): from
// the moment it starts, so that the ring is taken at once however long an
// output takes to open (SDL's drivers connect to a server, probe ALSA's
// devices and wait for ALSA's device thread as they give up), and where no
// output opens (no server, no sound card: a headless run), or once its
// output stops (its server has ended). It then tries the sound servers
// again now and then (SDL's PulseAudio and PipeWire drivers, the one that
// stopped, or those SDL_AUDIODRIVER names), every kFirstRetryMillis at
// first and every kLastRetryMillis at the most: a try where no server
// answers is a refused connection. The output that opens takes the ring
// over from there. SDL_AUDIODRIVER=dummy plays to nothing and tries nothing.
//
// Each change of output is said in one line on standard error. The relay
// takes nothing from the game but samples (SoundRing.h). Main thread; the
// ring's reader is used by one thread at a time, the one playing to nothing
// or SDL's audio thread, and is handed from one to the other only with the
// first stopped.

#include "host/audio/SoundRing.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace host {

struct SdlAudio;

class SoundRelay {
public:
    // Frames the output asks for at a time: 11.6 ms.
    static constexpr int kOutputFrames = 512;
    // How long the relay waits, playing to nothing, before it tries an
    // output again, at first and at the most.
    static constexpr int kFirstRetryMillis = 500;
    static constexpr int kLastRetryMillis = 1000;
    // How often keepPlaying() looks whether the output still plays.
    static constexpr int kLookMillis = 250;

    explicit SoundRelay(std::unique_ptr<SoundRing> ring);
    ~SoundRelay();
    SoundRelay(const SoundRelay&) = delete;
    SoundRelay& operator=(const SoundRelay&) = delete;

    // Starts playing: to nothing at once, then through the output that
    // opens (one line on standard error says why none does). False, with
    // `why`, only when the relay cannot play even to nothing (no thread).
    bool open(std::string* why);
    // Plays to nothing where the output has stopped (its server has gone),
    // and tries an output again where one is due. Call every
    // millisUntilLook() milliseconds.
    void keepPlaying();
    // When keepPlaying() should next be called: in kLookMillis, or sooner
    // where a try is due sooner (at least 1).
    int millisUntilLook() const;
    // Stops playing, to an output or to nothing.
    void close();

    // Whether the relay plays to nothing.
    bool toNothing() const { return !_device; }
    // The SDL driver playing ("pulseaudio", "alsa", ...); empty when none.
    std::string driver() const;

private:
    using Clock = std::chrono::steady_clock;

    // Opens an SDL output with `drivers` (SDL's own list: names separated
    // by commas; empty for all of SDL's, in its order) and hands it the
    // ring; false, with `why`, when none opens.
    bool openOutput(const std::string& drivers, std::string* why);
    void closeOutput();
    // The drivers tried again while playing to nothing, and the first try.
    std::string retryDrivers() const;
    void retryFromNow();
    // Starts the thread playing to nothing, where it does not run; false,
    // with `why`, where no thread can be started.
    bool startNothing(std::string* why);
    void stopNothing();
    void playToNothing();
    static void fill(void* relay, uint8_t* stream, int bytes);

    std::unique_ptr<SoundRing> _ring;
    const SdlAudio* _sdl = nullptr; // loaded as the first output is opened
    uint32_t _device = 0;
    bool _audioStarted = false;
    // SDL_AUDIODRIVER as the relay started; "dummy" plays to nothing.
    std::string _named;
    // The driver that played last (empty before any has).
    std::string _played;
    // The next try of an output while playing to nothing, and the wait after it.
    bool _retrying = false;
    Clock::time_point _nextTry;
    int _retryMillis = kFirstRetryMillis;

    std::thread _nothing;
    std::atomic<bool> _stopNothing{false};
};

} // namespace host
