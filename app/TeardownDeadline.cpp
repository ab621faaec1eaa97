#include "app/TeardownDeadline.h"

#include "app/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace teardown_deadline {

namespace {

// The timer thread's own stack: it only waits, writes and ends.
constexpr size_t kTimerStackBytes = size_t{64} << 10;

constexpr char kLine[] =
    "game: the teardown ran past its 2 s (an onExit or a finalizer of the script held it); the game ends\n";
static_assert(kMillis == 2000, "the line names the time");

std::atomic<bool> s_started{false};     // the timer's thread is waiting
std::atomic<bool> s_armed{false};
std::atomic<bool> s_disarmed{false};
sem_t s_armedSignal;                    // posted by arm(); made before the thread
timespec s_deadline = {};               // set before s_armedSignal is posted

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

void* watch(void*)
{
    while (sem_wait(&s_armedSignal) != 0) {
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &s_deadline, nullptr) == EINTR) {
    }
    if (s_disarmed.load()) {
        return nullptr;
    }
    endTheProcess(kLine);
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

} // namespace

void start()
{
    static bool s_called = false;
    if (s_called) {
        return;
    }
    s_called = true;
    s_started = makeTimerThread();
    // Any exit of the process from now on starts the teardown's time, if
    // nothing did before (an exit a script called through ffi, say).
    std::atexit(arm);
}

void arm()
{
    if (s_armed.exchange(true)) {
        return;
    }
    clock_gettime(CLOCK_MONOTONIC, &s_deadline);
    s_deadline.tv_sec += static_cast<time_t>(kMillis / 1000);
    s_deadline.tv_nsec += static_cast<long>(kMillis % 1000) * 1000000L;
    if (s_deadline.tv_nsec >= 1000000000L) {
        s_deadline.tv_sec += 1;
        s_deadline.tv_nsec -= 1000000000L;
    }
    if (!s_started.load() && !makeTimerThread()) {
        return;
    }
    sem_post(&s_armedSignal);
}

void disarm()
{
    s_disarmed.store(true);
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
