#include "host/audio/SoundRelay.h"

#include "host/audio/SdlAudio.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
// How soon it looks again while the game owes it sound it missed (the game
// renders more as the ring frees).
constexpr int64_t kCatchUpNanos = 1000000;

constexpr int64_t kNanosPerSecond = 1000000000;

int64_t nanosNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * kNanosPerSecond + now.tv_nsec;
}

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

SoundRelay::SoundRelay(std::unique_ptr<SoundRing> ring) : _ring(std::move(ring)) {}

SoundRelay::~SoundRelay()
{
    close();
}

std::string SoundRelay::driver() const
{
    const char* name = _device ? _sdl->getCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

bool SoundRelay::open(std::string* why)
{
    close();
    // Taken from now on, whatever opens and however long it takes to.
    std::string failed;
    if (!startNothing(&failed)) {
        *why = "no thread to play to nothing: " + failed;
        return false;
    }
    const char* named = std::getenv("SDL_AUDIODRIVER");
    _named = named ? named : "";
    if (_named == kNothing) {
        return true;
    }
    if (!openOutput(_named, &failed)) {
        std::fprintf(stderr,
                     "sound-relay: no sound output opens (%s); the game's sound plays to nothing until one does\n",
                     failed.c_str());
        retryFromNow();
    }
    return true;
}

bool SoundRelay::openOutput(const std::string& drivers, std::string* why)
{
    _sdl = SdlAudio::load(why);
    if (!_sdl) {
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
    // The ring's format exactly: SDL converts where the output's differs.
    // The device opens paused: its callback takes nothing yet.
    _device = _sdl->openAudioDevice(nullptr, 0, &wanted, &got, 0);
    if (_device == 0) {
        *why = _sdl->getError();
        closeOutput();
        return false;
    }
    static_assert(sizeof(SoundRing::Sample) == 2, "AUDIO_S16SYS");
    stopNothing();
    _sdl->pauseAudioDevice(_device, 0);
    _played = driver();
    _retrying = false;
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
    if (_device) {
        if (_sdl->getAudioDeviceStatus(_device) != SDL_AUDIO_STOPPED) {
            return;
        }
        // Stopped: SDL's device has lost its server.
        closeOutput();
        std::string why;
        if (!startNothing(&why)) {
            std::fprintf(stderr, "sound-relay: the sound output (%s) has stopped, and no thread plays to nothing: %s\n",
                         _played.c_str(), why.c_str());
            return;
        }
        std::fprintf(stderr,
                     "sound-relay: the sound output (%s) has stopped; the game's sound plays to nothing until it "
                     "opens again\n",
                     _played.c_str());
        retryFromNow();
        return;
    }
    // Closed, or playing to nothing with no try due (a try is due only
    // while no output plays, and closing ends the tries).
    if (!_retrying || Clock::now() < _nextTry) {
        return;
    }
    std::string why;
    if (openOutput(retryDrivers(), &why)) {
        std::fprintf(stderr, "sound-relay: the game's sound plays through SDL's %s output now\n", _played.c_str());
        return;
    }
    // The wait counts from the end of the try, so that slow tries never follow each other.
    _retryMillis = std::min(_retryMillis * 3 / 2, kLastRetryMillis);
    _nextTry = Clock::now() + std::chrono::milliseconds(_retryMillis);
}

int SoundRelay::millisUntilLook() const
{
    if (!_retrying) {
        return kLookMillis;
    }
    const auto untilTry = std::chrono::duration_cast<std::chrono::milliseconds>(_nextTry - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(untilTry + 1, 1, kLookMillis));
}

void SoundRelay::retryFromNow()
{
    _retrying = true;
    _retryMillis = kFirstRetryMillis;
    _nextTry = Clock::now() + std::chrono::milliseconds(_retryMillis);
}

void SoundRelay::close()
{
    closeOutput();
    stopNothing();
    _retrying = false;
}

bool SoundRelay::startNothing(std::string* why)
{
    if (_nothing.joinable()) {
        return true;
    }
    _stopNothing = false;
    try {
        _nothing = std::thread([this] { playToNothing(); });
    } catch (const std::system_error& error) {
        *why = error.what();
        return false;
    }
    return true;
}

void SoundRelay::stopNothing()
{
    if (_nothing.joinable()) {
        _stopNothing = true;
        _nothing.join();
    }
}

void SoundRelay::playToNothing()
{
    pthread_setname_np(pthread_self(), "sound-nothing");
    std::vector<SoundRing::Sample> nowhere(size_t{SoundRing::kFrames} * SoundRing::kChannels);
    // The sound's time counts from the start, so that late wake-ups and
    // rounding add up to nothing: the frames due by now, and those played
    // (taken, or silence where the game had written nothing). The first
    // take is at once.
    const int64_t start = nanosNow();
    int64_t played = -kOutputFrames;
    while (!_stopNothing.load(std::memory_order_relaxed)) {
        const int64_t elapsed = nanosNow() - start;
        const int64_t due = framesIn(elapsed);
        played = std::max(played, due - kMostBehindFrames);
        if (due - played >= kOutputFrames) {
            const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(due - played, SoundRing::kFrames));
            const uint32_t taken = _ring->take(nowhere.data(), wanted);
            // Where the game has written nothing, silence has played: that time is gone.
            played = taken > 0 ? played + taken : due;
        }
        const int64_t wake =
            start + (due - played >= kOutputFrames ? elapsed + kCatchUpNanos : nanosOf(played + kOutputFrames));
        const timespec at = {static_cast<time_t>(wake / kNanosPerSecond), static_cast<long>(wake % kNanosPerSecond)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
}

void SoundRelay::fill(void* relay, uint8_t* stream, int bytes)
{
    constexpr int kFrameBytes = SoundRing::kChannels * sizeof(SoundRing::Sample);
    SoundRing& ring = *static_cast<SoundRelay*>(relay)->_ring;
    ring.take(reinterpret_cast<SoundRing::Sample*>(stream), static_cast<uint32_t>(bytes / kFrameBytes));
}

} // namespace host
