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
// of its own, at the sound's pace, as OpenAL Soft's null output does, and
// waking as often as an output of kOutputFrames does (by the clock: what a
// late wake-up missed, up to a second, it takes back as the game renders
// it, up to the ring's size a wake, so that a movie's pictures, which
// follow its sound, keep to the clock on a busy machine too): from the
// moment it starts, so that the ring is taken at once however long an
// output takes to open (SDL's drivers connect to a server, probe ALSA's
// devices and wait for ALSA's device thread as they give up); after an
// output opens, until its server asks for sound (SDL's first call fills
// the output's buffer as it opens; a server may ask for more only a second
// or two later, a PulseAudio sink once the clock it set for its latency
// before runs out), so that the game's mixing never waits for it; where
// no output opens (no server, no sound card: a headless run); and once its
// output stops (its server has ended). It then tries the sound servers
// again now and then (SDL's PulseAudio and PipeWire drivers, the one that
// stopped, or those SDL_AUDIODRIVER names), every kFirstRetryMillis at
// first and every kLastRetryMillis at the most: a try where no server
// answers is a refused connection. SDL_AUDIODRIVER=dummy plays to nothing
// and tries nothing.
//
// Each try is made on a thread of its own (SoundRelayTry.h), so that the
// main thread takes the ending signals whatever SDL waits for. A try is cut
// (its connections shut down, and it fails) once its server has said
// nothing to it for kQuietMillis: each answer, and each connection the try
// opens (SDL's PulseAudio driver opens two, one after the other), starts
// the count again, so that a slow server is reached and one that accepts
// and never answers holds nothing; and however its server answers, once it
// has run kTryMostMillis. Its bytes are counted as the relay's program
// receives them (SoundRelayMain.cpp); where none are counted (a test's
// process), only its connections start the count again. One line says
// that the sound plays to nothing, where none has said it yet.
//
// An output whose server has asked for sound, and that then takes none
// for kStallMillis while the ring holds some, has stalled (a connection
// that no longer carries anything, its server answering others): the
// relay plays to nothing from then on, says so in one line, and cuts the
// connection the output's try opened, so that the output stops as when
// its server ends, and it tries again. Where there is no connection to cut
// (a sound card's output), or the output does not stop, it waits for the
// output, which takes the ring back if it asks again. An output that has
// never asked (a suspended PulseAudio sink asks for nothing) has not
// stalled: the relay plays to nothing until it asks.
//
// Each change of output is said in one line on standard error. The relay
// takes nothing from the game but samples (SoundRing.h). Main thread; the
// ring's reader is used by one thread at a time, the one playing to nothing
// or SDL's audio thread, and is handed from the one to the other under a
// lock: to the output as its server first asks, back with the output closed
// or stalled.

#include "host/audio/SoundRing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace host {

struct SdlAudio;
class SoundRelaySockets;
class SoundRelayTry;

class SoundRelay {
public:
    // Frames the output asks for at a time: 11.6 ms.
    static constexpr int kOutputFrames = 512;
    // How long the relay waits, playing to nothing, before it tries an
    // output again, at first and at the most.
    static constexpr int kFirstRetryMillis = 500;
    static constexpr int kLastRetryMillis = 1000;
    // How long a try's server may say nothing to it, and the longest a try may run.
    static constexpr int kQuietMillis = 1500;
    static constexpr int kTryMostMillis = 10000;
    // How long an output that has asked for sound may take none while the
    // ring holds some.
    static constexpr int kStallMillis = 2000;
    // How often keepPlaying() looks whether the output still plays.
    static constexpr int kLookMillis = 250;

    // The bytes the process has received from its sockets so far, as its
    // program counts them (SoundRelayTry::Received), or null where none are.
    using Received = uint64_t (*)();

    explicit SoundRelay(std::unique_ptr<SoundRing> ring, Received received = nullptr);
    // Closes; waits for a try that is out (cut), and closes what it opened.
    ~SoundRelay();
    SoundRelay(const SoundRelay&) = delete;
    SoundRelay& operator=(const SoundRelay&) = delete;

    // Starts playing: to nothing at once, then through the output that
    // opens, which it starts to try (keepPlaying() says why none does).
    // False, with `why`, only when the relay cannot play even to nothing
    // (no thread).
    bool open(std::string* why);
    // Takes the outcome of a try, cuts one whose server does not answer,
    // plays to nothing where the output has stopped (its server has gone)
    // or stalled, and tries an output again where one is due. Call every
    // millisUntilLook() milliseconds, and whenever wakeDescriptor() reads.
    void keepPlaying();
    // When keepPlaying() should next be called: in kLookMillis, or sooner
    // where a try is due sooner (at least 1); -1 where it has nothing to
    // look at until wakeDescriptor() reads (playing to nothing with no try
    // out or due, as SDL_AUDIODRIVER=dummy does, or closed), so that the
    // relay then wakes only as its thread playing to nothing does.
    int millisUntilLook() const;
    // Readable when a try has ended (keepPlaying() reads it); -1 where none
    // could be made (millisUntilLook() alone then).
    int wakeDescriptor() const { return _wake; }
    // Stops playing, to an output or to nothing. A try of an output still
    // inside SDL is cut and left (the destructor waits for it): SDL cannot
    // be closed under it.
    void close();

    // Whether the relay plays to nothing: no output has taken the ring over.
    bool toNothing() const { return !_playing || !_outputTakes.load(); }
    // The SDL driver of the open output ("pulseaudio", "alsa", ...); empty when none.
    std::string driver() const { return _playing ? _played : std::string(); }

private:
    using Clock = std::chrono::steady_clock;

    // On a try's thread: opens an SDL output with `drivers` (SDL's own
    // list: names separated by commas; empty for all of SDL's, in its
    // order) and hands it the ring; false, with `why`, when none opens.
    bool openOutput(SoundRelayTry& attempt, const std::string& drivers, std::string* why);
    void closeOutput();
    // Starts a try of `drivers`; false where no thread can be started.
    void startTry(const std::string& drivers);
    // Takes the outcome of the ended try.
    void endTry();
    // Says, once until an output plays, that the sound plays to nothing.
    void sayToNothing(const std::string& why);
    // The drivers tried again while playing to nothing.
    std::string retryDrivers() const;
    void retryFromNow();
    // After a try that failed: kFirstRetryMillis after the first, longer after each other.
    void retryLater(bool first);
    // The output has closed or stalled: the thread playing to nothing takes the ring again.
    void takeBackRing();
    // Looks whether the open output still takes sound, and leaves it where it has stalled.
    void watchOutput();
    void stopNothing();
    void playToNothing();
    static void fill(void* relay, uint8_t* stream, int bytes);

    std::unique_ptr<SoundRing> _ring;
    Received _received;
    // Written by a try's thread while it runs, read by the main thread once
    // it has ended (and by SDL's calls on the main thread while no try runs).
    const SdlAudio* _sdl = nullptr; // loaded as the first output is opened
    uint32_t _device = 0;
    bool _audioStarted = false;
    // SDL's calls of fill() on its audio thread, since the output opened
    // (counted from before it opens, by the try's thread).
    std::atomic<uint64_t> _outputCalls{0};

    // The main thread's own: an output has opened and plays.
    bool _playing = false;
    // SDL_AUDIODRIVER as the relay started; "dummy" plays to nothing.
    std::string _named;
    // The driver that played last (empty before any has).
    std::string _played;
    // The try out, if any, and whether it is the first (made as the relay
    // opened); when its server's silence will have lasted kQuietMillis,
    // as it last looked.
    std::unique_ptr<SoundRelayTry> _try;
    bool _firstTry = false;
    Clock::time_point _quietEnds;
    // The open output's connection, and how it has taken sound: the calls
    // seen at the last look, and when that was; how long it has taken none
    // while the ring held some; whether it has been left as stalled.
    std::unique_ptr<SoundRelaySockets> _outputSockets;
    uint64_t _callsSeen = 0;
    Clock::time_point _lookedAt;
    Clock::duration _stalledFor{};
    bool _stalled = false;
    // A line has said that the sound plays to nothing, since an output last played.
    bool _saidToNothing = false;
    // The next try of an output while playing to nothing, and the wait after it.
    bool _retrying = false;
    Clock::time_point _nextTry;
    int _retryMillis = kFirstRetryMillis;
    int _wake = -1; // an eventfd

    // The ring's reader: the thread playing to nothing until the output
    // takes the ring over (_outputTakes, set by SDL's audio thread), and
    // whether that thread is to end. Under _reading.
    std::thread _nothing;
    std::mutex _reading;
    std::condition_variable _nothingWakes;
    std::atomic<bool> _outputTakes{false};
    bool _stopNothing = false;
};

} // namespace host
