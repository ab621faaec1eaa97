#include "host/audio/SoundRing.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

// Where the counts stand in the shared memory: each on a cache line of its
// own, so that the two sides do not share one.
constexpr size_t kWrittenOffset = 0;
constexpr size_t kTakenOffset = 64;

// The seals that keep the memory's size: no side can shrink it (a mapping
// past the end would fault) nor grow it, nor take the seals off.
constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

uint32_t load(const uint32_t* word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

void store(uint32_t* word, uint32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

std::atomic<SoundRing::Watcher> s_watcher{nullptr};

void tellWatcher(bool taken, uint32_t count)
{
    if (const SoundRing::Watcher watcher = s_watcher.load(std::memory_order_relaxed)) {
        watcher(taken, count);
    }
}

} // namespace

static_assert(SoundRing::kHeaderBytes >= kTakenOffset + sizeof(uint32_t), "the counts fit the header");

int SoundRing::create(std::string* why)
{
    const int fd = memfd_create("sound-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        *why = std::string("no shared memory for the sound: ") + std::strerror(errno);
        return -1;
    }
    if (ftruncate(fd, static_cast<off_t>(kBytes)) != 0 || fcntl(fd, F_ADD_SEALS, kSizeSeals) != 0) {
        *why = std::string("the sound's shared memory cannot be sized and sealed: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

std::unique_ptr<SoundRing> SoundRing::map(int fd, std::string* why)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = "the sound ring's descriptor is no shared memory";
        return nullptr;
    }
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_GROW)) != (F_SEAL_SHRINK | F_SEAL_GROW)) {
        *why = "the sound ring's memory may change its size";
        return nullptr;
    }
    if (static_cast<size_t>(info.st_size) != kBytes) {
        *why = "the sound ring's memory is not of the ring's size";
        return nullptr;
    }
    void* memory = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        *why = std::string("the sound ring cannot be mapped: ") + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<SoundRing>(new SoundRing(memory));
}

SoundRing::SoundRing(void* memory) : _memory(memory)
{
    // Each side goes on from where the memory stands (both at 0 in a new ring).
    _written = load(writtenWord());
    _taken = load(takenWord());
    _takenSeen = _taken;
}

SoundRing::~SoundRing()
{
    munmap(_memory, kBytes);
}

uint32_t* SoundRing::writtenWord() const
{
    return reinterpret_cast<uint32_t*>(static_cast<char*>(_memory) + kWrittenOffset);
}

uint32_t* SoundRing::takenWord() const
{
    return reinterpret_cast<uint32_t*>(static_cast<char*>(_memory) + kTakenOffset);
}

SoundRing::Sample* SoundRing::samples() const
{
    return reinterpret_cast<Sample*>(static_cast<char*>(_memory) + kHeaderBytes);
}

uint32_t SoundRing::room()
{
    _takenSeen = load(takenWord());
    if (_takenSeen - _written - 1 < 0x80000000u) {
        // The relay is ahead of what this side wrote: the memory's written
        // count was not this side's (a script wrote there). On from the relay.
        _written = _takenSeen;
    }
    const uint32_t waiting = _written - _takenSeen;
    return waiting >= kFrames ? 0 : kFrames - waiting;
}

uint32_t SoundRing::pending() const
{
    return std::min(load(writtenWord()) - load(takenWord()), kFrames);
}

SoundRing::Sample* SoundRing::writeSpan(uint32_t* frames)
{
    const uint32_t at = _written % kFrames;
    *frames = std::min({*frames, room(), kFrames - at});
    return samples() + size_t{at} * kChannels;
}

void SoundRing::commit(uint32_t frames)
{
    _written += frames;
    store(writtenWord(), _written);
    tellWatcher(false, _written);
}

void SoundRing::waitForTaking(int millis) const
{
    const timespec timeout = {millis / 1000, (millis % 1000) * 1000000L};
    // Shared between processes: not FUTEX_PRIVATE_FLAG. Returns at once when
    // the count has moved since room() read it.
    syscall(SYS_futex, takenWord(), FUTEX_WAIT, _takenSeen, &timeout, nullptr, 0);
}

uint32_t SoundRing::take(Sample* out, uint32_t frames)
{
    // The game's count bounds nothing but how much of the ring is sound: a
    // count past the ring's size is taken as a full ring.
    const uint32_t available = std::min(load(writtenWord()) - _taken, kFrames);
    const uint32_t taken = std::min(available, frames);
    for (uint32_t copied = 0; copied < taken;) {
        const uint32_t at = (_taken + copied) % kFrames;
        const uint32_t run = std::min(taken - copied, kFrames - at);
        std::memcpy(out + size_t{copied} * kChannels, samples() + size_t{at} * kChannels,
                    size_t{run} * kChannels * sizeof(Sample));
        copied += run;
    }
    std::memset(out + size_t{taken} * kChannels, 0, size_t{frames - taken} * kChannels * sizeof(Sample));
    if (taken > 0) {
        _taken += taken;
        store(takenWord(), _taken);
        syscall(SYS_futex, takenWord(), FUTEX_WAKE, 1, nullptr, nullptr, 0);
        tellWatcher(true, _taken);
    }
    return taken;
}

uint32_t SoundRing::writtenCount() const
{
    return load(writtenWord());
}

void SoundRing::setWatcher(Watcher watcher)
{
    s_watcher.store(watcher, std::memory_order_relaxed);
}

} // namespace host
