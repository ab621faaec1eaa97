// movie-check: the process in which checkMovieMemory (MovieMemoryCheck.h)
// reads movies through before the player opens them.
//
//   movie-check [NICENESS]
//
// Started by the game once, with its socket at descriptor 3 (the messages
// are in MovieCheckProtocol.h), it loads FFmpeg's libraries, says it is
// ready and then makes the checks asked for, one at a time (the others
// wait their turn), until the game's end of the socket closes or the
// game's thread that started it ends (its parent-death signal, which ends
// it even while it is stopped). Each answer names its request; the budget
// and the processor seconds a request asks for are kept within the
// program's own (kMostBudget, kMostSeconds), whoever sends it.
// Each check is made by a process forked from this one -- small and with
// one thread -- ahead of the check (a "movie-reader", waiting for the
// request on a socket of its own, so that a check does not wait for a
// fork), which reads the movie it was handed with the player's own reader
// (openMovieContainer): its container and, where the reader indexes as it
// reads on, every packet of every stream (where it makes packets of more
// than it reads, of the streams that play), without decoding; and it
// counts the bytes the process holds in memory at once from the moment it
// starts reading. An allocation that would take that past BUDGET bytes
// fails (the reader then stops or goes on without it). A process whose
// check fit and gave back all that its reading held waits for the next
// check (kChecksPerReader at most), its limits set anew for each: a
// process fresh from a fork pays for every page it touches, far more than
// the reading of a small movie costs (some 540 pages, the picture
// decoder's context tried by the stream-information pass alone 187 of
// them), while one that has read a movie has them at hand. Any other
// process ends once it has answered, and the next is forked then.
// It says "reading" as it starts reading, then "exceeds PEAK", else "fits
// PEAK"; SECONDS of its processor time end it (SIGPROF), however busy the
// machine; the game may end it sooner with "stop". Meanwhile this program
// says every quarter of a second that the check runs ("checking"), and
// once it has ended, how ("ended").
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
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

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
// Checks one process makes at the most, one after another.
constexpr int kChecksPerReader = 64;
// A process whose reading held more than this at its peak gives what its
// allocator keeps of it back to the system before it waits for the next.
constexpr int64_t kKeptAfterCheck = 4 << 20;
// What a process says on its end of the pipe to the program once it has
// answered: it ends now, or it waits for the next check.
constexpr char kAnsweredAndEnds = 'a';
constexpr char kAnsweredAndWaits = 'r';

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

// Sets the soft limit of `resource` (the hard one stays, so that the next
// check of the process may set its own).
void limit(int resource, rlim_t value)
{
    rlimit bound{};
    if (getrlimit(resource, &bound) != 0) {
        return;
    }
    bound.rlim_cur = bound.rlim_max == RLIM_INFINITY ? value : std::min<rlim_t>(value, bound.rlim_max);
    setrlimit(resource, &bound);
}

// The processor seconds the process has taken so far.
double processSeconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return 0;
    }
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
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

// Whether the container's reader may make packets of more than it reads
// for them, and many at once: Matroska's (and WebM's) puts back a track's
// stripped header before every picture, inflates compressed ones, and
// makes every frame of a laced block as it reads the block, all before it
// hands the first. The others' packets hold what was read for them.
bool makesMoreThanItReads(const AVFormatContext* format)
{
    return std::strncmp(format->iformat->name, "matroska,", 9) == 0;
}

// Reads the movie through as the player would: its container and the
// stream-information pass over the streams that play (findMovieStreams,
// with the few small decoders it may open), then every packet where the
// reader indexes as it reads (no stream is decoded, so none is wanted: the
// reader passes over what it can), or where it makes packets of more than
// it reads (the streams that play are read as the player reads them, so
// that what the reader makes of their blocks is made and counted here).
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
    host::video::MovieStreams streams;
    if (format && packet && !g_refused && host::video::findMovieStreams(format, &streams) >= 0 &&
        (indexesAsItReads(format) || makesMoreThanItReads(format))) {
        if (!makesMoreThanItReads(format)) {
            for (unsigned i = 0; i < format->nb_streams; ++i) {
                format->streams[i]->discard = AVDISCARD_ALL;
            }
        }
        for (int status = 0; !g_refused && (status >= 0 || status == AVERROR(EAGAIN));) {
            status = av_read_frame(format, packet);
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    av_freep(&io->buffer);
    avio_context_free(&io);
}

// Says `words` to the game, as one message; false when it cannot. Without
// `wait`, a message that finds the socket full is dropped.
bool say(const std::string& words, bool wait = true)
{
    for (;;) {
        const ssize_t sent = send(kSocket, words.data(), words.size(), MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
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

// One message on `socket` (the game's, unless said), with the descriptor it
// carries (-1 for none) in `fd`.
Heard hear(char (&message)[kMostMessageBytes + 1], int* fd, int socket = kSocket)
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
        got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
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

// A check asked for: its name, the movie's descriptor, its budget and its
// processor seconds, each at most the program's own.
struct Request {
    std::string id;
    int fd = -1;
    int64_t budget = 0;
    double seconds = 0;
    std::string message; // as the game said it
};

// The check's own process: reads the movie of `request` within its budget
// and its processor seconds (past them the process ends by SIGPROF, or by
// SIGXCPU should the timer miss), says how it went and tells the program on
// `lifeEnd` that it has answered. Answers whether the process may make
// another check: its reading fit and gave back all it held (its end, which
// takes a while -- it unmaps every library -- need not be waited for
// otherwise; it is told then that the process ends).
bool check(const Request& request, int lifeEnd, bool lastCheck)
{
    struct stat file {};
    if (fstat(request.fd, &file) != 0) {
        _exit(1);
    }
    // The processor time counted from here; the limit on it a backstop.
    itimerval time{};
    const double seconds = std::max(request.seconds, 1e-6);
    time.it_value.tv_sec = static_cast<time_t>(seconds);
    time.it_value.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1e6);
    if (time.it_value.tv_sec == 0 && time.it_value.tv_usec == 0) {
        time.it_value.tv_usec = 1;
    }
    limit(RLIMIT_CPU, static_cast<rlim_t>(std::ceil(processSeconds() + seconds)) + 1);
    limit(RLIMIT_DATA, static_cast<rlim_t>(dataBytes() + request.budget + kDataSlack));
    if (!say(std::string(kReading) + " " + request.id) || setitimer(ITIMER_PROF, &time, nullptr) != 0) {
        _exit(1);
    }
    Movie movie;
    movie.fd = request.fd;
    movie.size = file.st_size;
    const int64_t before = g_held.load();
    g_peak = before;
    g_limit = before + request.budget;
    readThrough(&movie);
    const itimerval off{};
    setitimer(ITIMER_PROF, &off, nullptr);
    g_limit = INT64_MAX;
    const int64_t peak = g_peak.load() - before;
    const bool fits = !g_refused;
    close(request.fd);
    if (!say(std::string(fits ? kFits : kExceeds) + " " + request.id + " " + std::to_string(peak))) {
        _exit(1);
    }
    const bool another = fits && !lastCheck && g_held.load() <= before;
    if (another && peak > kKeptAfterCheck) {
        malloc_trim(0);
    }
    const char answered = another ? kAnsweredAndWaits : kAnsweredAndEnds;
    while (write(lifeEnd, &answered, 1) < 0 && errno == EINTR) {
    }
    return another;
}

// The request a "check" message carries with `fd`; false when it is none
// (the descriptor is then the caller's to close). A name is taken as it
// comes, when it is one word of at most kIdLength characters.
bool parseCheck(const char* message, int fd, Request* request)
{
    char id[kMostMessageBytes + 1] = {};
    long long bytes = 0;
    double seconds = 0;
    int length = 0;
    const std::string format = std::string(kCheck) + " %" + std::to_string(kMostMessageBytes) + "s %lld %lf%n";
    if (fd < 0 || std::sscanf(message, format.c_str(), id, &bytes, &seconds, &length) != 3 ||
        message[length] != '\0' || bytes <= 0 || !(seconds >= 0) || std::strlen(id) > kIdLength) {
        return false;
    }
    request->id = id;
    request->fd = fd;
    request->message = message;
    request->budget = std::min<long long>(bytes, kMostBudget);
    request->seconds = std::min(seconds, kMostSeconds);
    return true;
}

// The name of a "check" request that cannot be made (empty when it is none).
std::string requestName(const char* message)
{
    char id[kMostMessageBytes + 1] = {};
    const std::string format = std::string(kCheck) + " %" + std::to_string(kMostMessageBytes) + "s";
    return std::sscanf(message, format.c_str(), id) == 1 ? std::string(id) : std::string();
}

// The name in a "stop ID" message (empty when it is none).
std::string stopped(const char* message)
{
    const size_t length = std::strlen(kStop);
    return std::strncmp(message, kStop, length) == 0 && message[length] == ' ' ? std::string(message + length + 1)
                                                                                : std::string();
}

// The requests waiting their turn.
std::deque<Request> g_waiting;

// Takes a message from the game: a request waits its turn (past
// kMostWaiting waiting, the one that has waited longest is refused: the
// game's own request, which comes after any others, is never the one
// pushed out), a stop ends the running check
// (`running`, whose process is `pid`) or takes a waiting one away. False
// when the game's end has closed.
bool take(const std::string& running, pid_t pid)
{
    char message[kMostMessageBytes + 1];
    int fd = -1;
    const Heard heard = hear(message, &fd);
    if (heard == Heard::Closed) {
        return false;
    }
    Request request;
    if (heard == Heard::Message && parseCheck(message, fd, &request)) {
        if (g_waiting.size() >= static_cast<size_t>(kMostWaiting)) {
            const Request oldest = g_waiting.front();
            g_waiting.pop_front();
            close(oldest.fd);
            say(std::string(kRefused) + " " + oldest.id, false);
        }
        g_waiting.push_back(request);
        return true;
    } else if (heard == Heard::Message && !requestName(message).empty()) {
        say(std::string(kRefused) + " " + requestName(message), false);
    } else if (heard == Heard::Message && !stopped(message).empty()) {
        const std::string id = stopped(message);
        if (!running.empty() && id == running) {
            kill(pid, SIGKILL);
        }
        for (auto it = g_waiting.begin(); it != g_waiting.end();) {
            if (it->id == id) {
                close(it->fd);
                it = g_waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    return true;
}

// The monotonic clock in milliseconds.
int64_t nowMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The name a check's process takes (the program's own stays with the
// program alone).
const char* const kReaderName = "movie-reader";

// Closes every descriptor above standard error but those of `keep`.
void closeAllBut(std::vector<int> keep)
{
    std::sort(keep.begin(), keep.end());
    unsigned from = 3;
    for (const int fd : keep) {
        if (fd >= static_cast<int>(from)) {
            if (fd > static_cast<int>(from)) {
                close_range(from, static_cast<unsigned>(fd) - 1, 0);
            }
            from = static_cast<unsigned>(fd) + 1;
        }
    }
    close_range(from, ~0u, 0);
}

// The process forked ahead of the next check, and this program's ends of
// its socket (the request goes there) and of the pipe whose other end the
// process alone holds (it closes as the process ends).
struct Reader {
    pid_t pid = -1;
    int requests = -1;
    int life = -1;
};
Reader g_next;

// The forked process: waits for its request, then makes it, and the next
// while it may; ends when the program closes its socket instead.
[[noreturn]] void awaitRequest(int requests, int lifeEnd, pid_t program)
{
    // Ends with this program, even when it ended before this was set.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program) {
        _exit(1);
    }
    prctl(PR_SET_NAME, kReaderName);
    // Of what the program holds (the movies of requests waiting, others'
    // sockets), only what the checks need: the game's socket, its own, and
    // its end of the pipe that tells the program it has answered.
    closeAllBut({kSocket, requests, lifeEnd});
    startCounting();
    for (int made = 1;; ++made) {
        char message[kMostMessageBytes + 1];
        int fd = -1;
        Request request;
        if (hear(message, &fd, requests) != Heard::Message || !parseCheck(message, fd, &request)) {
            _exit(0);
        }
        if (!check(request, lifeEnd, made == kChecksPerReader)) {
            _exit(0); // no cleaning up: the process ends here
        }
    }
}

// Forks the next check's process; false when it cannot.
bool forkReader()
{
    int pair[2];
    int life[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return false;
    }
    if (pipe2(life, O_CLOEXEC) != 0) {
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    const pid_t program = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        awaitRequest(pair[1], life[1], program);
    }
    close(pair[1]);
    close(life[1]);
    if (pid < 0) {
        close(pair[0]);
        close(life[0]);
        return false;
    }
    g_next = Reader{pid, pair[0], life[0]};
    return true;
}

// Ends the process forked ahead (when there is one) and reaps it.
void endReader()
{
    if (g_next.pid < 0) {
        return;
    }
    kill(g_next.pid, SIGKILL);
    while (waitpid(g_next.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(g_next.requests);
    close(g_next.life);
    g_next = Reader();
}

// Hands `request` to the process that waits for the next check (one
// forked now when there is none, or when it has gone); false when no
// process takes it. The process is then the caller's.
bool handOver(const Request& request, Reader* reader)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (g_next.pid < 0 && !forkReader()) {
            return false;
        }
        if (sendWithDescriptor(g_next.requests, request.message, request.fd, 0)) {
            *reader = g_next;
            g_next = Reader();
            return true;
        }
        endReader(); // it has gone: another is forked
    }
    return false;
}

// How often the program looks whether the processes of checks answered
// have ended, while it waits for the game.
constexpr int kReapMilliseconds = 5;

// Checks whose processes have answered and are ending, each with its
// request's name: reaped as they end (and the game told), so that the next
// check need not wait for one.
std::vector<std::pair<pid_t, std::string>> g_ending;

// Reaps those of g_ending that have ended (all of them, waiting, with
// `wait`), saying "ended" of each where the socket has room.
void reapEnded(bool wait)
{
    for (auto it = g_ending.begin(); it != g_ending.end();) {
        int waited = 0;
        pid_t got = -1;
        do {
            got = waitpid(it->first, &waited, wait ? 0 : WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == 0) {
            ++it;
            continue;
        }
        say(std::string(kEnded) + " " + it->second + " " + std::to_string(got > 0 ? waited : -1), false);
        it = g_ending.erase(it);
    }
}

// Leaves the program: the process forked ahead goes with it, and those
// ending are reaped.
[[noreturn]] void leave()
{
    endReader();
    reapEnded(true);
    _exit(0);
}

// Runs `request` in the process that waits for it (whose descriptor this
// closes), taking the game's messages meanwhile and saying every
// kBeatMilliseconds that it runs (by the clock: messages coming in put
// off no beat). Once the process has answered it waits for the next check,
// or is left to end (g_ending; `*status` is not known yet, and `*answered`
// is true) and the next check's process is forked; else answers the
// process's wait status, or -1 when it could not be started. False when
// the game's end has closed.
bool runCheck(const Request& request, int* status, bool* answered)
{
    *answered = false;
    Reader reader;
    const bool handed = handOver(request, &reader);
    close(request.fd); // the check's process has its own
    if (!handed) {
        *status = -1;
        return true;
    }
    const pid_t pid = reader.pid;
    bool gameThere = true;
    bool readerWaits = false; // the process waits for the next check
    int64_t nextBeat = nowMilliseconds() + kBeatMilliseconds;
    for (;;) {
        pollfd waits[2] = {{reader.life, POLLIN, 0}, {kSocket, POLLIN, 0}};
        const int64_t untilBeat = std::max<int64_t>(nextBeat - nowMilliseconds(), 0);
        const int ready = poll(waits, gameThere ? 2 : 1, static_cast<int>(untilBeat));
        if (ready < 0 && errno != EINTR) {
            kill(pid, SIGKILL); // the wait below cannot be left to the check's time
            break;
        }
        reapEnded(false);
        if (nowMilliseconds() >= nextBeat) {
            say(std::string(kChecking) + " " + request.id, false);
            nextBeat = nowMilliseconds() + kBeatMilliseconds;
        }
        if (ready <= 0) {
            continue;
        }
        if (waits[0].revents) {
            // The process has answered (a byte: whether it waits for the
            // next check), or ended without (none).
            char byte = 0;
            ssize_t got = -1;
            do {
                got = read(reader.life, &byte, 1);
            } while (got < 0 && errno == EINTR);
            *answered = got == 1;
            readerWaits = got == 1 && byte == kAnsweredAndWaits && gameThere;
            break;
        }
        if (gameThere && waits[1].revents && !take(request.id, pid)) {
            gameThere = false; // the game has gone: so does the check
            kill(pid, SIGKILL);
        }
    }
    if (readerWaits) {
        // It takes the next check (none other waits while one runs). Its
        // check is over: the game is told so as of a process that ended well.
        g_next = reader;
        say(std::string(kEnded) + " " + request.id + " 0", false);
        return gameThere;
    }
    close(reader.requests);
    close(reader.life);
    if (gameThere && g_next.pid < 0) {
        forkReader(); // the next check's process, ahead of its request
    }
    if (*answered) {
        g_ending.emplace_back(pid, request.id);
        return gameThere;
    }
    int waited = 0;
    while (waitpid(pid, &waited, 0) < 0 && errno == EINTR) {
    }
    *status = waited;
    return gameThere;
}

} // namespace

int main(int argc, char** argv)
{
    // Ends with the thread of the game that started it, even when stopped.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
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
    if (!say(kReady)) {
        _exit(0);
    }
    forkReader(); // the first check's process, while none is asked for
    for (;;) {
        if (g_waiting.empty()) {
            // While checks' processes are ending, they are reaped (and the
            // game told) between the game's messages.
            pollfd game{kSocket, POLLIN, 0};
            while (!g_ending.empty() && poll(&game, 1, kReapMilliseconds) == 0) {
                reapEnded(false);
            }
            if (!take(std::string(), -1)) {
                leave();
            }
            continue;
        }
        const Request request = g_waiting.front();
        g_waiting.pop_front();
        int status = -1;
        bool answered = false;
        const bool open = runCheck(request, &status, &answered);
        if (!open || (!answered && !say(std::string(kEnded) + " " + request.id + " " + std::to_string(status)))) {
            leave();
        }
        reapEnded(false);
    }
}
