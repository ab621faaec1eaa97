#pragma once
// SoundRing: all that crosses between the game in its view and the sound
// relay outside it (SoundRelay.h): samples of one fixed format, kSampleRate
// frames a second of kChannels interleaved signed 16-bit channels, in a
// ring of kFrames frames held in shared memory of a fixed size (a memfd
// whose size is sealed: neither side can grow or shrink it, so neither
// can make the other's mapping fault).
//
// Besides the samples the memory holds two counts, each published by one
// side: the frames the game has written and the frames the relay has
// taken, both counted from the start and wrapping at 2^32. Each side keeps
// its own count to itself and only publishes it, and reads the other's:
// the relay reads nothing of the game's but the samples and the written
// count, which it bounds by the ring's size, so whatever the game writes
// there sounds as noise at most and never moves the relay out of the ring
// or holds it. Every 16-bit value is a sample: nothing to check in them.
// The game waits for room on the taken count (a futex the relay wakes).
//
// A ring object is one side's view: the writer (the game's output thread)
// and the reader (the relay's output callback) each map their own. The
// writer's calls on one thread; pending() on any.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {

class SoundRing {
public:
    using Sample = int16_t;
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    // Frames the ring holds: 23 ms of sound, the most a sample waits in it.
    static constexpr uint32_t kFrames = 1024;
    // The shared memory's size: the two counts, each on a cache line of its
    // own, then the samples.
    static constexpr size_t kHeaderBytes = 128;
    static constexpr size_t kBytes = kHeaderBytes + size_t{kFrames} * kChannels * sizeof(Sample);

    // New shared memory for a ring, silent and empty: a memfd of kBytes
    // whose size is sealed. Answers its descriptor (closed on exec), or -1
    // with the reason in `why`.
    static int create(std::string* why);
    // Maps the ring in `fd` (the descriptor may be closed afterwards); null
    // with the reason in `why` when `fd` is no ring: not a memfd of exactly
    // kBytes whose size is sealed.
    static std::unique_ptr<SoundRing> map(int fd, std::string* why);
    ~SoundRing();
    SoundRing(const SoundRing&) = delete;
    SoundRing& operator=(const SoundRing&) = delete;

    // --- the writer (the game) -------------------------------------------------------
    // Frames that may be written now: the ring less what the relay has not
    // taken. (Where the relay has taken more than was written, which only a
    // count written over in the memory makes, the writer goes on from there.)
    uint32_t room();
    // Frames written and not taken yet, 0 to kFrames. Any thread.
    uint32_t pending() const;
    // Where the next frames go: at most `*frames` (set to what fits before
    // the ring's end and within room()).
    Sample* writeSpan(uint32_t* frames);
    // Publishes `frames` frames written at writeSpan().
    void commit(uint32_t frames);
    // Waits until the relay has taken something since room() last looked,
    // at most `millis` milliseconds.
    void waitForTaking(int millis) const;

    // --- the reader (the relay) ------------------------------------------------------
    // Copies the next `frames` frames written to `out`, silence where the
    // game has written no more, and publishes them as taken. Answers the
    // frames of the game's sound copied (the rest is silence).
    uint32_t take(Sample* out, uint32_t frames);
    // The written count as the game published it (the relay looks whether
    // it moves; it means nothing else).
    uint32_t writtenCount() const;

    // For measuring the way out (the benchmarks): called with the count as
    // each side publishes it (`taken` false for the writer's), on that
    // side's thread, by every ring of the process. None by default.
    using Watcher = void (*)(bool taken, uint32_t count);
    static void setWatcher(Watcher watcher);

private:
    explicit SoundRing(void* memory);
    uint32_t* writtenWord() const;
    uint32_t* takenWord() const;
    Sample* samples() const;

    void* _memory = nullptr;
    uint32_t _written = 0;   // the writer's own count
    uint32_t _taken = 0;     // the reader's own count
    uint32_t _takenSeen = 0; // the taken count the writer last looked at
};

} // namespace host
