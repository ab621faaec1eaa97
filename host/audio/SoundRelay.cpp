#include "host/audio/SoundRelay.h"

#include "host/audio/SdlAudio.h"
#include "host/audio/SoundRelaySockets.h"
#include "host/audio/SoundRelayTry.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace host {

namespace {

// SDL_AUDIODRIVER's word for playing to nothing (SDL's driver of that name).
constexpr const char* kNothing = "dummy";
// SDL's drivers of the sound servers: tried again while playing to nothing.
constexpr const char* kServerDrivers[] = {"pulseaudio", "pipewire"};

// How far the thread playing to nothing may fall behind the sound's time
// (a busy machine's late wake-ups, a process stopped) and still take what
// it missed: as long as the game's output waits for a relay that takes
// nothing before it plays on by itself. Beyond, the time is let go.
constexpr int64_t kMostBehindFrames = SoundRing::kSampleRate;

constexpr int64_t kNanosPerSecond = 1000000000;

// The sound's frames in `nanos`, and the nanoseconds `frames` last (neither
// negative): whole seconds apart from the rest, so that a long run never
// overflows.
int64_t framesIn(int64_t nanos)
{
    return nanos / kNanosPerSecond * SoundRing::kSampleRate +
           nanos % kNanosPerSecond * SoundRing::kSampleRate / kNanosPerSecond;
}

int64_t nanosOf(int64_t frames)
{
    return frames / SoundRing::kSampleRate * kNanosPerSecond +
           frames % SoundRing::kSampleRate * kNanosPerSecond / SoundRing::kSampleRate;
}

} // namespace

SoundRelay::SoundRelay(std::unique_ptr<SoundRing> ring, Received received)
    : _ring(std::move(ring)), _received(received), _wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

SoundRelay::~SoundRelay()
{
    close();
    // A try still out is cut and waited for; an output it opened is closed.
    _try.reset();
    closeOutput();
    if (_wake >= 0) {
        ::close(_wake);
    }
}

bool SoundRelay::open(std::string* why)
{
    close();
    // Taken from now on, whatever opens and however long it takes to.
    _stopNothing = false;
    _outputTakes = false;
    try {
        _nothing = std::thread([this] { playToNothing(); });
    } catch (const std::system_error& error) {
        *why = std::string("no thread to play to nothing: ") + error.what();
        return false;
    }
    const char* named = std::getenv("SDL_AUDIODRIVER");
    _named = named ? named : "";
    _saidToNothing = false;
    _retryMillis = kFirstRetryMillis;
    if (_named != kNothing) {
        _firstTry = true;
        startTry(_named);
    }
    return true;
}

void SoundRelay::startTry(const std::string& drivers)
{
    _retrying = false;
    _quietEnds = Clock::now() + std::chrono::milliseconds(kQuietMillis);
    std::string why;
    _try = SoundRelayTry::start(
        [this, drivers](SoundRelayTry& attempt, std::string* failed) { return openOutput(attempt, drivers, failed); },
        _wake, _received, &why);
    if (!_try) {
        if (_firstTry) {
            sayToNothing(why);
        }
        retryLater(_firstTry);
        _firstTry = false;
    }
}

bool SoundRelay::openOutput(SoundRelayTry& attempt, const std::string& drivers, std::string* why)
{
    _sdl = SdlAudio::load(why);
    if (!_sdl) {
        return false;
    }
    if (!attempt.connecting()) {
        *why = "the try was given up";
        return false;
    }
    // The list in hand, over the environment's (which it was made from).
    _sdl->setHintWithPriority(SDL_HINT_AUDIODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    if (_sdl->initSubSystem(SDL_INIT_AUDIO) != 0) {
        *why = _sdl->getError();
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
    _outputCalls = 0; // no output is open: SDL's audio thread does not run
    // The ring's format exactly: SDL converts where the output's differs.
    // The device opens paused: its callback takes nothing yet.
    _device = _sdl->openAudioDevice(nullptr, 0, &wanted, &got, 0);
    if (_device == 0 || !attempt.keep()) {
        *why = _device == 0 ? _sdl->getError() : "its server did not answer in time";
        closeOutput();
        return false;
    }
    static_assert(sizeof(SoundRing::Sample) == 2, "AUDIO_S16SYS");
    _sdl->pauseAudioDevice(_device, 0);
    return true;
}

void SoundRelay::closeOutput()
{
    if (_device) {
        _sdl->closeAudioDevice(_device);
        _device = 0;
    }
    if (_audioStarted) {
        _sdl->quitSubSystem(SDL_INIT_AUDIO);
        _audioStarted = false;
    }
}

void SoundRelay::endTry()
{
    std::string why;
    const bool opened = _try->opened(&why);
    const bool first = _firstTry;
    _firstTry = false;
    if (opened) {
        _playing = true;
        _outputSockets = _try->takeSockets();
        _callsSeen = _outputCalls.load();
        _lookedAt = Clock::now();
        _stalledFor = Clock::duration::zero();
        _stalled = false;
        const char* name = _sdl->getCurrentAudioDriver();
        _played = name ? name : "";
        _retryMillis = kFirstRetryMillis;
        _try.reset();
        if (_saidToNothing) {
            std::fprintf(stderr, "sound-relay: the game's sound plays through SDL's %s output now\n", _played.c_str());
            _saidToNothing = false;
        }
        return;
    }
    _try.reset();
    if (first) {
        sayToNothing(why);
    }
    retryLater(first);
}

void SoundRelay::sayToNothing(const std::string& why)
{
    if (!_saidToNothing) {
        std::fprintf(stderr,
                     "sound-relay: no sound output opens (%s); the game's sound plays to nothing until one does\n",
                     why.c_str());
        _saidToNothing = true;
    }
}

std::string SoundRelay::retryDrivers() const
{
    if (!_named.empty()) {
        return _named;
    }
    // In SDL's order: the servers', and the one that played last.
    std::string drivers;
    for (int i = 0; _sdl && i < _sdl->getNumAudioDrivers(); ++i) {
        const std::string name = _sdl->getAudioDriver(i);
        const bool server = std::find(std::begin(kServerDrivers), std::end(kServerDrivers), name) !=
                            std::end(kServerDrivers);
        if (server || name == _played) {
            drivers += (drivers.empty() ? "" : ",") + name;
        }
    }
    return drivers;
}

void SoundRelay::keepPlaying()
{
    uint64_t ended = 0;
    if (_wake >= 0) {
        (void)!read(_wake, &ended, sizeof ended);
    }
    if (_try) {
        if (_try->ended()) {
            endTry();
            return;
        }
        const Clock::duration quiet = _try->quietFor();
        _quietEnds = Clock::now() + std::chrono::milliseconds(kQuietMillis) - quiet;
        const bool tooLong = _try->connectingFor() >= std::chrono::milliseconds(kTryMostMillis);
        if (_try->wasCut() || tooLong || quiet >= std::chrono::milliseconds(kQuietMillis)) {
            // Cut again at each look: SDL may go on to another driver that
            // reaches the same server (ALSA's PulseAudio plugin).
            _try->cut();
            sayToNothing(tooLong ? "no sound server has opened an output in " + std::to_string(kTryMostMillis) + " ms"
                                 : "no sound server has answered in " + std::to_string(kQuietMillis) + " ms");
        }
        return;
    }
    if (_playing) {
        if (_sdl->getAudioDeviceStatus(_device) != SDL_AUDIO_STOPPED) {
            watchOutput();
            return;
        }
        // Stopped: SDL's device has lost its server, or its connection has
        // been cut as it stalled (which a line has said).
        closeOutput();
        _outputSockets.reset();
        _playing = false;
        takeBackRing();
        if (!_stalled) {
            std::fprintf(stderr,
                         "sound-relay: the sound output (%s) has stopped; the game's sound plays to nothing until it "
                         "opens again\n",
                         _played.c_str());
        }
        _stalled = false;
        _saidToNothing = true;
        retryFromNow();
        return;
    }
    // Closed, or playing to nothing with no try due (a try is due only
    // while no output plays, and closing ends the tries).
    if (_retrying && Clock::now() >= _nextTry) {
        startTry(retryDrivers());
    }
}

int SoundRelay::millisUntilLook() const
{
    // Only an output that plays, a try out or a try due change anything here.
    if (!_playing && !_try && !_retrying) {
        return -1;
    }
    Clock::duration until = std::chrono::milliseconds(kLookMillis);
    if (_try) {
        // At each look, to see its server answer, or sooner where its
        // server's time is out (wakeDescriptor() tells its end).
        const Clock::time_point now = Clock::now();
        const Clock::duration left = std::min(_quietEnds - now, std::chrono::milliseconds(kTryMostMillis) -
                                                                     _try->connectingFor());
        until = std::min(until, std::max(left, Clock::duration::zero()));
    } else if (_retrying) {
        until = _nextTry - Clock::now();
    }
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(until).count();
    return static_cast<int>(std::clamp<int64_t>(millis + 1, 1, kLookMillis));
}

void SoundRelay::retryFromNow()
{
    _retrying = true;
    _retryMillis = kFirstRetryMillis;
    _nextTry = Clock::now() + std::chrono::milliseconds(_retryMillis);
}

void SoundRelay::retryLater(bool first)
{
    if (first) {
        retryFromNow();
        return;
    }
    // The wait counts from the end of the try, so that slow tries never follow each other.
    _retrying = true;
    _retryMillis = std::min(_retryMillis * 3 / 2, kLastRetryMillis);
    _nextTry = Clock::now() + std::chrono::milliseconds(_retryMillis);
}

void SoundRelay::close()
{
    if (_try && !_try->ended()) {
        // Inside SDL: cut, so that its server sees the relay go, and left.
        _try->cut();
    } else {
        if (_try) {
            std::string why;
            _try->opened(&why);
            _try.reset();
        }
        closeOutput();
        _outputSockets.reset();
        _playing = false;
        _stalled = false;
    }
    stopNothing();
    _retrying = false;
}

void SoundRelay::takeBackRing()
{
    std::lock_guard<std::mutex> lock(_reading);
    _outputTakes = false;
    _nothingWakes.notify_all();
}

void SoundRelay::watchOutput()
{
    const Clock::time_point now = Clock::now();
    // A look that comes late (the relay stopped, or kept from running on a
    // busy machine) counts as two looks: the output had no more time to ask
    // than the relay had to look.
    const Clock::duration looked =
        std::min<Clock::duration>(now - _lookedAt, std::chrono::milliseconds(2 * kLookMillis));
    _lookedAt = now;
    const uint64_t calls = _outputCalls.load();
    const bool asked = calls != _callsSeen;
    _callsSeen = calls;
    if (_stalled) {
        // Left and still open: it has taken the ring back where it asks again.
        if (_outputTakes) {
            _stalled = false;
            _stalledFor = Clock::duration::zero();
            if (_saidToNothing) {
                std::fprintf(stderr, "sound-relay: the game's sound plays through SDL's %s output now\n",
                             _played.c_str());
                _saidToNothing = false;
            }
        }
        return;
    }
    // Only an output that has asked and holds the ring can stall; one that
    // has never asked (a suspended sink) plays to nothing until it asks.
    if (asked || !_outputTakes || _ring->pending() == 0) {
        _stalledFor = Clock::duration::zero();
        return;
    }
    _stalledFor += looked;
    if (_stalledFor < std::chrono::milliseconds(kStallMillis)) {
        return;
    }
    _stalled = true;
    takeBackRing();
    std::fprintf(stderr,
                 "sound-relay: the sound output (%s) has taken no sound for %d ms; the relay leaves it, and the game's "
                 "sound plays to nothing until an output takes it again\n",
                 _played.c_str(), kStallMillis);
    _saidToNothing = true;
    // Its connection cut, SDL's output stops (keepPlaying() then closes it and tries again).
    if (_outputSockets) {
        _outputSockets->shutDown();
    }
}

void SoundRelay::stopNothing()
{
    if (_nothing.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_reading);
            _stopNothing = true;
            _nothingWakes.notify_all();
        }
        _nothing.join();
    }
}

void SoundRelay::playToNothing()
{
    pthread_setname_np(pthread_self(), "sound-nothing");
    std::vector<SoundRing::Sample> nowhere(size_t{SoundRing::kFrames} * SoundRing::kChannels);
    std::unique_lock<std::mutex> lock(_reading);
    const auto ends = [this] { return _stopNothing || _outputTakes; };
    while (!_stopNothing) {
        if (_outputTakes) {
            _nothingWakes.wait(lock, [this] { return _stopNothing || !_outputTakes; });
            continue;
        }
        // The sound's time counts from here, so that late wake-ups and
        // rounding add up to nothing. As an output does, the relay wakes
        // once a buffer and takes what the buffer plays ahead of the time:
        // the frames due by then, and those played (taken, or silence
        // where the game had written nothing). The first take is at once.
        const Clock::time_point start = Clock::now();
        int64_t played = 0;
        while (!ends()) {
            const int64_t now = framesIn(std::chrono::nanoseconds(Clock::now() - start).count());
            const int64_t due = now + kOutputFrames;
            played = std::max(played, due - kMostBehindFrames);
            // What a late wake-up missed is taken back up to the ring's size
            // a wake: as fast as the ring holds it, and twice the sound's pace.
            const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(due - played, SoundRing::kFrames));
            if (wanted > 0) {
                const uint32_t taken = _ring->take(nowhere.data(), wanted);
                // Where the game has written nothing, silence has played: that time is gone.
                played = taken > 0 ? played + taken : due;
            }
            // The next buffer's time, never sooner: a game that writes a
            // little at a time wakes the relay no more often than a whole one.
            const int64_t next = (now / kOutputFrames + 1) * kOutputFrames;
            _nothingWakes.wait_until(lock, start + std::chrono::nanoseconds(nanosOf(next)), ends);
        }
    }
}

void SoundRelay::fill(void* relay, uint8_t* stream, int bytes)
{
    constexpr int kFrameBytes = SoundRing::kChannels * sizeof(SoundRing::Sample);
    SoundRelay& self = *static_cast<SoundRelay*>(relay);
    const uint64_t call = self._outputCalls.fetch_add(1);
    // Under the lock: the main thread may hand the ring back to the thread
    // playing to nothing while SDL's thread still runs (a stalled output).
    std::lock_guard<std::mutex> lock(self._reading);
    if (!self._outputTakes) {
        // SDL's first call fills the output's buffer as it opens, before its
        // server has asked for anything: silence, while the relay still
        // plays to nothing. The output takes the ring over once its server
        // asks (again, where it had stalled).
        if (call == 0) {
            std::memset(stream, 0, static_cast<size_t>(bytes));
            return;
        }
        self._outputTakes = true;
    }
    self._ring->take(reinterpret_cast<SoundRing::Sample*>(stream), static_cast<uint32_t>(bytes / kFrameBytes));
}

} // namespace host
