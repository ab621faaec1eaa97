#include "app/TeardownDeadline.h"

#include "app/StopSignals.h"
#include "game/LuaBase/ScriptHold.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace teardown_deadline {

static_assert(kWholeMillis == int64_t{stop_signals::kTeardownSeconds} * 1000,
              "the teardown as a whole has the rest of the exit's time after a stop signal");

namespace {

// The timer thread's own stack: it only waits, reads its own times, writes
// and ends.
constexpr size_t kTimerStackBytes = size_t{64} << 10;

constexpr int64_t kNanosPerMilli = 1000000;
// How much longer than asked the timer's own sleep may run (the kernel's
// timer slack, a wake-up's cost) before the rest counts as a time the whole
// process was stopped.
constexpr int64_t kSleepSlackNanos = 5 * kNanosPerMilli;

constexpr char kScriptLinePrefix[] = "game: the teardown ran past its 2 s (";
constexpr char kScriptLineSuffix[] = " held it); the game ends\n";
constexpr char kWholeLinePrefix[] = "game: the teardown ran past its 10 s, held in ";
constexpr char kWholeLineSuffix[] = "; the game ends\n";
static_assert(kMillis == 2000 && kWholeMillis == 10000, "the lines name the times");

// Steps named before the host names one.
constexpr const char* kFirstStep = "the teardown's first step";
constexpr const char* kExitStep = "the process's exit handlers";

std::atomic<bool> s_started{false};     // the timer's thread is waiting
std::atomic<bool> s_armed{false};
std::atomic<const char*> s_step{kFirstStep};
sem_t s_armedSignal;                    // posted by arm(); made before the thread
std::atomic<int64_t> s_armedAt{0};      // set before s_armedSignal is posted

int64_t monotonicNanos()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The nanoseconds a thread has waited for a processor, from its schedstat
// ("<ran> <waited> <slices>"); 0 when they cannot be read (a kernel that
// does not count them).
int64_t waitedNanos(int times)
{
    char text[96];
    const ssize_t got = times >= 0 ? pread(times, text, sizeof text - 1, 0) : -1;
    if (got <= 0) {
        return 0;
    }
    text[got] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    const unsigned long long waited = std::strtoull(end, nullptr, 10);
    return static_cast<int64_t>(waited);
}

// The calling thread's schedstat, or -1.
int openOwnTimes()
{
    return open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
}

// `prefix`, `what` and `suffix` joined into `line` (cut to fit).
void joinLine(char* line, size_t size, const char* prefix, const char* what, const char* suffix)
{
    line[0] = '\0';
    for (const char* part : {prefix, what, suffix}) {
        const size_t used = std::strlen(line);
        std::strncat(line, part, size - 1 - used);
    }
}

// Writes what `stream` holds and has not written yet, without waiting,
// unless another thread is writing it (its lock is never waited for: that
// thread may be blocked in the write). The stream is left as it was: the
// process ends next.
void writePendingOutput(std::FILE* stream)
{
    if (ftrylockfile(stream) != 0) {
        return;
    }
    // glibc's buffer: what was put in it and not yet written lies between
    // these two.
    const char* pending = stream->_IO_write_base;
    if (pending && stream->_IO_write_ptr > pending) {
        writeWithoutWaiting(fileno_unlocked(stream), pending, static_cast<size_t>(stream->_IO_write_ptr - pending));
    }
    funlockfile(stream);
}

// What the timer counts once armed, from one look at the game thread to
// the next.
class TeardownTimes {
public:
    // `ownTimes`: the timer thread's schedstat (or -1).
    TeardownTimes(int ownTimes, int64_t armedAt)
        : _ownTimes(ownTimes), _last(monotonicNanos()), _ownWaited(waitedNanos(_ownTimes)), _whole(_last - armedAt)
    {
    }

    // When to look next.
    int64_t nextLook() const { return _last + kSampleMillis * kNanosPerMilli; }

    // Counts the time since the last look, but for a time the whole process
    // was stopped: the whole teardown's, and the script's while it holds the
    // game thread (`holder`). `asleepUntil`: when the timer's sleep was to
    // end.
    void look(int64_t asleepUntil, ScriptHold::Holder holder)
    {
        const int64_t now = monotonicNanos();
        const int64_t ownWaited = waitedNanos(_ownTimes);
        const int64_t passed = now - _last;
        // The timer only slept and waited for a processor: what its own
        // time shows beyond its sleep, the whole process was stopped.
        const int64_t ownHeld = passed - (ownWaited - _ownWaited);
        const int64_t counted = passed - std::max<int64_t>(0, ownHeld - (asleepUntil - _last) - kSleepSlackNanos);
        _whole += counted;
        if (holder != ScriptHold::kHost) {
            _script += counted;
        }
        _last = now;
        _ownWaited = ownWaited;
    }

    bool scriptIsPast() const { return _script >= kMillis * kNanosPerMilli; }
    bool wholeIsPast() const { return _whole >= kWholeMillis * kNanosPerMilli; }

private:
    int _ownTimes;
    int64_t _last;
    int64_t _ownWaited;
    int64_t _whole;
    int64_t _script = 0;
};

void* watch(void*)
{
    // Opened as the game starts, before a script can use up the
    // descriptors it may open.
    const int ownTimes = openOwnTimes();
    while (sem_wait(&s_armedSignal) != 0) {
    }
    TeardownTimes times(ownTimes, s_armedAt.load());
    for (;;) {
        const int64_t until = times.nextLook();
        const timespec wake = {static_cast<time_t>(until / 1000000000), static_cast<long>(until % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
        const ScriptHold::Holder holder = ScriptHold::current();
        times.look(until, holder);
        char line[256];
        if (times.scriptIsPast()) {
            joinLine(line, sizeof line, kScriptLinePrefix, ScriptHold::describe(holder), kScriptLineSuffix);
            endTheProcess(line);
        }
        if (times.wholeIsPast()) {
            joinLine(line, sizeof line, kWholeLinePrefix,
                     holder != ScriptHold::kHost ? ScriptHold::describe(holder) : s_step.load(), kWholeLineSuffix);
            endTheProcess(line);
        }
    }
}

// Makes the timer's thread, and the signal it waits for before it; false
// (having said why) when the thread cannot be made.
bool makeTimerThread()
{
    sem_init(&s_armedSignal, 0, 0);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, kTimerStackBytes);
    // No signal handler runs on the timer's thread.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, watch, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        std::fprintf(stderr, "game: no timer for the teardown (%s): nothing bounds its time\n", std::strerror(failed));
        return false;
    }
    return true;
}

// An exit that nothing announced (one a script called through ffi, say)
// starts the teardown's time as it runs the exit's handlers.
void armAtExit()
{
    if (!s_armed.load()) {
        enterStep(kExitStep);
    }
    arm();
}

} // namespace

void start()
{
    static bool s_called = false;
    if (s_called) {
        return;
    }
    s_called = true;
    s_started = makeTimerThread();
    std::atexit(armAtExit);
}

void arm()
{
    if (s_armed.exchange(true)) {
        return;
    }
    s_armedAt.store(monotonicNanos());
    if (!s_started.load() && !makeTimerThread()) {
        return;
    }
    sem_post(&s_armedSignal);
}

bool armed()
{
    return s_armed.load();
}

void enterStep(const char* step)
{
    s_step.store(step);
}

void endTheProcess(const char* line)
{
    writePendingOutput(stdout);
    writePendingOutput(stderr);
    writeWithoutWaiting(STDERR_FILENO, line, std::strlen(line));
    const int signal = stop_signals::stopSignal();
    if (signal != 0) {
        stop_signals::endBySignal(signal);
    }
    _exit(kExitStatus);
}

namespace {

// Hands the bytes to `put` until it has taken them all or fails (an
// interrupted call is made again); answers the error of the failure, 0
// when all went.
template <typename Put> int putAll(const char*& data, size_t& size, Put put)
{
    while (size > 0) {
        const ssize_t taken = put(data, size);
        if (taken <= 0) {
            if (taken < 0 && errno == EINTR) {
                continue;
            }
            return taken < 0 ? errno : EIO;
        }
        data += taken;
        size -= static_cast<size_t>(taken);
    }
    return 0;
}

} // namespace

void writeWithoutWaiting(int fd, const char* data, size_t size)
{
    struct stat info;
    if (fstat(fd, &info) != 0) {
        return;
    }
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
        // A file takes what it is given.
        putAll(data, size, [fd](const char* bytes, size_t count) { return write(fd, bytes, count); });
        return;
    }
    if (S_ISFIFO(info.st_mode)) {
        // A pipe: spliced in without waiting, whatever its file's flags
        // (the pages are the pipe's until read: what is written here never
        // changes before the process ends).
        const int error = putAll(data, size, [fd](const char* bytes, size_t count) {
            iovec piece = {const_cast<char*>(bytes), count};
            return vmsplice(fd, &piece, 1, SPLICE_F_NONBLOCK);
        });
        if (error == 0 || error == EAGAIN || error == EPIPE) {
            return;
        }
        // No vmsplice here: as any other kind below.
    }
    if (S_ISSOCK(info.st_mode)) {
        putAll(data, size,
               [fd](const char* bytes, size_t count) { return send(fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL); });
        return;
    }
    // A terminal or another device (or a pipe without vmsplice): small
    // pieces, each once it says it has room for one.
    constexpr size_t kPiece = 256;
    putAll(data, size, [fd](const char* bytes, size_t count) -> ssize_t {
        pollfd room = {fd, POLLOUT, 0};
        if (poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) {
            errno = EAGAIN;
            return -1;
        }
        return write(fd, bytes, count < kPiece ? count : kPiece);
    });
}

} // namespace teardown_deadline
