// movie-check: the process in which checkMovieMemory (MovieMemoryCheck.h)
// reads a movie through before the player opens it.
//
//   movie-check BUDGET SECONDS
//
// It reads the movie open at descriptor 3 with the player's own reader
// (openMovieContainer): its container and, where the reader indexes as it
// reads on, every packet of every stream, without decoding; and it counts
// the bytes the process holds in memory at once from the moment it starts
// reading. An allocation that would take that past BUDGET bytes fails (the
// reader then stops or goes on without it). On descriptor 4 it writes
// "reading" as it starts reading, then "exceeds PEAK", else "fits PEAK".
// SECONDS of processor time end it (the game ends it sooner, by the
// clock).
//
// The count comes from this program's own malloc and its kin, wrappers of
// glibc's allocator: everything the libraries allocate passes through them
// (av_malloc through posix_memalign). Built with AddressSanitizer, which
// brings an allocator of its own, it counts through the sanitizer's
// allocation hooks instead and refuses nothing: the peak alone decides.

#include "host/video/MovieContainer.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define E2D_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define E2D_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(E2D_SANITIZER_ALLOCATOR)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

constexpr int kMovieDescriptor = 3;
constexpr int kAnswerDescriptor = 4;
// Room above the budget for what the process maps without malloc: past
// it, the kernel refuses memory even to a reading the count missed.
constexpr int64_t kDataSlack = 64 << 20;

// Bytes held now and at most, counted from the process's start; the most
// the reading may take them to; whether an allocation was refused or failed.
std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_peak{0};
std::atomic<int64_t> g_limit{INT64_MAX};
std::atomic<bool> g_refused{false};

void held(int64_t bytes)
{
    const int64_t now = g_held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

} // namespace

#if !defined(E2D_SANITIZER_ALLOCATOR)

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* memory, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* memory);
}

namespace {

// Whether `bytes` more may be held; a refusal is remembered.
bool admit(size_t bytes)
{
    if (g_held.load(std::memory_order_relaxed) + static_cast<int64_t>(bytes) > g_limit.load(std::memory_order_relaxed)) {
        g_refused = true;
        errno = ENOMEM;
        return false;
    }
    return true;
}

void* counted(void* memory)
{
    if (!memory) {
        g_refused = true;
        return nullptr;
    }
    held(static_cast<int64_t>(malloc_usable_size(memory)));
    return memory;
}

bool validAlignment(size_t alignment)
{
    return alignment >= sizeof(void*) && (alignment & (alignment - 1)) == 0;
}

} // namespace

extern "C" {

void* malloc(size_t size)
{
    return admit(size) ? counted(__libc_malloc(size)) : nullptr;
}

void free(void* memory)
{
    if (memory) {
        held(-static_cast<int64_t>(malloc_usable_size(memory)));
        __libc_free(memory);
    }
}

void* calloc(size_t count, size_t size)
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return admit(bytes) ? counted(__libc_calloc(count, size)) : nullptr;
}

void* realloc(void* memory, size_t size)
{
    if (!memory) {
        return malloc(size);
    }
    if (size == 0) {
        free(memory);
        return nullptr;
    }
    const size_t old = malloc_usable_size(memory);
    if (size > old && !admit(size - old)) {
        return nullptr;
    }
    void* moved = __libc_realloc(memory, size);
    if (!moved) {
        g_refused = true;
        return nullptr; // the old block stays, and stays counted
    }
    held(-static_cast<int64_t>(old));
    return counted(moved);
}

void* reallocarray(void* memory, size_t count, size_t size)
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(memory, bytes);
}

int posix_memalign(void** memory, size_t alignment, size_t size)
{
    if (!validAlignment(alignment)) {
        return EINVAL;
    }
    if (!admit(size)) {
        return ENOMEM;
    }
    void* block = counted(__libc_memalign(alignment, size));
    if (!block) {
        return ENOMEM;
    }
    *memory = block;
    return 0;
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return admit(size) ? counted(__libc_memalign(alignment, size)) : nullptr;
}

void* memalign(size_t alignment, size_t size)
{
    return admit(size) ? counted(__libc_memalign(alignment, size)) : nullptr;
}

void* valloc(size_t size)
{
    return admit(size) ? counted(__libc_valloc(size)) : nullptr;
}

void* pvalloc(size_t size)
{
    return admit(size) ? counted(__libc_pvalloc(size)) : nullptr;
}

} // extern "C"

namespace {
void startCounting() {}
} // namespace

#else

namespace {

void onAllocation(const volatile void*, size_t size)
{
    held(static_cast<int64_t>(size));
    if (g_held.load(std::memory_order_relaxed) > g_limit.load(std::memory_order_relaxed)) {
        g_refused = true;
    }
}

void onRelease(const volatile void* memory)
{
    held(-static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(memory))));
}

void startCounting()
{
    __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease);
}

} // namespace

#endif

namespace {

// The movie at descriptor 3, read with pread from where the reader stands.
struct Movie {
    int64_t size = 0;
    int64_t position = 0;

    static int read(void* opaque, uint8_t* buffer, int size)
    {
        auto* movie = static_cast<Movie*>(opaque);
        for (;;) {
            const ssize_t got = pread(kMovieDescriptor, buffer, static_cast<size_t>(size), movie->position);
            if (got > 0) {
                movie->position += got;
                return static_cast<int>(got);
            }
            if (got == 0) {
                return AVERROR_EOF;
            }
            if (errno != EINTR) {
                return AVERROR(EIO);
            }
        }
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* movie = static_cast<Movie*>(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) {
            return movie->size;
        }
        int64_t target = -1;
        if (whence == SEEK_SET) {
            target = offset;
        } else if (whence == SEEK_CUR) {
            target = movie->position + offset;
        } else if (whence == SEEK_END) {
            target = movie->size + offset;
        }
        if (target < 0 || target > movie->size) {
            return -1;
        }
        movie->position = target;
        return target;
    }
};

// Once an allocation has been refused the reading stops.
int refused(void*)
{
    return g_refused ? 1 : 0;
}

// Bytes of private writable memory the process has mapped now.
int64_t dataBytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) {
        return 0;
    }
    char line[256];
    long long kilobytes = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmData: %lld kB", &kilobytes) == 1) {
            break;
        }
    }
    std::fclose(status);
    return static_cast<int64_t>(kilobytes) * 1024;
}

void limit(int resource, rlim_t value)
{
    const rlimit bound{value, value};
    setrlimit(resource, &bound);
}

// Whether the container's reader indexes, as it reads on, samples that
// the file claims rather than holds: the QuickTime / MPEG-4 reader reads a
// fragmented movie's later fragments (and indexes their runs of samples)
// only as it comes to them, when an index of the fragments spares it
// reading them with the header. The others index in their header
// (Matroska's cues, AVI's index) or not at all (MPEG-TS, Ogg), and as they
// read on hold what the bytes they read hold.
bool indexesAsItReads(const AVFormatContext* format)
{
    return std::strncmp(format->iformat->name, "mov,", 4) == 0;
}

// Reads the movie through as the player would: its container, then, where
// the reader indexes as it reads, every packet (no stream is decoded, so
// none is wanted: the reader passes over what it can).
void readThrough(Movie* movie)
{
    unsigned char* buffer = static_cast<unsigned char*>(av_malloc(host::video::kMovieReadChunk));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, host::video::kMovieReadChunk, 0, movie, &Movie::read,
                                                  nullptr, &Movie::seek)
                             : nullptr;
    if (!io) {
        g_refused = true;
        return;
    }
    int status = 0;
    AVFormatContext* format = host::video::openMovieContainer(io, AVIOInterruptCB{&refused, nullptr}, &status);
    AVPacket* packet = av_packet_alloc();
    if (format && packet && indexesAsItReads(format)) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
        while (!g_refused && av_read_frame(format, packet) >= 0) {
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    av_freep(&io->buffer);
    avio_context_free(&io);
}

bool answer(const std::string& words)
{
    size_t done = 0;
    while (done < words.size()) {
        const ssize_t wrote = write(kAnswerDescriptor, words.data() + done, words.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    char* budgetEnd = nullptr;
    char* secondsEnd = nullptr;
    const long long budget = argc == 3 ? std::strtoll(argv[1], &budgetEnd, 10) : 0;
    const long long seconds = argc == 3 ? std::strtoll(argv[2], &secondsEnd, 10) : 0;
    struct stat file {};
    if (budget <= 0 || seconds <= 0 || *budgetEnd || *secondsEnd || fstat(kMovieDescriptor, &file) != 0) {
        std::fprintf(stderr, "usage: movie-check BUDGET SECONDS, the movie at descriptor 3, the answer to 4\n");
        return 2;
    }
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_CPU, static_cast<rlim_t>(seconds));
    limit(RLIMIT_DATA, static_cast<rlim_t>(dataBytes() + budget + kDataSlack));
    host::video::setUpMovieLibraries();
    startCounting();

    if (!answer("reading\n")) {
        return 1;
    }
    Movie movie;
    movie.size = file.st_size;
    const int64_t before = g_held.load();
    g_peak = before;
    g_limit = before + budget;
    readThrough(&movie);
    const int64_t peak = g_peak.load() - before;
    const bool fits = !g_refused;
    // No cleaning up: the process ends here.
    _exit(answer(std::string(fits ? "fits " : "exceeds ") + std::to_string(peak) + "\n") ? 0 : 1);
}
