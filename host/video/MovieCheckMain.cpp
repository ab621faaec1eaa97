// movie-check: the process in which checkMovieMemory (MovieMemoryCheck.h)
// reads movies through before the player opens them.
//
//   movie-check [NICENESS]
//
// Started by the game once, with its socket at descriptor 3 (the messages
// are in MovieCheckProtocol.h), it loads FFmpeg's libraries and then waits
// for checks, one at a time, until the game's end of the socket closes.
// For each check it forks a process of its own -- cheap, as this one is
// small and has one thread -- which reads the movie it was handed with the
// player's own reader (openMovieContainer): its container and, where the
// reader indexes as it reads on, every packet of every stream, without
// decoding; and it counts the bytes the process holds in memory at once
// from the moment it starts reading. An allocation that would take that
// past BUDGET bytes fails (the reader then stops or goes on without it).
// It says "reading" as it starts reading, then "exceeds PEAK", else "fits
// PEAK"; SECONDS of processor time end it (the game ends it sooner, by the
// clock, with "stop"). Once it has ended this program says how ("ended").
// NICENESS, when given, is taken where the system lets it (the game's own,
// when the thread that started this one ran at a lower priority).
//
// The count comes from this program's own malloc and its kin, wrappers of
// glibc's allocator: everything the libraries allocate passes through them
// (av_malloc through posix_memalign). Built with AddressSanitizer, which
// brings an allocator of its own, it counts through the sanitizer's
// allocation hooks instead and refuses nothing: the peak alone decides.

#include "host/video/MovieCheckProtocol.h"
#include "host/video/MovieContainer.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
// The sanitizer runtime's allocator hooks (GCC ships no header for them).
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* memory);
int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, size_t),
                                              void (*onRelease)(const volatile void*));
}
#endif

namespace {

using namespace host::video::check_protocol;

constexpr int kSocket = kSocketDescriptor;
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
    held(-static_cast<int64_t>(__sanitizer_get_allocated_size(memory)));
}

void startCounting()
{
    __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease);
}

} // namespace

#endif

namespace {

// The movie at `fd`, read with pread from where the reader stands.
struct Movie {
    int fd = -1;
    int64_t size = 0;
    int64_t position = 0;

    static int read(void* opaque, uint8_t* buffer, int size)
    {
        auto* movie = static_cast<Movie*>(opaque);
        for (;;) {
            const ssize_t got = pread(movie->fd, buffer, static_cast<size_t>(size), movie->position);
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
        bool moves = false;
        const int64_t answer = host::video::movieSeekAnswer(movie->position, movie->size, offset, whence, &moves);
        if (moves && answer >= 0) {
            movie->position = answer;
        }
        return answer;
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

// Says `words` to the game, as one message; false when it cannot.
bool say(const std::string& words)
{
    for (;;) {
        const ssize_t sent = send(kSocket, words.data(), words.size(), MSG_NOSIGNAL);
        if (sent >= 0 || errno != EINTR) {
            return sent == static_cast<ssize_t>(words.size());
        }
    }
}

enum class Heard {
    Message, // a message, ended with a nul
    Nothing, // a message too long to be one of ours
    Closed,  // the game's end has closed (no empty messages are sent)
};

// One message from the game, with the descriptor it carries (-1 for none)
// in `fd`.
Heard hear(char (&message)[kMostMessageBytes + 1], int* fd)
{
    *fd = -1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec part{message, kMostMessageBytes};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got = -1;
    do {
        got = recvmsg(kSocket, &header, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return Heard::Closed;
    }
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
        if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_RIGHTS &&
            item->cmsg_len == CMSG_LEN(sizeof(int))) {
            std::memcpy(fd, CMSG_DATA(item), sizeof(int));
        }
    }
    if (header.msg_flags & MSG_TRUNC) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
        return Heard::Nothing;
    }
    message[got] = '\0';
    return Heard::Message;
}

// The check's own process: reads the movie at `fd` within `budget` bytes
// and `seconds` of processor time, says how it went and ends.
[[noreturn]] void check(int fd, int64_t budget, long seconds, pid_t program)
{
    // Ends with this program, even when it ended before this was set.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program) {
        _exit(1);
    }
    struct stat file {};
    if (fstat(fd, &file) != 0) {
        _exit(1);
    }
    limit(RLIMIT_CPU, static_cast<rlim_t>(seconds));
    limit(RLIMIT_DATA, static_cast<rlim_t>(dataBytes() + budget + kDataSlack));
    startCounting();
    if (!say(kReading)) {
        _exit(1);
    }
    Movie movie;
    movie.fd = fd;
    movie.size = file.st_size;
    const int64_t before = g_held.load();
    g_peak = before;
    g_limit = before + budget;
    readThrough(&movie);
    const int64_t peak = g_peak.load() - before;
    const bool fits = !g_refused;
    // No cleaning up: the process ends here.
    _exit(say(std::string(fits ? kFits : kExceeds) + " " + std::to_string(peak)) ? 0 : 1);
}

// Runs one check of the movie at `fd` in a process of its own, ending it
// at the game's "stop"; answers the process's wait status, or -1 when it
// could not be started. False when the game's end has closed.
bool runCheck(int fd, int64_t budget, long seconds, int* status)
{
    // Open in the check's process alone: its end closes as the process ends.
    int life[2];
    if (pipe2(life, O_CLOEXEC) != 0) {
        *status = -1;
        return true;
    }
    const pid_t program = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(life[0]);
        check(fd, budget, seconds, program);
    }
    close(life[1]);
    if (pid < 0) {
        close(life[0]);
        *status = -1;
        return true;
    }
    bool gameThere = true;
    for (;;) {
        pollfd waits[2] = {{life[0], POLLIN, 0}, {kSocket, POLLIN, 0}};
        if (poll(waits, gameThere ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            kill(pid, SIGKILL); // the wait below cannot be left to the check's time
            break;
        }
        if (waits[0].revents) {
            break; // the check's process has ended
        }
        if (gameThere && waits[1].revents) {
            char message[kMostMessageBytes + 1];
            int extra = -1;
            const Heard heard = hear(message, &extra);
            if (extra >= 0) {
                close(extra); // no second movie while one is checked
            }
            if (heard == Heard::Closed) {
                gameThere = false; // the game has gone: so does the check
                kill(pid, SIGKILL);
            } else if (heard == Heard::Message && std::strcmp(message, kStop) == 0) {
                kill(pid, SIGKILL);
            }
        }
    }
    close(life[0]);
    int waited = 0;
    while (waitpid(pid, &waited, 0) < 0 && errno == EINTR) {
    }
    *status = waited;
    return gameThere;
}

// The numbers of a "check" request; false when it is none.
bool parseCheck(const char* message, int64_t* budget, long* seconds)
{
    long long bytes = 0;
    long cpu = 0;
    int length = 0;
    const std::string format = std::string(kCheck) + " %lld %ld%n";
    if (std::sscanf(message, format.c_str(), &bytes, &cpu, &length) != 2 || message[length] != '\0' || bytes <= 0 ||
        cpu <= 0) {
        return false;
    }
    *budget = bytes;
    *seconds = cpu;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    struct stat socket {};
    char* end = nullptr;
    const long niceness = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc > 2 || (argc == 2 && (*end || end == argv[1])) || fstat(kSocket, &socket) != 0 ||
        !S_ISSOCK(socket.st_mode)) {
        std::fprintf(stderr, "usage: movie-check [NICENESS], the game's socket at descriptor %d\n", kSocket);
        return 2;
    }
    if (argc == 2) {
        setpriority(PRIO_PROCESS, 0, static_cast<int>(niceness)); // where it may
    }
    limit(RLIMIT_CORE, 0);
    host::video::setUpMovieLibraries();
    for (;;) {
        char message[kMostMessageBytes + 1];
        int fd = -1;
        const Heard heard = hear(message, &fd);
        if (heard == Heard::Closed) {
            _exit(0);
        }
        if (heard == Heard::Nothing || std::strcmp(message, kStop) == 0) {
            if (fd >= 0) {
                close(fd);
            }
            continue; // a stop that came after its check had ended
        }
        int64_t budget = 0;
        long seconds = 0;
        int status = -1;
        bool open = true;
        if (fd >= 0 && parseCheck(message, &budget, &seconds)) {
            open = runCheck(fd, budget, seconds, &status);
        }
        if (fd >= 0) {
            close(fd);
        }
        if (!open || !say(std::string(kEnded) + " " + std::to_string(status))) {
            _exit(0);
        }
    }
}
